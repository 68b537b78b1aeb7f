// Reports: the saved points in a word-processor document, the chart as a BMP picture.
#include "app/Form_Glavn.h"

void TForm_Glavn::СохрВWordПроизвClick() {}
void TForm_Glavn::СохрВWordФормулаClick() {}
void TForm_Glavn::СохрВBMPClick() {}
