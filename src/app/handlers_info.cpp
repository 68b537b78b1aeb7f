// The information windows and their slide-in from the right edge of the screen.
#include "app/Form_Glavn.h"

#include "app/SlideIn.h"
#include "app/Unit_o_prilojenii.h"
#include "app/Unit_versii.h"

#include <QScreen>
#include <QTimer>

namespace {

// Shows the window where only its left-most 10 units are on the screen and
// starts its slide; a window still sliding or at rest starts again.
void openSliding(QWidget &info, QTimer &timer, const QScreen *screen)
{
    // Placed at the right edge before it shows, so that it never appears
    // anywhere else first.
    if (screen)
        info.move(SlideIn::startLeft(screen->geometry()), info.y());
    info.show(); // not modal: the main window stays usable
    info.raise();
    timer.start();
}

void slideStep(QWidget &info, QTimer &timer, const QScreen *screen)
{
    if (!screen) {
        timer.stop();
        return;
    }
    const int width = info.frameGeometry().width();
    const int left = SlideIn::nextLeft(info.x(), width, screen->geometry());
    info.move(left, info.y()); // only the left edge moves
    if (SlideIn::atRest(left, width, screen->geometry()))
        timer.stop();
}

} // namespace

TForm_Versii *TForm_Glavn::versionsWindow()
{
    if (!Form_Versii)
        Form_Versii = new TForm_Versii(this);
    return Form_Versii;
}

TForm_o_prilojenii *TForm_Glavn::aboutWindow()
{
    if (!Form_o_prilojenii)
        Form_o_prilojenii = new TForm_o_prilojenii(this);
    return Form_o_prilojenii;
}

void TForm_Glavn::MenuItem_versiiClick()
{
    openSliding(*versionsWindow(), *Timer3, screen());
}

void TForm_Glavn::MenuItem_o_prilojeniiClick()
{
    openSliding(*aboutWindow(), *Timer2, screen());
}

void TForm_Glavn::Timer2Timer()
{
    if (Form_o_prilojenii)
        slideStep(*Form_o_prilojenii, *Timer2, screen());
    else
        Timer2->stop();
}

void TForm_Glavn::Timer3Timer()
{
    if (Form_Versii)
        slideStep(*Form_Versii, *Timer3, screen());
    else
        Timer3->stop();
}
