#pragma once

#include <QPixmap>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

// A small read-only information window: one memo filling a fixed client area
// of 640 x 595 over a stretched background picture, in a style of its own.
// It lives hidden from the start and its menu command shows it (closing it
// only hides it).
class InfoWindow : public QWidget {
    Q_OBJECT
public:
    InfoWindow(QWidget *owner, const QString &name, const QString &caption, const QString &styleResource,
               const QStringList &lines);
    QPlainTextEdit *Memo1 = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_background;
};
