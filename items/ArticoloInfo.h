#pragma once
#include "Database.h"
#include "Money.h"
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

// What the item quick-info popup shows of one item, read in one go.
struct ArticoloInfo {
    QByteArray foto;            // JPEG bytes; empty when none
    QString codBarre;
    QString reparto;            // ward name
    QString scaffale;           // shelf name
    QString ordini = QStringLiteral("-");   // the open-orders line
    double iva = 0;             // fractions
    double ricarico = 0;
    double sconto = 0;
    Money avgPurchase = Money::null();   // null: never loaded
    Money avgSale = Money::null();       // null: never sold
    Money lastSale = Money::null();      // the newest sale's price
};

// Reads an item's quick info; failed, with what it met, when any part of it
// cannot be read (none of it is to be shown then). A missing item leaves its
// own fields empty; prices and orders are read all the same. The last sale
// price is the one of the item's row in the sale with the highest movement
// key. A read that met a broken server connection is made once more on a
// new one, outside a transaction.
Fetched<ArticoloInfo> LoadArticoloInfo(const Session& s, int idArticolo);

// The tax label of a company country: "G.S.T.", "H.S.T.", "Sales Tax" or "V.A.T.".
QString TaxLabelForCountry(const QString& country);
