#include "DbFixture.h"
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <csignal>

// A log-out sends SIGTERM (Ctrl+C in a terminal SIGINT): the real program,
// run as a child, must end as File -> Exit does, with its profile written and
// its database closed.
TEST(Shutdown, ASignalClosesTheProgramAsExitDoes)
{
    struct Case { int signal; bool wizard; const char* name; };
    const Case cases[] = {
        {SIGTERM, false, "SIGTERM on the main window"},
        {SIGINT, false, "SIGINT on the main window"},
        {SIGTERM, true, "SIGTERM while the first-run wizard is open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString config = home.path() + QStringLiteral("/config");
        const QString profile = config + QStringLiteral("/Dorvane/Vorna.conf");
        if (!c.wizard) {
            QSettings s(profile, QSettings::IniFormat);
            s.setValue(QStringLiteral("Azienda/RagSoc"), QStringLiteral("Shop"));
        }
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("VORNA_LOCK_DIR"), home.path());
        env.insert(QStringLiteral("VORNA_MACHINE_INI"), QStringLiteral(VORNA_BUILD_DIR "/machine.ini"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(VORNA_BUILD_DIR "/vorna"), {QStringLiteral("--nosplash")});
        ASSERT_TRUE(program.waitForStarted());

        // Running once its database is open (the -wal file stands while it is).
        const QString db = home.path() + QStringLiteral("/data/Dorvane/Vorna/Vorna.db");
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(db + QStringLiteral("-wal")) && waited.elapsed() < 120000
               && program.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(db + QStringLiteral("-wal")));
        // Aimed at its event loop, or its wizard's; on a busy machine the
        // signal may come earlier in the start, which must end it as well.
        QThread::msleep(500);
        ::kill(pid_t(program.processId()), c.signal);
        ASSERT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);

        EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral("-shm")));
        // The frame wrote its placement and show state as it closed.
        QSettings written(profile, QSettings::IniFormat);
        for (const char* key : {"Settings/Left", "Settings/Bottom", "Settings/Style", "Settings/FindBarcode"})
            EXPECT_TRUE(written.contains(QLatin1String(key))) << key;
        EXPECT_EQ(written.value(QStringLiteral("Azienda/RagSoc")).toString(), c.wizard ? QString() : QStringLiteral("Shop"));
    }
}
