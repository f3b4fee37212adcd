#include "PageCanvas.h"
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPaintDevice>
#include <cmath>

namespace page {
QFont qtFont(const Font& f, double devicePixelsPerUnit)
{
    QFont q(f.family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Liberation Sans")
                                                                                : f.family);
    if (f.height > 0)
        // A height in page units is the character cell; the em is a little smaller.
        q.setPixelSize(std::max(1, int(std::lround(f.height * 0.87 * devicePixelsPerUnit))));
    else
        q.setPointSizeF(f.points);
    q.setWeight(QFont::Weight(std::clamp(f.weight, 1, 1000)));
    q.setItalic(f.italic);
    q.setKerning(false);
    return q;
}
}

namespace {
const QString kEllipsis = QStringLiteral("...");

QString elide(const PageCanvas& c, QString text, double width)
{
    if (c.textWidth(text) <= width)
        return text;
    while (!text.isEmpty() && c.textWidth(text + kEllipsis) > width)
        text.chop(1);
    return text + kEllipsis;
}
}

std::vector<QString> PageCanvas::layoutLines(const page::Box& box, const QString& text, int flags) const
{
    std::vector<QString> lines;
    const double width = box.width();
    if (!(flags & page::WordWrap) || (flags & page::SingleLine)) {
        lines.push_back((flags & page::EndEllipsis) ? elide(*this, text, width) : text);
        return lines;
    }
    // Greedy wrap at blanks; a word wider than the box is broken where it must be.
    const QStringList paragraphs = text.split(u'\n');
    for (const QString& para : paragraphs) {
        QString line;
        for (const QString& word : para.split(u' ', Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (textWidth(candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                lines.push_back(line);
            line = word;
            while (textWidth(line) > width && line.size() > 1) {
                int n = line.size() - 1;
                while (n > 1 && textWidth(line.left(n)) > width)
                    --n;
                lines.push_back(line.left(n));
                line = line.mid(n);
            }
        }
        lines.push_back(line);
    }
    const int fit = std::max(1, int(box.height() / lineHeight()));
    if (int(lines.size()) > fit) {
        lines.resize(fit);
        if (flags & page::EndEllipsis) {
            // The last visible line shows that text was cut.
            QString last = lines.back();
            while (!last.isEmpty() && textWidth(last + kEllipsis) > width)
                last.chop(1);
            lines.back() = last + kEllipsis;
        }
    } else if (flags & page::EndEllipsis) {
        for (auto& l : lines)
            l = elide(*this, l, width);
    }
    return lines;
}

void PageCanvas::drawTextInBox(const page::Box& box, const QString& text, int flags)
{
    const auto lines = layoutLines(box, text, flags);
    const double lh = lineHeight();
    double y = box.top;
    if (flags & page::VCenter)
        y = box.top - (box.height() - lh * double(lines.size())) / 2.0;
    for (const QString& line : lines) {
        double x = box.left;
        if (flags & (page::AlignCenter | page::AlignRight)) {
            const double free = box.width() - textWidth(line);
            x += (flags & page::AlignCenter) ? free / 2.0 : free;
        }
        drawClippedText(box, int(std::lround(x)), int(std::lround(y)), line);
        y -= lh;
    }
}

// ---- PainterCanvas ----------------------------------------------------------

PainterCanvas::PainterCanvas(QPainter& painter)
    : m_painter(painter), m_scale(painter.device()->logicalDpiX() / 254.0)
{
    fontChanged();
}

void PainterCanvas::fontChanged()
{
    m_painter.setFont(page::qtFont(m_font, m_scale));
}

double PainterCanvas::textWidth(const QString& text) const
{
    return QFontMetricsF(m_painter.font(), m_painter.device()).horizontalAdvance(text) / m_scale;
}

double PainterCanvas::lineHeight() const
{
    return QFontMetricsF(m_painter.font(), m_painter.device()).height() / m_scale;
}

QRectF PainterCanvas::map(const page::Box& b) const
{
    return QRectF(map(b.left, b.top), map(b.right, b.bottom)).normalized();
}

void PainterCanvas::drawText(int x, int y, const QString& text)
{
    m_painter.setPen(m_textColor);
    const QPointF p = map(x, y);
    m_painter.drawText(QRectF(p, QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

void PainterCanvas::drawClippedText(const page::Box& clip, int x, int y, const QString& text)
{
    m_painter.save();
    m_painter.setClipRect(map(clip));
    drawText(x, y, text);
    m_painter.restore();
}

void PainterCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    m_painter.setPen(QPen(m_penColor, std::max(1.0, m_penWidth * m_scale)));
    m_painter.drawLine(map(x1, y1), map(x2, y2));
}

void PainterCanvas::drawRect(const page::Box& box)
{
    m_painter.setPen(QPen(m_penColor, std::max(1.0, m_penWidth * m_scale)));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(map(box));
}

void PainterCanvas::fillRect(const page::Box& box, const QColor& c)
{
    m_painter.fillRect(map(box), c);
}

void PainterCanvas::drawImage(const page::Box& box, const QImage& image)
{
    m_painter.drawImage(map(box), image);
}

// ---- RecordingCanvas --------------------------------------------------------

RecordingCanvas::RecordingCanvas() : m_metricsDevice(std::make_unique<QImage>(1, 1, QImage::Format_RGB32))
{
    const int dpm = int(std::lround(600 / 0.0254));
    m_metricsDevice->setDotsPerMeterX(dpm);
    m_metricsDevice->setDotsPerMeterY(dpm);
}

RecordingCanvas::~RecordingCanvas() = default;

RecordingCanvas::Page& RecordingCanvas::current()
{
    if (m_pages.empty())
        m_pages.emplace_back();
    return m_pages.back();
}

double RecordingCanvas::textWidth(const QString& text) const
{
    const double scale = 600 / 254.0;
    return QFontMetricsF(page::qtFont(m_font, scale), m_metricsDevice.get()).horizontalAdvance(text) / scale;
}

double RecordingCanvas::lineHeight() const
{
    const double scale = 600 / 254.0;
    return QFontMetricsF(page::qtFont(m_font, scale), m_metricsDevice.get()).height() / scale;
}

void RecordingCanvas::drawText(int x, int y, const QString& text)
{
    current().texts.push_back({text, {x, y, x + int(std::ceil(textWidth(text))), y - int(std::ceil(lineHeight()))},
                               m_font, m_textColor});
}

void RecordingCanvas::drawClippedText(const page::Box& clip, int x, int y, const QString& text)
{
    // Lines wholly below the box are clipped away on paper too.
    if (y <= clip.bottom)
        return;
    drawText(x, y, text);
}

void RecordingCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    current().lines.push_back({x1, y1, x2, y2});
}

void RecordingCanvas::drawRect(const page::Box& b)
{
    drawLine(b.left, b.top, b.right, b.top);
    drawLine(b.right, b.top, b.right, b.bottom);
    drawLine(b.right, b.bottom, b.left, b.bottom);
    drawLine(b.left, b.bottom, b.left, b.top);
}

void RecordingCanvas::fillRect(const page::Box&, const QColor&) {}

void RecordingCanvas::drawImage(const page::Box&, const QImage&)
{
    ++current().images;
}

QStringList RecordingCanvas::Page::strings() const
{
    QStringList out;
    for (const auto& t : texts)
        out << t.text;
    return out;
}

bool RecordingCanvas::Page::contains(const QString& s) const
{
    for (const auto& t : texts)
        if (t.text == s)
            return true;
    return false;
}
