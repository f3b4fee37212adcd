/*
 * Paints a transparent square pixmap of the given side. The painter is scaled so that all drawing
 * uses a 100 by 100 space, and three boxes are each drawn as a front rectangle, a slanted top and
 * a narrow side in three shades, with a tape stroke down the front.
 */
#include "ProgramPicture.h"
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

QPixmap ProgramPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 100.0, size / 100.0);
    const QColor edge(90, 60, 40);
    const QColor faces[] = {QColor(222, 184, 135), QColor(205, 160, 110), QColor(180, 135, 90)};
    // Three boxes: two on the floor, one on top, each drawn as front, top and side.
    struct Box { double x, y, w; };
    const Box boxes[] = {{10, 52, 38}, {48, 52, 38}, {29, 18, 38}};
    for (const Box& b : boxes) {
        // d is the slant's depth, a quarter of the width. A box 38 wide gets d = 9.5, so its front
        // starts 9.5 below y and its top rises 9.5 and leans 2.85 right.
        const double d = b.w * 0.25;
        QPainterPath front, top, side;
        front.addRect(b.x, b.y + d, b.w, b.w - d);
        top.moveTo(b.x, b.y + d);
        top.lineTo(b.x + d, b.y);
        top.lineTo(b.x + b.w + d * 0.3, b.y);
        top.lineTo(b.x + b.w, b.y + d);
        top.closeSubpath();
        side.moveTo(b.x + b.w, b.y + d);
        side.lineTo(b.x + b.w + d * 0.3, b.y);
        side.lineTo(b.x + b.w + d * 0.3, b.y + b.w - d * 0.6);
        side.lineTo(b.x + b.w, b.y + b.w);
        side.closeSubpath();
        p.setPen(QPen(edge, 1.2));
        p.setBrush(faces[0]);
        p.drawPath(front);
        p.setBrush(faces[1]);
        p.drawPath(top);
        p.setBrush(faces[2]);
        p.drawPath(side);
        // The tape across the front.
        p.setPen(QPen(QColor(160, 110, 70), 3));
        p.drawLine(QPointF(b.x + b.w / 2, b.y + d), QPointF(b.x + b.w / 2, b.y + d + (b.w - d) * 0.35));
    }
    return pm;
}
