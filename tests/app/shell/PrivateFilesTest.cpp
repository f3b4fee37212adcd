#include "CompanyLogo.h"
#include "DbFixture.h"
#include "OpenConnection.h"
#include "Paths.h"
#include "Upgrade.h"
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <sys/stat.h>

namespace {
int modeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The usual mask of a desktop session, so that nothing is private by chance.
struct UsualMask {
    mode_t old = ::umask(022);
    ~UsualMask() { ::umask(old); }
};
}

// The per-user folder holds customers' names, phones and bank accounts: the
// folder is the user's alone, and so are the database, its backups and the logo.
TEST(PrivateFiles, TheUserFolderAndEverythingInItAreTheUsersAlone)
{
    UsualMask mask;
    QTemporaryDir home;
    const QString appData = home.path() + QStringLiteral("/share");
    const QString folder = appData + QStringLiteral("/Dorvane/Vorna");
    ASSERT_TRUE(Paths::ensureUserDataFolder(appData));
    EXPECT_EQ(modeOf(folder), 0700);
    // A folder and a database left open by an earlier version are closed at the next start.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
    ASSERT_EQ(modeOf(folder), 0755);
    ASSERT_TRUE(Paths::ensureUserDataFolder(appData));
    EXPECT_EQ(modeOf(folder), 0700);

    ASSERT_TRUE(connection::ensureUserDatabase(appData, QStringLiteral(VORNA_BUILD_DIR "/")));
    const QString db = connection::userDatabasePath(appData);
    EXPECT_EQ(modeOf(db), 0600);
    ASSERT_TRUE(QFile::setPermissions(db, QFileDevice::Permissions(0x6644)));
    ASSERT_TRUE(connection::ensureUserDatabase(appData, QStringLiteral(VORNA_BUILD_DIR "/")));
    EXPECT_EQ(modeOf(db), 0600);

    DataSource ds;
    Session s;
    ASSERT_TRUE(ds.openFromInitializationString(ConnectionString::sqlite(db)) && s.open(ds));
    Command c(s);
    ASSERT_TRUE(c.execute(QStringLiteral("INSERT INTO CliFor (RagSoc, IBAN) VALUES ('Rossi', 'IT60X0542811101000000123456')")));
    ASSERT_TRUE(QFileInfo::exists(db + QStringLiteral("-wal")));
    EXPECT_EQ(modeOf(db + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(modeOf(db + QStringLiteral("-shm")), 0600);

    // Backups, in the per-user folder (before an upgrade) or wherever the user saves one.
    for (const QString& backup : {folder + QStringLiteral("/BackVorna17.db"), home.path() + QStringLiteral("/Vorna-2026-12-14.db")}) {
        ASSERT_TRUE(upgrade::BackupToFile(s, backup)) << backup.toStdString();
        EXPECT_EQ(modeOf(backup), 0600) << backup.toStdString();
    }
    s.close();
    ds.close();

    QImage logo(20, 12, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(CompanyLogo::save(logo));
    EXPECT_EQ(modeOf(CompanyLogo::path()), 0600);
    EXPECT_EQ(modeOf(Paths::userDataFolder()), 0700);
}
