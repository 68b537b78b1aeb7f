#pragma once

#include "common/Errors.h"
#include "storage/StorageErrors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// A page of the file did not read back intact: it failed its authentication
// (SQLCipher) or its structure is broken.
bool isDamage(const DbError &e) noexcept;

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
    // the checks of checkStructure() must pass, which cost the same whatever
    // the file's size (a truncated file, or one whose newest pages are
    // damaged, is refused here). The rest of the pages are read by the full
    // check, checkEveryPage(), which the program runs on a thread of its own
    // after connecting (BackgroundCheck.h). Throws DbError; a failed open
    // changes no byte of the file. Opening derives the key once.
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

    // Opens an existing database for reading only, keyed and nothing else:
    // the connection of the full check that runs beside the program's own.
    // The key is derived on the first read.
    static std::unique_ptr<Database> openForReading(const QString &path, const QString &password);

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
    quint64 device() const noexcept { return m_device; }
    quint64 inode() const noexcept { return m_inode; }
    // True when a file with this device and inode is the one this connection opened.
    bool isOpenFile(quint64 device, quint64 inode) const noexcept
    {
        return device == m_device && inode == m_inode;
    }

    // What SQLCipher's page authentication says of the file on disk with
    // this connection's key (PRAGMA cipher_integrity_check, no key
    // derivation): page 1 authenticates; page 1 alone fails while page 2
    // authenticates (the first page is damaged); or neither does (another
    // password, or another file). Must not be called inside a transaction.
    enum class KeyFit { Fits, FirstPageDamaged, NoPageReads };
    KeyFit keyFit();

    // The checks whose cost does not grow with the file, on this database
    // ("main") or an attached one: the file's size is page_count × page_size,
    // and the rightmost path of every table and index b-tree (the root down
    // to the page of the last entry, where new rows go) decrypts and passes
    // its authentication. Returns the problems found, one a line; empty when
    // they pass.
    QStringList checkStructure(const char *schema, const QString &filePath);

    // PRAGMA quick_check: every page of the file read, decrypted,
    // authenticated and its b-tree checked. Returns the problems found, one
    // a line (the first page that fails to read ends the check). Seconds on
    // a file of hundreds of MB.
    QStringList quickCheckAll();
    // The same, throwing "Не удалось открыть базу данных …: файл базы данных
    // повреждён (…)" when it finds a problem: for the one-time upgrade and
    // the change of password, which rewrite the file.
    void checkEveryPage();

    // Checks another file encrypted with this connection's key (a byte copy
    // of this database), attached with the key already derived: with
    // everyPage, every page must decrypt and the structure be sound
    // (quick_check); without, checkStructure()'s checks. Returns the problems
    // found, one a line; empty when the file is sound. Must not be called
    // inside a transaction.
    enum class CopyCheck { Structure, EveryPage };
    QStringList checkCopy(const QString &copyPath, CopyCheck depth = CopyCheck::EveryPage);

    // A DbError for the last failure on this connection, "context: message".
    DbError error(const QString &context) const;

private:
    Database(sqlite3 *db, const QString &path);
    static sqlite3 *openKeyed(const QString &path, const QString &password, int flags,
                              FileFormat format = FileFormat::SqlCipher4);
    static bool fitsOldFormat(const QString &path, const QString &password);
    void verifySchema();
    QString openContext() const;
    qint64 pageCountOnDisk() const;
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
// The same for a user: the first damaged page SQLite named and how many
// problems it found ("первая повреждённая страница — 61; ошибок проверки:
// 82"), or summariseProblems() when it named no page.
QString describeDamage(const QStringList &problems);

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
