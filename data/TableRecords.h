#pragma once
#include "Records.h"
#include "SchemaDef.h"

// The updatable record of each table, its columns generated from the schema
// lists so that they cannot drift from the tables. Member m_<Column> is the
// column's buffer; accessor 0 is the key, accessor 1 every other column.

#define VORNA_RECORD_MEMBER(name, kind, width, step) \
    records::ColumnType<schema::ColKind::kind, records::isWideSmallInt(#name)> m_##name;
#define VORNA_RECORD_BIND(name, kind, width, step) \
    addColumn(#name, schema::ColKind::kind, width, &m_##name);

#define VORNA_TABLE_RECORD(Class, Table)                           \
    class Class : public TableRecord {                             \
    public:                                                        \
        Class() : TableRecord(#Table) { VORNA_TABLE_##Table(VORNA_RECORD_BIND) } \
        VORNA_TABLE_##Table(VORNA_RECORD_MEMBER)                   \
    };

VORNA_TABLE_RECORD(CScadenzeAccessor, Scadenze)
VORNA_TABLE_RECORD(CCliForAccessor, CliFor)
VORNA_TABLE_RECORD(CUnMisAccessor, UnMis)
VORNA_TABLE_RECORD(CCategorieAccessor, Categorie)
VORNA_TABLE_RECORD(CRepartiAccessor, Reparti)
VORNA_TABLE_RECORD(CScaffaliAccessor, Scaffali)
VORNA_TABLE_RECORD(CGruppiAccessor, Gruppi)
VORNA_TABLE_RECORD(CMovimentiAccessor, Movimenti)
VORNA_TABLE_RECORD(CSottoMovimentiAccessor, SottoMovimenti)
VORNA_TABLE_RECORD(CPrimaNotaAccessor, PrimaNota)
VORNA_TABLE_RECORD(COfferteAccessor, Offerte)
VORNA_TABLE_RECORD(COrdiniAccessor, Ordini)
VORNA_TABLE_RECORD(CSottoOrdiniAccessor, SottoOrdini)
VORNA_TABLE_RECORD(CFattureAccessor, Fatture)
VORNA_TABLE_RECORD(CSottoFattureAccessor, SottoFatture)
VORNA_TABLE_RECORD(CImeiAccessor, Imei)

// The items record. Lists that do not show the photo call setBindFoto(false)
// and select selectList(): the photo is then neither read nor written.
class CArticoliAccessor : public TableRecord {
public:
    CArticoliAccessor() : TableRecord("Articoli") { VORNA_TABLE_Articoli(VORNA_RECORD_BIND) }
    VORNA_TABLE_Articoli(VORNA_RECORD_MEMBER)

    void setBindFoto(bool bind) { setColumnBound("Foto", bind); }
};

// The movement list: the same columns as CMovimentiAccessor, two date
// parameters in place of the key parameter.
class CMovimentiListAccessor : public CMovimentiAccessor {
public:
    CMovimentiListAccessor();
    QString defaultSql(Dialect d) const override;

    DateTime m_dataFrom;
    DateTime m_dataTo;
};

// The diary entries of a period (read-only): DataInit >= from, DataEnd <= to.
class CScadenzeRangeAccessor : public CScadenzeAccessor {
public:
    CScadenzeRangeAccessor();
    QString defaultSql(Dialect d) const override;

    DateTime m_dataInit;
    DateTime m_dataEnd;
};

// The invoices of a period (read-only): the columns of CFattureAccessor and two
// date parameters. Callers may pass their own statement with the same two
// markers, to add a kind or another order.
class CFattureRangeAccessor : public CFattureAccessor {
public:
    CFattureRangeAccessor();
    QString defaultSql(Dialect d) const override;

    DateTime m_dataFrom;
    DateTime m_dataTo;
};

// The journal entries of a period (read-only); always its own statement.
class CPrimaNotaRangeAccessor : public CPrimaNotaAccessor {
public:
    CPrimaNotaRangeAccessor();
    QString defaultSql(Dialect d) const override;

    DateTime m_dataFrom;
    DateTime m_dataTo;
};

#undef VORNA_TABLE_RECORD
