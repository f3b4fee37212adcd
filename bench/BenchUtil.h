#pragma once
// Timing helpers of the benchmarks: medians of repeated runs, and two sides
// run alternately so that a change of the machine's load hits both alike.
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

struct Sample {
    double median = 0, min = 0;   // milliseconds
};

inline Sample summarise(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.front()};
}

inline double timeOnce(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// One warm-up run, then n timed runs.
inline Sample repeat(const std::function<void()>& f, int n)
{
    f();
    std::vector<double> t;
    for (int i = 0; i < n; ++i)
        t.push_back(timeOnce(f));
    return summarise(t);
}

// a and b alternately (a b, b a, a b, ...), n runs of each after a warm-up,
// each giving the milliseconds of the part it times.
inline std::pair<Sample, Sample> alternateTimed(const std::function<double()>& a, const std::function<double()>& b,
                                                int n)
{
    a();
    b();
    std::vector<double> ta, tb;
    for (int i = 0; i < n; ++i) {
        if (i % 2) {
            tb.push_back(b());
            ta.push_back(a());
        } else {
            ta.push_back(a());
            tb.push_back(b());
        }
    }
    return {summarise(ta), summarise(tb)};
}

// a and b alternately (a b, b a, a b, ...), n timed runs of each after a warm-up.
inline std::pair<Sample, Sample> alternate(const std::function<void()>& a, const std::function<void()>& b, int n)
{
    return alternateTimed([&a] { return timeOnce(a); }, [&b] { return timeOnce(b); }, n);
}

// Each of fs n times after a warm-up, in turns whose order rotates, so that
// a change of the machine's load hits every one alike.
inline std::vector<Sample> rotate(const std::vector<std::function<void()>>& fs, int n)
{
    for (const auto& f : fs)
        f();
    std::vector<std::vector<double>> t(fs.size());
    for (int i = 0; i < n; ++i)
        for (size_t k = 0; k < fs.size(); ++k) {
            const size_t at = (k + size_t(i)) % fs.size();
            t[at].push_back(timeOnce(fs[at]));
        }
    std::vector<Sample> out;
    for (auto& v : t)
        out.push_back(summarise(std::move(v)));
    return out;
}

// The machine's load averages (1, 5 and 15 minutes).
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QStringLiteral("?");
}

inline QString ms(const Sample& s)
{
    return QStringLiteral("%1 ms (min %2)")
        .arg(s.median, 0, 'f', s.median < 10 ? 3 : 1)
        .arg(s.min, 0, 'f', s.min < 10 ? 3 : 1);
}

}
