#pragma once
#include "DialogGuard.h"
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QProgressBar;
class QWidget;

namespace online {

// Fetches the new version's setup package from the maker's FTP server
// (passive mode) with its detached signature, checks the signature against
// the configured public key and hands the package to the desktop. True when
// the installer was started; the caller then ends the program.
bool downloadSetup(QWidget* parent);

// Where the package is kept: a folder of the user's own, never shared.
QString setupFolder();

// True when signature is a valid signature of the file's contents by the
// PEM public key (RSA or EC over SHA-256, or Ed25519/Ed448).
bool verifyDetachedSignature(const QString& file, const QByteArray& signature,
                             const QByteArray& publicKeyPem, QString* error = nullptr);

// The download window: a progress bar in KiB; closing it asks whether to
// abort the download.
class CDownloadDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDownloadDialog(QWidget* parent = nullptr);
    ~CDownloadDialog() override;
    void setTotal(qint64 bytes);
    void setDone(qint64 bytes);
    bool abortRequested() const { return m_abort; }
    QProgressBar* progressBar() const { return m_progress; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool askAbort();
    QProgressBar* m_progress;
    bool m_abort = false;
    DataDialogGuard m_dialogOpen;
};
}
