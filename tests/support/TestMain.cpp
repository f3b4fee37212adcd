// Test entry: a private home for settings and data, a headless application,
// and the file secret store, so no test touches the user's own files.
#include "AppContext.h"
#include "SecretStore.h"
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>
#include <optional>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("VORNA_MACHINE_INI", (home.path() + QStringLiteral("/machine.ini")).toLocal8Bit());
    qputenv("VORNA_LOCK_DIR", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    SecretStore::forceFileBackend(true);
    // Tests without the shell's application object get a bare context.
    std::optional<CAppContext> context;
    if (!HasAppContext())
        context.emplace();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
