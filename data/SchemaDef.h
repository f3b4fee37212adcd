/*
 * Each VORNA_TABLE_<name> list is expanded by Schema.cpp twice: once with a column macro into a
 * constexpr ColumnDef array, and once through VORNA_TABLES, whose T(table, step) entries
 * token-paste the table name onto VORNA_TABLE_. A name in VORNA_TABLES with no matching list
 * therefore fails to compile. The order of VORNA_TABLES is the order in which createDatabaseSql
 * issues CREATE TABLE. key() returns the first Key column, so Informazioni, which has none, gets
 * nullptr. createTableSql keeps a column only when its step is below the requested version.
 */
#pragma once
// The version-21 schema, one list per table: X(column, kind, width, step).
// kind is a ColKind name; width is the TEXT(n) width (0 otherwise); step is the
// upgrade step that added the column (0: present before step 1). Columns are in
// record order. The DDL of both engines, the template database and the record
// bindings are all generated from these lists.

#define VORNA_TABLE_Informazioni(X) \
    X(Versione, Int, 0, 0)

// The only table that createDatabaseSql fills, with the fourteen kUnits rows. On PostgreSQL, Sigla
// becomes VARCHAR(5), so a unit code must fit five characters; SQLite declares it TEXT COLLATE
// NOCASE with no width.
#define VORNA_TABLE_UnMis(X) \
    X(IDUM, Key, 0, 0) \
    X(Sigla, Text, 5, 0) \
    X(Descrizione, Text, 20, 0)

// Table and columns share step 17. createTableSql at version 17 lists neither column; version 18
// lists both.
#define VORNA_TABLE_Categorie(X) \
    X(IDCategoria, Key, 0, 17) \
    X(Categoria, Text, 30, 17)

#define VORNA_TABLE_Reparti(X) \
    X(IDReparto, Key, 0, 17) \
    X(Reparto, Text, 20, 17)

#define VORNA_TABLE_Scaffali(X) \
    X(IDScaffale, Key, 0, 17) \
    X(Scaffale, Text, 20, 17)

#define VORNA_TABLE_Gruppi(X) \
    X(IDGruppo, Key, 0, 18) \
    X(Gruppo, Text, 30, 18)

// For example, createTableSql(Articoli, d, 10) keeps the ten columns IDArticolo through IncIva,
// whose steps are 0, 1, 8 and 9. Sconto and Ricarico, at step 10, are not below 10 and are
// dropped.
#define VORNA_TABLE_Articoli(X) \
    X(IDArticolo, Key, 0, 0) \
    X(Matricola, Text, 30, 0) \
    X(Descrizione, Text, 100, 0) \
    X(IDUM, Int, 0, 0) \
    X(CodBarre, Text, 30, 0) \
    X(Prezzo, Currency, 0, 0) \
    X(ScortaMin, Real, 0, 0) \
    X(Foto, Binary, 0, 1) \
    X(Iva, Real, 0, 8) \
    X(IncIva, Bit, 0, 9) \
    X(Sconto, Real, 0, 10) \
    X(Ricarico, Real, 0, 10) \
    X(Imei, Bit, 0, 13) \
    X(GiacInit, Real, 0, 14) \
    X(UnMis, Text, 5, 17) \
    X(Carichi, Real, 0, 17) \
    X(Scarichi, Real, 0, 17) \
    X(Resi, Real, 0, 17) \
    X(Giacenza, Real, 0, 17) \
    X(Riordino, Real, 0, 17) \
    X(Ordinato, Real, 0, 17) \
    X(LastMov, DateTime, 0, 17) \
    X(IDCategoria, Int, 0, 17) \
    X(IDReparto, Int, 0, 17) \
    X(IDScaffale, Int, 0, 17) \
    X(IDGruppo, Int, 0, 18) \
    X(Notes, Memo, 0, 18) \
    X(IDFornitore, Int, 0, 18) \
    X(CodForn, Text, 30, 18)

// Here CliFor is a Bit flag, while Movimenti.CliFor is Text(100). RagSoc and Codice each carry a
// plain index and, on PostgreSQL, a lower() one.
#define VORNA_TABLE_CliFor(X) \
    X(IDCliFor, Key, 0, 0) \
    X(RagSoc, Text, 100, 0) \
    X(Indirizzo, Text, 100, 0) \
    X(Comune, Text, 100, 0) \
    X(Telefono, Text, 20, 0) \
    X(Cellulare, Text, 20, 0) \
    X(EMail, Text, 50, 0) \
    X(Web, Text, 50, 0) \
    X(CodFisc, Text, 16, 0) \
    X(PartIva, Text, 30, 0) \
    X(CliFor, Bit, 0, 0) \
    X(Codice, Text, 20, 3) \
    X(Operaio, Bit, 0, 5) \
    X(Sconto, Real, 0, 10) \
    X(Notes, Memo, 0, 18) \
    X(Banca, Text, 200, 18) \
    X(IBAN, Text, 50, 18)

// The eight document-currency columns of Movimenti, Fatture and Ordini.
#define VORNA_CURRENCY_COLUMNS(X) \
    X(SimbVal, Text, 3, 18) \
    X(DecVal, SmallInt, 0, 18) \
    X(SepDecVal, Text, 1, 18) \
    X(SepMigVal, Text, 1, 18) \
    X(DecNum, SmallInt, 0, 18) \
    X(SepDecNum, Text, 1, 18) \
    X(SepMigNum, Text, 1, 18) \
    X(ValCambio, Real, 0, 18)

// The eight currency columns expand after Totale, so they sit at that point of the record order.
// The Text column CliFor at step 17 is the one that IX_Movimenti_CliFor_Data and the lower(CliFor)
// server index sort by.
#define VORNA_TABLE_Movimenti(X) \
    X(IDMovimento, Key, 0, 0) \
    X(Numero, Text, 20, 0) \
    X(Data, DateTime, 0, 0) \
    X(IDCliFor, Int, 0, 0) \
    X(Tipo, Int, 0, 0) \
    X(Causale, Text, 20, 6) \
    X(Vettore, Text, 100, 6) \
    X(Aspetto, Text, 20, 6) \
    X(Colli, Text, 10, 6) \
    X(Peso, Text, 10, 6) \
    X(Riga1SX, Text, 50, 14) \
    X(Riga1DX, Text, 50, 14) \
    X(Riga2, Text, 200, 14) \
    X(Riga3, Text, 200, 14) \
    X(Riga4, Text, 200, 14) \
    X(Riga1Min, Text, 150, 14) \
    X(Riga2Min, Text, 150, 14) \
    X(Riga3Min, Text, 150, 14) \
    X(Contabilizzato, Bit, 0, 15) \
    X(CliFor, Text, 100, 17) \
    X(Prezzo, Currency, 0, 17) \
    X(Imposta, Currency, 0, 17) \
    X(Totale, Currency, 0, 17) \
    VORNA_CURRENCY_COLUMNS(X) \
    X(Porto, Text, 20, 18) \
    X(Banca, Text, 200, 19) \
    X(IBAN, Text, 50, 19) \
    X(CondPag, Text, 30, 19) \
    X(Titolo, Text, 30, 19) \
    X(RagSocDiv, Text, 100, 19) \
    X(IndirizzoDiv, Text, 100, 19) \
    X(ComuneDiv, Text, 100, 19)

// IDArticolo, Prezzo, Iva, Sconto, IDMovimento and Qt are all copied into
// IX_SottoMovimenti_Articolo_Valori. A column added to the item sums would have to join that index
// for them to stay index-only.
#define VORNA_TABLE_SottoMovimenti(X) \
    X(IDSottoMovimento, Key, 0, 0) \
    X(IDMovimento, Int, 0, 0) \
    X(Qt, Real, 0, 0) \
    X(IDArticolo, Int, 0, 0) \
    X(IDUM, Int, 0, 0) \
    X(Prezzo, Currency, 0, 0) \
    X(Iva, Real, 0, 0) \
    X(Sconto, Real, 0, 6) \
    X(Notes, Text, 100, 10)

// CodImei has both a plain index and, on PostgreSQL only, a lower(CodImei) index.
#define VORNA_TABLE_Imei(X) \
    X(IDImei, Key, 0, 13) \
    X(IDSottoMovimento, Int, 0, 13) \
    X(CodImei, Text, 30, 13) \
    X(Scaricato, Bit, 0, 13)

// Iva here is Currency, so it is NUMERIC(19,4) on PostgreSQL, unlike the Real Iva of the item
// tables.
#define VORNA_TABLE_PrimaNota(X) \
    X(IDPrimaNota, Key, 0, 15) \
    X(Data, DateTime, 0, 15) \
    X(IDMovimento, Int, 0, 15) \
    X(Importo, Currency, 0, 15) \
    X(Iva, Currency, 0, 15) \
    X(DarAve, Bit, 0, 15)

#define VORNA_TABLE_Offerte(X) \
    X(IDOfferta, Key, 0, 11) \
    X(IDArticolo, Int, 0, 11) \
    X(DataInit, DateTime, 0, 11) \
    X(DataEnd, DateTime, 0, 11) \
    X(Attivo, Bit, 0, 11) \
    X(Sempre, Bit, 0, 11) \
    X(TreXDue, Bit, 0, 11) \
    X(DueXUno, Bit, 0, 11) \
    X(Sconto, Real, 0, 11)

// In this table the currency columns fall between IBAN and CondPag. Titolo, at step 19, is the
// last column.
#define VORNA_TABLE_Fatture(X) \
    X(IDFattura, Key, 0, 2) \
    X(Numero, Text, 20, 2) \
    X(Data, DateTime, 0, 2) \
    X(IDCliFor, Int, 0, 2) \
    X(Tipo, SmallInt, 0, 2) \
    X(Banca, Text, 200, 18) \
    X(IBAN, Text, 50, 18) \
    VORNA_CURRENCY_COLUMNS(X) \
    X(CondPag, Text, 30, 18) \
    X(Titolo, Text, 30, 19)

// IDMovimento, at step 20, is the newest column of the schema. Both partial indexes test it.
// kOldImports also reads Notes and Descrizione, so renaming any of these three breaks that
// condition text.
#define VORNA_TABLE_SottoFatture(X) \
    X(IDSottoFattura, Key, 0, 2) \
    X(IDFattura, Int, 0, 2) \
    X(Descrizione, Text, 100, 2) \
    X(Prezzo, Currency, 0, 2) \
    X(Iva, Real, 0, 2) \
    X(Inps, Real, 0, 2) \
    X(RitAcc, Real, 0, 2) \
    X(Notes, Text, 100, 10) \
    X(IDMovimento, Int, 0, 20)

// CliFor is a Bit here, and the currency block closes the record.
#define VORNA_TABLE_Ordini(X) \
    X(IDOrdine, Key, 0, 0) \
    X(Numero, Text, 20, 0) \
    X(Data, DateTime, 0, 0) \
    X(IDCliFor, Int, 0, 0) \
    X(CliFor, Bit, 0, 0) \
    X(Evaso, Bit, 0, 0) \
    VORNA_CURRENCY_COLUMNS(X)

#define VORNA_TABLE_SottoOrdini(X) \
    X(IDSottoOrdine, Key, 0, 0) \
    X(IDOrdine, Int, 0, 0) \
    X(IDArticolo, Int, 0, 0) \
    X(IDUM, Int, 0, 0) \
    X(Qt, Real, 0, 0) \
    X(Iva, Real, 0, 0) \
    X(Prezzo, Currency, 0, 0) \
    X(Notes, Text, 100, 18)

// DataInit and DataEnd each have their own index for date-range lookups.
#define VORNA_TABLE_Scadenze(X) \
    X(IDScadenza, Key, 0, 4) \
    X(DataInit, DateTime, 0, 4) \
    X(DataEnd, DateTime, 0, 4) \
    X(Oggetto, Text, 100, 4) \
    X(Descrizione, Text, 255, 4) \
    X(Tipo, SmallInt, 0, 4)

// All the timestamps, DataTotPause included, are DateTime. That makes them TIMESTAMP(0) on
// PostgreSQL and TEXT on SQLite.
#define VORNA_TABLE_Produzione(X) \
    X(IDProduzione, Key, 0, 7) \
    X(Codice, Text, 20, 7) \
    X(NumLotto, Text, 20, 7) \
    X(Descrizione, Text, 150, 7) \
    X(IDArticolo, Int, 0, 7) \
    X(Stato, SmallInt, 0, 7) \
    X(DataAvvio, DateTime, 0, 7) \
    X(DataSca, DateTime, 0, 7) \
    X(DataLastSca, DateTime, 0, 7) \
    X(DataLastPause, DateTime, 0, 7) \
    X(DataTotPause, DateTime, 0, 7)

// No foreign key is declared: createTableSql emits only each column's type. IDProduzione,
// IDArticolo and IDUM are plain integers.
#define VORNA_TABLE_ArtProd(X) \
    X(IDArtProd, Key, 0, 7) \
    X(IDProduzione, Int, 0, 7) \
    X(IDArticolo, Int, 0, 7) \
    X(IDUM, Int, 0, 7) \
    X(Qt, Real, 0, 7)

#define VORNA_TABLE_MacchProd(X) \
    X(IDMacchina, Key, 0, 7) \
    X(IDProduzione, Int, 0, 7) \
    X(Macchina, Text, 100, 7) \
    X(Programma, Text, 250, 7) \
    X(Ore, Real, 0, 7)

// IDOperaio is a plain Int. Nothing in the emitted DDL ties it to CliFor rows flagged Operaio.
#define VORNA_TABLE_OpeProd(X) \
    X(IDOpeProd, Key, 0, 7) \
    X(IDProduzione, Int, 0, 7) \
    X(IDOperaio, Int, 0, 7) \
    X(Operazione, Text, 50, 7) \
    X(Ore, Real, 0, 7)

// T(table, step that created it)
#define VORNA_TABLES(T) \
    T(Informazioni, 0) \
    T(UnMis, 0) \
    T(Categorie, 17) \
    T(Reparti, 17) \
    T(Scaffali, 17) \
    T(Gruppi, 18) \
    T(Articoli, 0) \
    T(CliFor, 0) \
    T(Movimenti, 0) \
    T(SottoMovimenti, 0) \
    T(Imei, 13) \
    T(PrimaNota, 15) \
    T(Offerte, 11) \
    T(Fatture, 2) \
    T(SottoFatture, 2) \
    T(Ordini, 0) \
    T(SottoOrdini, 0) \
    T(Scadenze, 4) \
    T(Produzione, 7) \
    T(ArtProd, 7) \
    T(MacchProd, 7) \
    T(OpeProd, 7)
