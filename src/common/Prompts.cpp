/*
 * Fallbacks for the optional boxes, built on the simpler virtual calls.
 */
#include "common/Prompts.h"

void Prompts::error(const QString &text, const QString &)
{
    error(text);
}

std::optional<Prompts::PictureChoice> Prompts::savePicture(const PictureDialog &dialog)
{
    FileDialog file = dialog.file;
    const std::optional<QString> name = saveFile(file);
    if (!name)
        return std::nullopt;
    // Filters are separated by ";;": with none preselected, "A (*.a);;B (*.b)" gives "A (*.a)".
    const QString first = dialog.selectedFilter.isEmpty() ? file.filter.section(QStringLiteral(";;"), 0, 0)
                                                          : dialog.selectedFilter;
    return PictureChoice { *name, first, dialog.scale };
}
