#pragma once

#include <QPixmap>
#include <QWidget>

class QPlainTextEdit;

// The about window: what the application is for and how to reach its
// developers, read-only, over the background picture, in the blue style. It
// lives hidden from the start and its menu command shows it (closing it only
// hides it).
class TForm_o_prilojenii : public QWidget {
    Q_OBJECT
public:
    explicit TForm_o_prilojenii(QWidget *owner = nullptr);
    QPlainTextEdit *Memo1 = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background;
};
