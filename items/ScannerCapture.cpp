// Scanners through SANE. SANE's entry points are not meant for several
// threads at once, so every job holds one lock from sane_init to sane_exit.
#include "PhotoCapture.h"
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <algorithm>
#include <cstring>

#ifdef VORNA_HAVE_SANE
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <vector>
#endif

namespace capture {

namespace {
// A picture larger than this is no photo (and would take gigabytes).
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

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

// Whether a line of the frame's stated length holds its pixels at its depth.
bool sizesMatch(const ScanFrame& f)
{
    if (f.depth != 1 && f.depth != 8 && f.depth != 16)
        return false;
    if (f.pixelsPerLine <= 0 || f.bytesPerLine <= 0)
        return false;
    const qint64 samples = qint64(f.pixelsPerLine) * (f.format == ScanFrame::Rgb ? 3 : 1);
    return (samples * f.depth + 7) / 8 <= f.bytesPerLine;
}
}

QImage FramesToImage(const std::vector<ScanFrame>& frames, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (frames.empty())
        return fail(QStringLiteral("The scanner sent no picture."));
    const ScanFrame& first = frames.front();
    const bool onePass = first.format == ScanFrame::Gray || first.format == ScanFrame::Rgb;
    const int width = first.pixelsPerLine;
    for (const ScanFrame& f : frames) {
        if (!sizesMatch(f) || f.pixelsPerLine != width || (!onePass && (f.format == ScanFrame::Gray
                                                                        || f.format == ScanFrame::Rgb)))
            return fail(QStringLiteral("The scanner sent a picture whose sizes do not match: %1 pixels of %2 bits "
                                       "in %3 bytes a line.").arg(f.pixelsPerLine).arg(f.depth).arg(f.bytesPerLine));
        if (onePass)
            break;
    }
    // Only whole lines of every frame are read.
    qint64 height = first.lines > 0 ? first.lines : first.data.size() / first.bytesPerLine;
    for (const ScanFrame& f : frames) {
        height = std::min(height, f.data.size() / f.bytesPerLine);
        if (onePass)
            break;
    }
    if (height <= 0)
        return fail(QStringLiteral("The scanner sent no picture."));
    if (qint64(width) * height > kMaxPixels)
        return fail(QStringLiteral("The scan is too large for a photo."));
    QImage image(width, int(height), QImage::Format_RGB32);
    if (image.isNull())
        return fail(QStringLiteral("The scan is too large for a photo."));
    if (onePass) {
        const bool rgb = first.format == ScanFrame::Rgb;
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const uchar*>(first.data.constData()) + qsizetype(y) * first.bytesPerLine;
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
    for (const ScanFrame& f : frames) {
        const int shift = f.format == ScanFrame::Red ? 16 : f.format == ScanFrame::Green ? 8 : 0;
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const uchar*>(f.data.constData()) + qsizetype(y) * f.bytesPerLine;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                out[x] |= QRgb(sampleAt(line, x, f.depth)) << shift;
        }
    }
    return image;
}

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

// SANE loads its backends (".../sane/libsane-NAME.so.1") as a job needs them
// and unloads them at sane_exit. A backend may leave something behind that
// still points into its code: a reader thread it cancelled, or the buffer
// such a thread held, which the leak checker can then only call an unknown
// module. Each backend is kept loaded until the program ends, so that
// anything it left names it; the next job finds it loaded.
void keepBackendsLoaded()
{
    std::vector<QByteArray> backends;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const QByteArray path(info->dlpi_name ? info->dlpi_name : "");
            const qsizetype slash = path.lastIndexOf('/');
            if (slash > 0 && path.mid(slash + 1).startsWith("libsane-") && path.left(slash).endsWith("/sane"))
                static_cast<std::vector<QByteArray>*>(out)->push_back(path);
            return 0;
        },
        &backends);
    // Already loaded: only marked never to be unloaded (outside the walk,
    // which holds the loader's lock).
    for (const QByteArray& path : backends)
        if (void* h = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(h);
}

// SANE's backends cancel their reader threads at any instruction. The C
// library loads its unwinder when a thread is first cancelled or ends through
// pthread_exit; a reader cancelled while it loads it dies holding the
// loader's lock, and every later library load or new thread waits for good.
// Loaded before the first job, the unwinder is there already: backtrace()
// loads it, as its manual advises for code that must not load it later.
void loadUnwinderOnce()
{
    static const bool loaded = [] {
        void* frame = nullptr;
        return backtrace(&frame, 1) >= 0;
    }();
    (void)loaded;
}

// sane_init .. sane_exit for one job.
class SaneRun {
public:
    SaneRun()
    {
        loadUnwinderOnce();
        SANE_Int version = 0;
        m_status = sane_init(&version, nullptr);
    }
    ~SaneRun()
    {
        if (m_status != SANE_STATUS_GOOD)
            return;
        keepBackendsLoaded();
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

ScanFrame::Format frameFormat(SANE_Frame f)
{
    switch (f) {
    case SANE_FRAME_RGB: return ScanFrame::Rgb;
    case SANE_FRAME_RED: return ScanFrame::Red;
    case SANE_FRAME_GREEN: return ScanFrame::Green;
    case SANE_FRAME_BLUE: return ScanFrame::Blue;
    default: return ScanFrame::Gray;
    }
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

    std::vector<ScanFrame> frames;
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
        SANE_Parameters p{};
        if ((st = sane_get_parameters(h, &p)) != SANE_STATUS_GOOD) {
            error = QString::fromLatin1(sane_strstatus(st));
            break;
        }
        last = p.last_frame;
        ScanFrame f;
        f.format = frameFormat(p.format);
        f.depth = p.depth;
        f.pixelsPerLine = p.pixels_per_line;
        f.bytesPerLine = p.bytes_per_line;
        f.lines = p.lines;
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
    Result r;
    r.image = FramesToImage(frames, &r.error);
    return r;
}
#endif
}
