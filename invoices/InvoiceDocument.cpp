#include "InvoiceDocument.h"
#include "DocumentStore.h"
#include "Format.h"
#include "RowLimits.h"
#include <algorithm>

using namespace invoice;

InvoiceDocument::InvoiceDocument(const Session& s, int kind, std::vector<int>* rowIds)
    : m_session(s), m_kind(kind), m_rowIds(rowIds)
{
}

InvoiceDocument::Line InvoiceDocument::lineOf(const Row& r) const
{
    Line l;
    l.row = r;
    l.hasPrice = r.prezzo.isValid();
    if (l.hasPrice)
        l.shown = RowAmounts(MultiplyCurrency(r.prezzo, rate()), r.iva, r.inps, r.ritAcc);
    return l;
}

Fetched<int> InvoiceDocument::load(int party)
{
    m_parties.clear();
    m_lines.clear();
    std::vector<PartyEntry> parties;
    std::vector<Row> rows;
    std::optional<DbError> failed;
    const auto met = [&failed](const DbError& why) {
        failed = why;
        return false;
    };
    const bool read = RunReads(m_session, [&] {
        Fetched<std::vector<PartyEntry>> listed = LoadParties(m_session, m_kind);
        if (listed.failed())
            return met(listed.error());
        parties = std::move(*listed);
        Fetched<std::vector<Row>> stored = RowsByKey(m_session, *m_rowIds);
        if (stored.failed())
            return met(stored.error());
        rows = std::move(*stored);
        // A stored invoice's own party, held from now on as a party chosen
        // is: its Save need not hold it again. A new invoice's first party is
        // only proposed: held once the choice settles on it, or by the Save.
        // One gone meanwhile is the Save's to tell.
        const Fetched<bool> held = docstore::HoldParty(m_session, party);
        if (held.failed())
            return met(held.error());
        return true;
    }, [](bool ok) { return ok; });
    if (!read)
        return failed ? *failed : DbError::last();
    m_parties = std::move(parties);
    for (const Row& r : rows)
        m_lines.push_back(lineOf(r));
    return int(m_lines.size());
}

Amounts InvoiceDocument::totals() const
{
    Amounts sum;
    for (const Line& l : m_lines)
        if (l.hasPrice)
            sum += l.shown;
    return sum;
}

QString InvoiceDocument::message(RowError e)
{
    switch (e) {
    case RowError::TooMany:
        return QStringLiteral("Maximum number of rows allowed for invoice %1, create a new invoice!").arg(kMaxRows);
    case RowError::NoDescription: return QStringLiteral("You must enter line description!");
    case RowError::NoPrice: return QStringLiteral("You must enter value of the price in line!");
    case RowError::PriceNotPositive: return QStringLiteral("You must enter a positive value of the price in line!");
    case RowError::PriceUnreadable: return QStringLiteral("The price is not an amount in the format in use!");
    case RowError::VatUnreadable:
    case RowError::OtherTaxUnreadable: return QStringLiteral("The rate is not a number in the format in use!");
    case RowError::VatNegative:
    case RowError::OtherTaxNegative: return QStringLiteral("The rate must not be negative!");
    case RowError::AmountTooLarge:
        return QStringLiteral("The row's amount or the invoice's total would pass the largest amount!");
    case RowError::WriteFailed: return QStringLiteral("Error saving selected row!");
    case RowError::None: break;
    }
    return {};
}

namespace {
struct TypedRow {
    InvoiceDocument::RowError error = InvoiceDocument::RowError::None;
    Money price;   // base currency; null only for a row's own empty price, kept
    std::optional<double> iva = 0.0, inps = 0.0;   // empty only for a row's own empty rate, kept
};

// A value the user has not edited is the stored or proposed one, taken whole;
// what the user typed is read. Either is held to the rules of a row's values.
TypedRow readText(const InvoiceDocument::RowText& t, const DocumentCurrency& c)
{
    using Err = InvoiceDocument::RowError;
    TypedRow r;
    if (t.descrizione.isEmpty())
        return {Err::NoDescription};
    if (t.keptPrice) {
        // A stored row's own empty price stays empty, and so does its price
        // of 0 (a free item's rate billed by Acquire): validate refuses
        // either for a new row.
        r.price = *t.keptPrice;
        if (!r.price.isNull() && r.price.isValid() && !r.price.isStorable())
            return {Err::AmountTooLarge};
        if (!r.price.isNull() && !r.price.isValid())
            return {Err::PriceNotPositive};
    } else {
        if (t.price.trimmed().isEmpty())
            return {Err::NoPrice};
        const std::optional<Money> price = ReadCurrency(t.price, c.sepDecVal, c.sepMigVal, c.simbVal);
        if (!price)
            return {Err::PriceUnreadable};
        if (!price->isNull() && !price->isStorable())
            return {Err::AmountTooLarge};
        if (!price->isValid() || !(*price > Money::fromUnits(0)))
            return {Err::PriceNotPositive};
        r.price = DivideCurrency(*price, c.rate());
        if (!r.price.isStorable())
            return {Err::AmountTooLarge};
    }
    // An empty rate typed is 0; a stored row's own empty rate, kept, stays empty.
    if (t.keptIva) {
        r.iva = *t.keptIva;
    } else {
        r.iva = ReadNumber(t.iva, true, false, c.sepDecNum, c.sepMigNum);
        if (!r.iva)
            return {Err::VatUnreadable};
    }
    if (t.keptInps) {
        r.inps = *t.keptInps;
    } else {
        r.inps = ReadNumber(t.inps, true, false, c.sepDecNum, c.sepMigNum);
        if (!r.inps)
            return {Err::OtherTaxUnreadable};
    }
    if (r.iva.value_or(0) < 0)
        return {Err::VatNegative};
    if (r.inps.value_or(0) < 0)
        return {Err::OtherTaxNegative};
    return r;
}

bool within(const Amounts& a)
{
    return a.price.isStorable() && a.tax.isStorable() && a.otherTax.isStorable() && a.withholding.isStorable()
        && a.totalTax().isStorable() && a.total().isStorable();
}
}

InvoiceDocument::RowError InvoiceDocument::validate(const RowText& t, int line) const
{
    const TypedRow read = readText(t, m_currency);
    if (read.error != RowError::None)
        return read.error;
    // Only a stored row keeps its empty price; a new one must have a price.
    if (read.price.isNull() && line < 0)
        return RowError::NoPrice;
    if (!read.price.isNull() && !(read.price > Money::fromUnits(0)) && line < 0)
        return RowError::PriceNotPositive;
    // The row as stored and as shown, and the totals with it, within the
    // money type: never a price stored NULL or a total that skips the row.
    Amounts sum;
    if (!read.price.isNull()) {
        const Money shownPrice = MultiplyCurrency(read.price, rate());
        const Amounts row = RowAmounts(shownPrice, read.iva, read.inps, 0.0);
        if (!shownPrice.isStorable() || !within(row))
            return RowError::AmountTooLarge;
        sum = row;
    }
    for (int i = 0; i < lineCount(); ++i)
        if (i != line && m_lines[size_t(i)].hasPrice)
            sum += m_lines[size_t(i)].shown;
    return within(sum) ? RowError::None : RowError::AmountTooLarge;
}

bool InvoiceDocument::readRow(const RowText& t, Row& r) const
{
    const TypedRow read = readText(t, m_currency);
    if (read.error != RowError::None)
        return false;
    r.descrizione = t.descrizione;
    r.prezzo = read.price;
    r.iva = read.iva;
    r.inps = read.inps;
    r.ritAcc = 0.0;
    r.notes = t.notes;
    return true;
}

InvoiceDocument::RowError InvoiceDocument::insertRow(const RowText& t)
{
    if (lineCount() >= kMaxRows)
        return RowError::TooMany;
    if (const RowError e = validate(t); e != RowError::None)
        return e;
    Row r;
    readRow(t, r);
    r.idFattura = 0;
    // One step: a row refused (another program's lock, a statement the
    // server stopped) leaves the editor's transaction whole, to be written
    // again.
    r.id = RunStep(m_session, [&] { return InsertRow(m_session, r); }, [](int id) { return id > 0; });
    if (r.id <= 0)
        return RowError::WriteFailed;
    m_rowIds->push_back(r.id);
    m_lines.push_back(lineOf(r));
    return RowError::None;
}

InvoiceDocument::RowError InvoiceDocument::saveRow(int line, const RowText& t)
{
    if (line < 0 || line >= lineCount() || m_lines[size_t(line)].row.id <= 0)
        return RowError::WriteFailed;
    if (const RowError e = validate(t, line); e != RowError::None)
        return e;
    Row r = m_lines[size_t(line)].row;
    readRow(t, r);
    if (!RunStep(m_session, [&] { return UpdateRow(m_session, r); }))
        return RowError::WriteFailed;
    m_lines[size_t(line)] = lineOf(r);
    return RowError::None;
}

bool InvoiceDocument::deleteRow(int line)
{
    if (line < 0 || line >= lineCount())
        return false;
    const int id = m_lines[size_t(line)].row.id;
    if (id < 1 || !DeleteRow(m_session, id))
        return false;
    m_lines.erase(m_lines.begin() + line);
    const auto it = std::find(m_rowIds->begin(), m_rowIds->end(), id);
    if (it != m_rowIds->end())
        m_rowIds->erase(it);
    return true;
}

QString InvoiceDocument::money(const Money& amount) const
{
    return m_currency.money(amount);
}

QString InvoiceDocument::percent(double fraction) const
{
    return m_currency.percent(fraction);
}

QStringList InvoiceDocument::amountTexts(int line) const
{
    const Line& l = m_lines.at(size_t(line));
    if (!l.hasPrice)
        return {QString(), QString(), QString(), QString(), QString()};
    return {money(l.shown.price), money(l.shown.tax), money(l.shown.otherTax), money(l.shown.totalTax()),
            money(l.shown.total())};
}

InvoiceDocument::RowText InvoiceDocument::textOf(int line) const
{
    const Row& r = m_lines.at(size_t(line)).row;
    RowText t;
    t.descrizione = r.descrizione;
    t.price = r.prezzo.isValid() ? money(MultiplyCurrency(r.prezzo, rate())) : QString();
    t.iva = percent(r.iva.value_or(0));
    t.inps = percent(r.inps.value_or(0));
    t.notes = r.notes;
    return t;
}

InvoiceDocument::RowText InvoiceDocument::newRowText() const
{
    RowText t;
    t.price = money(Money::fromUnits(0));
    t.iva = QStringLiteral("10%");
    t.inps = QStringLiteral("0%");
    return t;
}

InvoiceDocument::CurrencyResult InvoiceDocument::changeCurrency(const DocumentCurrency& c, bool refresh)
{
    // Checked before any price is restated: a rate of 0 would divide by zero,
    // one near it take prices beyond the money type.
    if (!rowlimits::ExchangeRateRefusal(c.valCambio).isEmpty())
        return CurrencyResult::BadRate;
    if (!refresh) {
        // Every row or none: an invoice must not hold prices of two rates.
        const double oldRate = rate();
        std::vector<std::pair<size_t, Row>> restated;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (!m_lines[i].row.prezzo.isValid())
                continue;
            Row r = m_lines[i].row;
            r.prezzo = DivideCurrency(MultiplyCurrency(r.prezzo, oldRate), c.valCambio);
            restated.emplace_back(i, std::move(r));
        }
        // Every row as it would read, stored and shown at the new rate: its
        // amounts and the invoice's totals must fit as those of a row typed
        // must, or the invoice could not be saved.
        const auto fit = [this, &c](const std::vector<std::pair<size_t, Row>>& rows) {
            std::vector<Row> all;
            for (const Line& l : m_lines)
                all.push_back(l.row);
            for (const auto& [i, r] : rows)
                all[i] = r;
            Amounts stored, shown;
            for (const Row& r : all) {
                if (!r.prezzo.isValid())
                    continue;
                const Amounts base = RowAmounts(r.prezzo, r.iva, r.inps, r.ritAcc);
                const Amounts atRate = RowAmounts(MultiplyCurrency(r.prezzo, c.rate()), r.iva, r.inps, r.ritAcc);
                if (!within(base) || !within(atRate))
                    return false;
                stored += base;
                shown += atRate;
            }
            return within(stored) && within(shown);
        };
        const docstore::Restate done = docstore::RestateEveryRowOrNone(
            m_session, restated, [](const Row& r) { return r.prezzo; }, fit,
            [this](size_t, const Row& r) { return UpdateRow(m_session, r); },
            [this](size_t i) -> const Row& { return m_lines[i].row; });
        if (done != docstore::Restate::Done)
            return done == docstore::Restate::Beyond ? CurrencyResult::Beyond : CurrencyResult::WriteFailed;
        for (auto& [i, r] : restated)
            m_lines[i].row = std::move(r);
    }
    m_currency = c;
    for (Line& l : m_lines)
        l = lineOf(l.row);
    return CurrencyResult::Changed;
}

InvoiceDocument::ImportResult InvoiceDocument::importSales(int idCliFor, const Period& p, int waitMs)
{
    ImportResult out;
    LockWaiting waiting;
    waiting.ms = waitMs;
    const Fetched<std::vector<BilledSale>> billed =
        BillUnbilledSales(m_session, SaleWanted{idCliFor, p}, rate(), &waiting);
    // Read at once: only the undoing ran since the statement the server
    // stopped, and an undoing that succeeds keeps that failure.
    out.stopReason = FailureReason(DbFailure::Cancelled);
    if (billed.failed()) {
        out.status = ImportResult::QueryFailed;
        out.failure = billed.error();
        return out;
    }
    for (const BilledSale& b : *billed) {
        if (b.inUse) {
            out.inUse << b.name;
            continue;
        }
        if (b.failed) {
            ++out.failedSales;
            out.busy = out.busy || b.busy;
            out.stopped = out.stopped || b.stopped;
            continue;
        }
        if (!b.billed) {
            ++out.billedElsewhere;
            continue;
        }
        ++out.sales;
        for (const Row& r : b.rows) {
            m_rowIds->push_back(r.id);
            m_lines.push_back(lineOf(r));
            ++out.rowsAdded;
        }
    }
    out.lockWaits = waiting.waits;
    out.lockTimeouts = waiting.timeouts;
    if (out.sales == 0 && out.failedSales == 0 && out.inUse.isEmpty())
        out.status = ImportResult::NoSales;
    return out;
}
