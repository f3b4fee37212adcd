// The item import's mapping of one CSV line to a new item, under any company
// format and any mapping the options dialog accepts. An imported item never
// has a negative price, tax, markup or stock, its rates are fractions within
// their limits, its texts fit their columns, and what it stores is what the
// options dialog's preview showed for the field.
#include "ArticoliImport.h"
#include "FuzzFormats.h"
#include "FuzzInit.h"
#include <cmath>

namespace {
using namespace importcsv;

// A mapping the dialog lets through: no code twice, the three required ones present.
std::vector<int> mapping(FuzzInput& in)
{
    int codes[kColumns] = {};
    bool used[kFieldCodes] = {};
    for (int& c : codes) {
        const int code = in.ConsumeIntegralInRange(0, kFieldCodes - 1);
        if (!used[code]) {
            c = code;
            used[code] = true;
        }
    }
    for (int required : {Matricola, Descrizione, UnMis}) {
        if (used[required])
            continue;
        int& slot = codes[in.ConsumeIntegralInRange(0, kColumns - 1)];
        if (slot == Matricola || slot == Descrizione || slot == UnMis)
            return {};
        slot = required;
        used[required] = true;
    }
    if (CheckMapping(codes))
        return {};
    return std::vector<int>(codes, codes + kColumns);
}

void checkNumber(int code, const std::optional<double>& v, const QString& field, const QString& where)
{
    if (!v) {
        FUZZ_CHECK(PreviewText(field, code).isEmpty(), where + QStringLiteral(" preview \"%1\"").arg(PreviewText(field, code)));
        return;
    }
    FUZZ_CHECK(std::isfinite(*v) && *v > 0, where);
    if (code == Iva)
        FUZZ_CHECK(*v <= 1, where);
    if (code == Ricarico)
        FUZZ_CHECK(*v <= 10, where);
    const QString preview = PreviewText(field, code);
    FUZZ_CHECK(preview == FormatNumber(*v, -1, {}, {}, code == Iva || code == Ricarico),
               where + QStringLiteral(" preview \"%1\"").arg(preview));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const LocaleProvider::Pinned locale(fuzzLocale(in));
    companyFormat(in);
    const std::vector<int> codes = mapping(in);
    if (codes.empty())
        return 0;
    QStringList fields;
    for (int n = in.ConsumeIntegralInRange(1, kColumns + 1); n > 0; --n)
        fields << text(in, 40);

    QString reason;
    bool cut = false;
    const std::optional<artimport::NewItem> item = artimport::ReadLine(fields, codes, &reason, &cut);
    if (!item) {
        FUZZ_CHECK(!reason.isEmpty(), fields.join(u'|'));
        return 0;
    }
    const QString where = QStringLiteral("line [%1] codes [%2]; price %3; company [%4|%5|%6] [%7|%8]; locale %9")
        .arg(fields.join(u'|'), [&] { QStringList c; for (int k : codes) c << QString::number(k); return c.join(u','); }(),
             item->prezzo.isValid() ? item->prezzo.toInvariantString() : QStringLiteral("none"),
             Profile::getString(keys::Azienda, keys::SimbVal), Profile::getString(keys::Azienda, keys::DecVal),
             Profile::getString(keys::Azienda, keys::MigVal), Profile::getString(keys::Azienda, keys::DecValNum),
             Profile::getString(keys::Azienda, keys::MigValNum), LocaleProvider::current().name());

    FUZZ_CHECK(!item->matricola.isEmpty() && item->matricola.size() <= 30, where);
    FUZZ_CHECK(!item->descrizione.isEmpty() && item->descrizione.size() <= 100, where);
    FUZZ_CHECK(!item->unit.isEmpty() && item->unit.size() <= 5, where);
    FUZZ_CHECK(!item->prezzo.isValid() || item->prezzo.units() >= 0, where);
    FUZZ_CHECK(item->prezzo.isValid() || item->prezzo.isNull(), where);

    for (size_t k = 0; k < codes.size(); ++k) {
        const QString field = int(k) < fields.size() ? fields[int(k)] : QString();
        const QString at = where + QStringLiteral("; column %1").arg(k);
        switch (codes[k]) {
        case Prezzo: {
            // What the preview showed is what is stored.
            const QString preview = PreviewText(field, Prezzo);
            FUZZ_CHECK(preview == (item->prezzo.isValid() ? FormatCurrency(item->prezzo) : QString()),
                       at + QStringLiteral(" preview \"%1\"").arg(preview));
            break;
        }
        case Iva: checkNumber(Iva, item->iva, field, at); break;
        case Ricarico: checkNumber(Ricarico, item->ricarico, field, at); break;
        case ScortaMin: checkNumber(ScortaMin, item->scortaMin, field, at); break;
        case GiacInit: checkNumber(GiacInit, item->giacInit, field, at); break;
        default: break;
        }
    }
    return 0;
}
