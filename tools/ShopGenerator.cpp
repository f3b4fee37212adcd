/*
 * Fills a shop database with random sample data: lookup tables, contacts, items, stock movements
 * with their rows, serial codes and journal entries, promotions, orders, invoices, diary entries,
 * and finally each item's stored stock totals. run() calls these steps in that order, and all of
 * them draw from one ShopRandom seeded from the options, so the same seed and options give the
 * same sequence of draws as long as the draws keep their order. Later steps use the keys that
 * earlier ones collected (units, lookup keys, parties, items), and movements and orders add to
 * per-item counters that totals() writes back. Every written row goes through tick(), which opens
 * a transaction when needed and commits every m_opt.batch rows; fail() records the error and drops
 * the open batch.
 */
#include "ShopGenerator.h"
#include "TableRecords.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace {

// Word lists the draws pick from. Names, addresses, descriptions and notes are put together from
// these entries.
const char* const kCategories[] = {"Alimentari", "Bevande", "Casa e cucina", "Ferramenta", "Elettronica",
                                   "Telefonia", "Cancelleria", "Giocattoli", "Igiene personale",
                                   "Abbigliamento", "Garden", "Pet food"};
const char* const kWards[] = {"Cassa", "Ingresso", "Banco frigo", "Magazzino", "Esposizione", "Retro",
                              "Outlet", "Corsia centrale"};
const char* const kGroups[] = {"Promo", "Novità", "Stagionale", "Best seller", "Private label", "Import",
                               "Bio", "Premium", "Economy", "Fine serie"};
const char* const kNouns[] = {
    "Penne rigate", "Spaghetti", "Riso Carnaroli", "Olio extravergine", "Aceto balsamico", "Passata di pomodoro",
    "Caffè macinato", "Tè verde", "Acqua minerale", "Succo d'arancia", "Birra chiara", "Vino rosso",
    "Biscotti", "Cioccolato fondente", "Detersivo piatti", "Ammorbidente", "Carta igienica", "Shampoo",
    "Bagnoschiuma", "Dentifricio", "Cacciavite", "Martello", "Viti M6", "Tasselli", "Nastro isolante",
    "Lampadina LED", "Cavo USB-C", "Caricabatterie", "Power bank", "Smartphone", "Auricolari Bluetooth",
    "Quaderno A4", "Penna a sfera", "Evidenziatore", "Risma carta", "Puzzle", "Pallone", "Peluche",
    "T-shirt", "Calzini", "Guanti da lavoro", "Vaso in terracotta", "Terriccio universale", "Semi di basilico",
    "Crocchette cane", "Lettiera gatto", "Padella antiaderente", "Tazza mug", "Bicchieri", "Tovaglioli"};
const char* const kQualities[] = {"classico", "bio", "premium", "light", "extra", "maxi", "mini",
                                  "professional", "eco", "family pack", "deluxe", "basic", "XL", "soft"};
const char* const kBrands[] = {"Dorelli", "Casa Verde", "Nordica", "Fratelli Ponti", "BluStar", "Alpina",
                               "Sole Mio", "TecnoPlus", "Brightline", "Oakridge", "Marino", "Vesta",
                               "Punto Fresco", "Greenfield", "Tuscania"};
const char* const kSizes[] = {"250 g", "500 g", "1 kg", "1 l", "500 ml", "75 cl", "10 pz", "6 pz", "conf. 3",
                              "taglia M", "taglia L", "2 m", "20 cm", "1,5 l", "100 ml"};
const char* const kFirst[] = {"Mario", "Giulia", "Luca", "Francesca", "Marco", "Chiara", "Andrea", "Sara",
                              "Paolo", "Elena", "John", "Emma", "Oliver", "Sophie", "Davide", "Anna",
                              "Matteo", "Laura", "Stefano", "Valentina"};
const char* const kLast[] = {"Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo", "Ricci",
                             "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca", "Costa", "Smith",
                             "Brown", "Taylor", "Wilson", "Fontana", "Moretti", "Barbieri", "Lombardi"};
const char* const kCompanySuffix[] = {"S.r.l.", "S.p.A.", "S.n.c.", "& C.", "Ltd", "Distribuzione S.r.l.",
                                      "Ingrosso S.p.A."};
const char* const kStreets[] = {"Via Roma", "Corso Italia", "Via Garibaldi", "Piazza Duomo", "Via Mazzini",
                                "Viale Europa", "Via Dante", "High Street", "Via Verdi", "Via Cavour"};
const char* const kTowns[] = {"Milano", "Roma", "Torino", "Bologna", "Firenze", "Napoli", "Verona", "Padova",
                              "Bergamo", "Genova", "Bari", "Trento", "London", "Manchester", "Parma"};
const char* const kBanks[] = {"Banca Popolare", "Cassa di Risparmio", "Banca Nazionale", "Credito Cooperativo",
                              "City Bank"};
const char* const kServices[] = {"Consulenza tecnica", "Trasporto merci", "Manutenzione impianti",
                                 "Affitto locale", "Servizio di pulizia", "Assistenza software",
                                 "Pubblicità locale", "Energia elettrica", "Telefonia e internet"};
const char* const kDiary[] = {"Incontro fornitore", "Scadenza F24", "Pagamento affitto", "Inventario",
                              "Consegna merce", "Appuntamento commercialista", "Rinnovo assicurazione",
                              "Visita cliente"};
const char* const kRowNotes[] = {"Merce in omaggio", "Consegna parziale", "Reso per difetto", "Fuori catalogo"};
// Rates repeat to weight the draw: six of the nine entries are 0.22, two are 0.10 and one is 0.04,
// so a uniform pick gives 0.22 two times in three.
const double kVat[] = {0.22, 0.22, 0.22, 0.22, 0.22, 0.22, 0.10, 0.10, 0.04};

// Gives exactly n characters, each digit drawn on its own from 0 to 9. Leading zeros are kept, so
// the length is fixed.
QString digits(ShopRandom& r, int n)
{
    QString s;
    s.reserve(n);
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + r.range(0, 9));
    return s;
}

// Gives n capital letters A to Z, one draw each.
QString letters(ShopRandom& r, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'A' + r.range(0, 25));
    return s;
}

// Money counts 100 units per cent here. Example: 1.999 becomes 199.9, rounds to 200 cents, and
// gives 20000 units, that is 2.00.
Money roundCents(double v)
{
    return Money::fromUnits(std::llround(v * 100.0) * 100);
}

// On failure the record's own error text goes to *error; callers then pass it to fail() with the
// name of the step.
template <class R>
bool insertRow(R& rec, QString* error)
{
    if (rec.Insert() != S_OK) {
        *error = rec.lastError();
        return false;
    }
    return true;
}

// An empty text is stored as NULL, not as an empty string.
void setText(Column<QString>& c, const QString& v)
{
    if (v.isEmpty())
        c.setNull();
    else
        c.set(v);
}

}

// Both ends are included: range(1, 6) gives 1 to 6. When hi <= lo the result is lo, so range(0,
// size - 1) on an empty list gives 0.
int ShopRandom::range(int lo, int hi)
{
    if (hi <= lo)
        return lo;
    return lo + int(m_engine() % std::uint64_t(hi - lo + 1));
}

// For a 64-bit draw this keeps the top 53 bits and scales them by 2^-53, giving a value in [0, 1)
// that never reaches 1.
double ShopRandom::unit()
{
    return double(m_engine() >> 11) * 0x1.0p-53;
}

// The first twelve digits are weighted 1, 3, 1, 3 and so on from the left, and the digit tops the
// sum up to a multiple of ten. Example: "100000000000" sums to 1, giving (10 - 1) % 10 = 9;
// "010000000000" sums to 3, giving 7; all zeros give 0.
int Ean13CheckDigit(const QString& d)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (d.at(i).unicode() - u'0') * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

// The period ends at until and reaches back 365 days for each year, with at least one year: years
// = 0 or 1 both start 365 days back, and years = 3 starts 1095 days back.
ShopGenerator::ShopGenerator(const Session& session, const ShopOptions& options)
    : m_session(session), m_opt(options), m_rng(options.seed)
{
    m_from = m_opt.until.addDays(-365.0 * std::max(1, m_opt.years));
}

void ShopGenerator::report(const QString& text)
{
    if (progress)
        progress(text);
}

// Resetting the guard without a commit drops the rows written since the last commit. The error
// reads "what: detail".
bool ShopGenerator::fail(const QString& what, const QString& detail)
{
    m_error = what + QStringLiteral(": ") + detail;
    m_guard.reset();   // aborts the batch in progress
    return false;
}

// Every inserted or updated row calls this. The first row after a commit opens a new transaction,
// and the batch-th row commits it. Example: with batch 500, row 500 commits and row 501 opens the
// next transaction.
bool ShopGenerator::tick()
{
    if (!m_guard) {
        m_guard = std::make_unique<TransactionGuard>(m_session);
        if (!m_guard->ok())
            return fail(QStringLiteral("transaction"), m_session.lastError());
    }
    if (++m_pending >= m_opt.batch)
        return endBatch();
    return true;
}

// Commits the rows still pending. Without an open transaction there is nothing to do and the call
// succeeds, so run() can call it twice in a row.
bool ShopGenerator::endBatch()
{
    m_pending = 0;
    if (!m_guard)
        return true;
    const bool ok = m_guard->commit();
    m_guard.reset();
    return ok ? true : fail(QStringLiteral("commit"), m_session.lastError());
}

// A readable Informazioni table counts as an existing schema and nothing is created. Otherwise
// every creation statement for the session's dialect runs inside one transaction, and the first
// failing statement ends the call before the commit, with that statement and the error in *error
// when error is given.
bool ShopGenerator::ensureSchema(const Session& session, QString* error)
{
    {
        Command probe(session);
        if (probe.open(QStringLiteral("SELECT Versione FROM Informazioni")))
            return true;
    }
    Session s = session;
    TransactionGuard g(s);
    Command c(session);
    for (const QString& sql : schema::createDatabaseSql(session.dialect())) {
        if (!c.execute(sql)) {
            if (error)
                *error = sql + QStringLiteral(": ") + c.lastError();
            return false;
        }
    }
    if (!g.commit()) {
        if (error)
            *error = session.lastError();
        return false;
    }
    return true;
}

// The && chain stops at the first failing step. The endBatch before totals() commits every row and
// counter before the items are read back; the last endBatch commits the totals. The final reset
// drops anything a failure left open.
bool ShopGenerator::run()
{
    m_stats = ShopStats();
    m_error.clear();
    const bool ok = lookups() && contacts() && items() && movements() && promotions() && orders() && invoices()
                    && diary() && endBatch() && totals() && endBatch();
    m_guard.reset();
    return ok;
}

bool ShopGenerator::lookups()
{
    // Units: the database's own, the standard ones when it has none.
    {
        // The units already in the database are kept, in key order, together with their Sigla
        // texts, and items draw from these.
        auto u = std::make_unique<CUnMisAccessor>();
        if (FAILED(u->OpenRowset(m_session, QStringLiteral("SELECT * FROM UnMis WHERE IDUM > ? ORDER BY IDUM"))))
            return fail(QStringLiteral("units"), u->lastError());
        for (HRESULT hr = u->MoveFirst(); hr == S_OK; hr = u->MoveNext()) {
            m_units.push_back(u->m_IDUM.value);
            m_unitSigla.push_back(u->m_Sigla.valueOr(QString()));
        }
        // The default units are only inserted into a database that has none. Their keys come back
        // in the accessor after each insert.
        if (m_units.empty()) {
            for (const auto& d : schema::defaultUnits()) {
                u->m_Sigla.set(QLatin1String(d.sigla));
                u->m_Descrizione.set(QLatin1String(d.descrizione));
                if (!insertRow(*u, &m_error) || !tick())
                    return fail(QStringLiteral("units"), m_error);
                m_units.push_back(u->m_IDUM.value);
                m_unitSigla.push_back(QLatin1String(d.sigla));
            }
        }
        m_stats.units = int(m_units.size());
    }
    // One insert loop for the four name tables: member points at the accessor's name column, and
    // each new key is added to keys in insertion order.
    auto addNames = [&](auto rec, auto member, const QStringList& names, std::vector<int>& keys) {
        if (FAILED(rec->OpenRowset(m_session)))
            return fail(QStringLiteral("lookups"), rec->lastError());
        for (const QString& n : names) {
            ((*rec).*member).set(n);
            if (!insertRow(*rec, &m_error) || !tick())
                return fail(QStringLiteral("lookups"), m_error);
            // After the insert, the first binding's column holds the new row's key. It is read as
            // a 32-bit integer, stored in the record's key parameter and also collected.
            keys.push_back(rec->m_keyParam = *static_cast<const std::int32_t*>(rec->bindings().front().column));
        }
        return true;
    };
    QStringList cats, wards, racks, groups;
    for (const char* c : kCategories) cats << QString::fromUtf8(c);
    for (const char* w : kWards) wards << QString::fromUtf8(w);
    // Twenty rack names, rows A to E with places 1 to 4: A1, A2 … E4.
    for (QChar row : {u'A', u'B', u'C', u'D', u'E'})
        for (int n = 1; n <= 4; ++n)
            racks << QStringLiteral("%1%2").arg(row).arg(n);
    for (const char* g : kGroups) groups << QString::fromUtf8(g);
    if (!addNames(std::make_unique<CCategorieAccessor>(), &CCategorieAccessor::m_Categoria, cats, m_categories)
        || !addNames(std::make_unique<CRepartiAccessor>(), &CRepartiAccessor::m_Reparto, wards, m_wards)
        || !addNames(std::make_unique<CScaffaliAccessor>(), &CScaffaliAccessor::m_Scaffale, racks, m_racks)
        || !addNames(std::make_unique<CGruppiAccessor>(), &CGruppiAccessor::m_Gruppo, groups, m_groups))
        return false;
    m_stats.categories = int(m_categories.size());
    m_stats.wards = int(m_wards.size());
    m_stats.racks = int(m_racks.size());
    m_stats.groups = int(m_groups.size());
    report(QStringLiteral("lookup tables: %1 units, %2 categories, %3 wards, %4 racks, %5 groups")
               .arg(m_stats.units).arg(m_stats.categories).arg(m_stats.wards).arg(m_stats.racks).arg(m_stats.groups));
    return true;
}

bool ShopGenerator::contacts()
{
    // A negative option means "choose for me". Example: 10000 items give 200 customers, 10
    // suppliers and 5 workers; 100 items give at least 20 customers and 5 suppliers.
    const int customers = m_opt.customers >= 0 ? m_opt.customers : std::max(20, m_opt.items / 50);
    const int suppliers = m_opt.suppliers >= 0 ? m_opt.suppliers : std::max(5, m_opt.items / 1000);
    const int workers = m_opt.workers >= 0 ? m_opt.workers : 5;
    auto c = std::make_unique<CCliForAccessor>();
    if (FAILED(c->OpenRowset(m_session)))
        return fail(QStringLiteral("contacts"), c->lastError());
    // The one accessor is reused for every row, so each column is set or set to NULL on every
    // pass; otherwise a value from the row before would be written again.
    auto add = [&](int kind, int n) {   // 0 customer, 1 supplier, 2 worker
        for (int i = 0; i < n; ++i) {
            const QString first = QString::fromUtf8(m_rng.pick(kFirst));
            const QString last = QString::fromUtf8(m_rng.pick(kLast));
            // Suppliers are always companies, customers are companies three times in ten, and
            // workers never are.
            const bool company = kind == 1 || (kind == 0 && m_rng.chance(0.3));
            const QString name = company ? last + u' ' + QString::fromUtf8(m_rng.pick(kCompanySuffix))
                                         : first + u' ' + last;
            const QString town = QString::fromUtf8(m_rng.pick(kTowns));
            c->m_RagSoc.set(name);
            c->m_Indirizzo.set(QStringLiteral("%1 %2").arg(QString::fromUtf8(m_rng.pick(kStreets))).arg(m_rng.range(1, 200)));
            c->m_Comune.set(town);
            c->m_Telefono.set(QStringLiteral("0%1 %2").arg(m_rng.range(2, 99)).arg(digits(m_rng, 7)));
            setText(c->m_Cellulare, m_rng.chance(0.7) ? QStringLiteral("3%1 %2").arg(m_rng.range(20, 99)).arg(digits(m_rng, 7)) : QString());
            // Lowercased with spaces, ampersands and dots removed: "Mario Rossi" becomes
            // "mariorossi", and the company "De Luca" becomes "deluca".
            QString mail = (company ? last : first + u'.' + last).toLower();
            mail.remove(u' ');
            mail.remove(u'&');
            mail.remove(u'.');
            setText(c->m_EMail, m_rng.chance(0.8) ? mail + QStringLiteral("@example.com") : QString());
            setText(c->m_Web, company && m_rng.chance(0.6) ? QStringLiteral("www.%1.example").arg(mail) : QString());
            // One draw after the other: the order of operands is not fixed by the language.
            QString codFisc;
            // A person gets a 16-character code: six letters, two digits, a letter, two digits, a
            // letter, three digits and a letter. Companies get NULL here and an 11-digit number as
            // PartIva.
            if (!company) {
                codFisc = letters(m_rng, 6);
                codFisc += digits(m_rng, 2);
                codFisc += letters(m_rng, 1);
                codFisc += digits(m_rng, 2);
                codFisc += letters(m_rng, 1);
                codFisc += digits(m_rng, 3);
                codFisc += letters(m_rng, 1);
            }
            setText(c->m_CodFisc, codFisc);
            setText(c->m_PartIva, company ? digits(m_rng, 11) : QString());
            c->m_CliFor.set(kind == 0 ? 1 : 0);
            // The prefix letter comes from the kind (C, F or W) and the number is i + 1 padded to
            // five digits: the 42nd supplier gets F00042. Each kind numbers on its own.
            c->m_Codice.set(QStringLiteral("%1%2").arg(QLatin1Char("CFW"[kind])).arg(i + 1, 5, 10, QLatin1Char('0')));
            c->m_Operaio.set(kind == 2 ? 1 : 0);
            // One customer in five gets a discount. The VAT table serves as the coin here: a rate
            // above 0.2 (two times in three) gives 5%, otherwise 10%.
            if (kind == 0 && m_rng.chance(0.2))
                c->m_Sconto.set(m_rng.pick(kVat) > 0.2 ? 0.05 : 0.10);
            else
                c->m_Sconto.setNull();
            setText(c->m_Notes, m_rng.chance(0.1) ? QStringLiteral("Cliente dal %1").arg(m_rng.range(1995, 2024)) : QString());
            if (company) {
                c->m_Banca.set(QString::fromUtf8(m_rng.pick(kBanks)) + QStringLiteral(" di ") + town);
                // Company bank codes are 27 characters: "IT", two digits, one letter and 22
                // digits.
                QString iban = QStringLiteral("IT") + digits(m_rng, 2);
                iban += letters(m_rng, 1);
                iban += digits(m_rng, 22);
                c->m_IBAN.set(iban);
            } else {
                c->m_Banca.setNull();
                c->m_IBAN.setNull();
            }
            if (!insertRow(*c, &m_error) || !tick())
                return fail(QStringLiteral("contacts"), m_error);
            // Only customers and suppliers are kept for later steps; workers are written but never
            // used as parties.
            if (kind == 0)
                m_customers.push_back({c->m_IDCliFor.value, name});
            else if (kind == 1)
                m_suppliers.push_back({c->m_IDCliFor.value, name});
        }
        return true;
    };
    // Suppliers are drawn first, then customers, then workers. Changing this order changes every
    // later draw.
    if (!add(1, suppliers) || !add(0, customers) || !add(2, workers))
        return false;
    m_stats.customers = customers;
    m_stats.suppliers = suppliers;
    m_stats.workers = workers;
    report(QStringLiteral("contacts: %1 customers, %2 suppliers, %3 workers").arg(customers).arg(suppliers).arg(workers));
    return true;
}

bool ShopGenerator::items()
{
    auto a = std::make_unique<CArticoliAccessor>();
    if (FAILED(a->OpenRowset(m_session)))
        return fail(QStringLiteral("items"), a->lastError());
    m_items.reserve(size_t(std::max(0, m_opt.items)));
    // Barcodes: consecutive codes from a random start, all different.
    const qint64 barcodeBase = qint64(m_rng.range(0, 899999999)) * 10;
    for (int i = 0; i < m_opt.items; ++i) {
        Item it;
        const QString noun = QString::fromUtf8(m_rng.pick(kNouns));
        const bool phone = noun == QLatin1String("Smartphone");
        QString description = noun + u' ' + QString::fromUtf8(m_rng.pick(kQualities));
        description += u' ' + QString::fromUtf8(m_rng.pick(kBrands));
        if (!phone)
            description += u' ' + QString::fromUtf8(m_rng.pick(kSizes));
        // Eight items in ten take the first unit, and the rest draw any unit, the first one
        // included.
        it.unit = m_rng.chance(0.8) ? 0 : m_rng.range(0, int(m_units.size()) - 1);
        // Prices spread from cents to hundreds, most of them low.
        const double price = std::exp(m_rng.uniform(std::log(0.5), std::log(phone ? 900.0 : 150.0)));
        // Four prices in ten end in .99: a drawn 12.37 becomes 12.99.
        it.price = roundCents(m_rng.chance(0.4) ? std::floor(price) + 0.99 : price);
        it.vat = m_rng.pick(kVat);
        it.imei = phone;
        it.supplier = m_suppliers.empty() ? 0 : m_suppliers[size_t(m_rng.range(0, int(m_suppliers.size()) - 1))].key;

        a->m_Matricola.set(QStringLiteral("ART%1").arg(i + 1, 6, 10, QLatin1Char('0')));
        a->m_Descrizione.set(description);
        a->m_IDUM.set(m_units[size_t(it.unit)]);
        if (m_rng.chance(0.9)) {
            // "80" and the number padded to ten digits make twelve digits, and the check digit
            // makes thirteen. Example: start 1230 and i = 5 give "800000001235".
            const QString twelve = QStringLiteral("80%1").arg(barcodeBase + i, 10, 10, QLatin1Char('0'));
            a->m_CodBarre.set(twelve + QString::number(Ean13CheckDigit(twelve)));
        } else {
            a->m_CodBarre.setNull();
        }
        a->m_Prezzo.set(it.price);
        if (m_rng.chance(0.6))
            a->m_ScortaMin.set(m_rng.range(1, 20));
        else
            a->m_ScortaMin.setNull();
        a->m_Foto.setNull();
        a->m_Iva.set(it.vat);
        a->m_IncIva.set(m_rng.chance(0.3) ? 1 : 0);
        if (m_rng.chance(0.1))
            a->m_Sconto.set(0.05 * m_rng.range(1, 4));
        else
            a->m_Sconto.setNull();
        if (m_rng.chance(0.5))
            a->m_Ricarico.set(0.1 * m_rng.range(2, 8));
        else
            a->m_Ricarico.setNull();
        a->m_Imei.set(phone ? 1 : 0);
        if (m_rng.chance(0.5))
            a->m_GiacInit.set(m_rng.range(0, 100));
        else
            a->m_GiacInit.setNull();
        setText(a->m_UnMis, m_unitSigla[size_t(it.unit)]);
        // The stored totals come once the movements are known.
        for (auto* c : {&a->m_Carichi, &a->m_Scarichi, &a->m_Resi, &a->m_Riordino, &a->m_Ordinato})
            c->setNull();
        // The stock starts at the initial stock, or 0 when that is NULL; totals() later adds the
        // movements to it.
        a->m_Giacenza.set(a->m_GiacInit.valueOr(0));
        a->m_LastMov.setNull();
        if (m_rng.chance(0.9))
            a->m_IDCategoria.set(m_categories[size_t(m_rng.range(0, int(m_categories.size()) - 1))]);
        else
            a->m_IDCategoria.setNull();
        if (m_rng.chance(0.7))
            a->m_IDReparto.set(m_wards[size_t(m_rng.range(0, int(m_wards.size()) - 1))]);
        else
            a->m_IDReparto.setNull();
        if (m_rng.chance(0.7))
            a->m_IDScaffale.set(m_racks[size_t(m_rng.range(0, int(m_racks.size()) - 1))]);
        else
            a->m_IDScaffale.setNull();
        if (m_rng.chance(0.3))
            a->m_IDGruppo.set(m_groups[size_t(m_rng.range(0, int(m_groups.size()) - 1))]);
        else
            a->m_IDGruppo.setNull();
        setText(a->m_Notes, m_rng.chance(0.05) ? QStringLiteral("Conservare in luogo fresco e asciutto.") : QString());
        // Supplier 0 means no supplier was drawn, because there are none; the item then has no
        // supplier and no supplier code.
        if (it.supplier > 0) {
            a->m_IDFornitore.set(it.supplier);
            a->m_CodForn.set(QStringLiteral("F-%1").arg(digits(m_rng, 6)));
        } else {
            a->m_IDFornitore.setNull();
            a->m_CodForn.setNull();
        }
        if (!insertRow(*a, &m_error) || !tick())
            return fail(QStringLiteral("items"), m_error);
        // The key the insert gave the item; movements, orders, promotions and totals refer to it.
        it.key = a->m_IDArticolo.value;
        m_items.push_back(it);
    }
    m_stats.items = m_opt.items;
    report(QStringLiteral("items: %1").arg(m_stats.items));
    return true;
}

bool ShopGenerator::movements()
{
    // Without items or requested rows there is nothing to move, and the step succeeds with no
    // rows.
    if (m_items.empty() || m_opt.movementRows <= 0)
        return true;
    auto mov = std::make_unique<CMovimentiAccessor>();
    auto row = std::make_unique<CSottoMovimentiAccessor>();
    auto imei = std::make_unique<CImeiAccessor>();
    auto pn = std::make_unique<CPrimaNotaAccessor>();
    for (TableRecord* r : std::initializer_list<TableRecord*>{mov.get(), row.get(), imei.get(), pn.get()})
        if (FAILED(r->OpenRowset(m_session)))
            return fail(QStringLiteral("movements"), r->lastError());

    struct Row { size_t item; double qt; Money price; double vat; double discount; };
    std::vector<Row> rows;
    const int total = m_opt.movementRows;
    // Dates are day numbers with the time as a fraction, so span is the length of the period in
    // days.
    const double span = m_opt.until.value() - m_from.value();
    // Documents are numbered per type and calendar year, so numbering starts again at 1 each year.
    std::map<std::pair<int, int>, int> numbers;   // (type, year) -> count
    int written = 0;
    int serial = 0;
    while (written < total) {
        // Dates advance through the period; the history stays in order.
        const double t = m_from.value() + span * std::min(1.0, (written + 4 * m_rng.unit()) / total);
        // Example: with 1000 rows in all, 500 written and a draw of 0.5, t lies (500 + 2) / 1000 =
        // 50.2% of the way through the period. The draw moves a date forward by at most four rows'
        // worth, so the dates stay nearly in order.
        const double day = std::floor(t);
        // Times fall between 8:00 and 19:59.
        const int hour = 8 + m_rng.range(0, 11);
        const int minute = m_rng.range(0, 59);
        const DateTime date(day + hour / 24.0 + minute / 1440.0);
        const int pickType = m_rng.range(0, 99);
        // A draw from 0 to 99 gives type 0 fifteen times in a hundred, type 1 thirty, type 2 five
        // and type 3 fifty.
        const int type = pickType < 15 ? 0 : pickType < 45 ? 1 : pickType < 50 ? 2 : 3;
        const int maxRows = type == 0 ? 14 : type == 3 ? 5 : 10;
        // The last movement is cut down to the rows still missing, so exactly m_opt.movementRows
        // rows are written.
        const int nRows = std::min(total - written, m_rng.range(1, maxRows));
        rows.clear();
        double taxable = 0, tax = 0;
        for (int i = 0; i < nRows; ++i) {
            // A few items sell far more than the rest.
            size_t idx = std::min(m_items.size() - 1, size_t(double(m_items.size()) * std::pow(m_rng.unit(), 2.0)));
            // Serial-coded goods (telephones) sell seldom, whatever their place in the list.
            if (m_items[idx].imei && m_rng.chance(0.9))
                idx = size_t(m_rng.range(0, int(m_items.size()) - 1));
            // The index grows with the square of the draw: a draw of 0.5 lands a quarter of the
            // way into the list, so items near the front come up most often. The min keeps the
            // index in range.
            const Item& it = m_items[idx];
            // Type 0 brings in 5 to 60 units (2 to 10 for serial-coded items) at 60% of the price.
            // Other types move 1 to 6 units (1 to 2) at full price. Only type 1 may get a 5, 10 or
            // 15% discount.
            Row r{idx, double(type == 0 ? m_rng.range(it.imei ? 2 : 5, it.imei ? 10 : 60) : m_rng.range(1, it.imei ? 2 : 6)),
                  type == 0 ? roundCents(it.price.toDouble() * 0.6) : it.price, it.vat,
                  type == 1 && m_rng.chance(0.15) ? 0.05 * m_rng.range(1, 3) : 0.0};
            // The sums stay unrounded while the rows add up, and are rounded once per movement.
            const double amount = r.price.toDouble() * r.qt * (1 - r.discount);
            taxable += amount;
            tax += amount * r.vat;
            rows.push_back(r);
        }
        const Party* party = nullptr;
        // Type 0 takes a supplier, types 1 and 2 a customer, and type 3 has no party. A missing
        // list also leaves the party NULL.
        if (type == 0 && !m_suppliers.empty())
            party = &m_suppliers[size_t(m_rng.range(0, int(m_suppliers.size()) - 1))];
        else if ((type == 1 || type == 2) && !m_customers.empty())
            party = &m_customers[size_t(m_rng.range(0, int(m_customers.size()) - 1))];
        const int year = date.year();
        // Example: the third type 1 movement of 2024 is numbered "3/2024".
        const int number = ++numbers[{type, year}];
        const bool paid = m_rng.chance(0.7);

        mov->m_Numero.set(QStringLiteral("%1/%2").arg(number).arg(year));
        mov->m_Data.set(date);
        if (party) mov->m_IDCliFor.set(party->key); else mov->m_IDCliFor.setNull();
        mov->m_Tipo.set(type);
        if (type == 1 && m_rng.chance(0.5)) {
            mov->m_Causale.set(QStringLiteral("Vendita"));
            mov->m_Vettore.set(QStringLiteral("Mittente"));
            mov->m_Aspetto.set(QStringLiteral("Scatole"));
            mov->m_Colli.set(QString::number(m_rng.range(1, 5)));
            mov->m_Peso.set(QStringLiteral("%1 kg").arg(m_rng.range(1, 40)));
            mov->m_Porto.set(QStringLiteral("Franco"));
        } else {
            for (auto* c : {&mov->m_Causale, &mov->m_Vettore, &mov->m_Aspetto, &mov->m_Colli, &mov->m_Peso, &mov->m_Porto})
                c->setNull();
        }
        mov->m_Contabilizzato.set(paid ? 1 : 0);
        if (party) mov->m_CliFor.set(party->name); else mov->m_CliFor.setNull();
        // The total is the rounded taxable amount plus the rounded tax, so the three stored
        // amounts always agree to the cent.
        const Money mTaxable = roundCents(taxable), mTax = roundCents(tax);
        mov->m_Prezzo.set(mTaxable);
        mov->m_Imposta.set(mTax);
        mov->m_Totale.set(mTaxable + mTax);
        if (type == 1) {
            mov->m_CondPag.set(m_rng.chance(0.5) ? QStringLiteral("Rimessa diretta") : QStringLiteral("Bonifico 30 gg"));
            mov->m_Titolo.set(QStringLiteral("FATTURA"));
        } else {
            mov->m_CondPag.setNull();
            mov->m_Titolo.setNull();
        }
        if (!insertRow(*mov, &m_error) || !tick())
            return fail(QStringLiteral("movements"), m_error);
        // The key of the movement just inserted; each of its rows refers to it.
        const int movKey = mov->m_IDMovimento.value;
        ++m_stats.movements;

        for (const Row& r : rows) {
            Item& it = m_items[r.item];
            row->m_IDMovimento.set(movKey);
            row->m_Qt.set(r.qt);
            row->m_IDArticolo.set(it.key);
            row->m_IDUM.set(m_units[size_t(it.unit)]);
            row->m_Prezzo.set(r.price);
            row->m_Iva.set(r.vat);
            if (r.discount > 0) row->m_Sconto.set(r.discount); else row->m_Sconto.setNull();
            setText(row->m_Notes, m_rng.chance(0.01) ? QString::fromUtf8(m_rng.pick(kRowNotes)) : QString());
            if (!insertRow(*row, &m_error) || !tick())
                return fail(QStringLiteral("movement rows"), m_error);
            ++m_stats.movementRows;
            // written counts rows, not movements. Type 0 rows add to the item's carichi, type 2
            // rows to resi, and types 1 and 3 to scarichi.
            ++written;
            (type == 0 ? it.carichi : type == 2 ? it.resi : it.scarichi) += r.qt;
            it.lastMov = std::max(it.lastMov, date.value());
            if (it.imei) {
                // One code for each unit moved; the quantities are whole numbers, so int(r.qt)
                // loses nothing.
                for (int q = 0; q < int(r.qt); ++q) {
                    imei->m_IDSottoMovimento.set(row->m_IDSottoMovimento.value);
                    // "35", a serial padded to six digits that counts across the whole run, and
                    // seven random digits: fifteen characters.
                    imei->m_CodImei.set(QStringLiteral("35%1%2").arg(++serial, 6, 10, QLatin1Char('0')).arg(digits(m_rng, 7)));
                    imei->m_Scaricato.set(type == 1 || type == 3 ? 1 : 0);
                    if (!insertRow(*imei, &m_error) || !tick())
                        return fail(QStringLiteral("IMEI codes"), m_error);
                    ++m_stats.imei;
                }
            }
        }
        // Only the movements drawn as paid, seven in ten, get a journal entry, for the rounded
        // taxable amount and tax.
        if (paid) {
            pn->m_Data.set(date);
            pn->m_IDMovimento.set(movKey);
            pn->m_Importo.set(mTaxable);
            pn->m_Iva.set(mTax);
            // Types 0 and 2 are booked on one side (1) and types 1 and 3 on the other (0).
            pn->m_DarAve.set(type == 0 || type == 2 ? 1 : 0);
            if (!insertRow(*pn, &m_error) || !tick())
                return fail(QStringLiteral("journal"), m_error);
            ++m_stats.journal;
        }
    }
    report(QStringLiteral("movements: %1 with %2 rows, %3 IMEI codes, %4 journal entries")
               .arg(m_stats.movements).arg(m_stats.movementRows).arg(m_stats.imei).arg(m_stats.journal));
    return true;
}

bool ShopGenerator::promotions()
{
    if (m_items.empty())
        return true;
    auto o = std::make_unique<COfferteAccessor>();
    if (FAILED(o->OpenRowset(m_session)))
        return fail(QStringLiteral("promotions"), o->lastError());
    // One promotion per 50 items, at least one. Example: 1000 items give 20. The same item may be
    // drawn more than once.
    const int n = std::max(1, m_opt.items / 50);
    const double span = m_opt.until.value() - m_from.value();
    for (int i = 0; i < n; ++i) {
        const Item& it = m_items[size_t(m_rng.range(0, int(m_items.size()) - 1))];
        o->m_IDArticolo.set(it.key);
        const bool always = m_rng.chance(0.15);
        if (always) {
            o->m_DataInit.setNull();
            o->m_DataEnd.setNull();
        } else {
            const double start = std::floor(m_from.value() + span * m_rng.unit());
            o->m_DataInit.set(DateTime(start));
            // The end is 6 to 30 days after the start, at the last second of that day (86399 of
            // 86400 seconds).
            o->m_DataEnd.set(DateTime(start + m_rng.range(6, 30) + 86399.0 / 86400.0));
        }
        o->m_Attivo.set(m_rng.chance(0.8) ? 1 : 0);
        o->m_Sempre.set(always ? 1 : 0);
        // Four kinds, equally likely: kind 0 sets TreXDue, kind 1 sets DueXUno, and kinds 2 and 3
        // set a 5 to 40% discount.
        const int kind = m_rng.range(0, 3);
        o->m_TreXDue.set(kind == 0 ? 1 : 0);
        o->m_DueXUno.set(kind == 1 ? 1 : 0);
        if (kind >= 2) o->m_Sconto.set(0.05 * m_rng.range(1, 8)); else o->m_Sconto.setNull();
        if (!insertRow(*o, &m_error) || !tick())
            return fail(QStringLiteral("promotions"), m_error);
    }
    m_stats.promotions = n;
    report(QStringLiteral("promotions: %1").arg(n));
    return true;
}

bool ShopGenerator::orders()
{
    if (m_items.empty())
        return true;
    auto o = std::make_unique<COrdiniAccessor>();
    auto r = std::make_unique<CSottoOrdiniAccessor>();
    if (FAILED(o->OpenRowset(m_session)) || FAILED(r->OpenRowset(m_session)))
        return fail(QStringLiteral("orders"), o->lastError() + r->lastError());
    // One order per 100 items, at least five.
    const int n = std::max(5, m_opt.items / 100);
    const double span = m_opt.until.value() - m_from.value();
    std::map<std::pair<int, int>, int> numbers;
    for (int i = 0; i < n; ++i) {
        // The period is cut into n equal slices and order i falls in slice i, so the dates rise
        // with i. The + 0.5 puts each at midday.
        const DateTime date(std::floor(m_from.value() + span * (i + m_rng.unit()) / n) + 0.5);
        const bool fromCustomer = m_rng.chance(0.4);
        const auto& parties = fromCustomer ? m_customers : m_suppliers;
        // Only an order more than 30 days before the end can be done, and then with a chance of
        // 85%. Recent orders always stay open.
        const bool done = date.value() < m_opt.until.value() - 30 && m_rng.chance(0.85);
        o->m_Numero.set(QStringLiteral("%1/%2").arg(++numbers[{int(fromCustomer), date.year()}]).arg(date.year()));
        o->m_Data.set(date);
        if (!parties.empty()) o->m_IDCliFor.set(parties[size_t(m_rng.range(0, int(parties.size()) - 1))].key);
        else o->m_IDCliFor.setNull();
        o->m_CliFor.set(fromCustomer ? 1 : 0);
        o->m_Evaso.set(done ? 1 : 0);
        if (!insertRow(*o, &m_error) || !tick())
            return fail(QStringLiteral("orders"), m_error);
        ++m_stats.orders;
        const int nRows = m_rng.range(1, 8);
        for (int k = 0; k < nRows; ++k) {
            Item& it = m_items[size_t(m_rng.range(0, int(m_items.size()) - 1))];
            const double qt = m_rng.range(1, 50);
            r->m_IDOrdine.set(o->m_IDOrdine.value);
            r->m_IDArticolo.set(it.key);
            r->m_IDUM.set(m_units[size_t(it.unit)]);
            r->m_Qt.set(qt);
            r->m_Iva.set(it.vat);
            r->m_Prezzo.set(fromCustomer ? it.price : roundCents(it.price.toDouble() * 0.6));
            r->m_Notes.setNull();
            if (!insertRow(*r, &m_error) || !tick())
                return fail(QStringLiteral("order rows"), m_error);
            ++m_stats.orderRows;
            // Only open orders count toward the quantity on order that totals() stores.
            if (!done)
                it.ordinato += qt;
        }
    }
    report(QStringLiteral("orders: %1 with %2 rows").arg(m_stats.orders).arg(m_stats.orderRows));
    return true;
}

bool ShopGenerator::invoices()
{
    auto f = std::make_unique<CFattureAccessor>();
    auto r = std::make_unique<CSottoFattureAccessor>();
    if (FAILED(f->OpenRowset(m_session)) || FAILED(r->OpenRowset(m_session)))
        return fail(QStringLiteral("invoices"), f->lastError() + r->lastError());
    // One invoice per 200 items, at least five. Invoices are written even when there are no items,
    // since their rows are services.
    const int n = std::max(5, m_opt.items / 200);
    const double span = m_opt.until.value() - m_from.value();
    std::map<std::pair<int, int>, int> numbers;
    for (int i = 0; i < n; ++i) {
        // The same slicing as orders, but at midnight.
        const DateTime date(std::floor(m_from.value() + span * (i + m_rng.unit()) / n));
        const int type = m_rng.chance(0.5) ? 0 : 1;
        const auto& parties = type == 0 ? m_customers : m_suppliers;
        f->m_Numero.set(QStringLiteral("%1/%2").arg(++numbers[{type, date.year()}]).arg(date.year()));
        f->m_Data.set(date);
        if (!parties.empty()) f->m_IDCliFor.set(parties[size_t(m_rng.range(0, int(parties.size()) - 1))].key);
        else f->m_IDCliFor.setNull();
        f->m_Tipo.set(std::int16_t(type));
        f->m_CondPag.set(QStringLiteral("Bonifico 60 gg"));
        f->m_Titolo.set(type == 0 ? QStringLiteral("FATTURA") : QStringLiteral("FATTURA FORNITORE"));
        if (!insertRow(*f, &m_error) || !tick())
            return fail(QStringLiteral("invoices"), m_error);
        ++m_stats.invoices;
        const int nRows = m_rng.range(1, 5);
        for (int k = 0; k < nRows; ++k) {
            r->m_IDFattura.set(f->m_IDFattura.value);
            r->m_Descrizione.set(QString::fromUtf8(m_rng.pick(kServices)));
            r->m_Prezzo.set(roundCents(m_rng.uniform(30, 2500)));
            r->m_Iva.set(0.22);
            // Each of the two extra rates is drawn on its own, one time in five.
            if (m_rng.chance(0.2)) r->m_Inps.set(0.04); else r->m_Inps.setNull();
            if (m_rng.chance(0.2)) r->m_RitAcc.set(0.20); else r->m_RitAcc.setNull();
            r->m_Notes.setNull();
            if (!insertRow(*r, &m_error) || !tick())
                return fail(QStringLiteral("invoice rows"), m_error);
            ++m_stats.invoiceRows;
        }
    }
    report(QStringLiteral("invoices: %1 with %2 rows").arg(m_stats.invoices).arg(m_stats.invoiceRows));
    return true;
}

bool ShopGenerator::diary()
{
    auto s = std::make_unique<CScadenzeAccessor>();
    if (FAILED(s->OpenRowset(m_session)))
        return fail(QStringLiteral("diary"), s->lastError());
    // One diary entry per 500 items, at least twenty.
    const int n = std::max(20, m_opt.items / 500);
    // The span runs 60 days past the end of the period, so some entries fall after it.
    const double span = m_opt.until.value() + 60 - m_from.value();
    for (int i = 0; i < n; ++i) {
        const double day = std::floor(m_from.value() + span * m_rng.unit());
        const double start = day + m_rng.range(8, 17) / 24.0;
        const QString subject = QString::fromUtf8(m_rng.pick(kDiary));
        s->m_DataInit.set(DateTime(start));
        // Each entry lasts one to four half-hours: range(1, 4) / 48 of a day.
        s->m_DataEnd.set(DateTime(start + m_rng.range(1, 4) / 48.0));
        s->m_Oggetto.set(subject);
        s->m_Descrizione.set(subject + QStringLiteral(" - ") + QString::fromUtf8(m_rng.pick(kTowns)));
        s->m_Tipo.set(std::int16_t(m_rng.range(0, 2)));
        if (!insertRow(*s, &m_error) || !tick())
            return fail(QStringLiteral("diary"), m_error);
    }
    m_stats.diary = n;
    report(QStringLiteral("diary entries: %1").arg(n));
    return true;
}

bool ShopGenerator::totals()
{
    if (m_items.empty())
        return true;
    // The stored totals of every item, as the recomputation would write them.
    std::unordered_map<int, size_t> byKey;
    // Maps each generated item's key to its place in m_items, so the rows read back can find their
    // counters.
    byKey.reserve(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        byKey.emplace(m_items[i].key, i);
    auto a = std::make_unique<CArticoliAccessor>();
    a->setBindFoto(false);
    // The query reads from just after the first generated key up to the last one, with the photo
    // column left unbound.
    a->m_keyParam = m_items.front().key - 1;
    const QString sql = QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo > ? AND IDArticolo <= %2 ORDER BY IDArticolo")
                            .arg(a->selectList()).arg(m_items.back().key);
    if (FAILED(a->OpenRowset(m_session, sql)))
        return fail(QStringLiteral("item totals"), a->lastError());
    // A value of zero or below is stored as NULL, not as 0.
    auto positive = [](Column<double>& c, double v) { if (v > 0) c.set(v); else c.setNull(); };
    for (HRESULT hr = a->MoveFirst(); hr == S_OK; hr = a->MoveNext()) {
        const auto found = byKey.find(a->m_IDArticolo.value);
        // Rows in the key range that this run did not generate are left untouched.
        if (found == byKey.end())
            continue;
        const Item& it = m_items[found->second];
        // Example: initial stock 10, 20 brought in, 1 returned and 25 out give a stock of 6. With
        // a minimum stock of 8 the reorder quantity is 2; with a minimum of 5 it is NULL.
        const double stock = a->m_GiacInit.valueOr(0) + it.carichi + it.resi - it.scarichi;
        positive(a->m_Carichi, it.carichi);
        positive(a->m_Scarichi, it.scarichi);
        positive(a->m_Resi, it.resi);
        a->m_Giacenza.set(stock);
        positive(a->m_Riordino, a->m_ScortaMin.valueOr(0) - stock);
        positive(a->m_Ordinato, it.ordinato);
        if (it.lastMov >= 0) a->m_LastMov.set(DateTime(it.lastMov)); else a->m_LastMov.setNull();
        // Writes the changed columns of the current row. tick() counts it into the batch, so long
        // runs commit as they go.
        if (a->SetData() != S_OK)
            return fail(QStringLiteral("item totals"), a->lastError());
        if (!tick())
            return false;
    }
    report(QStringLiteral("item totals written"));
    return true;
}
