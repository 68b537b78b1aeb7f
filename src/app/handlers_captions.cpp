// Chart captions, looks and the width of the chart field.
#include "app/Form_Glavn.h"

void TForm_Glavn::НазвГраф1Change() {}
void TForm_Glavn::EditНазГрафФорChange() {}
void TForm_Glavn::ПояснениеГраф1Change() {}
void TForm_Glavn::ПояснКГрафФорChange() {}
void TForm_Glavn::ОсьХChange() {}
void TForm_Glavn::ОсьYChange() {}
void TForm_Glavn::ColorComboBox1Change() {}
void TForm_Glavn::TrackBar1Change() {}
void TForm_Glavn::TrackBar2Change() {}
void TForm_Glavn::Switch2D_3DSwitch() {}
void TForm_Glavn::Switch2Switch() {}
void TForm_Glavn::ВклВыклТочкиПроизвClick() {}
void TForm_Glavn::ВклВыклТочкиФормулыClick() {}
void TForm_Glavn::Button7Click() {}
void TForm_Glavn::SpeedButton2Click() {}
void TForm_Glavn::SpeedButton5Click() {}
void TForm_Glavn::SpeedButton15Click() {}
