// The program's side of the LibreOffice backend: the module that holds it
// (LibreOfficeModule.h) is loaded when a report first needs it, so that the
// program starts without the office's UNO libraries. A module that is missing
// or does not load makes the report say so, as a missing office does.
#include "export/LibreOfficeModule.h"

#include "common/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <map>

namespace {

struct Loaded {
    const LibreOfficeModule *module = nullptr;
    QString error;
};

// Each module path is loaded once and stays loaded: the office's objects
// live as long as the program.
const Loaded &load(const QString &path)
{
    static QMutex guard;
    static std::map<QString, Loaded> modules;
    const QMutexLocker lock(&guard);
    auto [it, fresh] = modules.try_emplace(path);
    Loaded &loaded = it->second;
    if (!fresh)
        return loaded;
    QLibrary library(path);
    if (!library.load()) {
        loaded.error = library.errorString();
        return loaded;
    }
    const auto entry = reinterpret_cast<LibreOfficeModuleEntryFunction>(library.resolve(LibreOfficeModuleEntry));
    const LibreOfficeModule *module = entry ? entry() : nullptr;
    if (!module || module->version != LibreOfficeModule::CurrentVersion) {
        loaded.error = QStringLiteral("модуль другой версии программы");
        return loaded;
    }
    loaded.module = module;
    return loaded;
}

// Beside the program, else where the build put it.
QString defaultModulePath()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(GRAFIKI_OFFICE_MODULE_NAME));
    return QFileInfo::exists(beside) ? beside : QStringLiteral(GRAFIKI_OFFICE_MODULE_PATH);
}

const LibreOfficeModule &required(const QString &path = defaultModulePath())
{
    const Loaded &loaded = load(path);
    if (!loaded.module)
        throw AppError(QStringLiteral("LibreOffice не найден: модуль отчётов %1 не загружается (%2).")
                           .arg(QDir::toNativeSeparators(path), loaded.error));
    return *loaded.module;
}

} // namespace

bool libreOfficeAvailable()
{
    return load(defaultModulePath()).module != nullptr;
}

WordFactory libreOfficeFactory(const LibreOfficeOptions &options)
{
    return libreOfficeFactoryFrom(defaultModulePath(), options);
}

WordFactory libreOfficeFactoryFrom(const QString &modulePath, const LibreOfficeOptions &options)
{
    // Nothing is loaded until a report asks for the office.
    return [modulePath, options](const QString &progId) { return required(modulePath).factory(options)(progId); };
}

void checkReportTemplate(const QString &path)
{
    required().checkReportTemplate(path);
}

bool closeUnusedLibreOffice(WordApplication &application)
{
    // An application object exists only once the module has been loaded.
    return required().closeUnused(application);
}

void prepareOfficeProfile(const QString &profileDir, const QString &programDir)
{
    required().prepareProfile(profileDir, programDir);
}

QString libreOfficeDocumentText(const WordDocument &document)
{
    return required().documentText(document);
}

QString libreOfficeDocumentUrl(const WordDocument &document)
{
    return required().documentUrl(document);
}

void libreOfficeCloseDocument(const WordDocument &document)
{
    required().closeDocument(document);
}

void shutdownLibreOffice(WordApplication &application)
{
    required().shutdown(application);
}

qint64 libreOfficeProcessId(WordApplication &application)
{
    return required().processId(application);
}

QString libreOfficePipeName(WordApplication &application)
{
    return required().pipeName(application);
}
