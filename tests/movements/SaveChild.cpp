// Saves movements as the movements view does, for the tests that kill it.
// Each save writes its rows as the editor does (IDMovimento 0, in the open
// transaction), then runs the real save; every third save edits the movement
// saved before it instead (a row deleted, a row moved to another item, a row
// added). Each stage of a save is told on stdout ("header", "rows",
// "journal", "totals", "commit", "committed", then "saved N"); at the stage
// named on the command line the last save waits for a line on stdin, so
// that the test can kill it right there.
//
// With "churn" it is one of the users of the churn test instead: it runs
// that many operations on the sales of the database (a new sale, an edit
// adding rows and at times deleting one, a delete), each in a transaction of
// its own as the movements view runs it, tried again while busy, then tells
// "ops N saved S deleted D gone G busy B". An edit or delete of a sale another
// user deleted meanwhile is "gone"; any other failure ends the child with 4.
//
// usage: vorna_movement_child <connection string> <saves> [pause-at-stage]
//        vorna_movement_child <connection string> churn <operations>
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

// ---- churn ----------------------------------------------------------------------

struct Tally {
    int ops = 0, saved = 0, deleted = 0, gone = 0, busy = 0;
};

enum class Outcome { Done, Gone, Busy, Failed };

bool exists(const Session& s, int id)
{
    Command c(s);
    return c.open(QStringLiteral("SELECT 1 FROM Movimenti WHERE IDMovimento = ?"), {id}) && c.moveFirst();
}

// A failed save or delete, told apart once its transaction is gone.
Outcome afterFailure(Session& s, int id, bool busy)
{
    if (busy)
        return Outcome::Busy;
    return id > 0 && !exists(s, id) ? Outcome::Gone : Outcome::Failed;
}

// A failed step that is no save: busy, or said on stderr.
Outcome stepFailed(const char* step)
{
    if (LastFailureWasBusy())
        return Outcome::Busy;
    std::fprintf(stderr, "%s failed\n", step);
    return Outcome::Failed;
}

Outcome newSale(Session& s, const std::vector<int>& items, int party, int unit)
{
    TransactionGuard guard(s);
    if (!guard.ok())
        return stepFailed("begin");
    Header h;
    h.tipo = Vendita;
    h.idCliFor = party;
    h.ddt = NewDdtData(Vendita);
    h.contabilizzato = next(2) == 0;
    h.proposedNumero = h.numero = ProposeNumber(s, Vendita, QDate::currentDate());
    std::vector<int> righe;
    for (int k = 0, rows = 1 + next(3); k < rows; ++k) {
        const int row = writeRow(s, items[size_t(next(int(items.size())))], unit);
        if (row <= 0)
            return stepFailed("new row");
        righe.push_back(row);
    }
    const SaveResult r = SaveMovimento(s, guard, h, righe);
    if (r.ok())
        return Outcome::Done;
    if (r.busy)
        return Outcome::Busy;
    std::fprintf(stderr, "new: %s\n", qPrintable(r.error));
    return Outcome::Failed;
}

// As the editor does: the stored rows read, one deleted at times, one or two
// added, the paid flag turned, then the save.
Outcome editSale(Session& s, int id, const std::vector<int>& items, int unit)
{
    TransactionGuard guard(s);
    if (!guard.ok())
        return stepFailed("begin");
    std::optional<Header> h = ReadHeader(s, id);
    if (!h)
        return exists(s, id) ? stepFailed("header read") : Outcome::Gone;
    std::vector<int> righe = RowIdsOf(s, id);
    const std::vector<int> before = ItemsOf(s, id);
    if (righe.size() > 1 && next(4) == 0) {
        if (!DeleteRow(s, righe.back(), h->tipo))
            return stepFailed("row delete");
        righe.pop_back();
    }
    for (int k = 0, rows = 1 + next(2); k < rows; ++k) {
        const int row = writeRow(s, items[size_t(next(int(items.size())))], unit);
        if (row <= 0)
            return stepFailed("row insert");
        righe.push_back(row);
    }
    h->contabilizzato = !h->contabilizzato;
    const SaveResult r = SaveMovimento(s, guard, *h, righe, before);
    if (r.ok())
        return Outcome::Done;
    guard.abort();
    const Outcome o = afterFailure(s, id, r.busy);
    if (o == Outcome::Failed)
        std::fprintf(stderr, "edit of %d: %s\n", id, qPrintable(r.error));
    return o;
}

Outcome deleteSale(Session& s, int id)
{
    const DeleteResult r = DeleteMovimenti(s, {id});
    if (!r.ok) {
        const Outcome o = afterFailure(s, id, r.busy);
        if (o == Outcome::Failed)
            std::fprintf(stderr, "delete of %d failed\n", id);
        return o;
    }
    return r.deleted.empty() ? Outcome::Gone : Outcome::Done;
}

int churn(Session& s, int operations, const std::vector<int>& items, int party, int unit)
{
    Tally t;
    for (int n = 0; n < operations; ++n) {
        const std::vector<int> sales = column(s, QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE Tipo = 1"));
        const int pick = next(10);
        const int id = sales.empty() ? 0 : sales[size_t(next(int(sales.size())))];
        // A user told busy tries again, a few times.
        Outcome o = Outcome::Busy;
        for (int attempt = 0; attempt < 20 && o == Outcome::Busy; ++attempt) {
            if (id == 0 || pick < 4)
                o = newSale(s, items, party, unit);
            else if (pick < 8)
                o = editSale(s, id, items, unit);
            else
                o = deleteSale(s, id);
        }
        ++t.ops;
        switch (o) {
        case Outcome::Done: (id == 0 || pick < 8 ? t.saved : t.deleted)++; break;
        case Outcome::Gone: ++t.gone; break;
        case Outcome::Busy: ++t.busy; break;
        case Outcome::Failed: return 4;
        }
    }
    std::printf("ops %d saved %d deleted %d gone %d busy %d\n", t.ops, t.saved, t.deleted, t.gone, t.busy);
    std::fflush(stdout);
    return 0;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: vorna_movement_child <connection string> <saves> [pause-at-stage]\n");
        return 2;
    }
    const bool churning = qstrcmp(argv[2], "churn") == 0;
    if (churning && argc < 4)
        return 2;
    const int saves = std::atoi(argv[churning ? 3 : 2]);
    if (argc > 3 && !churning)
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
    if (churning)
        return churn(s, saves, items, parties.front(), units.front());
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
