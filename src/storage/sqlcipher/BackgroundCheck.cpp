#include "storage/sqlcipher/BackgroundCheck.h"

#include "storage/sqlcipher/Database.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many virtual-machine steps of SQLite between two looks at the
// interrupt flag: well under a millisecond of the check.
constexpr int ProgressSteps = 10000;

// SQLite's lock bytes on a database file (os_unix.c): a writer holds a
// write lock on RESERVED_BYTE from its first write, and on PENDING_BYTE
// while it waits for the readers to go before it commits.
constexpr off_t PendingByte = 0x40000000;

// How often the check looks whether another process's write is over.
constexpr auto WriterPoll = std::chrono::milliseconds(20);

} // namespace

FileStamp FileStamp::of(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const auto ns = [](const struct timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return FileStamp{qint64(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

BackgroundCheck::BackgroundCheck(const QString &path, const QString &password, quint64 device, quint64 inode,
                                 std::function<void(const Verdict &)> finished)
    : m_path(path), m_device(device), m_inode(inode), m_finished(std::move(finished))
{
    m_thread = std::thread([this, password] { work(password); });
}

BackgroundCheck::~BackgroundCheck()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_interrupt = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

BackgroundCheck::Verdict BackgroundCheck::verdict() const
{
    const std::lock_guard lock(m_mutex);
    return m_verdict;
}

BackgroundCheck::Verdict BackgroundCheck::waitForVerdict() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_verdict.state != Verdict::State::Running; });
    return m_verdict;
}

int BackgroundCheck::progress(void *self)
{
    auto *check = static_cast<BackgroundCheck *>(self);
    if (check->m_interrupt.load())
        return 1;
    if (check->otherWriterActive()) {
        check->m_yielded = true;
        return 1;
    }
    return 0;
}

bool BackgroundCheck::otherWriterActive() const
{
    if (m_lockProbe < 0)
        return false;
    // Asked as for a read lock: only a write lock conflicts, and a reader's
    // passing read lock on PENDING_BYTE does not. The locks of this process
    // (its own saves, which take a Hold instead) are never reported.
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = PendingByte;
    probe.l_len = 2; // PENDING_BYTE and RESERVED_BYTE
    if (::fcntl(m_lockProbe, F_GETLK, &probe) != 0)
        return false;
    return probe.l_type != F_UNLCK;
}

BackgroundCheck::Hold::Hold(BackgroundCheck *check) : m_check(check)
{
    if (!m_check)
        return;
    std::unique_lock lock(m_check->m_mutex);
    ++m_check->m_holds;
    if (m_check->m_reading) {
        m_check->m_interrupt = true;
        m_check->m_changed.wait(lock, [this] { return !m_check->m_reading; });
    }
}

BackgroundCheck::Hold::~Hold()
{
    if (!m_check)
        return;
    {
        const std::lock_guard lock(m_check->m_mutex);
        if (--m_check->m_holds > 0)
            return;
        // The file has been written: a verdict of soundness was about the
        // file before. Damage stays found.
        Verdict &v = m_check->m_verdict;
        if (!m_check->m_done && v.state != Verdict::State::Damaged && v.state != Verdict::State::Running) {
            v = Verdict{};
            m_check->m_again = true;
        }
    }
    m_check->m_changed.notify_all();
}

void BackgroundCheck::work(QString password)
{
    using State = Verdict::State;
    std::unique_ptr<Database> db;
    try {
        db = Database::openForReading(m_path, password);
    } catch (const DbError &e) {
        db.reset();
        const std::lock_guard lock(m_mutex);
        m_verdict = Verdict{State::Unknown, {e.reason()}, {}};
    }
    std::fill(password.begin(), password.end(), QChar());
    if (!db) {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_finished(verdict());
        return;
    }
    sqlite3_progress_handler(db->handle(), ProgressSteps, &BackgroundCheck::progress, this);
    // Kept open until the thread ends: closing a descriptor on the database
    // file drops every lock this process holds on it, SQLite's included, and
    // the thread ends only when the storage goes, its connection idle.
    m_lockProbe = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);

    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || m_holds == 0; });
            if (m_stopping)
                break;
            m_reading = true;
            m_interrupt = false;
            m_yielded = false;
        }
        Verdict found;
        bool interrupted = false;
        try {
            // Under one read transaction: no connection commits into the
            // file while it is read, so the stamp is that of the file checked.
            // The first read derives the key.
            ReadTransaction snapshot(*db);
            struct stat st {};
            if (::stat(QFile::encodeName(m_path).constData(), &st) != 0 || quint64(st.st_dev) != m_device
                || quint64(st.st_ino) != m_inode) {
                found.state = State::Unknown; // another file in its place: not the program's to judge
            } else {
                found.stamp = FileStamp::of(m_path);
                found.problems = db->quickCheckAll();
                found.state = found.problems.isEmpty() ? State::Sound : State::Damaged;
            }
        } catch (const DbError &e) {
            found.state = isDamage(e) ? State::Damaged : State::Unknown;
            found.problems = QStringList{e.reason()};
        }
        interrupted = m_interrupt.load() || m_yielded.load();
        // Told before it is published: whoever waits for the verdict (a
        // backup, whose end the window hears of through its event queue)
        // then finds the window's notice already on its way, ahead of its own.
        if (!interrupted)
            m_finished(found);
        {
            const std::lock_guard lock(m_mutex);
            m_reading = false;
            if (m_stopping) {
                m_changed.notify_all();
                break;
            }
            if (!interrupted) {
                m_verdict = found;
                m_again = false;
            }
        }
        m_changed.notify_all();
        if (m_yielded.load()) {
            // Another program is writing: start again once it has committed.
            std::unique_lock lock(m_mutex);
            while (!m_stopping && otherWriterActive())
                m_changed.wait_for(lock, WriterPoll);
            continue;
        }
        if (interrupted)
            continue; // a hold: start again once it has ended
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopping || m_again; });
        if (m_stopping)
            break;
        m_again = false;
    }
    // Finished with the connection on this thread.
    db.reset();
    if (m_lockProbe >= 0)
        ::close(m_lockProbe);
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
        if (m_verdict.state == State::Running)
            m_verdict = Verdict{State::Unknown, {}, {}};
    }
    m_changed.notify_all();
}
