#pragma once

#include "common/GraphKind.h"
#include "storage/GraphTypes.h"
#include "storage/StorageErrors.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

// Where the saved graphs live, as the main window sees it: the names of one
// kind with their ids, a graph saved in one transaction, loaded and deleted
// by id, a backup copy where the backend can make one, and word of changes
// made by other programs. Two backends: the encrypted file (SqlCipherStorage)
// and a PostgreSQL server (PostgresStorage).
//
// Errors are DbError with a message that says which operation failed and why;
// a graph that is not there is GraphMissingError.
class GraphStorage : public QObject {
    Q_OBJECT
public:
    ~GraphStorage() override = default;

    // The graphs of one kind, in the order they were saved.
    virtual std::vector<SavedGraphName> names(GraphKind kind) const = 0;

    // A master row and its points, all or nothing; a NaN coordinate is
    // refused before anything is written. Returns the new graph's id.
    virtual qint64 save(GraphKind kind, const GraphHeader &header, const std::vector<SavedPoint> &points) = 0;

    // The master row and the points in the order they were saved, read as
    // one consistent picture.
    virtual SavedGraph load(qint64 id) const = 0;

    // Deletes the graph with its points.
    virtual void remove(qint64 id) = 0;

    // The graph a list showed, loaded or deleted only while the row with its
    // ID is still that graph (the same name and date); otherwise
    // GraphMissingError. The file backend checks it inside the transaction
    // that reads or deletes; a server never gives an ID out again, so there
    // the ID alone names the graph for a delete.
    virtual SavedGraph loadListed(const SavedGraphName &listed) const;
    virtual void removeListed(const SavedGraphName &listed) { remove(listed.id); }

    // Looks whether another program changed the storage since the last look
    // and, when it did, emits changedElsewhere() (queued). The file backend
    // asks SQLite (PRAGMA data_version); a server tells of changes itself.
    virtual void lookForChanges() {}

    // Where the graphs are, for messages: the file's path, or the server and
    // database (never a password).
    virtual QString location() const = 0;

    // What the storage is, for the backup: a file of its own, which the
    // program copies (copyFileTo(); path() names it), or a server, backed up
    // by its own tools (backupAdvice() says how).
    enum class Kind { File, Server };
    virtual Kind kind() const = 0;

    // The backup copy. A file backend copies its file (path() names it);
    // a server is backed up by its own tools, and backupAdvice() says how.
    virtual QString path() const { return {}; }
    // True when path names the very file this storage has open (the same
    // device and inode, whatever the path's spelling); a server has none.
    virtual bool holdsFile(const QString &path) const
    {
        Q_UNUSED(path)
        return false;
    }
    // Before anything is written: makes sure the storage is still the one
    // connected to (a file backend checks that its path still names the file
    // it opened, and throws FileReplacedError when it does not).
    virtual void ensureSameFile() const {}
    virtual QString backupAdvice() const { return {}; }
    virtual void copyFileTo(const QString &destination, const std::function<void(qint64 max)> &started,
        const std::function<void(qint64 done)> &progress);

    // Starts the full check of the storage after connecting, on a thread of
    // its own: a file has every page read back (BackgroundCheck.h); a server
    // checks itself. checkFinished() tells the result.
    virtual void checkInBackground() {}
    // What the full check found damaged, told for the user; empty while
    // nothing is known to be damaged.
    virtual QString damage() const { return {}; }

    // ---- work on a worker thread ------------------------------------------
    // The window runs its database work on a worker, one job at a time, with
    // this connection lent to the job: lendToWorker() on the storage's own
    // thread before the job starts; until the job gives it back, only the
    // worker calls the operations above, the storage's own thread calls
    // nothing on it but path(), location(), backupAdvice(), ensureSameFile()
    // and isLent(), and the storage's listeners (the file watcher, the
    // server's notifications) wait. One connection lent rather than a second
    // one opened: a second SQLCipher 4 connection costs a key derivation
    // (a third of a second) and would contend for the file's locks with this
    // one and with the full check.
    void lendToWorker();
    // Called by the job (on the worker or here) when it is done with the
    // connection: back on the storage's thread the listeners look again for
    // what they missed.
    void giveBack();
    bool isLent() const { return m_lent; }
    // A storage made on a worker (the connect) goes to `thread` with what it
    // listens through. Called on the thread that made it.
    void handOverTo(QThread *thread) { moveToThread(thread); }

protected:
    // On the storage's own thread: the connection was lent, and came back.
    virtual void lent() {}
    virtual void returned() {}
    // True on the storage's own thread while a worker holds the connection:
    // the listeners leave it alone then.
    bool lentAway() const;

signals:
    // The full check has ended: damage is empty when the storage is sound
    // (or could not be checked), else the message for the user.
    void checkFinished(const QString &damage);

    // Another program saved or deleted graphs: the lists are out of date.
    void changedElsewhere();

private:
    bool m_lent = false; // read and written on the storage's own thread only
};

// What `grafiki-db copy` needs of a backend: every graph read as one
// consistent picture, and many graphs written in one transaction.
class GraphArchive {
public:
    virtual ~GraphArchive() = default;

    // Calls `each` for every graph, in the order saved, all read from one
    // snapshot of the database.
    virtual void forEachGraph(const std::function<void(const SavedGraph &)> &each) const = 0;

    // Writes graphs in one transaction: add() each, then commit(); a writer
    // destroyed without commit() leaves the database as it was.
    class Writer {
    public:
        virtual ~Writer() = default;
        virtual void add(const SavedGraph &graph) = 0;
        virtual void commit() = 0;
    };
    virtual std::unique_ptr<Writer> writer() = 0;
};

// Refuses a NaN coordinate: neither backend would give it back as it was.
void refuseNaN(const std::vector<SavedPoint> &points);
// Refuses a NUL character in a caption, naming the caption: a server stores
// no NUL in a text (a file written by an earlier build may hold one).
void refuseNul(const GraphHeader &header);
