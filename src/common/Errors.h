#pragma once

#include <QString>
#include <stdexcept>

// An error that ends a handler and is shown in the application's error box
// with its own message. Everything the program raises on purpose derives
// from it, so the handler wrapper can show the text unchanged.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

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
