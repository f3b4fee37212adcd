/*
 * The photo control of an item dialog. It keeps the stored bytes (m_bytes) apart from the decoded
 * image it shows (m_image). Loading from a record keeps the bytes even when they do not decode.
 * Every new picture, whether chosen from a file, captured from a scanner or camera, or saved by an
 * outside editor, goes through a photo offer and takeOffer, which replaces both and emits
 * pictureChanged. An outside-editing session (a temporary folder, a file watcher and a settle
 * timer) lasts until the next load, delete or destruction, which end it first. The corner marker
 * or a right click opens the command menu. Zooming opens a separate CFotoView window that follows
 * later picture changes.
 */
#include "FotoWnd.h"
#include "FileDialog.h"
#include "FotoView.h"
#include "MessageBox.h"
#include "Photo.h"
#include "PhotoCapture.h"
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressDialog>

// When set, these hooks replace the desktop's file opener and the device choice dialog; they are
// empty by default.
std::function<bool(const QString&)> CFotoWnd::s_openInEditor;
std::function<int(QWidget*, const std::vector<capture::Device>&)> CFotoWnd::s_pickDevice;
// How long, in milliseconds, capture::Snap is given to deliver a camera picture.
int CFotoWnd::s_cameraTimeoutMs = 20000;

namespace {
const char kCannotChange[] = "Can not change the picture!";
const char kHint[] = "Click here to select a picture";

// Runs job on a worker thread while a progress box with Cancel keeps the
// program answering. False when the user cancelled: the job then runs on to
// its end on its own and must touch only what it shares by ownership.
bool waitForWorker(QWidget* parent, const QString& label, std::function<void()> job, std::atomic<bool>* cancel)
{
    // A range of 0..0 makes the box a busy indicator, and a minimum duration of 0 shows it at
    // once.
    QProgressDialog progress(label, QStringLiteral("Cancel"), 0, 0, parent);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    QEventLoop loop;
    bool finished = false;
    QThread* worker = QThread::create(std::move(job));
    // The thread object deletes itself when the job ends, even when this function has already
    // returned after a Cancel.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // The lambdas capture locals by reference. Tying them to loop as context drops the connections
    // when loop is destroyed on return, so a late finish cannot touch those locals.
    QObject::connect(worker, &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        if (cancel)
            *cancel = true;
        loop.quit();
    });
    worker->start();
    progress.show();
    loop.exec();
    // Left early (Cancel, or the program ending): the device stops too.
    if (!finished && cancel)
        *cancel = true;
    return finished;
}

int pickDevice(QWidget* parent, const std::vector<capture::Device>& devices)
{
    if (CFotoWnd::s_pickDevice)
        return CFotoWnd::s_pickDevice(parent, devices);
    // A single device is taken without asking.
    if (devices.size() == 1)
        return 0;
    QStringList labels;
    for (const capture::Device& d : devices)
        labels << (d.label.isEmpty() ? d.id : d.label);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, QStringLiteral("Vorna : Image Acquisition"),
                                                 QStringLiteral("Device:"), labels, 0, false, &ok);
    // Cancelling the choice gives -1, which the caller treats as no device.
    return ok ? int(labels.indexOf(chosen)) : -1;
}
}

CFotoWnd::CFotoWnd(QWidget* parent) : QWidget(parent)
{
    // Tracking makes mouseMoveEvent arrive without a button held, which the corner marker's
    // highlight needs.
    setMouseTracking(true);
    setMinimumSize(120, 120);
}

CFotoWnd::~CFotoWnd()
{
    // Ending the session deletes the watcher, the timer and the temporary folder with the editor's
    // copy.
    endEditSession();
    // The zoom window has no parent, so nothing else deletes it.
    delete m_zoom;
}

// ---- the photo ----

void CFotoWnd::setPicture(const QByteArray& bytes, const QImage& shown)
{
    m_bytes = bytes;
    m_image = shown;
    // An open zoom window follows the new picture at its current factor. An empty picture leaves
    // the window as it is, so OnDeletePicture closes it itself.
    if (m_zoom && m_zoom->isVisible() && !m_image.isNull())
        m_zoom->showPicture(m_image, m_zoom->m_nZoom);
    update();
}

void CFotoWnd::SetFoto(const Column<QByteArray>& foto)
{
    // A null column becomes empty bytes, that is, no picture.
    SetPhotoBytes(foto.isNull() ? QByteArray() : foto.value);
}

void CFotoWnd::SetPhotoBytes(const QByteArray& bytes)
{
    // Ending the session first keeps a late save of the previous record's photo from replacing
    // this one.
    endEditSession();
    // Bytes that do not decode are still kept: saving an untouched record
    // must not lose them.
    setPicture(bytes, photo::Decode(bytes));
}

void CFotoWnd::Clear()
{
    SetPhotoBytes({});
}

Column<QByteArray> CFotoWnd::Foto() const
{
    Column<QByteArray> c;
    // Empty bytes give a null column, so a cleared control saves as null.
    if (!m_bytes.isEmpty())
        c.set(m_bytes);
    return c;
}

bool CFotoWnd::takeOffer(const photo::Offer& o)
{
    // Only Taken replaces the bytes and image and returns true. TooLarge and EncodeFailed warn and
    // keep the old picture, and NoPicture changes nothing silently.
    switch (o.result) {
    case photo::Offer::Taken:
        setPicture(o.jpeg, o.shown);
        emit pictureChanged();
        return true;
    case photo::Offer::TooLarge:
        ShowMessage(photo::SizeMessage(o.size), MsgIcon::Warning, MsgButtons::Ok, window());
        return false;
    case photo::Offer::EncodeFailed:
        ShowMessage(QString::fromLatin1(kCannotChange), MsgIcon::Warning, MsgButtons::Ok, window());
        return false;
    case photo::Offer::NoPicture:
        break;
    }
    return false;
}

bool CFotoWnd::AcceptPicture(const QImage& picture)
{
    return takeOffer(photo::OfferPicture(picture));
}

bool CFotoWnd::AcceptBytes(const QByteArray& bytes)
{
    return takeOffer(photo::OfferBytes(bytes));
}

// ---- commands ----

void CFotoWnd::OnChoose()
{
    const QString path = GetOpenFileName(
        window(), QStringLiteral("Vorna : Image Selection"), QString(),
        QStringLiteral("All image files (*.bmp *.jpeg *.png *.jpg *.gif *.emf *.ico *.wmf *.tiff)"));
    if (path.isEmpty())
        return;
    // A file that is no picture changes nothing and says nothing.
    AcceptBytes(photo::ReadPictureFile(path));
}

void CFotoWnd::OnCapture()
{
    // The waits below run event loops during which the control can be destroyed, so self is
    // checked after each of them.
    QPointer<CFotoWnd> self(this);
    QWidget* owner = window();

    struct Shared {
        std::vector<capture::Device> devices;
        QString error;
        capture::Result result;
        std::atomic<bool> cancel{false};
    };
    // The job holds the shared state by shared_ptr, so after a Cancel the worker, still running,
    // writes into memory that stays alive until it ends.
    auto shared = std::make_shared<Shared>();
    if (!waitForWorker(owner, QStringLiteral("Looking for scanners and cameras..."),
                       [shared] { shared->devices = capture::ListScanners(&shared->error); }, &shared->cancel))
        return;
    if (!self)
        return;
    std::vector<capture::Device> devices = shared->devices;
    // Cameras are listed on this thread, after the scanners found by the worker.
    for (capture::Device& camera : capture::ListCameras())
        devices.push_back(camera);
    if (devices.empty()) {
        QString text = QStringLiteral("No scanner or camera was found.");
        // With neither kind of support built in, the message says so instead of reporting no
        // device found.
        if (!capture::HasScannerSupport() && !capture::HasCameraSupport())
            text = QStringLiteral("This program was built without scanner and camera support.");
        ShowMessage(text, MsgIcon::Information, MsgButtons::Ok, owner);
        return;
    }
    const int index = pickDevice(owner, devices);
    // The index is range-checked, and the control must still exist after the choice dialog.
    if (index < 0 || index >= int(devices.size()) || !self)
        return;
    const capture::Device device = devices[size_t(index)];

    // A fresh Shared gives the acquisition its own cancel flag and result, apart from the
    // listing's.
    auto acquiring = std::make_shared<Shared>();
    bool finished = false;
    if (device.kind == capture::Device::Scanner) {
        finished = waitForWorker(owner, QStringLiteral("Acquiring the picture..."),
                                 [acquiring, id = device.id] { acquiring->result = capture::Scan(id, &acquiring->cancel); },
                                 &acquiring->cancel);
    } else {
        // A camera snap reports through a callback instead of blocking, so no worker thread is
        // used; a local loop waits for the callback or for Cancel.
        QProgressDialog progress(QStringLiteral("Acquiring the picture..."), QStringLiteral("Cancel"), 0, 0, owner);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        QEventLoop loop;
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
            acquiring->cancel = true;
            loop.quit();
        });
        // The callback reaches the loop only through this shared QPointer. Once the loop is gone,
        // a late result is still stored in acquiring, but finished and the loop are left alone.
        auto guard = std::make_shared<QPointer<QEventLoop>>(&loop);
        capture::Snap(device.id, this, &acquiring->cancel, s_cameraTimeoutMs, [acquiring, guard, &finished](capture::Result r) {
            acquiring->result = std::move(r);
            if (QEventLoop* l = *guard) {
                finished = true;
                l->quit();
            }
        });
        progress.show();
        loop.exec();
        // The flag is raised whichever way the loop ended, so a camera that has not answered yet
        // stops.
        acquiring->cancel = true;
    }
    // After a Cancel, or once the control is gone, nothing is taken.
    if (!finished || !self)
        return;
    // An image takes precedence over an error. With neither, nothing is shown.
    if (!acquiring->result.image.isNull()) {
        AcceptPicture(acquiring->result.image);
    } else if (!acquiring->result.error.isEmpty()) {
        ShowMessage(QStringLiteral("The picture could not be acquired: %1").arg(acquiring->result.error),
                    MsgIcon::Warning, MsgButtons::Ok, owner);
    }
    // The dialog's window is activated again, because the progress and choice dialogs had taken
    // the focus.
    if (QWidget* w = self ? self->window() : nullptr)
        w->activateWindow();
}

void CFotoWnd::OnEditExternal()
{
    // Without stored bytes there is nothing to hand to an editor.
    if (m_bytes.isEmpty())
        return;
    // Only one session exists at a time; a new Edit drops the previous folder and watch.
    endEditSession();
    // The outside program works on a copy in a folder of our own; the
    // stored bytes go out untouched.
    auto dir = std::make_unique<QTemporaryDir>();
    // An invalid temporary folder gives an empty path, which the check below turns into the
    // warning.
    const QString path = dir->isValid() ? dir->filePath(QStringLiteral("photo.jpg")) : QString();
    QFile file(path);
    // A short write counts as a failure, as does an open that fails.
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(m_bytes) != m_bytes.size()) {
        ShowMessage(QString::fromLatin1(kCannotChange), MsgIcon::Warning, MsgButtons::Ok, window());
        return;
    }
    // The file is closed, and so flushed, before the editor is given its path.
    file.close();
    const bool opened = s_openInEditor ? s_openInEditor(path)
                                       : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened) {
        ShowMessage(QStringLiteral("No software installed to edit bitmap images!"), MsgIcon::Warning,
                    MsgButtons::Ok, window());
        return;
    }
    // The program may run long or hand the file to one already running: the
    // dialog goes on working, and each save of the file is taken in turn.
    m_editDir = std::move(dir);
    // m_editSeen starts as the current bytes, so a change notice with identical contents is
    // ignored.
    m_editSeen = m_bytes;
    m_editWatcher = new QFileSystemWatcher(this);
    // The folder is watched to catch a save that replaces the file; the file itself is watched to
    // catch writes in place.
    m_editWatcher->addPath(m_editDir->path());
    m_editWatcher->addPath(path);
    m_editSettle = new QTimer(this);
    m_editSettle->setSingleShot(true);
    m_editSettle->setInterval(300);   // let a save finish before reading
    connect(m_editSettle, &QTimer::timeout, this, &CFotoWnd::editedFileChanged);
    // Each notice restarts the single-shot timer, so a burst of notices gives one read 300 ms
    // after the last.
    auto changed = [this] { m_editSettle->start(); };
    connect(m_editWatcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_editWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

void CFotoWnd::editedFileChanged()
{
    // The session may have ended between the timer firing and this slot running.
    if (!m_editDir)
        return;
    const QString path = m_editDir->filePath(QStringLiteral("photo.jpg"));
    // A program that saves by replacing the file ends the first watch.
    if (!m_editWatcher->files().contains(path) && QFile::exists(path))
        m_editWatcher->addPath(path);
    const QByteArray bytes = photo::ReadPictureFile(path);
    // An unreadable or missing file and unchanged contents are ignored.
    if (bytes.isEmpty() || bytes == m_editSeen)
        return;
    const photo::Offer o = photo::OfferBytes(bytes);
    if (o.result == photo::Offer::NoPicture)
        return;   // half written: the next save comes
    // The contents are recorded before the offer, so a picture refused as too large is not warned
    // about again until the file changes once more.
    m_editSeen = bytes;
    takeOffer(o);
}

void CFotoWnd::endEditSession()
{
    delete m_editWatcher;
    m_editWatcher = nullptr;
    delete m_editSettle;
    m_editSettle = nullptr;
    // Resetting the temporary folder removes it together with the copy, after the watcher and the
    // timer that used it are gone.
    m_editDir.reset();
    m_editSeen.clear();
}

void CFotoWnd::OnDeletePicture()
{
    endEditSession();
    setPicture({}, {});
    if (m_zoom)
        m_zoom->close();
    // The change is reported even when there was no picture to delete.
    emit pictureChanged();
}

void CFotoWnd::ShowZoom(int factor)
{
    if (m_image.isNull())
        return;
    if (!m_zoom) {
        // A window of its own, not owned by the dialog, closed with the control.
        m_zoom = new CFotoView;
        // With delete-on-close off, closing only hides the window, so m_zoom stays valid and only
        // the destructor frees it.
        m_zoom->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_zoom->showPicture(m_image, factor);
}

// ---- menu and mouse ----

QMenu* CFotoWnd::CreateMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    auto add = [this](QMenu* m, int id, const QString& text) {
        QAction* a = m->addAction(text);
        a->setData(id);
        // Each action calls runCommand with its id; the same id is also stored as the action's
        // data.
        connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
    };
    add(menu, ID_FOTO_CHOOSE, QStringLiteral("&Choose"));
    add(menu, ID_FOTO_CAPTURE, QStringLiteral("C&apture"));
    // Edit, Delete and View are offered only while there is a picture.
    if (hasPicture()) {
        add(menu, ID_FOTO_EDIT, QStringLiteral("&Edit"));
        add(menu, ID_FOTO_DELETE, QStringLiteral("&Delete"));
        QMenu* view = menu->addMenu(QStringLiteral("&View"));
        add(view, ID_FOTO_ZOOM1, QStringLiteral("&Real"));
        add(view, ID_FOTO_ZOOM2, QStringLiteral("&Zoom x 2"));
        add(view, ID_FOTO_ZOOM4, QStringLiteral("Zoom x &4"));
        add(view, ID_FOTO_ZOOM8, QStringLiteral("Zoom x &8"));
        add(view, ID_FOTO_ZOOM24, QStringLiteral("Zoom x &24"));
        add(view, ID_FOTO_ZOOM50, QStringLiteral("Zoom x &50"));
    }
    return menu;
}

void CFotoWnd::runCommand(int id)
{
    switch (id) {
    case ID_FOTO_CHOOSE: OnChoose(); break;
    case ID_FOTO_CAPTURE: OnCapture(); break;
    case ID_FOTO_EDIT: OnEditExternal(); break;
    case ID_FOTO_DELETE: OnDeletePicture(); break;
    case ID_FOTO_ZOOM1: ShowZoom(1); break;
    case ID_FOTO_ZOOM2: ShowZoom(2); break;
    case ID_FOTO_ZOOM4: ShowZoom(4); break;
    case ID_FOTO_ZOOM8: ShowZoom(8); break;
    case ID_FOTO_ZOOM24: ShowZoom(24); break;
    case ID_FOTO_ZOOM50: ShowZoom(50); break;
    default: break;
    }
}

QPolygon CFotoWnd::cornerMarker() const
{
    const QRect r = rect();
    // A right triangle with 14-pixel legs in the top-right corner; point 0 is its left tip, where
    // the menu opens.
    return QPolygon({QPoint(r.right() - 14, r.top()), QPoint(r.right(), r.top()), QPoint(r.right(), r.top() + 14)});
}

void CFotoWnd::mouseMoveEvent(QMouseEvent* e)
{
    if (m_bMenu) {
        // The highlight changes only when the pointer crosses the marker's edge, and only the
        // marker's bounding box is repainted.
        const bool hot = cornerMarker().containsPoint(e->position().toPoint(), Qt::WindingFill);
        if (hot != m_bHot) {
            m_bHot = hot;
            update(cornerMarker().boundingRect());
        }
    }
    QWidget::mouseMoveEvent(e);
}

void CFotoWnd::leaveEvent(QEvent* e)
{
    if (m_bHot) {
        m_bHot = false;
        update(cornerMarker().boundingRect());
    }
    QWidget::leaveEvent(e);
}

void CFotoWnd::mousePressEvent(QMouseEvent* e)
{
    // With the menu enabled, a left click on the marker opens the menu and a click anywhere else
    // opens the file chooser. Without it, clicks go to the base class.
    if (m_bMenu && e->button() == Qt::LeftButton) {
        if (cornerMarker().containsPoint(e->position().toPoint(), Qt::WindingFill)) {
            QMenu* menu = CreateMenu(this);
            // popup returns at once, and delete-on-close frees the menu after it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(mapToGlobal(cornerMarker().point(0)));
        } else {
            OnChoose();
        }
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void CFotoWnd::contextMenuEvent(QContextMenuEvent* e)
{
    if (!m_bMenu) {
        // An ignored event goes on to the parent widget.
        e->ignore();
        return;
    }
    QMenu* menu = CreateMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// ---- painting ----

void CFotoWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect outer = rect();
    p.setPen(palette().color(QPalette::Mid));
    // The rectangle is shrunk by one pixel because a one-pixel pen drawn on rect() would fall
    // outside the widget on the right and bottom.
    p.drawRect(outer.adjusted(0, 0, -1, -1));
    QRect inner = outer.adjusted(1, 1, -1, -1);
    if (!m_image.isNull()) {
        // The whole picture fills the control, as the stored photo is framed.
        p.drawImage(inner, m_image);
    } else {
        DrawPhotoPlaceholder(p, inner, palette(), font());
        if (!m_bNoHint) {
            const QString hint = QString::fromLatin1(kHint);
            // The hint is drawn only when it fits on one line inside the frame.
            if (fontMetrics().horizontalAdvance(hint) < inner.width()) {
                QRect band = inner;
                // The hint sits at the top of a 50-pixel band centred vertically, just above the
                // centred placeholder label. Example: an inner height of 150 puts the band 50
                // pixels down.
                if (band.height() > 50)
                    band = QRect(band.left(), band.top() + (band.height() - 50) / 2, band.width(), 50);
                p.setPen(QColor(90, 90, 90));
                p.drawText(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, hint);
            }
        }
    }
    if (m_bMenu) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(m_bHot ? QPalette::Highlight : QPalette::Dark));
        p.drawPolygon(cornerMarker());
    }
}

void DrawPhotoPlaceholder(QPainter& p, const QRect& r, const QPalette& palette, const QFont& font)
{
    // Saving and restoring leave the caller's pen, brush and font as they were.
    p.save();
    p.fillRect(r, palette.color(QPalette::Button));
    p.setPen(palette.color(QPalette::ButtonText));
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Image"));
    p.restore();
}

void DDX_Foto(bool save, CFotoWnd* control, Column<QByteArray>& foto)
{
    // Saving copies the control's bytes into the column. Loading sets the control from the column,
    // which also ends any outside-editing session. With no control, nothing happens.
    if (!control)
        return;
    if (save)
        foto = control->Foto();
    else
        control->SetFoto(foto);
}
