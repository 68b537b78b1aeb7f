#include "storage/GraphStorage.h"

#include <cmath>

void GraphStorage::copyFileTo(const QString &, const std::function<void(qint64)> &, const std::function<void(qint64)> &)
{
    throw AppError(backupAdvice());
}

SavedGraph GraphStorage::loadListed(const SavedGraphName &listed) const
{
    SavedGraph graph = load(listed.id);
    requireListed(graph.header.name, graph.header.dat, listed, QStringLiteral("Не удалось загрузить график"));
    return graph;
}

void refuseNaN(const std::vector<SavedPoint> &points)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        if (std::isnan(points[i].x) || std::isnan(points[i].y))
            throw DbError(QStringLiteral("точка %1 не имеет числового значения координаты").arg(i + 1));
}
