#pragma once

#include <QImage>
#include <QString>

// Reads a picture file for the chart's back wall. Any format Qt can read is
// taken, recognised by its content rather than its name. A file that is not
// a readable picture raises AppError with a message that names the file and
// says what is wrong.
QImage readBackWallPicture(const QString &fileName);
