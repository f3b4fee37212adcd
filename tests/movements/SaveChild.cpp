// Saves movements as the movements view does, for the tests that kill it.
// Each save writes its rows as the editor does (IDMovimento 0, in the open
// transaction), then runs the real save; every third save edits the movement
// saved before it instead (a row deleted, a row moved to another item, a row
// added). Each stage of a save is told on stdout ("header", "rows",
// "journal", "totals", "commit", "committed", then "saved N"); at the stage
// named on the command line the last save waits for a line on stdin, so
// that the test can kill it right there.
//
// usage: vorna_movement_child <connection string> <saves> [pause-at-stage]
#include "ArticoloTotals.h"
#include "Database.h"
#include "ItemTotals.h"
#include "MovimentiStore.h"
#include "MovimentoStore.h"
#include <QtCore/QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

using namespace movimenti;

namespace {
std::string g_pauseAt;
bool g_lastSave = false;

void say(const std::string& what)
{
    std::printf("%s\n", what.c_str());
    std::fflush(stdout);
    if (g_lastSave && what == g_pauseAt) {
        std::string go;
        std::getline(std::cin, go);
    }
}

std::vector<int> column(const Session& s, const QString& sql)
{
    std::vector<int> out;
    Command c(s);
    if (c.open(sql))
        for (bool r = c.moveFirst(); r; r = c.moveNext())
            out.push_back(c.intValue(1).value_or(0));
    return out;
}

// Unsigned: the step wraps around by design.
uint32_t g_seed = 1;
int next(int n)
{
    g_seed = (g_seed * 1103515245u + 12345u) & 0x7fffffffu;
    return int((g_seed >> 8) % uint32_t(n));
}

int writeRow(const Session& s, int idArticolo, int unit)
{
    MovRow r;
    r.idArticolo = idArticolo;
    r.idUM = unit;
    r.qt = 1 + next(5);
    r.prezzo = Money::fromUnits(10000 * (1 + next(90)));
    r.iva = 0.22;
    r.sconto = next(3) == 0 ? std::optional<double>(0.1) : std::nullopt;
    return RowWriter(s).insert(r);
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: vorna_movement_child <connection string> <saves> [pause-at-stage]\n");
        return 2;
    }
    const int saves = std::atoi(argv[2]);
    if (argc > 3)
        g_pauseAt = argv[3];
    g_seed = int(QCoreApplication::applicationPid());
    DataSource ds;
    Session s;
    if (!ds.openFromInitializationString(QString::fromLocal8Bit(argv[1])) || !s.open(ds)) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(ds.lastError()));
        return 2;
    }
    itemtotals::SetUpdater(&UpdateArticoliTotals);
    const std::vector<int> items = column(s, QStringLiteral("SELECT IDArticolo FROM Articoli ORDER BY IDArticolo"));
    const std::vector<int> parties = column(s, QStringLiteral("SELECT IDCliFor FROM CliFor ORDER BY IDCliFor"));
    const std::vector<int> units = column(s, QStringLiteral("SELECT IDUM FROM UnMis ORDER BY IDUM"));
    if (items.empty() || parties.empty() || units.empty())
        return 2;
    int last = 0;
    for (int n = 0; n < saves; ++n) {
        g_lastSave = n == saves - 1;
        TransactionGuard guard(s);
        if (!guard.ok())
            return 3;
        Header h;
        std::vector<int> righe, before;
        if (n % 3 == 2 && last > 0) {
            h = ReadHeader(s, last).value_or(Header());
            righe = RowIdsOf(s, last);
            before = ItemsOf(s, last);
            if (righe.size() > 1) {
                DeleteRow(s, righe.front(), h.tipo);
                righe.erase(righe.begin());
            }
            if (std::optional<MovRow> r = ReadRow(s, righe.front())) {
                r->idArticolo = items[size_t(next(int(items.size())))];
                RowWriter(s).update(*r);
            }
            h.contabilizzato = !h.contabilizzato;
        } else {
            h.tipo = n % 4;
            h.idCliFor = parties[size_t(next(int(parties.size())))];
            h.ddt = NewDdtData(h.tipo);
            h.contabilizzato = n % 2 == 0;
            if (h.tipo <= Reso)
                h.proposedNumero = h.numero = ProposeNumber(s, h.tipo, QDate::currentDate());
            else
                h.numero = QStringLiteral("R%1").arg(n);
        }
        for (int k = 0, rows = 1 + next(8); k < rows; ++k)
            righe.push_back(writeRow(s, items[size_t(next(int(items.size())))], units.front()));
        const SaveResult r = SaveMovimento(s, guard, h, righe, before,
                                           [](const char* stage) { say(stage); });
        if (!r.ok()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(r.error));
            return 4;
        }
        last = r.id;
        say("saved " + std::to_string(r.id));
    }
    return 0;
}
