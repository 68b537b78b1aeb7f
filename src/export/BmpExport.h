#pragma once

#include "common/Errors.h"
#include "common/JobControl.h"
#include "common/Prompts.h"

#include <QString>

class GraphChart;
class QByteArray;
class QImage;

// Saving the chart as a BMP picture.

// The file name written for the name chosen in the save dialog: ".bmp" is
// appended unless the name already ends in it (letter case ignored).
QString bmpFileName(const QString &chosen);

// The save dialog of the command: the name "График", the one filter
// "Файл bmp", the user's home folder to start in.
Prompts::FileDialog bmpSaveDialog();

// "Файл: "<file>" сохранён."
QString bmpSavedMessage(const QString &fileName);

// Writes the bytes of a picture file. An existing file is replaced only once
// the new one is complete. Raises AppError saying which file and why when it
// cannot be written. A job is asked between blocks of a mebibyte and told the
// bytes; stopped, it leaves the file as it was and no temporary file behind.
void savePictureBytes(const QByteArray &bytes, const QString &path, const JobControl *job = nullptr);
// "Не удалось сохранить рисунок в файл "<file>": <reason>"
AppError pictureNotSaved(const QString &path, const QString &reason);

// Writes a picture as a BMP file. An existing file is replaced only once the
// new picture is complete. Raises AppError saying which file and why when it
// cannot be written.
void saveImageAsBmp(const QImage &image, const QString &path);

// The whole command: asks for the name, saves the chart under it as it is
// shown and at its size (drawn by the chart's own drawing, the one the
// screen shows) and tells the user. Cancelling does nothing. Returns the file
// written, if any.
std::optional<QString> exportChartAsBmp(const GraphChart &chart, Prompts &prompts);
