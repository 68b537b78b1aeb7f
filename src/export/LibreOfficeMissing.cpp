// Stands in for the LibreOffice backend in builds without it: the reports
// then say that no word processor can be started.
#include "export/LibreOfficeWriter.h"

#include "common/Errors.h"

namespace {
// Being noreturn lets the functions below that promise a value end with this call and no return
// statement.
[[noreturn]] void unavailable()
{
    throw AppError(QStringLiteral("Программа собрана без поддержки LibreOffice."));
}
} // namespace

LibreOfficeOptions LibreOfficeOptions::fromEnvironment()
{
    return {};
}

WordFactory libreOfficeFactoryFrom(const QString &, const LibreOfficeOptions &options)
{
    // The module path is ignored: there is nothing to load.
    return libreOfficeFactory(options);
}

bool libreOfficeAvailable()
{
    return false;
}

WordFactory libreOfficeFactory(const LibreOfficeOptions &)
{
    // Making the factory succeeds; the error comes when a report calls it. The return type is
    // spelled out because the body returns nothing to deduce it from.
    return [](const QString &) -> std::shared_ptr<WordApplication> { unavailable(); };
}

void prepareOfficeProfile(const QString &, const QString &)
{
    unavailable();
}

QString libreOfficeDocumentText(const WordDocument &)
{
    unavailable();
}

QString libreOfficeDocumentUrl(const WordDocument &)
{
    unavailable();
}

void shutdownLibreOffice(WordApplication &)
{
    unavailable();
}

void checkReportTemplate(const QString &)
{
    unavailable();
}

bool closeUnusedLibreOffice(WordApplication &)
{
    // Answers instead of raising, since no office can have been started that would need ending.
    return false;
}

qint64 libreOfficeProcessId(WordApplication &)
{
    unavailable();
}

QString libreOfficePipeName(WordApplication &)
{
    unavailable();
}

void libreOfficeCloseDocument(const WordDocument &)
{
    unavailable();
}
