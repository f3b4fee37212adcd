/*
 * Builds the statements that change one column for every item of a category, ward or rack, and the
 * statements that rename a group value. lookupOf, tableOf and columnOf map the integer choices to
 * tables and columns, and unknown values fall to Category and Prezzo. newValue and whereOf each
 * append their bound parameters, so they must be called in the order their text appears in the
 * statement. Apply refuses bad values, opens a transaction, counts the items that would go
 * negative or past the bound, and only then updates.
 */
#include "QuickChange.h"
#include "ArticoloStore.h"
#include "Database.h"
#include "Format.h"
#include "Money.h"
#include "RowLimits.h"

namespace quickchange {
namespace {
articoli::Lookup lookupOf(int group)
{
    switch (group) {
    case Ward: return articoli::Lookup::Reparti;
    case Rack: return articoli::Lookup::Scaffali;
    default: return articoli::Lookup::Categorie;
    }
}

// A group's lookup table: its name, key and name columns.
struct GroupTable { const char* table; const char* key; const char* name; };
GroupTable tableOf(int group)
{
    switch (group) {
    case Ward: return {"Reparti", "IDReparto", "Reparto"};
    case Rack: return {"Scaffali", "IDScaffale", "Scaffale"};
    default: return {"Categorie", "IDCategoria", "Categoria"};
    }
}

const char* columnOf(int what)
{
    switch (what) {
    case Tax: return "Iva";
    case Raise: return "Ricarico";
    case Discount: return "Sconto";
    default: return "Prezzo";
    }
}

// The value the change gives a column, with its one bound parameter.
QString newValue(const Change& c, Dialect d, SqlParams& params)
{
    const QString col = QLatin1String(columnOf(c.what));
    // Only a price change that is fixed or not a percentage is an amount. For example, a price
    // increase of 10 gives "Prezzo + ?" with Money 10, and a 10 % increase (value 0.1) gives
    // "Prezzo + Prezzo * ?".
    const bool amount = c.what == Price && (c.operation == Fixed || !c.percent);
    // The single parameter is pushed before the switch, so a fixed value's "?" uses it too.
    params.push_back(amount ? SqlParam(Money::fromDouble(c.value)) : SqlParam(c.value));
    QString expr;
    switch (c.operation) {
    case Increase: expr = amount ? col + QStringLiteral(" + ?") : col + QStringLiteral(" + ") + col + QStringLiteral(" * ?"); break;
    case Decrease: expr = amount ? col + QStringLiteral(" - ?") : col + QStringLiteral(" - ") + col + QStringLiteral(" * ?"); break;
    default: return QStringLiteral("?");
    }
    // Amounts keep four decimals; the server's NUMERIC column rounds by itself.
    if (c.what == Price && d == Dialect::SQLite)
        expr = QStringLiteral("ROUND(%1, 4)").arg(expr);
    return expr;
}

// The items the change applies to: those of the group, and for an increase
// or decrease only those with a value (NULL stays NULL).
QString whereOf(const Change& c, SqlParams& params)
{
    // The group key goes first, matching the first placeholder of the condition.
    params.push_back(SqlParam(c.idValue));
    QString where = QStringLiteral("%1 = ?").arg(QLatin1String(articoli::LookupKeyColumn(lookupOf(c.group))));
    if (c.operation != Fixed)
        where += QStringLiteral(" AND %1 IS NOT NULL").arg(QLatin1String(columnOf(c.what)));
    return where;
}
}

int GroupNameWidth(int group)
{
    return articoli::LookupWidth(lookupOf(group));
}

Fetched<std::vector<GroupValue>> LoadGroupValues(const Session& s, int group)
{
    const Fetched<std::vector<articoli::LookupEntry>> entries = articoli::LoadLookup(s, lookupOf(group));
    if (entries.failed())
        return entries.error();
    std::vector<GroupValue> out;
    for (const articoli::LookupEntry& e : *entries)
        if (!e.name.isEmpty())
            out.push_back({e.id, e.name});
    return out;
}

bool HasPercent(const QString& text)
{
    // Searching from index 1 ignores a leading sign: "10%" counts, "%10" does not.
    return text.indexOf(u'%', 1) > 0;
}

std::optional<double> ReadValue(const QString& text, int what, int operation, bool percent)
{
    QString t = text.trimmed();
    // A minus anywhere refuses the text, not only a leading one.
    if (t.isEmpty() || t.contains(u'-'))
        return std::nullopt;
    // A percent sign only says how a price change is meant; a fixed price ignores it.
    if (t.endsWith(u'%'))
        t = t.chopped(1).trimmed();
    const std::optional<double> v = t.isEmpty() ? std::nullopt : ReadNumber(t);
    if (!v)
        return std::nullopt;
    // A price increase of "5%" with percent set gives 0.05. A fixed price of "5%" gives 5.
    const bool fraction = what != Price || (operation != Fixed && percent);
    return fraction ? *v / 100 : *v;
}

namespace {
Fetched<int> countOf(const Session& s, const QString& sql, const SqlParams& params)
{
    Command q(s);
    // A query that returns no row is reported as a failure, not as 0.
    if (!q.open(sql, params) || !q.moveFirst())
        return q.error();
    return q.intValue(1).value_or(0);
}
}

Fetched<int> CountNegative(const Session& s, const Change& c)
{
    // A fixed value is never negative.
    if (c.operation == Fixed)
        return 0;
    SqlParams params;
    // The condition comes before the value in the statement, so whereOf is called first here.
    const QString where = whereOf(c, params);
    const QString value = newValue(c, s.dialect(), params);
    return countOf(s, QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE %1 AND %2 < 0").arg(where, value), params);
}

namespace {
// The largest value of a column a change may leave; none for the rates
// without an upper bound.
std::optional<double> boundOf(int what)
{
    switch (what) {
    case Discount: return 1.0;
    case Price: return rowlimits::LargestAmount().toDouble();
    default: return std::nullopt;
    }
}
}

QString ValueRefusal(const Change& c)
{
    // Discounts are fractions, so a fixed value above 1 is more than 100 %. Increases are checked
    // by CountBeyond instead.
    if (c.what == Discount && c.operation == Fixed && c.value > 1)
        return rowlimits::DiscountRefusal(c.value, DocumentCurrency{});
    const bool amount = c.what == Price && (c.operation == Fixed || !c.percent);
    // An amount the Money type cannot store is refused by its largest storable value.
    if (amount && !Money::fromDouble(c.value).isStorable())
        return QStringLiteral("The amount must not pass %1!").arg(FormatCurrency(rowlimits::LargestAmount()));
    return {};
}

Fetched<int> CountBeyond(const Session& s, const Change& c)
{
    const std::optional<double> bound = boundOf(c.what);
    // Only an increase can pass an upper bound. Tax and markup have none, so they give 0.
    if (c.operation != Increase || !bound)
        return 0;
    SqlParams params;
    const QString where = whereOf(c, params);
    const QString value = newValue(c, s.dialect(), params);
    // The bound is pushed last, matching the trailing "> ?".
    params.push_back(SqlParam(*bound));
    return countOf(s, QStringLiteral("SELECT COUNT(*) FROM Articoli WHERE %1 AND %2 > ?").arg(where, value), params);
}

Outcome Apply(const Session& s, const Change& c)
{
    Outcome out;
    // A value beyond its bound is refused with its reason, before anything is locked.
    if (const QString refusal = ValueRefusal(c); !refusal.isEmpty()) {
        out.error = refusal;
        return out;
    }
    // Told by the caller: with the busy text or the server's reason when the
    // refusal passes, so that the user may make the change again.
    const auto failed = [&out](const QString& error) {
        // A check that could not run gives no words of its own: the engine's.
        out.error = error.isEmpty() ? FailureReason(LastFailure()) : error;
        out.passing = LastFailurePasses();
        return out;
    };
    Session session = s;
    TransactionGuard tx(session);
    if (!tx.ok())
        return failed(session.lastError());
    // A count above zero returns before the UPDATE, so no item changes.
    const Fetched<int> negative = CountNegative(s, c);
    if (negative.failed())
        return failed(QString());
    if (*negative > 0) {
        out.status = Outcome::Negative;
        out.items = *negative;
        return out;
    }
    const Fetched<int> beyond = CountBeyond(s, c);
    if (beyond.failed())
        return failed(QString());
    if (*beyond > 0) {
        out.status = Outcome::Beyond;
        out.items = *beyond;
        return out;
    }
    SqlParams params;
    // Here the value precedes the condition in the statement, so newValue is called first.
    const QString value = newValue(c, s.dialect(), params);
    const QString where = whereOf(c, params);
    Command u(s);
    if (!u.execute(QStringLiteral("UPDATE Articoli SET %1 = %2 WHERE %3").arg(QLatin1String(columnOf(c.what)), value, where),
                   params))
        return failed(u.lastError());
    const int changed = u.rowsAffected();
    if (!tx.commit())
        return failed(session.lastError());
    out.status = Outcome::Done;
    // A negative row count from the driver is reported as 0.
    out.items = std::max(changed, 0);
    return out;
}

QString WithReason(const QString& text, const QString& reason)
{
    const QString r = reason.trimmed();
    // A reason made only of spaces adds nothing.
    return r.isEmpty() ? text : text + u'\n' + r;
}

Fetched<bool> IsNameTaken(const Session& s, int group, int id, const QString& name)
{
    const GroupTable t = tableOf(group);
    // The parameters follow the placeholders: the name compared without regard to case, then the
    // key to exclude.
    const Fetched<int> n = countOf(s, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 AND %3 <> ?")
                                          .arg(QLatin1String(t.table), EqualsNoCase(s, QLatin1String(t.name)),
                                               QLatin1String(t.key)),
                                   {name, id});
    if (n.failed())
        return n.error();
    return *n > 0;
}

bool Rename(const Session& s, int group, int id, const QString& name, QString* error, bool* passing)
{
    const GroupTable t = tableOf(group);
    Command u(s);
    const bool ran = u.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                   .arg(QLatin1String(t.table), QLatin1String(t.name), QLatin1String(t.key)),
                               {name, id});
    if (passing)
        *passing = !ran && LastFailurePasses();
    // Zero rows affected means the key is gone, and this is reported as "no longer exists".
    if (ran && u.rowsAffected() == 1)
        return true;
    if (error)
        *error = ran ? QStringLiteral("The value no longer exists.") : u.lastError();
    return false;
}
}
