#pragma once

#include <QString>
#include <stdexcept>

// An error that ends a handler and is shown in the application's error box
// with its own message. Everything the program raises on purpose derives
// from it, so the handler wrapper can show the text unchanged.
//
// A detail may go with it: words of another program (a server's own error
// text) that help whoever looks after that program, shown apart from the
// message (the box's "Подробности"), never in its place.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    AppError(const QString &message, const QString &detail)
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail) {}
    const QString &message() const noexcept { return m_message; }
    const QString &detail() const noexcept { return m_detail; }
    void setDetail(const QString &detail) { m_detail = detail; }

private:
    QString m_message;
    QString m_detail;
};

// Another program's text made fit for a box or a terminal: each tab and
// other control character (a raw ESC included) a space, line breaks kept.
inline QString readableDetail(const QString &text)
{
    QString shown = text;
    for (QChar &c : shown)
        if (c != QLatin1Char('\n') && c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return shown.trimmed();
}

// Something needs the database before "Соединить" has connected it.
class NotConnectedError : public AppError {
public:
    NotConnectedError()
        : AppError(QStringLiteral("Нет соединения с базой данных: выберите «Соединить» в меню «База Данных»."))
    {
    }
};

// Reading a point list outside its bounds: "List index out of bounds (%d)".
class ListIndexError : public AppError {
public:
    explicit ListIndexError(qsizetype index)
        : AppError(QStringLiteral("List index out of bounds (%1)").arg(index)) {}
};

// Floating-point faults of the computations, with the texts users know them by.
class FloatingPointError : public AppError {
public:
    using AppError::AppError;
    static FloatingPointError invalidOperation()
    {
        return FloatingPointError(QStringLiteral("Invalid floating point operation"));
    }
    static FloatingPointError divisionByZero()
    {
        return FloatingPointError(QStringLiteral("Floating point division by zero"));
    }
    static FloatingPointError overflow()
    {
        return FloatingPointError(QStringLiteral("Floating point overflow"));
    }
};

// A failed precondition after its message has been shown: the handler ends
// here and nothing more is said.
class SilentAbort {};
