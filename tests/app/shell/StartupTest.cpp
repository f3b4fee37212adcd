#include "DbFixture.h"
#include "MainApp.h"
#include "OpenConnection.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QDir>
#include <QtCore/QFile>

// Start-up against the test's own machine-wide settings file.
class StartupTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        QDir(Paths::appDataFolder()).removeRecursively();
        m_ini = qEnvironmentVariable("VORNA_MACHINE_INI");
    }
    void TearDown() override
    {
        theApp.ReleaseConnection();
        QFile::remove(m_ini);
        ClearProfile();
    }
    void writeMachineIni(const QString& dir, int version)
    {
        QFile f(m_ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Settings]\nDirectory=%1\n[Application]\nVersione=%2\n").arg(dir).arg(version).toUtf8());
    }
    QString m_ini;
    QTemporaryDir m_dir;
};

TEST_F(StartupTest, OpensANewUserDatabaseFromTheInstalledTemplate)
{
    writeMachineIni(QStringLiteral(VORNA_BUILD_DIR), 542);
    MessageRecorder messages;
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(Profile::getString(keys::Settings, keys::Directory), QStringLiteral(VORNA_BUILD_DIR "/"));
    EXPECT_EQ(Profile::getInt(keys::Application, keys::Versione, 0), 542);
    EXPECT_TRUE(QFileInfo::exists(connection::userDatabasePath(Paths::appDataFolder())));
    EXPECT_TRUE(theApp.m_session.isOpen());
}

TEST_F(StartupTest, AMissingTemplateIsReportedAndNothingIsMade)
{
    writeMachineIni(m_dir.path() + "/no-install", 542);
    MessageRecorder messages;
    EXPECT_FALSE(theApp.InitInstance());
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Failed to open archive!")});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);
    EXPECT_FALSE(QFileInfo::exists(connection::userDatabasePath(Paths::appDataFolder())));
    EXPECT_FALSE(theApp.m_session.isOpen());
}

TEST_F(StartupTest, AnOlderMachineVersionDoesNotLowerTheProfile)
{
    Profile::writeInt(keys::Application, keys::Versione, 600);
    writeMachineIni(QStringLiteral(VORNA_BUILD_DIR), 542);
    MessageRecorder messages;
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_EQ(Profile::getInt(keys::Application, keys::Versione, 0), 600);
}
