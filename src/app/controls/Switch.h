#pragma once

#include <QAbstractButton>

// An on/off switch: a track with a sliding knob. `toggled` carries the new state.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(const QString &name, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {54, 26}; }

protected:
    void paintEvent(QPaintEvent *) override;
};
