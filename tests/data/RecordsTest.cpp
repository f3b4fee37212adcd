/*
 * Tests the table record accessors in two stages: first each concrete record's bindings are
 * checked against the schema, then, once per database engine, rows are opened, inserted, updated
 * and re-read through the records. A record is opened on the fixture's session with OpenRowset,
 * either with its default key query, which is driven by m_keyParam, or with a caller statement. It
 * is then stepped with MoveFirst and MoveNext; Insert and SetData write the bound buffers, and
 * GetData reloads them. Each field holds a value, a length and a status, and the status alone
 * decides whether NULL is written. Outcomes are checked against direct SQL run through the
 * fixture's exec and scalar helpers.
 */
#include "DbFixture.h"
#include "QueryRecords.h"
#include "TableRecords.h"

using records::BufferType;
using schema::ColKind;

namespace {

// Pairs a table name with a default-constructed record of type R, held through its TableRecord
// base so that records of every type can share one list.
template <class R>
std::pair<const char*, std::unique_ptr<TableRecord>> make(const char* table)
{
    return {table, std::make_unique<R>()};
}

// Builds one entry per record type. Scadenze and Movimenti each appear twice because their range
// and list records bind the same table as the plain record.
std::vector<std::pair<const char*, std::unique_ptr<TableRecord>>> everyTableRecord()
{
    std::vector<std::pair<const char*, std::unique_ptr<TableRecord>>> v;
    v.push_back(make<CScadenzeAccessor>("Scadenze"));
    v.push_back(make<CScadenzeRangeAccessor>("Scadenze"));
    v.push_back(make<CCliForAccessor>("CliFor"));
    v.push_back(make<CUnMisAccessor>("UnMis"));
    v.push_back(make<CArticoliAccessor>("Articoli"));
    v.push_back(make<CCategorieAccessor>("Categorie"));
    v.push_back(make<CRepartiAccessor>("Reparti"));
    v.push_back(make<CScaffaliAccessor>("Scaffali"));
    v.push_back(make<CGruppiAccessor>("Gruppi"));
    v.push_back(make<CMovimentiAccessor>("Movimenti"));
    v.push_back(make<CMovimentiListAccessor>("Movimenti"));
    v.push_back(make<CSottoMovimentiAccessor>("SottoMovimenti"));
    v.push_back(make<CPrimaNotaAccessor>("PrimaNota"));
    v.push_back(make<COfferteAccessor>("Offerte"));
    v.push_back(make<COrdiniAccessor>("Ordini"));
    v.push_back(make<CSottoOrdiniAccessor>("SottoOrdini"));
    v.push_back(make<CFattureAccessor>("Fatture"));
    v.push_back(make<CSottoFattureAccessor>("SottoFatture"));
    v.push_back(make<CImeiAccessor>("Imei"));
    return v;
}

// Gives the buffer type a binding of column c must use. The coverage test compares each binding's
// actual type against this result.
BufferType expectedBuffer(const schema::ColumnDef& c)
{
    const QLatin1String n(c.name);
    switch (c.kind) {
    case ColKind::Key: case ColKind::Int: return BufferType::I4;
    // SmallInt columns bind 2-byte buffers, except DecVal and DecNum, which bind 4 bytes. The
    // static_assert on m_DecVal further down pins the same widening at compile time.
    case ColKind::SmallInt: return n == QLatin1String("DecVal") || n == QLatin1String("DecNum") ? BufferType::I4 : BufferType::I2;
    case ColKind::Bit: return BufferType::I2;
    case ColKind::Real: return BufferType::R8;
    case ColKind::Currency: return BufferType::CY;
    case ColKind::DateTime: return BufferType::DT;
    case ColKind::Text: case ColKind::Memo: return BufferType::Text;
    case ColKind::Binary: return BufferType::Bytes;
    }
    // Reached only if kind holds a value outside the enumerators handled above.
    return BufferType::I4;
}

}

// For every record, checks four things: its table() is the schema's own TableDef object, its
// bindings follow the table's columns one for one in order, each binding's name, kind, buffer type
// and width match its column, and every keyed table outside the exempt ones has a record.
TEST(TableRecordSchema, EveryRecordBindsItsTableColumnByColumn)
{
    // Collects the tables seen in the first loop so the second loop can find schema tables that no
    // record covers.
    std::set<QString> covered;
    for (const auto& [tableName, rec] : everyTableRecord()) {
        SCOPED_TRACE(tableName);
        const schema::TableDef* t = schema::table(tableName);
        ASSERT_TRUE(t);
        EXPECT_EQ(&rec->table(), t);
        const auto& b = rec->bindings();
        ASSERT_EQ(b.size(), t->columns.size());
        for (size_t i = 0; i < b.size(); ++i) {
            const auto& c = t->columns[i];
            EXPECT_STREQ(b[i].name, c.name);
            EXPECT_EQ(b[i].kind, c.kind);
            EXPECT_EQ(b[i].type, expectedBuffer(c)) << c.name;
            // Memo and Binary bindings take the schema-wide caps kMemoMaxChars and kBinaryMaxBytes
            // instead of the column's own width.
            const int width = c.kind == ColKind::Memo ? schema::kMemoMaxChars
                              : c.kind == ColKind::Binary ? schema::kBinaryMaxBytes : c.width;
            EXPECT_EQ(b[i].width, width) << c.name;
        }
        // The key binding must come first. The GetData(0) calls in the tests below rely on this to
        // read back only the key.
        EXPECT_EQ(b.front().kind, ColKind::Key);   // accessor 0
        covered.insert(QLatin1String(tableName));
    }
    // Every table with a key has its record; only the version row and the
    // production tables, which nothing reads, go without.
    for (const auto& t : schema::tables()) {
        const QString n = QLatin1String(t.name);
        if (t.key() && t.step != 7) {
            EXPECT_TRUE(covered.count(n)) << n.toStdString();
        }
    }
    // These pin the C++ value types at compile time, so a change to a buffer type breaks the build
    // rather than a query. DecVal is int32 despite being SmallInt, and Prezzo and Foto hold Money
    // and QByteArray.
    static_assert(std::is_same_v<decltype(CMovimentiAccessor::m_DecVal.value), std::int32_t>);
    static_assert(std::is_same_v<decltype(CMovimentiAccessor::m_Contabilizzato.value), std::int16_t>);
    static_assert(std::is_same_v<decltype(CScadenzeAccessor::m_Tipo.value), std::int16_t>);
    static_assert(std::is_same_v<decltype(CArticoliAccessor::m_Prezzo.value), Money>);
    static_assert(std::is_same_v<decltype(CArticoliAccessor::m_Foto.value), QByteArray>);
}

class TableRecordTest : public EngineTest {
protected:
    // Inserts a party through a fresh CCliForAccessor and returns the key the database generated,
    // read back with GetData(0). It uses EXPECT rather than ASSERT, so after a failure it still
    // returns whatever the key buffer holds.
    int newParty(const QString& name, const QString& code = QString())
    {
        auto r = std::make_unique<CCliForAccessor>();
        EXPECT_EQ(r->OpenRowset(m_session), S_OK);
        r->m_RagSoc.set(name);
        if (!code.isEmpty())
            r->m_Codice.set(code);
        r->m_CliFor.set(1);
        r->m_Operaio.set(0);
        EXPECT_EQ(r->Insert(), S_OK) << r->lastError().toStdString();
        EXPECT_EQ(r->GetData(0), S_OK);
        return r->m_IDCliFor.value;
    }
};

// A key with no row still opens the rowset successfully. With no current row, SetData has no row
// to update and returns DB_E_BADROWHANDLE.
TEST_P(TableRecordTest, AKeyNoRowHasOpensWithoutARow)
{
    CUnMisAccessor r;
    r.m_keyParam = 987654;
    ASSERT_EQ(r.OpenRowset(m_session), S_OK) << r.lastError().toStdString();
    EXPECT_EQ(r.MoveFirst(), DB_S_ENDOFROWSET);
    EXPECT_EQ(r.SetData(), DB_E_BADROWHANDLE);   // nothing to update
    // Key 1 is a unit the fixture's database already holds, so it yields exactly one row.
    r.m_keyParam = 1;
    ASSERT_EQ(r.OpenRowset(m_session), S_OK);
    ASSERT_EQ(r.MoveFirst(), S_OK);
    EXPECT_EQ(r.m_Sigla.value, QStringLiteral("pcs"));
    // length is a byte count, two per character: "pcs" gives 6.
    EXPECT_EQ(r.m_Sigla.length, 6);
    EXPECT_EQ(r.MoveNext(), DB_S_ENDOFROWSET);
}

// Insert ignores whatever the key buffer held. Only GetData(0) fills the key, and the value it
// reads is the one the database assigned.
TEST_P(TableRecordTest, InsertReadsBackTheGeneratedKeyWhateverTheKeyBufferHeld)
{
    exec("INSERT INTO CliFor (RagSoc) VALUES ('first')");   // the database's keys start past 1
    auto r = std::make_unique<CCliForAccessor>();
    r->m_keyParam = 0;
    ASSERT_EQ(r->OpenRowset(m_session), S_OK);
    EXPECT_EQ(r->MoveFirst(), DB_S_ENDOFROWSET);
    std::vector<int> keys;
    for (const char* name : {"Rossi Mario", "Bianchi S.r.l."}) {
        r->m_IDCliFor.set(777);   // ignored
        r->m_RagSoc.set(QString::fromUtf8(name));
        r->m_CliFor.set(1);
        ASSERT_EQ(r->Insert(), S_OK) << r->lastError().toStdString();
        // The -5 proves that the key read next comes from GetData and is not left over in the
        // buffer.
        r->m_IDCliFor.set(-5);
        ASSERT_EQ(r->GetData(0), S_OK);
        keys.push_back(r->m_IDCliFor.value);
    }
    EXPECT_EQ(keys[0], scalar("SELECT IDCliFor FROM CliFor WHERE RagSoc = 'Rossi Mario'").toInt());
    EXPECT_EQ(keys[1], scalar("SELECT IDCliFor FROM CliFor WHERE RagSoc = 'Bianchi S.r.l.'").toInt());
    EXPECT_GT(keys[1], keys[0]);
    // The inserted row is current: SetData writes it.
    r->m_Codice.set("B01");
    ASSERT_EQ(r->SetData(), S_OK);
    EXPECT_EQ(scalar("SELECT Codice FROM CliFor WHERE IDCliFor = ?", {keys[1]}).toString(), QStringLiteral("B01"));
    // Three rows means the exec row plus the two inserts: the SetData above updated an existing
    // row instead of adding one.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CliFor").toInt(), 3);
}

TEST_P(TableRecordTest, EveryTypeRoundTripsAndNullIsWrittenByStatus)
{
    auto w = std::make_unique<CArticoliAccessor>();
    ASSERT_EQ(w->OpenRowset(m_session), S_OK);
    const QByteArray photo("\xff\xd8\xff\xe0 jpeg bytes \x00\x01", 18);
    // 5000 characters plus one character outside Latin-1 check that a Memo value round-trips
    // beyond any Text width and beyond single-byte text.
    const QString notes = QString(5000, u'n') + QStringLiteral("€");
    w->m_Matricola.set("A-001");
    w->m_Descrizione.set(QStringLiteral("Caffè macinato 250 g"));
    w->m_IDUM.set(1);
    w->m_CodBarre.set("8001234567893");
    w->m_Prezzo.set(Money::fromUnits(123456789));   // 12345.6789
    w->m_ScortaMin.set(2.5);
    w->m_Foto.set(photo);
    w->m_Iva.set(0.22);
    w->m_IncIva.set(1);
    // A leap day with seconds checks that the date and time survive the round trip intact.
    w->m_LastMov.set(DateTime(2024, 2, 29, 13, 45, 7));
    w->m_Notes.set(notes);
    w->m_UnMis.set("pcs");
    ASSERT_EQ(w->Insert(), S_OK) << w->lastError().toStdString();
    ASSERT_EQ(w->GetData(0), S_OK);
    const int id = w->m_IDArticolo.value;
    // The writer is closed before a second record reopens the row by its key.
    w->Close();

    auto r = std::make_unique<CArticoliAccessor>();
    r->m_keyParam = id;
    ASSERT_EQ(r->OpenRowset(m_session), S_OK);
    ASSERT_EQ(r->MoveFirst(), S_OK);
    EXPECT_EQ(r->m_IDArticolo.value, id);
    EXPECT_EQ(r->m_Descrizione.value, QStringLiteral("Caffè macinato 250 g"));
    // The description is 20 characters, stored at two bytes each, which gives a length of 40.
    EXPECT_EQ(r->m_Descrizione.length, 40);
    EXPECT_EQ(r->m_Prezzo.value, Money::fromUnits(123456789));
    EXPECT_DOUBLE_EQ(r->m_ScortaMin.value, 2.5);
    EXPECT_EQ(r->m_Foto.value, photo);
    EXPECT_EQ(r->m_Foto.length, 18);
    EXPECT_EQ(r->m_IncIva.value, 1);
    EXPECT_EQ(r->m_LastMov.value, DateTime(2024, 2, 29, 13, 45, 7));
    EXPECT_EQ(r->m_Notes.value, notes);
    // Columns never set on insert read back with NULL status.
    EXPECT_TRUE(r->m_Sconto.isNull());
    EXPECT_TRUE(r->m_IDCategoria.isNull());
    EXPECT_EQ(r->m_Sconto.status, DBSTATUS_S_ISNULL);
    EXPECT_EQ(r->m_Prezzo.status, DBSTATUS_S_OK);

    // Status 3 writes NULL whatever the buffer still holds; the rest stays.
    r->m_CodBarre.status = DBSTATUS_S_ISNULL;
    r->m_LastMov.setNull();
    r->m_Prezzo.setNull();
    r->m_Foto.setNull();
    // The buffer still holds the old text. Only the status makes the write store NULL.
    EXPECT_EQ(r->m_CodBarre.value, QStringLiteral("8001234567893"));
    ASSERT_EQ(r->SetData(), S_OK) << r->lastError().toStdString();
    EXPECT_TRUE(scalar("SELECT CodBarre FROM Articoli WHERE IDArticolo = ?", {id}).isNull());
    EXPECT_TRUE(scalar("SELECT LastMov FROM Articoli WHERE IDArticolo = ?", {id}).isNull());
    EXPECT_TRUE(scalar("SELECT Prezzo FROM Articoli WHERE IDArticolo = ?", {id}).isNull());
    EXPECT_TRUE(scalar("SELECT Foto FROM Articoli WHERE IDArticolo = ?", {id}).isNull());
    EXPECT_EQ(scalar("SELECT Matricola FROM Articoli WHERE IDArticolo = ?", {id}).toString(), QStringLiteral("A-001"));
    // After the write the buffers are the row: GetData keeps them.
    ASSERT_EQ(r->GetData(1), S_OK);
    EXPECT_TRUE(r->m_CodBarre.isNull());
    EXPECT_EQ(r->m_Matricola.value, QStringLiteral("A-001"));
    // Unwritten changes are undone by a refetch.
    ASSERT_EQ(r->MoveFirst(), S_OK);
    r->m_Matricola.set("changed");
    ASSERT_EQ(r->GetData(1), S_OK);
    EXPECT_EQ(r->m_Matricola.value, QStringLiteral("A-001"));
}

// Text longer than its column is cut silently: 21 nines store as 20, and ",." stores as ",".
// Binary data over kBinaryMaxBytes is refused with DB_E_DATAOVERFLOW and adds no row, while
// exactly kBinaryMaxBytes is accepted.
TEST_P(TableRecordTest, TextIsCutToItsColumnAndOversizedBytesAreRefused)
{
    auto r = std::make_unique<CMovimentiAccessor>();
    ASSERT_EQ(r->OpenRowset(m_session), S_OK);
    r->m_Numero.set(QString(21, u'9'));   // TEXT(20)
    r->m_Tipo.set(0);
    r->m_SepDecVal.set(",.");              // TEXT(1)
    ASSERT_EQ(r->Insert(), S_OK) << r->lastError().toStdString();
    EXPECT_EQ(scalar("SELECT Numero FROM Movimenti").toString(), QString(20, u'9'));
    EXPECT_EQ(scalar("SELECT SepDecVal FROM Movimenti").toString(), QStringLiteral(","));

    auto a = std::make_unique<CArticoliAccessor>();
    ASSERT_EQ(a->OpenRowset(m_session), S_OK);
    a->m_Matricola.set("BIG");
    a->m_Foto.set(QByteArray(schema::kBinaryMaxBytes + 1, 'x'));
    EXPECT_EQ(a->Insert(), DB_E_DATAOVERFLOW);
    // The refused insert left no partial row behind.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Articoli").toInt(), 0);
    a->m_Foto.set(QByteArray(schema::kBinaryMaxBytes, 'x'));
    EXPECT_EQ(a->Insert(), S_OK) << a->lastError().toStdString();
}

// An amount that left the type (an overflowing product) is refused by both
// ways of writing, never stored as NULL, which every total counts as zero.
TEST_P(TableRecordTest, AnInvalidAmountIsRefusedNotStoredAsNull)
{
    // 1e12 times 1e9 is 1e21, which lies outside Money's range, so the product comes back with
    // Invalid status instead of a value.
    const Money overflowed = MultiplyCurrency(Money::fromDouble(1e12), 1e9);
    ASSERT_EQ(overflowed.status(), Money::Status::Invalid);
    auto a = std::make_unique<CArticoliAccessor>();
    ASSERT_EQ(a->OpenRowset(m_session), S_OK);
    a->m_Matricola.set("BIG");
    a->m_Prezzo.set(overflowed);
    EXPECT_EQ(a->Insert(), DB_E_DATAOVERFLOW);
    // The same record, with its amount set to NULL, can insert once the invalid value is gone.
    a->m_Prezzo.setNull();
    EXPECT_EQ(a->Insert(), S_OK) << a->lastError().toStdString();

    Command c(m_session);
    // Both parameter forms refuse the invalid amount, including MoneyOrNull, which does not fall
    // back to NULL here.
    for (const SqlParam& p : {SqlParam(overflowed), MoneyOrNull(overflowed)}) {
        EXPECT_FALSE(c.execute(QStringLiteral("UPDATE Articoli SET Prezzo = ?"), {p}));
        EXPECT_FALSE(c.lastError().isEmpty());
    }
    EXPECT_TRUE(c.execute(QStringLiteral("UPDATE Articoli SET Prezzo = ?"), {MoneyOrNull(Money::null())}));
    // Only the row inserted above exists, so a count of 1 shows the UPDATE carrying
    // MoneyOrNull(Money::null()) wrote NULL to it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Articoli WHERE Prezzo IS NULL").toInt(), 1);
}

// A caller statement must return every bound column. If it does not, OpenRowset fails with
// DB_E_BADCOLUMNID, the record stays closed, lastError is set, and stepping returns E_UNEXPECTED.
TEST_P(TableRecordTest, ACallerStatementMustReturnEveryBoundColumn)
{
    newParty("Verdi");
    auto r = std::make_unique<CCliForAccessor>();
    EXPECT_EQ(r->OpenRowset(m_session, "SELECT IDCliFor, RagSoc FROM CliFor WHERE IDCliFor > ?"), DB_E_BADCOLUMNID);
    EXPECT_FALSE(r->isOpen());
    EXPECT_FALSE(r->lastError().isEmpty());
    EXPECT_EQ(r->MoveFirst(), E_UNEXPECTED);
    EXPECT_TRUE(FAILED(r->OpenRowset(m_session, "SELECT * FROM NoSuchTable WHERE IDCliFor > ?")));
    // By name: any column order serves; extra parameters follow the key parameter.
    const QString reversed = QStringLiteral(
        "SELECT IBAN, Banca, Notes, Sconto, Operaio, Codice, CliFor, PartIva, CodFisc, Web, EMail, Cellulare, "
        "Telefono, Comune, Indirizzo, RagSoc, IDCliFor FROM CliFor WHERE IDCliFor > ? AND RagSoc LIKE ? ORDER BY RagSoc");
    // Key 0 with "IDCliFor > ?" matches every party, so the RagSoc filter alone selects the row.
    r->m_keyParam = 0;
    ASSERT_EQ(r->OpenRowset(m_session, reversed, {"Ver%"}), S_OK) << r->lastError().toStdString();
    ASSERT_EQ(r->MoveFirst(), S_OK);
    EXPECT_EQ(r->m_RagSoc.value, QStringLiteral("Verdi"));
    // More markers than parameters is refused before the database sees it.
    EXPECT_EQ(r->OpenRowset(m_session, "SELECT * FROM CliFor WHERE IDCliFor > ? AND Codice = ?"), E_INVALIDARG);
}

// With the photo unbound, selectList omits Foto. Reads then leave m_Foto NULL, and SetData writes
// the other columns without touching the stored photo.
TEST_P(TableRecordTest, AListWithoutThePhotoNeitherReadsNorWritesIt)
{
    exec("INSERT INTO Articoli (Matricola, Descrizione, Foto) VALUES ('P1', 'Con foto', ?)", {QByteArray("JPEGDATA")});
    exec("INSERT INTO Articoli (Matricola, Descrizione) VALUES ('P2', 'Senza foto')");
    auto r = std::make_unique<CArticoliAccessor>();
    r->setBindFoto(false);
    EXPECT_FALSE(r->selectList().contains(QStringLiteral("Foto")));
    ASSERT_EQ(r->OpenRowset(m_session, "SELECT " + r->selectList() + " FROM Articoli WHERE IDArticolo > ? ORDER BY Descrizione"), S_OK)
        << r->lastError().toStdString();
    // The bound set can only change while the record is closed.
    EXPECT_FALSE(r->setColumnBound("Foto", true));   // not while open
    int rows = 0;
    for (HRESULT hr = r->MoveFirst(); hr == S_OK; hr = r->MoveNext()) {
        ++rows;
        EXPECT_TRUE(r->m_Foto.isNull());
        r->m_Giacenza.set(5);
        ASSERT_EQ(r->SetData(), S_OK) << r->lastError().toStdString();
    }
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(scalar("SELECT Foto FROM Articoli WHERE Matricola = 'P1'").toByteArray(), QByteArray("JPEGDATA"));
    // Both rows got Giacenza 5 through SetData, which gives a sum of 10.
    EXPECT_EQ(scalar("SELECT SUM(Giacenza) FROM Articoli").toDouble(), 10.0);
    // The default statement leaves the photo out too.
    r->Close();
    r->m_keyParam = scalar("SELECT IDArticolo FROM Articoli WHERE Matricola = 'P1'").toInt();
    ASSERT_EQ(r->OpenRowset(m_session), S_OK);
    ASSERT_EQ(r->MoveFirst(), S_OK);
    EXPECT_TRUE(r->m_Foto.isNull());
    // Any other column missing still fails.
    r->Close();
    // Drops Descrizione from the middle of the select list. This relies on the list carrying it
    // between other columns, each followed by ", ".
    const QString noDescription = r->selectList().replace(QStringLiteral(", Descrizione,"), QStringLiteral(","));
    EXPECT_EQ(r->OpenRowset(m_session, "SELECT " + noDescription + " FROM Articoli WHERE IDArticolo > ?"), DB_E_BADCOLUMNID);
}

// A read that is still stepping through rows must survive the end of a transaction. The rows
// opened in each round stay readable after commit and after abort.
TEST_P(TableRecordTest, RowsStayReadableAfterACommitOrAnAbort)
{
    // Enough rows to span many pages, so the read is still stepping when the
    // transaction ends.
    constexpr int kParties = 400;
    {
        TransactionGuard g(m_session);
        for (int i = 0; i < kParties; ++i)
            newParty(QStringLiteral("Party %1 ").arg(i) + QString(80, u'x'));
        ASSERT_TRUE(g.commit());
    }
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "abort");
        TransactionGuard g(m_session);
        ASSERT_TRUE(g.owns());
        auto r = std::make_unique<CCliForAccessor>();
        ASSERT_EQ(r->OpenRowset(m_session, "SELECT * FROM CliFor WHERE IDCliFor > ? ORDER BY IDCliFor"), S_OK);
        ASSERT_EQ(r->MoveFirst(), S_OK);
        r->m_Sconto.set(0.1);
        ASSERT_EQ(r->SetData(), S_OK);
        if (commit)
            ASSERT_TRUE(g.commit());
        else
            g.abort();
        // Starts at 1 because MoveFirst already landed on the first row.
        int rows = 1;
        while (r->MoveNext() == S_OK) {
            EXPECT_TRUE(r->m_RagSoc.value.startsWith(QStringLiteral("Party"))) << r->lastError().toStdString();
            ++rows;
        }
        EXPECT_EQ(rows, kParties);
        ASSERT_EQ(r->MoveFirst(), S_OK);
        // Ordered by IDCliFor, so the first party comes first. The trailing space keeps "Party 10"
        // or "Party 100" from matching.
        EXPECT_TRUE(r->m_RagSoc.value.startsWith(QStringLiteral("Party 0 ")));
    }
    // Both rounds updated the same first row, and the committed round left its Sconto at 0.1, so
    // exactly one row matches.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CliFor WHERE Sconto > 0").toInt(), 1);
}

TEST_P(TableRecordTest, TheMovementListTakesTwoDatesAndTheDiaryRangeIsReadOnly)
{
    // Movements are dated 3, 10 and 20 May at 09:00.
    for (int d : {3, 10, 20}) {
        auto m = std::make_unique<CMovimentiAccessor>();
        ASSERT_EQ(m->OpenRowset(m_session), S_OK);
        m->m_Numero.set(QStringLiteral("%1/2024").arg(d));
        m->m_Data.set(DateTime(2024, 5, d, 9, 0, 0));
        m->m_Tipo.set(1);
        ASSERT_EQ(m->Insert(), S_OK);
    }
    auto l = std::make_unique<CMovimentiListAccessor>();
    l->m_dataFrom = DateTime(2024, 5, 3);
    // Ending at 23:59:59 takes in the 09:00 movement on the 10th. The one on the 20th falls
    // outside the range.
    l->m_dataTo = DateTime(2024, 5, 10, 23, 59, 59);
    ASSERT_EQ(l->OpenRowset(m_session), S_OK) << l->lastError().toStdString();
    QStringList numbers;
    for (HRESULT hr = l->MoveFirst(); hr == S_OK; hr = l->MoveNext())
        numbers << l->m_Numero.value;
    // Checks both membership and the order in which the list returns its rows.
    EXPECT_EQ(numbers, QStringList({"10/2024", "3/2024"}));
    ASSERT_EQ(l->MoveFirst(), S_OK);
    l->m_Contabilizzato.set(1);
    EXPECT_EQ(l->SetData(), S_OK);   // updatable like the others

    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Visita', 'Cliente', 0)",
         {DateTime(2024, 6, 1, 9, 0, 0), DateTime(2024, 6, 1, 10, 0, 0)});
    exec("INSERT INTO Scadenze (DataInit, DataEnd, Oggetto, Descrizione, Tipo) VALUES (?, ?, 'Giorno dopo', 'x', 1)",
         {DateTime(2024, 6, 2, 9, 0, 0), DateTime(2024, 6, 2, 10, 0, 0)});
    // The range covers only 1 June, so the 2 June row is excluded. The range record is read-only:
    // SetData and Insert return DB_E_NOTSUPPORTED.
    auto s = std::make_unique<CScadenzeRangeAccessor>();
    s->m_dataInit = DateTime(2024, 6, 1, 0, 0, 0);
    s->m_dataEnd = DateTime(2024, 6, 1, 23, 59, 59);
    ASSERT_EQ(s->OpenRowset(m_session), S_OK);
    ASSERT_EQ(s->MoveFirst(), S_OK);
    EXPECT_EQ(s->m_Oggetto.value, QStringLiteral("Visita"));
    EXPECT_EQ(s->m_Tipo.value, 0);
    EXPECT_EQ(s->MoveNext(), DB_S_ENDOFROWSET);
    ASSERT_EQ(s->MoveFirst(), S_OK);
    EXPECT_EQ(s->SetData(), DB_E_NOTSUPPORTED);
    EXPECT_EQ(s->Insert(), DB_E_NOTSUPPORTED);
}

// TEST_P cases run only once instantiated. This macro supplies their parameters.
VORNA_INSTANTIATE_ENGINES(TableRecordTest);
