/*
 * Drives the application's backup command and its start-up version check on a live connection,
 * with file dialogs and message boxes answered by scripted handlers. FileAnswer installs a dialog
 * handler that records each request and hands back queued paths, and restores the previous handler
 * when destroyed. AppOnDatabase opens theApp's data source and session on a fresh TestDatabase and
 * releases the connection when it goes. The backup tests check the dialog's caption and proposed
 * path, the messages shown and the file left on disk. StartupUpgradeTest writes a machine settings
 * file, stamps a schema version into the database, then runs InitInstance again to see how
 * start-up ends.
 */
#include "DbFixture.h"
#include "FileDialog.h"
#include "MainApp.h"
#include "OpenConnection.h"
#include "Schema.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QDir>
#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

namespace {
// Answers the file dialogs with the given paths in turn, then cancels.
class FileAnswer {
public:
    // The lambda captures the path list by value, so the handler keeps answering after the
    // constructor's argument is gone, and it captures this because requests lives in the object.
    // The nth request (counting from 1) gets paths[n-1]; any request past the list gets an empty
    // string, which the dialog's caller sees as a cancel. Example: with one path, the first dialog
    // receives it and a second dialog is cancelled.
    explicit FileAnswer(QStringList paths)
    {
        m_old = SetFileDialogHandler([this, paths](const FileDialogRequest& r) {
            requests.push_back(r);
            return requests.size() <= size_t(paths.size()) ? paths[qsizetype(requests.size()) - 1] : QString();
        });
    }
    // A single path is the one-element list: the first dialog gets it, every later one is
    // cancelled.
    explicit FileAnswer(const QString& path) : FileAnswer(QStringList{path}) {}
    // Puts back the handler that was in place before, so scripted answers never reach dialogs
    // after this object's scope ends.
    ~FileAnswer() { SetFileDialogHandler(m_old); }
    // Every request the handler received, in the order the dialogs asked; the tests read caption
    // and initialPath from it.
    std::vector<FileDialogRequest> requests;

private:
    // The handler that was installed before this one, kept only so the destructor can restore it.
    FileDialogHandler m_old;
};

class AppOnDatabase {
public:
    // The data source is opened from the test database's connection string first, because the
    // session is opened on that source.
    explicit AppOnDatabase(Engine e) : db(e)
    {
        EXPECT_TRUE(theApp.m_dataSource.openFromInitializationString(db.connectionString()));
        EXPECT_TRUE(theApp.m_session.open(theApp.m_dataSource));
    }
    // Releases theApp's connection so the next test starts without one; db is destroyed after this
    // body, since members outlive the destructor body.
    ~AppOnDatabase() { theApp.ReleaseConnection(); }
    TestDatabase db;
};
}

TEST(BackupCommand, SavesACopyAndSaysSo)
{
    AppOnDatabase app(Engine::SQLite);
    QTemporaryDir dir;
    // A name with an apostrophe and a space and no extension: the last check expects the saved
    // file at this path with .db appended.
    const QString path = dir.path() + "/O'Brien's shop";   // no extension typed
    FileAnswer answer(path);
    MessageRecorder messages;
    // Runs the backup command as the menu would, with the dialog and messages answered by the
    // objects above.
    theApp.OnBackupDati();
    ASSERT_EQ(answer.requests.size(), 1u);
    EXPECT_EQ(answer.requests[0].caption, QStringLiteral("Save Data"));
    // Exactly one message, the success: nothing existed at the path, so no replace question is
    // asked.
    EXPECT_EQ(messages.texts(), QStringList{"Archive data successfully saved!"});
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Information);
    EXPECT_TRUE(QFileInfo(path + ".db").isFile());
}

TEST(BackupCommand, ProposesADatedNameInTheDocumentsOrTheFolderLastUsed)
{
    // Clears the profile so no folder is remembered from earlier use and the proposal falls back
    // to the documents folder.
    ClearProfile();
    AppOnDatabase app(Engine::SQLite);
    // The proposed name carries today's date in ISO form (year-month-day) followed by .db.
    const QString dated = QStringLiteral("Vorna-%1.db").arg(QDate::currentDate().toString(Qt::ISODate));
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Mirrors the fallback expected of the command when the platform's documents location is not
    // an existing folder.
    if (!QFileInfo(documents).isDir())
        documents = QDir::homePath();   // an account without a documents folder
    QTemporaryDir dir;
    {
        // Answers with the dated name inside a temporary folder, so the second run's expectations
        // can point there.
        FileAnswer answer(dir.path() + "/" + dated);
        MessageRecorder messages;
        theApp.OnBackupDati();
        ASSERT_EQ(answer.requests.size(), 1u);
        // Never the program's working folder.
        EXPECT_EQ(answer.requests[0].initialPath, QDir(documents).filePath(dated));
    }
    // The next dialog, of any kind, starts where this file was chosen.
    FileAnswer answer(QString{});
    // With the empty answer this backup dialog is cancelled, but its request still records the
    // path it proposed: now the file chosen in the first run.
    theApp.OnBackupDati();
    // An unrelated open dialog, also cancelled, shows the remembered place is shared by dialogs of
    // any kind; it starts at the folder rather than the file.
    EXPECT_EQ(GetOpenFileName(nullptr, "Logo", {}, "*.png"), QString());
    ASSERT_EQ(answer.requests.size(), 2u);
    EXPECT_EQ(answer.requests[0].initialPath, QDir(dir.path()).filePath(dated));
    EXPECT_EQ(answer.requests[1].initialPath, dir.path());
    // Cleared again so the remembered folder does not reach other tests.
    ClearProfile();
}

TEST(BackupCommand, RefusesTheOpenDatabaseAndDoesNothingOnCancel)
{
    AppOnDatabase app(Engine::SQLite);
    {
        // Chooses the very file the open SQLite database is stored in.
        FileAnswer answer(app.db.sqliteFile());
        MessageRecorder messages;
        theApp.OnBackupDati();
        ASSERT_EQ(messages.messages.size(), 2u);   // the chooser's question, then the refusal
        // The refusal is a warning whose text says the database is in use.
        EXPECT_EQ(messages.messages[1].icon, MsgIcon::Warning);
        EXPECT_TRUE(messages.texts()[1].contains("database in use"));
    }
    Command c(theApp.m_session);
    // An insert that still succeeds shows the refused backup left the session open and writable.
    ASSERT_TRUE(c.execute("INSERT INTO CliFor (RagSoc) VALUES ('still here')"));
    FileAnswer cancel(QString{});
    MessageRecorder messages;
    theApp.OnBackupDati();
    // A cancelled dialog shows no message at all.
    EXPECT_TRUE(messages.messages.empty());
}

TEST(BackupCommand, TheReplaceQuestionNamesTheFileWithItsSuffix)
{
    AppOnDatabase app(Engine::SQLite);
    QTemporaryDir dir;
    const QString typed = dir.path() + "/shop";
    QFile old(typed + ".db");
    // Writes a 15-byte placeholder at the .db name so the command must ask before replacing; its
    // size later tells whether it was overwritten.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older backup");
    old.close();
    // The question names the file with the suffix the command adds, not the name as typed.
    const QString question = "shop.db already exists.\nDo you want to replace it?";
    {
        // No: back to the chooser, which starts at that file; then cancel.
        FileAnswer answer(typed);
        MessageRecorder messages;
        // Answers No to the replace question.
        messages.answer(IDNO);
        theApp.OnBackupDati();
        EXPECT_EQ(messages.texts(), QStringList{question});
        ASSERT_EQ(answer.requests.size(), 2u);
        // The chooser shown again starts at the existing file, suffix included.
        EXPECT_EQ(answer.requests[1].initialPath, typed + ".db");
        // Still 15 bytes: answering No left the older backup untouched.
        EXPECT_EQ(QFileInfo(typed + ".db").size(), 15);
    }
    // No answer is set this time; the recorder's default lets the replacement go ahead, as the
    // success message expected below shows.
    FileAnswer answer(typed);
    MessageRecorder messages;
    theApp.OnBackupDati();
    EXPECT_EQ(messages.texts(), QStringList({question, "Archive data successfully saved!"}));
    // Larger than 15 bytes, so the database copy replaced the placeholder.
    EXPECT_GT(QFileInfo(typed + ".db").size(), 15);
    // Nothing is written under the bare typed name.
    EXPECT_FALSE(QFileInfo::exists(typed));
}

TEST(BackupCommand, OnTheServerReportsFailureAndLeavesNoFile)
{
    // With a PostgreSQL connection the command cannot produce the file: it reports failure and
    // leaves nothing at the chosen path.
    AppOnDatabase app(Engine::PostgreSQL);
    QTemporaryDir dir;
    FileAnswer answer(dir.path() + "/server.db");
    MessageRecorder messages;
    theApp.OnBackupDati();
    EXPECT_EQ(messages.texts(), QStringList{"It was not possible to save the data file!"});
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/server.db"));
}

// Start-up on a database that the upgrade cannot bring to the current version.
class StartupUpgradeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearProfile();
        // Removes the application data folder so each start-up runs as on an account that has
        // never used the program.
        QDir(Paths::appDataFolder()).removeRecursively();
        // The machine settings file's path comes from an environment variable; it is truncated so
        // no older keys remain, and its Directory points at the build folder.
        QFile f(qEnvironmentVariable("VORNA_MACHINE_INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Settings]\nDirectory=" VORNA_BUILD_DIR "\n");
    }
    void TearDown() override
    {
        // Closes whatever InitInstance opened and clears the download hook a test may have set, so
        // the next test starts with neither.
        theApp.ReleaseConnection();
        theApp.m_downloadSetup = nullptr;
        ClearProfile();
    }
    // Runs one start-up to create and open the database, overwrites its version stamp, then
    // releases the connection so the test's own InitInstance meets that version when it opens.
    void setVersion(int v)
    {
        {
            // Messages from this first start are recorded and dropped, so they do not reach the
            // test's own recorder.
            MessageRecorder quiet;
            ASSERT_TRUE(theApp.InitInstance());
        }
        Command c(theApp.m_session);
        ASSERT_TRUE(c.execute(QStringLiteral("UPDATE Informazioni SET Versione = %1").arg(v)));
        theApp.ReleaseConnection();
    }
};

TEST_F(StartupUpgradeTest, ANewerDatabaseEndsTheStartWhateverTheAnswer)
{
    // One past the current schema version: a database written by a newer program.
    setVersion(schema::kCurrentVersion + 1);
    // Both answers to the single yes/no question must end the start; only Yes calls the download
    // hook.
    for (int answer : {IDYES, IDNO}) {
        int offers = 0;
        // Counts the calls and reports the download as done, so even a successful download does
        // not let the start go on.
        theApp.m_downloadSetup = [&] { ++offers; return true; };
        MessageRecorder messages;
        messages.answer(answer);
        EXPECT_FALSE(theApp.InitInstance());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(offers, answer == IDYES ? 1 : 0);
        // The session is closed after each refused start.
        EXPECT_FALSE(theApp.m_session.isOpen());
    }
}

TEST_F(StartupUpgradeTest, AFailedUpgradeEndsTheStartWithItsMessage)
{
    setVersion(17);   // step 17 meets columns that already exist
    MessageRecorder messages;
    // Start-up fails and the upgrade error is the only message shown.
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(messages.texts(),
              QStringList{"Error updating the database to the current version of the program, it can not continue!"});
    EXPECT_FALSE(theApp.m_session.isOpen());
}
