#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Every modal box the program shows goes through this interface: the program
// uses QtPrompts (app/QtPrompts.h), a test puts in scripted answers.
class Prompts {
public:
    virtual ~Prompts() = default;

    // Information message: the application's title, no icon, one OK button.
    virtual void information(const QString &text) = 0;
    // The application's error box for an error that reached a handler's edge.
    virtual void error(const QString &text) = 0;
    // The same with a detail (another program's own words) kept out of the
    // text, under the box's "Подробности"; by default the text alone.
    virtual void error(const QString &text, const QString &detail);
    // Confirmation with the caption "Information", Yes and No only; true for Yes.
    virtual bool confirm(const QString &question) = 0;
    // Whether to end the program and lose what was not saved: a button to
    // stay (the default, also Escape) and one to leave; true: leave. By
    // default asked as a confirmation.
    virtual bool leaveUnsaved(const QString &question) { return confirm(question); }

    struct FileDialog {
        QString title;      // empty: the system's default title
        QString fileName;   // proposed name
        QString directory;  // start folder
        QString filter;     // Qt filter text, e.g. "BMP файлы (*.bmp)"
    };
    // A file chosen in an open or save dialog, or nothing when cancelled.
    virtual std::optional<QString> openFile(const FileDialog &dialog) = 0;
    virtual std::optional<QString> saveFile(const FileDialog &dialog) = 0;

    // The save dialog of a picture: a file, a filter of the list, and the
    // scale pixels are drawn at (a choice in the dialog, used by the filters
    // in `scaledFilters` only).
    struct PictureDialog {
        FileDialog file;
        QString selectedFilter; // the filter shown first
        QList<int> scales;      // offered as 1×, 2× …
        int scale = 1;          // chosen first
        QStringList scaledFilters;
    };
    struct PictureChoice {
        QString fileName;
        QString filter; // the filter chosen
        int scale = 1;
    };
    // By default the plain save dialog: the first filter shown, the scale as proposed.
    virtual std::optional<PictureChoice> savePicture(const PictureDialog &dialog);
};
