#pragma once

#include <QLayout>

// The main window's work area: one widget docked at the left edge and one at
// the right edge, each as wide as the program makes it and as high as the
// row. When the two together are wider than the row they overlap, the left
// one in front, and the right one keeps its right edge on the row's right
// edge; the row never pushes the window wider.
class DockRow : public QLayout {
public:
    explicit DockRow(QWidget *parent = nullptr);
    ~DockRow() override;

    void setLeft(QWidget *widget);
    void setRight(QWidget *widget);

    void addItem(QLayoutItem *item) override; // the left place first, then the right
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QLayoutItem *m_left = nullptr;
    QLayoutItem *m_right = nullptr;
};
