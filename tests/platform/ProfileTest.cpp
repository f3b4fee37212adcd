#include "DbFixture.h"
#include "Profile.h"
#include <QtCore/QFile>
#include <QtCore/QSettings>

TEST(Profile, ABatchWritesTheFileOnceAtItsEndAndKeepsWhatCameBefore)
{
    ClearProfile();
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Dorvane", "Vorna").fileName();
    auto onDisk = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    Profile::writeString("Settings", "Before", "kept");
    EXPECT_TRUE(onDisk().contains("Before=kept"));   // a lone write reaches the file at once
    const quint64 stamp = Profile::changeStamp();
    {
        Profile::Batch batch;
        Profile::writeInt("List", "ColA", 10);
        {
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
    const QString after = onDisk();
    EXPECT_TRUE(after.contains("Before=kept"));
    EXPECT_TRUE(after.contains("ColA=10"));
    EXPECT_TRUE(after.contains("ColB=20"));
    ClearProfile();
}
