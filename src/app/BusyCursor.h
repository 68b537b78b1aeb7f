#pragma once

#include <QApplication>
#include <QCursor>

// The wait cursor for as long as the guard lives: long work (connecting,
// loading, saving, building, copying, reports, export) shows that the program
// is busy, and the cursor comes back on every path out, errors included.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The normal arrow while a modal box waits for the user inside busy work.
class ArrowWhileAsking {
public:
    ArrowWhileAsking()
        : m_active(QApplication::overrideCursor() != nullptr)
    {
        if (m_active)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileAsking()
    {
        if (m_active)
            QApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking &) = delete;
    ArrowWhileAsking &operator=(const ArrowWhileAsking &) = delete;

private:
    bool m_active;
};
