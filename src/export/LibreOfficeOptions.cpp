// The office's options from the environment: in the program and in the module.
#include "export/LibreOfficeWriter.h"

#include <QProcessEnvironment>

LibreOfficeOptions LibreOfficeOptions::fromEnvironment()
{
    LibreOfficeOptions options;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    options.headless = env.value(QStringLiteral("GRAFIKI_OFFICE_HEADLESS")) == QLatin1String("1");
    options.profileDir = env.value(QStringLiteral("GRAFIKI_OFFICE_PROFILE"));
    return options;
}
