#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// A plain file copied as a backup, with its progress: the destination before
// it is kept as the previous generation, and a failure leaves the destination
// as it was. For a file that is not the open storage's own (that one copies
// itself, GraphStorage::copyFileTo()). Failures raise AppError saying why.
void copyFileAsBackup(const QString &source, const QString &destination,
                      const std::function<void(qint64 max)> &started,
                      const std::function<void(qint64 done)> &progress);
