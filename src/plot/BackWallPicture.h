#pragma once

#include "model/GraphDocument.h"

#include <QSize>
#include <QString>

// Reads a picture file for the chart's back wall: the file's bytes, once a
// trial decoding has shown them to be a picture (the chart decodes them again
// when it shows them; the undo history keeps the bytes alone). Any format Qt
// can read is taken, recognised by its content rather than its name. A file
// that is not a readable picture raises AppError with a message that names
// the file and says what is wrong; one too large to hold in memory is refused
// first (refuseTooLargePicture()).
PictureBytes readBackWallPicture(const QString &fileName);

// The size a picture's header declares, invalid when it declares none. Qt's
// BMP reader does not even read the header of a picture beyond 16384 × 16384
// pixels, so a BMP's own header is read.
QSize declaredSize(const QString &file);

// A picture whose header declares more pixels than the image reader will
// hold in memory would be refused as damaged: throws AppError saying that it
// is too large, with its size and the largest one taken.
void refuseTooLargePicture(const QString &file);
