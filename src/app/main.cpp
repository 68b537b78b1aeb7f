#include "app/Form_Glavn.h"
#include "app/ProcessSetup.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[])
{
    prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("grafiki"));
    QApplication::setApplicationDisplayName(QStringLiteral("Построение графиков"));

    TForm_Glavn window; // also makes the two information windows, hidden
    // Maximised; the geometry is set first so that the window fills the
    // screen also where no window manager maximises it.
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
    return app.exec();
}
