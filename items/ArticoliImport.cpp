#include "ArticoliImport.h"
#include "ArticoloStore.h"
#include "ArticoloTotals.h"
#include "BulkStatement.h"
#include "CsvReader.h"
#include "Database.h"
#include "FileDialog.h"
#include "Format.h"
#include "ImportaDlg.h"
#include "MessageBox.h"
#include "ProgressWindow.h"
#include "RowLimits.h"
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtWidgets/QApplication>
#include <map>
#include <optional>

namespace artimport {
namespace {
using namespace importcsv;

// The largest markup a file may give: ten times the price (1,000 per cent).
constexpr double kMaxMarkup = 10.0;
// Refused lines named in the question; the rest are counted.
constexpr int kListedRefusals = 20;

// Which lookup table a field code fills, in NewItem::lookups order.
int lookupSlot(int code)
{
    switch (code) {
    case Categoria: return 0;
    case Reparto: return 1;
    case Scaffale: return 2;
    case Gruppo: return 3;
    default: return -1;
    }
}
const articoli::Lookup kLookupKinds[4] = {articoli::Lookup::Categorie, articoli::Lookup::Reparti,
                                          articoli::Lookup::Scaffali, articoli::Lookup::Gruppi};

// Reads the mapped fields of one line; an empty optional and the reason
// when the line is refused.
class LineReader {
public:
    explicit LineReader(const std::vector<int>& codes) : m_codes(codes) {}
    bool cut = false;

    std::optional<NewItem> read(const QStringList& fields, QString* reason)
    {
        NewItem item;
        // NUL bytes are text no item holds: SQLite would store them, the
        // server refuses them. They come from a file saved as UTF-16.
        for (const QString& f : fields)
            if (f.contains(QChar(0)))
                return refuse(reason, QStringLiteral("the line holds NUL characters: save the file as CSV text, "
                                                     "not as UTF-16 (\"Unicode\") text"));
        for (size_t k = 0; k < m_codes.size() && k < size_t(kColumns); ++k) {
            const int code = m_codes[k];
            const QString f = int(k) < fields.size() ? fields[int(k)].trimmed() : QString();
            if (code == Nothing)
                continue;
            if (!field(item, code, f, reason))
                return std::nullopt;
        }
        // A mapped field the line lacks is empty: nothing comes from another line.
        if (item.matricola.isEmpty())
            return refuse(reason, fields.size() == 1 && fields[0].trimmed().isEmpty()
                                      ? QStringLiteral("the line is empty")
                                      : QStringLiteral("the internal code is missing"));
        if (item.descrizione.isEmpty())
            return refuse(reason, QStringLiteral("the description is missing"));
        if (item.unit.isEmpty())
            return refuse(reason, QStringLiteral("the unit of measurement is missing"));
        return item;
    }

private:
    static std::nullopt_t refuse(QString* reason, const QString& why)
    {
        *reason = why;
        return std::nullopt;
    }

    QString cutTo(const QString& text, int width)
    {
        if (text.size() <= width)
            return text;
        cut = true;
        return text.left(width);
    }

    // A number of the file in the company's number format; none when empty
    // or 0, as such values are stored NULL.
    bool number(int code, const QString& f, std::optional<double>& out, QString* reason)
    {
        if (f.isEmpty())
            return true;
        const std::optional<double> v = ReadNumber(f);
        if (!v) {
            *reason = QStringLiteral("the %1 \"%2\" is not a number as the company writes numbers")
                          .arg(FieldCodeName(code), f);
            return false;
        }
        if (*v < 0) {
            *reason = QStringLiteral("the %1 %2 is negative").arg(FieldCodeName(code), f);
            return false;
        }
        if (code == Iva && *v > 1) {
            *reason = QStringLiteral("the tax rate %1 is not a fraction (write %2 for 22 per cent)")
                          .arg(f, FormatNumber(0.22, 2));
            return false;
        }
        if ((code == ScortaMin || code == GiacInit) && *v > rowlimits::kMaxQuantity) {
            *reason = QStringLiteral("the %1 %2 is beyond the largest quantity, %3")
                          .arg(FieldCodeName(code), f, FormatNumber(rowlimits::kMaxQuantity, 0));
            return false;
        }
        if (code == Ricarico && *v > kMaxMarkup) {
            *reason = QStringLiteral("the markup %1 is not a fraction (write %2 for 50 per cent)")
                          .arg(f, FormatNumber(0.5, 1));
            return false;
        }
        if (*v > 0)
            out = *v;
        return true;
    }

    bool name(int code, const QString& f, int width, QString* reason)
    {
        if (f.size() <= width)
            return true;
        *reason = QStringLiteral("the %1 \"%2\" is longer than %3 characters").arg(FieldCodeName(code), f, QString::number(width));
        return false;
    }

    bool field(NewItem& item, int code, const QString& f, QString* reason)
    {
        switch (code) {
        case Matricola: item.matricola = cutTo(f, 30); return true;
        case Descrizione: item.descrizione = cutTo(f, 100); return true;
        case CodBarre:
            if (!f.isEmpty())
                item.codBarre = cutTo(f, 30);
            return true;
        case CodForn:
            if (!f.isEmpty())
                item.codForn = cutTo(f, 30);
            return true;
        case Prezzo: {
            if (f.isEmpty())
                return true;
            const std::optional<Money> m = f.contains(u'-') ? std::nullopt : ReadCurrency(f);
            if (m && !m->isNull() && !m->isStorable()) {
                *reason = QStringLiteral("the price %1 is beyond the largest amount").arg(f);
                return false;
            }
            if (!m || !m->isValid()) {
                *reason = f.contains(u'-') ? QStringLiteral("the price %1 is negative").arg(f)
                                           : QStringLiteral("the price \"%1\" is not an amount as the company writes "
                                                            "amounts").arg(f);
                return false;
            }
            item.prezzo = *m;
            return true;
        }
        case Iva: return number(code, f, item.iva, reason);
        case Ricarico: return number(code, f, item.ricarico, reason);
        case ScortaMin: return number(code, f, item.scortaMin, reason);
        case GiacInit: return number(code, f, item.giacInit, reason);
        case UnMis:
            item.unit = f;
            return name(code, f, 5, reason);
        default: {
            const int slot = lookupSlot(code);
            if (slot < 0)
                return true;
            if (!f.isEmpty())
                item.lookups[slot] = f;
            return name(code, f, articoli::LookupWidth(kLookupKinds[slot]), reason);
        }
        }
    }

    const std::vector<int>& m_codes;
};

// Keys of the names met so far, one look-up per distinct name in any letter case.
class Lookups {
public:
    explicit Lookups(const Session& s) : m_session(s)
    {
        const Fetched<std::vector<articoli::Unit>> units = articoli::LoadUnits(s);
        if (units.failed()) {
            m_failure = units.error();
            m_unread = QStringLiteral("the units of measure");
            return;
        }
        for (const articoli::Unit& u : *units)
            if (!m_units.contains(u.sigla.toLower()))
                m_units.insert(u.sigla.toLower(), u.id);
        // SQLite has no index that finds a name without regard to case: each
        // look-up would read the whole table, and a file of new names take
        // time growing with their square. Inside a transaction, which holds
        // the file's one write lock, the names read once stay what the file
        // holds, with those the import adds: a name not among them is new.
        m_readAll = s.dialect() == Dialect::SQLite && s.isTransactionActive();
        // The first list that cannot be read ends it: the next one read would
        // hide the failure, and its cause.
        for (int slot = 0; slot < 4 && m_readAll; ++slot) {
            const Fetched<std::vector<articoli::LookupEntry>> entries = articoli::LoadLookup(s, kLookupKinds[slot]);
            if (entries.failed()) {
                m_failure = entries.error();
                m_unread = articoli::LookupListName(kLookupKinds[slot]);
                return;
            }
            for (const articoli::LookupEntry& e : *entries) {
                const QString key = e.name.toLower();
                if (const int id = m_names[slot].value(key); id <= 0 || e.id < id)
                    m_names[slot].insert(key, e.id);
            }
        }
    }
    // What a list of stored names that could not be read met, and which list
    // it was: the import stops there, no line blamed for it.
    const std::optional<DbError>& failure() const { return m_failure; }
    const QString& unread() const { return m_unread; }
    // 0 when the name cannot be stored.
    int unit(const QString& sigla)
    {
        const QString key = sigla.toLower();
        if (const int id = m_units.value(key); id > 0)
            return id;
        const int id = articoli::InsertUnit(m_session, sigla, QString(), &m_error);
        if (id > 0) {
            m_units.insert(key, id);
            m_createdUnits << key;
        }
        return id;
    }
    // 0 when the name cannot be stored; failed (failure() then tells) when
    // the stored names could not be looked up.
    int lookup(int slot, const QString& name)
    {
        const QString key = name.toLower();
        if (const int id = m_names[slot].value(key); id > 0)
            return id;
        // Looked up once, unless every stored name was read: a look-up that
        // failed inserts nothing, and stops the import.
        int id = 0;
        if (m_readAll) {
            id = articoli::InsertLookup(m_session, kLookupKinds[slot], name, &m_error);
        } else {
            const Fetched<int> found = articoli::LookupKeyFor(m_session, kLookupKinds[slot], name, &m_error);
            if (found.failed()) {
                m_failure = found.error();
                m_unread = articoli::LookupListName(kLookupKinds[slot]);
                return 0;
            }
            id = *found;
        }
        if (id > 0) {
            m_names[slot].insert(key, id);
            m_created[slot] << key;
        }
        return id;
    }
    // Why the last name could not be stored.
    QString lastError() const { return m_error; }
    // The writes since the last keep() were undone: forget the names they created.
    void undo()
    {
        for (const QString& k : m_createdUnits)
            m_units.remove(k);
        for (int i = 0; i < 4; ++i)
            for (const QString& k : m_created[i])
                m_names[i].remove(k);
        keep();
    }
    void keep()
    {
        m_createdUnits.clear();
        for (QStringList& c : m_created)
            c.clear();
    }

private:
    Session m_session;
    QHash<QString, int> m_units;
    QHash<QString, int> m_names[4];
    QStringList m_createdUnits;
    QStringList m_created[4];
    QString m_error;
    std::optional<DbError> m_failure;
    QString m_unread;
    bool m_readAll = false;   // every stored name is in m_names
};

SqlParam nullable(const std::optional<QString>& v)
{
    return v ? SqlParam(*v) : SqlParam::null(schema::ColKind::Text);
}
}

std::optional<NewItem> ReadLine(const QStringList& fields, const std::vector<int>& codes, QString* reason, bool* cut)
{
    LineReader reader(codes);
    std::optional<NewItem> item = reader.read(fields, reason);
    if (cut)
        *cut = reader.cut;
    return item;
}

namespace {
// Writes the lines' items: their names, then their rows, by one statement prepared once.
class Writer {
public:
    static constexpr int kColumns = 14;
    explicit Writer(const Session& s) : m_session(s), m_dialect(s.dialect()), m_names(s) {}
    Lookups& names() { return m_names; }

    // Writes the items by one statement and gives their new keys; false, with
    // the reason the database gave, when it refuses any of them.
    bool write(const std::vector<const NewItem*>& items, std::vector<int>* ids, QString* why)
    {
        SqlParams values;
        values.reserve(items.size() * kColumns);
        for (const NewItem* item : items)
            if (!bindable(*item, values, why))
                return false;
        BulkStatement& insert = statement(int(items.size()));
        QString error;
        if (!insert.exec(values, &error)) {
            *why = QStringLiteral("the database refused the item: %1").arg(error);
            return false;
        }
        for (int row = 0; row < insert.rowCount(); ++row)
            ids->push_back(int(insert.integer(row, 0)));
        return true;
    }

private:
    // The row's values, its names found or stored first.
    bool bindable(const NewItem& item, SqlParams& values, QString* why)
    {
        const int idum = m_names.unit(item.unit);
        if (idum <= 0) {
            *why = QStringLiteral("the unit \"%1\" could not be stored: %2").arg(item.unit, m_names.lastError());
            return false;
        }
        int lookupIds[4] = {};
        for (int slot = 0; slot < 4; ++slot) {
            if (!item.lookups[slot])
                continue;
            lookupIds[slot] = m_names.lookup(slot, *item.lookups[slot]);
            if (lookupIds[slot] <= 0) {
                *why = QStringLiteral("the name \"%1\" could not be stored: %2")
                           .arg(*item.lookups[slot], m_names.lastError());
                return false;
            }
        }
        values.insert(values.end(),
                      {item.matricola, item.descrizione, idum, nullable(item.codBarre),
                       item.prezzo.isNull() ? SqlParam::null(schema::ColKind::Currency) : SqlParam(item.prezzo),
                       RealOrNull(item.scortaMin), RealOrNull(item.iva), RealOrNull(item.ricarico),
                       RealOrNull(item.giacInit), KeyOrNull(lookupIds[0]), KeyOrNull(lookupIds[1]),
                       KeyOrNull(lookupIds[2]), KeyOrNull(lookupIds[3]), nullable(item.codForn)});
        return true;
    }

    // The insert of `rows` rows, prepared once for each count (a batch's and a line's).
    BulkStatement& statement(int rows)
    {
        std::unique_ptr<BulkStatement>& insert = m_inserts[rows];
        if (!insert) {
            const QString row = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, 0, ?, 0, ?, ?, ?, ?, ?, ?)");
            QStringList tuples;
            for (int i = 0; i < rows; ++i)
                tuples << row;
            insert = std::make_unique<BulkStatement>(
                m_session, QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, IDUM, CodBarre, Prezzo, ScortaMin, "
                                          "Iva, IncIva, Ricarico, Imei, GiacInit, IDCategoria, IDReparto, IDScaffale, "
                                          "IDGruppo, CodForn) VALUES %1 RETURNING IDArticolo")
                               .arg(tuples.join(QStringLiteral(", "))));
        }
        return *insert;
    }

    Session m_session;
    Dialect m_dialect;
    Lookups m_names;
    std::map<int, std::unique_ptr<BulkStatement>> m_inserts;
};

// A code or barcode compared as the database compares them for the item
// dialog: SQLite's text columns fold ASCII letters only, the server's lower()
// every letter.
QString sameTextKey(const QString& text, Dialect d)
{
    if (d != Dialect::SQLite)
        return text.toLower();
    QString key = text;
    for (QChar& c : key)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return key;
}

// Why a line is refused whose code or barcode is used already.
QString usedReason(bool barcode, const QString& text, const QString& holder)
{
    return QStringLiteral("the %1 \"%2\" is already used by %3")
        .arg(barcode ? QStringLiteral("barcode") : QStringLiteral("internal code"), text, holder);
}

// Finds which lines of a batch name a code or barcode that an item holds
// already, stored before the import or by one of its earlier batches: one
// statement a batch, prepared once, the batch padded with NULLs.
class TakenCodes {
public:
    explicit TakenCodes(const Session& s) : m_session(s) {}

    struct Hit {
        int position = 0;    // in the batch
        int item = 0;        // the item that holds the text
        bool barcode = false;
    };
    // The first hit of each clashing line, by position; false when the
    // statement fails.
    bool find(const std::vector<std::pair<QString, std::optional<QString>>>& lines, int size,
              std::vector<Hit>& hits, QString* why)
    {
        hits.clear();
        SqlParams params;
        params.reserve(size_t(size) * 2);
        for (int i = 0; i < size; ++i) {
            if (i < int(lines.size())) {
                params.push_back(lines[size_t(i)].first);
                params.push_back(lines[size_t(i)].second ? SqlParam(*lines[size_t(i)].second)
                                                         : SqlParam::null(schema::ColKind::Text));
            } else {
                params.push_back(SqlParam::null(schema::ColKind::Text));
                params.push_back(SqlParam::null(schema::ColKind::Text));
            }
        }
        BulkStatement& c = statement(size);
        if (!c.exec(params, why))
            return false;
        for (int row = 0; row < c.rowCount(); ++row) {
            const int position = int(c.integer(row, 0));
            if (position < 0 || (!hits.empty() && hits.back().position == position))
                continue;
            hits.push_back({position, int(c.integer(row, 1)), c.integer(row, 2) != 0});
        }
        return true;
    }

private:
    BulkStatement& statement(int size)
    {
        std::unique_ptr<BulkStatement>& statement = m_statements[size];
        if (statement)
            return *statement;
        QStringList rows;
        for (int i = 0; i < size; ++i)
            rows << QStringLiteral("(%1, ?, ?)").arg(i);
        // The items' own columns decide how letters compare: NOCASE on
        // SQLite, lower() and its indexes on the server.
        const bool server = m_session.dialect() != Dialect::SQLite;
        const QString code = server ? QStringLiteral("lower(a.Matricola) = lower(v.code)")
                                    : QStringLiteral("a.Matricola = v.code");
        const QString bar = server ? QStringLiteral("lower(a.CodBarre) = lower(v.bar)")
                                   : QStringLiteral("a.CodBarre = v.bar");
        const QString sql = QStringLiteral("WITH v(n, code, bar) AS (VALUES %1) "
                             "SELECT n, IDArticolo, k FROM ("
                             "SELECT v.n, a.IDArticolo, 0 AS k FROM v INNER JOIN Articoli a ON %2 "
                             "UNION ALL "
                             "SELECT v.n, a.IDArticolo, 1 AS k FROM v INNER JOIN Articoli a ON %3) t "
                             "ORDER BY n, k, IDArticolo")
                  .arg(rows.join(QStringLiteral(", ")), code, bar);
        statement = std::make_unique<BulkStatement>(m_session, sql);
        return *statement;
    }

    Session m_session;
    std::map<int, std::unique_ptr<BulkStatement>> m_statements;
};

// Lines go to the database a batch at a time, by one statement under one
// savepoint; when the database refuses one of them, the batch goes back and
// its lines are written again one by one, each under its own savepoint, so
// that only the refused line is left out. A server then never aborts the rest
// of the import, and a sound file costs three statements a batch rather than
// three a line. A refusal that is no line's fault (another program's lock, a
// statement the server stopped) ends the import there instead: each line
// would only wait for the same lock again, and be blamed for it.
constexpr int kBatchLines = 200;
struct Pending {
    int line;
    NewItem item;
};

// Why the database stopped the import: the busy text or the server's reason
// when the refusal passes, else the engine's words.
QString refusalText(const QString& engine)
{
    return LastFailurePasses() ? DatabaseFailureText(QStringLiteral("No product was imported."))
                               : DatabaseFailureText(engine);
}

// A list of names the import must look in could not be read: told with its
// cause, whatever the cause (a name could well be stored already).
QString unreadText(const Lookups& names)
{
    const DbError& e = *names.failure();
    const QString none = QStringLiteral("No product was imported.");
    if (e.kind != DbFailure::Other)
        return e.text(none);
    const QString reason = e.reasonLine();
    return e.readText(names.unread()) + u'\n' + (reason.isEmpty() ? none : reason + u'\n' + none);
}
}

Report ImportFile(const Session& s, const QString& path, const Options& options, const std::vector<int>& codes,
                  const std::function<bool(qint64, qint64)>& progress)
{
    Report report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.status = Report::Failed;
        report.error = file.errorString();
        return report;
    }
    const qint64 size = file.size();
    CsvReader reader(CsvSeparatorOf(options.separator), CsvQuoteOf(options.delimiter));
    reader.setDevice(&file);
    QStringList fields;
    if (!reader.readRecord(fields) || (options.header && !reader.readRecord(fields))) {
        report.status = Report::Failed;
        report.error = reader.hasError() ? reader.errorString()
                       : options.header   ? QStringLiteral("The file holds no line after its heading.")
                                          : QStringLiteral("The file is empty.");
        return report;
    }
    Writer writer(s);
    if (writer.names().failure()) {
        report.status = Report::Failed;
        report.error = unreadText(writer.names());
        return report;
    }
    std::vector<Pending> batch;
    // Codes and barcodes are unique, as the item dialog keeps them: a line
    // whose code or barcode an item holds, or an earlier line of the file
    // that is imported, is refused. A batch is compared with the items
    // (earlier batches included) by one statement, then the lines left are
    // compared with one another here.
    const Dialect dialect = s.dialect();
    TakenCodes taken(s);
    std::vector<int> insertedLines;   // the line of each report.inserted, whose keys ascend
    const auto takenReason = [&](const Pending& p, const TakenCodes::Hit& hit) {
        const auto at = std::lower_bound(report.inserted.begin(), report.inserted.end(), hit.item);
        const QString holder = at != report.inserted.end() && *at == hit.item
                                   ? QStringLiteral("line %1").arg(insertedLines[size_t(at - report.inserted.begin())])
                                   : QStringLiteral("an existing item");
        return usedReason(hit.barcode, hit.barcode ? *p.item.codBarre : p.item.matricola, holder);
    };
    QString failure;
    // A batch is written under one savepoint; when the database refuses it,
    // it is undone and its lines are written again, each under its own.
    const auto stop = [&](const QString& engine) {
        failure = writer.names().failure() ? unreadText(writer.names()) : refusalText(engine);
        return false;
    };
    const auto flush = [&]() {
        if (batch.empty())
            return true;
        {
            std::vector<std::pair<QString, std::optional<QString>>> texts;
            texts.reserve(batch.size());
            for (const Pending& p : batch)
                texts.emplace_back(p.item.matricola, p.item.codBarre);
            std::vector<TakenCodes::Hit> hits;
            QString error;
            if (!taken.find(texts, std::max(kBatchLines, int(batch.size())), hits, &error))
                return stop(error);
            for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
                const size_t at = size_t(hit->position);
                if (at >= batch.size())
                    continue;
                report.refused.push_back({batch[at].line, takenReason(batch[at], *hit)});
                batch.erase(batch.begin() + qsizetype(at));
            }
            QHash<QString, int> codes, barcodes;   // text key -> line
            std::vector<Pending> kept;
            kept.reserve(batch.size());
            for (Pending& p : batch) {
                const QString codeKey = sameTextKey(p.item.matricola, dialect);
                const QString barcodeKey = p.item.codBarre ? sameTextKey(*p.item.codBarre, dialect) : QString();
                const int sameCode = codes.value(codeKey);
                const int sameBarcode = p.item.codBarre ? barcodes.value(barcodeKey) : 0;
                if (sameCode || sameBarcode) {
                    const QString text = sameCode ? p.item.matricola : *p.item.codBarre;
                    const QString holder = QStringLiteral("line %1").arg(sameCode ? sameCode : sameBarcode);
                    report.refused.push_back({p.line, usedReason(!sameCode, text, holder)});
                    continue;
                }
                codes.insert(codeKey, p.line);
                if (p.item.codBarre)
                    barcodes.insert(barcodeKey, p.line);
                kept.push_back(std::move(p));
            }
            batch = std::move(kept);
            if (batch.empty())
                return true;
        }
        std::vector<const NewItem*> all;
        for (const Pending& p : batch)
            all.push_back(&p.item);
        std::vector<int> ids;
        QString why;
        Savepoint whole(s);
        if (!whole.active())
            return stop(QStringLiteral("Unable to set a savepoint for the import!"));
        if (writer.write(all, &ids, &why) && whole.release()) {
            writer.names().keep();
            // Keys are given in the order of the lines, whatever order the
            // database returns them in.
            std::sort(ids.begin(), ids.end());
            report.inserted.insert(report.inserted.end(), ids.begin(), ids.end());
            for (size_t i = 0; i < ids.size() && i < batch.size(); ++i)
                insertedLines.push_back(batch[i].line);
        } else {
            const bool passes = LastFailurePasses() || writer.names().failure();
            whole.rollback();
            writer.names().undo();
            if (passes)
                return stop(why);
            for (const Pending& p : batch) {
                Savepoint line(s);
                if (!line.active())
                    return stop(QStringLiteral("Unable to set a savepoint for the import!"));
                if (writer.write({&p.item}, &report.inserted, &why) && line.release()) {
                    writer.names().keep();
                    insertedLines.push_back(p.line);
                } else {
                    const bool linePasses = LastFailurePasses() || writer.names().failure();
                    line.rollback();
                    writer.names().undo();
                    if (linePasses)
                        return stop(why);
                    report.refused.push_back({p.line, why});
                }
            }
        }
        batch.clear();
        return true;
    };

    LineReader lines(codes);
    int count = 0;
    bool written = true;
    do {
        if (progress && ++count % 256 == 0 && !progress(file.pos(), size)) {
            report.status = Report::Cancelled;
            return report;
        }
        QString reason;
        std::optional<NewItem> item = lines.read(fields, &reason);
        if (!item) {
            report.refused.push_back({reader.lineNumber(), reason});
            continue;
        }
        batch.push_back({reader.lineNumber(), std::move(*item)});
        if (int(batch.size()) >= kBatchLines && !flush()) {
            written = false;
            break;
        }
    } while (reader.readRecord(fields));
    if (!written || !flush()) {
        // A savepoint that could not be set (outside a transaction none
        // can), the search for codes already used, or a refusal that is no
        // line's fault stops the writes; no line is blamed then.
        report.status = Report::Failed;
        report.error = failure;
        report.refused.clear();
        return report;
    }
    std::stable_sort(report.refused.begin(), report.refused.end(),
                     [](const Refusal& a, const Refusal& b) { return a.line < b.line; });
    report.cut = lines.cut;
    if (reader.hasError()) {
        report.status = Report::Failed;
        // The reader's own text names the line.
        report.error = reader.errorString();
    }
    if (progress)
        progress(size, size);
    return report;
}

bool SetNewItemTotals(const Session& s, const std::vector<int>& ids)
{
    return UpdateArticoliTotals(s, ids);
}

bool RunImport(QWidget* parent, const Session& s)
{
    const QString path = GetOpenFileName(parent, QStringLiteral("Import"), QString(),
                                         QStringLiteral("Spreadsheet file (*.csv);;Web file data (*.xml)"));
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().compare(QStringLiteral("xml"), Qt::CaseInsensitive) == 0) {
        ShowMessage(QStringLiteral("Not implemented yet!"), MsgIcon::Warning, MsgButtons::Ok, parent);
        return false;
    }
    std::vector<int> codes;
    CImportaDlg dlg(parent);
    dlg.m_strPath = path;
    dlg.m_pFields = &codes;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    return ImportWithProgress(parent, s, path, {dlg.m_nSeparator, dlg.m_nDelimiter, dlg.m_bHeader}, codes);
}

bool ImportWithProgress(QWidget* parent, const Session& s, const QString& path, const Options& options,
                        const std::vector<int>& codes, int progressAfterMs)
{
    const auto failed = [&](const QString& why) {
        ShowMessage(QStringLiteral("Failed to import data!\n%1").arg(why), MsgIcon::Warning, MsgButtons::Ok, parent);
        return false;
    };

    // One transaction for the whole import; inside the caller's, the import
    // keeps a savepoint of its own so that it can still be undone alone.
    Session session = s;
    TransactionGuard tx(session);
    if (!tx.ok())
        return failed(refusalText(session.lastError()));
    std::optional<Savepoint> own;
    if (!tx.owns()) {
        // Where the import goes back to when it is not kept; each of its
        // statements still runs alone.
        own.emplace(s, Savepoint::Scope);
        if (!own->active())
            return failed(DatabaseFailureText(QStringLiteral("Unable to set a savepoint for the import!")));
    }
    const auto undo = [&] {
        if (own)
            own->rollback();
        else
            tx.abort();
    };

    CProgressWindow progress(parent, QStringLiteral("Import"),
                             QStringLiteral("Importing %1...").arg(QFileInfo(path).fileName()), 1000, progressAfterMs);
    Report report = ImportFile(s, path, options, codes, [&](qint64 done, qint64 size) {
        return progress.setValue(size > 0 ? int(done * 1000 / size) : 0);
    });
    progress.finish();
    if (report.status == Report::Cancelled) {
        undo();
        ShowMessage(QStringLiteral("The import was cancelled: no product was imported."), MsgIcon::Information,
                    MsgButtons::Ok, parent);
        return false;
    }
    if (report.status == Report::Failed) {
        undo();
        return failed(report.error);
    }

    bool keep = true;
    if (!report.refused.empty()) {
        QStringList listed;
        for (size_t i = 0; i < report.refused.size() && i < size_t(kListedRefusals); ++i)
            listed << QStringLiteral("Line %1: %2").arg(report.refused[i].line).arg(report.refused[i].reason);
        if (report.refused.size() > size_t(kListedRefusals))
            listed << QStringLiteral("... and %1 more lines.").arg(report.refused.size() - size_t(kListedRefusals));
        const QString question =
            QStringLiteral("%1 of the lines were not imported:\n%2\n\nThere have been mistakes and some products were not "
                           "imported, however save import?")
                .arg(report.refused.size())
                .arg(listed.join(u'\n'));
        keep = ShowMessage(question, MsgIcon::Question, MsgButtons::YesNo, parent) == IDYES;
    }
    if (report.cut)
        ShowMessage(QStringLiteral("Some values were too long and have been truncated!"), MsgIcon::Warning,
                    MsgButtons::Ok, parent);
    if (!keep) {
        undo();
        return false;
    }
    // The new items' stored totals go with them in the same transaction.
    if (!SetNewItemTotals(s, report.inserted)) {
        const QString why = refusalText(s.lastError());
        undo();
        return failed(why);
    }
    // Inside the caller's transaction the import is kept with it: the
    // caller's commit says whether it lasts.
    if (own ? !own->release() : !tx.commit()) {
        const QString why = refusalText(session.lastError());
        undo();
        return failed(why);
    }
    ShowMessage(QStringLiteral("They have been successfully imported %1 products!").arg(report.inserted.size()),
                MsgIcon::Information, MsgButtons::Ok, parent);
    return !report.inserted.empty();
}
}
