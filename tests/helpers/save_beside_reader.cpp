// A second program on a database file, for tst_shared_file: it waits until
// another process reads the file (holds SQLite's SHARED lock on it for a
// while), then saves one small graph as the program does.
// Usage: save_beside_reader DATABASE [DELAY_MS]: the save begins DELAY_MS
// after the other process was first seen reading.
// Prints "saved ID" once the graph is committed; on failure the message on
// stderr and exit code 1.
#include "common/Settings.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"

#include <QCoreApplication>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

// SQLite's shared lock range on a database file (os_unix.c).
constexpr off_t SharedFirst = 0x40000000 + 2;
constexpr off_t SharedSize = 510;

bool someoneReads(int fd)
{
    struct flock probe { };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = SharedFirst;
    probe.l_len = SharedSize;
    return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: save_beside_reader DATABASE [DELAY_MS]\n");
        return 2;
    }
    // Opened before SQLite's own descriptors and closed after them: closing
    // it drops this process's locks, and by then it holds none.
    const int probe = ::open(QFile::encodeName(args[1]).constData(), O_RDONLY | O_CLOEXEC);
    try {
        auto db = Database::open(args[1], Settings::databasePassword());
        GraphStore store(*db);
        std::printf("ready\n");
        std::fflush(stdout);
        // The other's read has begun. Its first part derives the key (about
        // 0.3 s), during which SQLite lets a writer in; the delay puts the
        // save in the part that reads the pages.
        for (int i = 0; i < 12000 && !someoneReads(probe); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(args.size() > 2 ? args[2].toInt() : 0));
        GraphHeader header;
        header.name = QStringLiteral("из другой программы");
        const qint64 id = store.save(GraphKind::Free2, header, { SavedPoint { 1, 2, -1 } });
        std::printf("saved %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    ::close(probe);
    return 0;
}
