// Item tools on a shop of 100,000 items and 1,000,000 movement rows: loading
// the quick-info popup of an item (the item, its prices and open orders),
// checking an IMEI code against its history, and taking a camera-sized
// picture as a photo (decode, JPEG encode, size check).
// VORNA_BENCH_CONNECTION names an empty database to use instead of a
// temporary SQLite file.
#include "ArticoloInfo.h"
#include "BenchShop.h"
#include "ImeiStore.h"
#include "Photo.h"
#include <QtCore/QBuffer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
BenchShop* g_shop = nullptr;
QStringList g_codes;

void QuickInfoLoad(benchmark::State& state)
{
    int id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadArticoloInfo(g_shop->session, id));
        id = id % 100000 + 7919;
    }
}
BENCHMARK(QuickInfoLoad)->Unit(benchmark::kMillisecond);

void ImeiCheckSale(benchmark::State& state)
{
    if (g_codes.isEmpty()) {
        state.SkipWithError("the shop has no IMEI codes");
        return;
    }
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(imei::CheckCode(g_shop->session, g_codes[i], 1));
        i = (i + 1) % g_codes.size();
    }
}
BENCHMARK(ImeiCheckSale)->Unit(benchmark::kMillisecond);

// A 12-megapixel photo file, as a phone or camera writes it.
void OfferCameraPicture(benchmark::State& state)
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < 3000; y += 50)
        for (int x = 0; x < 4000; x += 50)
            p.fillRect(x, y, 50, 50, QColor::fromHsv((x + y) % 360, 200, 100 + (x * y) % 150));
    p.end();
    QByteArray file;
    QBuffer b(&file);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 90);
    for (auto _ : state)
        benchmark::DoNotOptimize(photo::OfferBytes(file));
    state.counters["file_kB"] = double(file.size()) / 1024.0;
}
BENCHMARK(OfferCameraPicture)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ShopOptions o;
    o.items = 100000;
    o.movementRows = 1000000;
    BenchShop shop(o);
    if (!shop.ok)
        return 1;
    g_shop = &shop;
    Command c(shop.session);
    if (c.open(QStringLiteral("SELECT CodImei FROM Imei ORDER BY IDImei")))
        for (bool more = c.moveFirst(); more && g_codes.size() < 5000; more = c.moveNext())
            g_codes << c.textValue(1).value_or(QString());
    Command n(shop.session);
    if (n.open(QStringLiteral("SELECT COUNT(*) FROM Imei")) && n.moveFirst())
        std::printf("imei rows: %d\n", n.intValue(1).value_or(0));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop = nullptr;
    return 0;
}
