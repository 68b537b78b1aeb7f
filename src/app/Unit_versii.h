#pragma once

#include "app/InfoWindow.h"

// The versions window: the application's releases, in the green style.
class TForm_Versii : public InfoWindow {
    Q_OBJECT
public:
    explicit TForm_Versii(QWidget *owner = nullptr);
};
