// A process that saves one large graph, for tst_faults to kill with SIGKILL
// part-way. Usage: killable_save DATABASE POINTS
// It prints "saving" just before the save begins and "saved ID" once it has
// committed; the points are those of expectedPoint() in KillableSave.h.
#include "KillableSave.h"

#include "common/Settings.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: killable_save DATABASE POINTS\n");
        return 2;
    }
    try {
        auto db = Database::open(args[1], Settings::databasePassword());
        GraphStore store(*db);
        const qint64 n = args[2].toLongLong();
        std::vector<SavedPoint> points;
        points.reserve(size_t(n));
        for (qint64 i = 0; i < n; ++i)
            points.push_back(killable::expectedPoint(i));
        GraphHeader header;
        header.name = killable::GraphName;
        std::printf("saving\n");
        std::fflush(stdout);
        const qint64 id = store.save(GraphKind::Free1, header, points);
        std::printf("saved %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
        return 0;
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
}
