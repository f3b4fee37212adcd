// The movement editor's row insert on the generated shop of 100,000 items and
// 1,000,000 movement rows: a sale row with its stock check, as the 1st and as
// the 250th row of one movement, inside the caller's transaction (aborted
// after each run). The measured row's item is also the first row's, so the
// 250th insert counts a row composed in the same movement. Two items: the one
// with the longest history (its stock sums thousands of stored rows) and a
// typical one. VORNA_BENCH_CONNECTION names an empty server database to use
// instead of a temporary SQLite file.
// Also the printouts: the movement report of a month by each grouping, and a
// sale's invoice collected and drawn. With VORNA_BENCH_PDF set to a folder,
// the invoice, transport document and receipt of the largest generated sale
// and receipt and the report by category are written there for a look.
#include "AppContext.h"
#include "BenchShop.h"
#include "MovimentiDialog.h"
#include "MovimentiPrint.h"
#include "MovimentoEditor.h"
#include "MovimentoStore.h"
#include "PriceRules.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

using namespace movimenti;

namespace {
BenchShop* g_shop = nullptr;
std::vector<int> g_items;   // items without serial codes
int g_busiest = 0;          // the item with most stored rows
int g_typical = 0;          // an item with a median count of stored rows
int g_unit = 0;
int g_sale = 0;             // the sale with most rows
int g_receipt = 0;          // the sale with receipt with most rows
// October of the generated history (made when needed: dates are not to be built before main).
RappOptions october(int group)
{
    return {DateTime(2026, 10, 1, 12, 0, 0), DateTime(2026, 10, 31, 12, 0, 0), group};
}

RowInput input(int idArticolo)
{
    RowInput in;
    in.idArticolo = idArticolo;
    in.idUM = g_unit;
    in.unitText = QStringLiteral("pcs");
    in.qtText = QStringLiteral("2");
    in.prezzo = Money::fromUnits(125000);
    in.ivaText = QStringLiteral("22%");
    in.scontoText = QStringLiteral("0%");
    return in;
}

// The item of composed row n (0-based) of a movement measured on `measured`.
int itemOfRow(int n, int measured)
{
    return n == 0 ? measured : g_items[size_t((std::int64_t(n) * 397) % std::int64_t(g_items.size()))];
}

void quiet(MovimentoEditor& e)
{
    e.askYesNo = [](const QString&) { return true; };
    e.showMessage = [](const QString& text, MsgIcon) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
}

// Args: which row is measured (1 or 250), which item (0 busiest, 1 typical).
void InsertSaleRow(benchmark::State& state)
{
    const int nth = int(state.range(0));
    const int item = state.range(1) == 0 ? g_busiest : g_typical;
    for (auto _ : state) {
        state.PauseTiming();
        g_shop->session.startTransaction();
        {
            MovimentoEditor e(g_shop->session, Vendita);
            quiet(e);
            std::vector<int> righe;
            for (int i = 0; i + 1 < nth; ++i)
                e.insertRow(input(itemOfRow(i, item)), false, &righe);
            state.ResumeTiming();
            const RowResult r = e.insertRow(input(item), false, &righe);
            state.PauseTiming();
            if (r.outcome != RowOutcome::Done || righe.size() != size_t(nth))
                state.SkipWithError("a row was not inserted");
        }
        g_shop->session.abort();
        state.ResumeTiming();
    }
}
BENCHMARK(InsertSaleRow)->ArgNames({"row", "typical"})->Args({1, 0})->Args({250, 0})->Args({1, 1})->Args({250, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(20);

// All 250 rows of one movement, one after the other.
void ComposeTwoHundredFiftyRows(benchmark::State& state)
{
    for (auto _ : state) {
        g_shop->session.startTransaction();
        {
            MovimentoEditor e(g_shop->session, Vendita);
            quiet(e);
            std::vector<int> righe;
            for (int i = 0; i < kMaxRows; ++i)
                e.insertRow(input(itemOfRow(i, g_typical)), false, &righe);
            if (righe.size() != size_t(kMaxRows))
                state.SkipWithError("a row was not inserted");
        }
        state.PauseTiming();
        g_shop->session.abort();
        state.ResumeTiming();
    }
}
BENCHMARK(ComposeTwoHundredFiftyRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// A code typed into the row editor, one lookup per keystroke: the first
// character of a product code (every item matches), a longer prefix, and a
// barcode read whole (exact match).
void LookupItemByCode(benchmark::State& state)
{
    const int which = int(state.range(0));
    const QString typed = which == 0 ? QStringLiteral("a") : which == 1 ? QStringLiteral("ART0512") : QString();
    QString barcode;
    if (which == 2) {
        Command c(g_shop->session);
        if (c.open(QStringLiteral("SELECT CodBarre FROM Articoli WHERE IDArticolo = ?"), {g_typical}) && c.moveFirst())
            barcode = c.textValue(1).value_or(QString());
    }
    for (auto _ : state) {
        const auto item = which == 2 ? FindItemByCode(g_shop->session, ItemCode::CodBarre, barcode, true)
                                     : FindItemByCode(g_shop->session, ItemCode::Matricola, typed, false);
        if (item.failed() || !*item)
            state.SkipWithError("no item found");
        benchmark::DoNotOptimize(item);
    }
}
BENCHMARK(LookupItemByCode)->ArgNames({"prefix1_prefix7_barcode"})->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The price proposed for an item of a sale (item, newest promotion), and the
// price sources over the busiest item's stored rows.
void ProposeSalePrice(benchmark::State& state)
{
    const DateTime now = DateTime::currentDateTime();
    for (auto _ : state) {
        const auto item = ReadItem(g_shop->session, g_typical);
        if (item.failed() || !*item) {
            state.SkipWithError("the item could not be read");
            break;
        }
        benchmark::DoNotOptimize(ProposeUnitPrice(g_shop->session, g_typical, (*item)->pricing, true, now, 3));
    }
}
BENCHMARK(ProposeSalePrice)->Unit(benchmark::kMillisecond);

void PriceSources(benchmark::State& state)
{
    const PriceStat stat = PriceStat(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPriceStat(g_shop->session, g_busiest, true, stat));
}
BENCHMARK(PriceSources)->ArgNames({"avg_weighted_last"})->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Opening the editor for a new sale: the lists of parties, units and all the
// items, the first item proposed.
void OpenEditor(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<int> righe;
        QStringList texts = NewDdtData(Vendita);
        CMovimentiDialog d;
        d.m_session = g_shop->session;
        d.m_nTipo = Vendita;
        d.m_bExisting = false;
        d.m_pRighe = &righe;
        d.m_pDdtData = &texts;
        d.show();
        d.reject();
    }
}
BENCHMARK(OpenEditor)->Unit(benchmark::kMillisecond)->Iterations(5);

// The movement report of October over the whole shop, by each grouping.
void MovementReport(benchmark::State& state)
{
    const RappOptions o = october(int(state.range(0)));
    size_t groups = 0;
    for (auto _ : state) {
        const Fetched<RappMov> r = ComputeRappMov(g_shop->session, o);
        if (r.failed()) {
            state.SkipWithError("the report could not be computed");
            break;
        }
        groups = r->rows.size();
    }
    state.counters["groups"] = double(groups);
}
BENCHMARK(MovementReport)->ArgName("group")->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

// The invoice of the largest sale: collected, then every page drawn.
void SaleInvoice(benchmark::State& state)
{
    for (auto _ : state) {
        CollectedDocument got = CollectDocument(g_shop->session, g_sale, true);
        CMovFatturaPrintJob job;
        job.setDocument(std::move(got.doc));
        benchmark::DoNotOptimize(printing::record(job));
    }
}
BENCHMARK(SaleInvoice)->Unit(benchmark::kMillisecond)->Iterations(20);

// The generated shop's documents and report as PDF files, for a look by hand.
void writePdfs(const QString& dir)
{
    const auto az = [](const char* key, const char* value) {
        Profile::writeString(keys::Azienda, key, QString::fromUtf8(value));
    };
    az(keys::RagSoc, "Cartoleria Dorvane di Esempio S.r.l.");
    az(keys::Indirizzo, "Via Garibaldi 12");
    az(keys::Comune, "20121 Milano (MI)");
    az(keys::Telefono, "02 1234567");
    az(keys::Cellulare, "333 1234567");
    az(keys::EMail, "info@dorvane.example");
    az(keys::Web, "www.dorvane.example");
    az(keys::Paese, "Italy");
    az(keys::PIVA, "P. IVA");
    az(keys::PartIva, "IT01234567890");
    const auto write = [&dir](PrintJob& job, const char* name) {
        const QString path = dir + u'/' + QString::fromLatin1(name);
        const printing::Outcome o = printing::printToPdf(job, path);
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), o ? "written" : qPrintable(o.error));
    };
    CMovFatturaPrintJob invoice;
    invoice.setDocument(CollectDocument(g_shop->session, g_sale, true).doc);
    write(invoice, "invoice.pdf");
    CDdtPrintJob ddt;
    ddt.setDocument(CollectDocument(g_shop->session, g_sale, true).doc);
    write(ddt, "ddt.pdf");
    CRicevutaPrintJob receipt;
    receipt.setDocument(CollectDocument(g_shop->session, g_receipt, true).doc);
    write(receipt, "receipt.pdf");
    CRappMovPrintJob report;
    Fetched<RappMov> computed = ComputeRappMov(g_shop->session, october(ByCategory));
    report.setReport(computed.ok() ? std::move(*computed) : RappMov{});
    write(report, "report.pdf");
}

// The movement of a type with most rows.
int largest(int tipo)
{
    Command c(g_shop->session);
    if (!c.open(QStringLiteral("SELECT SottoMovimenti.IDMovimento, COUNT(*) AS n FROM SottoMovimenti INNER JOIN "
                               "Movimenti ON Movimenti.IDMovimento = SottoMovimenti.IDMovimento WHERE Movimenti.Tipo = ? "
                               "GROUP BY SottoMovimenti.IDMovimento ORDER BY n DESC, SottoMovimenti.IDMovimento"),
                {tipo})
        || !c.moveFirst())
        return 0;
    return c.intValue(1).value_or(0);
}
}

int main(int argc, char** argv)
{
    // The editor writes its column widths when it closes: not into the
    // profile of whoever runs the benchmark.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CAppContext context;   // the editor counts itself among the open data dialogs
    benchmark::Initialize(&argc, argv);
    ShopOptions o;
    o.items = 100000;
    o.movementRows = 1000000;
    BenchShop shop(o);
    if (!shop.ok)
        return 1;
    g_shop = &shop;
    Command c(shop.session);
    // Items without serial codes, by the number of their stored rows.
    if (!c.open(QStringLiteral("SELECT a.IDArticolo, (SELECT COUNT(*) FROM SottoMovimenti s WHERE s.IDArticolo = a.IDArticolo) AS n "
                               "FROM Articoli a WHERE a.Imei IS NULL OR a.Imei = 0 ORDER BY n DESC, a.IDArticolo")))
        return 1;
    std::vector<int> rows;
    for (bool row = c.moveFirst(); row; row = c.moveNext()) {
        g_items.push_back(c.intValue(1).value_or(0));
        rows.push_back(c.intValue(2).value_or(0));
    }
    if (g_items.empty() || !c.open(QStringLiteral("SELECT MIN(IDUM) FROM UnMis")) || !c.moveFirst())
        return 1;
    g_unit = c.intValue(1).value_or(0);
    c.close();
    g_busiest = g_items.front();
    g_typical = g_items[g_items.size() / 2];
    std::fprintf(stderr, "stored rows: busiest item %d, typical item %d\n", rows.front(), rows[rows.size() / 2]);
    g_sale = largest(Vendita);
    g_receipt = largest(Ricevuta);
    benchmark::RunSpecifiedBenchmarks();
    if (const QString dir = qEnvironmentVariable("VORNA_BENCH_PDF"); !dir.isEmpty())
        writePdfs(dir);
    benchmark::Shutdown();
    return 0;
}
