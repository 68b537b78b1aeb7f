#pragma once

#include <QWidget>

class QPlainTextEdit;

// The versions window: the application's releases, read-only.
class TForm_Versii : public QWidget {
    Q_OBJECT
public:
    explicit TForm_Versii(QWidget *owner = nullptr);
    QPlainTextEdit *Memo1 = nullptr;
};
