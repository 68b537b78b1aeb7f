#pragma once

#include <QPixmap>
#include <QWidget>

class QPlainTextEdit;

// The versions window: the application's releases, read-only, over the
// background picture, in the green style. It lives hidden from the start
// and its menu command shows it (closing it only hides it).
class TForm_Versii : public QWidget {
    Q_OBJECT
public:
    explicit TForm_Versii(QWidget *owner = nullptr);
    QPlainTextEdit *Memo1 = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background;
};
