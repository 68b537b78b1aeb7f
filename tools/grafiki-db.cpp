// grafiki-db: keeps the encrypted graph database file, and the tables of the
// graphs on a PostgreSQL server.
//
//   grafiki-db create PATH   a new, empty database with the program's tables
//   grafiki-db create URL [--private]
//                            the tables on a PostgreSQL server, in an empty
//                            database; --private: each login sees only its own graphs.
//                            Tables of an earlier build are brought up to date
//   grafiki-db copy SOURCE TARGET
//                            every graph from one database to another (a file or
//                            a server each), all or nothing
//   grafiki-db passwd PATH   change the database's password
//   grafiki-db check PATH    check the file's integrity and show its encryption
//   grafiki-db upgrade PATH  bring a file of SQLCipher 3 to SQLCipher 4's format,
//                            keeping the old file in "Backup copies" beside it
//
// The current password is read as the program reads it (GRAFIKI_DB_PASSWORD,
// else the default). The new password of passwd is asked twice on the
// terminal without echo, or taken from GRAFIKI_DB_NEW_PASSWORD when that is
// set. No password is ever printed.

#include "common/AppFiles.h"
#include "common/Errors.h"
#include "common/Settings.h"
#include "storage/sqlcipher/Database.h"
#include "storage/sqlcipher/FormatUpgrade.h"
#include "storage/sqlcipher/Leftovers.h"
#include "storage/OpenStorage.h"
#include "storage/postgres/PostgresStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum ExitCode { Success = 0, Failure = 1, Usage = 2 };

void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void err(const QString &text)
{
    std::fputs(("grafiki-db: " + text).toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

const char *const UsageText =
    "Использование:\n"
    "  grafiki-db create ФАЙЛ   создать пустую зашифрованную базу данных графиков\n"
    "  grafiki-db create postgresql://… [--private]\n"
    "                           создать таблицы графиков в пустой базе данных на сервере\n"
    "                           PostgreSQL; с --private каждый пользователь видит и меняет\n"
    "                           только свои графики, без него графики общие; таблицы\n"
    "                           прежней версии программы обновляет, не трогая графиков\n"
    "  grafiki-db copy ОТКУДА КУДА\n"
    "                           скопировать все графики из одной базы в другую (файл или\n"
    "                           postgresql://…), всё или ничего; файл КУДА создаётся, если его нет\n"
    "  grafiki-db passwd ФАЙЛ   сменить пароль базы данных\n"
    "  grafiki-db check ФАЙЛ    проверить целостность базы данных и показать её шифрование\n"
    "  grafiki-db upgrade ФАЙЛ  перевести файл из формата SQLCipher 3 в формат SQLCipher 4;\n"
    "                           старый файл остаётся в папке Backup copies рядом с ним\n"
    "Текущий пароль берётся из переменной окружения GRAFIKI_DB_PASSWORD.\n"
    "Новый пароль команда passwd спрашивает дважды (без эха) или берёт из\n"
    "переменной GRAFIKI_DB_NEW_PASSWORD.";

// The controlling terminal with echo off for as long as this lives.
class HiddenTerminal {
public:
    HiddenTerminal()
    {
        m_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            throw AppError(QStringLiteral("нет терминала для ввода нового пароля; "
                                          "задайте его в переменной GRAFIKI_DB_NEW_PASSWORD"));
        if (tcgetattr(m_fd, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            m_restore = tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~HiddenTerminal()
    {
        if (m_restore)
            tcsetattr(m_fd, TCSAFLUSH, &m_saved);
        ::close(m_fd);
    }
    HiddenTerminal(const HiddenTerminal &) = delete;
    HiddenTerminal &operator=(const HiddenTerminal &) = delete;

    QString ask(const QString &prompt)
    {
        const QByteArray p = prompt.toUtf8();
        writeAll(p);
        std::string line;
        char c;
        for (;;) {
            const ssize_t n = ::read(m_fd, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            line.push_back(c);
        }
        writeAll("\n");
        const QString result = QString::fromUtf8(line.data(), qsizetype(line.size()));
        std::fill(line.begin(), line.end(), '\0');
        return result;
    }

private:
    void writeAll(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += n;
        }
    }

    int m_fd = -1;
    termios m_saved{};
    bool m_restore = false;
};

QString newPassword()
{
    if (qEnvironmentVariableIsSet("GRAFIKI_DB_NEW_PASSWORD")) {
        const QString password = qEnvironmentVariable("GRAFIKI_DB_NEW_PASSWORD");
        if (password.isEmpty())
            throw AppError(QStringLiteral("новый пароль пуст"));
        return password;
    }
    HiddenTerminal terminal;
    const QString first = terminal.ask(QStringLiteral("Новый пароль: "));
    if (first.isEmpty())
        throw AppError(QStringLiteral("новый пароль пуст; пароль не изменён"));
    const QString second = terminal.ask(QStringLiteral("Повторите новый пароль: "));
    if (first != second)
        throw AppError(QStringLiteral("пароли не совпадают; пароль не изменён"));
    return first;
}

// The default password is written in the program: a file that uses it is
// encrypted, but not protected from anyone who has the program.
void warnAboutDefaultPassword(const QString &password, const QString &path)
{
    if (password != Settings::defaultDatabasePassword())
        return;
    err(QStringLiteral("внимание: файл %1 зашифрован паролем по умолчанию, который записан в самой программе "
                       "и защищает его только от тех, у кого программы нет. Задайте свой пароль: "
                       "grafiki-db passwd %1, затем передавайте его программе в переменной GRAFIKI_DB_PASSWORD.")
            .arg(QDir::toNativeSeparators(path)));
}

// Others may read an encrypted file too, but they should not be able to.
void warnAboutPermissions(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & 077) == 0)
        return;
    err(QStringLiteral("внимание: файл %1 доступен другим пользователям (права %2); закройте доступ: chmod 600 %1")
            .arg(QDir::toNativeSeparators(path))
            .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
}

int create(const QString &path, bool privateRows)
{
    if (isServerAddress(path)) {
        const PostgresStorage::Created made = PostgresStorage::create(path, privateRows);
        const QString sharing = made.privateRows
            ? QStringLiteral("Каждый пользователь видит и меняет только свои графики.")
            : QStringLiteral("Графики общие для всех пользователей этой базы данных.");
        if (!made.upgraded) {
            out(QStringLiteral("Созданы таблицы графиков: %1. %2").arg(made.server, sharing));
            return Success;
        }
        out(QStringLiteral("Таблицы графиков уже были: %1. Они обновлены: номер графика теперь даёт только "
                           "сервер, а сохранение записывает лишь свои столбцы; графики не тронуты. %2")
                .arg(made.server, sharing));
        if (privateRows && !made.privateRows)
            err(QStringLiteral("внимание: --private не применён к уже существующим таблицам — графики этой базы "
                               "остаются общими."));
        return Success;
    }
    if (privateRows)
        throw AppError(QStringLiteral("--private бывает только у базы данных на сервере PostgreSQL"));
    const QString password = Settings::databasePassword();
    Database::create(path, password);
    out(QStringLiteral("Создана пустая база данных графиков: %1").arg(QDir::toNativeSeparators(path)));
    warnAboutDefaultPassword(password, path);
    return Success;
}

int passwd(const QString &path)
{
    auto db = Database::open(path, Settings::databasePassword());
    // The new key rewrites every page: a damaged file is refused before.
    db->checkEveryPage();
    const QString password = newPassword();
    db->rekey(password);
    db.reset();
    // A rekey can report success and change nothing; only a fresh open with
    // the new password proves the change.
    try {
        Database::open(path, password);
    } catch (const DbError &e) {
        throw AppError(QStringLiteral("база данных не открывается с новым паролем: %1").arg(e.message()));
    }
    out(QStringLiteral("Пароль базы данных %1 изменён. Программа берёт пароль из переменной "
                       "окружения GRAFIKI_DB_PASSWORD.")
            .arg(QDir::toNativeSeparators(path)));
    return Success;
}

// The folder the program keeps its copies in, beside the database file.
QString backupFolder(const QString &path)
{
    return AppFiles::backupFolderBeside(path);
}

int check(const QString &path)
{
    // A file of the old format is checked as it is, and left so.
    const QString password = Settings::databasePassword();
    std::unique_ptr<Database> db;
    try {
        db = Database::open(path, password);
    } catch (const OldFormatError &) {
        db = Database::open(path, password, FileFormat::SqlCipher3);
    }
    const CipherFormat format = db->cipherFormat();
    out(QStringLiteral("шифрование: SQLCipher %1 (библиотека SQLCipher %2)")
            .arg(QString::number(format.version), format.library));
    out(QStringLiteral("KDF: %1, итераций: %2").arg(format.kdf, QString::number(format.kdfIterations)));
    out(QStringLiteral("HMAC: %1").arg(format.hmac));
    out(QStringLiteral("размер страницы: %1 байт").arg(format.pageSize));
    if (format.version < int(FileFormat::SqlCipher4))
        out(QStringLiteral("файл в старом формате шифрования; программа обновит его при соединении, "
                           "или обновите его сейчас: grafiki-db upgrade %1")
                .arg(QDir::toNativeSeparators(path)));
    const QStringList problems = db->check();
    warnAboutDefaultPassword(password, path);
    warnAboutPermissions(path);
    if (problems.isEmpty()) {
        out(QStringLiteral("ok"));
        return Success;
    }
    for (const QString &p : problems)
        out(p);
    return Failure;
}

int upgrade(const QString &path)
{
    const OpenedDatabase opened = openUpgrading(path, Settings::databasePassword(), backupFolder(path));
    if (opened.oldCopy.isEmpty())
        out(QStringLiteral("Файл базы данных %1 уже в формате SQLCipher 4; обновлять нечего.")
                .arg(QDir::toNativeSeparators(path)));
    else
        out(upgradedMessage(path, opened.oldCopy));
    return Success;
}

// A graph as the user finds it in the program: its name, its list, its ID.
QString graphNamed(const SavedGraph &graph)
{
    const GraphHeader &h = graph.header;
    const QString list = h.kind == int(GraphKind::Free1) ? QStringLiteral("график 1")
        : h.kind == int(GraphKind::Free2)                ? QStringLiteral("график 2")
                                                         : QStringLiteral("график по формуле");
    const QString name = h.name.isEmpty() ? QStringLiteral("без названия") : QStringLiteral("«%1»").arg(h.name);
    return QStringLiteral("%1 (%2, ID %3 в источнике)").arg(name, list).arg(h.id);
}

// A name beside path for a file that becomes path once complete:
// ".NAME.XXXXXX", one of the program's own temporary names (Leftovers.h).
QString temporaryBeside(const QString &path)
{
    const QFileInfo info(path);
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        QString tail;
        for (int i = 0; i < 6; ++i)
            tail += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)]);
        const QString candidate = info.absoluteDir().filePath(QStringLiteral(".%1.%2").arg(info.fileName(), tail));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

// Every graph of source into target in one transaction. A target file that
// does not exist is made under a temporary name and appears under its own
// only once every graph is in it: a failed or killed copy leaves no target
// (what a killed one leaves under the temporary name, the next copy to the
// same file removes).
int copy(const QString &source, const QString &target)
{
    if (!isServerAddress(source) && !isServerAddress(target) && QFileInfo::exists(target)
        && QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        throw AppError(QStringLiteral("откуда и куда копировать — один и тот же файл"));
    const std::unique_ptr<GraphStorage> from = openStorageAt(source);
    const bool made = !isServerAddress(target) && !QFileInfo::exists(target) && !QFileInfo(target).isSymLink();
    QString building; // the new file until it is complete
    TemporaryFileLock buildingInUse; // released after the connection to it closes
    if (made) {
        removeLeftovers(QFileInfo(target).absolutePath(), QFileInfo(target).fileName());
        building = temporaryBeside(target);
        Database::create(building, Settings::databasePassword());
        buildingInUse = TemporaryFileLock(building);
    }
    const QString shownTarget = made ? QStringLiteral("файл %1").arg(QDir::toNativeSeparators(target)) : QString();
    std::unique_ptr<GraphStorage> to;
    qint64 graphs = 0, points = 0;
    QString toLocation;
    try {
        to = openStorageAt(made ? building : target);
        toLocation = made ? shownTarget : to->location();
        const auto writer = dynamic_cast<GraphArchive &>(*to).writer();
        dynamic_cast<const GraphArchive &>(*from).forEachGraph([&](const SavedGraph &graph) {
            try {
                writer->add(graph);
            } catch (const AppError &e) {
                // Which graph the target refused, so that it can be put right.
                throw AppError(QStringLiteral("график %1 не записан: %2").arg(graphNamed(graph), e.message()),
                    e.detail());
            }
            ++graphs;
            points += qint64(graph.points.size());
        });
        writer->commit();
        if (made) {
            to.reset(); // closed before it takes its name
            buildingInUse.release();
            QFile complete(building);
            if (!complete.rename(target))
                throw AppError(QFileInfo::exists(target)
                                   ? QStringLiteral("файл %1 появился во время копирования").arg(QDir::toNativeSeparators(target))
                                   : complete.errorString());
        }
    } catch (const AppError &e) {
        const QString where = made ? QDir::toNativeSeparators(target) : to ? to->location() : QDir::toNativeSeparators(target);
        to.reset();
        buildingInUse.release();
        if (made)
            QFile::remove(building);
        throw AppError((made ? QStringLiteral("графики не скопированы, файл %1 не создан: %2")
                             : QStringLiteral("графики не скопированы, в базе (%1) ничего не изменено: %2"))
                           .arg(where, e.message()),
            e.detail());
    }
    out(QStringLiteral("Скопировано графиков: %1 (точек: %2).\nОткуда: %3\nКуда: %4")
            .arg(graphs)
            .arg(points)
            .arg(from->location(), toLocation));
    return Success;
}

bool fileOnly(const QString &command, const QString &path)
{
    if (!isServerAddress(path))
        return true;
    err(QStringLiteral("команда %1 работает с файлом базы данных; у сервера PostgreSQL свои средства "
                       "(пароли — ALTER ROLE, проверка и копии — pg_amcheck, pg_dump)")
            .arg(command));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool privateRows = args.removeAll(QStringLiteral("--private")) > 0;
    const QString command = args.value(1);
    const qsizetype expected = command == QLatin1String("copy") ? 4 : 3;
    if (args.size() != expected || (privateRows && command != QLatin1String("create"))) {
        err(QString::fromUtf8(UsageText));
        return Usage;
    }
    const QString &path = args.at(2);
    try {
        if (command == QLatin1String("create"))
            return create(path, privateRows);
        if (command == QLatin1String("copy"))
            return copy(path, args.at(3));
        if (command == QLatin1String("passwd"))
            return fileOnly(command, path) ? passwd(path) : Failure;
        if (command == QLatin1String("check"))
            return fileOnly(command, path) ? check(path) : Failure;
        if (command == QLatin1String("upgrade"))
            return fileOnly(command, path) ? upgrade(path) : Failure;
        err(QStringLiteral("неизвестная команда: %1\n").arg(command) + QString::fromUtf8(UsageText));
        return Usage;
    } catch (const OldFormatError &e) {
        err(e.message() + QStringLiteral("; обновите его командой: grafiki-db upgrade ")
            + QDir::toNativeSeparators(path));
        return Failure;
    } catch (const AppError &e) {
        err(e.message());
        if (!e.detail().isEmpty())
            err(QStringLiteral("подробности: ") + readableDetail(e.detail()));
        return Failure;
    }
}
