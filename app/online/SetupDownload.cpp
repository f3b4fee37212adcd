/*
 * Downloads the setup package over FTP, checks its detached signature and hands it to the desktop.
 * downloadSetup checks the configuration and the public key, then prepares an owner-only cache
 * folder and a fresh file. runTransfer works on a worker thread, and every 50 ms the interface
 * thread reads the shared Transfer to update CDownloadDialog and pass on an abort. The worker
 * fetches the package and then the file of the same name with ".sig" added. After the join,
 * verifyDetachedSignature checks the file with OpenSSL against the configured key. An abort, a
 * failed transfer or a bad signature removes the local file.
 */
#include "SetupDownload.h"
#include "AppContext.h"
#include "MessageBox.h"
#include "OnlineServices.h"
#include "Strings.h"
#include <QtCore/QEventLoop>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>
#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <atomic>
#include <mutex>
#include <thread>

namespace online {

// Not modal, because downloadSetup's own event loop drives it. The 0..0 range shows a busy bar
// until setTotal learns a size.
CDownloadDialog::CDownloadDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(LoadString(IDS_DOWNLOAD_CAPTION));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(LoadString(IDS_DOWNLOAD_WAIT), this));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setMinimumWidth(360);
    layout->addWidget(m_progress);
}

CDownloadDialog::~CDownloadDialog() = default;

void CDownloadDialog::setTotal(qint64 bytes)
{
    // Counted in KiB so that large packages fit the bar's range.
    const int max = int(std::min<qint64>((bytes + 1023) / 1024, INT_MAX));
    if (max > 0 && m_progress->maximum() != max)
        m_progress->setRange(0, max);
}

void CDownloadDialog::setDone(qint64 bytes)
{
    // While the range is still 0..0, nothing is set; the value is clamped to the maximum.
    if (m_progress->maximum() > 0)
        m_progress->setValue(int(std::min<qint64>(bytes / 1024, m_progress->maximum())));
}

bool CDownloadDialog::askAbort()
{
    // The question is asked only once; after a Yes the flag stays set, and later closes pass
    // without asking.
    if (!m_abort && ShowMessage(LoadString(IDS_DOWNLOAD_ABORT), MsgIcon::Question,
                                MsgButtons::YesNo, this) == IDYES)
        m_abort = true;
    return m_abort;
}

void CDownloadDialog::reject()
{
    // Escape only hides the dialog, and only after a confirmed abort; the next poll passes the
    // flag to the worker.
    if (askAbort())
        hide();
}

void CDownloadDialog::closeEvent(QCloseEvent* e)
{
    // The window's close button needs the same confirmation.
    if (askAbort())
        e->accept();
    else
        e->ignore();
}

namespace {
// Upper bound for the signature file; a longer one fails its transfer.
constexpr qint64 kMaxSignature = 64 * 1024;

// packageCode, signatureCode and signature are written by the worker and read only after the join,
// so they need no atomics.
struct Transfer {
    // Set by the interface thread, read by the worker.
    std::atomic<bool> abort{false};
    // Set by the worker.
    std::atomic<qint64> total{0};
    std::atomic<qint64> done{0};
    std::atomic<bool> finished{false};
    CURLcode packageCode = CURLE_OK;
    CURLcode signatureCode = CURLE_OK;
    QByteArray signature;
};

size_t writeToFile(char* data, size_t size, size_t count, void* userData)
{
    const size_t n = size * count;
    // Returning fewer bytes than were offered makes libcurl stop with a write error, so a short
    // write to disk fails the transfer.
    return static_cast<QFile*>(userData)->write(data, qint64(n)) == qint64(n) ? n : 0;
}

size_t writeToSignature(char* data, size_t size, size_t count, void* userData)
{
    auto* sig = static_cast<QByteArray*>(userData);
    const size_t n = size * count;
    // Refuses the chunk that would take the signature past kMaxSignature.
    if (sig->size() + qint64(n) > kMaxSignature)
        return 0;
    sig->append(data, qsizetype(n));
    return n;
}

int progress(void* userData, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(userData);
    // A total of 0 means unknown and keeps the previous value.
    if (dlTotal > 0)
        t->total = dlTotal;
    t->done = dlNow;
    // A non-zero return makes libcurl abort the transfer, which is how the dialog's abort reaches
    // the worker.
    return t->abort ? 1 : 0;
}

struct FtpSource {
    QByteArray packageUrl;
    QByteArray user;
    QByteArray password;
};

void runTransfer(const FtpSource& src, QFile* out, Transfer* t)
{
    CURL* curl = curl_easy_init();
    // finished must be set on every path, because the polling loop ends only when it sees it.
    if (!curl) {
        t->packageCode = CURLE_FAILED_INIT;
        t->finished = true;
        return;
    }
    // Only FTP is allowed. No signals are used for timeouts, as libcurl requires when it runs in
    // threads.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgentSetup);
    curl_easy_setopt(curl, CURLOPT_USERNAME, src.user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, src.password.constData());
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);   // passive mode (EPSV, then PASV)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops sending for a minute has failed.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // The transfer-info callback runs only while progress is switched on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t);

    curl_easy_setopt(curl, CURLOPT_URL, src.packageUrl.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    t->packageCode = curl_easy_perform(curl);
    // A failed flush after a complete transfer counts as a write error.
    if (t->packageCode == CURLE_OK && !out->flush())
        t->packageCode = CURLE_WRITE_ERROR;

    if (t->packageCode == CURLE_OK) {
        // Fetched only after the package succeeded, on the same handle; with progress switched
        // off, the bar keeps the package's figures.
        const QByteArray sigUrl = src.packageUrl + ".sig";
        curl_easy_setopt(curl, CURLOPT_URL, sigUrl.constData());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToSignature);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t->signature);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, nullptr);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
        t->signatureCode = curl_easy_perform(curl);
    }
    curl_easy_cleanup(curl);
    t->finished = true;
}

bool isPlainFileName(const QString& name)
{
    // Accepts a single path component only: not empty, not "." or "..", at most 255 characters,
    // and free of slashes, backslashes and control characters, so it cannot leave the setup
    // folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString hostOf(const QString& server)
{
    if (server.contains(QLatin1String("://")))
        return QUrl(server).host();
    return server;
}

std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> readPublicKey(const QByteArray& pem)
{
    // A memory BIO over the PEM bytes; a key that is read is returned in a unique_ptr that frees
    // it.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return {key, EVP_PKEY_free};
}

void notConfigured(QWidget* parent)
{
    ShowMessage(LoadString(IDS_DOWNLOAD_NOT_CONFIGURED), MsgIcon::Information, MsgButtons::Ok, parent);
}

void downloadFailed(QWidget* parent)
{
    ShowMessage(LoadString(IDS_DOWNLOAD_FAILED), MsgIcon::Warning, MsgButtons::Ok, parent);
}
}

QString setupFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/setup");
}

bool verifyDetachedSignature(const QString& file, const QByteArray& signature,
                             const QByteArray& publicKeyPem, QString* error)
{
    auto fail = [error](const char* why) {
        if (error)
            *error = QString::fromLatin1(why);
        return false;
    };
    auto key = readPublicKey(publicKeyPem);
    if (!key)
        return fail("unreadable public key");
    if (signature.isEmpty())
        return fail("no signature");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail("unreadable file");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const int type = EVP_PKEY_get_base_id(key.get());
    // Ed25519 and Ed448 verify the whole message in one call with no separate digest; other keys
    // use SHA-256, fed in 64 KiB blocks.
    const bool oneShot = type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448;
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, oneShot ? nullptr : EVP_sha256(),
                                     nullptr, key.get()) != 1)
        return fail("unsupported key");
    const auto* sig = reinterpret_cast<const unsigned char*>(signature.constData());
    int ok;
    if (oneShot) {
        // The one-shot path reads the whole package into memory.
        const QByteArray all = in.readAll();
        ok = EVP_DigestVerify(ctx.get(), sig, size_t(signature.size()),
                              reinterpret_cast<const unsigned char*>(all.constData()), size_t(all.size()));
    } else {
        QByteArray block(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(block.data(), block.size());
            if (n < 0)
                return fail("unreadable file");
            if (n == 0)
                break;
            if (EVP_DigestVerifyUpdate(ctx.get(), block.constData(), size_t(n)) != 1)
                return fail("digest failed");
        }
        ok = EVP_DigestVerifyFinal(ctx.get(), sig, size_t(signature.size()));
    }
    // Any result other than 1 counts as a mismatch.
    if (ok != 1)
        return fail("signature does not match");
    return true;
}

bool downloadSetup(QWidget* parent)
{
    // The download keeps the window alive; a second request meanwhile is refused.
    static bool running = false;
    if (running)
        return false;
    running = true;
    // Reset's destructor clears running on every return path.
    struct Reset { ~Reset() { running = false; } } reset;

    const QString host = hostOf(config::ftpServer());
    const QString package = config::setupPackage();
    const QString keyFile = config::setupPublicKey();
    // A missing host or key file, or a package name that is not a plain file name, counts as not
    // configured.
    if (host.isEmpty() || !isPlainFileName(package) || keyFile.isEmpty()) {
        notConfigured(parent);
        return false;
    }
    QFile keyIn(keyFile);
    // At most 256 KiB of the key file is read; an unreadable file leaves pem empty, and
    // readPublicKey then fails.
    const QByteArray pem = keyIn.open(QIODevice::ReadOnly) ? keyIn.read(256 * 1024) : QByteArray();
    if (!readPublicKey(pem)) {
        notConfigured(parent);
        return false;
    }
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(host, QUrl::StrictMode);
    url.setPort(config::ftpPort());
    url.setPath(u'/' + package);
    if (!url.isValid()) {
        notConfigured(parent);
        return false;
    }
    FtpSource src;
    src.packageUrl = url.toEncoded();
    src.user = config::ftpUser().toUtf8();
    src.password = config::ftpPassword().toUtf8();
    // Without a configured user, the login is anonymous, with whatever password is configured.
    if (src.user.isEmpty())
        src.user = "anonymous";

    const QString folder = setupFolder();
    QDir().mkpath(folder);
    // The folder and the file are made owner-only.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString local = folder + u'/' + package;
    // An existing file, or a symbolic link even when it is dangling, is removed first, so that the
    // file is created new rather than written through a link.
    if (QFileInfo::exists(local) || QFileInfo(local).isSymLink()) {
        QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner);
        if (!QFile::remove(local)) {
            downloadFailed(parent);
            return false;
        }
    }

    CDownloadDialog dlg(parent);
    QFile out(local);
    // NewOnly fails if something reappeared at the path after the removal.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        downloadFailed(parent);
        return false;
    }
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    static std::once_flag curlInit;
    // libcurl's global setup runs once per process, before the worker makes its first handle.
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Transfer t;
    // src, out and t live in this frame until the join, so the worker may use them by reference
    // and pointer.
    std::thread worker(runTransfer, std::cref(src), &out, &t);
    dlg.show();
    QEventLoop loop;
    QTimer poll;
    // Each tick copies progress into the dialog, forwards an abort request, and ends the loop once
    // the worker reports finished.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        dlg.setTotal(t.total);
        dlg.setDone(t.done);
        if (dlg.abortRequested())
            t.abort = true;
        if (t.finished)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    poll.stop();
    // The loop ends only after finished is seen, so the worker is near its end when the join is
    // reached.
    worker.join();
    out.close();
    const bool aborted = dlg.abortRequested();
    dlg.hide();

    if (aborted || t.packageCode != CURLE_OK) {
        // Nothing half-downloaded is left for anyone to open.
        QFile::remove(local);
        // A chosen abort shows no message.
        if (!aborted)
            downloadFailed(parent);
        return false;
    }
    QString why;
    // A failed signature fetch and a mismatch both remove the file and show the same error.
    if (t.signatureCode != CURLE_OK || !verifyDetachedSignature(local, t.signature, pem, &why)) {
        QFile::remove(local);
        ShowMessage(LoadString(IDS_SETUP_BAD_SIGNATURE), MsgIcon::Error, MsgButtons::Ok, parent);
        return false;
    }
    // The verified package goes to the desktop's handler. A missing hook or a refusal keeps the
    // file and shows a warning.
    if (!hooks().openUrl || !hooks().openUrl(QUrl::fromLocalFile(local))) {
        ShowMessage(LoadString(IDS_SETUP_OPEN_FAILED), MsgIcon::Warning, MsgButtons::Ok, parent);
        return false;
    }
    return true;
}
}
