#pragma once

#include "common/Errors.h"

#include <QString>

// The errors of the storage interface (GraphStorage.h): what the window and
// the tools catch, whichever backend raised them. A backend adds errors of
// its own by deriving from these, never the other way round.

// An error of the graph database. The message names what failed and carries
// the backend's own explanation ("file is encrypted or is not a database",
// a server's message, ...); code() is the backend's own code (SQLite's
// extended result code for a file), or 0 when the program itself refused (a
// missing file, a missing table); reason() is the explanation without the
// words about what failed.
class DbError : public AppError {
public:
    explicit DbError(const QString &message, int code = 0, const QString &reason = {})
        : AppError(message), m_code(code), m_reason(reason.isEmpty() ? message : reason) {}
    int code() const noexcept { return m_code; }
    const QString &reason() const noexcept { return m_reason; }

    // The same error told as a failure of the named operation.
    DbError withContext(const QString &context) const
    {
        DbError e(context + QStringLiteral(": ") + m_reason, m_code, m_reason);
        e.setDetail(detail());
        return e;
    }

    // The same failure with another explanation in place of the reason.
    DbError withReason(const QString &reason) const
    {
        const QString &m = message();
        const QString head = m.endsWith(m_reason) ? m.left(m.size() - m_reason.size()) : m + QStringLiteral(": ");
        DbError e(head + reason, m_code, reason);
        e.setDetail(detail());
        return e;
    }

private:
    int m_code;
    QString m_reason;
};

// The file at the database's path is no longer the file the connection has
// open: it was moved, deleted or replaced by another file. Nothing is written
// to either; the user has to connect again.
class FileReplacedError : public DbError {
public:
    using DbError::DbError;
};

// The file no longer opens with the key the program connected with, though
// it is whole in size and another program wrote it since: its password was
// changed (grafiki-db passwd) or another file put in its place. The file is
// not damaged; the user has to connect again with the right password.
class KeyNoLongerFitsError : public FileReplacedError {
public:
    using FileReplacedError::FileReplacedError;
};

// The graph is not in the database (any more): another program or another
// user deleted it, or it was never there, or its ID now belongs to another
// graph. The window refreshes its lists.
class GraphMissingError : public DbError {
public:
    using DbError::DbError;
};

// The backup refused: the database file is damaged, so a copy of it would
// push the last good backup out. The message says so and that the earlier
// backups stay.
class DamagedSourceError : public AppError {
public:
    using AppError::AppError;
};
