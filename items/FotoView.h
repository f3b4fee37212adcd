#pragma once
#include <QtGui/QImage>
#include <QtWidgets/QAbstractScrollArea>

// The arithmetic of the zoom window along one axis: a picture of `picture`
// pixels magnified `zoom` times in a window `client` pixels wide (or high).
namespace zoom {

// The zoom factors offered, in menu order.
inline constexpr int kFactors[] = {1, 2, 4, 8, 24, 50};

// The largest scroll position; 0 when the magnified picture fits and the
// axis needs no scroll bar.
int ScrollLimit(int client, int picture, int zoom);

// What is drawn: picture pixels [srcBegin, srcEnd) stretched onto window
// pixels [dstBegin, dstEnd).
struct Span {
    int srcBegin, srcEnd, dstBegin, dstEnd;
    bool operator==(const Span&) const = default;
};
// A picture larger than the window shows client / zoom pixels from
// position / zoom; a smaller one is centred.
Span Project(int client, int picture, int zoom, int position);

// The position after a wheel turn of `delta` (120 a notch): it moves
// delta / zoom positions, within 0 .. limit.
int Wheel(int position, int delta, int zoom, int limit);

// Step of the arrows and page of the bars.
inline constexpr int kLineStep = 10;
inline constexpr int kPageStep = 100;
}

// The full-screen window that shows a photo magnified, with scroll bars where
// the magnified picture is larger than the screen. Modeless and on top; it
// stays until the user closes it.
class CFotoView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CFotoView(QWidget* parent = nullptr);

    // Shows the picture at a zoom factor (re-used while the window is open).
    void showPicture(const QImage& image, int zoom);

    QImage m_image;
    int m_nZoom = 1;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateBars();
};
