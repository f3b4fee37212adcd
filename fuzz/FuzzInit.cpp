/*
 * Points the data, config and cache folders, the machine settings file and the lock folder into
 * one temporary folder, then makes the application and its names, then opens one profile batch
 * that lasts the whole run.
 */
#include "FuzzInit.h"
#include "Profile.h"
#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("VORNA_MACHINE_INI", (home.path() + QStringLiteral("/machine.ini")).toLocal8Bit());
    qputenv("VORNA_LOCK_DIR", home.path().toLocal8Bit());
    // Made after the environment is set, so the paths it resolves fall in the temporary folder.
    static QCoreApplication app(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Dorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorna"));
    // Never ended: every write stays in memory.
    static Profile::Batch batch;
    return 0;
}
