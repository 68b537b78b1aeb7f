#pragma once

#include "storage/GraphStorage.h"

#include <QString>
#include <memory>

// The storage the program works on, chosen by the setting GRAFIKI_DB_URL:
// unset (or empty), the encrypted file AppDir/DB_Grafiki.mdb; a libpq
// connection string or a postgresql:// URI, that server.
struct OpenedStorage {
    std::unique_ptr<GraphStorage> store;
    QString notice; // a message to show once (a file upgraded from an old format), else empty
};

// Opens the storage for "Соединить": the server `url` names (the setting
// GRAFIKI_DB_URL as it was when the user asked), or when it is empty the
// file in `appDir` with `password`. A file of SQLCipher 3's format is
// upgraded first, its old copy kept in AppDir/Backup copies. Throws AppError
// with the reason; nothing is changed then.
OpenedStorage openStorage(const QString &appDir, const QString &url, const QString &password);

// True for a postgresql:// (or postgres://) URI or a libpq "key=value"
// connection string (also a malformed one), false for anything else (a file
// path).
bool isServerAddress(const QString &text);

// A file or a server, as given on grafiki-db's command line: a file must
// exist; the password of a file is GRAFIKI_DB_PASSWORD's.
std::unique_ptr<GraphStorage> openStorageAt(const QString &fileOrServer, bool listenForChanges = false);
