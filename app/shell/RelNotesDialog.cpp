#include "RelNotesDialog.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Release notes are a few pages of text.
constexpr qint64 kMaxNotesBytes = 4 * 1024 * 1024;
}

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
    auto refuse = [&](const QString& text) {
        ShowMessage(text.arg(file), MsgIcon::Warning, MsgButtons::Ok, this);
        return false;
    };
    // Opened without waiting (a FIFO with no writer would block for good) and
    // read only when it is a regular file of a size release notes can have.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(errno == ENOENT ? QStringLiteral("%1 was not found.") : QStringLiteral("%1 cannot be opened."));
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("%1 cannot be opened."));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(QStringLiteral("%1 is not a regular file, so it is not shown."));
    if (st.st_size > kMaxNotesBytes)
        return refuse(QStringLiteral("%1 is too large to be the release notes, so it is not shown."));
    // Read no more than the limit even when the file grows meanwhile.
    m_richNotes->setHtml(QString::fromUtf8(f.read(kMaxNotesBytes)));
    return true;
}

void CRelNotesDialog::ShowReleaseNotes(QWidget* parent)
{
    CRelNotesDialog dlg(parent);
    dlg.exec();
}
