#pragma once

#include <QWidget>

class QPlainTextEdit;

// The about window: what the application is for and how to reach its developers.
class TForm_o_prilojenii : public QWidget {
    Q_OBJECT
public:
    explicit TForm_o_prilojenii(QWidget *owner = nullptr);
    QPlainTextEdit *Memo1 = nullptr;
};
