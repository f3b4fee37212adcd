/*
 * Checks small drawing helpers: blending two colours by a percentage, packing a colour into hue,
 * lightness and saturation and back, a guard that restores a painter's pen, and taking the sort
 * columns out of an SQL text.
 */
#include "DrawUtil.h"
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

TEST(DrawUtil, BlendColor)
{
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    // The blend truncates rather than rounds: at 25 % red is (10*75 + 200*25) / 100 = 57.5, kept
    // as 57, and black to white at 50 % gives 127.
    EXPECT_EQ(BlendColor(black, white, 50), RGB(127, 127, 127));
    EXPECT_EQ(BlendColor(RGB(10, 20, 30), RGB(200, 100, 0), 0), RGB(10, 20, 30));
    EXPECT_EQ(BlendColor(RGB(10, 20, 30), RGB(200, 100, 0), 100), RGB(200, 100, 0));
    EXPECT_EQ(BlendColor(RGB(10, 20, 30), RGB(200, 100, 0), 25), RGB(57, 40, 22));
    EXPECT_EQ(BlendColor(black, white, 150), RGB(255, 255, 255));   // limited to a byte
}

TEST(DrawUtil, HslConversions)
{
    // Each case expects hue in the low byte, lightness in the next and saturation in the third; a
    // full primary comes back one step darker, at 254.
    struct Case { COLORREF rgb; int hue, light, sat; COLORREF back; };
    const Case cases[] = {
        {RGB(255, 0, 0), 255, 127, 255, RGB(254, 0, 0)},   // 360 degrees, not 0
        {RGB(128, 128, 128), 0, 128, 0, RGB(128, 128, 128)},
        {RGB(0, 0, 0), 0, 0, 0, RGB(0, 0, 0)},
        {RGB(255, 255, 255), 0, 255, 0, RGB(255, 255, 255)},
        {RGB(0, 255, 0), 85, 127, 255, RGB(0, 254, 0)},
        {RGB(0, 0, 255), 170, 127, 255, RGB(0, 0, 254)},
    };
    for (const Case& c : cases) {
        const uint32_t hsl = RgbToHsl(c.rgb);
        EXPECT_EQ(int(hsl & 0xFF), c.hue) << std::hex << c.rgb;
        EXPECT_EQ(int((hsl >> 8) & 0xFF), c.light) << std::hex << c.rgb;
        EXPECT_EQ(int((hsl >> 16) & 0xFF), c.sat) << std::hex << c.rgb;
        EXPECT_EQ(HslToRgb(hsl), c.back) << std::hex << c.rgb;
    }
}

TEST(DrawUtil, ScopedPenPutsThePreviousPenBack)
{
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::blue, 3));
    {
        // Both the colour and the 3-pixel width of the earlier blue pen must be back once the
        // guard leaves its scope.
        ScopedPen pen(painter, QPen(Qt::red, 1));
        EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    }
    EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
    EXPECT_EQ(painter.pen().width(), 3);
}

TEST(DrawUtil, StripOrderBy)
{
    const QString sql = "SELECT * FROM Articoli WHERE Codice LIKE ? ORDER BY Descrizione DESC";
    // Without the flag only the column list is kept, with directions dropped; a text without an
    // upper-case ORDER BY comes back unchanged.
    EXPECT_EQ(StripOrderBy(sql), "Descrizione");
    EXPECT_EQ(StripOrderBy(sql, true), "Descrizione DESC");
    EXPECT_EQ(StripOrderBy("SELECT * FROM Articoli"), "SELECT * FROM Articoli");
    EXPECT_EQ(StripOrderBy("SELECT a FROM t ORDER BY DESCRIZIONE ASC, Codice DESC"), "DESCRIZIONE, Codice");
    EXPECT_EQ(StripOrderBy("SELECT a FROM t order by a"), "SELECT a FROM t order by a");
}
