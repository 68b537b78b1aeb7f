/*
 * Hands the InfoWindow base the fixed name, title, style sheet path and release list of one
 * window.
 */
#include "app/Unit_versii.h"

// After the heading, a release takes two entries: its description, then its date, moved right by
// 17 leading spaces in the first and 16 in the others.
TForm_Versii::TForm_Versii(QWidget *owner)
    : InfoWindow(owner, QStringLiteral("Form_Versii"), QStringLiteral("Окно версий приложения"),
                 QStringLiteral(":/grafiki/green.qss"),
                 {
                     QStringLiteral("Версия:"),
                     QStringLiteral("1: Выпуск приложения."),
                     QString(17, QLatin1Char(' ')) + QStringLiteral("08.02.2016г."),
                     QStringLiteral("2.Введён 2-й график."),
                     QString(16, QLatin1Char(' ')) + QStringLiteral("10.09.2024г."),
                     QStringLiteral("3.Введены гиперболы и параболы."),
                     QString(16, QLatin1Char(' ')) + QStringLiteral("23.09.2024г."),
                     QStringLiteral("4.Добавлена эвольвента"),
                     QString(16, QLatin1Char(' ')) + QStringLiteral("26.09.2024г."),
                 })
{
}
