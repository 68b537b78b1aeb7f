// The database: connecting, the lists of saved graphs, saving, loading and deleting.
#include "app/Form_Glavn.h"

void TForm_Glavn::СоединитьClick() {}
void TForm_Glavn::FillGraphList(int) {}
void TForm_Glavn::MenuItem_save_1_v_bdClick() {}
void TForm_Glavn::MenuItem_save_2_v_bdClick() {}
void TForm_Glavn::MenuItem_save_formula_v_bdClick() {}
void TForm_Glavn::ComboBoxГр1Change() {}
void TForm_Glavn::ComboBoxГр2Change() {}
void TForm_Glavn::ComboBoxГрафФормулChange() {}
void TForm_Glavn::SpeedButton13Click() {}
void TForm_Glavn::SpeedButton7Click(QObject *) {}
