/*
 * Tests the Profile settings store against the settings file it keeps on disk. Writes show up in
 * reads and move changeStamp at once, but while a Profile::Batch is alive the file is written only
 * when the outermost batch is destroyed. A change made to the file by another program is picked up
 * on a watcher thread, so the tests poll the stamp. A write that matches the value already held
 * leaves the file alone, and the tests spot any write by a change of the file's inode.
 */
#include "DbFixture.h"
#include "Profile.h"
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtTest/QTest>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

TEST(Profile, ABatchWritesTheFileOnceAtItsEndAndKeepsWhatCameBefore)
{
    // Start from an empty store so keys left by another test cannot satisfy or spoil the
    // contains() checks.
    ClearProfile();
    // Same path QSettings uses for a native user-scope file, so the tests can read the raw text
    // the store wrote.
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Dorvane", "Vorna").fileName();
    // Yields an empty string when the file cannot be opened, so a missing file fails every
    // positive contains() check.
    auto onDisk = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    Profile::writeString("Settings", "Before", "kept");
    EXPECT_TRUE(onDisk().contains("Before=kept"));   // a lone write reaches the file at once
    // Taken before the batch so the check inside it shows the stamp moves even though nothing
    // reaches the disk.
    const quint64 stamp = Profile::changeStamp();
    {
        Profile::Batch batch;
        Profile::writeInt("List", "ColA", 10);
        {
            // The inner batch ends first; its end must not flush, which the ColB check below
            // relies on.
            Profile::Batch inner;
            Profile::writeInt("List", "ColB", 20);
        }
        // Seen at once by readers, on disk only when the outermost batch ends.
        EXPECT_EQ(Profile::getInt("List", "ColA", 0), 10);
        EXPECT_EQ(Profile::getInt("List", "ColB", 0), 20);
        EXPECT_NE(Profile::changeStamp(), stamp);
        const QString during = onDisk();
        EXPECT_TRUE(during.contains("Before=kept"));
        EXPECT_FALSE(during.contains("ColA"));
        EXPECT_FALSE(during.contains("ColB"));
    }
    // The outer batch's destructor has just run, so its single write must hold both batched keys
    // and the earlier one.
    const QString after = onDisk();
    EXPECT_TRUE(after.contains("Before=kept"));
    EXPECT_TRUE(after.contains("ColA=10"));
    EXPECT_TRUE(after.contains("ColB=20"));
    ClearProfile();
}

// Another program's change of the settings file is noticed without anyone
// telling: each time, also when the file is replaced or removed.
TEST(Profile, AChangeOfTheFileByAnotherProgramMovesTheStampEachTime)
{
    ClearProfile();
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Dorvane", "Vorna").fileName();
    Profile::writeString("Azienda", "RagSoc", "Ours");
    // Returns whether the stamp left the given value within 60 seconds. The Qt polling macro
    // returns early on timeout, so it sits in a void lambda called at once, and moved still
    // reports the outcome.
    const auto moved = [](quint64 before) {
        quint64 now = before;
        // A moment later, on a thread of the watcher's own: wait for it.
        [&] { QTRY_VERIFY_WITH_TIMEOUT((now = Profile::changeStamp()) != before, 60000); }();
        return now != before;
    };
    // what labels the trace, change edits the file behind the store's back, and name is the RagSoc
    // value expected after it (empty once the file is gone).
    struct Step {
        const char* what;
        std::function<void()> change;
        QString name;
    } steps[] = {
        {"rewritten in place",
         [&] {
             QFile f(file);
             // An ASSERT inside the lambda leaves only the lambda, so the loop still goes on to
             // check the stamp.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("[Azienda]\nRagSoc=Theirs\n");
         },
         "Theirs"},
        {"replaced by another file",
         [&] {
             QFile f(file + ".new");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Azienda]\nRagSoc=Replaced\n");
             f.close();
             // rename swaps in a file with a new inode, so the watcher has to follow the path and
             // not the old file.
             ASSERT_EQ(::rename(QFile::encodeName(file + ".new"), QFile::encodeName(file)), 0);
         },
         "Replaced"},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(file)); }, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Read again for each step, because the previous step already moved the stamp.
        const quint64 before = Profile::changeStamp();
        s.change();
        EXPECT_TRUE(moved(before));
        // The read reflects the new content, so noticing a change also reloads the values.
        EXPECT_EQ(Profile::getString("Azienda", "RagSoc"), s.name);
    }
}

// A write of the value the file holds already leaves the file alone (the
// start-up writes several such); any other value, or a new key, is written.
TEST(Profile, AWriteThatChangesNothingLeavesTheFileAlone)
{
    ClearProfile();
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Dorvane", "Vorna").fileName();
    // Returns 0 when stat fails; the assertion below uses that to make sure the file exists.
    const auto inode = [&] {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    };
    Profile::writeString("Settings", "Connection", "Provider=SQLite;Data Source=a.db");
    Profile::writeInt("Settings", "TypeConnection", 0);
    const quint64 first = inode();
    ASSERT_NE(first, 0u);
    // Same text and number as before, so the inode must stay the same.
    Profile::writeString("Settings", "Connection", "Provider=SQLite;Data Source=a.db");
    Profile::writeInt("Settings", "TypeConnection", 0);
    EXPECT_EQ(inode(), first);
    struct Case { const char* key; QString text; int number; bool isText; };
    // Each entry holds a different text, a different number, or a key not yet present whose value
    // is empty or zero, and each must replace the file.
    const Case changes[] = {{"Connection", "Provider=SQLite;Data Source=b.db", 0, true},
                            {"TypeConnection", {}, 1, false},
                            {"Empty", QString(), 0, true},   // a new key, even empty
                            {"Zero", {}, 0, false}};
    for (const Case& c : changes) {
        // Read before every write, since each expected write gives the file a new inode.
        const quint64 before = inode();
        if (c.isText)
            Profile::writeString("Settings", c.key, c.text);
        else
            Profile::writeInt("Settings", c.key, c.number);
        EXPECT_NE(inode(), before) << c.key;
    }
    EXPECT_EQ(Profile::getString("Settings", "Connection"), QStringLiteral("Provider=SQLite;Data Source=b.db"));
    EXPECT_EQ(Profile::getInt("Settings", "TypeConnection", -1), 1);
    // An empty value written under a new key is still stored as a present key.
    EXPECT_TRUE(Profile::contains("Settings", "Empty"));
    ClearProfile();
}
