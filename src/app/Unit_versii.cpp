#include "app/Unit_versii.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm_Versii::TForm_Versii(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("Form_Versii"));
    setWindowTitle(QStringLiteral("Окно версий приложения"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    layout->addWidget(Memo1);
    setFixedSize(640, 595);
}
