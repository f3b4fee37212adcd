// Scanners through SANE. SANE's entry points are not meant for several
// threads at once, so every job holds one lock from sane_init to sane_exit.
#include "PhotoCapture.h"
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

#ifdef VORNA_HAVE_SANE
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <cmath>
#include <cstring>
#endif

namespace capture {

#ifndef VORNA_HAVE_SANE
bool HasScannerSupport() { return false; }
std::vector<Device> ListScanners(QString* error)
{
    if (error)
        *error = QStringLiteral("This program was built without scanner support.");
    return {};
}
Result Scan(const QString&, const std::atomic<bool>*)
{
    return {{}, QStringLiteral("This program was built without scanner support.")};
}
#else

namespace {
QMutex g_saneLock;

// sane_init .. sane_exit for one job.
class SaneRun {
public:
    SaneRun()
    {
        SANE_Int version = 0;
        m_status = sane_init(&version, nullptr);
    }
    ~SaneRun()
    {
        if (m_status == SANE_STATUS_GOOD)
            sane_exit();
    }
    bool ok() const { return m_status == SANE_STATUS_GOOD; }
    QString error() const { return QString::fromLatin1(sane_strstatus(m_status)); }

private:
    SANE_Status m_status;
};

// A photo needs no more than this; scanners default to far finer resolutions
// whose JPEG would never fit an item's photo.
constexpr double kPhotoDpi = 100.0;
// A scan of more bytes than this is given up (about an A4 page at 600 dpi in colour).
constexpr qint64 kMaxScanBytes = 128LL * 1024 * 1024;

void setOption(SANE_Handle h, SANE_Int index, void* value)
{
    SANE_Int info = 0;
    sane_control_option(h, index, SANE_ACTION_SET_VALUE, value, &info);
}

// Colour mode and a photo's resolution where the device lets them be set;
// a device that refuses keeps its own.
void choosePhotoSettings(SANE_Handle h)
{
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (!d || !d->name || !SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap))
            continue;
        if (std::strcmp(d->name, SANE_NAME_SCAN_MODE) == 0 && d->type == SANE_TYPE_STRING
            && d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) {
                if (std::strcmp(*s, SANE_VALUE_SCAN_MODE_COLOR) == 0) {
                    QByteArray value(std::max<int>(d->size, int(std::strlen(*s)) + 1), '\0');
                    std::memcpy(value.data(), *s, std::strlen(*s));
                    setOption(h, i, value.data());
                    break;
                }
            }
        } else if (std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) == 0
                   && (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
            const bool fixed = d->type == SANE_TYPE_FIXED;
            auto toDpi = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
            auto fromDpi = [fixed](double v) { return fixed ? SANE_FIX(v) : SANE_Word(std::lround(v)); };
            SANE_Word best = fromDpi(kPhotoDpi);
            if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
                const SANE_Word* list = d->constraint.word_list;   // list[0] is the count
                double bestGap = -1;
                for (SANE_Int k = 1; k <= list[0]; ++k) {
                    const double gap = std::abs(toDpi(list[k]) - kPhotoDpi);
                    if (bestGap < 0 || gap < bestGap) {
                        bestGap = gap;
                        best = list[k];
                    }
                }
            } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
                const SANE_Range* r = d->constraint.range;
                best = fromDpi(std::clamp(kPhotoDpi, toDpi(r->min), toDpi(r->max)));
            }
            setOption(h, i, &best);
        }
    }
}

// One frame as SANE sent it.
struct Frame {
    SANE_Parameters p{};
    QByteArray data;
};

int sampleAt(const uchar* line, int index, int depth)
{
    switch (depth) {
    case 1: return (line[index / 8] & (0x80 >> (index % 8))) ? 255 : 0;
    case 16: {
        quint16 v;
        std::memcpy(&v, line + 2 * index, 2);   // host byte order
        return v >> 8;
    }
    default: return line[index];
    }
}

QImage toImage(const std::vector<Frame>& frames)
{
    if (frames.empty())
        return {};
    const SANE_Parameters& first = frames.front().p;
    const int width = first.pixels_per_line;
    const int bpl = first.bytes_per_line;
    if (width <= 0 || bpl <= 0)
        return {};
    int height = first.lines > 0 ? first.lines : int(frames.front().data.size() / bpl);
    for (const Frame& f : frames)
        height = std::min(height, int(f.data.size() / std::max(1, f.p.bytes_per_line)));
    if (height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (first.format == SANE_FRAME_GRAY || first.format == SANE_FRAME_RGB) {
        const bool rgb = first.format == SANE_FRAME_RGB;
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const uchar*>(frames.front().data.constData()) + qsizetype(y) * bpl;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if (rgb) {
                    out[x] = qRgb(sampleAt(line, 3 * x, first.depth), sampleAt(line, 3 * x + 1, first.depth),
                                  sampleAt(line, 3 * x + 2, first.depth));
                } else {
                    int v = sampleAt(line, x, first.depth);
                    if (first.depth == 1)
                        v = 255 - v;   // line art: a set bit is black
                    out[x] = qRgb(v, v, v);
                }
            }
        }
        return image;
    }
    // Three-pass scanners send red, green and blue one after the other.
    image.fill(Qt::black);
    for (const Frame& f : frames) {
        const int shift = f.p.format == SANE_FRAME_RED ? 16 : f.p.format == SANE_FRAME_GREEN ? 8 : 0;
        if (f.p.pixels_per_line != width)
            return {};
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const uchar*>(f.data.constData()) + qsizetype(y) * f.p.bytes_per_line;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                out[x] |= QRgb(sampleAt(line, x, f.p.depth)) << shift;
        }
    }
    return image;
}
}

bool HasScannerSupport() { return true; }

std::vector<Device> ListScanners(QString* error)
{
    QMutexLocker lock(&g_saneLock);
    SaneRun sane;
    if (!sane.ok()) {
        if (error)
            *error = sane.error();
        return {};
    }
    const SANE_Device** list = nullptr;
    const SANE_Status st = sane_get_devices(&list, SANE_FALSE);
    if (st != SANE_STATUS_GOOD || !list) {
        if (error)
            *error = QString::fromLatin1(sane_strstatus(st));
        return {};
    }
    std::vector<Device> out;
    for (int i = 0; list[i]; ++i) {
        const SANE_Device* d = list[i];
        QStringList words;
        for (const char* w : {d->vendor, d->model, d->type})
            if (w && *w)
                words << QString::fromLocal8Bit(w);
        out.push_back({Device::Scanner, QString::fromLocal8Bit(d->name), words.join(u' ')});
    }
    return out;
}

Result Scan(const QString& device, const std::atomic<bool>* cancel)
{
    auto cancelled = [cancel] { return cancel && cancel->load(); };
    QMutexLocker lock(&g_saneLock);
    SaneRun sane;
    if (!sane.ok())
        return {{}, sane.error()};
    SANE_Handle h = nullptr;
    SANE_Status st = sane_open(device.toLocal8Bit().constData(), &h);
    if (st != SANE_STATUS_GOOD)
        return {{}, QString::fromLatin1(sane_strstatus(st))};
    choosePhotoSettings(h);

    std::vector<Frame> frames;
    qint64 total = 0;
    QString error;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (bool last = false; !last && error.isEmpty() && !cancelled();) {
        st = sane_start(h);
        if (st != SANE_STATUS_GOOD) {
            if (st != SANE_STATUS_CANCELLED)
                error = QString::fromLatin1(sane_strstatus(st));
            break;
        }
        Frame f;
        if ((st = sane_get_parameters(h, &f.p)) != SANE_STATUS_GOOD) {
            error = QString::fromLatin1(sane_strstatus(st));
            break;
        }
        last = f.p.last_frame;
        for (;;) {
            if (cancelled()) {
                sane_cancel(h);
                break;
            }
            SANE_Int got = 0;
            st = sane_read(h, reinterpret_cast<SANE_Byte*>(chunk.data()), SANE_Int(chunk.size()), &got);
            if (st == SANE_STATUS_EOF)
                break;
            if (st != SANE_STATUS_GOOD) {
                if (st != SANE_STATUS_CANCELLED)
                    error = QString::fromLatin1(sane_strstatus(st));
                break;
            }
            total += got;
            if (total > kMaxScanBytes) {
                error = QStringLiteral("The scan is too large for a photo.");
                break;
            }
            f.data.append(chunk.constData(), got);
        }
        frames.push_back(std::move(f));
    }
    sane_cancel(h);
    sane_close(h);
    if (cancelled() || !error.isEmpty())
        return {{}, cancelled() ? QString() : error};
    Result r{toImage(frames), {}};
    if (r.image.isNull())
        r.error = QStringLiteral("The scanner sent no picture.");
    return r;
}
#endif
}
