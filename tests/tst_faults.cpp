// The faults a user's machine throws at the program: a save killed part-way,
// damaged database files, a report template that cannot be read, and values
// at the ends of what the controls take.
// Real encrypted files and, for the kill, a real process.
#include "TestSupport.h"

#include "KillableSave.h"
#include "app/Icons.h"
#include "app/ProcessSetup.h"
#include "common/Settings.h"
#include "plot/BackWallPicture.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/GraphStore.h"

#include <QBuffer>
#include <QDataStream>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void choose(QComboBox *list, const QString &name)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i) == name) {
            list->setCurrentIndex(i);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no item ") + name.left(40)));
}

// Every entry of a list in list order, doubles included: what a save keeps.
std::vector<TPointG> entriesOf(const PointList &list)
{
    std::vector<TPointG> points;
    for (const TPointG &p : list)
        points.push_back(p);
    return points;
}

// Coordinates and colours equal bit for bit, in order.
void compareCoordinates(const PointList &loaded, const std::vector<TPointG> &expected)
{
    QCOMPARE(size_t(loaded.count()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TPointG p = loaded.at(qsizetype(i));
        if (!sameBits(p.Koordin_X, expected[i].Koordin_X) || !sameBits(p.Koordin_Y, expected[i].Koordin_Y)
            || p.Cvet != expected[i].Cvet)
            QFAIL(qPrintable(QStringLiteral("point %1: (%2, %3, %4) instead of (%5, %6, %7)")
                                 .arg(i)
                                 .arg(p.Koordin_X, 0, 'g', 17)
                                 .arg(p.Koordin_Y, 0, 'g', 17)
                                 .arg(p.Cvet)
                                 .arg(expected[i].Koordin_X, 0, 'g', 17)
                                 .arg(expected[i].Koordin_Y, 0, 'g', 17)
                                 .arg(expected[i].Cvet)));
    }
}

// A text of exactly `length` UTF-16 units with Cyrillic letters, every kind
// of quote, markup and SQL characters, a letter outside the BMP and, in a
// memo, line breaks; `tag` makes each field's text its own.
QString awkwardText(const QString &tag, int length, bool multiLine)
{
    const QString piece = QStringLiteral("Ёлка «ёж» „лапки“ 'один' \"два\" `три` <b>&amp;</b> \\n %1 ; -- "
                                         "'); DROP TABLE Tab_Glav_Grafiki; -- \U0001D4E7 щ")
                              .arg(tag);
    QString text;
    while (text.size() < length)
        text += piece + (multiLine ? QStringLiteral("\n") : QStringLiteral(" "));
    text.truncate(length);
    if (text.back().isHighSurrogate() || text.back().isSpace())
        text.back() = QChar(u'я'); // no half letter, and no blank the memo could lose
    return text;
}

// A word processor whose documents open as a real one opens them: a file
// that cannot be read is refused with its path.
class NullRange : public WordRange {
public:
    void InsertAfter(const QString &) override {}
    void InsertBefore(const QString &) override {}
    void InsertParagraph() override {}
    void MoveStart() override {}
};

class NullDocument : public WordDocument {
public:
    std::unique_ptr<WordRange> Range() override { return std::make_unique<NullRange>(); }
};

class FileCheckingWord : public WordApplication {
public:
    QStringList opened;
    void setVisible(bool) override {}
    std::unique_ptr<WordDocuments> Documents() override
    {
        struct Documents : WordDocuments {
            FileCheckingWord *app;
            std::shared_ptr<WordDocument> Open(const QString &path) override
            {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly) || file.read(1).isEmpty())
                    throw AppError(QStringLiteral("Файл не открывается для чтения: %1").arg(path));
                app->opened << path;
                return std::make_shared<NullDocument>();
            }
        };
        auto documents = std::make_unique<Documents>();
        documents->app = this;
        return documents;
    }
    std::unique_ptr<WordSelection> Selection() override
    {
        struct Selection : WordSelection {
            std::unique_ptr<WordRange> Range() override { return std::make_unique<NullRange>(); }
        };
        return std::make_unique<Selection>();
    }
    std::shared_ptr<WordDocument> ActiveDocument() override { return std::make_shared<NullDocument>(); }
};

// Builds a formula graph, saves it and chooses it in its list, so that the
// formula report has a saved graph to write.
void saveAndChooseFormulaGraph(TForm_Glavn &w)
{
    w.formula().ComboBoxFun->setCurrentIndex(0);
    w.formula().EditНазГрафФор->setEditText(QStringLiteral("синус"));
    w.formula().NE_Колич->setFloatValue(3);
    w.formula().NE_Приращение->setFloatValue(1);
    w.formula().SpeedButton1->click();
    w.MenuItem_save_formula_v_bd->trigger();
    choose(w.savedGraphs().ComboBoxГрафФормул, QStringLiteral("синус"));
}

// A BMP header that declares a picture of width × height pixels, 24 bits a
// pixel, followed by a few bytes of it.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 rowBytes = (quint32(width) * 3 + 3) & ~3u;
    out.writeRawData("BM", 2);
    out << quint32(54 + rowBytes * quint32(height)) << quint16(0) << quint16(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0)
        << quint32(rowBytes * quint32(height)) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    out.writeRawData(QByteArray(64, '\x7f').constData(), 64);
    return bytes;
}

// ---- the killed save ----------------------------------------------------------

constexpr qint64 KilledGraphPoints = 300000;

// Starts the helper on a database and waits until it is about to save.
void startSave(QProcess &process, const QString &database)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(GRAFIKI_KILLABLE_SAVE),
                  {database, QString::number(KilledGraphPoints)});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    while (!process.canReadLine())
        QVERIFY2(process.waitForReadyRead(60000), "the helper never began its save");
    QCOMPARE(process.readLine(), QByteArray("saving\n"));
}

// The file after the helper ended: it opens with the password, passes the
// integrity check, keeps the graph saved before, and holds the helper's
// graph wholly or not at all. Sets `present` to whether it holds it.
void verifyAfterSave(const QString &database, bool &present)
{
    std::unique_ptr<Database> db;
    try {
        db = Database::open(database, Settings::databasePassword());
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.message()));
    }
    const QStringList problems = db->check();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    GraphStore store(*db);
    const auto earlier = store.names(GraphKind::Free2);
    QCOMPARE(earlier.size(), size_t(1));
    QCOMPARE(store.load(earlier[0].id).points.size(), size_t(2));

    const auto saved = store.names(GraphKind::Free1);
    QVERIFY(saved.size() <= 1);
    present = saved.size() == 1;
    Statement orphans(*db, "SELECT count(*) FROM Tab_DB_Grafiki_1");
    QVERIFY(orphans.step());
    if (!present) {
        QCOMPARE(orphans.int64(0), qint64(0)); // not one point of it either
        return;
    }
    QCOMPARE(orphans.int64(0), KilledGraphPoints);
    const SavedGraph graph = store.load(saved[0].id);
    QCOMPARE(graph.header.name, killable::GraphName);
    QCOMPARE(qint64(graph.points.size()), KilledGraphPoints);
    for (qint64 i = 0; i < KilledGraphPoints; ++i) {
        const SavedPoint want = killable::expectedPoint(i);
        const SavedPoint &got = graph.points[size_t(i)];
        if (got.x != want.x || got.y != want.y || got.cvet != want.cvet)
            QFAIL(qPrintable(QStringLiteral("point %1 differs").arg(i)));
    }
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    // ---- a save killed part-way ------------------------------------------------

    void killedSaveLeavesTheGraphWholeOrAbsent()
    {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("base.mdb"));
        Database::create(base, Settings::databasePassword());
        {
            auto db = Database::open(base, Settings::databasePassword());
            GraphHeader earlier;
            earlier.name = QStringLiteral("раньше");
            GraphStore(*db).save(GraphKind::Free2, earlier, {{1, 2, 3}, {4, 5, 6}});
        }

        // One save left to finish: the graph is whole, and the run shows how
        // long a save takes on this machine, to place the kills within it.
        const QString whole = dir.filePath(QStringLiteral("whole.mdb"));
        QVERIFY(QFile::copy(base, whole));
        QElapsedTimer clock;
        {
            QProcess process;
            startSave(process, whole);
            clock.start();
            QVERIFY(process.waitForFinished(120000));
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
            QVERIFY(process.readAll().startsWith("saved "));
        }
        const qint64 saveMs = std::max<qint64>(clock.elapsed(), 20);
        bool present = false;
        verifyAfterSave(whole, present);
        QVERIFY(present);

        // Kills from just after the save began to about its end, where the
        // commit writes and syncs the file.
        int absent = 0, kept = 0;
        const double moments[] = {0.02, 0.15, 0.3, 0.5, 0.7, 0.85, 0.95, 1.0};
        for (double moment : moments) {
            const QString file = dir.filePath(QStringLiteral("killed-%1.mdb").arg(moment));
            QVERIFY(QFile::copy(base, file));
            QProcess process;
            startSave(process, file);
            QThread::msleep(qint64(double(saveMs) * moment));
            process.kill(); // SIGKILL
            QVERIFY(process.waitForFinished(60000));
            const bool finished = process.exitStatus() == QProcess::NormalExit;
            verifyAfterSave(file, present);
            if (QTest::currentTestFailed()) {
                qWarning() << "killed at" << moment << "of the save";
                return;
            }
            if (finished) // the save outran the kill: it must have kept the graph
                QVERIFY(present);
            present ? ++kept : ++absent;
        }
        qInfo() << "kills that left the graph out:" << absent << ", that left it whole:" << kept;
        // At least one kill came before the commit, or nothing was tested.
        QVERIFY(absent >= 1);
    }

    // ---- damaged files and "Соединить" -----------------------------------------------

    // Bad files that tst_connect does not make: every one is refused with a
    // message that says what is wrong, no byte of it changes, and once a
    // good file is in its place "Соединить" connects.
    void damagedFileIsRefusedUnchanged_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("says");
        QTest::newRow("the last page overwritten") << "last page" << "файл базы данных повреждён";
        QTest::newRow("a page added at the end") << "appended" << "файл обрезан или дописан";
        QTest::newRow("the first page overwritten") << "first page" << "не является базой данных графиков";
        QTest::newRow("cut at a page boundary") << "cut" << "повреждён";
        QTest::newRow("an Access database") << "access" << "не является базой данных графиков";
        QTest::newRow("a picture") << "picture" << "не является базой данных графиков";
    }

    void damagedFileIsRefusedUnchanged()
    {
        QFETCH(QString, damage);
        QFETCH(QString, says);
        WindowFixture f;
        const QString path = f.databasePath();
        if (damage == QLatin1String("access") || damage == QLatin1String("picture")) {
            QByteArray bytes;
            if (damage == QLatin1String("access")) {
                bytes = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20);
                bytes.append(QByteArray(4096 - bytes.size(), '\x11'));
            } else {
                QImage image(16, 16, QImage::Format_RGB32);
                image.fill(Qt::red);
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                QVERIFY(image.save(&buffer, "BMP"));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        } else {
            f.createDatabase();
            {
                auto db = Database::open(path, Settings::databasePassword());
                GraphStore(*db).save(GraphKind::Free1, GraphHeader{},
                                     std::vector<SavedPoint>(20000, SavedPoint{1, 2, 3}));
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 pages = file.size() / 1024;
            QVERIFY(pages > 100);
            if (damage == QLatin1String("cut")) {
                QVERIFY(file.resize((pages - 10) * 1024));
            } else if (damage == QLatin1String("appended")) {
                QVERIFY(file.seek(file.size()));
                QCOMPARE(file.write(QByteArray(4096, '\x5a')), qint64(4096));
            } else {
                const qint64 page = damage == QLatin1String("first page") ? 0
                    : damage == QLatin1String("last page")                ? pages - 1
                                                                          : pages / 2;
                QVERIFY(file.seek(page * 1024));
                QCOMPARE(file.write(QByteArray(1024, '\x5a')), qint64(1024));
            }
        }
        const QByteArray before = fileHash(path);

        TForm_Glavn &w = f.window();
        w.Соединить->trigger();
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors[0].contains(says), qPrintable(f.prompts().errors[0]));
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("DB_Grafiki.mdb")), qPrintable(f.prompts().errors[0]));
        QVERIFY(f.prompts().informations.isEmpty());
        QVERIFY(w.Закладки->isHidden());
        QVERIFY(!w.MenuItem_Save->isEnabled());
        QVERIFY(!w.storage());
        QCOMPARE(fileHash(path), before);

        // The program goes on: with a good file in its place it connects.
        QVERIFY(QFile::remove(path));
        f.createDatabase();
        w.Соединить->trigger();
        QCOMPARE(f.prompts().errors.size(), 1);
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Соединение установлено.")});
        QVERIFY(w.MenuItem_Save->isEnabled());
    }

    // A page in the middle of the file damaged. "Соединить" reads only what
    // costs the same whatever the file's size, so it connects; the full check
    // that runs after it reads the page, and the user is told at once. The
    // backup then refuses the file and keeps both earlier copies; loading the
    // graph on the page says that the file is damaged, in Russian; the other
    // graphs still load and a new one is saved.
    void damagedPageFoundAfterConnecting()
    {
        WindowFixture f;
        f.createDatabase();
        const QString path = f.databasePath();
        {
            auto db = Database::open(path, Settings::databasePassword());
            GraphStore store(*db);
            GraphHeader h;
            h.name = QStringLiteral("первый");
            store.save(GraphKind::Free1, h, {{1, 2, 3}, {4, 5, 6}});
            h.name = QStringLiteral("большой");
            store.save(GraphKind::Free1, h, std::vector<SavedPoint>(20000, SavedPoint{1, 2, 3}));
            h.name = QStringLiteral("последний");
            store.save(GraphKind::Free1, h, {{7, 8, 9}});
        }
        const QString backups = f.appDir() + QStringLiteral("/Backup copies");
        QVERIFY(QDir().mkpath(backups));
        QVERIFY(QFile::copy(path, backups + QStringLiteral("/DB_Grafiki.mdb")));
        QVERIFY(QFile::copy(path, backups + QStringLiteral("/DB_Grafiki.previous.mdb")));
        const QByteArray newest = fileHash(backups + QStringLiteral("/DB_Grafiki.mdb"));
        QVERIFY(QFileInfo(path).size() / 4096 > 100);
        QVERIFY(damageMiddlePage(path));

        TForm_Glavn &w = f.window();
        w.Соединить->trigger();
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Соединение установлено.")});
        QVERIFY(w.MenuItem_Save->isEnabled());
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), (QStringList { "первый", "большой", "последний" }));
        QVERIFY(f.prompts().errors.isEmpty()); // not yet: the check runs beside the window

        QTRY_VERIFY_WITH_TIMEOUT(!f.prompts().errors.isEmpty(), 60000);
        QCOMPARE(f.prompts().errors.size(), 1);
        const QString damage = f.prompts().errors[0];
        QVERIFY2(damage.contains(QStringLiteral("повреждён")) && damage.contains(path), qPrintable(damage));
        QVERIFY2(damage.contains(QStringLiteral("Резервная копия этого файла не будет сделана")), qPrintable(damage));

        w.СохрКопиюБазы->trigger();
        QCOMPARE(f.prompts().errors.size(), 2);
        QVERIFY2(f.prompts().errors[1].startsWith(QStringLiteral("Копия не сохранена: файл базы данных"))
                     && f.prompts().errors[1].contains(QStringLiteral("повреждён")),
                 qPrintable(f.prompts().errors[1]));
        QVERIFY(w.ProgressBar1->isHidden());
        QCOMPARE(fileHash(backups + QStringLiteral("/DB_Grafiki.mdb")), newest);
        QCOMPARE(fileHash(backups + QStringLiteral("/DB_Grafiki.previous.mdb")), newest);
        QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"DB_Grafiki.mdb", "DB_Grafiki.previous.mdb"}));

        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("большой"));
        QCOMPARE(f.prompts().errors.size(), 3);
        const QString load = f.prompts().errors[2];
        QVERIFY2(load.startsWith(QStringLiteral("Не удалось загрузить график: файл базы данных")), qPrintable(load));
        QVERIFY2(load.contains(QStringLiteral("повреждён")) && !load.contains(QStringLiteral("malformed")),
                 qPrintable(load));

        for (const char *name : {"последний", "первый"}) {
            choose(w.savedGraphs().ComboBoxГр1, QString::fromUtf8(name));
            QCOMPARE(f.prompts().errors.size(), 3);
        }
        QCOMPARE(xsOf(w.document().points(GraphKind::Free1)), (QList<double>{1, 4}));
        w.MenuItem_save_1_v_bd->trigger();
        QCOMPARE(f.prompts().errors.size(), 3);
        QCOMPARE(f.prompts().informations.last(), QStringLiteral("Сохранено!"));
        QCOMPARE(w.savedGraphs().ComboBoxГр1->count(), 4);
    }

    // ---- the file-size limit -------------------------------------------------------------

    void fileSizeLimitFailsTheSaveNotTheProgram()
    {
        // Under RLIMIT_FSIZE a write past the limit sends SIGXFSZ, which ends
        // a process and every unsaved point with it. The program ignores it
        // from its start, as main() does here: the save fails with a message
        // and everything stays.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
        prepareProcess();
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("большой"));
        addPoint(w, 1, 0, 0);
        w.document().addPoints(GraphKind::Free1, QString(), [&](PointList &list) {
            for (int i = 1; i < 20000; ++i) {
                TPointG p = list.at(0);
                p.Koordin_X = i;
                p.Koordin_Y = i % 7;
                list.append(std::move(p));
            }
        });
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = rlim_t(QFileInfo(f.databasePath()).size() + 16 * 1024);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        w.MenuItem_save_1_v_bd->trigger();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors[0].startsWith(QStringLiteral("Не удалось сохранить график")),
                 qPrintable(f.prompts().errors[0]));
        // In the user's words, naming the file and the limit.
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("наибольшего размера")), qPrintable(f.prompts().errors[0]));
        QVERIFY2(f.prompts().errors[0].contains(QDir::toNativeSeparators(f.databasePath())),
                 qPrintable(f.prompts().errors[0]));
        QVERIFY(f.prompts().informations.isEmpty()); // no "Сохранено!"
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 20000);
        QVERIFY(w.storage()->names(GraphKind::Free1).empty());
        // With room again, the same graph is saved.
        w.MenuItem_save_1_v_bd->trigger();
        QCOMPARE(f.prompts().informations.last(), QStringLiteral("Сохранено!"));
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), QStringList { QStringLiteral("большой") });
    }

    // ---- the database file replaced while connected --------------------------------------

    void replacedDatabaseFileIsNotWritten_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("save") << "save";
        QTest::newRow("delete") << "delete";
        QTest::newRow("backup") << "backup";
    }

    void replacedDatabaseFileIsNotWritten()
    {
        // The file renamed away and another put in its place while connected:
        // nothing is written to either, the message says why and what to do,
        // and "Соединить" then connects to the file now there.
        QFETCH(QString, command);
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("мой график"));
        addPoint(w, 1, 1, 2);
        addPoint(w, 1, 3, 4);
        w.MenuItem_save_1_v_bd->trigger();
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), QStringList { QStringLiteral("мой график") });
        w.savedGraphs().ComboBoxГр1->setCurrentIndex(0);

        const QString moved = f.appDir() + QStringLiteral("/moved.mdb");
        QVERIFY(QFile::rename(f.databasePath(), moved));
        f.createDatabase();
        const QByteArray original = fileHash(moved);
        const QByteArray replacement = fileHash(f.databasePath());
        f.prompts().informations.clear();
        f.prompts().confirmAnswers << true;
        if (command == QLatin1String("save"))
            w.MenuItem_save_1_v_bd->trigger();
        else if (command == QLatin1String("delete"))
            w.savedGraphs().SpeedButton7->click();
        else
            w.СохрКопиюБазы->trigger();

        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("перемещён, удалён или заменён")),
                 qPrintable(f.prompts().errors[0]));
        QVERIFY2(f.prompts().errors[0].contains(QStringLiteral("«Соединить»")), qPrintable(f.prompts().errors[0]));
        QVERIFY(f.prompts().informations.isEmpty());
        QCOMPARE(fileHash(moved), original);
        QCOMPARE(fileHash(f.databasePath()), replacement);
        QVERIFY(!QDir(f.appDir() + QStringLiteral("/Backup copies")).exists()
                || QDir(f.appDir() + QStringLiteral("/Backup copies")).isEmpty());
        QVERIFY(!w.storage());
        QCOMPARE(w.Соединить->text(), QStringLiteral("Соединить"));
        QVERIFY(!w.Соединить->isChecked());
        QCOMPARE(w.Соединить->icon().pixmap(16).toImage(), Icons::glyph(Icons::Glyph::Connect).pixmap(16).toImage());
        QVERIFY(itemsOf(w.savedGraphs().ComboBoxГр1).isEmpty());
        QCOMPARE(w.document().points(GraphKind::Free1).count(), 2); // the points on the chart stay
        // Until then nothing writes or copies: there is no connection.
        w.MenuItem_save_1_v_bd->trigger();
        w.СохрКопиюБазы->trigger();
        QCOMPARE(f.prompts().errors.size(), 3);
        for (int i : {1, 2})
            QVERIFY2(f.prompts().errors[i].startsWith(QStringLiteral("Нет соединения с базой данных")),
                     qPrintable(f.prompts().errors[i]));
        QCOMPARE(fileHash(f.databasePath()), replacement);

        // Connected again, the program works with the file now at the path.
        w.Соединить->trigger();
        QCOMPARE(f.prompts().errors.size(), 3);
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Соединение установлено.")});
        QCOMPARE(w.Соединить->text(), QStringLiteral("Соединено"));
        w.MenuItem_save_1_v_bd->trigger();
        QCOMPARE(f.prompts().informations.last(), QStringLiteral("Сохранено!"));
        QCOMPARE(itemsOf(w.savedGraphs().ComboBoxГр1), QStringList { QStringLiteral("мой график") });
        QCOMPARE(fileHash(moved), original);
    }

    // ---- hostile pictures ----------------------------------------------------------------

    void hugePictureIsCalledTooLarge_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("size");
        // Beyond what Qt's BMP reader reads a header of, and beyond what the
        // image reader holds in memory.
        QTest::newRow("30000 × 30000") << 30000 << 30000 << QStringLiteral("30000 × 30000");
        QTest::newRow("12000 × 9000") << 12000 << 9000 << QStringLiteral("12000 × 9000");
    }

    void hugePictureIsCalledTooLarge()
    {
        // A picture whose header declares 30000 × 30000 pixels (3.6 GB
        // decoded) is refused as too large, with its size, not as damaged.
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, size);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        const QString path = f.appDir() + QStringLiteral("/огромная.bmp");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bmpHeader(width, height));
        }
        f.prompts().openAnswers << path;
        w.freeForm().Button7->click();
        QCOMPARE(f.prompts().errors.size(), 1);
        const QString &m = f.prompts().errors[0];
        QVERIFY2(m.contains(QStringLiteral("слишком большая")), qPrintable(m));
        QVERIFY2(m.contains(size), qPrintable(m));
        QVERIFY2(m.contains(QDir::toNativeSeparators(path)), qPrintable(m));
        QVERIFY2(!m.contains(QStringLiteral("повреждены")), qPrintable(m));
    }

    void hugePictureIsRefusedByItsReader_data() { hugePictureIsCalledTooLarge_data(); }

    void hugePictureIsRefusedByItsReader()
    {
        // The back wall's reader refuses it itself, whoever asks: nothing
        // else has to look at the header first.
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, size);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("огромная.bmp"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bmpHeader(width, height));
        }
        QCOMPARE(declaredSize(path), QSize(width, height));
        try {
            readBackWallPicture(path);
            QFAIL("the picture was read");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("слишком большая")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(size), qPrintable(e.message()));
        }
    }

    // ---- the window going away -----------------------------------------------------------

    void noHandlerRunsWhileTheWindowIsDestroyed()
    {
        // An edit changed and still focused when the window is destroyed
        // reports its change as the window deactivates; by then the window's
        // members are gone, so no handler may run.
        auto f = std::make_unique<WindowFixture>();
        TForm_Glavn &w = f->window();
        f->show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.freeForm().ОсьХ->setFocus();
        QTRY_VERIFY(w.freeForm().ОсьХ->hasFocus());
        QTest::keyClicks(w.freeForm().ОсьХ, QStringLiteral("z"));
        int changes = 0;
        QObject::connect(w.freeForm().ОсьХ, &ChangeEdit::changed, [&changes] { ++changes; });
        f.reset();
        QCOMPARE(changes, 0);
    }

    // ---- text the database could not keep ---------------------------------------------------

    void unkeepableCharactersAreRefused_data()
    {
        QTest::addColumn<bool>("memo");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("typed into an edit") << false << false;
        QTest::newRow("pasted into an edit") << false << true;
        QTest::newRow("typed into a memo") << true << false;
        QTest::newRow("pasted into a memo") << true << true;
    }

    void unkeepableCharactersAreRefused()
    {
        // Half of a surrogate pair cannot be stored (it came back as "?"),
        // nor a NUL (a server refuses it): typing or pasting one changes
        // nothing, while a whole pair, a letter outside the BMP, goes in.
        QFETCH(bool, memo);
        QFETCH(bool, pasted);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        f.show();
        QWidget *target = memo ? static_cast<QWidget *>(w.freeForm().ПояснениеГраф1) : w.freeForm().НазвГраф1;
        const auto text = [&] { return memo ? w.freeForm().ПояснениеГраф1->text() : w.freeForm().НазвГраф1->text(); };
        target->setFocus();
        QTest::keyClick(target, Qt::Key_End, memo ? Qt::ControlModifier : Qt::NoModifier);
        const auto enter = [&](const QString &input) {
            if (pasted) {
                QApplication::clipboard()->setText(input);
                if (memo)
                    w.freeForm().ПояснениеГраф1->paste();
                else
                    w.freeForm().НазвГраф1->paste();
            } else {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, input);
                QApplication::sendEvent(target, &press);
            }
        };
        const QString before = text();
        for (const QString &lone : {QString(QChar(0xD835)), QString(QChar(0xDCE7)),
                                    QStringLiteral("a") + QChar(0xD835) + QStringLiteral("b"), QString(QChar(0)),
                                    QStringLiteral("a") + QChar(0) + QStringLiteral("b")}) {
            enter(lone);
            QCOMPARE(text(), before);
        }
        const QString letter = QStringLiteral("\U0001D4E7");
        enter(letter);
        QCOMPARE(text(), before + letter);
    }

    // ---- the report template ----------------------------------------------------------

    void unreadableTemplateIsReported_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("no permission to read") << "permission";
    }

    void unreadableTemplateIsReported()
    {
        QFETCH(QString, how);
        if (how == QLatin1String("permission") && ::geteuid() == 0)
            QSKIP("root reads every file");
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        auto word = std::make_shared<FileCheckingWord>();
        w.setWordFactory([word](const QString &) -> std::shared_ptr<WordApplication> { return word; });
        saveAndChooseFormulaGraph(w);
        f.prompts().informations.clear();

        const QString data = f.appDir() + QStringLiteral("/Data");
        const QString path = data + QStringLiteral("/Source.doc");
        QVERIFY(QDir().mkpath(data));
        if (how == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (how == QLatin1String("permission")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("template");
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        }
        w.СохрВWordФормула->trigger();
        QCOMPARE(f.prompts().informations.size(), 1);
        QVERIFY2(f.prompts().informations[0].startsWith(QStringLiteral("!Ошибка:\t")),
                 qPrintable(f.prompts().informations[0]));
        QVERIFY2(f.prompts().informations[0].contains(path), qPrintable(f.prompts().informations[0]));
        QVERIFY(f.prompts().errors.isEmpty());
        QVERIFY(word->opened.isEmpty());
        QVERIFY(!w.reportSession().WordDoc);

        // The program goes on: with the template readable the report is written.
        if (how == QLatin1String("folder"))
            QVERIFY(QDir(path).removeRecursively());
        QFile::remove(path);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("template");
        }
        f.prompts().informations.clear();
        w.СохрВWordФормула->trigger();
        QVERIFY2(f.prompts().informations.isEmpty(), qPrintable(f.prompts().informations.join('\n')));
        QCOMPARE(word->opened, QStringList{path});
        QVERIFY(w.reportSession().WordDoc);
    }

    // ---- extreme values, saved and loaded back through the window ---------------------

    // Each row sets number boxes (values outside a box's range become its
    // bound), makes a graph with them and saves it; loaded back, it has the
    // same points bit for bit.
    void numberBoxesAtTheirBounds_data()
    {
        QTest::addColumn<int>("kind"); // 1, 2: a free-form point; 3: a function graph; 4: the involute
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("graph 1 at the maxima") << 1 << QStringList{"NumberBox2", "NumberBox3"}
                                               << QList<double>{100000, 100000};
        QTest::newRow("graph 1 beyond both ends") << 1 << QStringList{"NumberBox2", "NumberBox3"}
                                                  << QList<double>{1e12, -1e12};
        QTest::newRow("graph 2 at the minima") << 2 << QStringList{"NE_X2", "NE_Y2"} << QList<double>{0, 0};
        QTest::newRow("graph 2, the finest step below the maximum")
            << 2 << QStringList{"NE_X2", "NE_Y2"} << QList<double>{99999.99, 0.01};
        QTest::newRow("k/x with every box at its maximum")
            << 3 << QStringList{"ComboBoxFun:6", "NE_X", "NE_Колич", "NE_Приращение", "NE_K"}
            << QList<double>{0, 100, 100, 100, 100};
        QTest::newRow("exp from 0 in the largest steps")
            << 3 << QStringList{"ComboBoxFun:8", "NE_X", "NE_Колич", "NE_Приращение"}
            << QList<double>{0, 0, 100, 100};
        QTest::newRow("x squared, count and step at their minima")
            << 3 << QStringList{"ComboBoxFun:7", "NE_X", "NE_Колич", "NE_Приращение"}
            << QList<double>{0, 100, 0, 0};
        QTest::newRow("the involute with every box at its maximum")
            << 4 << QStringList{"ComboBoxFun:11", "NE_РадОснОкр", "NE_количТочЭв", "NE_ШагУгла"}
            << QList<double>{0, 100, 100, 100};
    }

    void numberBoxesAtTheirBounds()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, boxes);
        QFETCH(QList<double>, values);
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            if (boxes[i].startsWith(QStringLiteral("ComboBoxFun:"))) {
                w.formula().ComboBoxFun->setCurrentIndex(boxes[i].section(':', 1).toInt());
                continue;
            }
            auto *box = w.findChild<NumberBox *>(boxes[i]);
            QVERIFY2(box, qPrintable(boxes[i]));
            box->setFloatValue(values[i]);
            QVERIFY(box->value() >= box->minimum() && box->value() <= box->maximum());
        }
        const QString name = QStringLiteral("на границах");
        (kind <= 2 ? w.freeForm().НазвГраф1 : w.formula().EditНазГрафФор)->setEditText(name);
        switch (kind) {
        case 1:
            w.freeForm().SpeedButton3->click();
            w.MenuItem_save_1_v_bd->trigger();
            break;
        case 2:
            w.freeForm().SpeedButton10->click();
            w.MenuItem_save_2_v_bd->trigger();
            break;
        case 3:
            w.formula().SpeedButton1->click();
            w.MenuItem_save_formula_v_bd->trigger();
            break;
        default:
            w.formula().ПостроитьЭвольвенту->click();
            w.MenuItem_save_formula_v_bd->trigger();
            break;
        }
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        const PointList &built = kind == 2 ? w.document().points(GraphKind::Free2) : w.document().points(GraphKind::Free1);
        QVERIFY(built.count() > 0);
        for (const TPointG &p : built)
            QVERIFY(std::isfinite(p.Koordin_X) && std::isfinite(p.Koordin_Y));
        const std::vector<TPointG> expected = entriesOf(built);

        (kind == 2 ? w.freeForm().SpeedButton12 : w.freeForm().SpeedButton4)->click(); // the graph emptied
        choose(kind == 1    ? w.savedGraphs().ComboBoxГр1
                : kind == 2 ? w.savedGraphs().ComboBoxГр2
                            : w.savedGraphs().ComboBoxГрафФормул,
            name);
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        compareCoordinates(kind == 2 ? w.document().points(GraphKind::Free2) : w.document().points(GraphKind::Free1), expected);
        QCOMPARE((kind == 2 ? w.Chart1->graph2() : w.Chart1->graph1())->count(), int(expected.size()));
    }

    void graphOfAHundredThousandPoints()
    {
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        w.freeForm().НазвГраф1->setEditText(QStringLiteral("сто тысяч"));
        // Values no box can make, with every bit of a double in use.
        w.document().addPoints(GraphKind::Free1, QString(), [&](PointList &list) {
            for (int i = 0; i < 100000; ++i) {
                TPointG p;
                p.Koordin_X = i / 3.0 - 1e4;
                p.Koordin_Y = std::sin(i * 0.7) * 1e6 + 1e-9 * i;
                p.Cvet = qint32(quint32(i) * 2654435761u);
                p.Name_Grafika = QStringLiteral("сто тысяч");
                list.append(std::move(p));
            }
        });
        w.RedrawGraph1();
        const std::vector<TPointG> expected = entriesOf(w.document().points(GraphKind::Free1));
        w.MenuItem_save_1_v_bd->trigger();
        QCOMPARE(f.prompts().informations, QStringList{QStringLiteral("Сохранено!")});
        w.freeForm().SpeedButton4->click();
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        choose(w.savedGraphs().ComboBoxГр1, QStringLiteral("сто тысяч"));
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        compareCoordinates(w.document().points(GraphKind::Free1), expected);
        QCOMPARE(w.Chart1->graph1()->count(), 100000);
    }

    // Every text field at 10,000 characters of Cyrillic, quotes and markup:
    // saved, loaded back into the controls and saved again, unchanged.
    void longAwkwardTextsRoundTrip_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("graph 1") << 1;
        QTest::newRow("graph 2") << 2;
        QTest::newRow("formula graph") << 3;
    }

    void longAwkwardTextsRoundTrip()
    {
        QFETCH(int, kind);
        WindowFixture f;
        f.connectDatabase();
        TForm_Glavn &w = f.window();
        const QString name = awkwardText(QStringLiteral("имя"), 10000, false);
        const QString explanation = awkwardText(QStringLiteral("пояснение"), 10000, true);
        const QString axisX = awkwardText(QStringLiteral("ось X"), 10000, false);
        const QString axisY = awkwardText(QStringLiteral("ось Y"), 10000, false);
        QCOMPARE(name.size(), 10000);
        ChangeEdit *nameEdit = kind == 3 ? w.formula().EditНазГрафФор : w.freeForm().НазвГраф1;
        Memo *memo = kind == 3 ? w.formula().ПояснКГрафФор : w.freeForm().ПояснениеГраф1;
        nameEdit->setEditText(name);
        memo->setMemoText(explanation);
        w.freeForm().ОсьХ->setEditText(axisX);
        w.freeForm().ОсьY->setEditText(axisY);
        QCOMPARE(nameEdit->text(), name); // the edit keeps all of it
        QCOMPARE(memo->text(), explanation);

        auto save = [&] {
            if (kind == 1) {
                w.freeForm().SpeedButton3->click();
                w.MenuItem_save_1_v_bd->trigger();
            } else if (kind == 2) {
                w.freeForm().SpeedButton10->click();
                w.MenuItem_save_2_v_bd->trigger();
            } else {
                w.formula().ComboBoxFun->setCurrentIndex(1);
                w.formula().SpeedButton1->click();
                w.MenuItem_save_formula_v_bd->trigger();
            }
        };
        save();
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        const QString formula = w.document().points(GraphKind::Free1).isEmpty() ? QString() : w.document().points(GraphKind::Free1).at(0).Формула;
        QComboBox *list = kind == 1 ? w.savedGraphs().ComboBoxГр1
            : kind == 2             ? w.savedGraphs().ComboBoxГр2
                                    : w.savedGraphs().ComboBoxГрафФормул;
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->itemText(0), name);

        // Loaded back into emptied controls.
        (kind == 2 ? w.freeForm().SpeedButton12 : w.freeForm().SpeedButton4)->click();
        nameEdit->setEditText(QString());
        memo->setMemoText(QString());
        w.freeForm().ОсьХ->setEditText(QString());
        w.freeForm().ОсьY->setEditText(QString());
        list->setCurrentIndex(0);
        QVERIFY2(f.prompts().errors.isEmpty(), qPrintable(f.prompts().errors.join('\n')));
        QCOMPARE(nameEdit->text(), name);
        QCOMPARE(memo->text(), explanation);
        QCOMPARE(w.Chart1->footLines(), QStringList{explanation});
        QCOMPARE(w.Chart1->titleLines(), QStringList{name});
        if (kind != 3) {
            QCOMPARE(w.freeForm().ОсьХ->text(), axisX);
            QCOMPARE(w.freeForm().ОсьY->text(), axisY);
        }
        const TPointG loaded = (kind == 2 ? w.document().points(GraphKind::Free2) : w.document().points(GraphKind::Free1)).at(0);
        QCOMPARE(loaded.Name_Grafika, name);
        QCOMPARE(loaded.Opisanie, explanation);
        QCOMPARE(loaded.Формула, formula);

        // Saved again from the loaded graph: the same texts once more.
        const QString dat = loaded.Dat;
        if (kind == 1)
            w.MenuItem_save_1_v_bd->trigger();
        else if (kind == 2)
            w.MenuItem_save_2_v_bd->trigger();
        else
            w.MenuItem_save_formula_v_bd->trigger();
        const auto names = w.storage()->names(GraphKind(kind));
        QCOMPARE(names.size(), size_t(2));
        for (const SavedGraphName &saved : names) {
            const GraphHeader h = w.storage()->load(saved.id).header;
            QCOMPARE(h.name, name);
            QCOMPARE(h.opisanie, explanation);
            QCOMPARE(h.dat, dat);
            QCOMPARE(h.formula, kind == 3 ? formula : QString());
            QCOMPARE(h.nazvanieX, kind == 3 ? QString() : axisX);
            QCOMPARE(h.nazvanieY, kind == 3 ? QString() : axisY);
        }
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
