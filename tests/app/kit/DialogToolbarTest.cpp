/*
 * Checks the colours the dialog toolbar picks for its button states and how a disabled button
 * draws its picture. A fixed palette keeps the results independent of the system theme. Colours
 * are compared in HSL so that lightness and saturation can be checked on their own.
 */
#include "DialogToolbar.h"
#include "DrawUtil.h"
#include <QtGui/QImage>
#include <QtGui/QPalette>

namespace {
struct Hsl { int h, l, s; };
Hsl hsl(const QColor& c)
{
    // RgbToHsl packs hue in the low byte, lightness in the next byte and saturation in the third.
    const uint32_t v = RgbToHsl(FromQColor(c));
    return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
}

QPalette testPalette()
{
    QPalette p;
    p.setColor(QPalette::Highlight, QColor(0, 120, 215));
    p.setColor(QPalette::Dark, QColor(90, 90, 90));
    p.setColor(QPalette::Button, QColor(240, 240, 240));
    p.setColor(QPalette::Window, QColor(240, 240, 240));
    return p;
}
}

TEST(DialogToolbar, HotPressedAndCheckedButtonsAreLightenedHighlight)
{
    const QPalette palette = testPalette();
    const QColor background(200, 220, 200);
    const Hsl highlight = hsl(palette.color(QPalette::Highlight));
    // The share of the way to white, and whether the saturation is halved.
    struct Case { bool hot, pressed, checked; double towardsWhite; bool halfSaturation; };
    const Case cases[] = {
        {true, false, false, 0.7, false},
        {true, true, false, 0.3, false},
        {true, false, true, 0.3, false},
        {false, false, true, 0.5, true},
    };
    for (const Case& c : cases) {
        const ToolbarButtonLook look = DialogToolbarButtonLook(palette, background, c.hot, c.pressed, c.checked);
        const Hsl fill = hsl(look.fill);
        // The expected lightness moves the highlight's lightness l that share of the way to 255.
        // For the hot case, l + 0.7 × (255 − l). The tolerance of 2 covers rounding.
        EXPECT_NEAR(fill.l, highlight.l + c.towardsWhite * (255 - highlight.l), 2) << c.hot << c.pressed << c.checked;
        EXPECT_NEAR(fill.h, highlight.h, 2);
        EXPECT_NEAR(fill.s, c.halfSaturation ? highlight.s / 2 : highlight.s, 3);
        EXPECT_EQ(look.frame, palette.color(QPalette::Dark));
    }
    // Pressed without hot or checked gets no highlight at all: both fill and frame take the
    // background.
    const ToolbarButtonLook plain = DialogToolbarButtonLook(palette, background, false, true, false);
    EXPECT_EQ(plain.fill, background);
    EXPECT_EQ(plain.frame, background);
}

TEST(DialogToolbar, ADisabledButtonDrawsItsPictureInTheShadowColour)
{
    QWidget parent;
    parent.setPalette(testPalette());
    CDialogToolbar bar(&parent, false);
    CDialogToolButton* b = bar.addButton(1, 1, QStringLiteral("Delete"), {}, false);
    b->resize(22, 22);
    const QImage img = b->grab().toImage();
    const QColor shadow = testPalette().color(QPalette::Dark);
    const QColor face = testPalette().color(QPalette::Button);
    int drawn = 0;
    // Scans the inner area of the 22×22 button, leaving out its edges.
    for (int y = 3; y < 19; ++y)
        for (int x = 2; x < 18; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == face)
                continue;
            // Only the shadow colour, blended with the face at soft edges.
            EXPECT_LE(std::abs(c.red() - c.green()) + std::abs(c.green() - c.blue()), 2) << x << "," << y;
            EXPECT_GE(c.red(), shadow.red() - 1);
            ++drawn;
        }
    EXPECT_GT(drawn, 10);   // the picture is there
    EXPECT_EQ(b->toolTip(), QStringLiteral("Delete"));
}
