/*
 * Colour and text helpers: COLORREF values are blended per channel or packed into HSL bytes and
 * back in single precision; ScopedPen restores a painter's previous pen at scope end; StripOrderBy
 * returns the sort keys of a statement.
 */
#include "DrawUtil.h"
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <algorithm>

COLORREF BlendColor(COLORREF first, COLORREF second, int percent)
{
    auto mix = [percent](int a, int b) {
        // Integer division truncates: 50 percent of 0 into 255 gives 12750/100 = 127; the clamp
        // holds a percent outside 0..100 to a valid byte.
        return std::clamp((b * percent + a * (100 - percent)) / 100, 0, 255);
    };
    return RGB(mix(GetRValue(first), GetRValue(second)), mix(GetGValue(first), GetGValue(second)),
               mix(GetBValue(first), GetBValue(second)));
}

// Single precision on purpose: the packed values of the stored colours were
// made with it, and a round trip must give the same bytes.
uint32_t RgbToHsl(COLORREF rgb)
{
    const float r = float(GetRValue(rgb)), g = float(GetGValue(rgb)), b = float(GetBValue(rgb));
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const float delta = mx - mn, sum = mx + mn;
    // 510 is twice 255, so l is the mean of the largest and smallest channel on 0..1.
    const float l = sum / 510.0f;
    float h = 0.0f, s = 0.0f;
    if (mx != mn) {
        s = l <= 0.5f ? delta / sum : delta / (510.0f - sum);
        const float rc = (mx - r) / delta, gc = (mx - g) / delta, bc = (mx - b) / delta;
        // These tests are not exclusive: where two channels tie for largest, the later test wins.
        if (r == mx)
            h = (6.0f + bc - gc) * 60.0f;
        if (g == mx)
            h = (2.0f + rc - bc) * 60.0f;
        if (b == mx)
            h = (4.0f + gc - rc) * 60.0f;
        // Pure red gives (6+1-1)*60 = 360, which stays and packs as hue 255.
        if (h > 360.0f)
            h -= 360.0f;
    }
    // Each float is truncated, not rounded, before packing.
    const uint32_t hue = uint32_t(h * 255.0f / 360.0f);
    const uint32_t light = uint32_t(l * 255.0f);
    const uint32_t sat = uint32_t(s * 255.0f);
    return (hue & 0xFF) | ((light & 0xFF) << 8) | ((sat & 0xFF) << 16);
}

namespace {
float channel(float p, float q, float t)
{
    if (t > 360.0f)
        t -= 360.0f;
    if (t < 0.0f)
        t += 360.0f;
    if (t < 60.0f)
        return p + (q - p) * t / 60.0f;
    if (t < 180.0f)
        return q;
    if (t < 240.0f)
        return p + (q - p) * (240.0f - t) / 60.0f;
    return p;
}
}

COLORREF HslToRgb(uint32_t hsl)
{
    const int hueByte = int(hsl & 0xFF), lightByte = int((hsl >> 8) & 0xFF),
              satByte = int((hsl >> 16) & 0xFF);
    const float h = float(hueByte) * 360.0f / 255.0f;
    const float l = float(lightByte) / 255.0f;
    const float s = float(satByte) / 255.0f;
    // No saturation is a grey, whose channels are the lightness byte itself, without float loss.
    if (satByte == 0)
        return RGB(lightByte, lightByte, lightByte);
    const float q = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float p = 2.0f * l - q;
    auto byte = [](float v) { return std::clamp(int(v * 255.0f), 0, 255); };
    // channel wraps h+120 and h-120 into 0..360, giving red and blue around green's h.
    return RGB(byte(channel(p, q, h + 120.0f)), byte(channel(p, q, h)),
               byte(channel(p, q, h - 120.0f)));
}

ScopedPen::ScopedPen(QPainter& painter, const QPen& pen)
    : m_painter(painter), m_previous(painter.pen())
{
    m_painter.setPen(pen);
}

ScopedPen::~ScopedPen()
{
    m_painter.setPen(m_previous);
}

QString StripOrderBy(const QString& sql, bool keepDirection)
{
    static const QString kOrderBy = QStringLiteral("ORDER BY");
    const int at = sql.indexOf(kOrderBy);
    // Skips "ORDER BY" and the one character after it; the search is case-sensitive.
    QString keys = at < 0 ? sql : sql.mid(at + kOrderBy.size() + 1);
    if (keepDirection)
        return keys;
    // Whole words only: a column such as DESCRIZIONE keeps its name.
    static const QRegularExpression direction(QStringLiteral("\\s*\\b(?:ASC|DESC)\\b"));
    keys.remove(direction);
    return keys.trimmed();
}
