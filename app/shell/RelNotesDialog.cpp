#include "RelNotesDialog.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

CRelNotesDialog::CRelNotesDialog(QWidget* parent) : QDialog(parent)
{
    auto* top = new QVBoxLayout(this);
    m_richNotes = new QTextBrowser(this);
    m_richNotes->setObjectName(QStringLiteral("notes"));
    m_richNotes->setReadOnly(true);
    m_richNotes->setOpenExternalLinks(true);
    top->addWidget(m_richNotes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    top->addWidget(buttons);
    resize(650, 470);
    OnInitDialog();
}

QString CRelNotesDialog::NotesFile()
{
    const QString dir = Profile::getString(keys::Settings, keys::Directory);
    if (dir.isEmpty())
        return {};
    return dir + (dir.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("RelNotes.html");
}

bool CRelNotesDialog::OnInitDialog()
{
    setWindowTitle(QStringLiteral("Updates Vorna"));
    const QString file = NotesFile();
    if (file.isEmpty())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowMessage(QFileInfo::exists(file) ? QStringLiteral("%1 cannot be opened.").arg(file)
                                            : QStringLiteral("%1 was not found.").arg(file),
                    MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    }
    m_richNotes->setHtml(QString::fromUtf8(f.readAll()));
    return true;
}

void CRelNotesDialog::ShowReleaseNotes(QWidget* parent)
{
    CRelNotesDialog dlg(parent);
    dlg.exec();
}
