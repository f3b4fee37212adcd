/*
 * Lays out and measures text for printed pages in units of a tenth of a millimetre, always on one
 * 1200 dpi measuring image, so every canvas breaks, clips and elides lines alike. PageCanvas owns
 * the layout: its draw calls wrap, align and clip text and pass each line or shape to paintText,
 * paintLine, paintBox, paintFill and paintImage. PainterCanvas sends those to a QPainter, and
 * RecordingCanvas keeps them as records per page. Font metrics and measured widths are shared per
 * thread through setFont, which the constructor calls, so a measure is in place before any text is
 * measured.
 */
#include "PageCanvas.h"
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace {
const QString kEllipsis = QStringLiteral("...");

// Every canvas measures on this device, as a 1200 dpi printer (and the PDF
// writer) does, so a text that fits in a test fits on paper.
constexpr double kMeasureDpi = 1200;
constexpr double kPixelsPerUnit = kMeasureDpi / 254.0;
constexpr double kPointsPerUnit = 72.0 / 254.0;

QPaintDevice* measureDevice()
{
    // 1200 / 0.0254 ≈ 47244 dots per metre, so QFontMetricsF on this image reports pixels at 1200
    // dpi, whatever screen the program runs on.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dpm = int(std::lround(kMeasureDpi / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        return image;
    }();
    return &device;
}

QFont baseFont(const page::Font& f)
{
    QFont q(f.family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Liberation Sans")
                                                                                : f.family);
    // QFont accepts weights from 1 to 1000; anything outside is pulled to the nearest end.
    q.setWeight(QFont::Weight(std::clamp(f.weight, 1, 1000)));
    q.setItalic(f.italic);
    q.setKerning(false);
    // Unhinted outlines scale with the resolution, so paper keeps the measures.
    q.setHintingPreference(QFont::PreferNoHinting);
    return q;
}

// The character cell (ascent + descent) of a face, as a multiple of its em.
double cellPerEm(const QFont& face)
{
    // Keyed by QFont::key, so each distinct face is probed only once. At 100 points an em is 100 /
    // 72 × 1200 ≈ 1666.7 pixels, and the font's height divided by that is the ratio; a face that
    // reports no height counts as 1.0.
    static QHash<QString, double> cache;
    const QString key = face.key();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return it.value();
    QFont probe(face);
    probe.setPointSizeF(100);
    const QFontMetricsF m(probe, measureDevice());
    const double em = 100 / 72.0 * kMeasureDpi;
    const double ratio = m.height() > 0 ? m.height() / em : 1.0;
    cache.insert(key, ratio);
    return ratio;
}

QString oneLine(QString text)
{
    // Most texts hold no break: they skip the expression.
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    // Each CR LF, lone CR or lone LF becomes one blank, so "a\r\nb" gives "a b", not two blanks.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.replace(breaks, QStringLiteral(" "));
}
}

namespace page {
// A positive height asks for a character cell that many units tall: units become points, and
// dividing by the cell per em gives the em size. For example, 50 units is about 14.17 points; with
// a cell of 1.15 em that makes a 12.3 point font. Otherwise the font's points are used as given.
QFont qtFont(const Font& f)
{
    QFont q = baseFont(f);
    if (f.height > 0)
        q.setPointSizeF(f.height * kPointsPerUnit / cellPerEm(q));
    else
        q.setPointSizeF(f.points);
    return q;
}
}

// ---- PageCanvas -------------------------------------------------------------

PageCanvas::PageCanvas()
{
    setFont(m_font);
}

PageCanvas::~PageCanvas() = default;

void PageCanvas::reset()
{
    // Goes through setFont rather than m_font so that the shared measure follows the font.
    setFont(page::Font());
    m_textColor = Qt::black;
    m_pen = page::Pen();
    m_brush = Qt::white;
}

// A font's metrics and the widths measured with them. A printout sets a few
// fonts thousands of times and measures the same texts (units, categories,
// figures) again and again: both are kept, per thread, for the few fonts in use.
struct PageCanvas::Measure {
    explicit Measure(const page::Font& f) : font(f), metrics(page::qtFont(f), measureDevice()) {}
    page::Font font;
    QFontMetricsF metrics;
    // Once this holds 50000 texts it is emptied whole (see textWidth).
    QHash<QString, double> widths;
    std::vector<double> ascii;   // the advance of each printable ASCII character, lazily
    // The largest ascii advance, set together with them; a tenth of it is the per-character slack
    // in fitsWithin.
    double widestAscii = 0;
};

void PageCanvas::setFont(const page::Font& f)
{
    // m_font always takes the new font; the measure is looked up again only when the font differs.
    m_font = f;
    if (m_measure && m_measure->font == f)
        return;
    // Each thread keeps at most 32 measures. The 33rd font drops the one added first, however
    // recently it was used, and a canvas still holding it keeps it alive through its shared
    // pointer.
    thread_local std::vector<std::shared_ptr<Measure>> fonts;
    const auto it = std::find_if(fonts.begin(), fonts.end(), [&](const auto& m) { return m->font == f; });
    if (it != fonts.end()) {
        m_measure = *it;
        return;
    }
    if (fonts.size() >= 32)
        fonts.erase(fonts.begin());
    fonts.push_back(std::make_shared<Measure>(f));
    m_measure = fonts.back();
}

// Widths are in units: the advance in 1200 dpi pixels divided by kPixelsPerUnit. The cache belongs
// to the measure, so canvases on one thread that use the same font share it.
double PageCanvas::textWidth(const QString& text) const
{
    auto& widths = m_measure->widths;
    if (const auto it = widths.constFind(text); it != widths.cend())
        return *it;
    // Dropping everything at once bounds the memory for printouts of many distinct strings without
    // tracking use.
    if (widths.size() >= 50000)
        widths.clear();
    const double w = m_measure->metrics.horizontalAdvance(text) / kPixelsPerUnit;
    widths.insert(text, w);
    return w;
}

// Gives a quick yes without shaping when the per-character advances plus slack fit. For example,
// three characters of 20 units with a widest of 40 give 3 × (20 + 4) = 72, so a width of 80
// answers at once. Otherwise the measured width decides.
bool PageCanvas::fitsWithin(const QString& text, double width) const
{
    Measure& m = *m_measure;
    if (m.ascii.empty()) {
        // There are 95 characters, from the blank to the tilde.
        m.ascii.resize(0x7F - 0x20);
        for (char16_t c = 0x20; c < 0x7F; ++c) {
            m.ascii[c - 0x20] = m.metrics.horizontalAdvance(QChar(c)) / kPixelsPerUnit;
            m.widestAscii = std::max(m.widestAscii, m.ascii[c - 0x20]);
        }
    }
    // Plain ASCII: each character's own advance, and a tenth of the widest
    // one more for any kerning that widens a pair, bound what shaping gives.
    const double slack = m.widestAscii / 10;
    double bound = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F) {
            // Any character outside printable ASCII pushes the bound past the width, so textWidth
            // decides.
            bound = width + 1;   // measured
            break;
        }
        bound += m.ascii[u - 0x20] + slack;
    }
    return bound <= width || textWidth(text) <= width;
}

double PageCanvas::ascent() const
{
    return m_measure->metrics.ascent() / kPixelsPerUnit;
}

double PageCanvas::descent() const
{
    return m_measure->metrics.descent() / kPixelsPerUnit;
}

// Lines step by this height with no added leading; layoutLines and drawTextInBox both use it, so
// the count of lines that fit matches what is drawn.
double PageCanvas::lineHeight() const
{
    return (m_measure->metrics.ascent() + m_measure->metrics.descent()) / kPixelsPerUnit;
}

namespace {
// With always false, a text that fits comes back unchanged; with always true, "..." is added even
// to one that fits, to mark a cut. Characters come off the end one at a time until text plus "..."
// fits; if none fit, only "..." is left, even when it is wider than the width.
QString elide(const PageCanvas& c, QString text, double width, bool always)
{
    if (!always && c.textWidth(text) <= width)
        return text;
    while (!text.isEmpty() && c.textWidth(text + kEllipsis) > width)
        text.chop(1);
    return text + kEllipsis;
}

// Greedy breaking at blanks; a word wider than the box is broken where it must be.
void wrap(const PageCanvas& c, const QString& para, double width, std::vector<QString>& lines)
{
    // A word that doesn't fit closes the current line. If the word alone is still too wide, it is
    // split at the longest prefix that fits, keeping at least one character per piece so the loop
    // advances. For example, "abcdef" where only four characters fit gives "abcd", then "ef".
    QString line;
    for (const QString& word : para.split(u' ', Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + u' ' + word;
        if (c.textWidth(candidate) <= width) {
            line = candidate;
            continue;
        }
        if (!line.isEmpty())
            lines.push_back(line);
        line = word;
        while (c.textWidth(line) > width && line.size() > 1) {
            int n = line.size() - 1;
            while (n > 1 && c.textWidth(line.left(n)) > width)
                --n;
            lines.push_back(line.left(n));
            line = line.mid(n);
        }
    }
    // Pushed even when empty, so a blank paragraph still takes a line.
    lines.push_back(line);
}
}

std::vector<QString> PageCanvas::layoutLines(const page::Box& box, const QString& text, int flags) const
{
    const double width = box.width();
    std::vector<QString> lines;
    // SingleLine joins the breaks with blanks; otherwise each break starts a paragraph, which is
    // wrapped under WordWrap and kept whole without it.
    if (flags & page::SingleLine) {
        lines.push_back(oneLine(text));
    } else {
        static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
        const bool broken = text.contains(u'\n') || text.contains(u'\r');
        for (const QString& para : broken ? text.split(breaks) : QStringList{text}) {
            if (flags & page::WordWrap)
                wrap(*this, para, width, lines);
            else
                lines.push_back(para);
        }
    }
    // Lines below the box would be clipped away: leave them out, and let the
    // last line that fits show that the text goes on.
    bool cut = false;
    if (!(flags & page::NoClip) && lines.size() > 1) {
        // How many lines the box height holds, at least one. The 1e-6 keeps an exact fit, such as
        // 3 lines of 40 in 120 units, from rounding down to 2; a box 100 high with lines of 40
        // holds 2.
        const size_t fit = std::max<size_t>(1, size_t(std::floor(box.height() / lineHeight() + 1e-6)));
        if (lines.size() > fit) {
            lines.resize(fit);
            cut = true;
        }
    }
    // Each line too wide for the box is shortened to fit with "..."; the last kept line of a cut
    // text gets "..." even when it already fits.
    if (flags & page::EndEllipsis) {
        for (auto& l : lines)
            l = elide(*this, l, width, false);
        if (cut)
            lines.back() = elide(*this, lines.back(), width, true);
    }
    return lines;
}

void PageCanvas::drawText(int x, int y, const QString& text)
{
    const QString line = oneLine(text);
    if (!line.isEmpty())
        paintText(x, y, line, nullptr);
}

void PageCanvas::drawTextInBox(const page::Box& box, const QString& text, int flags)
{
    const auto lines = layoutLines(box, text, flags);
    const double lh = lineHeight();
    const double block = lh * double(lines.size());
    // y runs upward and each line is drawn lh lower. VCenter starts the block half the free height
    // below the top; Bottom starts it one block above the bottom. For example, a box from 400 to
    // 100 with two centred lines of 50 starts at 400 − (300 − 100) / 2 = 300.
    double y = box.top;
    if (flags & page::VCenter)
        y = box.top - (box.height() - block) / 2.0;
    else if (flags & page::Bottom)
        y = box.bottom + block;
    const page::Box* clip = (flags & page::NoClip) ? nullptr : &box;
    for (const QString& line : lines) {
        double x = box.left;
        if (flags & (page::AlignCenter | page::AlignRight)) {
            // Right alignment puts all of the free width on the left and centring half of it; a
            // line wider than the box has negative free width and starts left of the box.
            const double free = box.width() - textWidth(line);
            x += (flags & page::AlignCenter) ? free / 2.0 : free;
        }
        if (!line.isEmpty())
            paintText(x, y, line, clip);
        y -= lh;
    }
}

void PageCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    paintLine(x1, y1, x2, y2);
}

void PageCanvas::drawBox(const page::Box& box)
{
    paintBox(box, 0, 0);
}

void PageCanvas::drawRoundBox(const page::Box& box, int ellipseWidth, int ellipseHeight)
{
    // A negative size counts as 0, and paintBox draws a plain rectangle unless both sizes are
    // positive.
    paintBox(box, std::max(0, ellipseWidth), std::max(0, ellipseHeight));
}

void PageCanvas::fillRect(const page::Box& box, const QColor& c)
{
    paintFill(box, c);
}

void PageCanvas::drawImage(const page::Box& box, const QImage& image)
{
    if (!image.isNull())
        paintImage(box, image);
}

// ---- PainterCanvas ----------------------------------------------------------

PainterCanvas::PainterCanvas(QPainter& painter)
    : m_painter(painter), m_scale(painter.device()->logicalDpiX() / 254.0)
{
}

QRectF PainterCanvas::map(const page::Box& b) const
{
    // Normalized so the rectangle has a positive width and height whichever corner maps higher.
    return QRectF(map(b.left, b.top), map(b.right, b.bottom)).normalized();
}

void PainterCanvas::paintText(double x, double y, const QString& line, const page::Box* clip)
{
    if (clip) {
        // The clip is saved and restored around this one line so it doesn't reach later drawing.
        m_painter.save();
        m_painter.setClipRect(map(*clip));
    }
    // The font made once for its texts, not once for each.
    if (!m_qtFontMade || !(m_qtFontOf == m_font)) {
        m_qtFont = page::qtFont(m_font);
        m_qtFontOf = m_font;
        m_qtFontMade = true;
    }
    m_painter.setFont(m_qtFont);
    m_painter.setPen(m_textColor);
    // The baseline lies one ascent (as measured for every canvas) below the top.
    m_painter.drawText(map(x, y - ascent()), line);
    if (clip)
        m_painter.restore();
}

void PainterCanvas::applyPen()
{
    // Widths below one unit are drawn as one; m_scale turns units into device pixels (logical dpi
    // / 254).
    QPen pen(m_pen.color, std::max(1, m_pen.width) * m_scale);
    switch (m_pen.cap) {
    case page::Cap::Round: pen.setCapStyle(Qt::RoundCap); pen.setJoinStyle(Qt::RoundJoin); break;
    case page::Cap::Square: pen.setCapStyle(Qt::SquareCap); pen.setJoinStyle(Qt::MiterJoin); break;
    case page::Cap::Flat: pen.setCapStyle(Qt::FlatCap); pen.setJoinStyle(Qt::MiterJoin); break;
    }
    m_painter.setPen(pen);
}

void PainterCanvas::paintLine(int x1, int y1, int x2, int y2)
{
    applyPen();
    m_painter.drawLine(map(x1, y1), map(x2, y2));
}

void PainterCanvas::paintBox(const page::Box& box, int ellipseWidth, int ellipseHeight)
{
    applyPen();
    // A brush that is invalid or fully transparent leaves the box unfilled, with only its outline
    // drawn.
    if (m_brush.isValid() && m_brush.alpha() > 0)
        m_painter.setBrush(m_brush);
    else
        m_painter.setBrush(Qt::NoBrush);
    if (ellipseWidth > 0 && ellipseHeight > 0)
        m_painter.drawRoundedRect(map(box), ellipseWidth / 2.0 * m_scale, ellipseHeight / 2.0 * m_scale,
                                  Qt::AbsoluteSize);
    else
        m_painter.drawRect(map(box));
    // Cleared after each box so that later drawing doesn't fill.
    m_painter.setBrush(Qt::NoBrush);
}

void PainterCanvas::paintFill(const page::Box& box, const QColor& c)
{
    m_painter.fillRect(map(box), c);
}

void PainterCanvas::paintImage(const page::Box& box, const QImage& image)
{
    // The smoothing hint is kept within save and restore, so it applies only to this image.
    m_painter.save();
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_painter.drawImage(map(box), image);
    m_painter.restore();
}

// ---- RecordingCanvas --------------------------------------------------------

RecordingCanvas::RecordingCanvas() = default;
RecordingCanvas::~RecordingCanvas() = default;

RecordingCanvas::Page& RecordingCanvas::current()
{
    // The first page is made on the first drawing call.
    if (m_pages.empty())
        m_pages.emplace_back();
    return m_pages.back();
}

void RecordingCanvas::paintText(double x, double y, const QString& line, const page::Box* clip)
{
    const int left = int(std::lround(x)), top = int(std::lround(y));
    // A line wholly outside its box is clipped away on paper too.
    if (clip && (top - lineHeight() >= clip->top || top <= clip->bottom))
        return;
    // The record spans from the rounded point to one line height lower, with the width rounded up
    // to whole units.
    Text t{line,
           {left, top, left + int(std::ceil(textWidth(line))), top - int(std::ceil(lineHeight()))},
           m_font,
           m_textColor,
           clip != nullptr,
           clip ? *clip : page::Box{},
           next()};
    current().texts.push_back(std::move(t));
}

void RecordingCanvas::paintLine(int x1, int y1, int x2, int y2)
{
    current().lines.push_back({x1, y1, x2, y2, m_pen, next()});
}

void RecordingCanvas::paintBox(const page::Box& box, int ellipseWidth, int ellipseHeight)
{
    // An invalid QColor in the record means the box was drawn unfilled.
    const QColor fill = m_brush.isValid() && m_brush.alpha() > 0 ? m_brush : QColor();
    current().rects.push_back({box, fill, true, m_pen, ellipseWidth, ellipseHeight, next()});
}

void RecordingCanvas::paintFill(const page::Box& box, const QColor& c)
{
    // A fill is recorded with no outline and a default pen.
    current().rects.push_back({box, c, false, {}, 0, 0, next()});
}

void RecordingCanvas::paintImage(const page::Box& box, const QImage& image)
{
    current().images.push_back({box, image.size(), next()});
}

QStringList RecordingCanvas::Page::strings() const
{
    QStringList out;
    for (const auto& t : texts)
        out << t.text;
    return out;
}

// Returns the first text on the page equal to s, or null if none is.
const RecordingCanvas::Text* RecordingCanvas::Page::find(const QString& s) const
{
    for (const auto& t : texts)
        if (t.text == s)
            return &t;
    return nullptr;
}

bool RecordingCanvas::Page::contains(const QString& s) const
{
    return find(s) != nullptr;
}
