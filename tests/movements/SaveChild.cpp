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
// that many operations on the sales and items of the database (a new sale;
// an edit that opens the sale as its editor does, rewrites a stored row,
// adds rows and at times deletes one; a delete of a sale; a new item; a
// delete of an item), each in a transaction of its own as the views run it,
// tried again while busy or while another user works on the sale, then tells
// "ops N saved S deleted D gone G busy B items I itemsdeleted J retried R".
// An edit or delete of a sale another user deleted meanwhile, or a row of an
// item another user deleted meanwhile, is "gone"; an item in use is kept
// (and counted neither way); any other failure ends the child with 4.
//
// With "hold" it is a computer with a movement open in its editor: the
// movement's header locked as the editor locks it, in a transaction left
// open; it says "held", then for each line on stdin reads on that
// transaction and tells "read ok" or "read failed".
//
// usage: vorna_movement_child <connection string> <saves> [pause-at-stage]
//        vorna_movement_child <connection string> churn <operations>
//        vorna_movement_child <connection string> hold <movement>
#include "ArticoliStore.h"
#include "ArticoloTotals.h"
#include "Database.h"
#include "DocumentStore.h"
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

MovRow randomRow(int idArticolo, int unit)
{
    MovRow r;
    r.idArticolo = idArticolo;
    r.idUM = unit;
    r.qt = 1 + next(5);
    r.prezzo = Money::fromUnits(10000 * (1 + next(90)));
    r.iva = 0.22;
    r.sconto = next(3) == 0 ? std::optional<double>(0.1) : std::nullopt;
    return r;
}

// gone, when given, tells an item another user deleted meanwhile.
int writeRow(const Session& s, int idArticolo, int unit, bool* gone = nullptr)
{
    RowWriter w(s);
    const int id = w.insert(randomRow(idArticolo, unit));
    if (gone)
        *gone = w.itemGone();
    return id;
}

// ---- churn ----------------------------------------------------------------------

struct Tally {
    int ops = 0, saved = 0, deleted = 0, gone = 0, busy = 0, items = 0, itemsDeleted = 0, retried = 0;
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

// A row the editor could not write: its item was deleted meanwhile (the
// user is told and chooses another), or a failure as stepFailed says.
Outcome rowFailed(bool itemGone, const char* step)
{
    return itemGone ? Outcome::Gone : stepFailed(step);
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
    const Fetched<QString> numero = ProposeNumber(s, Vendita, QDate::currentDate());
    if (numero.failed())
        return stepFailed("number");
    h.proposedNumero = h.numero = *numero;
    std::vector<int> righe;
    for (int k = 0, rows = 1 + next(3); k < rows; ++k) {
        bool gone = false;
        const int row = writeRow(s, items[size_t(next(int(items.size())))], unit, &gone);
        if (row <= 0)
            return rowFailed(gone, "new row");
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

// As the view and the editor do: the header locked as the editor opens (a
// sale another user works on is tried again), the stored rows read, one
// deleted at times, a stored one rewritten at times (its quantity, at times
// its item), one or two added, the paid flag turned, then the save.
Outcome editSale(Session& s, int id, const std::vector<int>& items, int unit)
{
    TransactionGuard guard(s);
    if (!guard.ok())
        return stepFailed("begin");
    switch (LockForEditor(s, id)) {
    case docstore::RowLock::Taken: break;
    case docstore::RowLock::Missing: return Outcome::Gone;
    case docstore::RowLock::Held: return Outcome::Busy;
    case docstore::RowLock::Failed: return stepFailed("open");
    }
    const Fetched<std::optional<Header>> head = ReadHeader(s, id);
    if (head.failed())
        return stepFailed("header read");
    std::optional<Header> h = *head;
    if (!h)
        return exists(s, id) ? stepFailed("header read") : Outcome::Gone;
    const Fetched<std::vector<int>> rows = RowIdsOf(s, id);
    const Fetched<std::vector<int>> named = rows.ok() ? ItemsOf(s, id) : rows;
    if (named.failed())
        return stepFailed("rows read");
    std::vector<int> righe = *rows;
    const std::vector<int> before = *named;
    if (righe.size() > 1 && next(4) == 0) {
        if (!DeleteRow(s, righe.back(), h->tipo))
            return stepFailed("row delete");
        righe.pop_back();
    }
    if (!righe.empty() && next(2) == 0) {
        MovRow r = randomRow(next(3) == 0 ? items[size_t(next(int(items.size())))] : 0, unit);
        const Fetched<std::optional<MovRow>> read = ReadRow(s, righe.front());
        if (read.failed() || !*read)
            return stepFailed("row read");
        const std::optional<MovRow>& stored = *read;
        r.id = stored->id;
        if (r.idArticolo == 0)
            r.idArticolo = stored->idArticolo;
        RowWriter w(s);
        if (!w.update(r))
            return rowFailed(w.itemGone(), "row update");
    }
    for (int k = 0, rows = 1 + next(2); k < rows; ++k) {
        bool gone = false;
        const int row = writeRow(s, items[size_t(next(int(items.size())))], unit, &gone);
        if (row <= 0)
            return rowFailed(gone, "row insert");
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
        // A sale open in another user's editor: told so, and tried again.
        const Outcome o = afterFailure(s, id, r.busy || r.inUse);
        if (o == Outcome::Failed)
            std::fprintf(stderr, "delete of %d failed\n", id);
        return o;
    }
    return r.deleted.empty() ? Outcome::Gone : Outcome::Done;
}

Outcome newItem(Session& s, int unit)
{
    // As the item dialog stores one: the record and its stored figures (the
    // initial stock) in one transaction.
    TransactionGuard guard(s);
    if (!guard.ok())
        return stepFailed("begin");
    const QString code = QStringLiteral("C%1-%2").arg(QCoreApplication::applicationPid()).arg(next(1000000));
    Command c(s);
    if (!c.execute(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, Prezzo, Iva, GiacInit) "
                                  "VALUES (?, 'Churned', ?, ?, 0.22, 50)"),
                   {code, unit, Money::fromUnits(50000)}))
        return stepFailed("new item");
    if (!c.open(QStringLiteral("SELECT MAX(IDArticolo) FROM Articoli WHERE Matricola = ?"), {code}) || !c.moveFirst())
        return stepFailed("new item read");
    const int id = c.intValue(1).value_or(0);
    c.close();
    return UpdateArticoloTotals(s, id) && guard.commit() ? Outcome::Done : stepFailed("new item totals");
}

// As the items view does: an item in use is kept, one another user's
// unsaved document holds is tried again.
Outcome deleteItem(Session& s, int id, bool* kept)
{
    switch (artlist::DeleteItems(s, {id})) {
    case artlist::DeleteBlock::None: return Outcome::Done;
    case artlist::DeleteBlock::Movements:
    case artlist::DeleteBlock::Orders: *kept = true; return Outcome::Done;
    case artlist::DeleteBlock::InUseElsewhere: return Outcome::Busy;
    default: return stepFailed("item delete");
    }
}

int churn(Session& s, int operations, int party, int unit)
{
    Tally t;
    for (int n = 0; n < operations; ++n) {
        const std::vector<int> sales = column(s, QStringLiteral("SELECT IDMovimento FROM Movimenti WHERE Tipo = 1"));
        const std::vector<int> items = column(s, QStringLiteral("SELECT IDArticolo FROM Articoli ORDER BY IDArticolo"));
        if (items.empty())
            return 4;
        const int pick = next(20);
        const int id = sales.empty() ? 0 : sales[size_t(next(int(sales.size())))];
        // An item made in the churn, when there is one, is the one deleted:
        // most of the ten the sales started with are in use.
        const size_t made = items.size() > 10 ? 10 : 0;
        const int item = items[made + size_t(next(int(items.size() - made)))];
        enum { NewSale, EditSale, DeleteSale, NewItem, DeleteItem } kind =
            pick >= 18 ? DeleteItem : pick >= 16 ? NewItem : id == 0 || pick < 6 ? NewSale : pick < 12 ? EditSale : DeleteSale;
        // A user told busy, or that another user is working on the sale,
        // tries again, a few times.
        Outcome o = Outcome::Busy;
        bool kept = false;
        for (int attempt = 0; attempt < 20 && o == Outcome::Busy; ++attempt) {
            if (attempt > 0)
                ++t.retried;
            switch (kind) {
            case NewSale: o = newSale(s, items, party, unit); break;
            case EditSale: o = editSale(s, id, items, unit); break;
            case DeleteSale: o = deleteSale(s, id); break;
            case NewItem: o = newItem(s, unit); break;
            case DeleteItem: o = deleteItem(s, item, &kept); break;
            }
        }
        ++t.ops;
        switch (o) {
        case Outcome::Done:
            if (kind == NewSale || kind == EditSale)
                ++t.saved;
            else if (kind == DeleteSale)
                ++t.deleted;
            else if (kind == NewItem)
                ++t.items;
            else if (!kept)
                ++t.itemsDeleted;
            break;
        case Outcome::Gone: ++t.gone; break;
        case Outcome::Busy: ++t.busy; break;
        case Outcome::Failed: return 4;
        }
    }
    std::printf("ops %d saved %d deleted %d gone %d busy %d items %d itemsdeleted %d retried %d\n", t.ops, t.saved,
                t.deleted, t.gone, t.busy, t.items, t.itemsDeleted, t.retried);
    std::fflush(stdout);
    return 0;
}
}

int hold(Session& s, int id)
{
    if (!s.startTransaction() || LockForEditor(s, id) != docstore::RowLock::Taken)
        return 3;
    say("held");
    for (std::string line; std::getline(std::cin, line);) {
        Command c(s);
        say(c.open(QStringLiteral("SELECT COUNT(*) FROM Movimenti")) && c.moveFirst() ? "read ok" : "read failed");
    }
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: vorna_movement_child <connection string> <saves> [pause-at-stage]\n");
        return 2;
    }
    const bool churning = qstrcmp(argv[2], "churn") == 0;
    const bool holding = qstrcmp(argv[2], "hold") == 0;
    if ((churning || holding) && argc < 4)
        return 2;
    const int saves = std::atoi(argv[churning || holding ? 3 : 2]);   // for "hold", the movement
    if (argc > 3 && !churning && !holding)
        g_pauseAt = argv[3];
    g_seed = int(QCoreApplication::applicationPid());
    DataSource ds;
    Session s;
    if (!ds.openFromInitializationString(QString::fromLocal8Bit(argv[1])) || !s.open(ds)) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(ds.lastError()));
        return 2;
    }
    if (holding)
        return hold(s, saves);
    itemtotals::SetUpdater(&UpdateArticoliTotals);
    const std::vector<int> items = column(s, QStringLiteral("SELECT IDArticolo FROM Articoli ORDER BY IDArticolo"));
    const std::vector<int> parties = column(s, QStringLiteral("SELECT IDCliFor FROM CliFor ORDER BY IDCliFor"));
    const std::vector<int> units = column(s, QStringLiteral("SELECT IDUM FROM UnMis ORDER BY IDUM"));
    if (items.empty() || parties.empty() || units.empty())
        return 2;
    if (churning)
        return churn(s, saves, parties.front(), units.front());
    int last = 0;
    for (int n = 0; n < saves; ++n) {
        g_lastSave = n == saves - 1;
        TransactionGuard guard(s);
        if (!guard.ok())
            return 3;
        Header h;
        std::vector<int> righe, before;
        if (n % 3 == 2 && last > 0) {
            // A read that fails ends the child as any other failure.
            const Fetched<std::optional<Header>> head = ReadHeader(s, last);
            const Fetched<std::vector<int>> rows = RowIdsOf(s, last);
            const Fetched<std::vector<int>> named = ItemsOf(s, last);
            if (head.failed() || rows.failed() || named.failed())
                return 4;
            h = head->value_or(Header());
            righe = *rows;
            before = *named;
            if (righe.size() > 1) {
                DeleteRow(s, righe.front(), h.tipo);
                righe.erase(righe.begin());
            }
            Fetched<std::optional<MovRow>> r = ReadRow(s, righe.front());
            if (r.failed())
                return 4;
            if (*r) {
                (*r)->idArticolo = items[size_t(next(int(items.size())))];
                RowWriter(s).update(**r);
            }
            h.contabilizzato = !h.contabilizzato;
        } else {
            h.tipo = n % 4;
            h.idCliFor = parties[size_t(next(int(parties.size())))];
            h.ddt = NewDdtData(h.tipo);
            h.contabilizzato = n % 2 == 0;
            if (h.tipo <= Reso)
            {
                const Fetched<QString> numero = ProposeNumber(s, h.tipo, QDate::currentDate());
                if (numero.failed())
                    return 4;
                h.proposedNumero = h.numero = *numero;
            }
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
