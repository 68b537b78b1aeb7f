// The backup copy of the database file.
#include "app/Form_Glavn.h"

void TForm_Glavn::СохрКопиюБазыClick() {}
void TForm_Glavn::CopyFileWithProgressBar1(const QString &, const QString &) {}
