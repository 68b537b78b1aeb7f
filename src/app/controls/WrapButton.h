#pragma once

#include <QPushButton>

// A push button whose text wraps onto more lines when the button is narrow,
// beside its icon, so that a long caption never widens the panel.
class WrapButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrapButton(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textRect(const QRect &bounds) const;
    static constexpr int Padding = 10;
};
