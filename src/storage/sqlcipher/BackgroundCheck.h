#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

// What a file looked like when it was read: size and times of the last
// change of its bytes and of its inode (the latter cannot be set back by a
// program). A file that SQLite (or anything else) wrote since has another.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedNs = -1;
    qint64 changedNs = -1;
    bool operator==(const FileStamp &) const = default;
    // The file at path now; an invalid stamp when it cannot be read.
    static FileStamp of(const QString &path);
    bool isValid() const { return size >= 0; }
};

// The full check of a database file, PRAGMA quick_check (every page read,
// decrypted, authenticated, and every b-tree's structure checked: about 8 ms
// per MB), on a thread of its own with a connection of its own (its own
// SQLite handle and page cache, keyed with the same password), so that
// "Соединить" does not wait for it.
//
// The check reads under a read transaction, which keeps other connections
// from committing until it ends. A write of the program's own takes a Hold
// first: the check is interrupted and releases the file, and when the last
// hold ends it starts again from the beginning on the file as written (its
// earlier verdict no longer speaks for that file). Another program's write
// is seen by its lock: while the check reads, it looks every few thousand
// steps whether another process holds SQLite's RESERVED or PENDING lock on
// the file (it has begun a write and will want the file to itself to commit
// it); then the check lets go at once, waits until that write is over and
// starts again. So another copy of the program never waits for this check
// to save or delete. Destroying the check interrupts it and waits for its
// thread.
class BackgroundCheck {
public:
    struct Verdict {
        enum class State {
            Running, // no verdict yet
            Sound,   // every page read back intact
            Damaged, // problems holds what was found
            Unknown, // the check could not run (the file was replaced, or it was stopped)
        };
        State state = State::Running;
        QStringList problems;
        FileStamp stamp; // the file as checked
    };

    // Starts the check of the file at path, which must be the file with this
    // device and inode (the one the program's connection has open; another
    // file in its place is not checked). finished is called on the checking
    // thread with each verdict it reaches (Sound, Damaged or Unknown), before
    // verdict() and waitForVerdict() give it: a waiter that has the verdict
    // knows that finished has told it. The destructor waits for a call under way.
    BackgroundCheck(const QString &path, const QString &password, quint64 device, quint64 inode,
                    std::function<void(const Verdict &)> finished);
    ~BackgroundCheck();
    BackgroundCheck(const BackgroundCheck &) = delete;
    BackgroundCheck &operator=(const BackgroundCheck &) = delete;

    // The verdict so far.
    Verdict verdict() const;
    // Waits until the check has reached a verdict (not Running).
    Verdict waitForVerdict() const;

    // While a Hold lives the check does not read the file; see above.
    class Hold {
    public:
        explicit Hold(BackgroundCheck *check);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        BackgroundCheck *m_check;
    };

private:
    void work(QString password);
    // The SQLite progress handler: non-zero stops the running statement.
    static int progress(void *self);
    // True while another process holds the file's RESERVED or PENDING lock.
    bool otherWriterActive() const;

    const QString m_path;
    const quint64 m_device;
    const quint64 m_inode;
    const std::function<void(const Verdict &)> m_finished;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Verdict m_verdict;
    int m_holds = 0;
    bool m_reading = false;  // inside the read transaction
    bool m_stopping = false;
    bool m_done = false;     // the thread has ended
    bool m_again = false;    // a write since the last verdict: check again
    std::atomic<bool> m_interrupt{false}; // read by the progress handler
    std::atomic<bool> m_yielded{false};   // stopped for another process's write
    int m_lockProbe = -1;                 // a descriptor on the file, to ask for its locks
    std::thread m_thread;
};
