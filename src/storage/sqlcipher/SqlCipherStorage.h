#pragma once

#include "storage/sqlcipher/BackgroundCheck.h"
#include "storage/GraphStorage.h"

#include <memory>

// The encrypted database file as the window's storage: the connection
// (Database) and the store of saved graphs on it (GraphStore). Other programs
// on the same file are not heard of: changedElsewhere() is never emitted.
class SqlCipherStorage : public GraphStorage, public GraphArchive {
    Q_OBJECT
public:
    explicit SqlCipherStorage(std::unique_ptr<Database> db);
    ~SqlCipherStorage() override;

    // Opens an existing file (Database::open).
    static std::unique_ptr<SqlCipherStorage> open(const QString &path, const QString &password);

    Database &database() const { return *m_db; }
    void ensureSameFile() const override;

    std::vector<SavedGraphName> names(GraphKind kind) const override;
    qint64 save(GraphKind kind, const GraphHeader &header, const std::vector<SavedPoint> &points) override;
    SavedGraph load(qint64 id) const override;
    void remove(qint64 id) override;
    QString location() const override;
    QString path() const override;
    void copyFileTo(const QString &destination, const std::function<void(qint64 max)> &started,
        const std::function<void(qint64 done)> &progress) override;
    // Reads the password (GRAFIKI_DB_PASSWORD) again for the check's own connection.
    void checkInBackground() override;
    QString damage() const override;

    void forEachGraph(const std::function<void(const SavedGraph &)> &each) const override;
    std::unique_ptr<Writer> writer() override;

private:
    // Throws GraphMissingError when there is no graph with this id.
    void requireGraph(qint64 id, const QString &context) const;
    // Runs f; a page of the file that fails to read is told as damage of
    // the file, not in SQLite's words.
    template <typename F> auto unlessDamaged(F &&f) const -> decltype(f());

    std::unique_ptr<Database> m_db;
    std::unique_ptr<GraphStore> m_store;
    // Declared last: destroyed (its thread stopped) before the connection.
    std::unique_ptr<BackgroundCheck> m_check;
};
