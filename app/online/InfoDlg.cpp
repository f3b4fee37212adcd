/*
 * Paints and animates the news popup. setNews stores the strings and repaints. slideIn and
 * slideOut drive one geometry animation between the full target rectangle and a one-pixel strip at
 * its bottom edge, and the animation's finished handler hides the window once it has collapsed.
 * paintEvent and the mouse handlers share closeBoxRect and messageRect, so hit tests match what is
 * drawn. A left click on the close box slides the popup out. A click anywhere else, when there is
 * a link, also passes the link through newsLinkUrl to the openUrl hook.
 */
#include "InfoDlg.h"
#include "News.h"
#include "OnlineServices.h"
#include "Strings.h"
#include <QtCore/QPropertyAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace online {

namespace {
// Duration of the slide in and of the slide out, in milliseconds.
constexpr int kSlideMs = 500;

// Word-wrapped text in a box; the last line that fits ends with an ellipsis
// when text is left over.
void drawWrapped(QPainter& p, const QRect& box, const QString& text)
{
    const QFontMetrics fm(p.font());
    QTextLayout layout(text, p.font());
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    int y = 0;
    const int lineHeight = fm.lineSpacing();
    // Lines are laid out one at a time at the box width; y is the top of the current line,
    // relative to the box.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        // True when the line after this one would not fit, so this line is the last one drawn.
        // Example: with box height 50 and spacing 16, y 0 needs 32 and y 16 needs 48, both of
        // which fit; y 32 needs 64 > 50, so the third line is the last.
        const bool lastFits = y + 2 * lineHeight > box.height();
        if (lastFits) {
            // Everything from this line's start on, with line breaks and runs of blanks collapsed,
            // is squeezed into one line and elided on the right; when it fits, no ellipsis
            // appears.
            const QString rest = text.mid(line.textStart());
            const QString elided = fm.elidedText(rest.simplified(), Qt::ElideRight, box.width());
            p.drawText(QPoint(box.left(), box.top() + y + fm.ascent()), elided);
            break;
        }
        p.drawText(QPoint(box.left(), box.top() + y + fm.ascent()),
                   text.mid(line.textStart(), line.textLength()).trimmed());
        y += lineHeight;
    }
    layout.endLayout();
}
}

// A frameless tool window that never takes focus, so the popup does not take the keyboard from the
// main window.
CInfoDlg::CInfoDlg(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Move events then arrive without a pressed button, which the close-box hover and the cursor
    // changes need.
    setMouseTracking(true);
    setMinimumSize(0, 0);
    m_anim = new QPropertyAnimation(this, "geometry", this);
    m_anim->setDuration(kSlideMs);
    connect(m_anim, &QPropertyAnimation::finished, this, [this] {
        // Only a slide that ends at height one or less hides the window; the end of a slide in
        // leaves it shown.
        if (m_anim->endValue().toRect().height() <= 1)
            hide();
    });
    hide();
}

void CInfoDlg::setNews(const QString& title, const QString& text, const QString& link, int iconKind)
{
    m_strTitle = title;
    m_strText = text;
    m_strLink = link;
    m_nIcon = iconKind;
    update();
}

void CInfoDlg::slideIn(const QRect& place)
{
    m_anim->stop();
    // Stopping first lets a new slide replace a running one. The window starts as a one-pixel
    // strip on the target's bottom row and grows upward to the full rectangle.
    const QRect start(place.left(), place.bottom(), place.width(), 1);
    setGeometry(start);
    show();
    m_anim->setStartValue(start);
    m_anim->setEndValue(place);
    m_anim->start();
}

void CInfoDlg::slideOut()
{
    // A popup that is not visible has nothing to slide away.
    if (!isVisible())
        return;
    m_anim->stop();
    const QRect from = geometry();
    m_anim->setStartValue(from);
    // Collapses toward the current bottom edge, the reverse of slideIn; the finished handler then
    // hides the window.
    m_anim->setEndValue(QRect(from.left(), from.bottom(), from.width(), 1));
    m_anim->start();
}

QRect CInfoDlg::closeBoxRect() const
{
    // A 16-pixel square whose right edge is 19 pixels inside the widget, just below the coloured
    // band at y 5 to 14.
    return QRect(width() - 35, 20, 16, 16);
}

QRect CInfoDlg::messageRect() const
{
    // Leaves room above for the icon and title, and 50 pixels below for the footer.
    return QRect(QPoint(20, 80), QPoint(width() - 10, height() - 50));
}

QColor CInfoDlg::bandColor() const
{
    // The highlight colour, a fifth more saturated.
    const QColor hl = palette().color(QPalette::Highlight).toHsl();
    const int s = hl.hslSaturation();
    // Saturation moves a fifth of the way toward 255: for example, 100 becomes 100 + 155*20/100 =
    // 131.
    return QColor::fromHsl(hl.hslHue(), s + (255 - s) * 20 / 100, hl.lightness());
}

void CInfoDlg::drawCloseBox(QPainter& p) const
{
    const QRect box = closeBoxRect();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // When hovered, a filled red rounded square with a white cross; otherwise only the cross, in
    // the tooltip text colour.
    if (m_bOverClose) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawRoundedRect(box, 3, 3);
        p.setPen(QPen(Qt::white, 2));
    } else {
        p.setPen(QPen(palette().color(QPalette::ToolTipText), 1.5));
    }
    // The cross spans the box inset by 4 pixels, an 8-pixel square.
    const QRect x = box.adjusted(4, 4, -4, -4);
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
    p.restore();
}

void CInfoDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QPalette pal = palette();
    p.fillRect(r, pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::Mid));
    // The -1 keeps the outline inside the widget, because drawRect's pen reaches one pixel right
    // and down.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.fillRect(QRect(5, 5, r.width() - 10, 10), bandColor());

    // Icon kind 1 gives the information icon; any other value gives the warning icon.
    const QStyle::StandardPixmap icon = m_nIcon == 1 ? QStyle::SP_MessageBoxInformation
                                                     : QStyle::SP_MessageBoxWarning;
    p.drawPixmap(10, 20, style()->standardIcon(icon).pixmap(24, 24));

    // Font sizes derive from the widget font's pixel size: the title is 6 pixels larger and bold,
    // the footer 2 smaller but at least 6.
    const int basePx = QFontInfo(font()).pixelSize();
    QFont titleFont = font();
    titleFont.setPixelSize(basePx + 6);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(pal.color(QPalette::ToolTipText));
    // The 70-pixel margins keep the title clear of the icon on the left and the close box on the
    // right.
    const QRect titleBox(QPoint(70, 25), QPoint(r.right() - 70, 50));
    p.drawText(titleBox, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetrics(titleFont).elidedText(m_strTitle, Qt::ElideRight, titleBox.width()));

    drawCloseBox(p);

    p.setFont(font());
    drawWrapped(p, messageRect(), m_strText);

    QFont footFont = font();
    footFont.setPixelSize(std::max(6, basePx - 2));
    footFont.setItalic(true);
    p.setFont(footFont);
    const QRect footBox(QPoint(10, r.bottom() - 20), QPoint(r.right() - 10, r.bottom()));
    p.drawText(footBox, Qt::AlignCenter | Qt::TextSingleLine, LoadString(IDS_NEWS_FOOTER));
}

void CInfoDlg::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Repaints only the close box, and only when the hover state changes.
    const bool over = closeBoxRect().contains(pos);
    if (over != m_bOverClose) {
        m_bOverClose = over;
        update(closeBoxRect());
    }
    // Over the message, the hand cursor signals a link; elsewhere it marks the close box.
    if (messageRect().contains(pos))
        setCursor(m_strLink.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    else
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CInfoDlg::leaveEvent(QEvent*)
{
    // No move event arrives once the mouse is outside, so the hover is cleared here.
    if (m_bOverClose) {
        m_bOverClose = false;
        update(closeBoxRect());
    }
}

void CInfoDlg::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (closeBoxRect().contains(e->position().toPoint())) {
        slideOut();
        return;
    }
    // Without a link, a click outside the close box does nothing.
    if (m_strLink.isEmpty())
        return;
    slideOut();
    const QUrl url = newsLinkUrl(m_strLink);
    // An unusable link gives an empty URL, and the popup has already slid out; an unset hook opens
    // nothing.
    if (!url.isEmpty() && hooks().openUrl)
        hooks().openUrl(url);
}
}
