#include "app/Unit_o_prilojenii.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm_o_prilojenii::TForm_o_prilojenii(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("Form_o_prilojenii"));
    setWindowTitle(QStringLiteral("Окно о приложении"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    layout->addWidget(Memo1);
    setFixedSize(640, 595);
}
