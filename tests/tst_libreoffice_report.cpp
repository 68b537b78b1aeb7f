// The formula report written by a real LibreOffice Writer (headless, with a
// profile of its own), read back from the document.

#include "TestSupport.h"

#include "export/LibreOfficeWriter.h"
#include "export/Report.h"
#include "common/JobProgress.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
const QByteArray Secret = "секрет-офиса";
const QByteArray ServerSecret = "секрет-сервера";
const QByteArray UrlSecret = "секрет-в-строке";

void forgetSecrets()
{
    for (const char *name : {"GRAFIKI_DB_PASSWORD", "GRAFIKI_DB_NEW_PASSWORD", "PGPASSWORD", "GRAFIKI_DB_URL"})
        qunsetenv(name);
}

// The processes of a process group that have not ended.
QList<qint64> liveProcessesOf(pid_t group)
{
    QList<qint64> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid pgrp ...
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[0] != "Z" && fields[0] != "X" && fields[2].toLongLong() == group)
            pids << pid;
    }
    return pids;
}

// Ends an office a test started if the test ends early: left running, it
// would keep the test's output open.
struct EndsOffice {
    pid_t group = 0;
    ~EndsOffice()
    {
        if (group > 0 && group != ::getpgrp())
            ::kill(-group, SIGKILL);
    }
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The window connected, a saved formula graph chosen and the report's
// template in its place.
std::unique_ptr<WindowFixture> windowWithFormulaGraph(const QString &reportTemplate)
{
    auto f = std::make_unique<WindowFixture>();
    TForm_Glavn &w = f->window();
    f->connectDatabase();
    GraphHeader h;
    h.name = QStringLiteral("синус");
    w.storage()->save(GraphKind::Formula, h, { { 0, 0, 0 }, { 1, 0.84, 0 } });
    w.FillGraphList(GraphKind::Formula);
    w.savedGraphs().ComboBoxГрафФормул->setCurrentIndex(0);
    writeFile(f->appDir() + QStringLiteral("/Data/Source.doc"), readFile(reportTemplate));
    return f;
}
} // namespace

class TestLibreOfficeReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_template;
    LibreOfficeOptions m_options;
    // The application object that started the office; it ends it at the end.
    std::shared_ptr<WordApplication> m_office;
    QStringList m_messages;
    mode_t m_umask = 022;

    // Options for an office of its own, on a profile of its own.
    LibreOfficeOptions ownOffice(const QString &profile) const
    {
        LibreOfficeOptions options = m_options;
        options.profileDir = m_dir.filePath(profile);
        return options;
    }

    ReportHooks hooks()
    {
        const WordFactory factory = libreOfficeFactory(m_options);
        return ReportHooks{[this, factory](const QString &progId) {
                               auto app = factory(progId);
                               if (!m_office)
                                   m_office = app;
                               return app;
                           },
                           [this](const QString &text) { m_messages << text; },
                           {},
                           {}};
    }

private slots:
    void initTestCase()
    {
        if (!libreOfficeAvailable())
            QSKIP("this build has no LibreOffice backend (GRAFIKI_WITH_LIBREOFFICE is off or the SDK is missing)");
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        QVERIFY(m_dir.isValid());
        m_template = qEnvironmentVariable("GRAFIKI_SOURCE_DIR") + QStringLiteral("/data/Data/Source.doc");
        QVERIFY2(QFileInfo::exists(m_template), qPrintable(m_template));
        m_options.headless = true;
        m_options.profileDir = m_dir.filePath(QStringLiteral("profile"));
        // As an attacker found it: passwords in the environment (the file's,
        // the server's for libpq, one inside the server's connection string),
        // and a umask that lets the user's group into new files and sockets.
        qputenv("GRAFIKI_DB_PASSWORD", Secret);
        qputenv("GRAFIKI_DB_NEW_PASSWORD", Secret + "-новый");
        qputenv("PGPASSWORD", ServerSecret);
        qputenv("GRAFIKI_DB_URL", "host=db.invalid dbname=grafiki user=anna password=" + UrlSecret);
        m_umask = ::umask(002);
    }

    void cleanupTestCase()
    {
        if (m_office)
            shutdownLibreOffice(*m_office);
        ::umask(m_umask);
        forgetSecrets();
    }

    void formulaReportKeepsEveryText()
    {
        const QByteArray templateBefore = fileHash(m_template);
        QVERIFY(!templateBefore.isEmpty());

        const FormulaReport report{
            QList<ReportRow>{ReportRow::fromValues(0, 0, QLocale::c()),
                             ReportRow::fromValues(0.5, 0.479425538604203, QLocale::c()),
                             ReportRow::fromValues(1, std::nullopt, QLocale::c())},
            QStringLiteral("03.04.2026 05:06:07"), QStringLiteral("Синус\nна отрезке"),
            QStringLiteral("y=sin(x)")};
        WordSession session;
        writeFormulaReport(report, m_template, session, hooks());
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY(session.WordApp && session.WordDoc);

        // Every text in the order written, each closed by its paragraph end,
        // before the template's own (empty) body paragraph.
        const QString expected = QStringLiteral(
            "X= 0 ;  Y= 0\n"
            "X= 0.5 ;  Y= 0.479425538604203\n"
            "X= 1 ;  Y= \n"
            "Координаты:\n"
            "Дата: 03.04.2026 05:06:07\n"
            "Синус\nна отрезке\n"
            "y=sin(x)\n");
        QCOMPARE(libreOfficeDocumentText(*session.WordDoc), expected);
        // A new untitled document made from the template, which stays as it was.
        QCOMPARE(libreOfficeDocumentUrl(*session.WordDoc), QString());
        QCOMPARE(fileHash(m_template), templateBefore);
    }

    // Lines that go in by the thousand come out one paragraph each, in order.
    void manyLinesKeepEveryText()
    {
        QList<ReportRow> rows;
        QString expected;
        for (int i = 0; i < 2500; ++i) {
            rows << ReportRow::fromValues(i * 0.5, -i, QLocale::c());
            expected += QStringLiteral("X= %1 ;  Y= %2\n").arg(formatCoordinate(i * 0.5, QLocale::c())).arg(-i);
        }
        expected += QStringLiteral("Координаты:\nДата: 1\n2\n3\n");
        WordSession session;
        writeFormulaReport(FormulaReport{rows, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                           m_template, session, hooks());
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(QLatin1Char('\n'))));
        QVERIFY(session.WordDoc);
        QCOMPARE(libreOfficeDocumentText(*session.WordDoc), expected);
    }

    // The second report meets the office the first one started: the new
    // application object gets through to it, and a missing template is
    // reported without the office stopping to ask anything.
    void missingTemplateIsReported()
    {
        m_messages.clear();
        const QString missing = m_dir.filePath(QStringLiteral("Data/Source.doc"));
        WordSession session;
        writeFreeFormReport(FreeFormReport{}, missing, session, hooks());
        QCOMPARE(m_messages, QStringList{QStringLiteral("!Ошибка:\tФайл не найден: ") + missing});
        QVERIFY(session.WordApp);
        QVERIFY(!session.WordDoc);
    }

    // Whatever first answers on the office's pipe may close the connection
    // at once (seen under load when a second soffice hands its arguments
    // over to the office already running on the profile): the report
    // connects again and reaches the office, instead of saying that there is
    // none. Here the first answer comes from this test, on the pipe's socket,
    // before a stand-in soffice lets the real one start.
    void droppedFirstConnectionIsMadeAgain()
    {
        const QString realDir = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("soffice"))).canonicalPath();
        QTemporaryDir program;
        QVERIFY(program.isValid());
        for (const QFileInfo &entry : QDir(realDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (entry.fileName() != QLatin1String("soffice"))
                QVERIFY(QFile::link(entry.absoluteFilePath(), program.filePath(entry.fileName())));
        const QString script = program.filePath(QStringLiteral("soffice"));
        writeFile(script,
            QStringLiteral("#!/bin/sh\n"
                           "here=$(dirname \"$0\")\n"
                           "for a; do case $a in --accept=pipe,name=*) n=${a#--accept=pipe,name=}; "
                           "echo \"${n%%;*}\" > \"$here/pipe.name\";; esac; done\n"
                           "while [ ! -e \"$here/go\" ]; do sleep 0.05; done\n"
                           "exec '%1/soffice' \"$@\"\n")
                .arg(realDir)
                .toUtf8());
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        LibreOfficeOptions options = m_options; // the office the first report started
        options.programDir = program.path();
        std::shared_ptr<WordApplication> app;
        QString failure;
        std::thread starting([&] {
            try {
                app = libreOfficeFactory(options)(QStringLiteral("Word.Application"));
            } catch (const AppError &e) {
                failure = e.message();
            }
        });
        const auto letGo = [&] {
            if (!starting.joinable())
                return;
            writeFile(program.filePath(QStringLiteral("go")), QByteArray());
            starting.join();
        };
        const auto atEnd = qScopeGuard(letGo);

        const QString nameFile = program.filePath(QStringLiteral("pipe.name"));
        QTRY_VERIFY_WITH_TIMEOUT(!readFile(nameFile).trimmed().isEmpty(), 20000);
        const QString pipe = QString::fromUtf8(readFile(nameFile).trimmed());
        {
            const QByteArray path = QFile::encodeName(QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(pipe));
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(path.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            const int first = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(first >= 0);
            const auto closeFirst = qScopeGuard([&] {
                ::close(first);
                ::unlink(path.constData());
            });
            QCOMPARE(::bind(first, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
            QCOMPARE(::listen(first, 1), 0);
            pollfd waiting { first, POLLIN, 0 };
            QCOMPARE(::poll(&waiting, 1, 20000), 1);
            const int dropped = ::accept(first, nullptr, nullptr); // the report's first connection
            QVERIFY(dropped >= 0);
            ::close(dropped); // closed unanswered
        }
        letGo(); // the real office starts; the report waits for it

        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(app);
        std::shared_ptr<WordDocument> report = app->Documents()->Open(m_template);
        QVERIFY(report);
        QCOMPARE(libreOfficeDocumentUrl(*report), QString());
    }

    // The office the first report started: only this user can reach its pipe,
    // whose name cannot be guessed, and it does not hold the password.
    void officeIsPrivate()
    {
        // The window's tests below connect to a file of their own.
        const auto fileOnly = qScopeGuard([] {
            forgetSecrets();
            qputenv("GRAFIKI_DB_PASSWORD", Secret);
        });
        QVERIFY(m_office);
        const qint64 pid = libreOfficeProcessId(*m_office);
        const pid_t group = ::getpgid(pid_t(pid));
        QVERIFY(group > 0 && group != ::getpgrp());
        const QList<qint64> office = liveProcessesOf(group);
        QVERIFY(!office.isEmpty());
        bool sawOffice = false;
        for (qint64 p : office) {
            const QByteArray environ = readFile(QStringLiteral("/proc/%1/environ").arg(p));
            QVERIFY(!environ.isEmpty());
            for (const QByteArray &name : {QByteArray("GRAFIKI_DB_PASSWORD="), QByteArray("GRAFIKI_DB_NEW_PASSWORD="),
                                           QByteArray("PGPASSWORD="), QByteArray("GRAFIKI_DB_URL=")})
                QVERIFY2(!environ.startsWith(name) && !environ.contains('\0' + name),
                         qPrintable(QString::number(p) + QLatin1Char(' ') + QString::fromLatin1(name)));
            for (const QByteArray &secret : {Secret, ServerSecret, UrlSecret})
                QVERIFY(!environ.contains(secret));
            const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(p));
            QVERIFY2(status.contains("Umask:\t0077"), status.constData());
            sawOffice = sawOffice || readFile(QStringLiteral("/proc/%1/comm").arg(p)).startsWith("soffice.bin");
        }
        QVERIFY(sawOffice);

        const QString pipe = libreOfficePipeName(*m_office);
        QVERIFY2(QRegularExpression(QStringLiteral("^grafiki_[0-9a-f]{32}$")).match(pipe).hasMatch(), qPrintable(pipe));
        QStringList sockets;
        for (const QString &folder : {QStringLiteral("/tmp"), QDir::tempPath()})
            for (const QString &name : QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden))
                if (name.endsWith(pipe))
                    sockets << folder + QLatin1Char('/') + name;
        QVERIFY2(!sockets.isEmpty(), qPrintable(pipe));
        for (const QString &socket : sockets) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(socket).constData(), &st), 0);
            QVERIFY(S_ISSOCK(st.st_mode));
            QVERIFY2((st.st_mode & 077) == 0, qPrintable(QString::number(st.st_mode & 0777, 8)));
        }
        // The program's own environment still has them.
        QCOMPARE(qgetenv("GRAFIKI_DB_PASSWORD"), Secret);
        QCOMPARE(qgetenv("PGPASSWORD"), ServerSecret);
        QVERIFY(qgetenv("GRAFIKI_DB_URL").endsWith(UrlSecret));
    }

    // Files the office should not be given: refused before it sees them,
    // and at once.
    void templateIsCheckedBeforeTheOffice_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says"); // empty: accepted
        QByteArray random(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(14);
        for (char &c : random)
            c = char(generator.bounded(256));
        random[0] = 'x'; // whatever the seed, not a known header
        QByteArray text;
        while (text.size() < 11 * 1024 * 1024)
            text += "Строка обычного текста, а не документа.\n";
        QTest::newRow("1 MB of random bytes") << random << "не является документом Word";
        QTest::newRow("11 MB of text") << text << "слишком большой (11,0 МБ)";
        QTest::newRow("an empty file") << QByteArray() << "не является документом Word";
        QTest::newRow("the real template") << readFile(m_template) << "";
    }

    void templateIsCheckedBeforeTheOffice()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        const QString path = m_dir.filePath(QStringLiteral("checked/Data/Source.doc"));
        writeFile(path, content);
        QString refusal;
        try {
            checkReportTemplate(path);
        } catch (const AppError &e) {
            refusal = e.message();
        }
        if (says.isEmpty()) {
            QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
            return;
        }
        QVERIFY2(refusal.contains(says), qPrintable(refusal));
        QVERIFY2(refusal.contains(QDir::toNativeSeparators(path)), qPrintable(refusal));

        // The report says so, and the office is spared the file.
        m_messages.clear();
        WordSession session;
        QElapsedTimer clock;
        clock.start();
        writeFormulaReport(FormulaReport{QList<ReportRow>{}, {}, {}, {}}, path, session, hooks());
        QCOMPARE(m_messages, QStringList{QStringLiteral("!Ошибка:\t") + refusal});
        QVERIFY(!session.WordDoc);
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    }

    // An office that stops answering (stopped here with SIGSTOP): the call
    // gives up at its deadline, the report ends with a message, and the
    // office the program started is ended.
    void hungOfficeIsEndedAtTheDeadline()
    {
        LibreOfficeOptions options = ownOffice(QStringLiteral("profile-hung"));
        options.callTimeoutMs = 3000;
        const WordFactory factory = libreOfficeFactory(options);
        qint64 pid = 0;
        pid_t group = 0;
        QStringList messages;
        const ReportHooks stopping{[&](const QString &progId) {
                                       auto app = factory(progId);
                                       pid = libreOfficeProcessId(*app);
                                       group = ::getpgid(pid_t(pid));
                                       if (group > 0 && group != ::getpgrp())
                                           ::kill(-group, SIGSTOP);
                                       return app;
                                   },
                                   [&](const QString &text) { messages << text; },
                                   {},
                                   {}};
        WordSession session;
        QElapsedTimer clock;
        clock.start();
        writeFormulaReport(FormulaReport{QList<ReportRow>{}, {}, {}, {}}, m_template, session, stopping);
        const qint64 took = clock.elapsed();
        QVERIFY(group > 0 && group != ::getpgrp());
        const EndsOffice guard{group};
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("!Ошибка:\tLibreOffice не ответил за 3 с и был закрыт")),
                 qPrintable(messages[0]));
        QVERIFY2(took < 20000, qPrintable(QString::number(took)));
        QTRY_VERIFY_WITH_TIMEOUT(liveProcessesOf(group).isEmpty(), 10000);
        // Whatever the report holds refuses at once.
        QVERIFY(session.WordApp);
        QVERIFY_THROWS_EXCEPTION(AppError, session.WordApp->Selection());
    }

    // When the program ends, the office it started goes with it once the
    // user has closed the report; while the report is open it stays.
    void officeEndsWithTheProgramOnceTheReportIsClosed()
    {
        const WordFactory factory = libreOfficeFactory(ownOffice(QStringLiteral("profile-end")));
        std::shared_ptr<WordApplication> app = factory(QStringLiteral("Word.Application"));
        const pid_t group = ::getpgid(pid_t(libreOfficeProcessId(*app)));
        QVERIFY(group > 0 && group != ::getpgrp());
        const EndsOffice guard{group};
        std::shared_ptr<WordDocument> report = app->Documents()->Open(m_template);

        QVERIFY(!closeUnusedLibreOffice(*app));
        QVERIFY(!liveProcessesOf(group).isEmpty());

        libreOfficeCloseDocument(*report);
        report.reset();
        QVERIFY(closeUnusedLibreOffice(*app));
        QTRY_VERIFY_WITH_TIMEOUT(liveProcessesOf(group).isEmpty(), 10000);
    }

    // The same through the main window: destroyed, it ends the office of its
    // last report, whose document the user has closed.
    void windowEndsItsOffice()
    {
        const WordFactory factory = libreOfficeFactory(ownOffice(QStringLiteral("profile-window")));
        std::unique_ptr<WindowFixture> f = windowWithFormulaGraph(m_template);
        TForm_Glavn &w = f->window();
        w.setWordFactory(factory);
        w.СохрВWordФормула->trigger();
        QVERIFY2(f->prompts().errors.isEmpty(), qPrintable(f->prompts().errors.join('\n')));
        QVERIFY(w.reportSession().WordApp && w.reportSession().WordDoc);
        const pid_t group = ::getpgid(pid_t(libreOfficeProcessId(*w.reportSession().WordApp)));
        QVERIFY(group > 0 && group != ::getpgrp());
        const EndsOffice guard{group};
        libreOfficeCloseDocument(*w.reportSession().WordDoc);
        f.reset();
        QTRY_VERIFY_WITH_TIMEOUT(liveProcessesOf(group).isEmpty(), 10000);
    }

    // The window closed during a report whose office it started: the report
    // is stopped, and the office, which holds no document yet, goes with
    // the window.
    void windowClosedMidReportEndsItsOffice()
    {
        const WordFactory factory = libreOfficeFactory(ownOffice(QStringLiteral("profile-closed")));
        std::unique_ptr<WindowFixture> f = windowWithFormulaGraph(m_template);
        TForm_Glavn &w = f->window();
        std::atomic<pid_t> group { 0 };
        w.setWordFactory([&](const QString &progId) {
            std::shared_ptr<WordApplication> app = factory(progId);
            group = ::getpgid(pid_t(libreOfficeProcessId(*app)));
            // The office has started: the user closes the window now, and
            // the report goes on once it is told to stop.
            QMetaObject::invokeMethod(this, [&] { f.reset(); }, Qt::QueuedConnection);
            for (int i = 0; i < 3000; ++i) {
                try {
                    JobProgress::checkCancelled();
                } catch (const JobCancelled &) {
                    break;
                }
                QThread::msleep(10);
            }
            return app;
        });
        w.setHandlersWaitForJobs(false);
        w.СохрВWordФормула->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!f, 60000);
        const EndsOffice guard { group };
        QVERIFY(group > 0 && group != ::getpgrp());
        QTRY_VERIFY_WITH_TIMEOUT(liveProcessesOf(group).isEmpty(), 10000);
    }
};

QTEST_MAIN(TestLibreOfficeReport)
#include "tst_libreoffice_report.moc"
