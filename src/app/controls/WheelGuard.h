#pragma once

class QWidget;

// The wheel edits a number box, a slider, a list or a row of tabs only once
// the user has clicked or tabbed into it. Without the focus the wheel passes
// it by to what holds it, so that scrolling a panel never changes what the
// pointer happens to cross on its way.
namespace WheelGuard {

// Guards one control: it takes the focus by click or Tab (not by the wheel)
// and lets the wheel through while it lacks the focus.
void guard(QWidget *control);
// Guards every number box, slider, list and tab row inside `holder`.
void guardAll(QWidget *holder);

} // namespace WheelGuard
