// The backup copy of the database file, with the progress bar.
#include "app/Form_Glavn.h"

#include "common/Prompts.h"
#include "db/BackupCopy.h"
#include "storage/GraphStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <limits>

void TForm_Glavn::СохрКопиюБазыClick()
{
    // A server keeps its own backups: the program says how and copies nothing.
    if (m_store && !m_store->backupAdvice().isEmpty()) {
        m_prompts->information(m_store->backupAdvice());
        throw SilentAbort();
    }
    const QString folder = AppDir + QStringLiteral("/Backup copies");
    QDir().mkpath(folder);
    const QString source = AppDir + QStringLiteral("/DB_Grafiki.mdb");
    if (!QFileInfo::exists(source)) {
        m_prompts->information(QStringLiteral("Не найден файл: DB_Grafiki.mdb"));
        throw SilentAbort();
    }
    ProgressBar1->show();
    struct HideBar {
        QProgressBar *bar;
        ~HideBar() { bar->hide(); } // also after a failed copy
    } hide{ProgressBar1};
    CopyFileWithProgressBar1(source, folder + QStringLiteral("/DB_Grafiki.mdb"));
    m_prompts->information(QStringLiteral("Копия файла базы\nскопирована в папку Backup copies."));
}

void TForm_Glavn::CopyFileWithProgressBar1(const QString &source, const QString &destination)
{
    // The bar counts in bytes while the file fits its int range, in KiB beyond.
    qint64 unit = 1;
    auto started = [&](qint64 max) {
        unit = max > std::numeric_limits<int>::max() ? 1024 : 1;
        ProgressBar1->setRange(0, int(max / unit));
        ProgressBar1->setValue(0);
    };
    auto progress = [&](qint64 done) { ProgressBar1->setValue(int(done / unit)); };
    const bool isOurDatabase = m_store && !m_store->path().isEmpty()
        && QFileInfo(m_store->path()).canonicalFilePath() == QFileInfo(source).canonicalFilePath();
    if (isOurDatabase) // copied under a read transaction: nothing commits half-way
        m_store->copyFileTo(destination, started, progress);
    else
        copyFileWithProgress(source, destination, started, progress);
    QCoreApplication::processEvents();
}
