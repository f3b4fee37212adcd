/*
 * Google Test cases for the photo control CFotoWnd and its helpers. They cover the size limit on
 * stored JPEG bytes, loading and saving through DDX_Foto, the choose, capture, menu and
 * external-edit commands, the zoom arithmetic and the conversion of scanner frames. Pictures are
 * built from seeded noise, so their encoded sizes repeat from run to run, and pictureOfJpegSize
 * tunes one to an exact JPEG length. User interaction is replaced by hooks: FileAnswer answers the
 * file dialog, MessageRecorder collects message boxes, and the static s_openInEditor and
 * s_pickDevice hooks stand in for the editor and the device choice. Database-bound tests run once
 * per engine.
 */
#include "ArticoloDialog.h"
#include "ArticoloOpener.h"
#include "ItemsFixture.h"
#include "ModalHelper.h"
#include "RecordDialogs.h"
#include "FileDialog.h"
#include "FotoView.h"
#include "FotoWnd.h"
#include "Photo.h"
#include "PhotoCapture.h"
#include "Schema.h"
#include "TableRecords.h"
#include <QtCore/QBuffer>
#include <climits>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

namespace {
// Each pixel comes from one linear congruential step of the seed, so the same seed and size always
// give the same image. The alpha byte is forced to 0xFF. Such noise compresses poorly, so the JPEG
// size grows about in step with the rows.
QImage noise(int w, int h, quint32 seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            img.setPixel(x, y, seed | 0xFF000000u);
        }
    return img;
}

// A picture whose JPEG form is exactly `bytes` long: noise of about the
// right size, then a comment (the encoder keeps the picture's text as one,
// up to 64 KB) tunes the last bytes.
QImage pictureOfJpegSize(qint64 bytes)
{
    // Rows grow four at a time, so the base size climbs in coarse steps until it first lands
    // within the 60000-byte window below the target.
    for (int rows = 16; rows < 2000; rows += 4) {
        QImage img = noise(256, rows, 7);
        const qint64 base = photo::EncodeJpeg(img).size();
        // Still more than 60000 bytes short: the comment could not fill the gap, so more rows are
        // needed.
        if (base < bytes - 60000)
            continue;
        // The first base size in range is already within 100 bytes of the target, which leaves too
        // little room for a comment. The search gives up with a null image rather than trying more
        // rows.
        if (base > bytes - 100)
            return {};
        // The first guess assumes each comment character adds one byte to the file.
        qint64 pad = bytes - base;
        for (int tune = 0; tune < 8 && pad > 0; ++tune) {
            img.setText(QStringLiteral("Comment"), QString(int(pad), u'x'));
            const qint64 got = photo::EncodeJpeg(img).size();
            if (got == bytes)
                return img;
            // Corrects the guess by whatever the last encode missed, in either direction. For
            // example, if the target is 150000 and the padded JPEG came out at 150010, pad shrinks
            // by 10 for the next try.
            pad += bytes - got;
        }
        return {};
    }
    return {};
}

// Encodes through an in-memory QBuffer, so the test gets the exact bytes a QImageWriter produces
// for the given format without touching a file.
QByteArray encode(const QImage& img, const char* format)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    QImageWriter(&b, format).write(img);
    return out;
}

class FileAnswer {
public:
    explicit FileAnswer(QString path)
    {
        // The previous handler is saved so the destructor can put it back; tests create one per
        // case, so each case starts from a clean count.
        m_old = SetFileDialogHandler([this, path](const FileDialogRequest& r) {
            ++asked;
            filter = r.filter;
            return path;
        });
    }
    ~FileAnswer() { SetFileDialogHandler(m_old); }
    // Times the dialog was shown; the tests use it to tell a click that opened the chooser from
    // one that was ignored.
    int asked = 0;
    QString filter;

private:
    FileDialogHandler m_old;
};
}

// Both pictures are tuned so their JPEG encoding sits exactly at the limit and one byte past it.
// This pins the boundary as inclusive.
TEST(PhotoLimit, AJpegOf150000BytesIsTakenAndOneByteMoreIsRefused)
{
    const QImage fits = pictureOfJpegSize(photo::kMaxPhotoBytes);
    const QImage over = pictureOfJpegSize(photo::kMaxPhotoBytes + 1);
    ASSERT_FALSE(fits.isNull());
    ASSERT_FALSE(over.isNull());

    CFotoWnd wnd;
    MessageRecorder messages;
    // A picture exactly at the limit is taken without any message, and its stored bytes keep the
    // full length.
    EXPECT_TRUE(wnd.AcceptPicture(fits));
    EXPECT_EQ(wnd.Foto().value.size(), photo::kMaxPhotoBytes);
    EXPECT_TRUE(messages.messages.empty());

    // The accepted bytes are saved first so the test can show a refused picture leaves them
    // untouched.
    const QByteArray kept = wnd.Foto().value;
    EXPECT_FALSE(wnd.AcceptPicture(over));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Warning);
    const QString text = messages.texts().front();
    // The expected "146" is the byte count divided by 1024 and truncated. It matches a size of
    // about 150000 bytes, not a decimal 150.
    EXPECT_TRUE(text.startsWith(QStringLiteral("The image size is 146"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" KB It is not suitable to be managed in a database and the log file "
                                             "will increase dramatically. Use an image less than 150 KB.")))
        << text.toStdString();
    EXPECT_EQ(wnd.Foto().value, kept);   // the control keeps its picture
}

TEST(PhotoLimit, APictureThatCannotBeEncodedKeepsTheOldPhotoAndSaysSo)
{
    CFotoWnd wnd;
    const QByteArray old = encode(noise(20, 10, 3), "jpeg");
    wnd.SetPhotoBytes(old);
    MessageRecorder messages;
    // Wider than any JPEG can be.
    EXPECT_FALSE(wnd.AcceptPicture(QImage(70000, 1, QImage::Format_RGB32)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Can not change the picture!")});
    EXPECT_EQ(wnd.Foto().value, old);
    EXPECT_TRUE(wnd.hasPicture());
}

// Loading and saving the photo column through the data exchange.
TEST(PhotoExchange, AnUntouchedPhotoIsSavedByteForByteAndNullStaysNull)
{
    // A transparent pixel and a PNG from another writer check that bytes not made by the control
    // come back untouched, with no decode-and-re-encode.
    QImage withAlpha = noise(30, 20, 5).convertToFormat(QImage::Format_ARGB32);
    withAlpha.setPixel(0, 0, 0x00000000);
    QByteArray jpegWithComment;
    {
        QImage img = noise(25, 25, 9);
        img.setText(QStringLiteral("Note"), QStringLiteral("made elsewhere"));
        jpegWithComment = encode(img, "jpeg");
    }
    struct Case { const char* what; QByteArray bytes; bool shows; };
    const Case cases[] = {
        {"jpeg with a comment", jpegWithComment, true},
        {"png written by another program", encode(withAlpha, "png"), true},
        {"bytes that are no picture", QByteArray("not a picture at all"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFotoWnd wnd;
        Column<QByteArray> column;
        // DDX_Foto with false moves the column into the control; with true it writes the control
        // back into a column.
        column.set(c.bytes);
        DDX_Foto(false, &wnd, column);
        EXPECT_EQ(wnd.hasPicture(), c.shows);
        Column<QByteArray> saved;
        DDX_Foto(true, &wnd, saved);
        // Even bytes that are no picture are saved back as they were, not as NULL, as long as the
        // photo was not deleted.
        EXPECT_FALSE(saved.isNull());
        EXPECT_EQ(saved.value, c.bytes);
        // The column's length field has to match the byte count as well as the value.
        EXPECT_EQ(saved.length, c.bytes.size());
    }

    CFotoWnd wnd;
    Column<QByteArray> column;
    column.set(jpegWithComment);
    DDX_Foto(false, &wnd, column);
    // Deleting the picture must make the save write NULL, even into the same column that supplied
    // the bytes.
    wnd.OnDeletePicture();
    DDX_Foto(true, &wnd, column);
    EXPECT_TRUE(column.isNull());

    Column<QByteArray> null;   // NULL and zero-length both clear the control
    column.set(QByteArray());
    // The control is given a picture before each load, so the test shows that loading NULL or
    // empty data really clears it.
    for (Column<QByteArray>* c : {&null, &column}) {
        wnd.SetPhotoBytes(jpegWithComment);
        DDX_Foto(false, &wnd, *c);
        EXPECT_FALSE(wnd.hasPicture());
        Column<QByteArray> saved;
        // The target column starts non-null, so a NULL afterwards proves the save wrote it.
        saved.set("x");
        DDX_Foto(true, &wnd, saved);
        EXPECT_TRUE(saved.isNull());
    }
}

// The photo column on each engine: what was stored comes back exactly, and
// a photo above the column's width is refused, never cut.
class PhotoColumnTest : public EngineTest {};

// Round trip through a real rowset: the largest allowed photo is written with SetData, then read
// back through a fresh accessor and compared byte for byte.
TEST_P(PhotoColumnTest, StoredBytesComeBackExactly)
{
    const QImage fits = pictureOfJpegSize(photo::kMaxPhotoBytes);
    ASSERT_FALSE(fits.isNull());
    CFotoWnd wnd;
    ASSERT_TRUE(wnd.AcceptPicture(fits));
    exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione) VALUES ('P1', 'Photo')"));
    const int id = scalar(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli")).toInt();

    CArticoliAccessor rec;
    rec.m_keyParam = id;
    ASSERT_EQ(rec.OpenRowset(m_session), S_OK) << rec.lastError().toStdString();
    ASSERT_EQ(rec.MoveFirst(), S_OK);
    // The control's bytes go into the accessor's Foto column before SetData stores the row.
    DDX_Foto(true, &wnd, rec.m_Foto);
    ASSERT_EQ(rec.SetData(), S_OK);
    rec.Close();

    CArticoliAccessor again;
    again.m_keyParam = id;
    ASSERT_EQ(again.OpenRowset(m_session), S_OK);
    ASSERT_EQ(again.MoveFirst(), S_OK);
    CFotoWnd shown;
    // A separate control is loaded from the new rowset, so nothing is shared with the control that
    // wrote.
    DDX_Foto(false, &shown, again.m_Foto);
    EXPECT_TRUE(shown.hasPicture());
    Column<QByteArray> back;
    DDX_Foto(true, &shown, back);
    EXPECT_EQ(back.value, wnd.Foto().value);
}
VORNA_INSTANTIATE_ENGINES(PhotoColumnTest);

// Each case answers the file dialog with one path. A PNG, and a PNG named .jpg, are taken. Junk,
// an oversize file and an empty (cancelled) path are all dropped without any message.
TEST(PhotoCommands, ChoosingAFileTakesAPictureAndIgnoresAnythingElse)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(noise(64, 48, 1).save(png, "PNG"));
    const QString named = dir.filePath(QStringLiteral("really-a-png.jpg"));   // read by content
    ASSERT_TRUE(QFile::copy(png, named));
    const QString junk = dir.filePath(QStringLiteral("junk.jpg"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture here");
    }
    // The file is only grown with resize to one byte past kMaxPictureFileBytes. Its content never
    // matters, because it must be refused by size alone.
    const QString huge = dir.filePath(QStringLiteral("huge.bmp"));   // never read in full
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(photo::kMaxPictureFileBytes + 1));
    }
    const QByteArray smallJpeg = encode(noise(30, 30, 4), "jpeg");
    const QString jpeg = dir.filePath(QStringLiteral("small.jpeg"));
    {
        QFile f(jpeg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(smallJpeg);
    }

    struct Case { QString path; bool taken; };
    const Case cases[] = {{png, true}, {named, true}, {junk, false}, {huge, false}, {QString(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        CFotoWnd wnd;
        MessageRecorder messages;
        FileAnswer answer(c.path);
        QSignalSpy changed(&wnd, &CFotoWnd::pictureChanged);
        wnd.OnChoose();
        EXPECT_EQ(answer.asked, 1);
        EXPECT_TRUE(answer.filter.contains(QStringLiteral("*.png")));
        EXPECT_EQ(wnd.hasPicture(), c.taken);
        // pictureChanged fires once only when a picture was taken, never for a refusal or a
        // cancel.
        EXPECT_EQ(changed.count(), c.taken ? 1 : 0);
        EXPECT_TRUE(messages.messages.empty());
        if (c.taken) {
            QByteArray stored = wnd.Foto().value;
            QBuffer b(&stored);
            // A PNG that is taken is stored re-encoded as JPEG, yet it keeps its 64 by 48 size.
            EXPECT_EQ(QImageReader(&b).format(), QByteArray("jpeg"));   // photos stay JPEG
            EXPECT_EQ(wnd.image().size(), QSize(64, 48));
        }
    }

    // A JPEG that fits is kept as the file holds it.
    CFotoWnd wnd;
    FileAnswer answer(jpeg);
    wnd.OnChoose();
    // A JPEG within the limit is stored as the file's own bytes, without re-encoding.
    EXPECT_EQ(wnd.Foto().value, smallJpeg);
}

TEST(PhotoCommands, TheMenuOffersWhatFitsAndReadOnlyControlsIgnoreClicks)
{
    // Collects action texts in order, so menus can be compared with their mnemonics.
    auto texts = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions())
            out << a->text();
        return out;
    };
    CFotoWnd wnd;
    wnd.resize(160, 120);
    std::unique_ptr<QMenu> empty(wnd.CreateMenu(nullptr));
    // With no picture, only Choose and Capture are offered. Edit, Delete and View appear once a
    // photo is present.
    EXPECT_EQ(texts(empty.get()), (QStringList{"&Choose", "C&apture"}));

    wnd.SetPhotoBytes(encode(noise(10, 10, 2), "jpeg"));
    std::unique_ptr<QMenu> full(wnd.CreateMenu(nullptr));
    EXPECT_EQ(texts(full.get()), (QStringList{"&Choose", "C&apture", "&Edit", "&Delete", "&View"}));
    // The last action, View, carries a submenu with the zoom levels.
    EXPECT_EQ(texts(full->actions().back()->menu()),
              (QStringList{"&Real", "&Zoom x 2", "Zoom x &4", "Zoom x &8", "Zoom x &24", "Zoom x &50"}));

    // A click beside the marker chooses a file; read-only, nothing happens.
    wnd.show();
    // m_bMenu true stands for an editable control, where a click away from the marker opens the
    // file dialog once. False leaves it read-only, where the same click asks nothing.
    for (bool menu : {true, false}) {
        wnd.m_bMenu = menu;
        FileAnswer answer{QString()};
        QTest::mouseClick(&wnd, Qt::LeftButton, {}, QPoint(20, 60));
        EXPECT_EQ(answer.asked, menu ? 1 : 0);
    }
    // The marker sits in the top right corner and is not a file click.
    wnd.m_bMenu = true;
    // At a width of 160 the corner marker holds (155, 2) but not (140, 12), which fixes its place
    // in the top right corner.
    EXPECT_TRUE(wnd.cornerMarker().containsPoint(QPoint(155, 2), Qt::WindingFill));
    EXPECT_FALSE(wnd.cornerMarker().containsPoint(QPoint(140, 12), Qt::WindingFill));
    FileAnswer answer{QString()};
    QTest::mouseClick(&wnd, Qt::LeftButton, {}, QPoint(157, 1));
    EXPECT_EQ(answer.asked, 0);
    // A click on the marker may leave a popup open; it is closed so it cannot catch later input.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// An edit in an outside program: every save of the file is taken, as long
// as it fits; the program keeps running and the control keeps working.
TEST(PhotoCommands, AnExternalEditIsTakenWhenTheFileIsSaved)
{
    CFotoWnd wnd;
    const QByteArray original = encode(noise(16, 16, 8), "jpeg");
    wnd.SetPhotoBytes(original);
    QString editing;
    // The hook records the temporary file handed to the editor and claims success, so no real
    // program starts.
    CFotoWnd::s_openInEditor = [&](const QString& path) {
        editing = path;
        return true;
    };
    wnd.OnEditExternal();
    ASSERT_FALSE(editing.isEmpty());
    QFile file(editing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);   // the program gets the stored bytes
    file.close();
    // The file sits in a subfolder of the temp directory, which lets the next edit remove the
    // folder as a whole.
    EXPECT_NE(QFileInfo(editing).absolutePath(), QDir::tempPath());   // in a folder of its own

    QSignalSpy changed(&wnd, &CFotoWnd::pictureChanged);
    ASSERT_TRUE(noise(33, 22, 9).save(editing, "PNG"));   // saved in another format
    // Saving as PNG under the same name is still taken, which shows the file is read by content.
    // The long timeout allows for the file watcher and its settling delay.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 60000);   // the watcher and its settling pause
    EXPECT_EQ(wnd.image().size(), QSize(33, 22));

    // Too large a save is refused with the size message; the photo stays.
    const QByteArray before = wnd.Foto().value;
    MessageRecorder messages;
    // A 900 by 900 noise picture re-encodes far above the photo limit, so the size warning comes
    // back and the stored photo stays the same.
    ASSERT_TRUE(noise(900, 900, 10).save(editing, "PNG"));
    QTRY_COMPARE_WITH_TIMEOUT(int(messages.messages.size()), 1, 60000);
    EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("The image size is ")));
    EXPECT_EQ(wnd.Foto().value, before);

    // The folder goes with the next edit.
    const QString folder = QFileInfo(editing).absolutePath();
    // An editor hook that fails still removes the previous edit's folder before the failure
    // message is shown.
    CFotoWnd::s_openInEditor = [](const QString&) { return false; };
    wnd.OnEditExternal();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(messages.texts().back(), QStringLiteral("No software installed to edit bitmap images!"));
    // The static hook is cleared so later tests open no fake editor.
    CFotoWnd::s_openInEditor = {};
}

TEST(PhotoZoom, MagnifiedPicturesScrollAndSmallOnesAreCentred)
{
    // client, picture, zoom, position -> limit, span
    struct Case { int client, picture, zoom, pos, limit; zoom::Span span; };
    // Worked example at zoom 24: the picture is 9600 wide, so the limit is 9600-1000=8600. At
    // position 30 the first source pixel is 30/24=1, drawn from 24-30=-6. The last is
    // ceil(1030/24)=43, drawn up to 43*24-30=1002. Below zoom 4 the scaled picture fits, so it is
    // centred and the limit is 0.
    const Case cases[] = {
        {1000, 400, 1, 0, 0, {0, 400, 300, 700}},     // centred, no bar
        {1000, 400, 2, 0, 0, {0, 400, 100, 900}},
        {1000, 500, 2, 0, 0, {0, 500, 0, 1000}},      // exactly fits
        {1000, 400, 4, 0, 600, {0, 250, 0, 1000}},
        {1000, 400, 4, 600, 600, {150, 400, 0, 1000}},   // the limit shows the last pixel
        {1000, 400, 24, 30, 8600, {1, 43, -6, 1002}},  // part of a pixel scrolled away
        {1000, 400, 50, 0, 19000, {0, 20, 0, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " x" << c.zoom << " at " << c.pos);
        // ScrollLimit is the scaled width minus the client width, never below zero: at zoom 4,
        // 1600-1000 gives 600.
        EXPECT_EQ(zoom::ScrollLimit(c.client, c.picture, c.zoom), c.limit);
        const zoom::Span s = zoom::Project(c.client, c.picture, c.zoom, c.pos);
        EXPECT_EQ(s, c.span) << s.srcBegin << ' ' << s.srcEnd << ' ' << s.dstBegin << ' ' << s.dstEnd;
        // Every drawn span must be exactly zoom times its source span, so pixels stay square even
        // when partly cut off.
        EXPECT_EQ((s.dstEnd - s.dstBegin), (s.srcEnd - s.srcBegin) * c.zoom);   // square pixels
    }
    // The expected values fit a step of 120 divided by the zoom, truncated: 120 at zoom 1, 2 at
    // zoom 50. A negative delta scrolls forward.
    EXPECT_EQ(zoom::Wheel(500, -120, 1, 8600), 620);   // a notch down at zoom 1
    EXPECT_EQ(zoom::Wheel(500, -120, 50, 8600), 502);
    // 8590+120 would pass 8600, so the result is clamped to the limit; likewise 10-120 is clamped
    // to 0.
    EXPECT_EQ(zoom::Wheel(8590, -120, 1, 8600), 8600);   // never past the limit
    EXPECT_EQ(zoom::Wheel(10, 120, 1, 8600), 0);

    CFotoWnd wnd;
    wnd.SetPhotoBytes(encode(noise(300, 200, 6), "png"));
    // ShowZoom opens the view window at the given factor.
    wnd.ShowZoom(8);
    CFotoView* view = wnd.zoomWindow();
    ASSERT_TRUE(view && view->isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Picture View"));
    EXPECT_EQ(view->m_nZoom, 8);
    // A second call reuses the window already open and only changes its zoom.
    wnd.ShowZoom(1);   // the open window is re-used
    EXPECT_EQ(wnd.zoomWindow(), view);
    EXPECT_EQ(view->m_nZoom, 1);
}

// A scanner through SANE's test backend, in a configuration of our own.
TEST(PhotoCapture, AScanFromSanesTestBackendBecomesThePhoto)
{
    // Skipped where scanner support was not built in, or where SANE's test backend library is not
    // found in any of the usual library folders.
    if (!capture::HasScannerSupport())
        GTEST_SKIP() << "built without SANE (libsane-dev missing)";
    const QStringList backendDirs = {QStringLiteral("/usr/lib/x86_64-linux-gnu/sane"), QStringLiteral("/usr/lib/sane"),
                                     QStringLiteral("/usr/lib64/sane"), QStringLiteral("/usr/lib/aarch64-linux-gnu/sane")};
    bool found = false;
    for (const QString& d : backendDirs)
        found = found || QFileInfo::exists(d + QStringLiteral("/libsane-test.so.1"));
    if (!found)
        GTEST_SKIP() << "SANE's test backend (libsane-test.so.1) is not installed on this machine";

    QTemporaryDir config;
    {
        QFile f(config.filePath(QStringLiteral("dll.conf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A dll.conf listing only "test" lets SANE load just the test backend, whatever scanners
        // the machine has.
        f.write("test\n");
    }
    const QByteArray oldDir = qgetenv("SANE_CONFIG_DIR");
    // The earlier value of SANE_CONFIG_DIR is kept so it can be restored, or unset if there was
    // none, once the capture is done.
    qputenv("SANE_CONFIG_DIR", config.path().toLocal8Bit());

    QString error;
    const std::vector<capture::Device> scanners = capture::ListScanners(&error);
    ASSERT_FALSE(scanners.empty()) << error.toStdString();
    EXPECT_TRUE(std::any_of(scanners.begin(), scanners.end(),
                            [](const capture::Device& d) { return d.id == QStringLiteral("test:0"); }));

    CFotoWnd wnd;
    std::vector<QString> offered;
    // Stands in for the device chooser: it records every device id offered and picks "test:0", or
    // cancels with -1 if it is missing.
    CFotoWnd::s_pickDevice = [&](QWidget*, const std::vector<capture::Device>& devices) {
        for (const capture::Device& d : devices)
            offered.push_back(d.id);
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].id == QStringLiteral("test:0"))
                return int(i);
        return -1;
    };
    MessageRecorder messages;
    QSignalSpy changed(&wnd, &CFotoWnd::pictureChanged);
    wnd.OnCapture();
    // The hook is cleared right after the capture, because it captures local variables by
    // reference.
    CFotoWnd::s_pickDevice = {};
    if (oldDir.isNull())
        qunsetenv("SANE_CONFIG_DIR");
    else
        qputenv("SANE_CONFIG_DIR", oldDir);

    EXPECT_NE(std::find(offered.begin(), offered.end(), QStringLiteral("test:0")), offered.end());
    EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(wnd.hasPicture());
    EXPECT_GT(wnd.image().width(), 50);
    // A scan, whatever its size, ends stored within the photo byte limit.
    EXPECT_LE(wnd.Foto().value.size(), photo::kMaxPhotoBytes);
}

TEST(PhotoCapture, NoDeviceGivesAClearMessageAtOnce)
{
    // An empty dll.conf makes SANE load no backend, so only a camera could still be found; the
    // test skips on machines that have one.
    QTemporaryDir config;   // a SANE with no backend at all
    {
        QFile f(config.filePath(QStringLiteral("dll.conf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QByteArray oldDir = qgetenv("SANE_CONFIG_DIR");
    qputenv("SANE_CONFIG_DIR", config.path().toLocal8Bit());
    if (!capture::ListCameras().empty())
        GTEST_SKIP() << "this machine has a camera";
    CFotoWnd wnd;
    MessageRecorder messages;
    wnd.OnCapture();
    if (oldDir.isNull())
        qunsetenv("SANE_CONFIG_DIR");
    else
        qputenv("SANE_CONFIG_DIR", oldDir);
    // The message depends on the build: with any capture support it reports no device, and without
    // it names the missing support.
    EXPECT_EQ(messages.texts(), QStringList{capture::HasScannerSupport() || capture::HasCameraSupport()
                                                ? QStringLiteral("No scanner or camera was found.")
                                                : QStringLiteral("This program was built without scanner and camera support.")});
    EXPECT_FALSE(wnd.hasPicture());
}

// The item dialog keeps a stored photo exactly and stores NULL after Delete.
class PhotoInItemDialogTest : public ItemsTest {};

TEST_P(PhotoInItemDialogTest, SavingTheItemKeepsItsPhotoOrStoresNullAfterDelete)
{
    QImage img = noise(48, 32, 11);
    img.setText(QStringLiteral("Note"), QStringLiteral("from the shop's old program"));
    // PNG bytes with a text chunk show that the item dialog stores back whatever it loaded, not a
    // re-encoded JPEG.
    const QByteArray stored = encode(img, "png");   // not even a JPEG
    const int id = item(QStringLiteral("PH1"));
    exec(QStringLiteral("UPDATE Articoli SET Foto = ? WHERE IDArticolo = ?"), {stored, id});
    auto photoOf = [&] { return scalar(QStringLiteral("SELECT Foto FROM Articoli WHERE IDArticolo = ?"), {id}); };

    // Routes EditItem through the real item dialog functions; the openers are cleared at the end
    // so other tests get the default.
    recorddialogs::SetItemOpeners({&articoli::NewItemFromDialog, &articoli::EditItemFromDialog});
    // WhenModal runs the callback once the dialog turns modal. The returned guard has to stay
    // alive until EditItem returns.
    auto armed = WhenModal<CArticoloDialog>([](CArticoloDialog* d) {
        EXPECT_TRUE(d->photo()->hasPicture());
        d->okButton()->click();
    });
    ASSERT_TRUE(recorddialogs::EditItem(nullptr, m_session, id));
    EXPECT_EQ(photoOf().toByteArray(), stored);

    auto armed2 = WhenModal<CArticoloDialog>([](CArticoloDialog* d) {
        // Deleting in the dialog and pressing OK must store NULL in the Foto column, not an empty
        // value.
        d->photo()->OnDeletePicture();
        d->okButton()->click();
    });
    ASSERT_TRUE(recorddialogs::EditItem(nullptr, m_session, id));
    EXPECT_TRUE(photoOf().isNull());
    recorddialogs::SetItemOpeners({});
}
VORNA_INSTANTIATE_ENGINES(PhotoInItemDialogTest);

// A frame is converted only when its stated sizes hold its pixels: a 16-bit
// RGB frame of 100 pixels said to have 100 bytes a line was read far past its
// end. Every frame here carries exactly the bytes it states.
TEST(ScanFrames, SizesAreCheckedBeforeConverting)
{
    using capture::ScanFrame;
    // Builds a frame that carries exactly bytesPerLine times lines bytes. Negative sizes are
    // clamped to zero so that making the data never fails.
    const auto frame = [](ScanFrame::Format format, int depth, int pixels, int bytesPerLine, int lines) {
        ScanFrame f;
        f.format = format;
        f.depth = depth;
        f.pixelsPerLine = pixels;
        f.bytesPerLine = bytesPerLine;
        f.lines = lines;
        f.data = QByteArray(qsizetype(std::max(0, bytesPerLine)) * std::max(0, lines), '\x40');
        return f;
    };
    struct Case { const char* what; std::vector<ScanFrame> frames; bool converted; };
    // The needed bytes per line are pixels times channels times depth in bits over 8, rounded up.
    // 16-bit RGB at 100 pixels needs 600 and 8-bit RGB needs 300, so 299 is short. Nine one-bit
    // pixels need 2 bytes, and grey may have padding past its need. INT_MAX pixels at 6 bytes each
    // overflow, and separate Red, Green and Blue passes must agree in depth and width.
    const Case cases[] = {
        {"16-bit RGB, 100 pixels in 600 bytes", {frame(ScanFrame::Rgb, 16, 100, 600, 3)}, true},
        {"16-bit RGB, 100 pixels in 100 bytes", {frame(ScanFrame::Rgb, 16, 100, 100, 3)}, false},
        {"8-bit RGB, one byte short", {frame(ScanFrame::Rgb, 8, 100, 299, 3)}, false},
        {"8-bit grey with padding", {frame(ScanFrame::Gray, 8, 100, 104, 3)}, true},
        {"line art, 9 pixels in 2 bytes", {frame(ScanFrame::Gray, 1, 9, 2, 3)}, true},
        {"line art, 9 pixels in 1 byte", {frame(ScanFrame::Gray, 1, 9, 1, 3)}, false},
        {"a depth of 12 bits", {frame(ScanFrame::Gray, 12, 10, 100, 3)}, false},
        {"no bytes a line", {frame(ScanFrame::Gray, 8, 10, 0, 3)}, false},
        {"negative pixels", {frame(ScanFrame::Gray, 8, -10, 10, 3)}, false},
        {"pixels that overflow a line count", {frame(ScanFrame::Rgb, 16, INT_MAX, 64, 3)}, false},
        {"three passes that match",
         {frame(ScanFrame::Red, 8, 10, 10, 2), frame(ScanFrame::Green, 8, 10, 10, 2), frame(ScanFrame::Blue, 8, 10, 10, 2)},
         true},
        {"a pass of 16 bits in 8-bit lines",
         {frame(ScanFrame::Red, 8, 10, 10, 2), frame(ScanFrame::Green, 16, 10, 10, 2), frame(ScanFrame::Blue, 8, 10, 10, 2)},
         false},
        {"a pass wider than the first",
         {frame(ScanFrame::Red, 8, 10, 10, 2), frame(ScanFrame::Green, 8, 11, 11, 2)}, false},
        {"more pixels than a photo holds", {frame(ScanFrame::Gray, 1, 80000, 10000, 1000)}, false},
    };
    for (const Case& c : cases) {
        QString error;
        const QImage image = capture::FramesToImage(c.frames, &error);
        EXPECT_EQ(!image.isNull(), c.converted) << c.what;
        // A refused frame must give a reason, and a converted one must give none, so an empty
        // error and a valid image always go together.
        EXPECT_EQ(error.isEmpty(), c.converted) << c.what << ": " << error.toStdString();
        if (c.converted) {
            EXPECT_EQ(image.width(), c.frames.front().pixelsPerLine) << c.what;
        }
    }
    // A frame stating more lines than it sent gives the lines it holds.
    ScanFrame shortFrame = frame(ScanFrame::Rgb, 8, 4, 12, 5);
    // Five lines of 12 bytes make 60; cutting 13 leaves 47, which holds three whole lines, so the
    // image is 3 high.
    shortFrame.data.chop(13);
    QString error;
    EXPECT_EQ(capture::FramesToImage({shortFrame}, &error).height(), 3);
}
