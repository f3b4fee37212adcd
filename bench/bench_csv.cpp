// The CSV reader on a file of 100,000 item lines (quoted descriptions with
// separators and doubled quotes, Latin-1 accents): time per file and how much
// the process grew while reading it (it should not: one record is held at a
// time).
#include "CsvReader.h"
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {
constexpr int kLines = 100000;

long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QString g_path;

void ReadItemFile(benchmark::State& state)
{
    const long before = maxRssKb();
    qint64 records = 0;
    for (auto _ : state) {
        CsvReader reader(';', '"');
        if (!reader.open(g_path)) {
            state.SkipWithError("cannot open the file");
            return;
        }
        QStringList fields;
        records = 0;
        while (reader.readRecord(fields))
            ++records;
        benchmark::DoNotOptimize(fields);
    }
    state.counters["records"] = double(records);
    state.counters["rss_growth_kb"] = double(maxRssKb() - before);
    state.SetBytesProcessed(state.iterations() * QFile(g_path).size());
}
BENCHMARK(ReadItemFile)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    g_path = dir.filePath(QStringLiteral("items.csv"));
    {
        QFile f(g_path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("Code;Description;Price;Tax;Unit\r\n");
        for (int i = 0; i < kLines; ++i)
            f.write(QStringLiteral("A%1;\"Vite \"\"M8\"\"; acciaio inox \xE8 %1\";%2,50;0,22;pz\r\n")
                        .arg(i).arg(i % 997).toLatin1());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
