/*
 * Keeps the rows of the order being composed in m_rows and writes each command to the database
 * through the session. Insert and save first pass checkQuantity, which normalises the quantity and
 * requires a product and unit. They then pass checkLimits, which checks the row's bounds and the
 * order's totals as they would stand with the row. Each command changes m_rows only after its
 * database write succeeds. Messages go through say, which prefers the caller's showMessage, while
 * checkLimits prefers refuseField. changeCurrency either restates the stored prices for the new
 * rate or leaves rows and currency as they were.
 */
#include "OrdineEditor.h"
#include "DocumentStore.h"
#include "OrdineStore.h"
#include "RowLimits.h"
#include "Strings.h"
#include <algorithm>
#include <cmath>

namespace ordini {

OrdineEditor::OrdineEditor(const Session& s, const DocumentCurrency& currency) : m_session(s), m_currency(currency) {}

// On a lost connection nothing is shown and the caller gets Lost with the field left None;
// otherwise the string is merged with the database error's text.
RowResult OrdineEditor::failed(int stringId, const DbError& why) const
{
    // Once the connection is gone, so is everything the editor wrote: its
    // caller says so once, rather than a "try again" that cannot succeed.
    if (docstore::LostWithConnection(m_session))
        return {RowOutcome::Lost};
    // A command the database refused says what the engine met (busy, a full
    // disk, a lost connection) where it met one.
    say(why.text(LoadString(stringId)), MsgIcon::Warning);
    return {RowOutcome::Failed};
}

// Reported as a refusal on the Product field rather than a failure, with no database text.
RowResult OrdineEditor::itemGone() const
{
    message(IDS_ITEM_GONE, MsgIcon::Information);
    return {RowOutcome::Refused, RowField::Product};
}

void OrdineEditor::message(int stringId, MsgIcon icon) const
{
    say(LoadString(stringId), icon);
}

// Every message of the editor ends here: the caller's showMessage when set, the program's message
// box otherwise.
void OrdineEditor::say(const QString& text, MsgIcon icon) const
{
    if (showMessage)
        showMessage(text, icon);
    else
        ShowMessage(text, icon);
}

// m_rows is replaced only when the read succeeds; on a failed read the previous rows stay and the
// error is passed back.
Fetched<size_t> OrdineEditor::loadRows(const std::vector<int>& ids)
{
    Fetched<std::vector<OrdRow>> rows = ReadRows(m_session, ids);
    if (rows.failed())
        return rows.error();
    m_rows = std::move(*rows);
    return m_rows.size();
}

// A linear search by key that returns nullptr for an unknown key. The pointer is into m_rows, so a
// later insert, delete or load can invalidate it.
const OrdRow* OrdineEditor::row(int id) const
{
    for (const OrdRow& r : m_rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

bool OrdineEditor::checkQuantity(const RowInput& in, bool readerMode, double& qt, RowResult& result) const
{
    // Refused on Quantity is set up front so every early return below carries it; only the final
    // success clears it.
    result.outcome = RowOutcome::Refused;
    result.field = RowField::Quantity;
    // In reader mode an empty or zero quantity means one piece.
    if (!in.qt) {
        if (!readerMode) {
            message(IDS_ORD_ENTER_AMOUNT, MsgIcon::Information);
            return false;
        }
        result.quantityTakenAsOne = true;
        qt = 1;
    } else if (*in.qt == 0) {
        if (!readerMode) {
            message(IDS_ORD_AMOUNT_ABOVE_ZERO, MsgIcon::Information);
            return false;
        }
        result.quantityTakenAsOne = true;
        qt = 1;
    } else {
        // A negative quantity is taken as its size: -3 becomes 3.
        qt = std::abs(*in.qt);
    }
    // Checked after the quantity, so a missing quantity is reported before a missing product or
    // unit.
    if (in.idArticolo <= 0 || in.idUM <= 0) {
        result.field = RowField::Product;
        message(IDS_ORD_CHOOSE_PRODUCT, MsgIcon::Information);
        return false;
    }
    result.outcome = RowOutcome::Done;
    result.field = RowField::None;
    return true;
}

namespace {
// Where a row's amounts at a currency's rate leave the money type.
rowlimits::AmountStep amountFailure(const OrdRow& row, const DocumentCurrency& c)
{
    using rowlimits::AmountStep;
    // A row without a price has no amount to overflow. A valid price is converted into the
    // document currency first; a non-null invalid price is used unconverted.
    if (row.prezzo.isNull())
        return AmountStep::None;
    const Money unit = row.prezzo.isValid() ? c.toDocument(row.prezzo) : row.prezzo;
    return !unit.isStorable() ? AmountStep::Amount
                              : rowlimits::RowAmountFailure(unit, row.qt.value_or(0), 0, {row.iva.value_or(0)});
}

bool totalsFit(const std::vector<OrdRow>& rows, const DocumentCurrency& c)
{
    const Totals t = DocumentTotals(rows, c);
    return t.taxable.isStorable() && t.tax.isStorable() && t.total.isStorable();
}
}

// The checks run in a fixed order: quantity, rate, price, then the row's amount and the totals.
// Only the first failure is reported. Example: a row that passes on its own but pushes the order's
// taxable sum out of the money type is refused on the Quantity field by the totals step.
bool OrdineEditor::checkLimits(const OrdRow& row, int replacing, RowResult& result) const
{
    const auto refuse = [&](RowField field, const QString& title, const QString& text) {
        result.outcome = RowOutcome::Refused;
        result.field = field;
        if (refuseField)
            refuseField(field, title, text);
        else
            say(text, MsgIcon::Warning);
        return false;
    };
    const QString quantityTitle = QStringLiteral("Error in Quantity");
    const QString taxTitle = QStringLiteral("Error in tax");
    if (const QString why = rowlimits::QuantityRefusal(row.qt.value_or(0), m_currency); !why.isEmpty())
        return refuse(RowField::Quantity, quantityTitle, why);
    if (const QString why = rowlimits::RateRefusal(row.iva.value_or(0), m_currency); !why.isEmpty())
        return refuse(RowField::Vat, taxTitle, why);
    if (!row.prezzo.isNull() && !row.prezzo.isStorable())
        return refuse(RowField::Price, QStringLiteral("Error in Price"), rowlimits::AmountRefusal(m_currency));
    // The amounts are those the editor shows: in the document currency.
    using rowlimits::AmountStep;
    AmountStep step = amountFailure(row, m_currency);
    if (step == AmountStep::None) {
        // The totals are taken on the order as it would be after the command: every loaded row
        // except the one keyed `replacing`, plus the new values. Insert passes 0.
        std::vector<OrdRow> rows;
        for (const OrdRow& r : m_rows)
            if (r.id != replacing)
                rows.push_back(r);
        rows.push_back(row);
        if (!totalsFit(rows, m_currency))
            step = AmountStep::Amount;
    }
    if (step == AmountStep::None)
        return true;
    // Only a failure at the rate step points at the Vat field; any other step, the totals
    // included, points at Quantity.
    return refuse(step == AmountStep::Rate ? RowField::Vat : RowField::Quantity,
                  step == AmountStep::Rate ? taxTitle : quantityTitle, rowlimits::AmountRefusal(m_currency));
}

namespace {
// Builds the row to check and write from the input and the normalised quantity. The notes are cut
// to their first 100 characters, and id and idOrdine stay default for the caller to set.
OrdRow rowFrom(const RowInput& in, double qt)
{
    OrdRow r;
    r.idArticolo = in.idArticolo;
    r.descrizione = in.descrizione;
    r.idUM = in.idUM;
    r.sigla = in.sigla;
    r.qt = qt;
    r.prezzo = in.prezzo;   // an invalid price is refused, never stored as NULL
    r.iva = in.iva;
    r.notes = in.notes.left(100);
    return r;
}
}

RowResult OrdineEditor::insertRow(const RowInput& in, bool readerMode, std::vector<int>* righe)
{
    RowResult result;
    // The limit counts the rows loaded in the editor.
    if (int(m_rows.size()) >= kMaxRows) {
        result.outcome = RowOutcome::Refused;
        message(IDS_ORD_MAX_ROWS, MsgIcon::Information);
        return result;
    }
    double qt = 0;
    if (!checkQuantity(in, readerMode, qt, result))
        return result;
    OrdRow r = rowFrom(in, qt);
    if (!checkLimits(r, 0, result))
        return result;
    result.outcome = RowOutcome::Done;
    result.field = RowField::None;
    bool gone = false;
    // A key of 0 or less means the insert failed; `gone` tells a vanished item from any other
    // database failure.
    r.id = InsertRow(m_session, r, &gone);
    if (r.id <= 0) {
        RowResult refused = gone ? itemGone() : failed(IDS_ORD_INSERT_ROW_FAILED, DbError::last());
        // The refusal keeps the reader-mode flag, so the caller still learns that a quantity of 1
        // was put in.
        refused.quantityTakenAsOne = result.quantityTakenAsOne;
        return refused;
    }
    if (righe)
        righe->push_back(r.id);
    m_rows.push_back(r);
    result.id = r.id;
    return result;
}

RowResult OrdineEditor::saveRow(int id, const RowInput& in)
{
    RowResult result;
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const OrdRow& r) { return r.id == id; });
    // An unknown or non-positive key returns the default result, outcome Nothing, with no message.
    if (id <= 0 || it == m_rows.end())
        return result;
    double qt = 0;
    if (!checkQuantity(in, false, qt, result))
        return result;
    OrdRow r = rowFrom(in, qt);
    if (!checkLimits(r, id, result))
        return result;
    result.outcome = RowOutcome::Done;
    result.field = RowField::None;
    r.id = id;
    // The order key comes from the row in memory, since rowFrom does not carry it.
    r.idOrdine = it->idOrdine;
    bool gone = false;
    // m_rows is updated only once UpdateRow succeeds.
    if (!UpdateRow(m_session, r, &gone))
        return gone ? itemGone() : failed(IDS_ORD_SAVE_ROW_FAILED, DbError::last());
    *it = r;
    result.id = id;
    return result;
}

RowResult OrdineEditor::deleteRow(int id, std::vector<int>* righe)
{
    RowResult result;
    if (id <= 0)
        return result;
    // Unlike insert and save, a delete has no vanished-item case: any failure goes through failed.
    if (!DeleteRow(m_session, id))
        return failed(IDS_ORD_DELETE_ROW_FAILED, DbError::last());
    if (righe) {
        // Only the first matching key in the caller's list is removed, while every row with that
        // key leaves m_rows.
        if (auto k = std::find(righe->begin(), righe->end(), id); k != righe->end())
            righe->erase(k);
    }
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [id](const OrdRow& r) { return r.id == id; }),
                 m_rows.end());
    result.outcome = RowOutcome::Done;
    result.id = id;
    return result;
}

docstore::Restate OrdineEditor::changeCurrency(const DocumentCurrency& next, bool refresh)
{
    if (!refresh) {
        // Every row or none: an order must not hold prices of two rates.
        std::vector<std::pair<size_t, OrdRow>> restated;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (!m_rows[i].prezzo.isValid())
                continue;
            OrdRow r = m_rows[i];
            // The price shown at the old rate is kept at the new one: the stored price goes to the
            // document currency with the current rate, then back to base with the next. Rows with
            // an invalid price are skipped and keep it.
            r.prezzo = next.toBase(m_currency.toDocument(r.prezzo));
            restated.emplace_back(i, std::move(r));
        }
        // Every row as it would read, shown at the new rate and stored: its
        // amounts and the order's totals must fit as those of a row typed
        // must, or the order's sums could not be stored.
        const auto fit = [this, &next](const std::vector<std::pair<size_t, OrdRow>>& changed) {
            std::vector<OrdRow> rows = m_rows;
            for (const auto& [i, r] : changed)
                rows[i] = r;
            // The restated rows must fit at the new currency and at a default-constructed
            // DocumentCurrency: each row's amount and the order's totals.
            for (const DocumentCurrency& c : {next, DocumentCurrency()}) {
                for (const OrdRow& r : rows)
                    if (amountFailure(r, c) != rowlimits::AmountStep::None)
                        return false;
                if (!totalsFit(rows, c))
                    return false;
            }
            return true;
        };
        // The callbacks give the helper each restated row's price, the fit test, the write of one
        // row, and the row as it stands now.
        const docstore::Restate done = docstore::RestateEveryRowOrNone(
            m_session, restated, [](const OrdRow& r) { return r.prezzo; }, fit,
            [this](size_t, const OrdRow& r) { return UpdateRow(m_session, r); },
            [this](size_t i) -> const OrdRow& { return m_rows[i]; });
        // m_rows and m_currency change only after a Done result, so any other result leaves both
        // as before.
        if (done != docstore::Restate::Done)
            return done;
        for (auto& [i, r] : restated)
            m_rows[i] = std::move(r);
    }
    // With refresh the rows are not touched; only the currency changes, so the same stored prices
    // show at the new rate.
    m_currency = next;
    return docstore::Restate::Done;
}

}
