/*
 * Keeps the wheel from controls that lack the focus, through one event filter object shared by all
 * guarded controls. It holds no state and asks the control for its focus at each wheel event.
 */
#include "app/controls/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QTabBar>
#include <QWidget>

namespace {

class Filter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            // The cast holds because guard(), which takes a QWidget, is what installs this filter.
            auto *control = static_cast<QWidget *>(watched);
            if (!control->hasFocus()) {
                // Unhandled here, the wheel goes on to the parents: the
                // scroll area that holds the control scrolls.
                event->ignore();
                return true;
            }
        }
        return false;
    }
};

Filter *filter()
{
    static Filter one;
    return &one;
}

bool takesWheel(const QWidget *w)
{
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QAbstractSlider *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QTabBar *>(w);
}

} // namespace

void WheelGuard::guard(QWidget *control)
{
    control->setFocusPolicy(Qt::StrongFocus);
    control->removeEventFilter(filter());
    control->installEventFilter(filter());
}

void WheelGuard::guardAll(QWidget *holder)
{
    // The search covers nested children present now; controls added later need a guard of their
    // own. Scroll bars are sliders too, but must scroll without the focus.
    for (QWidget *w : holder->findChildren<QWidget *>())
        if (takesWheel(w) && !w->inherits("QScrollBar"))
            guard(w);
}
