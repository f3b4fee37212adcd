#pragma once
#include "AppContext.h"
#include "DateTime.h"
#include "DbFixture.h"
#include "Got.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <QtCore/QLocale>

// An open database of either engine that the items list reaches through the
// application's session, on a clean profile with numbers shown as "1,234.50".
class ArticoliTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ClearProfile();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Profile::writeString(keys::Azienda, keys::DecValNum, QStringLiteral("."));
        Profile::writeString(keys::Azienda, keys::MigValNum, QStringLiteral(","));
        Profile::writeInt(keys::Azienda, keys::NDecValNum, 2);
        App().m_session = m_session;
        App().m_bStarting = false;
    }
    void TearDown() override
    {
        App().m_session = Session();
        App().m_bStarting = true;
        App().m_nCurArticolo = 0;
        QLocale::setDefault(QLocale::c());
        ClearProfile();
        EngineTest::TearDown();
    }
    int lastId(const char* table, const char* key)
    {
        return scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(QLatin1String(key), QLatin1String(table))).toInt();
    }
    int count(const QString& sql, const SqlParams& params = {}) { return scalar(sql, params).toInt(); }
    static SqlParam textOrNull(const QString& t)
    {
        return t.isEmpty() ? SqlParam::null(schema::ColKind::Text) : SqlParam(t);
    }
    static SqlParam keyOrNull(int k) { return k > 0 ? SqlParam(k) : SqlParam::null(schema::ColKind::Int); }

    struct Item {
        QString code = {};
        QString description = {};
        QString barcode = {};
        int category = 0;
        int unit = 0;
        bool imei = false;
    };
    int item(const Item& i)
    {
        exec(QStringLiteral("INSERT INTO Articoli (Matricola, Descrizione, CodBarre, IDCategoria, IDUM, Imei) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {textOrNull(i.code), textOrNull(i.description), textOrNull(i.barcode), keyOrNull(i.category),
              keyOrNull(i.unit), i.imei ? 1 : 0});
        return lastId("Articoli", "IDArticolo");
    }
    int item(const QString& code, const QString& description = {})
    {
        return item(Item{.code = code, .description = description.isEmpty() ? QStringLiteral("Item ") + code : description});
    }
    int unit(const QString& sigla)
    {
        exec(QStringLiteral("INSERT INTO UnMis (Sigla, Descrizione) VALUES (?, ?)"), {sigla, sigla});
        return lastId("UnMis", "IDUM");
    }
    int category(const QString& name)
    {
        exec(QStringLiteral("INSERT INTO Categorie (Categoria) VALUES (?)"), {name});
        return lastId("Categorie", "IDCategoria");
    }
    // A movement with one row of the item; returns the movement.
    int movement(int item, int tipo, double qt, const char* date, const QString& numero = QStringLiteral("1/2026"),
                 const QString& party = {})
    {
        exec(QStringLiteral("INSERT INTO Movimenti (Numero, Data, Tipo, CliFor) VALUES (?, ?, ?, ?)"),
             {numero, DateTime::fromSqlText(QString::fromLatin1(date)), tipo, textOrNull(party)});
        const int mov = lastId("Movimenti", "IDMovimento");
        movementRow(mov, item, qt);
        return mov;
    }
    void movementRow(int mov, int item, double qt)
    {
        exec(QStringLiteral("INSERT INTO SottoMovimenti (IDMovimento, IDArticolo, Qt) VALUES (?, ?, ?)"),
             {mov, item, qt});
    }
    void order(int item, int evaso, double qt, int cliFor = 0)
    {
        exec(QStringLiteral("INSERT INTO Ordini (Evaso, CliFor) VALUES (?, ?)"), {evaso, cliFor});
        exec(QStringLiteral("INSERT INTO SottoOrdini (IDOrdine, IDArticolo, Qt) VALUES (?, ?, ?)"),
             {lastId("Ordini", "IDOrdine"), item, qt});
    }
    QVariant column(int item, const char* name)
    {
        return scalar(QStringLiteral("SELECT %1 FROM Articoli WHERE IDArticolo = ?").arg(QLatin1String(name)), {item});
    }
};
