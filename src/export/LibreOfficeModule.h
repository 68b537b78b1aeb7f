#pragma once
// The LibreOffice backend is a module of its own (libgrafiki_office.so), the
// one part of the program linked against the office's UNO libraries. The
// program loads it when the first report is asked for (LibreOfficeLoader.cpp)
// and reaches the backend only through this table, which the module's one
// exported function hands out.

#include "export/LibreOfficeWriter.h"

struct LibreOfficeModule {
    // Changes whenever the table does: a module of another build is refused.
    static constexpr int CurrentVersion = 1;
    int version;
    WordFactory (*factory)(const LibreOfficeOptions &options);
    void (*checkReportTemplate)(const QString &path);
    bool (*closeUnused)(WordApplication &application);
    void (*prepareProfile)(const QString &profileDir, const QString &programDir);
    QString (*documentText)(const WordDocument &document);
    QString (*documentUrl)(const WordDocument &document);
    void (*closeDocument)(const WordDocument &document);
    void (*shutdown)(WordApplication &application);
    qint64 (*processId)(WordApplication &application);
    QString (*pipeName)(WordApplication &application);
};

// The name of the module's exported function, which returns the table.
inline constexpr char LibreOfficeModuleEntry[] = "grafiki_libreoffice_module";
using LibreOfficeModuleEntryFunction = const LibreOfficeModule *(*)();
