#pragma once

#include <QRect>
#include <algorithm>

// The slide of an information window in from the right edge of the screen:
// it starts with only the window's left-most 10 units on the screen and
// moves 10 units to the left per tick until the window is wholly on the
// screen, its right edge on the screen's right edge. On a screen narrower
// than the window it stops with the left edges together instead.
namespace SlideIn {

constexpr int Step = 10;

inline int startLeft(const QRect &screen)
{
    return screen.x() + screen.width() - Step;
}

inline int restingLeft(int windowWidth, const QRect &screen)
{
    return std::max(screen.x(), screen.x() + screen.width() - windowWidth);
}

// The left edge after one tick from `left`; the last tick stops on the
// resting place rather than pass it.
inline int nextLeft(int left, int windowWidth, const QRect &screen)
{
    return std::max(left - Step, restingLeft(windowWidth, screen));
}

inline bool atRest(int left, int windowWidth, const QRect &screen)
{
    return left <= restingLeft(windowWidth, screen);
}

} // namespace SlideIn
