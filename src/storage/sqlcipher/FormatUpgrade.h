#pragma once

#include "storage/sqlcipher/Database.h"

#include <QString>
#include <memory>

// Files written with SQLCipher 3 (PBKDF2-HMAC-SHA1 with 64,000 iterations,
// 1 KB pages) are brought to SQLCipher 4's format the first time they are
// opened: "Соединить" and `grafiki-db upgrade` do it through these.

// Upgrades the file at path, which the password opens only with SQLCipher
// 3's settings, to SQLCipher 4's format:
//  1. opens it with the old settings and checks it as Database::open() does
//     (the password, the tables), and every page (Database::checkEveryPage()): a damaged file is refused here,
//     before anything is written;
//  2. while no other connection can commit into it, copies it into
//     backupFolder (made when missing) under a name of its own,
//     "<name>.sqlcipher3.<extension>" (DB_Grafiki.sqlcipher3.mdb, numbered
//     when taken), readable by the owner only, and into a working copy
//     beside it;
//  3. upgrades the working copy with SQLCipher's cipher_migrate, checks that
//     it opens with the password in the new format, passes the checks of
//     Database::open() and holds as many rows in every table as the old file;
//  4. only then puts it in the file's place (one rename), with the file's
//     permissions.
// Returns the path of the old file's copy. On failure throws AppError saying
// that the file was left as it was: the file is untouched and neither copy
// remains.
QString upgradeOldFormat(const QString &path, const QString &password, const QString &backupFolder);

// A database opened by openUpgrading().
struct OpenedDatabase {
    std::unique_ptr<Database> db;
    QString oldCopy; // the copy of the file in the old format when it was upgraded, else empty
};

// Database::open(), upgrading a file of SQLCipher 3's format first (see
// upgradeOldFormat). Opening a file of the current format derives the key
// once, as Database::open() does.
OpenedDatabase openUpgrading(const QString &path, const QString &password, const QString &backupFolder);

// The one message that tells the user that the file was upgraded and where
// the copy in the old format is.
QString upgradedMessage(const QString &path, const QString &oldCopy);
