/*
 * Implements the pixel-exact zoom window. The functions in zoom do the arithmetic of one axis, and
 * CFotoView applies it to both. showPicture stores the image and factor, and updateBars turns the
 * scroll limits into bar ranges and visibility. paintEvent projects the current bar values into
 * one source and one destination rectangle for a single drawImage call, and wheel and scroll
 * events only move the vertical bar or repaint. Scroll positions count window pixels of the
 * magnified picture, so a bar runs from 0 to picture * zoom - client.
 */
#include "FotoView.h"
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>
#include <algorithm>

namespace zoom {

int ScrollLimit(int client, int picture, int zoom)
{
    // The product is kept in 64 bits so that a large picture times a large factor cannot overflow
    // an int. Example: picture 300, zoom 4, client 1000 gives 1200, a limit of 200.
    const qint64 magnified = qint64(picture) * zoom;
    return magnified > client ? int(magnified - client) : 0;
}

Span Project(int client, int picture, int zoom, int position)
{
    const qint64 magnified = qint64(picture) * zoom;
    // When the magnified picture fits, it is centred. Example: client 800, picture 100, zoom 4
    // gives 400 magnified pixels, a margin of 200, the whole source [0, 100) and destination [200,
    // 600).
    if (magnified <= client) {
        const int margin = int((client - magnified) / 2);
        return {0, picture, margin, margin + int(magnified)};
    }
    // Whole picture pixels, each exactly `zoom` window pixels wide: the first
    // one may start left of the window so that scrolling moves smoothly.
    const int first = position / zoom;
    // Example: position 198, zoom 4, client 1000, picture 300 gives first 49 and offset 2. The
    // count is min(251, 1005 / 4 = 251) = 251, so the source is [49, 300) and the destination is
    // [-2, 1002), slightly wider than the window so that no partial pixel is left blank.
    const int offset = position % zoom;
    const int count = std::min(picture - first, (client + offset + zoom - 1) / zoom);
    return {first, first + count, -offset, -offset + count * zoom};
}

int Wheel(int position, int delta, int zoom, int limit)
{
    // The integer division makes one notch (120) move 120 positions at zoom 1, 15 at zoom 8 and 2
    // at zoom 50. A forward turn (positive delta) moves towards 0.
    return std::clamp(position - delta / zoom, 0, limit);
}
}

CFotoView::CFotoView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // These flags make the view a top-level window of its own even when it is given a parent.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Picture View"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);
    viewport()->setBackgroundRole(QPalette::Window);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(zoom::kLineStep);
        bar->setPageStep(zoom::kPageStep);
    }
}

void CFotoView::showPicture(const QImage& image, int factor)
{
    m_image = image;
    // A factor below 1 becomes 1, so Project and Wheel never divide by zero.
    m_nZoom = std::max(1, factor);
    // Only the first showing fills the screen's available area, or 1024 x 768 when there is no
    // primary screen. Later calls keep the size and place the user gave the window.
    if (!isVisible()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        setGeometry(screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768));
    }
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    updateBars();
    showNormal();
    raise();
    viewport()->update();
}

void CFotoView::updateBars()
{
    // maximumViewportSize is the room with no bars shown, so the limits start from the whole area
    // and the bars' widths are taken off explicitly below.
    const QSize client = maximumViewportSize();
    // A bar that appears takes room from the other axis.
    int limitX = zoom::ScrollLimit(client.width(), m_image.width(), m_nZoom);
    int limitY = zoom::ScrollLimit(client.height(), m_image.height(), m_nZoom);
    const int barW = verticalScrollBar()->sizeHint().width();
    const int barH = horizontalScrollBar()->sizeHint().height();
    // Two passes settle the case where the vertical bar narrows the width enough to need a
    // horizontal bar, which in turn shortens the height.
    for (int pass = 0; pass < 2; ++pass) {
        limitX = zoom::ScrollLimit(client.width() - (limitY > 0 ? barW : 0), m_image.width(), m_nZoom);
        limitY = zoom::ScrollLimit(client.height() - (limitX > 0 ? barH : 0), m_image.height(), m_nZoom);
    }
    // The bars are switched on or off explicitly, instead of left to show as needed, so that they
    // match the limits computed here.
    setHorizontalScrollBarPolicy(limitX > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(limitY > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setRange(0, limitX);
    verticalScrollBar()->setRange(0, limitY);
}

void CFotoView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(viewport());
    const QSize client = viewport()->size();
    // The actual viewport size is used here, after the bars have taken their room.
    const zoom::Span h = zoom::Project(client.width(), m_image.width(), m_nZoom, horizontalScrollBar()->value());
    const zoom::Span v = zoom::Project(client.height(), m_image.height(), m_nZoom, verticalScrollBar()->value());
    // Pixels stay squares at every factor: the point of the zoom is to see them.
    p.drawImage(QRect(h.dstBegin, v.dstBegin, h.dstEnd - h.dstBegin, v.dstEnd - v.dstBegin), m_image,
                QRect(h.srcBegin, v.srcBegin, h.srcEnd - h.srcBegin, v.srcEnd - v.srcBegin));
}

void CFotoView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateBars();
}

void CFotoView::wheelEvent(QWheelEvent* e)
{
    QScrollBar* bar = verticalScrollBar();
    // Only the vertical axis scrolls with the wheel. The bar's maximum is the limit set by
    // updateBars, and accepting the event keeps it from scrolling a parent.
    bar->setValue(zoom::Wheel(bar->value(), e->angleDelta().y(), m_nZoom, bar->maximum()));
    e->accept();
}

void CFotoView::scrollContentsBy(int, int)
{
    // The base class would shift the viewport's pixels. paintEvent instead redraws everything from
    // the bar values, so a full repaint is all that is needed.
    viewport()->update();
}
