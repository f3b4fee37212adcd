/*
 * Lets the user point the program either at an SQLite file or at a database on a PostgreSQL
 * server, and stores the resulting connection string only after conndata::prove accepts it. The
 * two radio buttons go through SetMode, which enables one group of entries and dims the other;
 * m_nMode then decides which builder BuildConnectionString uses and whether OnSave first asks for
 * a file. The database combo asks FillDatabaseList to refill it from the server, using the login
 * as currently typed, each time it drops down. The install button builds a new database on that
 * server from a template found in the configured directory. Every server round trip runs under
 * WaitCursor, and its failures reach the user through ShowMessage or ShowOleDbError.
 */
#include "ConnDataDlg.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "NewServerDatabase.h"
#include "OpenConnection.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include "WebLinks.h"
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// The wait cursor for the length of a server round trip.
struct WaitCursor {
    // Each constructor pushes one override cursor and each destructor pops it. The scoped blocks
    // below therefore restore the normal cursor before any message box appears.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// An empty host is shown as localhost. The port is appended only when it is positive and differs
// from conndata::kDefaultPort: host "db1" with the default port gives "db1", and with any other
// positive port p it gives "db1:p".
QString serverDisplayName(const conndata::ServerLogin& login)
{
    const QString host = login.host.isEmpty() ? QStringLiteral("localhost") : login.host;
    return login.port > 0 && login.port != conndata::kDefaultPort ? host + u':' + QString::number(login.port)
                                                                  : host;
}
}

// Starts empty, so OnOpenFile falls back to GetOpenFileName until some code assigns a chooser.
CConnDataDlg::FileChooser CConnDataDlg::s_chooseFile;

// With no hook set, the list always opens. A hook that returns false, as FillDatabaseList does
// when the server cannot be read, keeps it closed.
void CDatabaseCombo::showPopup()
{
    if (m_beforePopup && !m_beforePopup())
        return;
    QComboBox::showPopup();
}

CConnDataDlg::CConnDataDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Connection to Database"));
    auto* top = new QVBoxLayout(this);

    m_radioFile = new QRadioButton(QStringLiteral("Connection to &file (SQLite)"), this);
    m_radioFile->setObjectName(QStringLiteral("radioFile"));
    top->addWidget(m_radioFile);
    auto* fileRow = new QHBoxLayout;
    m_btnOpen = new QPushButton(QStringLiteral("&Open..."), this);
    m_btnOpen->setObjectName(QStringLiteral("btnOpen"));
    m_filePath = new QLabel(this);
    m_filePath->setObjectName(QStringLiteral("filePath"));
    m_filePath->setMinimumWidth(320);
    m_filePath->setFrameShape(QFrame::StyledPanel);
    m_filePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileRow->addSpacing(20);
    fileRow->addWidget(m_btnOpen);
    fileRow->addWidget(m_filePath, 1);
    top->addLayout(fileRow);

    m_radioServer = new QRadioButton(QStringLiteral("Connection to &PostgreSQL server"), this);
    m_radioServer->setObjectName(QStringLiteral("radioServer"));
    top->addWidget(m_radioServer);

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 20);
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("server"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    // The range keeps the port between 1 and 65535, so ServerLogin never returns a port of zero.
    m_port->setRange(1, 65535);
    m_port->setValue(conndata::kDefaultPort);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("user"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_database = new CDatabaseCombo(this);
    m_database->setObjectName(QStringLiteral("database"));
    // Editable, so the user can type a name that is not on the server yet, as the install button
    // needs. NoInsert keeps typed names out of the item list.
    m_database->setEditable(true);
    m_database->setInsertPolicy(QComboBox::NoInsert);
    m_database->m_beforePopup = [this] { return FillDatabaseList(); };
    m_btnInstall = new QToolButton(this);
    m_btnInstall->setObjectName(QStringLiteral("btnInstall"));
    m_btnInstall->setAutoRaise(true);
    m_btnInstall->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_btnInstall->setToolTip(QStringLiteral("Install new empty Vorna Database on Server"));

    // The two arrays are index-aligned: row i holds label i in column 1 and field i in column 2.
    // m_labels keeps the labels so that SetMode can dim them too.
    const char* labels[] = {"&Server", "Po&rt", "&User", "Pass&word", "&Database"};
    QWidget* fields[] = {m_server, m_port, m_user, m_password, m_database};
    for (int i = 0; i < 5; ++i) {
        m_labels[i] = new QLabel(QLatin1String(labels[i]), this);
        m_labels[i]->setBuddy(fields[i]);
        grid->addWidget(m_labels[i], i, 1);
        grid->addWidget(fields[i], i, 2);
    }
    // Column 3 of row 4 puts the install button beside the database field it reads its name from.
    grid->addWidget(m_btnInstall, 4, 3, Qt::AlignTop);
    top->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    auto* advanced = buttons->addButton(QStringLiteral("&Advanced"), QDialogButtonBox::ActionRole);
    advanced->setObjectName(QStringLiteral("btnAdvanced"));
    auto* save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("btnSave"));
    save->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("btnHelp"));
    top->addWidget(buttons);

    connect(m_radioFile, &QRadioButton::toggled, this, [this](bool on) { if (on) SetMode(ModeFile); });
    connect(m_radioServer, &QRadioButton::toggled, this, [this](bool on) { if (on) SetMode(ModeServer); });
    connect(m_btnOpen, &QPushButton::clicked, this, &CConnDataDlg::OnOpenFile);
    connect(m_btnInstall, &QToolButton::clicked, this, &CConnDataDlg::OnInstallDatabase);
    // ResultAdvanced (4) lies outside QDialog's Accepted and Rejected values, so the caller can
    // tell this exit apart. Nothing is proved or saved on this path.
    connect(advanced, &QPushButton::clicked, this, [this] { done(ResultAdvanced); });
    connect(save, &QPushButton::clicked, this, &CConnDataDlg::OnSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CConnDataDlg::OnHelp);

    // File mode with empty entries until the caller shows a connection.
    m_radioFile->setChecked(true);
    SetMode(ModeFile);
}

// A string with no provider leaves every entry as it was. An SQLite string sets only the file
// path, so the server entries keep their earlier values, and any other dialect fills the server
// entries.
void CConnDataDlg::LoadConnection(const QString& connectionString)
{
    const ConnectionString cs = ConnectionString::parse(connectionString);
    if (cs.provider().isEmpty())
        return;
    if (cs.dialect() == Dialect::SQLite) {
        m_filePath->setText(cs.value(QStringLiteral("Data Source")));
        m_radioFile->setChecked(true);
        SetMode(ModeFile);
        return;
    }
    m_server->setText(cs.value(QStringLiteral("Host")));
    bool ok = false;
    // A missing, non-numeric or non-positive port falls back to the default: "Port=abc" gives
    // kDefaultPort. A value above 65535 is clamped by the spin box.
    const int port = cs.value(QStringLiteral("Port")).toInt(&ok);
    m_port->setValue(ok && port > 0 ? port : conndata::kDefaultPort);
    m_user->setText(cs.value(QStringLiteral("User ID")));
    m_password->setText(cs.value(QStringLiteral("Password")));
    m_database->setEditText(cs.value(QStringLiteral("Database")));
    m_radioServer->setChecked(true);
    SetMode(ModeServer);
}

// File mode enables Open and the path and dims every server widget and label; server mode does the
// reverse. The stored m_nMode is what BuildConnectionString and OnSave read later.
void CConnDataDlg::SetMode(int mode)
{
    m_nMode = mode;
    const bool file = mode == ModeFile;
    m_btnOpen->setEnabled(file);
    m_filePath->setEnabled(file);
    for (QWidget* w : {static_cast<QWidget*>(m_server), static_cast<QWidget*>(m_port),
                       static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password),
                       static_cast<QWidget*>(m_database), static_cast<QWidget*>(m_btnInstall)})
        w->setEnabled(!file);
    for (QLabel* l : m_labels)
        l->setEnabled(!file);
}

conndata::ServerLogin CConnDataDlg::ServerLogin() const
{
    // Only the host is trimmed. User and password are passed exactly as typed, including any
    // spaces.
    return {m_server->text().trimmed(), m_port->value(), m_user->text(), m_password->text()};
}

QString CConnDataDlg::BuildConnectionString() const
{
    // The file path is used as shown, which is always absolute after OnOpenFile. In server mode
    // the database name is trimmed.
    if (m_nMode == ModeFile)
        return conndata::fileString(m_filePath->text());
    return conndata::serverString(ServerLogin(), m_database->currentText().trimmed());
}

void CConnDataDlg::OnOpenFile()
{
    // Beside the file shown, else where the user last chose a file, else the documents folder.
    const QString shown = m_filePath->text();
    // If the shown file is "/data/a.db" and /data still exists, the chooser starts in "/data". An
    // empty path or a vanished folder falls back to StartPath().
    const QString start = !shown.isEmpty() && QFileInfo(QFileInfo(shown).absolutePath()).isDir()
        ? QFileInfo(shown).absolutePath()
        : StartPath();
    QString file;
    // The injected chooser's answer is also passed to RememberFolder, which the GetOpenFileName
    // branch does not call here.
    if (s_chooseFile) {
        file = s_chooseFile(this, start);
        RememberFolder(file);
    } else {
        file = GetOpenFileName(this, QStringLiteral("Selezione File Database"), start,
                               QStringLiteral("Vorna database (*.db);;All files (*)"));
    }
    // A cancelled choice returns an empty string and leaves the shown path unchanged.
    if (!file.isEmpty())
        m_filePath->setText(QFileInfo(file).absoluteFilePath());
}

// The steps run in order: check that a file was chosen, prove the string, then save, then close.
// Only Proof::Ok reaches saveMyConnection, and the dialog stays open after any failure.
void CConnDataDlg::OnSave()
{
    if (m_nMode == ModeFile && m_filePath->text().trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("No database file was chosen: choose it with \"Open...\" first."),
                    MsgIcon::Information, MsgButtons::Ok, this);
        m_btnOpen->setFocus();
        return;
    }
    const QString cs = BuildConnectionString();
    QString error;
    conndata::Proof proof;
    {
        WaitCursor wait;
        proof = conndata::prove(cs, &error);
    }
    if (proof != conndata::Proof::Ok) {
        // Nothing is saved: MyConnection keeps its value and the entries stay.
        QString text = LoadString(IDS_FAILED_OPEN_ARCHIVE);
        if (proof == conndata::Proof::ProbeFailed)
            text += QStringLiteral("\n\nThe database does not hold the tables of this program.");
        if (!error.trimmed().isEmpty())
            text += QStringLiteral("\n\n") + error.trimmed();
        ShowMessage(text, MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    // The connection proved good but could not be stored, so the dialog stays open with its
    // entries intact.
    if (!connection::saveMyConnection(cs)) {
        ShowMessage(QStringLiteral("The connection data cannot be saved: the password store does not answer."),
                    MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    accept();
}

void CConnDataDlg::OnHelp()
{
    OpenWebAddress(WebAddress(WebLink::ManualConnection));
}

void CConnDataDlg::ShowOleDbError(const QString& what, const QString& error)
{
    // Blank or whitespace-only engine text is replaced by "Unknown error!".
    const QString server = error.trimmed().isEmpty() ? QStringLiteral("Unknown error!") : error.trimmed();
    ShowMessage(what + QStringLiteral("\n\nThe server said: ") + server, MsgIcon::Error, MsgButtons::Ok, this);
}

// The list is cleared before the query, so a failed read leaves it empty and, by returning false,
// keeps the popup closed. On success the first name is selected, which replaces the edit text with
// that name.
bool CConnDataDlg::FillDatabaseList()
{
    QStringList names;
    QString error;
    bool ok;
    {
        WaitCursor wait;
        m_database->clear();
        ok = conndata::listDatabases(ServerLogin(), &names, &error);
    }
    if (!ok) {
        ShowOleDbError(QStringLiteral("The list of databases could not be read from the server %1.")
                           .arg(serverDisplayName(ServerLogin())),
                       error);
        return false;
    }
    m_database->addItems(names);
    if (!names.isEmpty())
        m_database->setCurrentIndex(0);
    return true;
}

void CConnDataDlg::OnInstallDatabase()
{
    // Without a configured directory there is no template path, and the method returns without any
    // message.
    const QString dir = Profile::getString(keys::Settings, keys::Directory);
    if (dir.isEmpty())
        return;
    const conndata::ServerLogin login = ServerLogin();
    const QString name = m_database->currentText().trimmed();
    newdb::BuildResult r;
    {
        WaitCursor wait;
        // The builder receives the name as trimmed and reports an empty one as NoName, which the
        // switch below turns into a prompt.
        r = newdb::buildServerDatabase(connection::templatePath(dir), login, name);
    }
    const QString caption = QStringLiteral("Vorna");
    switch (r.status) {
    case newdb::BuildResult::NoTemplate:
        return;   // an install without its template: nothing to build from
    case newdb::BuildResult::NoName:
        ShowMessage(QStringLiteral("Type the name of the new database."), MsgIcon::Warning, MsgButtons::Ok, this);
        m_database->setFocus();
        return;
    case newdb::BuildResult::NameTaken:
        ShowMessage(QStringLiteral("A database named %1 already exists on %2: nothing was created. "
                                   "Type another name for the new database.")
                        .arg(name, serverDisplayName(login)),
                    MsgIcon::Warning, MsgButtons::Ok, this);
        m_database->setFocus();
        return;
    case newdb::BuildResult::VersionError:
        // Without its version the database cannot be upgraded: it was not kept.
        ShowMessage(QStringLiteral("Error importing: %1").arg(r.error), MsgIcon::Information, MsgButtons::Ok, this,
                    caption);
        return;
    case newdb::BuildResult::TemplateError:
    case newdb::BuildResult::ServerError:
        ShowOleDbError(QStringLiteral("The database %1 could not be created on %2.").arg(name, serverDisplayName(login)),
                       r.error);
        return;
    case newdb::BuildResult::Created:
        break;
    }
    // Each statement that failed to import gets its own message box before the success message:
    // three failures mean three boxes, then the success box.
    for (const QString& statement : std::as_const(r.failedImports))
        ShowMessage(QStringLiteral("Error importing: %1").arg(statement), MsgIcon::Information, MsgButtons::Ok,
                    this, caption);
    ShowMessage(QStringLiteral("Database %1 on %2 successfully created!").arg(name, serverDisplayName(login)),
                MsgIcon::Information, MsgButtons::Ok, this, caption);
}
