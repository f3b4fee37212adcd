// The application's own database work: the schema upgrade at start and after a
// change of connection, its one-time migration, and the user's backups.
#include "MainApp.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "Migration.h"
#include "Paths.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Upgrade.h"
#include <QtCore/QDate>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

namespace {
// The modeless progress window of the migration; no events are processed
// while it runs, so each change is painted at once.
class MigrationWindow : public migration::Progress {
public:
    MigrationWindow()
    {
        // Without a QApplication there is no dialog and m_bar stays null, so paint does nothing
        // and migration runs without a window.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        m_dialog = std::make_unique<QDialog>(QApplication::activeWindow());
        m_dialog->setWindowTitle(QStringLiteral("Updating Database"));
        auto* layout = new QVBoxLayout(m_dialog.get());
        auto* text = new QLabel(QStringLiteral("Waiting please, we are speeding up the program..."));
        text->setAlignment(Qt::AlignCenter);
        m_bar = new QProgressBar;
        m_bar->setRange(1, 100);
        m_bar->setValue(1);
        m_bar->setTextVisible(false);
        layout->addWidget(text);
        layout->addWidget(m_bar);
        m_dialog->resize(380, 110);
        m_dialog->show();
        // Repainting directly is needed because the event loop does not run during migration, so
        // nothing else would draw the window.
        m_dialog->repaint();
    }
    ~MigrationWindow() override
    {
        if (m_dialog)
            m_dialog->hide();
    }
    // A position above 100 keeps the bar full: after setPosition(95), six calls to step leave
    // m_pos at 101 and the bar at 100.
    void setPosition(int pos) override
    {
        m_pos = pos;
        paint();
    }
    void step() override
    {
        ++m_pos;
        paint();
    }

private:
    void paint()
    {
        if (!m_bar)
            return;
        m_bar->setValue(std::min(m_pos, 100));
        m_bar->repaint();
    }
    std::unique_ptr<QDialog> m_dialog;
    QProgressBar* m_bar = nullptr;
    int m_pos = 1;
};

// Returns the file path of an SQLite connection and an empty string for a server connection, so
// that OnBackupDati checks for overwriting only with a file.
QString openDatabaseFile()
{
    const ConnectionString cs = ConnectionString::parse(theApp.m_dataSource.connectionString());
    return cs.dialect() == Dialect::SQLite ? cs.value(QStringLiteral("Data Source")) : QString();
}
}

QString CMainApp::UpgradeBackupPath()
{
    return Paths::userDataFolder() + QStringLiteral("/BackVorna17.db");
}

int CMainApp::UpgradeDatabase()
{
    upgrade::Hooks hooks;
    hooks.backupPath = UpgradeBackupPath();
    hooks.backup = [this](const QString& path) { return bool(BackupToFile(path)); };
    hooks.migrate = [this] { MigrateData(); };
    // A nonzero TypeConnection setting maps to Dialect(1); zero or a missing setting maps to
    // Dialect(0).
    const auto dialect = Dialect(Profile::getInt(keys::Settings, keys::TypeConnection, 0) ? 1 : 0);
    return upgrade::UpgradeDatabase(m_session, dialect, hooks);
}

// The window's scope ends before any warning, so the progress dialog is gone by then. Kept columns
// are listed comma-separated: "a" and "b" show as "a, b".
void CMainApp::MigrateData()
{
    QStringList kept;
    {
        MigrationWindow window;
        kept = migration::MigrateData(m_session, &window);
    }
    if (!kept.isEmpty())
        ShowMessage(QStringLiteral("Some item data could not be moved to the new tables, so these old columns "
                                   "of the items were kept: %1.").arg(kept.join(QStringLiteral(", "))),
                    MsgIcon::Warning);
}

upgrade::BackupResult CMainApp::BackupToFile(const QString& path)
{
    return upgrade::BackupToFile(m_session, path);
}

void CMainApp::OnBackupDati()
{
    // Dated, in the folder last used (else the documents folder), so backups
    // of several days stand side by side.
    const QString proposed = QStringLiteral("Vorna-%1.db").arg(QDate::currentDate().toString(Qt::ISODate));
    const QString path = GetSaveFileName(QApplication::activeWindow(), QStringLiteral("Save Data"), proposed,
                                         QStringLiteral("Vorna Database (*.db)"), QStringLiteral("db"));
    if (path.isEmpty())
        return;
    const QString open = openDatabaseFile();
    // The exists check comes first because canonicalFilePath is empty for a file that does not
    // exist yet, and two empty paths would compare equal.
    if (!open.isEmpty() && QFileInfo::exists(path)
        && QFileInfo(path).canonicalFilePath() == QFileInfo(open).canonicalFilePath()) {
        ShowMessage(QStringLiteral("The backup cannot be written over the database in use: choose another file."),
                    MsgIcon::Warning);
        return;
    }
    // The cursor is restored before either message box appears.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const upgrade::BackupResult made = BackupToFile(path);
    QGuiApplication::restoreOverrideCursor();
    if (made) {
        ShowMessage(QStringLiteral("Archive data successfully saved!"), MsgIcon::Information);
        return;
    }
    // Why it was not made, with the database's or the file's own words.
    const QString usual = QStringLiteral("It was not possible to save the data file!");
    QString text = usual;
    // The database's text is asked for with the usual sentence as its fallback. Only when that
    // fallback comes back unchanged is the reason line appended. Without a database error, the
    // file's own reason follows the usual sentence.
    if (made.database) {
        text = made.database->text(usual);
        if (text == usual && !made.database->reasonLine().isEmpty())
            text += u'\n' + made.database->reasonLine();
    } else if (!made.fileReason.isEmpty()) {
        text += u'\n' + made.fileReason;
    }
    ShowMessage(text, MsgIcon::Warning);
}
