#pragma once
// Database files as the builds on SQLCipher 3 wrote them, made with bare
// SQLCipher calls, and checks on the files the program writes.

#include <QByteArray>
#include <QString>
#include <QStringList>

class Database;

// Makes a database file the way the builds on SQLCipher 3 wrote it: that
// release's settings (PBKDF2-HMAC-SHA1 with 64,000 iterations, HMAC-SHA1,
// 1 KB pages), the program's four tables, then `sql` run in it.
void createOldFormatDatabase(const QString &path, const QString &password, const QByteArray &sql = {});

// Three saved graphs, one of each kind, with IDs 1 (kind 1), 2 (kind 2) and
// 3 (kind 3, OldFormulaPoints points), for createOldFormatDatabase().
extern const char *const OldGraphsSql;
constexpr int OldFormulaPoints = 3000;

// Fails the test unless db holds exactly the graphs of OldGraphsSql, every
// text, coordinate and colour as written.
void verifyOldGraphs(Database &db);

// Whether bare SQLCipher reads the file with the password and the settings
// of the given major version (3: `PRAGMA cipher_compatibility = 3`, 4: the
// defaults), independently of the program's own code.
bool opensWithSettings(const QString &path, const QString &password, int version);

// The files under folder, at any depth, that hold a plain SQLite header.
QStringList filesWithPlainHeader(const QString &folder);
