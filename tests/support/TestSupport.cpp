#include "TestSupport.h"

#include "TestServer.h"

#include "common/Settings.h"
#include "storage/sqlcipher/Database.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
Qt::CursorShape currentOverride()
{
    const QCursor *cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}
} // namespace

void ScriptedPrompts::information(const QString &text)
{
    informations << text;
    cursorsShown << currentOverride();
}

void ScriptedPrompts::error(const QString &text)
{
    // Forwards with an empty detail so that errors and errorDetails stay the same length and share
    // indexes.
    error(text, QString());
}

void ScriptedPrompts::error(const QString &text, const QString &detail)
{
    errors << text;
    errorDetails << detail;
    cursorsShown << currentOverride();
}

bool ScriptedPrompts::confirm(const QString &question)
{
    questions << question;
    return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
}

std::optional<QString> ScriptedPrompts::openFile(const FileDialog &dialog)
{
    openDialogs << dialog;
    // An exhausted script and a queued std::nullopt give the caller the same result.
    return openAnswers.isEmpty() ? std::nullopt : openAnswers.takeFirst();
}

std::optional<QString> ScriptedPrompts::saveFile(const FileDialog &dialog)
{
    saveDialogs << dialog;
    return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
}

std::optional<Prompts::PictureChoice> ScriptedPrompts::savePicture(const PictureDialog &dialog)
{
    pictureDialogs << dialog;
    return pictureAnswers.isEmpty() ? std::nullopt : pictureAnswers.takeFirst();
}

WindowFixture::WindowFixture() : m_oldCurrent(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
    m_window = std::make_unique<TForm_Glavn>();
    // The tests written against handlers that finished their work before
    // returning read the result right after the handler: each handler that
    // starts a job waits for it (the event loop running). The tests of the
    // jobs themselves turn this off.
    m_window->setHandlersWaitForJobs(true);
    auto prompts = std::make_unique<ScriptedPrompts>();
    // The window takes ownership below; this plain pointer stays usable only while the window
    // lives.
    m_prompts = prompts.get();
    m_window->setPrompts(std::move(prompts));
}

WindowFixture::~WindowFixture()
{
    // The window goes first, while its folder, the current directory and the server address are
    // still in place.
    m_window.reset();
    QDir::setCurrent(m_oldCurrent);
    if (!m_serverDatabase.isEmpty())
        qunsetenv("GRAFIKI_DB_URL");
}

void WindowFixture::show()
{
    m_window->resize(1600, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void WindowFixture::createDatabase()
{
    Database::create(databasePath(), Settings::databasePassword());
}

void WindowFixture::connectDatabase()
{
    if (testOnServer()) {
        TestServer &server = TestServer::instance();
        m_serverDatabase = server.newDatabase();
        // Must be set before the connect command below is triggered.
        qputenv("GRAFIKI_DB_URL", server.conninfo(m_serverDatabase).toUtf8());
    } else {
        createDatabase();
    }
    m_window->Соединить->trigger();
    QVERIFY2(m_prompts->errors.isEmpty(), qPrintable(m_prompts->errors.join('\n')));
    QVERIFY(m_window->storage());
    // Drops messages from connecting, so a test compares only those its own actions cause.
    m_prompts->informations.clear();
}

void addPoint(TForm_Glavn &w, int graph, double x, double y)
{
    (graph == 1 ? w.freeForm().NumberBox2 : w.freeForm().NE_X2)->setFloatValue(x);
    (graph == 1 ? w.freeForm().NumberBox3 : w.freeForm().NE_Y2)->setFloatValue(y);
    (graph == 1 ? w.freeForm().SpeedButton3 : w.freeForm().SpeedButton10)->click();
}

void showChart(WindowFixture &f)
{
    f.show();
    f.window().Закладки->show();
    f.window().Chart1->show();
    QCoreApplication::processEvents();
}

QList<double> xsOf(const PointList &list)
{
    QList<double> xs;
    for (const TPointG &p : list)
        xs << p.Koordin_X;
    return xs;
}

QStringList itemsOf(const QComboBox *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

void selectPoint(TForm_Glavn &w, ChartGraph *graph, qsizetype index)
{
    // Press and release share one position, so the mouse does not move between them.
    const QPoint at = w.Chart1->pointPos(graph, index);
    QTest::mousePress(w.Chart1, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w.Chart1, Qt::LeftButton, {}, at);
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    // A readable empty file still yields a 32-byte hash, so an empty result means only that
    // opening failed.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool damageMiddlePage(const QString &path)
{
    QFile file(path);
    // Integer division rounds down to a page start: for 40960 bytes, 10 pages / 2 = 5, so writing
    // begins at 5 * 4096 + 700 = 21180. The 100 bytes stay inside that page, and ReadWrite keeps
    // the rest of the file.
    return file.open(QIODevice::ReadWrite) && file.seek(file.size() / 4096 / 2 * 4096 + 700)
        && file.write(QByteArray(100, '\x33')) == 100;
}
