#pragma once

#include "common/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// An error of the graph database. The message names what failed and carries
// SQLite's own explanation ("file is encrypted or is not a database", ...);
// code() is SQLite's extended result code, or 0 when the program itself
// refused (a missing file, a missing table); reason() is the explanation
// without the words about what failed.
class DbError : public AppError {
public:
    explicit DbError(const QString &message, int code = 0, const QString &reason = {})
        : AppError(message), m_code(code), m_reason(reason.isEmpty() ? message : reason) {}
    int code() const noexcept { return m_code; }
    const QString &reason() const noexcept { return m_reason; }

    // The same error told as a failure of the named operation.
    DbError withContext(const QString &context) const
    {
        return DbError(context + QStringLiteral(": ") + m_reason, m_code, m_reason);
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

// The password fits the file only with the settings of SQLCipher 3 (PBKDF2-
// HMAC-SHA1 with 64,000 iterations, 1 KB pages): the file was written by an
// earlier build of the program and is to be upgraded (see FormatUpgrade.h).
class OldFormatError : public DbError {
public:
    using DbError::DbError;
};

// The file formats the program reads: SQLCipher 4's, in which it writes
// every file, and SQLCipher 3's, which it reads only to upgrade it.
enum class FileFormat { SqlCipher4 = 4, SqlCipher3 = 3 };

// How an open file is encrypted.
struct CipherFormat {
    int version = 0;       // the file format: 4, or 3 for SQLCipher 3's
    QString library;       // the SQLCipher library's own version
    QString kdf;           // the key derivation, e.g. PBKDF2_HMAC_SHA512
    int kdfIterations = 0;
    QString hmac;          // the page authentication, e.g. HMAC_SHA512
    int pageSize = 0;      // bytes
};

// The encrypted graph database file: the one owner of the SQLCipher
// connection. Everything that reads or writes the file goes through it.
//
// The file is opened read-write and never created by open(); foreign keys are
// on (a graph's points go with it) and the rollback journal is kept, so the
// file on disk alone always holds every committed graph and can be copied
// byte for byte under a read transaction.
class Database {
public:
    // Opens an existing database and checks that it is ours: the password
    // must decrypt it, the four tables must exist with their columns, and
    // every page must read back intact (a damaged file is refused here, not
    // when a graph on the damaged page is loaded). Throws DbError; a failed
    // open changes no byte of the file. Opening derives the key once.
    //
    // A file that the password opens only with SQLCipher 3's settings throws
    // OldFormatError. With FileFormat::SqlCipher3 such a file is opened with
    // those settings and checked the same way, and nothing is written to it:
    // that is for upgrading it.
    static std::unique_ptr<Database> open(const QString &path, const QString &password,
                                          FileFormat format = FileFormat::SqlCipher4);

    // Rewrites a file of SQLCipher 3's format in SQLCipher 4's with
    // SQLCipher's cipher_migrate, which writes the new file beside it (PATH
    // followed by "-migrated") and renames it over the old one. The file is
    // not checked first: FormatUpgrade.h does that and works on a copy.
    static void migrateOldFormat(const QString &path, const QString &password);

    // Makes a new, empty, encrypted database with the program's tables.
    // Refuses a path that already exists. The file appears only when it is
    // complete, so a failure leaves nothing behind.
    static void create(const QString &path, const QString &password);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &path() const noexcept { return m_path; }
    sqlite3 *handle() const noexcept { return m_db; }

    // Runs SQL that takes no values and returns no rows (BEGIN, COMMIT, ...).
    void exec(const char *sql);

    // True while a transaction is open on this connection.
    bool inTransaction() const;
    // The row id given by the last INSERT on this connection.
    qint64 lastInsertId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    // Re-encrypts the whole file with a new password, in one transaction,
    // with SQLCipher 4's settings.
    void rekey(const QString &newPassword);

    // The encryption of the file as this connection reads it.
    CipherFormat cipherFormat();

    // PRAGMA integrity_check and foreign_key_check: the problems found, one
    // a line, or an empty list when the file is sound.
    QStringList check();

    // Throws FileReplacedError unless the path still names the file this
    // connection opened (the same device and inode). Saves, deletions and the
    // backup call it first, so that they never act on a file put in place of
    // the user's database behind the program's back.
    void ensureSameFile() const;
    // True when a file with this device and inode is the one this connection opened.
    bool isOpenFile(quint64 device, quint64 inode) const noexcept
    {
        return device == m_device && inode == m_inode;
    }

    // Checks another file encrypted with this connection's key (a byte copy
    // of this database): every page must decrypt and the structure be sound.
    // Returns the problems found, one a line; empty when the file is sound.
    // Must not be called inside a transaction.
    QStringList checkCopy(const QString &copyPath);

    // A DbError for the last failure on this connection, "context: message".
    DbError error(const QString &context) const;

private:
    Database(sqlite3 *db, const QString &path);
    static sqlite3 *openKeyed(const QString &path, const QString &password, int flags,
                              FileFormat format = FileFormat::SqlCipher4);
    static bool fitsOldFormat(const QString &path, const QString &password);
    void verifySchema();
    void checkPages(const QString &context);
    // Runs a quick_check statement: the problems it reports, or the reason a
    // page failed to read (its SQLite code in *code).
    QStringList quickCheck(const char *sql, int *code = nullptr);

    sqlite3 *m_db;
    QString m_path;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    FileFormat m_format = FileFormat::SqlCipher4;
};

// The problems of an integrity check told briefly: the first few lines and
// how many there are in all ("" for none).
QString summariseProblems(const QStringList &problems);

// A prepared statement, finalized on destruction. Values are bound by index
// (from 1), columns read by index (from 0). A NULL column reads as 0 or an
// empty text.
class Statement {
public:
    Statement(Database &db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, qint64 value);
    Statement &bind(int index, double value);
    Statement &bind(int index, const QString &text);
    Statement &bindNull(int index);

    // Runs the statement one step: true when a row is ready, false when done.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    bool isNull(int column) const;
    qint64 int64(int column) const;
    qint32 int32(int column) const;
    double real(int column) const;
    QString text(int column) const;

private:
    Database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// A read transaction: while it lives the connection holds SQLite's SHARED
// lock on the file, so no connection can commit into it. The backup copy is
// taken under one (see BackupCopy.h). Inside a transaction that is already
// open it does nothing: the enclosing one holds the lock.
class ReadTransaction {
public:
    explicit ReadTransaction(Database &db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    Database &m_db;
    bool m_began = false;
};

// A write transaction (BEGIN IMMEDIATE). commit() makes its changes stand;
// destroyed without a commit it rolls them all back.
class WriteTransaction {
public:
    explicit WriteTransaction(Database &db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    void commit();

private:
    Database &m_db;
    bool m_done = false;
};
