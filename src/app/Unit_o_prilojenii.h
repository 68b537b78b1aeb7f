#pragma once

#include "app/InfoWindow.h"

// The about window: what the application is for and how to reach its
// developers, in the blue style.
class TForm_o_prilojenii : public InfoWindow {
    Q_OBJECT
public:
    explicit TForm_o_prilojenii(QWidget *owner = nullptr);
};
