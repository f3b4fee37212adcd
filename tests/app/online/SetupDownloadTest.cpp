/*
 * Tests the signed setup download against a local FTP server. Signatures are made with freshly
 * generated keys. The fixture writes the maker's public key to a file, points the online settings
 * at the loopback server and deletes the setup folder, so each test starts with no local package.
 * startFtp must run before publish, because publish puts files on that server. downloadSetup then
 * fetches the package and its .sig file, checks them, and either opens the package through the
 * hook or deletes it and shows one message.
 */
#include "FtpTestServer.h"
#include "OnlineFixture.h"
#include "SetupDownload.h"
#include "UpdateCheck.h"
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

using namespace online;

namespace {
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Makes a fresh key pair of the given type: EC on the P-256 curve, RSA of 2048 bits, or any other
// name passed straight to OpenSSL, as ED25519 is. A failed generation yields an empty Key, which
// callers assert on.
Key makeKey(const char* type = "EC")
{
    const std::string t(type);
    EVP_PKEY* k = t == "EC" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                : t == "RSA" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048))
                             : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
    return Key(k, EVP_PKEY_free);
}

QByteArray sign(EVP_PKEY* key, const QByteArray& data)
{
    const int type = EVP_PKEY_get_base_id(key);
    // Ed25519 signs the whole message in one pass and takes no separate digest, so the digest
    // argument must be null for it; the other key types hash with SHA-256.
    const bool oneShot = type == EVP_PKEY_ED25519;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    QByteArray sig;
    // The first EVP_DigestSign call, with no output buffer, only reports the largest possible
    // signature length. The second writes the signature and may lower len, since an ECDSA
    // signature can be shorter than that bound. Any failure leaves an empty array.
    if (EVP_DigestSignInit(ctx, nullptr, oneShot ? nullptr : EVP_sha256(), nullptr, key) == 1
        && EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1) {
        sig.resize(qsizetype(len));
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                           reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1)
            sig.resize(qsizetype(len));
        else
            sig.clear();
    }
    EVP_MD_CTX_free(ctx);
    return sig;
}

QByteArray publicPem(EVP_PKEY* key)
{
    // The PEM text lives in the memory BIO's own buffer, so it is copied into the QByteArray
    // before BIO_free releases it.
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, n);
    BIO_free(bio);
    return pem;
}

QByteArray package(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    // Each byte is derived from its index, so a package of a given size always has the same bytes;
    // for example index 7 gives (917 + 1) & 0xff = 150.
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131 + i / 7) & 0xff);
    return b;
}

CDownloadDialog* visibleDownloadDialog()
{
    // Only a visible download dialog counts, so one that is hidden but not yet deleted is not
    // reported as open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<CDownloadDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}
}

TEST(SignatureCheck, OnlyTheMakersKeyOverTheExactBytesPasses)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/pkg");
    const QByteArray data = package(200000);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    // Each key type runs the same five checks: the maker's key passes, while another key, a
    // signature over other bytes, an empty signature and text that is no key all fail.
    for (const char* type : {"EC", "RSA", "ED25519"}) {
        Key maker = makeKey(type);
        Key other = makeKey(type);
        ASSERT_TRUE(maker && other) << type;
        const QByteArray sig = sign(maker.get(), data);
        ASSERT_FALSE(sig.isEmpty()) << type;
        EXPECT_TRUE(verifyDetachedSignature(file, sig, publicPem(maker.get()))) << type;
        EXPECT_FALSE(verifyDetachedSignature(file, sig, publicPem(other.get()))) << type;
        EXPECT_FALSE(verifyDetachedSignature(file, sign(maker.get(), data + "x"), publicPem(maker.get()))) << type;
        EXPECT_FALSE(verifyDetachedSignature(file, QByteArray(), publicPem(maker.get()))) << type;
        EXPECT_FALSE(verifyDetachedSignature(file, sig, "not a key")) << type;
    }
}

class SetupDownloadTest : public OnlineTest {
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        m_key = makeKey();
        ASSERT_TRUE(m_key);
        m_keyFile = m_dir.path() + QStringLiteral("/maker.pem");
        QFile f(m_keyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(publicPem(m_key.get()));
        f.close();
        setOnline(keys::FtpServer, QStringLiteral("127.0.0.1"));
        setOnline(keys::FtpUser, QStringLiteral("anonymous"));
        setOnline(keys::FtpPassword, QStringLiteral("vorna@"));
        setOnline(keys::SetupPackage, QStringLiteral("VornSetup.msi"));
        setOnline(keys::SetupPublicKey, m_keyFile);
        // Removes any package left by an earlier test, so leftInSetupFolder and the missing-folder
        // check see only what this test did.
        QDir(setupFolder()).removeRecursively();
    }
    void startFtp(int maxRate = 0)
    {
        // maxRate is handed to the server; the abort test passes a nonzero rate so the transfer
        // runs long. The port is known only after start succeeds, and it is then written to the
        // settings, so startFtp must come before any download.
        m_ftp = std::make_unique<FtpTestServer>(maxRate);
        QString why;
        ASSERT_TRUE(m_ftp->start(&why)) << why.toStdString();
        setOnline(keys::FtpPort, QString::number(m_ftp->port()));
    }
    void publish(const QByteArray& content, const QByteArray& signedContent)
    {
        ASSERT_TRUE(m_ftp->put(QStringLiteral("VornSetup.msi"), content));
        ASSERT_TRUE(m_ftp->put(QStringLiteral("VornSetup.msi.sig"), sign(m_key.get(), signedContent)));
    }
    QString localFile() const { return setupFolder() + QStringLiteral("/VornSetup.msi"); }
    // Hidden files are listed too, so a partial download kept under a hidden name would still be
    // caught.
    QStringList leftInSetupFolder() const { return QDir(setupFolder()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_dir;
    Key m_key{nullptr, EVP_PKEY_free};
    QString m_keyFile;
    std::unique_ptr<FtpTestServer> m_ftp;
};

TEST_F(SetupDownloadTest, AVerifiedPackageReplacesAnOldOneAndIsOpened)
{
    startFtp();
    const QByteArray content = package(300000);
    publish(content, content);
    QDir().mkpath(setupFolder());
    {
        QFile old(localFile());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old package");
    }
    // The old package is left read-only for its owner, so the download must replace a file it
    // cannot simply write over.
    QFile::setPermissions(localFile(), QFile::ReadOwner);

    MessageRecorder messages;
    EXPECT_TRUE(downloadSetup(nullptr));
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join(u'|').toStdString();
    // The package is opened exactly once, as a local file URL of the verified copy.
    ASSERT_EQ(m_opened, QList<QUrl>{QUrl::fromLocalFile(localFile())});
    QFile got(localFile());
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == content);
    EXPECT_FALSE(App().m_bDialogOpen);
    EXPECT_EQ(visibleDownloadDialog(), nullptr);
}

TEST_F(SetupDownloadTest, ATamperedOrUnsignedPackageIsDeletedAndNeverOpened)
{
    startFtp();
    const QString rejected = QStringLiteral(
        "The downloaded setup file does not carry a valid signature of the program's maker and has been deleted.");
    const QByteArray content = package(50000);
    // The signature covers content, but the server holds content plus four extra bytes, so the
    // check must fail on the tampered file.
    publish(content + "tail", content);
    {
        MessageRecorder messages;
        EXPECT_FALSE(downloadSetup(nullptr));
        EXPECT_EQ(messages.texts(), QStringList{rejected});
    }
    EXPECT_TRUE(leftInSetupFolder().isEmpty());

    // Removing the .sig file and republishing matching content leaves an unsigned package, which
    // must be rejected with the same message.
    ASSERT_TRUE(QFile::remove(m_ftp->root() + QStringLiteral("/VornSetup.msi.sig")));
    ASSERT_TRUE(m_ftp->put(QStringLiteral("VornSetup.msi"), content));
    {
        MessageRecorder messages;
        EXPECT_FALSE(downloadSetup(nullptr));
        EXPECT_EQ(messages.texts(), QStringList{rejected});
    }
    EXPECT_TRUE(leftInSetupFolder().isEmpty());
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(SetupDownloadTest, FailedDownloadsLeaveNoFile)
{
    startFtp();
    const QByteArray content = package(10000);
    publish(content, content);
    struct Case { const char* name; const char* key; QString value; };
    const Case cases[] = {
        {"wrong account", keys::FtpUser, QStringLiteral("nobody")},
        {"no such package", keys::SetupPackage, QStringLiteral("Missing.msi")},
        {"server down", keys::FtpPort, QString::number(m_ftp->port() == 1 ? 2 : 1)},
    };
    for (const Case& c : cases) {
        // Each case changes one setting and restores it afterwards, so the next case fails only
        // for its own reason.
        const QString saved = Profile::getString(keys::Online, c.key);
        setOnline(c.key, c.value);
        MessageRecorder messages;
        EXPECT_FALSE(downloadSetup(nullptr)) << c.name;
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("The setup file of the new version could not be downloaded.")}) << c.name;
        EXPECT_TRUE(leftInSetupFolder().isEmpty()) << c.name;
        setOnline(c.key, saved);
    }
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(SetupDownloadTest, AMissingOrUnsafeConfigurationFetchesNothing)
{
    const QString notConfigured = QStringLiteral("The setup download is not configured for this installation.");
    struct Case { const char* name; const char* key; QString value; };
    const Case cases[] = {
        {"no server", keys::FtpServer, QString()},
        {"no public key", keys::SetupPublicKey, QString()},
        {"unreadable key", keys::SetupPublicKey, m_dir.path() + QStringLiteral("/none.pem")},
        {"path in package name", keys::SetupPackage, QStringLiteral("../VornSetup.msi")},
    };
    for (const Case& c : cases) {
        const QString saved = Profile::getString(keys::Online, c.key);
        // An empty value removes the key, so the "no server" and "no public key" cases test an
        // absent setting rather than a blank one.
        if (c.value.isEmpty())
            Profile::remove(keys::Online, c.key);
        else
            setOnline(c.key, c.value);
        MessageRecorder messages;
        EXPECT_FALSE(downloadSetup(nullptr)) << c.name;
        EXPECT_EQ(messages.texts(), QStringList{notConfigured}) << c.name;
        setOnline(c.key, saved);
    }
    EXPECT_FALSE(QFileInfo::exists(setupFolder()));
}

TEST_F(SetupDownloadTest, ClosingTheWindowAsksAndYesAbortsLeavingNoFile)
{
    // The rate limit keeps the 4 MiB transfer running long enough for the timer below to close the
    // window twice mid-download.
    startFtp(64 * 1024);
    const QByteArray content = package(4 * 1024 * 1024);
    publish(content, content);

    MessageRecorder messages;
    // Answers are used in order: the first close is answered No, so the download goes on, and the
    // second Yes, which aborts it.
    messages.answer(IDNO);
    messages.answer(IDYES);
    int closes = 0;
    bool dialogFlagSeen = false;
    bool stillOpenAfterNo = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        CDownloadDialog* dlg = visibleDownloadDialog();
        // The timer fires while downloadSetup is still running, so the call must process events
        // during the transfer. It acts only once the progress bar shows at least 2, and never more
        // than twice.
        if (!dlg || dlg->progressBar()->value() < 2 || closes >= 2)
            return;
        // Read while the download is in progress, to show that the dialog flag is set then and
        // cleared by the end.
        dialogFlagSeen = App().m_bDialogOpen;
        dlg->close();
        if (++closes == 1)
            stillOpenAfterNo = dlg->isVisible();
    });
    user.start(50);
    EXPECT_FALSE(downloadSetup(nullptr));   // an abort that failed would fetch the whole package
    user.stop();
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(stillOpenAfterNo);
    EXPECT_TRUE(dialogFlagSeen);
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Downloading setup file, abort it?"),
                                             QStringLiteral("Downloading setup file, abort it?")}));
    EXPECT_TRUE(leftInSetupFolder().isEmpty());
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(m_exitCodes.isEmpty());
    EXPECT_FALSE(App().m_bDialogOpen);
}

TEST_F(SetupDownloadTest, AnAcceptedUpgradeStartsTheInstallerAndEndsTheProgram)
{
    startFtp();
    const QByteArray content = package(20000);
    publish(content, content);
    HttpTestServer http;
    // The published version 6.0.0 is newer than the program's, so the interactive check offers the
    // upgrade, and Yes leads into the download.
    http.route("/version.txt", 200, "6.0.0\n");
    setOnline(keys::VersionFile, http.baseUrl() + QStringLiteral("/version.txt"));

    MessageRecorder messages;
    messages.answer(IDYES);
    runInteractiveUpdateCheck(nullptr);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral(
        "Available upgrade to version 6.0.0 of the program. Do you want to install it?")});
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl::fromLocalFile(localFile())});
    EXPECT_EQ(m_exitCodes, QList<int>{0});

    // The desktop refusing to open it: reported, the program goes on.
    m_opened.clear();
    m_exitCodes.clear();
    m_openSucceeds = false;
    MessageRecorder again;
    again.answer(IDYES);
    runInteractiveUpdateCheck(nullptr);
    // Index 1 is the message after the upgrade offer; with the open hook failing, no exit code may
    // be recorded.
    EXPECT_EQ(again.texts().value(1), QStringLiteral("The downloaded setup file could not be opened."));
    EXPECT_TRUE(m_exitCodes.isEmpty());
}
