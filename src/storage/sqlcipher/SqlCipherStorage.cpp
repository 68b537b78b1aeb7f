#include "storage/sqlcipher/SqlCipherStorage.h"

#include "common/Settings.h"
#include "storage/sqlcipher/BackupCopy.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <sys/stat.h>

namespace {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A page that failed to read while the program worked with the file.
QString unreadablePages(const QString &path)
{
    return QStringLiteral("файл базы данных %1 повреждён: часть его страниц не читается. Графики на "
                          "неповреждённых страницах по-прежнему доступны; восстановите файл из резервной копии "
                          "(папка Backup copies) или проверьте его командой grafiki-db check")
        .arg(nativePath(path));
}

// What the full check found, for the message box.
QString damagedFileMessage(const QString &path, const QStringList &problems)
{
    return QStringLiteral("Файл базы данных %1 повреждён: проверка всех его страниц после соединения нашла "
                          "ошибки (%2).\nПрограмма продолжает работать с тем, что читается; графики на "
                          "повреждённых страницах загрузить не удастся. Резервная копия этого файла не будет "
                          "сделана, чтобы не заменить прежние исправные копии в папке Backup copies.")
        .arg(nativePath(path), describeDamage(problems));
}

// The file opens no longer with the connection's key: not damage.
QString passwordChangedMessage(const QString &path)
{
    return QStringLiteral("Файл базы данных %1 больше не открывается паролем, с которым программа соединилась, "
                          "хотя файл цел: после соединения его записала другая программа. Вероятно, пароль сменили "
                          "(например, командой grafiki-db passwd) или файл заменили другим. Файл не повреждён, "
                          "восстанавливать его из резервной копии не нужно; программа ничего в него не записала. "
                          "Соединение с базой данных закрыто: выберите «База Данных» → «Соединить» с верным "
                          "паролем в переменной окружения GRAFIKI_DB_PASSWORD (она задаётся при запуске программы).")
        .arg(nativePath(path));
}

} // namespace

SqlCipherStorage::SqlCipherStorage(std::unique_ptr<Database> db)
    : m_db(std::move(db))
    , m_store(std::make_unique<GraphStore>(*m_db))
    , m_watcher(this) // children: they go along when the storage is handed to another thread
    , m_watchDelay(this)
{
    m_dataVersion = dataVersion();
    m_ownStamp = FileStamp::of(m_db->path());
    {
        // Known while the key fits: the page size cannot be read once it no longer does.
        Statement size(*m_db, "PRAGMA page_size");
        m_pageSize = size.step() ? size.int64(0) : 0;
    }
    // Another program's commit writes the file: looked at a moment later,
    // once, however many writes it took.
    m_watchDelay.setSingleShot(true);
    m_watchDelay.setInterval(250);
    connect(&m_watchDelay, &QTimer::timeout, this, &SqlCipherStorage::lookForChanges);
    m_watcher.addPath(m_db->path());
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_watchDelay.start(); });
}

SqlCipherStorage::~SqlCipherStorage()
{
    m_check.reset(); // interrupts the check and waits for its thread
}

bool SqlCipherStorage::keyNoLongerFits() const
{
    // Another file at the path says so in its own words.
    m_db->ensureSameFile();
    // Written by this connection alone since connecting: a page that no
    // longer reads is damage.
    const FileStamp now = FileStamp::of(m_db->path());
    if (!now.isValid() || now == m_ownStamp)
        return false;
    // Cut short or lengthened by a partial page: damage.
    if (m_pageSize <= 0 || now.size < m_pageSize || now.size % m_pageSize != 0)
        return false;
    if (m_db->inTransaction())
        return false;
    return m_db->keyFit() == Database::KeyFit::NoPageReads;
}

void SqlCipherStorage::explainUnreadable(const DbError &e) const
{
    if (!isDamage(e))
        return;
    if (keyNoLongerFits())
        throw KeyNoLongerFitsError(passwordChangedMessage(m_db->path()));
    throw e.withReason(unreadablePages(m_db->path()));
}

template <typename F> auto SqlCipherStorage::unlessDamaged(F &&f) const -> decltype(f())
{
    try {
        return f();
    } catch (const DbError &e) {
        explainUnreadable(e);
        throw;
    }
}

void SqlCipherStorage::checkInBackground()
{
    if (m_check)
        return;
    // Told on the window's thread; a verdict still on its way when the
    // storage goes is dropped with it.
    m_check = std::make_unique<BackgroundCheck>(
        m_db->path(), Settings::databasePassword(), m_db->device(), m_db->inode(),
        [this](const BackgroundCheck::Verdict &v) {
            QMetaObject::invokeMethod(
                this, [this, v] { emit checkFinished(damageMessage(v)); }, Qt::QueuedConnection);
        });
}

QString SqlCipherStorage::damage() const
{
    if (!m_check)
        return {};
    return damageMessage(m_check->verdict());
}

QString SqlCipherStorage::damageMessage(const BackgroundCheck::Verdict &v) const
{
    if (v.state != BackgroundCheck::Verdict::State::Damaged)
        return {};
    // Pages that stopped reading because the password was changed meanwhile.
    try {
        if (keyNoLongerFits())
            return passwordChangedMessage(m_db->path());
    } catch (const AppError &e) {
        return e.message();
    }
    return damagedFileMessage(m_db->path(), v.problems);
}

std::unique_ptr<SqlCipherStorage> SqlCipherStorage::open(const QString &path, const QString &password)
{
    return std::make_unique<SqlCipherStorage>(Database::open(path, password));
}

std::vector<SavedGraphName> SqlCipherStorage::names(GraphKind kind) const
{
    return unlessDamaged([&] { return m_store->names(kind); });
}

qint64 SqlCipherStorage::save(GraphKind kind, const GraphHeader &header, const std::vector<SavedPoint> &points)
{
    const BackgroundCheck::Hold hold(m_check.get()); // the check lets go of the file meanwhile
    const qint64 id = unlessDamaged([&] { return m_store->save(kind, header, points); });
    m_ownStamp = FileStamp::of(m_db->path());
    return id;
}

void SqlCipherStorage::requireGraph(qint64 id, const QString &context) const
{
    Statement exists(*m_db, "SELECT 1 FROM Tab_Glav_Grafiki WHERE ID = ?");
    exists.bind(1, id);
    if (!exists.step())
        throw GraphMissingError(context + QStringLiteral(": графика больше нет в базе данных (ID %1)").arg(id));
}

SavedGraph SqlCipherStorage::loadFromFile(qint64 id, const SavedGraphName *listed) const
{
    return unlessDamaged([&] {
        try {
            return m_store->load(id, listed);
        } catch (const GraphMissingError &) {
            throw;
        } catch (const DbError &) {
            requireGraph(id, QStringLiteral("Не удалось загрузить график"));
            throw;
        }
    });
}

void SqlCipherStorage::removeFromFile(qint64 id, const SavedGraphName *listed)
{
    const BackgroundCheck::Hold hold(m_check.get());
    unlessDamaged([&] {
        try {
            m_store->remove(id, listed);
        } catch (const GraphMissingError &) {
            throw;
        } catch (const DbError &) {
            requireGraph(id, QStringLiteral("Не удалось удалить график"));
            throw;
        }
    });
    m_ownStamp = FileStamp::of(m_db->path());
}

SavedGraph SqlCipherStorage::load(qint64 id) const
{
    return loadFromFile(id, nullptr);
}

void SqlCipherStorage::remove(qint64 id)
{
    removeFromFile(id, nullptr);
}

SavedGraph SqlCipherStorage::loadListed(const SavedGraphName &listed) const
{
    return loadFromFile(listed.id, &listed);
}

void SqlCipherStorage::removeListed(const SavedGraphName &listed)
{
    removeFromFile(listed.id, &listed);
}

qint64 SqlCipherStorage::dataVersion() const
{
    Statement version(*m_db, "PRAGMA data_version");
    return version.step() ? version.int64(0) : -1;
}

void SqlCipherStorage::lookForChanges()
{
    // A worker has the connection: looked at again when it comes back.
    if (lentAway()) {
        m_lookWhenBack = true;
        return;
    }
    // data_version changes when another connection, in this process or
    // another, commits into the file, never for this connection's own
    // saves and deletions.
    qint64 now = -1;
    try {
        now = dataVersion();
    } catch (const DbError &) {
        return; // a locked or unreadable file: the next look, or the next operation, says so
    }
    if (now == m_dataVersion)
        return;
    m_dataVersion = now;
    QMetaObject::invokeMethod(this, [this] { emit changedElsewhere(); }, Qt::QueuedConnection);
}

void SqlCipherStorage::returned()
{
    if (std::exchange(m_lookWhenBack, false))
        lookForChanges();
}

QString SqlCipherStorage::location() const
{
    return QStringLiteral("файл %1").arg(QDir::toNativeSeparators(m_db->path()));
}

QString SqlCipherStorage::path() const
{
    return m_db->path();
}

bool SqlCipherStorage::holdsFile(const QString &path) const
{
    struct stat file {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0
        && m_db->isOpenFile(quint64(file.st_dev), quint64(file.st_ino));
}

void SqlCipherStorage::copyFileTo(const QString &destination, const std::function<void(qint64 max)> &started,
    const std::function<void(qint64 done)> &progress)
{
    // The full check that runs after connecting has read every page of the
    // file: a file it found damaged is not copied, and a copy of the file it
    // found sound needs only the checks of constant cost (see
    // copyDatabaseWithProgress). Waits for the check when it is still running.
    if (m_check && m_check->verdict().state == BackgroundCheck::Verdict::State::Damaged) {
        if (keyNoLongerFits())
            throw KeyNoLongerFitsError(passwordChangedMessage(m_db->path()));
        throw damagedSource(m_db->path(), m_check->verdict().problems);
    }
    const auto checked = [this](const FileStamp &copied) -> std::optional<QStringList> {
        if (!m_check)
            return std::nullopt;
        const BackgroundCheck::Verdict v = m_check->waitForVerdict();
        if (v.state == BackgroundCheck::Verdict::State::Damaged)
            return v.problems;
        // Sound, and the file copied is the file checked: nothing wrote to it since.
        if (v.state == BackgroundCheck::Verdict::State::Sound && v.stamp.isValid() && v.stamp == copied)
            return QStringList();
        return std::nullopt;
    };
    try {
        copyDatabaseWithProgress(*m_db, destination, started, progress, checked);
    } catch (const DbError &e) {
        explainUnreadable(e);
        throw;
    } catch (const DamagedSourceError &) {
        if (keyNoLongerFits())
            throw KeyNoLongerFitsError(passwordChangedMessage(m_db->path()));
        throw;
    }
}

void SqlCipherStorage::forEachGraph(const std::function<void(const SavedGraph &)> &each) const
{
    ReadTransaction snapshot(*m_db);
    std::vector<qint64> ids;
    {
        Statement all(*m_db, "SELECT ID FROM Tab_Glav_Grafiki ORDER BY ID");
        while (all.step())
            ids.push_back(all.int64(0));
    }
    for (qint64 id : ids)
        each(m_store->load(id));
}

namespace {

// Graphs written into the file in one write transaction.
class FileWriter : public GraphArchive::Writer {
public:
    explicit FileWriter(Database &db)
        : m_db(db)
        , m_transaction(db)
        , m_master(db,
              "INSERT INTO Tab_Glav_Grafiki "
              "(Name_Grafika, Dat, Opisanie, Название_X, Название_Y, НомерГрафика, Formula) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)")
    {
    }

    void add(const SavedGraph &graph) override
    {
        const GraphHeader &h = graph.header;
        Statement *detail = detailInsert(h.kind);
        refuseNaN(graph.points);
        const bool freeForm = h.kind != int(GraphKind::Formula);
        m_master.reset();
        m_master.bind(1, h.name).bind(2, h.dat).bind(3, h.opisanie).bind(6, qint64(h.kind));
        if (freeForm)
            m_master.bind(4, h.nazvanieX).bind(5, h.nazvanieY).bindNull(7);
        else
            m_master.bindNull(4).bindNull(5).bind(7, h.formula);
        m_master.run();
        detail->bind(1, m_db.lastInsertId());
        for (const SavedPoint &p : graph.points) {
            detail->bind(2, p.x).bind(3, p.y).bind(4, qint64(p.cvet));
            detail->run();
            detail->reset();
        }
    }

    void commit() override { m_transaction.commit(); }

private:
    Statement *detailInsert(int kind)
    {
        static const char *const sql[]
            = { "INSERT INTO Tab_DB_Grafiki_1 (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (?, ?, ?, ?)",
                  "INSERT INTO Tab_DB_Grafiki_2 (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (?, ?, ?, ?)",
                  "INSERT INTO Tab_DB_Grafiki_Formula (IDD, Koordin_X, Koordin_Y, Cvet) VALUES (?, ?, ?, ?)" };
        if (kind < 1 || kind > 3)
            throw DbError(QStringLiteral("неизвестный вид графика %1").arg(kind));
        auto &slot = m_detail[kind - 1];
        if (!slot)
            slot = std::make_unique<Statement>(m_db, sql[kind - 1]);
        return slot.get();
    }

    Database &m_db;
    WriteTransaction m_transaction;
    Statement m_master;
    std::unique_ptr<Statement> m_detail[3];
};

} // namespace

std::unique_ptr<GraphArchive::Writer> SqlCipherStorage::writer()
{
    return std::make_unique<FileWriter>(*m_db);
}

void SqlCipherStorage::ensureSameFile() const
{
    m_db->ensureSameFile();
}
