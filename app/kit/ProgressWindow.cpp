#include "ProgressWindow.h"
#include <QtWidgets/QProgressDialog>

CProgressWindow::CProgressWindow(QWidget* parent, const QString& title, const QString& label, int maximum,
                                 int showAfterMs)
    : m_dialog(std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, maximum, parent))
{
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(showAfterMs);
    // Its timer started with the dialog, at the default delay: the first
    // value starts it again at ours.
    m_dialog->setValue(0);
}

CProgressWindow::~CProgressWindow()
{
    finish();
}

bool CProgressWindow::setValue(int value)
{
    if (!m_dialog)
        return !m_cancelled;
    m_dialog->setValue(value);
    m_cancelled = m_cancelled || m_dialog->wasCanceled();
    return !m_cancelled;
}

bool CProgressWindow::wasCanceled() const
{
    return m_cancelled || (m_dialog && m_dialog->wasCanceled());
}

void CProgressWindow::finish()
{
    if (!m_dialog)
        return;
    m_cancelled = wasCanceled();
    // Gone with the dialog: its pending show.
    m_dialog->hide();
    m_dialog.reset();
}
