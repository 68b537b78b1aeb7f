// The module's one entry: the table of the backend's functions.
#include "export/LibreOfficeModule.h"

// C linkage keeps the name unmangled, so that it matches LibreOfficeModuleEntry when the loader
// looks it up.
extern "C" __attribute__((visibility("default"))) const LibreOfficeModule *grafiki_libreoffice_module()
{
    // Filled by position: keep the order of the struct's fields, as neighbours of the same type
    // would swap unnoticed.
    static const LibreOfficeModule module{
        LibreOfficeModule::CurrentVersion,
        &libreOfficeFactory,
        &checkReportTemplate,
        &closeUnusedLibreOffice,
        &prepareOfficeProfile,
        &libreOfficeDocumentText,
        &libreOfficeDocumentUrl,
        &libreOfficeCloseDocument,
        &shutdownLibreOffice,
        &libreOfficeProcessId,
        &libreOfficePipeName,
    };
    return &module;
}
