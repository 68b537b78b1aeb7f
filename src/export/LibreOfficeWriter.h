#pragma once

#include "export/WordProcessor.h"

#include <QString>
#include <memory>

// The word processor of the reports: LibreOffice Writer, driven over UNO.
//
// Each application object starts `soffice` with a pipe of its own and connects
// to it; when the office is already running for the same profile, the running
// office takes over the pipe and the report lands in it. Documents are opened
// as new untitled documents made from the file, so a report saved by the user
// never overwrites the template. Nothing is saved, closed or ended here: the
// office and the report stay with the user.
//
// When the program is built without LibreOffice, every function here raises
// AppError saying so.

struct LibreOfficeOptions {
    // The office's program folder (soffice, fundamentalrc); empty: the one
    // the program was built against.
    QString programDir;
    // No windows at all (the tests).
    bool headless = false;
    // The office's user profile folder; empty: the user's own profile. A new
    // folder is prepared so that the office starts without its first-run work.
    QString profileDir;
    // How long to wait for a starting office to answer on its pipe.
    int connectTimeoutMs = 90000;

    // The defaults, with GRAFIKI_OFFICE_HEADLESS=1 and GRAFIKI_OFFICE_PROFILE=<folder>
    // taken from the environment when set.
    static LibreOfficeOptions fromEnvironment();
};

// True when this build can drive LibreOffice at all.
bool libreOfficeAvailable();

// The factory the reports use: "Word.Application" starts and connects to the
// office; any other name is an error.
WordFactory libreOfficeFactory(const LibreOfficeOptions &options = LibreOfficeOptions::fromEnvironment());

// Writes the settings that spare a new profile the office's first-start work
// (its graphics self-test, the tip of the day). Leaves an existing profile alone.
void prepareOfficeProfile(const QString &profileDir, const QString &programDir = QString());

// For tests and diagnostics.
// The body text of a document opened by this backend, paragraphs separated by "\n".
QString libreOfficeDocumentText(const WordDocument &document);
// The document's file URL; empty for a new untitled document.
QString libreOfficeDocumentUrl(const WordDocument &document);
// Discards every open document unsaved, ends the office and waits (bounded)
// for the process this application object started to go away.
void shutdownLibreOffice(WordApplication &application);
