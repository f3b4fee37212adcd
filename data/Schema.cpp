#include "Schema.h"
#include "SchemaDef.h"

namespace schema {
namespace {

#define VORNA_COL(name, kind, width, step) ColumnDef{#name, ColKind::kind, width, step},
#define VORNA_COLUMN_ARRAY(table, step) \
    constexpr ColumnDef k##table##Columns[] = { VORNA_TABLE_##table(VORNA_COL) };
VORNA_TABLES(VORNA_COLUMN_ARRAY)
#undef VORNA_COLUMN_ARRAY
#undef VORNA_COL

#define VORNA_TABLE_ENTRY(table, step) TableDef{#table, step, k##table##Columns},
const TableDef kTables[] = { VORNA_TABLES(VORNA_TABLE_ENTRY) };
#undef VORNA_TABLE_ENTRY

// Every column a lookup, a join or a per-item sum goes through.
const IndexDef kIndexes[] = {
    {"IX_Articoli_Matricola", "Articoli", {"Matricola"}, false},
    {"IX_Articoli_CodBarre", "Articoli", {"CodBarre"}, false},
    {"IX_Articoli_CodForn", "Articoli", {"CodForn"}, false},
    {"IX_Articoli_Descrizione", "Articoli", {"Descrizione"}, false},
    {"IX_Articoli_IDFornitore", "Articoli", {"IDFornitore"}, false},
    {"IX_Articoli_IDCategoria", "Articoli", {"IDCategoria"}, false},
    {"IX_CliFor_RagSoc", "CliFor", {"RagSoc"}, false},
    {"IX_CliFor_Codice", "CliFor", {"Codice"}, false},
    {"IX_Movimenti_Data", "Movimenti", {"Data"}, false},
    {"IX_Movimenti_Tipo_Data", "Movimenti", {"Tipo", "Data"}, false},
    {"IX_Movimenti_IDCliFor", "Movimenti", {"IDCliFor"}, false},
    // The movements list by customer/supplier, then date, read from the index
    // alone (the server sorts by lower(CliFor), which this does not serve).
    {"IX_Movimenti_CliFor_Data", "Movimenti", {"CliFor", "Data"}, false, false, true},
    // The same list on the server, in the order its statement asks for.
    {"IX_Movimenti_CliFor_Lower_Data", "Movimenti", {"CliFor", "Data", "IDMovimento"}, false, false, false,
     "lower(CliFor) NULLS FIRST, Data DESC NULLS LAST, IDMovimento"},
    // A movement's date and type without its long row: the values of every
    // item read them once per movement row.
    {"IX_Movimenti_IDMovimento_Data_Tipo", "Movimenti", {"IDMovimento", "Data", "Tipo"}, false},
    // Covers an item's sums (stock totals, values): its rows are read from the
    // index alone, already in the order the values group them.
    {"IX_SottoMovimenti_Articolo_Valori", "SottoMovimenti", {"IDArticolo", "Prezzo", "Iva", "Sconto", "IDMovimento", "Qt"},
     false},
    {"IX_SottoMovimenti_IDMovimento", "SottoMovimenti", {"IDMovimento"}, false},
    {"IX_Imei_IDSottoMovimento", "Imei", {"IDSottoMovimento"}, false},
    // Every serial code entered is checked against the codes already stored.
    {"IX_Imei_CodImei", "Imei", {"CodImei"}, false},
    {"IX_PrimaNota_IDMovimento", "PrimaNota", {"IDMovimento"}, false},
    {"IX_PrimaNota_Data", "PrimaNota", {"Data"}, false},
    {"IX_Offerte_IDArticolo", "Offerte", {"IDArticolo"}, false},
    {"IX_Fatture_Data", "Fatture", {"Data"}, false},
    {"IX_Fatture_IDCliFor", "Fatture", {"IDCliFor"}, false},
    {"IX_SottoFatture_IDFattura", "SottoFatture", {"IDFattura"}, false},
    // Whether a sale is billed: the rows an import made from it (most rows
    // keep no sale, and a look-up of those goes by the index below).
    {"IX_SottoFatture_IDMovimento", "SottoFatture", {"IDMovimento"}, false, false, false, nullptr,
     "IDMovimento IS NOT NULL"},
    // The few rows imported before they kept their sale's key, by invoice.
    {"IX_SottoFatture_OldImports", "SottoFatture", {"IDFattura"}, false, false, false, nullptr, kOldImports},
    {"IX_Ordini_Data", "Ordini", {"Data"}, false},
    {"IX_Ordini_IDCliFor", "Ordini", {"IDCliFor"}, false},
    {"IX_SottoOrdini_IDArticolo", "SottoOrdini", {"IDArticolo"}, false},
    {"IX_SottoOrdini_IDOrdine", "SottoOrdini", {"IDOrdine"}, false},
    {"IX_Scadenze_DataInit", "Scadenze", {"DataInit"}, false},
    {"IX_Scadenze_DataEnd", "Scadenze", {"DataEnd"}, false},
    {"IX_UnMis_Sigla", "UnMis", {"Sigla"}, false},
    // Codes and names looked up without regard to case on the server.
    {"IX_Articoli_Matricola_Lower", "Articoli", {"Matricola"}, false, true},
    {"IX_Articoli_CodBarre_Lower", "Articoli", {"CodBarre"}, false, true},
    {"IX_Articoli_CodForn_Lower", "Articoli", {"CodForn"}, false, true},
    {"IX_Articoli_Descrizione_Lower", "Articoli", {"Descrizione"}, false, true},
    {"IX_CliFor_Codice_Lower", "CliFor", {"Codice"}, false, true},
    {"IX_CliFor_RagSoc_Lower", "CliFor", {"RagSoc"}, false, true},
    {"IX_UnMis_Sigla_Lower", "UnMis", {"Sigla"}, false, true},
    {"IX_Categorie_Categoria_Lower", "Categorie", {"Categoria"}, false, true},
    {"IX_Reparti_Reparto_Lower", "Reparti", {"Reparto"}, false, true},
    {"IX_Scaffali_Scaffale_Lower", "Scaffali", {"Scaffale"}, false, true},
    {"IX_Gruppi_Gruppo_Lower", "Gruppi", {"Gruppo"}, false, true},
    {"IX_Imei_CodImei_Lower", "Imei", {"CodImei"}, false, true},
};

const UnitDef kUnits[] = {
    {"pcs", "Pieces"},
    {"kg", "Kilograms"},
    {"g", "Grams"},
    {"t", "Tonnes"},
    {"m", "Metres"},
    {"cm", "Centimetres"},
    {"m2", "Square metres"},
    {"m3", "Cubic metres"},
    {"l", "Litres"},
    {"ml", "Millilitres"},
    {"box", "Boxes"},
    {"pack", "Packs"},
    {"pair", "Pairs"},
    {"h", "Hours"},
};
}

const ColumnDef* TableDef::key() const
{
    for (const auto& c : columns)
        if (c.kind == ColKind::Key)
            return &c;
    return nullptr;
}

const ColumnDef* TableDef::column(const QString& n) const
{
    for (const auto& c : columns)
        if (n.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

std::span<const TableDef> tables() { return kTables; }
std::span<const IndexDef> indexes() { return kIndexes; }
QStringList retiredIndexes() { return {QStringLiteral("IX_SottoMovimenti_IDArticolo")}; }
std::span<const UnitDef> defaultUnits() { return kUnits; }

const TableDef* table(const QString& name)
{
    for (const auto& t : kTables)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QString columnType(const ColumnDef& c, Dialect d)
{
    const bool pg = d == Dialect::PostgreSQL;
    switch (c.kind) {
    case ColKind::Key:
        return pg ? QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColKind::Int: return QStringLiteral("INTEGER");
    case ColKind::SmallInt:
    case ColKind::Bit: return pg ? QStringLiteral("SMALLINT") : QStringLiteral("INTEGER");
    case ColKind::Real: return pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    case ColKind::Currency: return pg ? QStringLiteral("NUMERIC(19,4)") : QStringLiteral("REAL");
    case ColKind::DateTime: return pg ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("TEXT");
    case ColKind::Text:
        return pg ? QStringLiteral("VARCHAR(%1)").arg(c.width) : QStringLiteral("TEXT COLLATE NOCASE");
    case ColKind::Memo: return QStringLiteral("TEXT");
    case ColKind::Binary: return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    }
    return {};
}

QString createTableSql(const TableDef& t, Dialect d, int version)
{
    QStringList cols;
    for (const auto& c : t.columns)
        if (c.step < version)
            cols << QLatin1String(c.name) + u' ' + columnType(c, d);
    return QStringLiteral("CREATE TABLE %1 ( %2 )").arg(QLatin1String(t.name), cols.join(QStringLiteral(", ")));
}

QString createIndexSql(const IndexDef& i, Dialect d)
{
    QStringList columns = i.columns;
    if (i.serverKeys && d == Dialect::PostgreSQL)
        columns = {QString::fromLatin1(i.serverKeys)};
    if (i.lowerCase && d == Dialect::PostgreSQL) {
        // The pattern operators let a prefix LIKE use the index in any collation.
        for (QString& c : columns)
            c = QStringLiteral("lower(%1) text_pattern_ops").arg(c);
    }
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)%5")
        .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), QLatin1String(i.name), QLatin1String(i.table),
             columns.join(QStringLiteral(", ")), i.where ? QStringLiteral(" WHERE ") + QLatin1String(i.where) : QString());
}

QStringList createDatabaseSql(Dialect d)
{
    QStringList out;
    for (const auto& t : kTables)
        out << createTableSql(t, d);
    for (const auto& i : kIndexes)
        if (i.appliesTo(d))
            out << createIndexSql(i, d);
    out << QStringLiteral("INSERT INTO Informazioni (Versione) VALUES (%1)").arg(kCurrentVersion);
    for (const auto& u : kUnits)
        out << QStringLiteral("INSERT INTO UnMis (Sigla, Descrizione) VALUES ('%1', '%2')")
                   .arg(QLatin1String(u.sigla), QLatin1String(u.descrizione));
    return out;
}

}
