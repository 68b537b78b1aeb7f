/*
 * Hands the InfoWindow base the fixed object name, title, style sheet path and text of one window,
 * and adds no behaviour of its own.
 */
#include "app/Unit_o_prilojenii.h"

// The empty strings in the list stand between the three text entries.
TForm_o_prilojenii::TForm_o_prilojenii(QWidget *owner)
    : InfoWindow(owner, QStringLiteral("Form_o_prilojenii"), QStringLiteral("Окно о приложении"),
                 QStringLiteral(":/grafiki/blue_info.qss"),
                 {
                     QStringLiteral("Приложение построения графиков и заноса их в базу данных для сохранения."),
                     QString(),
                     QStringLiteral("Связаться с разработчиками программы можно через трекер задач её проекта: "
                                    "там принимаются сообщения об ошибках и предложения."),
                     QString(),
                     QStringLiteral("Пожалуйста обращайтесь по замечаниям, недостаткам, пожеланиям."),
                 })
{
}
