#pragma once

#include "model/GraphDocument.h"

#include <QString>

// Reads a picture file for the chart's back wall: the file's bytes, once a
// trial decoding has shown them to be a picture (the chart decodes them again
// when it shows them; the undo history keeps the bytes alone). Any format Qt
// can read is taken, recognised by its content rather than its name. A file
// that is not a readable picture raises AppError with a message that names
// the file and says what is wrong.
PictureBytes readBackWallPicture(const QString &fileName);
