/*
 * Decides whether the graphs live in an SQLCipher file or on a PostgreSQL server and returns the
 * matching backend as a GraphStorage. Both ways of opening sort their text with isServerAddress.
 * openStorage takes an empty address to mean the program's own file and rejects other non-server
 * text, while openStorageAt treats such text as a file path.
 */
#include "storage/OpenStorage.h"

#include "common/AppFiles.h"
#include "common/Settings.h"
#include "storage/sqlcipher/FormatUpgrade.h"
#include "storage/postgres/PgConnection.h"
#include "storage/postgres/PostgresStorage.h"
#include "storage/sqlcipher/SqlCipherStorage.h"

#include <QRegularExpression>

bool isServerAddress(const QString &text)
{
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://")))
        return true;
    // "keyword=value ...": a connection string, even a malformed one, which
    // must never be taken for a file name and so be shown back, password and
    // all, in a message about a missing file.
    static const QRegularExpression keyword(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    // "host=db" matches, and so does a relative file name such as "a=b.mdb".
    return keyword.match(text).hasMatch();
}

OpenedStorage openStorage(const QString &appDir, const QString &url, const QString &password)
{
    OpenedStorage opened;
    if (url.isEmpty()) {
        const QString file = AppFiles::database(appDir);
        OpenedDatabase db = openUpgrading(file, password, AppFiles::backupFolder(appDir));
        if (!db.oldCopy.isEmpty())
            opened.notice = upgradedMessage(file, db.oldCopy);
        opened.store = std::make_unique<SqlCipherStorage>(std::move(db.db));
        return opened;
    }
    if (!isServerAddress(url)) {
        // This branch always throws: text libpq cannot parse fails here, text it can, such as
        // blanks alone, below. Neither message quotes the setting.
        PgConnection::checkConnInfo(url);
        throw AppError(QStringLiteral("GRAFIKI_DB_URL задаёт не сервер PostgreSQL: ожидается postgresql://… "
                                      "или строка соединения libpq (host=… dbname=…)"));
    }
    // The password argument serves only the file branch.
    opened.store = std::make_unique<PostgresStorage>(url);
    return opened;
}

std::unique_ptr<GraphStorage> openStorageAt(const QString &fileOrServer, bool listenForChanges)
{
    if (isServerAddress(fileOrServer))
        return std::make_unique<PostgresStorage>(fileOrServer, listenForChanges);
    // listenForChanges has no effect on a file.
    return SqlCipherStorage::open(fileOrServer, Settings::databasePassword());
}
