#pragma once

#include <QString>

// The program's temporary files beside the database and its backups (the
// backup's copy on its way, the upgrade's working copy and what SQLCipher
// writes beside it, a new file being made) are private (0600) and locked
// while they are in use: the process that writes one holds an exclusive
// flock() on it from creation until it is renamed into place or removed.
// flock() locks belong to the open file, not to the process, so they
// neither disturb SQLite's own (POSIX) locks nor go when another descriptor
// on the file is closed; the kernel drops them when the process ends, also
// when it is killed. A temporary file of ours that nobody holds locked is
// therefore left over from a process that was killed, and is removed.

// An exclusive flock() on a file for as long as this lives. The descriptor
// must not be closed while SQLite in this process has the same file open
// with locks of its own (closing any descriptor on a file drops the
// process's POSIX locks on it): destroy it after the connection.
class TemporaryFileLock {
public:
    TemporaryFileLock() = default;
    explicit TemporaryFileLock(const QString &path);
    // Locks the file open on fd, through a duplicate of it: the lock stays
    // when fd is closed, until this goes.
    static TemporaryFileLock onDescriptor(int fd);
    TemporaryFileLock(TemporaryFileLock &&other) noexcept
        : m_fd(other.m_fd)
    {
        other.m_fd = -1;
    }
    TemporaryFileLock &operator=(TemporaryFileLock &&other) noexcept
    {
        if (this != &other) {
            release();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    ~TemporaryFileLock();
    TemporaryFileLock(const TemporaryFileLock &) = delete;
    TemporaryFileLock &operator=(const TemporaryFileLock &) = delete;
    void release();

private:
    int m_fd = -1;
};

// Removes from folder the temporary files of ours made for the file named
// databaseName (".DB_Grafiki.mdb.XXXXXX", ".DB_Grafiki.mdb.upgrade-XXXXXX"
// with its "-journal", "-migrated" and "-migrated-journal", and those of the
// old-format copy ".DB_Grafiki.sqlcipher3….mdb.XXXXXX") that no process holds
// locked. Returns how many it removed; failures are left for the next time.
int removeLeftovers(const QString &folder, const QString &databaseName);
