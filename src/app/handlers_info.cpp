// The information windows and their slide-in from the right edge of the screen.
#include "app/Form_Glavn.h"

void TForm_Glavn::MenuItem_versiiClick() {}
void TForm_Glavn::MenuItem_o_prilojeniiClick() {}
void TForm_Glavn::Timer2Timer() {}
void TForm_Glavn::Timer3Timer() {}
