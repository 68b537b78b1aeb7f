#pragma once

#include <QString>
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
    // Confirmation with the caption "Information", Yes and No only; true for Yes.
    virtual bool confirm(const QString &question) = 0;

    struct FileDialog {
        QString title;      // empty: the system's default title
        QString fileName;   // proposed name
        QString directory;  // start folder
        QString filter;     // Qt filter text, e.g. "BMP файлы (*.bmp)"
    };
    // A file chosen in an open or save dialog, or nothing when cancelled.
    virtual std::optional<QString> openFile(const FileDialog &dialog) = 0;
    virtual std::optional<QString> saveFile(const FileDialog &dialog) = 0;
};
