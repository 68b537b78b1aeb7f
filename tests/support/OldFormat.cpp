/*
 * Makes encrypted files with SQLCipher 3 settings through bare SQLite calls, and reads files back
 * to check them. createOldFormatDatabase() writes a file and then proves its format with
 * opensWithSettings(); verifyOldGraphs() goes through the program's own GraphStore instead. The
 * literals it compares with repeat those in OldGraphsSql, so the two change together. By default a
 * failed QtTest check only returns from the function it stands in, and the caller runs on.
 */
#include "OldFormat.h"

#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"

#include <sqlcipher/sqlite3.h>

#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {

// The tables as the builds on SQLCipher 3 made them.
const char *const OldSchemaSql = R"sql(
CREATE TABLE Tab_Glav_Grafiki (
    ID INTEGER PRIMARY KEY AUTOINCREMENT, Name_Grafika TEXT, Dat TEXT, Opisanie TEXT,
    Название_X TEXT, Название_Y TEXT, НомерГрафика INTEGER, Formula TEXT);
CREATE TABLE Tab_DB_Grafiki_1 (ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDD INTEGER REFERENCES Tab_Glav_Grafiki(ID) ON DELETE CASCADE, Koordin_X REAL, Koordin_Y REAL, Cvet INTEGER);
CREATE INDEX Tab_DB_Grafiki_1_IDD ON Tab_DB_Grafiki_1(IDD);
CREATE TABLE Tab_DB_Grafiki_2 (ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDD INTEGER REFERENCES Tab_Glav_Grafiki(ID) ON DELETE CASCADE, Koordin_X REAL, Koordin_Y REAL, Cvet INTEGER);
CREATE INDEX Tab_DB_Grafiki_2_IDD ON Tab_DB_Grafiki_2(IDD);
CREATE TABLE Tab_DB_Grafiki_Formula (ID INTEGER PRIMARY KEY AUTOINCREMENT,
    IDD INTEGER REFERENCES Tab_Glav_Grafiki(ID) ON DELETE CASCADE, Koordin_X REAL, Koordin_Y REAL, Cvet INTEGER);
CREATE INDEX Tab_DB_Grafiki_Formula_IDD ON Tab_DB_Grafiki_Formula(IDD);
)sql";

// sqlite3_exec() runs the statements in turn and stops at the first that fails; those before it
// keep their effect. Rows are dropped, so a SELECT only tells whether it could run. error may be
// null.
bool execAll(sqlite3 *db, const char *sql, QString *error)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

} // namespace

// The IDs are not written out: in fresh tables AUTOINCREMENT hands out 1, 2 and 3 in the order of
// the inserts, and the points name those numbers as IDD. So this runs once, on empty tables. The
// recursive query counts i from 0 to 2999, which makes the 3000 points of OldFormulaPoints; i = 3
// gives x 1.5 and y 2.25.
const char *const OldGraphsSql = R"sql(
INSERT INTO Tab_Glav_Grafiki (Name_Grafika, Dat, Opisanie, Название_X, Название_Y, НомерГрафика, Formula)
VALUES ('Первый', '01.02.2016 10:20:30', 'строка 1' || char(10) || 'строка 2', 'Время, с', 'Путь, м', 1, NULL);
INSERT INTO Tab_DB_Grafiki_1 (IDD, Koordin_X, Koordin_Y, Cvet)
VALUES (1, 0.5, -1.25, -16776961), (1, 2, 3, -65536), (1, 1e-300, 1.7976931348623157e308, 2147483647);
INSERT INTO Tab_Glav_Grafiki (Name_Grafika, Dat, Opisanie, Название_X, Название_Y, НомерГрафика, Formula)
VALUES ('Второй ''в кавычках''', '03.04.2016 5:06:07', '', '', '', 2, NULL);
INSERT INTO Tab_DB_Grafiki_2 (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (2, -7, 7, 0);
INSERT INTO Tab_Glav_Grafiki (Name_Grafika, Dat, Opisanie, Название_X, Название_Y, НомерГрафика, Formula)
VALUES ('y=x^2', '05.06.2016 8:09:10', 'парабола', NULL, NULL, 3, 'y=x^2');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999)
INSERT INTO Tab_DB_Grafiki_Formula (IDD, Koordin_X, Koordin_Y, Cvet) SELECT 3, i * 0.5, i * i * 0.25, -16744448 FROM n;
)sql";

void createOldFormatDatabase(const QString &path, const QString &password, const QByteArray &sql)
{
    // The flags below would open an existing file rather than replace it, and the tables would
    // then be made among its old contents.
    QVERIFY2(!QFile::exists(path), qPrintable(path));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr),
             SQLITE_OK);
    const QByteArray key = password.toUtf8();
    QString error;
    // SQLCipher derives the key when the file is first used, so the settings come after the key
    // and before the first CREATE TABLE, which writes pages with them. The chain stops at the
    // first step that fails.
    const bool made = sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK
                      && execAll(db,
                                 "PRAGMA cipher_compatibility = 3;"
                                 "PRAGMA kdf_iter = 64000;"
                                 "PRAGMA cipher_page_size = 1024;"
                                 "PRAGMA cipher_hmac_algorithm = HMAC_SHA1;"
                                 "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;"
                                 "PRAGMA cipher_log_level = NONE;",
                                 &error)
                      && execAll(db, OldSchemaSql, &error) && (sql.isEmpty() || execAll(db, sql.constData(), &error));
    // Closed before the checks, since a failed one returns at once and would leave the connection
    // open.
    sqlite3_close(db);
    QVERIFY2(made, qPrintable(error));
    // Made as SQLCipher 3 made it: its settings read it, SQLCipher 4's do not.
    QVERIFY(opensWithSettings(path, password, 3));
    QVERIFY(!opensWithSettings(path, password, 4));
}

void verifyOldGraphs(Database &db)
{
    GraphStore store(db);
    const auto ids = [&](GraphKind kind) {
        QList<qint64> result;
        for (const SavedGraphName &g : store.names(kind))
            result << g.id;
        return result;
    };
    QCOMPARE(ids(GraphKind::Free1), QList<qint64>{1});
    QCOMPARE(ids(GraphKind::Free2), QList<qint64>{2});
    QCOMPARE(ids(GraphKind::Formula), QList<qint64>{3});

    const SavedGraph first = store.load(1);
    QCOMPARE(first.header.name, QStringLiteral("Первый"));
    QCOMPARE(first.header.dat, QStringLiteral("01.02.2016 10:20:30"));
    QCOMPARE(first.header.opisanie, QStringLiteral("строка 1\nстрока 2"));
    QCOMPARE(first.header.nazvanieX, QStringLiteral("Время, с"));
    QCOMPARE(first.header.nazvanieY, QStringLiteral("Путь, м"));
    // The size is checked before the points are indexed: a failure returns here, so points[2] is
    // not read past the end.
    QCOMPARE(first.points.size(), std::size_t(3));
    QCOMPARE(first.points[0].x, 0.5);
    QCOMPARE(first.points[0].y, -1.25);
    QCOMPARE(first.points[0].cvet, qint32(-16776961));
    QCOMPARE(first.points[1].cvet, qint32(-65536));
    QCOMPARE(first.points[2].x, 1e-300);
    QCOMPARE(first.points[2].y, 1.7976931348623157e308);
    QCOMPARE(first.points[2].cvet, qint32(2147483647));

    const SavedGraph second = store.load(2);
    QCOMPARE(second.header.name, QStringLiteral("Второй 'в кавычках'"));
    QCOMPARE(second.points.size(), std::size_t(1));
    QCOMPARE(second.points[0].x, -7.0);

    const SavedGraph formula = store.load(3);
    QCOMPARE(formula.header.formula, QStringLiteral("y=x^2"));
    QCOMPARE(formula.header.opisanie, QStringLiteral("парабола"));
    QCOMPARE(formula.points.size(), std::size_t(OldFormulaPoints));
    for (int i = 0; i < OldFormulaPoints; ++i) {
        const SavedPoint &p = formula.points[size_t(i)];
        // Exact comparison holds: halves and quarters of whole numbers this small have exact
        // doubles, and 2999 * 2999 = 8994001 fits an int. The message names the point that
        // differs.
        if (p.x != i * 0.5 || p.y != i * i * 0.25 || p.cvet != -16744448)
            QFAIL(qPrintable(QStringLiteral("formula point %1 differs").arg(i)));
    }
}

bool opensWithSettings(const QString &path, const QString &password, int version)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed too.
        sqlite3_close(db);
        return false;
    }
    const QByteArray key = password.toUtf8();
    bool read = sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK
                && (version != 3 || execAll(db, "PRAGMA cipher_compatibility = 3", nullptr))
                && execAll(db, "PRAGMA cipher_log_level = NONE", nullptr);
    // A wrong key or wrong settings show only when a page is read and decrypted, not when they are
    // set. This query reads the first page.
    read = read && execAll(db, "SELECT count(*) FROM sqlite_master", nullptr);
    sqlite3_close(db);
    return read;
}

QStringList filesWithPlainHeader(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // The text is looked for in the whole file, not just at its start, and a file that cannot
        // be opened is listed as well. An empty list thus means that each file found was read and
        // lacks it.
        if (!file.open(QIODevice::ReadOnly) || file.readAll().contains("SQLite format 3"))
            found << file.fileName();
    }
    return found;
}
