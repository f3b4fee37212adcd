/*
 * Turns a barcode::Layout into screen pixels or page marks, and hosts the preview control. The
 * control keeps only the code text. Each paint lays that text out again with barcode::LayOut over
 * the whole widget and m_nModule, shrinks the font for EAN digits, then passes the layout to
 * PaintBarcode. A resize or a module change therefore shows on the next repaint.
 */
#include "BarCodeWnd.h"
#include "PageCanvas.h"
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

void PaintBarcode(QPainter& painter, const barcode::Layout& layout)
{
    // Saved and restored so that the antialiasing, pen and background mode set here stay out of
    // the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const barcode::Bar& b : layout.bars)
        painter.fillRect(QRect(b.x, b.top, b.width, b.bottom - b.top), Qt::black);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    for (const barcode::Label& l : layout.labels) {
        // A QRect built from two points includes its bottom-right corner, while layout boxes
        // exclude theirs: a label from 10 to 17 becomes 7 pixels wide.
        const QRect box(QPoint(l.left, l.top), QPoint(l.right - 1, l.bottom - 1));
        const int flags = l.centredLine ? (Qt::AlignCenter | Qt::TextSingleLine)
                                        : (Qt::AlignHCenter | Qt::AlignTop);
        painter.drawText(box, flags, l.text);
    }
    painter.restore();
}

void DrawBarcode(PageCanvas& canvas, const barcode::Layout& layout, int originX, int originY)
{
    for (const barcode::Bar& b : layout.bars)
        canvas.fillRect({originX + b.x, originY - b.top, originX + b.x + b.width, originY - b.bottom}, Qt::black);
    for (const barcode::Label& l : layout.labels) {
        const page::Box box{originX + l.left, originY - l.top, originX + l.right, originY - l.bottom};
        canvas.drawTextInBox(box, l.text, l.centredLine ? page::Caption : page::CentredPlainLine);
    }
}

CBarCodeWnd::CBarCodeWnd(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

bool SetBarcodeText(CBarCodeWnd* wnd, const QString& code)
{
    if (!wnd)
        return false;
    if (GetBarcodeType(code) == BARCODE_NONE) {
        wnd->m_strCode.clear();
        return false;
    }
    wnd->m_strCode = code;
    wnd->update();
    return true;
}

void CBarCodeWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(parentWidget() ? parentWidget()->font() : font());
    const QRect r = rect();
    const barcode::Layout layout = barcode::LayOut(
        m_strCode, barcode::Geometry::inRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1, m_nModule));
    if (layout.kind == BARCODE_NONE) {
        p.setPen(palette().color(QPalette::Text));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, barcode::UnsupportedText());
        return;
    }
    if (layout.kind == BARCODE_EAN) {
        // Each digit sits under its seven modules: a font wider than that is
        // made smaller, so that the digits stay apart and readable.
        QFont f = p.font();
        const int box = 7 * m_nModule;
        // Shrinks one pixel at a time and stops at 6 pixels, even if a digit is then still wider
        // than its seven modules.
        for (int px = QFontInfo(f).pixelSize(); px > 6 && QFontMetrics(f).horizontalAdvance(u'0') > box; --px)
            f.setPixelSize(px - 1);
        p.setFont(f);
    }
    PaintBarcode(p, layout);
}
