// The backup command of the main window: the copy of the connected database,
// its messages and the progress bar.
#include "TestSupport.h"

#include <QDir>
#include <QTimer>
#include <algorithm>

#include "common/Settings.h"
#include "storage/GraphStorage.h"
#include "storage/sqlcipher/BackgroundCheck.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void backupOfTheConnectedDatabase()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        GraphHeader h;
        h.name = QStringLiteral("сохранённый");
        w.storage()->save(GraphKind::Free1, h, { { 1, 2, 3 }, { 4, 5, 6 } });

        w.СохрКопиюБазы->trigger();
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        QCOMPARE(f.prompts().informations,
                 QStringList{QStringLiteral("Копия файла базы\nскопирована в папку Backup copies.")});
        QVERIFY(w.ProgressBar1->isHidden());
        const QString copy = f.appDir() + QStringLiteral("/Backup copies/DB_Grafiki.mdb");
        QCOMPARE(w.ProgressBar1->maximum(), 100); // in percent
        QCOMPARE(w.ProgressBar1->value(), 100);

        auto db = Database::open(copy, Settings::databasePassword());
        GraphStore store(*db);
        const auto names = store.names(GraphKind::Free1);
        QCOMPARE(names.size(), size_t(1));
        QCOMPARE(names[0].name, QStringLiteral("сохранённый"));
        QCOMPARE(store.load(names[0].id).points.size(), size_t(2));

        // A second backup replaces the first, and it holds the new graph too;
        // the first stays beside it as the previous generation.
        db.reset();
        w.storage()->save(GraphKind::Free2, h, { { 7, 8, 9 } });
        w.СохрКопиюБазы->trigger();
        db = Database::open(copy, Settings::databasePassword());
        QCOMPARE(GraphStore(*db).names(GraphKind::Free2).size(), size_t(1));
        QCOMPARE(QDir(f.appDir() + QStringLiteral("/Backup copies")).entryList(QDir::Files),
                 (QStringList{QStringLiteral("DB_Grafiki.mdb"), QStringLiteral("DB_Grafiki.previous.mdb")}));
        db = Database::open(f.appDir() + QStringLiteral("/Backup copies/DB_Grafiki.previous.mdb"),
                            Settings::databasePassword());
        QVERIFY(GraphStore(*db).names(GraphKind::Free2).empty());
        QCOMPARE(GraphStore(*db).names(GraphKind::Free1).size(), size_t(1));
    }

    void storageKnowsItsOwnFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("held");
        // The backup copies the storage's own file under its lock, and any
        // other file byte for byte: the storage tells which, by the file
        // itself and not by the path's spelling.
        QTest::newRow("its path") << QStringLiteral("DB_Grafiki.mdb") << true;
        QTest::newRow("a link to it") << QStringLiteral("ссылка.mdb") << true;
        QTest::newRow("the path spelled another way") << QStringLiteral("./../%1/DB_Grafiki.mdb") << true;
        QTest::newRow("a copy of it") << QStringLiteral("копия.mdb") << false;
        QTest::newRow("no file") << QStringLiteral("нет.mdb") << false;
    }

    void storageKnowsItsOwnFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, held);
        WindowFixture f;
        f.connectDatabase();
        GraphStorage *storage = f.window().storage();
        QVERIFY(storage);
        QCOMPARE(storage->kind(), GraphStorage::Kind::File);
        const QString file = f.appDir() + QStringLiteral("/DB_Grafiki.mdb");
        QVERIFY(QFile::link(file, f.appDir() + QStringLiteral("/ссылка.mdb")));
        QVERIFY(QFile::copy(file, f.appDir() + QStringLiteral("/копия.mdb")));
        const QString path = f.appDir() + QLatin1Char('/') + name.arg(QFileInfo(f.appDir()).fileName());
        QCOMPARE(storage->holdsFile(path), held);
    }

    // The database damaged on disk while connected: the error box says that
    // the database is damaged, and the last good backup stays.
    void damagedDatabaseIsNotBackedUp()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.storage()->save(GraphKind::Free1, {}, std::vector<SavedPoint>(20000, SavedPoint { 1, 2, 3 }));
        w.СохрКопиюБазы->trigger();
        const QString copy = f.appDir() + QStringLiteral("/Backup copies/DB_Grafiki.mdb");
        const QByteArray good = fileHash(copy);
        QFile file(f.databasePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(70 * 1024 + 300));
        QCOMPARE(file.write(QByteArray(64, '\x42')), qint64(64));
        file.close();

        w.СохрКопиюБазы->trigger();
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("повреждён")), qPrintable(f.prompts().errors[0]));
        QCOMPARE(f.prompts().informations.size(), 1); // only the first backup's
        QVERIFY(w.ProgressBar1->isHidden());
        QCOMPARE(fileHash(copy), good);
        QCOMPARE(QDir(f.appDir() + QStringLiteral("/Backup copies")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("DB_Grafiki.mdb")});
    }

    // "Соединить" returns while the full check of every page still runs
    // (its key derivation alone takes a quarter of a second). A backup asked
    // for at once copies meanwhile and waits for the check's verdict: a sound
    // file is backed up; a damaged one is refused with one message, which
    // says that the file is damaged, and the earlier backup stays.
    void backupWhileTheCheckRuns_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("sound file") << false;
        QTest::newRow("a page in the middle damaged") << true;
    }
    void backupWhileTheCheckRuns()
    {
        QFETCH(bool, damaged);
        WindowFixture f;
        f.createDatabase();
        {
            auto db = Database::open(f.databasePath(), Settings::databasePassword());
            GraphHeader h;
            h.name = QStringLiteral("большой");
            GraphStore(*db).save(GraphKind::Free1, h, std::vector<SavedPoint>(50000, SavedPoint{1, 2, 3}));
        }
        const QString backups = f.appDir() + QStringLiteral("/Backup copies");
        QVERIFY(QDir().mkpath(backups));
        QVERIFY(QFile::copy(f.databasePath(), backups + QStringLiteral("/DB_Grafiki.mdb")));
        const QByteArray earlier = fileHash(backups + QStringLiteral("/DB_Grafiki.mdb"));
        if (damaged)
            QVERIFY(damageMiddlePage(f.databasePath()));
        TForm_Glavn &w = f.window();
        w.Соединить->trigger();
        QSignalSpy checked(w.storage(), &GraphStorage::checkFinished);
        // On a busy machine the check of a damaged file, which ends at the
        // first bad page, may have told its verdict while "Соединить" still
        // ran: then the user has heard of the damage before asking for a backup.
        const int toldBefore = w.storage()->damage().isEmpty() ? 0 : 1;
        QCOMPARE(f.prompts().errors.size(), toldBefore);
        // A second backup cannot start while one runs: the command is off.
        QList<bool> enabledWhileCopying;
        QObject::connect(w.ProgressBar1, &QProgressBar::valueChanged, [&] {
            enabledWhileCopying << w.СохрКопиюБазы->isEnabled();
            w.СохрКопиюБазы->trigger();
        });
        w.СохрКопиюБазы->trigger();
        QVERIFY(!enabledWhileCopying.isEmpty() && !enabledWhileCopying.contains(true));
        QCOMPARE(checked.size() + toldBefore, 1); // the verdict came while the backup ran, or before it
        QVERIFY(w.ProgressBar1->isHidden());
        QVERIFY(w.СохрКопиюБазы->isEnabled());
        QTest::qWait(50); // nothing more to tell
        if (!damaged) {
            QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
            QCOMPARE(f.prompts().informations.count(QStringLiteral("Копия файла базы\nскопирована в папку Backup copies.")), 1);
            QCOMPARE(fileHash(backups + QStringLiteral("/DB_Grafiki.mdb")), fileHash(f.databasePath()));
            QCOMPARE(fileHash(backups + QStringLiteral("/DB_Grafiki.previous.mdb")), earlier);
            auto copy = Database::open(backups + QStringLiteral("/DB_Grafiki.mdb"), Settings::databasePassword());
            QVERIFY(copy->check().isEmpty());
        } else {
            QCOMPARE(f.prompts().errors.size(), 1 + toldBefore);
            const QString refused = f.prompts().errors.last();
            QVERIFY2(refused.startsWith(QStringLiteral("Копия не сохранена: файл базы данных"))
                         && refused.contains(QStringLiteral("повреждён")),
                     qPrintable(refused));
            QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden), QStringList{"DB_Grafiki.mdb"});
            QCOMPARE(fileHash(backups + QStringLiteral("/DB_Grafiki.mdb")), earlier);
            // Asked again, it refuses at once, and says the same.
            w.СохрКопиюБазы->trigger();
            QCOMPARE(f.prompts().errors.size(), 2 + toldBefore);
            QCOMPARE(f.prompts().errors.last(), refused);
        }
    }

    // Whoever waits for the check's verdict (a backup) gets it only once the
    // check has told it: the window hears of damage before it hears that the
    // backup has ended, and tells it once, not again after the backup's own
    // message.
    void verdictIsToldBeforeItIsGiven_data() { backupWhileTheCheckRuns_data(); }
    void verdictIsToldBeforeItIsGiven()
    {
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("checked.mdb"));
        quint64 device = 0, inode = 0;
        {
            Database::create(path, Settings::databasePassword());
            auto db = Database::open(path, Settings::databasePassword());
            GraphStore(*db).save(GraphKind::Free1, {}, std::vector<SavedPoint>(20000, SavedPoint{1, 2, 3}));
            device = db->device();
            inode = db->inode();
        }
        if (damaged)
            QVERIFY(damageMiddlePage(path));
        for (int round = 0; round < 20; ++round) {
            std::atomic<int> told { 0 };
            BackgroundCheck check(path, Settings::databasePassword(), device, inode,
                [&](const BackgroundCheck::Verdict &) { told.fetch_add(1); });
            const BackgroundCheck::Verdict verdict = check.waitForVerdict();
            QCOMPARE(told.load(), 1);
            QCOMPARE(verdict.state,
                damaged ? BackgroundCheck::Verdict::State::Damaged : BackgroundCheck::Verdict::State::Sound);
        }
    }

    // The window closed, or the connection dropped, while the check reads:
    // the check is interrupted and its thread ends with the connection.
    void closingWhileTheCheckRuns()
    {
        auto f = std::make_unique<WindowFixture>();
        f->createDatabase();
        {
            auto db = Database::open(f->databasePath(), Settings::databasePassword());
            GraphStore(*db).save(GraphKind::Free1, {}, std::vector<SavedPoint>(200000, SavedPoint{1, 2, 3}));
        }
        f->window().Соединить->trigger();
        QVERIFY(f->window().storage());
        QSignalSpy checked(f->window().storage(), &GraphStorage::checkFinished);
        f->window().close();
        f.reset();
        QVERIFY(checked.isEmpty());
    }

    void missingDatabaseFile()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.run([&] { w.СохрКопиюБазыClick(); });
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Не найден файл: DB_Grafiki.mdb")});
        QVERIFY(QDir(f.appDir() + QStringLiteral("/Backup copies")).exists()); // made before the check
        QVERIFY(w.ProgressBar1->isHidden());
    }

    void failedBackupKeepsTheEarlierOneAndHidesTheBar()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.СохрКопиюБазы->trigger();
        const QString copy = f.appDir() + QStringLiteral("/Backup copies/DB_Grafiki.mdb");
        QFile old(copy);
        QVERIFY(old.open(QIODevice::ReadOnly));
        const QByteArray before = old.readAll();
        old.close();

        // A disk that fills up half-way: writes beyond 8 KiB fail.
        struct rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 8192;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        w.СохрКопиюБазы->trigger();
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        QCOMPARE(f.prompts().errors.size(), 1);
        QCOMPARE(f.prompts().informations.size(), 1); // no second success message
        QVERIFY(w.ProgressBar1->isHidden());
        QFile after(copy);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QCOMPARE(QDir(f.appDir() + QStringLiteral("/Backup copies")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("DB_Grafiki.mdb")});
    }

    // A large copy runs beside the window's event loop: the window keeps
    // painting, and the bar moves once per percent, not per block.
    void largeCopyLeavesTheWindowResponsive()
    {
        WindowFixture f;
        f.show();
        TForm_Glavn &w = f.window();
        const QString source = f.appDir() + QStringLiteral("/big.bin");
        {
            QFile big(source);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QByteArray chunk(1 << 20, '\x5a');
            for (int i = 0; i < 48; ++i)
                QVERIFY(big.write(chunk) == chunk.size());
        }
        QDir(f.appDir()).mkpath(QStringLiteral("copies"));
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();
        QList<int> values;
        QObject::connect(w.ProgressBar1, &QProgressBar::valueChanged, [&](int v) { values << v; });
        w.CopyFileWithProgressBar1(source, f.appDir() + QStringLiteral("/copies/big.bin"));
        ticker.stop();
        QCOMPARE(fileHash(f.appDir() + QStringLiteral("/copies/big.bin")), fileHash(source));
        QVERIFY2(ticks > 0, "the event loop did not run during the copy");
        QVERIFY(values.size() <= 101);
        QCOMPARE(values.last(), 100);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
    }
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
