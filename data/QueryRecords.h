#pragma once
#include "Records.h"
#include "TableRecords.h"
#include <optional>

// Read-only canned queries: parameters in the order of the statement's
// markers, columns by their position in the SELECT list. Each class's
// defaultSql() gives the form of the open connection's engine.

namespace records {
using I4 = Column<std::int32_t>;
using I2 = Column<std::int16_t>;
using R8 = Column<double>;
using CY = Column<Money>;
using DT = Column<DateTime>;
using TX = Column<QString>;
}

// Quantity moved per item for one party in a period.
class CArtQtCliForAccessor : public QueryRecord {
public:
    CArtQtCliForAccessor();
    QString defaultSql(Dialect d) const override;
    std::int32_t m_paramIDCliFor = 0;
    DateTime m_paramFrom, m_paramTo;
    records::I4 m_IDArticolo;
    records::TX m_Descrizione;   // T(100)
    records::R8 m_Totale;
};

// Quantity of one item returned by one party in a period (NULL when none).
class CArtQtPeriodoAccessor : public QueryRecord {
public:
    CArtQtPeriodoAccessor();
    QString defaultSql(Dialect d) const override;
    std::int32_t m_paramIDArticolo = 0;
    std::int32_t m_paramIDCliFor = 0;
    DateTime m_paramFrom, m_paramTo;
    records::R8 m_Totale;
};

// The latest 250 movements of one party, newest first.
class CMovCliForAccessor : public QueryRecord {
public:
    static constexpr int kMaxRows = 250;
    CMovCliForAccessor();
    QString defaultSql(Dialect d) const override;
    std::int32_t m_paramIDCliFor = 0;
    records::I4 m_IDMovimento;
    records::TX m_Numero;   // T(20)
    records::DT m_Data;
    records::I2 m_Tipo;
};

// Quantities of one item by movement type, price, VAT and discount.
class CMovTipoQtAccessor : public QueryRecord {
public:
    CMovTipoQtAccessor();
    QString defaultSql(Dialect d) const override;
    std::int32_t m_paramIDArticolo = 0;
    records::I2 m_Tipo;
    records::R8 m_TotQt;
    records::CY m_Prezzo;
    records::R8 m_Iva;
    records::R8 m_Sconto;
};

// The movement rows of one item in a period, oldest first.
class CSottoMovIdAccessor : public QueryRecord {
public:
    CSottoMovIdAccessor();
    QString defaultSql(Dialect d) const override;
    // Every movement type: pass with m_paramTipo 0.
    static QString allTypesSql();
    std::int16_t m_paramTipo = 0;
    std::int32_t m_paramIDArticolo = 0;
    DateTime m_paramFrom, m_paramTo;
    records::I4 m_IDSottoMovimento;
};

// One movement row with its movement and party; a row of a movement without
// a party (a sale with receipt) yields no record.
class CRigaMovAccessor : public QueryRecord {
public:
    CRigaMovAccessor();
    QString defaultSql(Dialect d) const override;
    std::int32_t m_paramIDSottoMovimento = 0;
    records::TX m_Numero;   // T(20)
    records::DT m_Data;
    records::I4 m_Tipo;
    records::TX m_RagSoc;   // T(100)
    records::I2 m_CliFor;
    records::R8 m_Qt;
    records::CY m_Prezzo;
    records::R8 m_Iva;
    records::R8 m_Sconto;
};

// Quantities moved up to a date, by price, VAT and discount. No statement of
// its own: callers pass sql().
class CArtValoreAccessor : public QueryRecord {
public:
    CArtValoreAccessor();
    QString defaultSql(Dialect) const override { return {}; }
    // `articoliCondition` is one condition on Articoli written by the program
    // (keys as numbers), e.g. "Articoli.IDCategoria = 3"; never user text. It
    // must hold only for an existing item (an equality on one of its columns),
    // so that the rows are those of the items that meet it and the movements
    // are joined inner, which the indexes serve.
    static QString sql(const QString& articoliCondition, bool goodsIn);
    DateTime m_paramData;
    records::R8 m_Totale;
    records::CY m_Prezzo;
    records::R8 m_Iva;
    records::R8 m_Sconto;
};

// The figures of CArtValoreAccessor for many items in one pass: per item and
// per price, VAT and discount, the quantity moved in (loads and returns) and
// out (sales) up to a date. A group whose rows moved only one way has NULL in
// the other sum (and rows of no known movement type NULL in both). Rows in no
// particular order.
class CArtValoreArticoliAccessor : public QueryRecord {
public:
    CArtValoreArticoliAccessor();
    // Every item's rows, also of keys that no longer name an item.
    QString defaultSql(Dialect d) const override { return sql(QString(), d); }
    // Only the items that meet `articoliCondition` (as for CArtValoreAccessor).
    static QString sql(const QString& articoliCondition, Dialect d);
    // Opens the default statement; where the index it reads the movements
    // through is missing, the same figures come the slower way.
    HRESULT OpenAll(const Session& session);

    // The rows of the default statement as plain values.
    struct Row {
        std::int32_t idArticolo = 0;
        std::optional<double> totaleIn, totaleOut;
        Money prezzo;   // null when NULL
        std::optional<double> iva, sconto;
    };
    // Every item's rows. On SQLite the session and a connection of its own
    // take ranges of item keys in turn (readers wait for no one); on the
    // server one statement reads them. Inside a transaction, whose writes
    // other connections cannot see, one statement reads them all. False when
    // they cannot be read.
    static bool ReadAll(const Session& session, const DateTime& until, std::vector<Row>* rows);
    DateTime m_paramData;
    records::I4 m_IDArticolo;
    records::R8 m_TotaleIn;
    records::R8 m_TotaleOut;
    records::CY m_Prezzo;
    records::R8 m_Iva;
    records::R8 m_Sconto;
};

// The promotion in force for an item on a date: the first row (highest key)
// wins; no row, no promotion. Both date parameters take the same date.
class COffertaAttivaAccessor : public QueryRecord {
public:
    COffertaAttivaAccessor();
    QString defaultSql(Dialect d) const override;
    std::int32_t m_paramIDArticolo = 0;
    DateTime m_paramData1, m_paramData2;
    records::I2 m_TreXDue;
    records::I2 m_DueXUno;
    records::R8 m_Sconto;
};

// Number of movements of one type in a period.
class CMovNumeroAccessor : public QueryRecord {
public:
    CMovNumeroAccessor();
    QString defaultSql(Dialect d) const override;
    std::int16_t m_paramTipo = 0;
    DateTime m_paramFrom, m_paramTo;
    records::I4 m_Totale;
};

// The rows of one movement for the rows pane.
class CRigheMovimentoAccessor : public QueryRecord {
public:
    CRigheMovimentoAccessor();
    QString defaultSql(Dialect d) const override;
    std::int32_t m_paramIDMovimento = 0;
    records::I4 m_IDSottoMovimento;
    records::TX m_Descrizione;   // T(100)
    records::TX m_Sigla;         // T(5)
    records::R8 m_Qt;
    records::CY m_Prezzo;
    records::R8 m_Sconto;
    records::R8 m_Iva;
};

// Number of orders of one kind in a period. No statement of its own: callers
// pass sql() for the kind.
class COrdNumeroAccessor : public QueryRecord {
public:
    COrdNumeroAccessor();
    QString defaultSql(Dialect) const override { return {}; }
    static QString sql(Dialect d, bool fromCustomers);
    DateTime m_paramFrom, m_paramTo;
    records::I4 m_Totale;
};

// Number of invoices of one kind (0 sale, 1 purchase) in a period.
class CFattNumeroAccessor : public QueryRecord {
public:
    CFattNumeroAccessor();
    QString defaultSql(Dialect d) const override;
    std::int16_t m_paramTipo = 0;
    DateTime m_paramFrom, m_paramTo;
    records::I4 m_Totale;
};

// The rows of the invoices of a period with the kind of their invoice; an
// invoice without rows gives one line whose row columns are NULL.
class CBilancioAccessor : public QueryRecord {
public:
    CBilancioAccessor();
    QString defaultSql(Dialect d) const override;
    DateTime m_paramFrom, m_paramTo;
    records::I4 m_Tipo;
    records::CY m_Prezzo;
    records::R8 m_Iva;
    records::R8 m_Inps;
    records::R8 m_RitAcc;
};

// The sales (type 1 only, never a sale with a receipt) of one party in a
// period with the given billed flag, oldest first.
class CMovContabAccessor : public QueryRecord {
public:
    CMovContabAccessor();
    QString defaultSql(Dialect d) const override;
    std::int32_t m_paramIDCliFor = 0;
    std::int16_t m_paramContabilizzato = 0;
    DateTime m_paramFrom, m_paramTo;
    records::I4 m_IDMovimento;
};

// The date of an item's last movement (NULL when it has none), for the
// stored LastMov: the latest movement date, the same on both engines.
class CArtLastMovAccessor : public QueryRecord {
public:
    CArtLastMovAccessor();
    QString defaultSql(Dialect d) const override;
    std::int32_t m_paramIDArticolo = 0;
    records::DT m_LastMov;
};

// The display name of a key: kind 0 unit abbreviation, 1 category,
// 2 department, 3 rack, 4 contact name, 5 group. Empty for a key of 0 or less,
// an unknown kind, a missing row or a NULL name; a key of 0 or less or an
// unknown kind never reaches the database.
Fetched<QString> GetNameById(int key, int kind, const Session& session);
