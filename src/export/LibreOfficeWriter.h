#pragma once

#include "export/WordProcessor.h"

#include <QString>
#include <QtGlobal>
#include <memory>

// The word processor of the reports: LibreOffice Writer, driven over UNO.
//
// Each application object starts `soffice` with a pipe of its own and connects
// to it; when the office is already running for the same profile, the running
// office takes over the pipe and the report lands in it. The office starts
// with umask 077, so that its pipe is this user's alone, under a pipe name
// with 128 random bits, and without the program's secrets in its environment.
// Documents are opened as new untitled documents made from the file, so a
// report saved by the user never overwrites the template. Every call into
// the office has a deadline: an office that misses it is ended (or, when it
// is not one the program started, cut off) and the call raises AppError
// saying so. Nothing is saved or closed here; the report stays with the
// user, and the office too until the program ends (closeUnusedLibreOffice).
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
    // How long one call into the office may take.
    int callTimeoutMs = 30000;

    // The defaults, with GRAFIKI_OFFICE_HEADLESS=1 and GRAFIKI_OFFICE_PROFILE=<folder>
    // taken from the environment when set.
    static LibreOfficeOptions fromEnvironment();
};

// True when this build can drive LibreOffice at all.
bool libreOfficeAvailable();

// The factory the reports use: "Word.Application" starts and connects to the
// office; any other name is an error. The backend is a module of its own
// (LibreOfficeModule.h), loaded by the first call of the factory, not before.
WordFactory libreOfficeFactory(const LibreOfficeOptions &options = LibreOfficeOptions::fromEnvironment());
// The same with the module at modulePath.
WordFactory libreOfficeFactoryFrom(const QString &modulePath,
                                   const LibreOfficeOptions &options = LibreOfficeOptions::fromEnvironment());

// The largest report template handed to the office.
inline constexpr qint64 MaxTemplateBytes = 10 * 1024 * 1024;

// Refuses, with AppError, a report template the office should not be given:
// one larger than MaxTemplateBytes, or one that is not a document in a format
// a Word template comes in (DOC, DOCX, ODT, RTF). Documents::Open checks it.
void checkReportTemplate(const QString &path);

// For the program's end: when the office this application object talks to is
// one the program started and it holds no document (the user has closed the
// reports), ends it and returns true. An office with a document open, or the
// user's own, is left running. Bounded: an office that does not answer within
// a few seconds is ended.
bool closeUnusedLibreOffice(WordApplication &application);

// Writes the settings that spare a new profile the office's first-start work
// (its graphics self-test, the tip of the day). Leaves an existing profile alone.
void prepareOfficeProfile(const QString &profileDir, const QString &programDir = QString());

// For tests and diagnostics.
// The body text of a document opened by this backend, paragraphs separated by "\n".
QString libreOfficeDocumentText(const WordDocument &document);
// The document's file URL; empty for a new untitled document.
QString libreOfficeDocumentUrl(const WordDocument &document);
// Closes the document unsaved, as the user closing its window would.
void libreOfficeCloseDocument(const WordDocument &document);
// Discards every open document unsaved, ends the office and waits (bounded)
// for the process the program started to go away.
void shutdownLibreOffice(WordApplication &application);
// The `soffice` process this application object started (it may have handed
// over to a running office and ended), and the name of its pipe.
qint64 libreOfficeProcessId(WordApplication &application);
QString libreOfficePipeName(WordApplication &application);
