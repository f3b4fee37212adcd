/*
 * Checks and applies the row edits of one movement against the database. Each insert or save reads
 * the item and its stock, checks the typed values and the amounts the save would compute, may ask
 * about stock and collect serial codes, then writes the row and its codes inside a savepoint. Only
 * after the savepoint is released does it mirror the change in m_rows, whose unsaved rows also
 * complete the stored stock. Messages, yes/no questions, field refusals and the serial codes
 * dialog go through replaceable callbacks, so the class works without a window.
 */
#include "MovimentoEditor.h"
#include "MovimentoStore.h"
#include "ReadAgain.h"
#include "RowLimits.h"
#include "SerialCodes.h"
#include "Strings.h"
#include <algorithm>
#include <cmath>

namespace movimenti {

MovimentoEditor::MovimentoEditor(const Session& s, int tipo, const DocumentCurrency& currency)
    : m_session(s), m_tipo(tipo), m_currency(currency), m_writer(std::make_unique<RowWriter>(s))
{
    // These defaults show message boxes; a caller may replace showMessage and askYesNo, and
    // message() stays silent once showMessage is emptied.
    showMessage = [](const QString& text, MsgIcon icon) { ShowMessage(text, icon); };
    askYesNo = [](const QString& q) { return ShowMessage(q, MsgIcon::Question, MsgButtons::YesNo) == IDYES; };
}

MovimentoEditor::~MovimentoEditor() = default;

void MovimentoEditor::message(const QString& text, MsgIcon icon) const
{
    if (showMessage)
        showMessage(text, icon);
}

// Parties are customers for every type but Carico and suppliers for a load. On failure, *unread
// (when given) names the part that could not be read.
Fetched<Opening> MovimentoEditor::readOpening(int idCliFor, const std::vector<int>& rowIds, QString* unread)
{
    // One step for all of them inside the caller's transaction: the first
    // read that fails is told by its own failure, and the caller gives the
    // transaction back.
    const bool customers = m_tipo != Carico;
    std::vector<MovRow> rows;
    QString part = QStringLiteral("this movement");
    // Records which part failed and passes its error through, so each early return both names the
    // part and returns the failure.
    const auto met = [&part](const DbError& why, const QString& what) {
        part = what;
        return why;
    };
    Fetched<Opening> read = RunReads(m_session, [&]() -> Fetched<Opening> {
        Opening o;
        const auto parties = LoadParties(m_session, customers);
        if (parties.failed())
            return met(parties.error(), customers ? QStringLiteral("the customers") : QStringLiteral("the suppliers"));
        o.parties = *parties;
        const auto units = LoadUnits(m_session);
        if (units.failed())
            return met(units.error(), QStringLiteral("the units of measure"));
        o.units = *units;
        const auto products = LoadProducts(m_session);
        if (products.failed())
            return met(products.error(), QStringLiteral("the products"));
        o.products = *products;
        const auto party = ReadParty(m_session, idCliFor, true);
        if (party.failed())
            return met(party.error(), customers ? QStringLiteral("the customer") : QStringLiteral("the supplier"));
        o.party = *party;
        auto stored = ReadRows(m_session, rowIds);
        if (stored.failed())
            return met(stored.error(), QStringLiteral("the rows of this movement"));
        rows = std::move(*stored);
        return o;
    });
    if (read.failed()) {
        if (unread)
            *unread = part;
        return read;
    }
    // m_rows is replaced only after every read succeeded; a failed read leaves the rows the editor
    // had.
    m_rows = std::move(rows);
    return read;
}

// Returns how many rows were read; on failure m_rows keeps its old rows.
Fetched<size_t> MovimentoEditor::loadRows(const std::vector<int>& ids)
{
    auto rows = ReadRows(m_session, ids);
    if (rows.failed())
        return rows.error();
    m_rows = std::move(*rows);
    return m_rows.size();
}

const MovRow* MovimentoEditor::row(int id) const
{
    for (const MovRow& r : m_rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Rows hidden because their item is gone are not counted, so the row limit in insertRow applies
// only to the rows the grid shows.
int MovimentoEditor::shownCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const MovRow& r) { return r.shown; }));
}

double MovimentoEditor::pendingQuantity(int idArticolo, int excludeRow) const
{
    // Rows of a stored movement carry its key and are counted by the stored
    // part; only the rows composed here still have 0.
    const double sign = IsSale(m_tipo) ? -1 : 1;
    double q = 0;
    // Example: for a sale, two unsaved rows of the item with 3 and 2 give -5, for a load +5;
    // excludeRow leaves out the row being edited, and a row without quantity adds nothing.
    for (const MovRow& r : m_rows) {
        if (r.idMovimento == 0 && r.id != excludeRow && r.idArticolo == idArticolo && r.qt)
            q += sign * *r.qt;
    }
    return q;
}

// Stored stock as ReadItemStock reports it for the item and excludeRow, plus the pending
// quantities. An item id of 0 or below gives 0 without a read, and an item not found counts its
// stored stock as 0.
Fetched<double> MovimentoEditor::GetGiacenza(int idArticolo, int excludeRow) const
{
    if (idArticolo <= 0)
        return 0.0;
    const auto item = ReadItemStock(m_session, idArticolo, excludeRow);
    if (item.failed())
        return item.error();
    return (*item ? (*item)->storedStock : 0) + pendingQuantity(idArticolo, excludeRow);
}

RowResult MovimentoEditor::failure(int textId, const DbError& why) const
{
    // Once the connection is gone, so is everything the editor wrote: its
    // caller says so once, rather than a "try again" that cannot succeed.
    if (docstore::LostWithConnection(m_session))
        return {RowOutcome::Lost};
    // Otherwise the resource string textId is combined into the error's text and the outcome is
    // Failed.
    message(why.text(LoadString(textId)), MsgIcon::Warning);
    return {RowOutcome::Failed};
}

// A vanished item is a refusal on the Product field, not a database failure.
RowResult MovimentoEditor::itemGone() const
{
    message(LoadString(IDS_ITEM_GONE), MsgIcon::Information);
    return {RowOutcome::Refused, RowField::Product};
}

// Sends a refusal to refuseField when it is set, else to a warning message, records outcome and
// field, and returns false so a bool check can end with return refuse(...).
bool MovimentoEditor::refuse(RowField field, const QString& title, const QString& text, RowResult& result) const
{
    if (refuseField)
        refuseField(field, title, text);
    else
        message(text, MsgIcon::Warning);
    result.outcome = RowOutcome::Refused;
    result.field = field;
    return false;
}

// Reads the values shared by insert and save into v. result.outcome starts as Refused, so every
// early false return is already a refusal; only a full pass sets Nothing. In readerMode an empty,
// unreadable or non-positive quantity becomes 1 and sets quantityTakenAsOne instead of refusing.
bool MovimentoEditor::checkCommon(const RowInput& in, bool readerMode, Values& v, RowResult& result)
{
    result.outcome = RowOutcome::Refused;
    const auto notANumber = [](const QString& text, const QString& example) {
        return QStringLiteral("\"%1\" is not a number in the format in use: write it like %2.").arg(text.trimmed(), example);
    };
    if (in.qtText.trimmed().isEmpty()) {
        if (!readerMode) {
            message(LoadString(IDS_MOV_ENTER_AMOUNT), MsgIcon::Information);
            result.field = RowField::Quantity;
            return false;
        }
        v.qt = 1;
        result.quantityTakenAsOne = true;
    } else {
        // A kept quantity takes precedence over the text.
        const std::optional<double> q = in.keptQt ? in.keptQt : m_currency.readQuantity(in.qtText);
        if (!q && !readerMode)
            return refuse(RowField::Quantity, QStringLiteral("Error in quantity"),
                          notANumber(in.qtText, m_currency.numberExample()), result);
        // Zero and negative quantities fall through to the branches below: outside readerMode they
        // are refused.
        if (q && *q > 0) {
            v.qt = *q;
        } else if (readerMode) {
            v.qt = 1;
            result.quantityTakenAsOne = true;
        } else {
            message(LoadString(IDS_MOV_AMOUNT_ABOVE_ZERO), MsgIcon::Information);
            result.field = RowField::Quantity;
            return false;
        }
    }
    if (in.idArticolo <= 0) {
        message(LoadString(IDS_MOV_SELECT_PRODUCT), MsgIcon::Information);
        result.field = RowField::Product;
        return false;
    }
    // "-" or text that holds no amount: nothing is written. A stored row's
    // own empty price, kept, is written empty again.
    if (!in.prezzo.isValid() && !in.prezzo.isNull()) {
        // A figure beyond the money type, typed or after the exchange rate.
        const std::optional<Money> typed = m_currency.readMoney(in.prezzoText);
        if (typed && !typed->isNull())
            return refuse(RowField::Price, QStringLiteral("Error in price"), rowlimits::AmountRefusal(m_currency), result);
        // Here only an empty text is read (as no amount).
        const bool readable = typed.has_value();
        return refuse(RowField::Price, QStringLiteral("Error in price"),
                      readable ? LoadString(IDS_MOV_PRICE_INVALID)
                               : QStringLiteral("\"%1\" is not an amount in the format in use: write it like %2.")
                                     .arg(in.prezzoText.trimmed(), m_currency.moneyExample()),
                      result);
    }
    // The rate 0.125 as the currency formats a percent gives the example shown when a rate or
    // discount cannot be read.
    const QString percentExample = m_currency.percent(0.125);
    // Only a kept rate may be empty: a typed one must be read.
    v.iva = in.keptIva ? *in.keptIva : m_currency.readPercent(in.ivaText);
    if (!in.keptIva && !v.iva)
        return refuse(RowField::Vat, QStringLiteral("Error in tax"), notANumber(in.ivaText, percentExample), result);
    // The discount follows the rule of the rate: kept, or read from the text and refused when
    // unreadable.
    v.sconto = in.keptSconto ? *in.keptSconto : m_currency.readPercent(in.scontoText);
    if (!in.keptSconto && !v.sconto)
        return refuse(RowField::Discount, QStringLiteral("Error in discount"), notANumber(in.scontoText, percentExample),
                      result);
    // After the format checks each value must also stay within the rowlimits bounds; a rate or
    // discount kept empty is checked as 0.
    if (const QString why = rowlimits::QuantityRefusal(v.qt, m_currency); !why.isEmpty())
        return refuse(RowField::Quantity, QStringLiteral("Error in quantity"), why, result);
    if (const QString why = rowlimits::RateRefusal(v.iva.value_or(0), m_currency); !why.isEmpty())
        return refuse(RowField::Vat, QStringLiteral("Error in tax"), why, result);
    if (const QString why = rowlimits::DiscountRefusal(v.sconto.value_or(0), m_currency); !why.isEmpty())
        return refuse(RowField::Discount, QStringLiteral("Error in discount"), why, result);
    result.outcome = RowOutcome::Nothing;
    return true;
}

namespace {
// Where a row's amounts leave the money type, computed as the save computes them.
rowlimits::AmountStep amountFailure(const MovRow& row)
{
    // A missing quantity, discount or rate counts as 0.
    return rowlimits::RowAmountFailure(row.prezzo, row.qt.value_or(0), row.sconto.value_or(0), {row.iva.value_or(0)});
}

// True only when each of the five totals the save would store is storable in the money type.
bool totalsFit(const std::vector<MovRow>& rows)
{
    const MovTotals t = ComputeTotals(rows);
    return t.amount.isStorable() && t.discount.isStorable() && t.net.isStorable() && t.tax.isStorable()
        && t.total.isStorable();
}
}

// replacing is the id of the row being saved, left out of the totals so its old amounts are not
// counted beside the new ones; an insert passes 0.
bool MovimentoEditor::checkAmounts(const MovRow& row, int replacing, RowResult& result) const
{
    // The row's amounts, and the totals with it, are computed here as the
    // save computes them: none of them may leave the money type.
    using rowlimits::AmountStep;
    if (!row.prezzo.isNull() && !row.prezzo.isStorable())
        return refuse(RowField::Price, QStringLiteral("Error in price"), rowlimits::AmountRefusal(m_currency), result);
    const AmountStep step = amountFailure(row);
    bool totalsFail = false;
    // The totals are computed only when the row's own amounts fit.
    if (step == AmountStep::None) {
        std::vector<MovRow> rows;
        for (const MovRow& r : m_rows)
            if (r.id != replacing)
                rows.push_back(r);
        rows.push_back(row);
        totalsFail = !totalsFit(rows);
    }
    if (step == AmountStep::None && !totalsFail)
        return true;
    // A rate step is told on the VAT field, a discount step on the discount field, and any other
    // step, or totals that do not fit, on the quantity field.
    const RowField field = step == AmountStep::Rate ? RowField::Vat
        : step == AmountStep::Discount              ? RowField::Discount
                                                    : RowField::Quantity;
    const QString title = field == RowField::Vat ? QStringLiteral("Error in tax")
        : field == RowField::Discount            ? QStringLiteral("Error in discount")
                                                 : QStringLiteral("Error in quantity");
    return refuse(field, title, rowlimits::AmountRefusal(m_currency), result);
}

// Only sales ask, and only when ExceedsStock says so. With no askYesNo callback, a sale row that
// exceeds the stock is declined.
bool MovimentoEditor::askStock(const RowInput& in, double qt, double stock)
{
    if (!IsSale(m_tipo) || !ExceedsStock(qt, stock))
        return true;
    return askYesNo && askYesNo(StockQuestion(qt, stock, in.unitText, m_currency));
}

// Uses the runSerialCodes callback when it is set, else the registered dialog. With neither, the
// user is warned and false is returned, which the callers treat as a declined row.
bool MovimentoEditor::collectCodes(serialcodes::Request& request)
{
    if (!runSerialCodes && !serialcodes::HasSerialCodesOpener()) {
        message(LoadString(IDS_MOV_NO_SERIAL_DIALOG), MsgIcon::Warning);
        return false;
    }
    request.session = &m_session;
    request.tipo = m_tipo;
    request.parent = m_parentWindow;
    request.lender = m_lender;
    return runSerialCodes ? runSerialCodes(request) : serialcodes::RunSerialCodesDialog(request);
}

// Builds the row from the input and the checked values; id, idMovimento and descrizione are left
// for the caller to set, and the price is taken as the input holds it.
MovRow MovimentoEditor::rowFrom(const RowInput& in, const Values& v) const
{
    MovRow r;
    r.idArticolo = in.idArticolo;
    r.idUM = in.idUM;
    r.qt = v.qt;
    r.prezzo = in.prezzo;
    r.iva = v.iva;
    r.sconto = v.sconto;
    r.notes = in.notes;
    r.sigla = in.unitText;
    return r;
}

// Order of steps: row limit, common checks, item read, amount checks, serial count, stock
// question, codes, insert, code links, release. righe, when given, receives the new id.
RowResult MovimentoEditor::insertRow(const RowInput& in, bool readerMode, std::vector<int>* righe)
{
    RowResult result;
    if (shownCount() >= kMaxRows) {
        message(LoadString(IDS_MOV_MAX_ROWS), MsgIcon::Information);
        result.outcome = RowOutcome::Refused;
        return result;
    }
    Values v;
    if (!checkCommon(in, readerMode, v, result))
        return result;
    const double qt = v.qt;
    // Everything the command reads and writes, serial codes included, is
    // undone together: a read refused (another program's lock, a statement
    // the server stopped) leaves the editor's transaction as it was.
    Savepoint sp(m_session);
    // The item and, for a sale, its stock: one statement. A read that
    // failed is the database's failure, never the user's choice.
    const auto read = ReadItemStock(m_session, in.idArticolo, 0);
    if (read.failed()) {
        sp.rollback();
        return failure(IDS_MOV_ITEM_READ_FAILED, read.error());
    }
    // An item that no longer exists is told as a refusal on the product.
    if (!*read)
        return itemGone();
    const ItemStock* item = &**read;
    MovRow row = rowFrom(in, v);
    row.descrizione = item->descrizione;
    if (!checkAmounts(row, 0, result))
        return result;
    if (item->imei) {
        if (const QString why = rowlimits::SerialCountRefusal(qt, m_currency); !why.isEmpty()) {
            refuse(RowField::Quantity, QStringLiteral("Error in quantity"), why, result);
            return result;
        }
    }
    // The stock is the stored stock plus the rows composed here; nothing is excluded, as the new
    // row is not yet in m_rows.
    if (!askStock(in, qt, item->storedStock + pendingQuantity(in.idArticolo, 0)))
        return {RowOutcome::Declined};

    serialcodes::Request codes;
    if (item->imei) {
        codes.idArticolo = in.idArticolo;
        // The number of codes asked for is the quantity truncated toward zero.
        codes.count = int(std::trunc(qt));
        if (!collectCodes(codes)) {
            sp.rollback();
            return {RowOutcome::Declined};
        }
    }
    // An id of 0 or below means the insert failed; the writer then tells whether the item had
    // vanished.
    row.id = m_writer->insert(row);
    if (row.id <= 0) {
        const DbError why = DbError::last();
        sp.rollback();
        return m_writer->itemGone() ? itemGone() : failure(IDS_MOV_INSERT_ROW_FAILED, why);
    }
    if (!LinkCodes(m_session, row.id, codes.imeiIds)) {
        // Told by what failed, before the deletes below run and set the
        // thread's failure afresh.
        const RowResult failed = failure(IDS_MOV_INSERT_ROW_FAILED, DbError::last());
        // The row goes with its codes: nothing half-linked stays behind.
        if (sp.active()) {
            sp.rollback();
        } else {
            // Without an active savepoint, the codes and the row are deleted one by one; a code is
            // deleted only while it is free or linked to this row.
            for (int idImei : codes.imeiIds)
                Command(m_session).execute(QStringLiteral("DELETE FROM Imei WHERE IDImei = ? AND "
                                                          "(IDSottoMovimento = 0 OR IDSottoMovimento = ?)"),
                                           {idImei, row.id});
            Command(m_session).execute(QStringLiteral("DELETE FROM SottoMovimenti WHERE IDSottoMovimento = ?"), {row.id});
        }
        return failed;
    }
    // A release that fails is told as an insert failure, and m_rows is not touched.
    if (!sp.release())
        return failure(IDS_MOV_INSERT_ROW_FAILED, DbError::last());
    // The row enters m_rows only now, so the stock computed below includes it: with a stored stock
    // of 10, a sale of 3 reports 7.
    m_rows.push_back(row);
    if (righe)
        righe->push_back(row.id);
    result.outcome = RowOutcome::Done;
    result.id = row.id;
    // The stock read before the row, with the row: no second read.
    result.stock = item->storedStock + pendingQuantity(in.idArticolo, 0);
    return result;
}

// Replaces the existing row id; an id of 0 or below, or one not in m_rows, returns a default
// RowResult. Unlike insertRow, the common checks never run in reader mode.
RowResult MovimentoEditor::saveRow(int id, const RowInput& in)
{
    RowResult result;
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const MovRow& r) { return r.id == id; });
    if (id <= 0 || it == m_rows.end())
        return result;
    Values v;
    if (!checkCommon(in, false, v, result))
        return result;
    const double qt = v.qt;
    // Reads and writes undone together, as for an insert.
    Savepoint sp(m_session);
    const auto read = ReadItemStock(m_session, in.idArticolo, id);
    if (read.failed()) {
        sp.rollback();
        return failure(IDS_MOV_ITEM_READ_FAILED, read.error());
    }
    if (!*read)
        return itemGone();
    const std::optional<ItemStock>& item = *read;
    if (!checkAmounts(rowFrom(in, v), id, result))
        return result;
    if (item->imei) {
        if (const QString why = rowlimits::SerialCountRefusal(qt, m_currency); !why.isEmpty()) {
            refuse(RowField::Quantity, QStringLiteral("Error in quantity"), why, result);
            return result;
        }
    }
    // The row's own quantity does not count against it.
    if (!askStock(in, qt, item->storedStock + pendingQuantity(in.idArticolo, id)))
        return {RowOutcome::Declined};

    // The stored row is read again for its item as the database holds it and for its idMovimento,
    // which the written row keeps.
    const auto storedRead = ReadRow(m_session, id);
    if (storedRead.failed() || !*storedRead) {
        // A row gone meanwhile is no read that failed: told as a row that
        // cannot be saved.
        const DbError why = storedRead.failed() ? storedRead.error() : DbError{DbFailure::None, {}};
        sp.rollback();
        return failure(IDS_MOV_SAVE_ROW_FAILED, why);
    }
    const MovRow& stored = **storedRead;
    serialcodes::Request codes;
    // Codes follow the stored item: when it has serial codes and stays the same, its current codes
    // seed the request; a different item releases the old item's codes from the row.
    if (stored.idArticolo > 0) {
        const bool sameItem = stored.idArticolo == in.idArticolo;
        // For the same item the item already read serves again; otherwise the old item is read.
        const auto old = sameItem ? Fetched<std::optional<ItemStock>>(item) : ReadItemStock(m_session, stored.idArticolo, 0);
        if (old.failed()) {
            sp.rollback();
            return failure(IDS_MOV_SAVE_ROW_FAILED, old.error());
        }
        if (*old && (*old)->imei) {
            if (sameItem) {
                const auto read = CodesOfRow(m_session, id);
                if (read.failed()) {
                    sp.rollback();
                    return failure(IDS_MOV_SAVE_ROW_FAILED, read.error());
                }
                for (const SerialCode& c : *read) {
                    codes.codes << c.code;
                    codes.imeiIds.push_back(c.idImei);
                }
            } else if (!ReleaseRowCodes(m_session, id, m_tipo)) {
                // Another item: the codes of the old one leave the row.
                const DbError why = DbError::last();
                sp.rollback();
                return failure(IDS_MOV_SAVE_ROW_FAILED, why);
            }
        }
    }
    if (item->imei) {
        codes.idSottoMovimento = id;
        codes.idArticolo = in.idArticolo;
        codes.count = int(std::trunc(qt));
        if (!collectCodes(codes)) {
            sp.rollback();
            // codesLeft tells the caller that the codes dialog ended without codes, after the
            // rollback.
            RowResult left{RowOutcome::Declined};
            left.codesLeft = true;
            return left;
        }
    }
    MovRow row = rowFrom(in, v);
    row.id = id;
    row.idMovimento = stored.idMovimento;
    row.descrizione = item->descrizione;
    if (!m_writer->update(row)) {
        const DbError why = DbError::last();
        sp.rollback();
        return m_writer->itemGone() ? itemGone() : failure(IDS_MOV_SAVE_ROW_FAILED, why);
    }
    // Links the collected codes to the row; a failure here rolls back the update too and uses the
    // insert message text.
    if (item->imei && !LinkCodes(m_session, id, codes.imeiIds)) {
        const DbError why = DbError::last();
        sp.rollback();
        return failure(IDS_MOV_INSERT_ROW_FAILED, why);
    }
    if (!sp.release())
        return failure(IDS_MOV_SAVE_ROW_FAILED, DbError::last());
    *it = row;
    result.outcome = RowOutcome::Done;
    result.id = id;
    return result;
}

// Converts every valid row price from oldRate to newRate with RestatePrice, all or none:
// RestateEveryRowOrNone gets the new prices, the fit check, the write of one row and each row's
// current price. A rate that is not above zero, NaN included, fails at once. m_rows takes the new
// prices only when the result is Done.
docstore::Restate MovimentoEditor::restatePrices(double oldRate, double newRate)
{
    if (!(oldRate > 0) || !(newRate > 0))
        return docstore::Restate::Failed;
    std::vector<std::pair<size_t, Money>> changed;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Null and invalid prices are left as they are.
        if (m_rows[i].prezzo.isValid())
            changed.emplace_back(i, RestatePrice(m_rows[i].prezzo, oldRate, newRate));
    }
    // The rows as they would read: their amounts and the totals must fit
    // as a row typed must, or the movement could not be saved.
    const auto fit = [this](const std::vector<std::pair<size_t, Money>>& prices) {
        std::vector<MovRow> rows = m_rows;
        for (const auto& [i, price] : prices)
            rows[i].prezzo = price;
        return std::all_of(rows.begin(), rows.end(),
                           [](const MovRow& r) { return amountFailure(r) == rowlimits::AmountStep::None; })
            && totalsFit(rows);
    };
    const auto write = [this](size_t i, const Money& price) { return UpdateRowPrice(m_session, m_rows[i].id, price); };
    const docstore::Restate done = docstore::RestateEveryRowOrNone(
        m_session, changed, [](const Money& price) { return price; }, fit, write,
        [this](size_t i) { return m_rows[i].prezzo; });
    if (done == docstore::Restate::Done)
        for (const auto& [i, price] : changed)
            m_rows[i].prezzo = price;
    return done;
}

// Deletes a row known to m_rows from the database, then from m_rows and from righe when given. An
// unknown id, or one of 0 or below, returns a default RowResult without a database call.
RowResult MovimentoEditor::deleteRow(int id, std::vector<int>* righe)
{
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const MovRow& r) { return r.id == id; });
    if (id <= 0 || it == m_rows.end())
        return {};
    if (!DeleteRow(m_session, id, m_tipo))
        return failure(IDS_FAILED_DELETE_ROW, DbError::last());
    m_rows.erase(it);
    if (righe) {
        auto k = std::find(righe->begin(), righe->end(), id);
        if (k != righe->end())
            righe->erase(k);
    }
    RowResult r;
    r.outcome = RowOutcome::Done;
    r.id = id;
    return r;
}

}
