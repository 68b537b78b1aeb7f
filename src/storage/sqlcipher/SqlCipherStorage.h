#pragma once

#include "storage/sqlcipher/BackgroundCheck.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"
#include "storage/GraphStorage.h"

#include <QFileSystemWatcher>
#include <QTimer>
#include <memory>

// The encrypted database file as the window's storage: the connection
// (Database) and the store of saved graphs on it (GraphStore). Another
// program's saves and deletions in the same file are heard of through
// SQLite's data_version, looked at when the file is written (a file watcher)
// and whenever the window asks (lookForChanges()): changedElsewhere() then.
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
    SavedGraph loadListed(const SavedGraphName &listed) const override;
    void removeListed(const SavedGraphName &listed) override;
    void lookForChanges() override;
    QString location() const override;
    Kind kind() const override { return Kind::File; }
    QString path() const override;
    bool holdsFile(const QString &path) const override;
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
    // A page that did not read: KeyNoLongerFitsError when the password was
    // changed or the file replaced since connecting, else the file's damage
    // told for the user; other errors are left to the caller.
    void explainUnreadable(const DbError &e) const;
    bool keyNoLongerFits() const;
    QString damageMessage(const BackgroundCheck::Verdict &v) const;
    SavedGraph loadFromFile(qint64 id, const SavedGraphName *listed) const;
    void removeFromFile(qint64 id, const SavedGraphName *listed);
    qint64 dataVersion() const;
    void returned() override;

    std::unique_ptr<Database> m_db;
    std::unique_ptr<GraphStore> m_store;
    qint64 m_dataVersion = -1; // as last looked at
    FileStamp m_ownStamp;      // the file as this connection last left it
    qint64 m_pageSize = 0;
    QFileSystemWatcher m_watcher;
    QTimer m_watchDelay;
    bool m_lookWhenBack = false; // a look was due while a worker had the connection
    // Declared last: destroyed (its thread stopped) before the connection.
    std::unique_ptr<BackgroundCheck> m_check;
};
