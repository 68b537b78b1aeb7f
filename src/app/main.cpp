#include "app/Form_Glavn.h"
#include "app/ProcessSetup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("grafiki"));

    // Qt's own dialogs (files, colours, standard buttons) speak Russian.
    QTranslator qtRussian;
    if (qtRussian.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtRussian);

    TForm_Glavn window; // also makes the two information windows, hidden
    window.showOnScreen();
    return app.exec();
}
