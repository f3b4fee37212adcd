/*
 * Draws and manages the flat command buttons of dialog toolbars. CDialogToolbar creates each
 * CDialogToolButton with a command id and a picture from DialogToolbarImage, lays the buttons out
 * edge to edge, and re-emits a button's click as its command signal. Each button tracks the mouse
 * in m_hot and paints itself through CustomDrawDialogToolbar. That function asks
 * DialogToolbarButtonLook for fill and frame colours from the hot, pressed and checked states.
 */
#include "DialogToolbar.h"
#include "DrawUtil.h"
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStyle>

namespace {
// Moves the lightness towards 255 by factor percent: callers pass num as factor times 255, so the
// step is factor·(255−l)/100 in integer division. Example with factor 70 and l = 100: 100 + (17850
// − 7000)/100 = 100 + 108 = 208.
QColor lighten(const QColor& highlight, int num, int factor, bool halveSaturation)
{
    const uint32_t hsl = RgbToHsl(FromQColor(highlight));
    // Lightness is read from bits 8–15 and saturation from bits 16–23; the low byte goes back
    // unchanged, and both results are clamped to 0–255 before repacking.
    int l = int((hsl >> 8) & 0xFF);
    int s = int((hsl >> 16) & 0xFF);
    l = l + (num - factor * l) / 100;
    if (halveSaturation)
        s /= 2;
    const uint32_t out = (hsl & 0xFF) | (uint32_t(std::clamp(l, 0, 255)) << 8) | (uint32_t(std::clamp(s, 0, 255)) << 16);
    return ToQColor(HslToRgb(out));
}
}

QIcon DialogToolbarImage(int index)
{
    QStyle* st = QApplication::style();
    // Any index not listed here, including out-of-range ones, gets the plain file icon.
    switch (index) {
    case 0: return st->standardIcon(QStyle::SP_FileDialogNewFolder);   // insert
    case 1: return st->standardIcon(QStyle::SP_TrashIcon);             // delete
    case 2: return st->standardIcon(QStyle::SP_DialogSaveButton);      // save / update
    case 3: return st->standardIcon(QStyle::SP_FileIcon);              // new
    case 4: return st->standardIcon(QStyle::SP_FileDialogDetailedView); // calculate
    case 9: return st->standardIcon(QStyle::SP_FileDialogContentsView); // find
    case 13: return st->standardIcon(QStyle::SP_DialogDiscardButton);  // delete unused
    case 14: return st->standardIcon(QStyle::SP_DriveNetIcon);         // currency
    default: return st->standardIcon(QStyle::SP_FileIcon);
    }
}

ToolbarButtonLook DialogToolbarButtonLook(const QPalette& palette, const QColor& background, bool hot, bool pressed,
                                          bool checked)
{
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor shadow = palette.color(QPalette::Active, QPalette::Dark);
    // The order of tests matters: pressed or checked without hot falls through, so a pressed
    // button the mouse has left shows the plain background unless it is checked.
    if (hot && !pressed && !checked)
        return {lighten(highlight, 17850, 70, false), shadow};
    if (hot && (pressed || checked))
        return {lighten(highlight, 7650, 30, false), shadow};
    if (checked)
        return {lighten(highlight, 12750, 50, true), shadow};
    return {background, background};
}

void CustomDrawDialogToolbar(QPainter& p, const CDialogToolButton& b, bool parentBackground)
{
    const QPalette& pal = b.palette();
    QColor background = pal.color(QPalette::Active, QPalette::Button);
    // The button's parent is the toolbar, so the grandparent is the surface the toolbar sits on;
    // its window colour lets the idle button blend in. Without both parents the button-face colour
    // stays.
    if (parentBackground && b.parentWidget() && b.parentWidget()->parentWidget())
        background = b.parentWidget()->parentWidget()->palette().color(QPalette::Window);
    const ToolbarButtonLook look = DialogToolbarButtonLook(pal, background, b.isHot() && b.isEnabled(),
                                                           b.isDown(), b.isChecked());
    const QRect r = b.rect();
    p.fillRect(r, look.fill);
    p.setPen(look.frame);
    // Shrunk by one pixel at right and bottom so the one-pixel frame stays inside the widget.
    p.drawRect(r.adjusted(0, 0, -1, -1));

    if (!b.text().isEmpty()) {
        p.setPen(b.isEnabled() ? pal.color(QPalette::Active, QPalette::WindowText)
                               : pal.color(QPalette::Disabled, QPalette::Text));
        p.setFont(b.parentWidget() ? b.parentWidget()->font() : b.font());
        const QRect textBox = r.adjusted(20, 0, 0, 0);
        const bool cues = b.style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, &b);
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine
                                | (cues ? Qt::TextShowMnemonic : Qt::TextHideMnemonic),
                   b.text());
    }
    if (!b.icon().isNull()) {
        const QRect image(r.left() + 2, r.top() + (r.height() - 16) / 2, 16, 16);
        QPixmap pm = b.icon().pixmap(16, 16);
        if (!b.isEnabled()) {
            // Monochrome: the picture's shape in the button-shadow colour.
            QPixmap mono(pm.size());
            mono.fill(Qt::transparent);
            QPainter mp(&mono);
            mp.drawPixmap(0, 0, pm);
            // SourceIn keeps only the alpha of the drawn picture and paints the shadow colour
            // through it.
            mp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            mp.fillRect(mono.rect(), pal.color(QPalette::Active, QPalette::Dark));
            mp.end();
            pm = mono;
        }
        p.drawPixmap(image, pm);
    }
}

CDialogToolButton::CDialogToolButton(int command, QWidget* parent, bool parentBackground)
    : QToolButton(parent), m_command(command), m_parentBackground(parentBackground)
{
    setObjectName(QStringLiteral("cmd%1").arg(command));
    setAutoRaise(true);
    // Without focus, a click on a toolbar button leaves the focus in the dialog field that had it.
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
}

QSize CDialogToolButton::sizeHint() const
{
    // Image-only buttons are 22 pixels square. With text, the width is 20 for the image column,
    // plus the text's advance with ampersands removed, plus 6 of slack; "&Find" is measured as
    // "Find".
    if (text().isEmpty())
        return {22, 22};
    const QFontMetrics fm(parentWidget() ? parentWidget()->font() : font());
    return {20 + fm.horizontalAdvance(QString(text()).remove(u'&')) + 6, 22};
}

void CDialogToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CustomDrawDialogToolbar(p, *this, m_parentBackground);
}

void CDialogToolButton::enterEvent(QEnterEvent* e)
{
    m_hot = true;
    update();
    QToolButton::enterEvent(e);
}

void CDialogToolButton::leaveEvent(QEvent* e)
{
    m_hot = false;
    update();
    QToolButton::leaveEvent(e);
}

CDialogToolbar::CDialogToolbar(QWidget* parent, bool parentBackground)
    : QWidget(parent), m_parentBackground(parentBackground)
{
    setObjectName(QStringLiteral("toolbar100"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

CDialogToolButton* CDialogToolbar::addButton(int cmd, int image, const QString& tooltip, const QString& text,
                                             bool enabled)
{
    auto* b = new CDialogToolButton(cmd, this, m_parentBackground);
    b->setIcon(DialogToolbarImage(image));
    b->setToolTip(tooltip);
    b->setText(text);
    b->setEnabled(enabled);
    // The lambda emits the captured id, so the signal carries the id given here. The toolbar owns
    // the button as its child; m_buttons only lists it.
    connect(b, &QToolButton::clicked, this, [this, cmd] { emit command(cmd); });
    static_cast<QHBoxLayout*>(layout())->addWidget(b);
    m_buttons.push_back(b);
    return b;
}

CDialogToolButton* CDialogToolbar::button(int cmd) const
{
    // Linear search in insertion order: with duplicate ids the first button added wins, and an
    // unknown id gives null, which the two methods below treat as nothing to change and as
    // disabled.
    for (auto* b : m_buttons)
        if (b->command() == cmd)
            return b;
    return nullptr;
}

void CDialogToolbar::setButtonEnabled(int cmd, bool enabled)
{
    if (auto* b = button(cmd))
        b->setEnabled(enabled);
}

bool CDialogToolbar::isButtonEnabled(int cmd) const
{
    const auto* b = button(cmd);
    return b && b->isEnabled();
}
