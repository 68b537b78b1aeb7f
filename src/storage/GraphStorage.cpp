/*
 * Holds what the storage backends share: the loan of the connection to a worker, the checks on
 * graphs, and defaults for a backend to override. A loan goes from lendToWorker() through lent()
 * and the job to giveBack() and returned(), with m_lent marking it. The checks return silently or
 * throw, so a caller needs no result from them.
 */
#include "storage/GraphStorage.h"

#include <QThread>
#include <cmath>

void GraphStorage::lendToWorker()
{
    m_lent = true;
    lent();
}

void GraphStorage::giveBack()
{
    // From a worker the call is queued, so m_lent stays true until the storage's event loop runs
    // it; on the storage's own thread it runs at once.
    QMetaObject::invokeMethod(this, [this] {
        // A second giveBack() for the same loan finds the flag already false, so returned() runs
        // once per loan.
        if (!std::exchange(m_lent, false))
            return;
        returned();
    }, QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

bool GraphStorage::lentAway() const
{
    return m_lent && QThread::currentThread() == thread();
}

void GraphStorage::copyFileTo(const QString &, const std::function<void(qint64)> &, const std::function<void(qint64)> &)
{
    throw AppError(backupAdvice());
}

void refuseNul(const GraphHeader &header)
{
    const std::pair<const QString *, const char *> captions[] = {
        { &header.name, "название графика" },
        { &header.dat, "дата" },
        { &header.opisanie, "пояснения под графиком" },
        { &header.nazvanieX, "название оси X" },
        { &header.nazvanieY, "название оси Y" },
        { &header.formula, "формула" },
    };
    for (const auto &[text, what] : captions)
        if (text->contains(QChar(0)))
            throw DbError(QStringLiteral("в подписи «%1» есть знак NUL (код 0), которого сервер PostgreSQL не "
                                         "хранит; загрузите график в программу, исправьте подпись и сохраните его снова")
                              .arg(QString::fromUtf8(what)));
}

SavedGraph GraphStorage::loadListed(const SavedGraphName &listed) const
{
    SavedGraph graph = load(listed.id);
    // Checked after the read, against the very header that load() returned.
    requireListed(graph.header.name, graph.header.dat, listed, QStringLiteral("Не удалось загрузить график"));
    return graph;
}

void refuseNaN(const std::vector<SavedPoint> &points)
{
    // Infinities pass; only NaN is refused. The message counts from 1, so index 0 is reported as
    // point 1.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (std::isnan(points[i].x) || std::isnan(points[i].y))
            throw DbError(QStringLiteral("точка %1 не имеет числового значения координаты").arg(i + 1));
}

void requireListed(const QString &name, const QString &dat, const SavedGraphName &listed, const QString &context)
{
    if (name == listed.name && dat == listed.dat)
        return;
    throw GraphMissingError(context
                            + QStringLiteral(": графика «%1» больше нет в базе данных: его ID %2 теперь у графика "
                                             "«%3», сохранённого позже")
                                  .arg(listed.name)
                                  .arg(listed.id)
                                  .arg(name));
}
