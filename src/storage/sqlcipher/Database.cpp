#include "storage/sqlcipher/Database.h"

#include "storage/sqlcipher/Leftovers.h"

#include "common/JobProgress.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How long a statement waits for another process's lock before it gives up
// with "database is locked".
constexpr int BusyTimeoutMs = 5000;

struct TableColumns {
    const char *table;
    const char *tableInfoSql; // PRAGMA arguments cannot be bound; the names are ours
    std::array<const char *, 8> columns;
};

// The tables and the columns the program reads and writes by name. A table
// may hold further columns; they are left alone. The detail tables the
// program creates also have an ID of their own, but a file made by another
// program with exactly these columns is as good: points are kept in row order.
const std::array<TableColumns, 4> RequiredTables{{
    {"Tab_Glav_Grafiki",
     "PRAGMA table_info(Tab_Glav_Grafiki)",
     {"ID", "Name_Grafika", "Dat", "Opisanie", "Название_X", "Название_Y", "НомерГрафика",
      "Formula"}},
    {"Tab_DB_Grafiki_1",
     "PRAGMA table_info(Tab_DB_Grafiki_1)",
     {"IDD", "Koordin_X", "Koordin_Y", "Cvet"}},
    {"Tab_DB_Grafiki_2",
     "PRAGMA table_info(Tab_DB_Grafiki_2)",
     {"IDD", "Koordin_X", "Koordin_Y", "Cvet"}},
    {"Tab_DB_Grafiki_Formula",
     "PRAGMA table_info(Tab_DB_Grafiki_Formula)",
     {"IDD", "Koordin_X", "Koordin_Y", "Cvet"}},
}};

const char *const SchemaSql = R"sql(
CREATE TABLE Tab_Glav_Grafiki (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name_Grafika TEXT,
    Dat TEXT,
    Opisanie TEXT,
    Название_X TEXT,
    Название_Y TEXT,
    НомерГрафика INTEGER,
    Formula TEXT
);
CREATE TABLE Tab_DB_Grafiki_1 (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDD INTEGER REFERENCES Tab_Glav_Grafiki(ID) ON DELETE CASCADE,
    Koordin_X REAL,
    Koordin_Y REAL,
    Cvet INTEGER
);
CREATE INDEX Tab_DB_Grafiki_1_IDD ON Tab_DB_Grafiki_1(IDD);
CREATE TABLE Tab_DB_Grafiki_2 (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDD INTEGER REFERENCES Tab_Glav_Grafiki(ID) ON DELETE CASCADE,
    Koordin_X REAL,
    Koordin_Y REAL,
    Cvet INTEGER
);
CREATE INDEX Tab_DB_Grafiki_2_IDD ON Tab_DB_Grafiki_2(IDD);
CREATE TABLE Tab_DB_Grafiki_Formula (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDD INTEGER REFERENCES Tab_Glav_Grafiki(ID) ON DELETE CASCADE,
    Koordin_X REAL,
    Koordin_Y REAL,
    Cvet INTEGER
);
CREATE INDEX Tab_DB_Grafiki_Formula_IDD ON Tab_DB_Grafiki_Formula(IDD);
)sql";

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// SQLite folds only ASCII letters when it compares names.
bool sameSqlName(const QString &a, const char *b)
{
    const QString other = QString::fromUtf8(b);
    if (a.size() != other.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = other[i].unicode();
        if (x < 128 && y < 128) {
            x = char16_t(std::tolower(int(x)));
            y = char16_t(std::tolower(int(y)));
        }
        if (x != y)
            return false;
    }
    return true;
}

// How many lines of an integrity check an error message shows.
constexpr int ShownProblems = 3;

// The problems in one row of an integrity check: one a line, without "ok"
// and without the heading that names the database.
QStringList problemLines(const QString &row)
{
    QStringList lines;
    for (const QString &line : row.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line != QLatin1String("ok") && !line.startsWith(QLatin1String("*** in database")))
            lines << line;
    return lines;
}

// "database is locked" says nothing to a user: another program, or another
// copy of this one, is writing, and a little later it will have finished.
QString reasonFor(int code, const QString &sqliteMessage, const QString &path, int systemErrno = 0)
{
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        return QStringLiteral("базой данных сейчас пользуется другая программа (или другая копия этой "
                              "программы); повторите попытку немного позже (%1)")
            .arg(sqliteMessage);
    // The failures of the disk and of rights, in the user's words: which
    // file and what to do. Nothing was written: the transaction rolled back.
    const QString file = path.isEmpty() ? QString() : QLatin1Char(' ') + nativePath(path);
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("на диске не хватает места для файла базы данных%1 и его журнала; освободите место "
                              "на диске и повторите (в файле ничего не изменено)")
            .arg(file);
    case SQLITE_READONLY:
        return QStringLiteral("в файл базы данных%1 или в его папку нельзя записывать; разрешите запись в них "
                              "и соединитесь заново (в файле ничего не изменено)")
            .arg(file);
    case SQLITE_IOERR:
        // A write past the size limit set for the program (ulimit -f).
        if (systemErrno == EFBIG)
            return QStringLiteral("файл базы данных%1 достиг наибольшего размера, который система разрешает "
                                  "программе (ulimit -f); снимите ограничение и повторите (в файле ничего не "
                                  "изменено)")
                .arg(file);
        return QStringLiteral("ошибка чтения или записи файла базы данных%1 (%2); проверьте диск и повторите")
            .arg(file, sqliteMessage);
    default:
        return sqliteMessage;
    }
}

// A few words after SQLite's message for the failures a user meets most.
QString hintFor(int code)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral(" (неверный пароль, или файл не является базой данных графиков)");
    case SQLITE_CORRUPT:
        return QStringLiteral(" (файл базы данных повреждён)");
    default:
        return {};
    }
}

// The key bytes are wiped once SQLCipher has them.
class KeyBytes {
public:
    explicit KeyBytes(const QString &password) : m_bytes(password.toUtf8()) {}
    ~KeyBytes() { std::fill(m_bytes.begin(), m_bytes.end(), '\0'); }
    const char *data() const { return m_bytes.constData(); }
    int size() const { return int(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace

bool isDamage(const DbError &e) noexcept
{
    // SQLCipher reports a page that fails its authentication as SQLITE_CORRUPT;
    // SQLITE_NOTADB after the key has fitted page 1 is a damaged page too.
    return (e.code() & 0xff) == SQLITE_CORRUPT || (e.code() & 0xff) == SQLITE_NOTADB;
}

Database::Database(sqlite3 *db, const QString &path) : m_db(db), m_path(path)
{
    // A statement that runs long (the delete of a large graph, a check)
    // stops when the job running it on this thread is cancelled: it fails
    // with SQLITE_INTERRUPT and its transaction rolls back. Outside a job
    // the look costs a thread-local read every few thousand steps.
    sqlite3_progress_handler(
        m_db, 20000, [](void *) { return JobProgress::cancelled() ? 1 : 0; }, nullptr);
}

Database::~Database()
{
    sqlite3_close_v2(m_db);
}

sqlite3 *Database::openKeyed(const QString &path, const QString &password, int flags, FileFormat format)
{
    const QString context = QStringLiteral("Не удалось открыть базу данных %1").arg(nativePath(path));
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DbError(context + QStringLiteral(": ") + reason, rc, reason);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    const KeyBytes key(password);
    rc = sqlite3_key(db, key.data(), key.size());
    // The settings of SQLCipher 3 replace the defaults before the key is used.
    if (rc == SQLITE_OK && format == FileFormat::SqlCipher3)
        rc = sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
    // SQLCipher logs every page that fails to decrypt (a wrong password, a
    // file of the old format) on stderr; the program says what went wrong
    // itself. The level holds only once the key has set SQLCipher up.
    sqlite3_exec(db, "PRAGMA cipher_log_level = NONE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        throw DbError(context + QStringLiteral(": ") + reason, rc, reason);
    }
    return db;
}

bool Database::fitsOldFormat(const QString &path, const QString &password)
{
    sqlite3 *db = nullptr;
    try {
        db = openKeyed(path, password, SQLITE_OPEN_READWRITE, FileFormat::SqlCipher3);
    } catch (const DbError &) {
        return false;
    }
    // The first page decrypts and passes its HMAC with the old settings:
    // the file is of the old format, though another page may be damaged.
    sqlite3_stmt *probe = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    sqlite3_close_v2(db);
    return rc == SQLITE_ROW || (rc & 0xff) == SQLITE_CORRUPT;
}

std::unique_ptr<Database> Database::open(const QString &path, const QString &password, FileFormat format)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw DbError(QStringLiteral("Не найден файл базы данных: %1").arg(nativePath(path)));
    if (!info.isFile())
        throw DbError(QStringLiteral("Не удалось открыть базу данных %1: это не файл").arg(nativePath(path)));
    // SQLite would take an empty file for a new database and write into it.
    if (info.size() == 0)
        throw DbError(QStringLiteral("Не удалось открыть базу данных %1: файл пуст (0 байт)")
                          .arg(nativePath(path)));
    if (password.isEmpty())
        throw DbError(QStringLiteral("Не удалось открыть базу данных %1: пароль базы данных не задан")
                          .arg(nativePath(path)));
    const QString context = QStringLiteral("Не удалось открыть базу данных %1").arg(nativePath(path));
    const QByteArray encoded = QFile::encodeName(path);
    struct stat before {};
    if (::stat(encoded.constData(), &before) != 0)
        throw DbError(context + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    // A file the user may not read (another user's, reached through a link)
    // would be "unable to open database file" in SQLite's words.
    const QString real = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    if (::access(encoded.constData(), R_OK) != 0) {
        const passwd *owner = ::getpwuid(before.st_uid);
        const QString ownerName = owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(before.st_uid);
        throw DbError(context
                      + QStringLiteral(": нет права читать файл%1 (его владелец — пользователь %2). Попросите "
                                       "владельца дать вам доступ к нему или укажите свой файл базы данных.")
                            .arg(real == info.absoluteFilePath() ? QString()
                                                                 : QStringLiteral(" %1, на который указывает ссылка")
                                                                       .arg(nativePath(real)),
                                 ownerName));
    }

    std::unique_ptr<Database> db(
        new Database(openKeyed(path, password, SQLITE_OPEN_READWRITE, format), path));
    db->m_format = format;

    // The key call accepts any password; the first read tells whether it fits.
    try {
        Statement probe(*db, "SELECT count(*) FROM sqlite_master");
        probe.step();
    } catch (const DbError &e) {
        // A file of SQLCipher 3 does not decrypt with SQLCipher 4's settings;
        // only a second try with the old ones tells it from a wrong password.
        // That try costs a second key derivation, on this path only.
        if (format == FileFormat::SqlCipher4 && (e.code() & 0xff) == SQLITE_NOTADB) {
            // Page 1 alone failing while page 2 reads with this password is
            // damage, not a wrong password.
            const KeyFit fit = db->keyFit();
            db.reset();
            if (fitsOldFormat(path, password)) {
                const QString reason = QStringLiteral("файл записан в старом формате шифрования (SQLCipher 3)");
                throw OldFormatError(context + QStringLiteral(": ") + reason, e.code(), reason);
            }
            if (fit == KeyFit::FirstPageDamaged) {
                const QString reason
                    = QStringLiteral("повреждена первая страница файла (его заголовок и схема таблиц); остальные "
                                     "страницы читаются этим паролем, так что пароль верен. Восстановите файл из "
                                     "резервной копии (папка Backup copies) или проверьте его командой "
                                     "grafiki-db check");
                throw DbError(context + QStringLiteral(": ") + reason, SQLITE_CORRUPT, reason);
            }
        }
        throw DbError(context + QStringLiteral(": ") + e.reason() + hintFor(e.code()), e.code(),
                      e.reason());
    }
    // The file SQLite opened is the one looked at above, unless it was swapped
    // in between; its device and inode tell later whether the path still names it.
    struct stat after {};
    if (::stat(encoded.constData(), &after) != 0 || after.st_dev != before.st_dev
        || after.st_ino != before.st_ino)
        throw FileReplacedError(context + QStringLiteral(": файл заменили другим во время открытия"));
    db->m_device = quint64(after.st_dev);
    db->m_inode = quint64(after.st_ino);
    // SQLite quietly opens a write-protected file read-only; saves would then
    // fail one by one, so say it now.
    if (sqlite3_db_readonly(db->m_db, "main") == 1)
        throw DbError(context + QStringLiteral(": файл защищён от записи"));
    // Every save writes a journal beside the file (beside the link's target,
    // where SQLite puts it); in a folder that cannot be written the file
    // opens fine and then every save fails with "unable to open database
    // file" or "attempt to write a readonly database".
    const QString folder = QFileInfo(real).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        throw DbError(context
                      + QStringLiteral(": в папку %1 нельзя записывать, а при каждом сохранении программа "
                                       "создаёт в ней файл журнала. Разрешите запись в эту папку.")
                            .arg(nativePath(folder)));
    try {
        db->exec("PRAGMA foreign_keys = ON");
        db->verifySchema();
        // Everything committed must be in the file itself, for the backup copy:
        // a database someone switched to WAL is put back on the rollback journal.
        // A file of the old format is only read, for its upgrade.
        Statement mode(*db, "PRAGMA journal_mode");
        if (format == FileFormat::SqlCipher4 && mode.step()
            && mode.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
            mode.reset();
            Statement back(*db, "PRAGMA journal_mode = DELETE");
            back.step();
        }
    } catch (const DbError &e) {
        throw DbError(context + QStringLiteral(": ") + e.reason(), e.code(), e.reason());
    }
    // Constant time: the pages every save writes to and the file's size. A
    // damaged page elsewhere is for the full check (checkEveryPage()).
    const QStringList problems = db->checkStructure("main", path);
    if (!problems.isEmpty()) {
        const QString summary = summariseProblems(problems);
        throw DbError(context + QStringLiteral(": файл базы данных повреждён (") + summary + QLatin1Char(')'),
                      SQLITE_CORRUPT, summary);
    }
    return db;
}

std::unique_ptr<Database> Database::openForReading(const QString &path, const QString &password)
{
    return std::unique_ptr<Database>(new Database(openKeyed(path, password, SQLITE_OPEN_READONLY), path));
}

QString Database::openContext() const
{
    return QStringLiteral("Не удалось открыть базу данных %1").arg(nativePath(m_path));
}

QStringList Database::quickCheck(const char *sql, int *code)
{
    QStringList problems;
    try {
        Statement check(*this, sql);
        bool answered = false;
        while (check.step()) {
            answered = true;
            // One row may hold many problems, one a line.
            problems << problemLines(check.text(0));
        }
        if (!answered)
            problems << QStringLiteral("проверка не дала ответа");
    } catch (const DbError &e) {
        // The key fitted the first page, so a page that does not decrypt is damaged.
        problems << e.reason();
        if (code)
            *code = e.code();
    }
    return problems;
}

QStringList Database::quickCheckAll()
{
    // The quick check reads every page of every table once, and SQLCipher
    // authenticates each page it decrypts, so an overwritten or missing page
    // is found.
    return quickCheck("PRAGMA quick_check");
}

void Database::checkEveryPage()
{
    int code = SQLITE_CORRUPT;
    const QStringList problems = quickCheck("PRAGMA quick_check", &code);
    if (!problems.isEmpty()) {
        const QString summary = summariseProblems(problems);
        throw DbError(openContext() + QStringLiteral(": файл базы данных повреждён (") + summary + QLatin1Char(')'),
                      code, summary);
    }
}

namespace {

// A name from the file as an SQL identifier: quoted, its quotes doubled, so
// that whatever it holds it stays one name.
QByteArray identifier(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

} // namespace

QStringList Database::checkStructure(const char *schema, const QString &filePath)
{
    QStringList problems;
    // The schema is one of ours ("main", "grafiki_copy"), never outside input.
    const QByteArray prefix = QByteArray(schema) + '.';
    try {
        Statement count(*this, QByteArray("PRAGMA " + prefix + "page_count").constData());
        Statement size(*this, QByteArray("PRAGMA " + prefix + "page_size").constData());
        const qint64 pages = count.step() ? count.int64(0) : 0;
        const qint64 pageSize = size.step() ? size.int64(0) : 0;
        struct stat st {};
        if (::stat(QFile::encodeName(filePath).constData(), &st) != 0)
            return {QString::fromLocal8Bit(std::strerror(errno))};
        if (pages <= 0 || pageSize <= 0 || pages * pageSize != qint64(st.st_size))
            problems << QStringLiteral("размер файла (%1 байт) не равен числу страниц × размер страницы "
                                       "(%2 × %3 байт): файл обрезан или дописан")
                            .arg(qint64(st.st_size))
                            .arg(pages)
                            .arg(pageSize);

        // The last entry of every table and index: SQLite finds it by the
        // rightmost path of its b-tree, from the root down to the leaf that
        // new rows go to, and reads nothing else. Each page read is decrypted
        // and authenticated as any page a query reads.
        struct Tree {
            QString type, name, table;
        };
        std::vector<Tree> trees;
        {
            Statement all(*this, QByteArray("SELECT type, name, tbl_name FROM " + prefix
                                            + "sqlite_master WHERE rootpage > 0 AND type IN ('table', 'index')")
                                     .constData());
            while (all.step())
                trees.push_back({all.text(0), all.text(1), all.text(2)});
        }
        for (const Tree &tree : trees) {
            QByteArray sql;
            if (tree.type == QLatin1String("table")) {
                sql = "SELECT max(rowid) FROM " + prefix + identifier(tree.name);
            } else {
                // An index is walked by its first column; one on an
                // expression has none and is left to the full check.
                Statement first(*this, "SELECT name FROM pragma_index_info(?, ?) WHERE seqno = 0");
                first.bind(1, tree.name).bind(2, QString::fromLatin1(schema));
                if (!first.step() || first.isNull(0))
                    continue;
                sql = "SELECT max(" + identifier(first.text(0)) + ") FROM " + prefix + identifier(tree.table)
                    + " INDEXED BY " + identifier(tree.name);
            }
            try {
                Statement last(*this, sql.constData());
                last.step();
            } catch (const DbError &e) {
                if (isDamage(e))
                    throw;
                // A table without rowid cannot be the program's; the full check reads it.
            }
        }
    } catch (const DbError &e) {
        problems << e.reason();
    }
    return problems;
}

void Database::verifySchema()
{
    for (const TableColumns &t : RequiredTables) {
        QStringList present;
        Statement info(*this, t.tableInfoSql);
        while (info.step())
            present << info.text(1);
        if (present.isEmpty())
            throw DbError(QStringLiteral("нет таблицы %1").arg(QString::fromUtf8(t.table)));
        for (const char *column : t.columns) {
            if (!column)
                break;
            const bool found = std::any_of(present.cbegin(), present.cend(),
                                           [column](const QString &p) { return sameSqlName(p, column); });
            if (!found)
                throw DbError(QStringLiteral("в таблице %1 нет столбца %2")
                                  .arg(QString::fromUtf8(t.table), QString::fromUtf8(column)));
        }
    }
}

void Database::migrateOldFormat(const QString &path, const QString &password)
{
    const QString context = QStringLiteral("Не удалось перевести файл %1 в формат SQLCipher 4")
                                .arg(nativePath(path));
    // Keyed with the new format's settings: cipher_migrate tries the old
    // ones itself and writes the new file with these. It attaches the new
    // file with the connection's flags, so they must allow creating it.
    if (!QFileInfo(path).isFile())
        throw DbError(context + QStringLiteral(": файла нет"));
    Database db(openKeyed(path, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), path);
    QString result;
    try {
        Statement migrate(db, "PRAGMA cipher_migrate");
        if (migrate.step())
            result = migrate.text(0);
    } catch (const DbError &e) {
        throw e.withContext(context);
    }
    // It answers 0 when the file was rewritten. It writes the new file
    // whole beside the old one, so a full disk is the usual refusal.
    if (result != QLatin1String("0")) {
        const QString folder = QFileInfo(path).absolutePath();
        struct statvfs fs {};
        const qint64 size = QFileInfo(path).size();
        if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0
            && qint64(fs.f_bavail) * qint64(fs.f_frsize) < 2 * size + 1024 * 1024)
            throw DbError(context
                          + QStringLiteral(": на диске не хватает места (свободно %1 МБ в папке %2, а для "
                                           "обновления нужно около %3 МБ). Освободите место на диске и "
                                           "соединитесь снова.")
                                .arg(qint64(fs.f_bavail) * qint64(fs.f_frsize) / (1024 * 1024))
                                .arg(nativePath(folder))
                                .arg((2 * size) / (1024 * 1024) + 1),
                          SQLITE_FULL);
        throw DbError(context + QStringLiteral(": ")
                      + QStringLiteral("SQLCipher не смог перевести файл (cipher_migrate вернул «%1»); проверьте "
                                       "место на диске и права на папку %2 и соединитесь снова")
                            .arg(result, nativePath(folder)));
    }
}

void Database::create(const QString &path, const QString &password)
{
    const QString context = QStringLiteral("Не удалось создать базу данных %1").arg(nativePath(path));
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        throw DbError(context + QStringLiteral(": файл уже существует"));
    if (password.isEmpty())
        throw DbError(context + QStringLiteral(": пароль не задан"));

    // Build the database under a temporary name beside it and move it into
    // place only when complete; the move refuses to replace a file that
    // appeared meanwhile. The temporary file is private (0600) whatever the
    // umask, and so stays the database: it is the user's alone to read, even
    // encrypted (its journal gets the same permissions from SQLite).
    QTemporaryFile tmp(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!tmp.open())
        throw DbError(context + QStringLiteral(": ") + tmp.errorString());
    ::fchmod(tmp.handle(), S_IRUSR | S_IWUSR);
    // In use until it has its name (Leftovers.h); released after the
    // connection to it has closed.
    TemporaryFileLock inUse = TemporaryFileLock::onDescriptor(tmp.handle());
    tmp.close();
    {
        std::unique_ptr<Database> db(
            new Database(openKeyed(tmp.fileName(), password, SQLITE_OPEN_READWRITE), path));
        try {
            db->exec("BEGIN IMMEDIATE");
            db->exec(SchemaSql);
            db->exec("COMMIT");
        } catch (const DbError &e) {
            throw e.withContext(context);
        }
        const int rc = sqlite3_close(db->m_db);
        if (rc != SQLITE_OK)
            throw DbError(context + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errstr(rc)), rc);
        db->m_db = nullptr;
    }
    QFile built(tmp.fileName());
    if (!built.rename(path)) {
        if (QFileInfo::exists(path))
            throw DbError(context + QStringLiteral(": файл уже существует"));
        throw DbError(context + QStringLiteral(": ") + built.errorString());
    }
    tmp.setAutoRemove(false);
}

DbError Database::error(const QString &context) const
{
    const int code = sqlite3_extended_errcode(m_db);
    const QString reason
        = reasonFor(code, QString::fromUtf8(sqlite3_errmsg(m_db)), m_path, sqlite3_system_errno(m_db));
    return DbError(context + QStringLiteral(": ") + reason, code, reason);
}

void Database::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString reason = reasonFor(rc, QString::fromUtf8(message ? message : sqlite3_errstr(rc)), m_path,
                                         sqlite3_system_errno(m_db));
        sqlite3_free(message);
        throw DbError(QStringLiteral("Ошибка базы данных: ") + reason, sqlite3_extended_errcode(m_db),
                      reason);
    }
}

bool Database::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

void Database::rekey(const QString &newPassword)
{
    if (newPassword.isEmpty())
        throw DbError(QStringLiteral("Не удалось сменить пароль: новый пароль пуст"));
    // A rekey keeps the connection's settings; the old ones are never written anew.
    if (m_format != FileFormat::SqlCipher4)
        throw DbError(QStringLiteral("Не удалось сменить пароль: файл в старом формате шифрования "
                                     "(SQLCipher 3), его нужно сначала обновить"));
    const KeyBytes key(newPassword);
    if (sqlite3_rekey(m_db, key.data(), key.size()) != SQLITE_OK)
        throw error(QStringLiteral("Не удалось сменить пароль"));
}

CipherFormat Database::cipherFormat()
{
    const auto setting = [this](const char *sql) {
        Statement pragma(*this, sql);
        return pragma.step() ? pragma.text(0) : QString();
    };
    CipherFormat format;
    format.version = int(m_format);
    format.library = setting("PRAGMA cipher_version");
    format.kdf = setting("PRAGMA cipher_kdf_algorithm");
    format.kdfIterations = setting("PRAGMA kdf_iter").toInt();
    format.hmac = setting("PRAGMA cipher_hmac_algorithm");
    format.pageSize = setting("PRAGMA cipher_page_size").toInt();
    return format;
}

QStringList Database::check()
{
    QStringList problems;
    Statement integrity(*this, "PRAGMA integrity_check");
    while (integrity.step())
        problems << problemLines(integrity.text(0));
    Statement orphans(*this, "PRAGMA foreign_key_check");
    while (orphans.step())
        problems << QStringLiteral("строка %1 таблицы %2 ссылается на отсутствующую строку таблицы %3")
                        .arg(orphans.int64(1))
                        .arg(orphans.text(0), orphans.text(2));
    return problems;
}

void Database::ensureSameFile() const
{
    struct stat now {};
    if (::stat(QFile::encodeName(m_path).constData(), &now) == 0 && isOpenFile(quint64(now.st_dev), quint64(now.st_ino)))
        return;
    throw FileReplacedError(
        QStringLiteral("Файл базы данных %1 перемещён, удалён или заменён другим файлом после соединения, "
                       "поэтому программа ничего в него не записала. Соединитесь с базой данных заново "
                       "(меню «База Данных» → «Соединить»).")
            .arg(nativePath(m_path)));
}

Database::KeyFit Database::keyFit()
{
    // One row per page that fails its HMAC, in page order; the check stops
    // being read once the answer is known (a wrong key fails pages 1 and 2).
    static const QRegularExpression page(QStringLiteral("\\bpage (\\d+)"));
    try {
        Statement check(*this, "PRAGMA cipher_integrity_check");
        if (!check.step())
            return KeyFit::Fits;
        QRegularExpressionMatch m = page.match(check.text(0));
        if (!m.hasMatch() || m.captured(1).toLongLong() != 1)
            return KeyFit::Fits;
        if (!check.step())
            return pageCountOnDisk() > 1 ? KeyFit::FirstPageDamaged : KeyFit::NoPageReads;
        m = page.match(check.text(0));
        return m.hasMatch() && m.captured(1).toLongLong() == 2 ? KeyFit::NoPageReads : KeyFit::FirstPageDamaged;
    } catch (const DbError &) {
        return KeyFit::NoPageReads;
    }
}

qint64 Database::pageCountOnDisk() const
{
    // The codec's setting, known without reading the file.
    qint64 pageSize = 0;
    try {
        Statement size(*const_cast<Database *>(this), "PRAGMA cipher_page_size");
        pageSize = size.step() ? size.int64(0) : 0;
    } catch (const DbError &) {
    }
    if (pageSize <= 0)
        return 0;
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size) / pageSize;
}

QStringList Database::checkCopy(const QString &copyPath, CopyCheck depth)
{
    // Attached without a KEY clause, the copy is read with this connection's
    // key as SQLCipher derived it (no second key derivation); a fresh pager
    // of its own reads every page from the file itself.
    {
        Statement attach(*this, "ATTACH DATABASE ? AS grafiki_copy");
        attach.bind(1, copyPath);
        attach.run();
    }
    QStringList problems;
    try {
        // The first read tells whether the key fits the copy at all.
        Statement probe(*this, "SELECT count(*) FROM grafiki_copy.sqlite_master");
        probe.step();
    } catch (const DbError &e) {
        problems << e.reason();
    }
    if (problems.isEmpty())
        problems = depth == CopyCheck::EveryPage ? quickCheck("PRAGMA grafiki_copy.quick_check")
                                                 : checkStructure("grafiki_copy", copyPath);
    sqlite3_exec(m_db, "DETACH DATABASE grafiki_copy", nullptr, nullptr, nullptr);
    return problems;
}

QString summariseProblems(const QStringList &problems)
{
    if (problems.size() <= 1)
        return problems.join(QString());
    QStringList shown = problems.mid(0, ShownProblems);
    QString text = QStringLiteral("найдено ошибок: %1; ").arg(problems.size()) + shown.join(QStringLiteral("; "));
    if (problems.size() > ShownProblems)
        text += QStringLiteral("; …");
    return text;
}

QString describeDamage(const QStringList &problems)
{
    static const QRegularExpression page(QStringLiteral("\\bpage (\\d+)"));
    for (const QString &line : problems) {
        const QRegularExpressionMatch m = page.match(line);
        if (m.hasMatch())
            return QStringLiteral("первая повреждённая страница — %1; ошибок проверки: %2")
                .arg(m.captured(1))
                .arg(problems.size());
    }
    return summariseProblems(problems);
}

// --- Statement ---

Statement::Statement(Database &db, const char *sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        throw db.error(QStringLiteral("Ошибка базы данных"));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        throw m_db.error(QStringLiteral("Ошибка базы данных"));
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(m_stmt, index, value) != SQLITE_OK)
        throw m_db.error(QStringLiteral("Ошибка базы данных"));
    return *this;
}

Statement &Statement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // constData() of an empty array is "", so an empty text stays a text, not NULL.
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw m_db.error(QStringLiteral("Ошибка базы данных"));
    return *this;
}

Statement &Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        throw m_db.error(QStringLiteral("Ошибка базы данных"));
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is read before the reset, which would replace it.
    const DbError e = m_db.error(QStringLiteral("Ошибка базы данных"));
    sqlite3_reset(m_stmt);
    throw e;
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

qint32 Statement::int32(int column) const
{
    // The low 32 bits, so a colour keeps its bits whatever wrote it.
    return qint32(quint32(quint64(sqlite3_column_int64(m_stmt, column))));
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!data)
        return {};
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

// --- transactions ---

ReadTransaction::ReadTransaction(Database &db) : m_db(db)
{
    if (db.inTransaction())
        return;
    db.exec("BEGIN");
    m_began = true;
    try {
        // BEGIN alone takes no lock; the first read takes the SHARED lock and
        // the transaction keeps it until it ends.
        Statement read(db, "SELECT count(*) FROM sqlite_master");
        read.step();
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

ReadTransaction::~ReadTransaction()
{
    const JobProgress::Scope uncancellable(nullptr); // ending a transaction is never interrupted
    if (!m_began || !m_db.inTransaction())
        return;
    if (sqlite3_exec(m_db.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

WriteTransaction::WriteTransaction(Database &db) : m_db(db)
{
    db.exec("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction()
{
    const JobProgress::Scope uncancellable(nullptr);
    // After some failures (a full disk) SQLite has already rolled back.
    if (!m_done && m_db.inTransaction())
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit()
{
    // Past the last cancel point: a commit either happens or fails for
    // its own reasons.
    const JobProgress::Scope uncancellable(nullptr);
    m_db.exec("COMMIT");
    m_done = true;
}
