/*
 * Shows a frameless splash window centred on the screen, sized at 1/2.5 of that screen. It closes
 * itself and deletes itself when a single timer expires. A static pointer keeps at most one splash
 * alive; ShowSplashScreen creates it and Create sizes, places, shows it and starts the timer.
 * paintEvent draws a 3 by 5 cell layout with a coloured middle band, the program picture and texts
 * whose fonts shrink until they fit.
 */
#include "SplashWnd.h"
#include "ProgramPicture.h"
#include <QtCore/QTimerEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>

CSplashWnd* CSplashWnd::s_pSplashWnd = nullptr;
bool CSplashWnd::s_bEnabled = true;

namespace {
const QColor kBand(206, 163, 134);
constexpr int kSplashMs = 750;
// No font is made smaller than 2 pixels, either in splashFont or when DrawFittedText shrinks one.
constexpr int kSmallestPixelSize = 2;

QFont splashFont(int weight, int pixelSize)
{
    QFont f;
    f.setFamilies({QStringLiteral("Book Antiqua"), QStringLiteral("URW Palladio L"),
                   QStringLiteral("P052"), QStringLiteral("Liberation Serif"), QStringLiteral("serif")});
    f.setWeight(QFont::Weight(weight));
    f.setPixelSize(std::max(kSmallestPixelSize, pixelSize));
    return f;
}
}

// The font is passed by reference and shrunk in place, 2 pixels at a time, until the wrapped
// text's bounding box fits the rectangle or the next step would go below the smallest size.
// Starting at 20 pixels, the sizes tried are 18, 16 and so on. Empty text returns before the
// painter's font is changed.
void DrawFittedText(QPainter& p, const QRect& rect, QFont& font, const QString& text, int flags)
{
    if (text.isEmpty())
        return;
    for (;;) {
        const QRect need = QFontMetrics(font).boundingRect(rect, flags, text);
        if ((need.width() <= rect.width() && need.height() <= rect.height())
            || font.pixelSize() - 2 < kSmallestPixelSize)
            break;
        font.setPixelSize(font.pixelSize() - 2);
    }
    p.setFont(font);
    // TextDontClip lets text that still overflows at the smallest size be drawn whole instead of
    // being cut.
    p.drawText(rect, flags | Qt::TextDontClip, text);
}

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
}

CSplashWnd::~CSplashWnd()
{
    if (s_pSplashWnd == this)
        s_pSplashWnd = nullptr;
}

QSize CSplashWnd::SplashSize(const QSize& display)
{
    // A 1920 by 1080 screen gives a 768 by 432 splash.
    return {int(display.width() / 2.5), int(display.height() / 2.5)};
}

void CSplashWnd::ShowSplashScreen(QWidget* parent)
{
    // Does nothing while disabled or while a splash is already up.
    if (!s_bEnabled || s_pSplashWnd)
        return;
    auto* splash = new CSplashWnd;
    // Set before Create. If Create fails, the delete runs the destructor, which clears the pointer
    // again.
    s_pSplashWnd = splash;
    if (!splash->Create(parent)) {
        delete splash;
        return;
    }
    splash->repaint();
}

bool CSplashWnd::Create(QWidget* parent)
{
    m_bitmap = ProgramPicture(256);
    if (m_bitmap.isNull())
        return false;
    // Uses the parent's screen when there is one, and the primary screen otherwise.
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    m_owner = parent;
    const QRect display = screen->geometry();
    setFixedSize(SplashSize(display.size()));
    move(display.center() - rect().center());
    show();
    m_timer = startTimer(kSplashMs);
    return true;
}

void CSplashWnd::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_timer)
        return;
    killTimer(m_timer);
    m_timer = 0;
    // The owner is copied before close(), so nothing of this window is read afterwards.
    QWidget* owner = m_owner;
    close();   // deletes the window
    if (owner)
        owner->update();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));

    // Outline with a 2-pixel dark shadow.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(QPen(palette().color(QPalette::Shadow), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);

    // A 3 by 5 grid inside the outline.
    const QRect inner = r.adjusted(1, 1, -1, -1);
    const double cw = inner.width() / 5.0;
    const double ch = inner.height() / 3.0;
    auto cell = [&](int row, int col) {
        // Rows and columns are 1-based. With an inner width of 500, cw is 100, so column 4 runs
        // from left + 300 to left + 400.
        return QRect(QPoint(inner.left() + int(cw * (col - 1)), inner.top() + int(ch * (row - 1))),
                     QPoint(inner.left() + int(cw * col), inner.top() + int(ch * row)));
    };
    for (int c = 1; c <= 5; ++c)
        p.fillRect(cell(2, c), kBand);

    // The picture, square when the two cells are wider than high.
    const QRect row2 = cell(2, 1);
    const int joint = cell(2, 5).right() - cell(2, 4).left();
    // Columns 4 and 5 together are joint pixels wide. The margin centres a square picture there:
    // with joint 200 and a band 144 high, the margin is 28 and the picture is 144 by 144. A band
    // higher than joint gives margin 0, and the picture is then squeezed.
    const int margin = std::max(0, (joint - row2.height()) / 2);
    p.drawPixmap(QRect(cell(2, 4).left() + margin, row2.top(), joint - 2 * margin, row2.height()), m_bitmap);

    p.setPen(QPen(kBand, 1));
    const QRect c11 = cell(1, 1);
    for (int y = c11.top(); y < c11.bottom(); y += 3)
        p.drawLine(c11.left(), y, cell(1, 2).right(), y);
    const int row3Top = cell(3, 1).top();
    for (int i = 0; i < 5; ++i)
        p.drawLine(cell(3, 2).left(), row3Top + 3 * i, cell(3, 5).right(), row3Top + 3 * i);
    p.setPen(QPen(Qt::black, 1));
    // The black rule lies 1/2.5 of the way down row 3 and spans columns 3 to 5.
    const int rule = row3Top + int(cell(3, 1).height() / 2.5);
    p.drawLine(cell(3, 3).left(), rule, cell(3, 5).right(), rule);

    const QRect row1 = cell(1, 1);
    // h, half of row 1's height, is the unit for every text's starting size and position.
    const int h = row1.height() / 2;
    const int mid13 = cell(1, 3).center().x();
    const int mid15 = cell(1, 5).center().x();
    // The texts sit at the top of their rectangles, centred across them: the
    // layout is made for texts that are not centred vertically.
    const int centred = Qt::AlignHCenter | Qt::AlignTop;
    p.setPen(Qt::black);
    QFont title = splashFont(900, 2 * h / 3);
    DrawFittedText(p, QRect(QPoint(mid13, row1.top() + h / 3), QPoint(mid15, row1.bottom())), title,
                   QStringLiteral("Vorna"), centred);
    QFont version = splashFont(400, 2 * h / 7);
    DrawFittedText(p, QRect(QPoint(cell(1, 3).left(), row1.top() + h), QPoint(cell(1, 5).right(), row1.bottom() - h / 2 - 3)),
                   version, QStringLiteral("Version 5.4"), centred);
    QFont kind = splashFont(400, 2 * h / 6);
    DrawFittedText(p, QRect(QPoint(cell(1, 3).left() + 5, row1.top() + 3 * (row1.height() / 4)),
                            QPoint(cell(1, 5).right() - 5, row1.bottom())),
                   kind, QStringLiteral("Inventory Software"), centred);
    // The last text is drawn on the band in the highlighted-text colour, from the middle of column
    // 1 to the end of column 3.
    p.setPen(palette().color(QPalette::HighlightedText));
    QFont maker = splashFont(900, h);
    DrawFittedText(p, QRect(QPoint(cell(2, 1).center().x(), row2.top()), QPoint(cell(2, 3).right(), row2.top() + h)),
                   maker, QStringLiteral("Dorvane"), Qt::AlignLeft | Qt::AlignTop);
}
