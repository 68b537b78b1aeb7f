#pragma once
// The storage under test on either backend, with a second way into the same
// database to look at what the storage wrote. SQL given to it quotes its
// names ("Tab_Glav_Grafiki") and writes ? for its one value, so that the same
// text runs on SQLite and PostgreSQL.

#include "storage/GraphStorage.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class StoreBackend {
public:
    // The file, or a fresh database on the test server when testOnServer().
    static std::unique_ptr<StoreBackend> make();
    virtual ~StoreBackend() = default;

    virtual QString name() const = 0;
    bool onServer() const { return name() == QLatin1String("postgresql"); }
    virtual GraphStorage &store() = 0;

    // The first row of a query, each column as a number.
    virtual QList<qint64> row(const char *sql, qint64 value = 0) = 0;
    qint64 scalar(const char *sql, qint64 value = 0) { return row(sql, value).value(0, -1); }
    // Runs SQL of the backend's own dialect.
    virtual void exec(const QString &sql) = 0;
    // Whether the storage's own connection is inside a transaction.
    virtual bool storeInTransaction() = 0;
};
