#pragma once
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPen>
#include <cstdint>

class QPainter;

// A colour as the list views keep it: red in the low byte, then green, then blue.
using COLORREF = uint32_t;
constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }
inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// percent of the second colour (0..100) mixed into the first, per channel.
COLORREF BlendColor(COLORREF first, COLORREF second, int percent);
// Packed hue (bits 0-7), lightness (8-15) and saturation (16-23), each 0..255;
// hue 255 stands for 360 degrees.
uint32_t RgbToHsl(COLORREF rgb);
COLORREF HslToRgb(uint32_t hsl);

// Selects a pen into a painter and puts the previous pen back when it ends.
class ScopedPen {
public:
    ScopedPen(QPainter& painter, const QPen& pen);
    ~ScopedPen();
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

private:
    QPainter& m_painter;
    QPen m_previous;
};

// The sort keys of a statement: what follows "ORDER BY", without the ASC and
// DESC words unless keepDirection; the whole text when it has no ORDER BY.
QString StripOrderBy(const QString& sql, bool keepDirection = false);
