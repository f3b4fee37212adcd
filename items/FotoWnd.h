#pragma once
#include "Records.h"
#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

class CFotoView;
class QFileSystemWatcher;
class QMenu;
class QPainter;
class QTemporaryDir;
class QTimer;
namespace capture { struct Device; }
namespace photo { struct Offer; }

// Commands of the photo menu.
enum : int {
    ID_FOTO_CHOOSE = 1025,
    ID_FOTO_CAPTURE = 1026,
    ID_FOTO_EDIT = 1027,
    ID_FOTO_DELETE = 1028,
    ID_FOTO_ZOOM2 = 1029,
    ID_FOTO_ZOOM4 = 1030,
    ID_FOTO_ZOOM8 = 1031,
    ID_FOTO_ZOOM24 = 1032,
    ID_FOTO_ZOOM50 = 1033,
    ID_FOTO_ZOOM1 = 1034,
};

// The photo control of the item, promotion, movement and order dialogs. It
// holds the JPEG bytes of one photo and shows them. With its menu on (the
// item dialog) a click chooses a picture file and the corner marker opens the
// menu: choose, capture from a scanner or camera, edit in the desktop's image
// program, delete, and the zoom window. With it off (the other dialogs) it
// only shows the photo it is given.
//
// A photo that the user did not change keeps its bytes exactly; a new
// picture is taken only when its JPEG form fits the photo limit.
class CFotoWnd : public QWidget {
    Q_OBJECT
public:
    explicit CFotoWnd(QWidget* parent = nullptr);
    ~CFotoWnd() override;

    // The photo column: NULL or empty means no photo.
    void SetFoto(const Column<QByteArray>& foto);
    // The photo to store: the bytes as loaded when unchanged, the new JPEG
    // after a choice, capture or edit, NULL after a delete.
    Column<QByteArray> Foto() const;
    // Shows the photo of an item (read-only owners): bytes or none.
    void SetPhotoBytes(const QByteArray& bytes);
    void Clear();

    bool hasPicture() const { return !m_image.isNull(); }
    const QImage& image() const { return m_image; }

    // The corner marker, its menu and click-to-choose.
    bool m_bMenu = true;
    // No "Click here to select a picture" when there is no picture.
    bool m_bNoHint = false;

    // The menu commands.
    void OnChoose();
    void OnCapture();
    void OnEditExternal();
    void OnDeletePicture();
    void ShowZoom(int factor);

    // Takes a picture whose JPEG form fits, else says why; true when taken.
    bool AcceptPicture(const QImage& picture);
    // The same for picture bytes (a JPEG that fits is kept as it is).
    bool AcceptBytes(const QByteArray& bytes);

    // The menu the corner marker opens, built for the current picture.
    QMenu* CreateMenu(QWidget* parent);
    // The corner marker in this control's coordinates.
    QPolygon cornerMarker() const;
    CFotoView* zoomWindow() const { return m_zoom; }

    // How the program reaches the world; tests replace them.
    // Opens a file in the desktop's program for it; false when none.
    static std::function<bool(const QString& path)> s_openInEditor;
    // Chooses among the devices found (more than one); -1 cancels.
    static std::function<int(QWidget* parent, const std::vector<capture::Device>&)> s_pickDevice;
    // How long a camera may take to give its picture.
    static int s_cameraTimeoutMs;

signals:
    // The picture shown changed through one of the commands.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void setPicture(const QByteArray& bytes, const QImage& shown);
    bool takeOffer(const photo::Offer& offer);
    void endEditSession();
    void editedFileChanged();
    void runCommand(int id);

    QByteArray m_bytes;   // the photo to store
    QImage m_image;       // what is shown
    bool m_bHot = false;
    CFotoView* m_zoom = nullptr;   // a window of its own, deleted with the control

    // An edit in an outside program: the copy it works on, watched for saves.
    std::unique_ptr<QTemporaryDir> m_editDir;
    QFileSystemWatcher* m_editWatcher = nullptr;
    QTimer* m_editSettle = nullptr;
    QByteArray m_editSeen;   // the file's bytes last looked at
};

// What stands in a photo's place when there is none.
void DrawPhotoPlaceholder(QPainter& p, const QRect& r, const QPalette& palette, const QFont& font);

// The data exchange of the item dialog's photo: loading shows the column,
// saving stores what the control holds.
void DDX_Foto(bool save, CFotoWnd* control, Column<QByteArray>& foto);
