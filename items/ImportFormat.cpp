/*
 * Turns the import dialog's choices into reading and checking of a CSV file. It gives the option
 * list's text for each field code, reads the file's first data record through CsvReader with the
 * chosen separator and quote, shows a field the way the import will read it, and finds the first
 * problem in a column mapping. The functions share no state.
 */
#include "ImportFormat.h"
#include "CsvReader.h"
#include "Format.h"
#include <cmath>

namespace importcsv {

QString FieldCodeName(int code)
{
    static const char* const names[kFieldCodes] = {
        "<Nothing>", "Internal Code", "Description", "Barcode", "Price", "Tax.", "Raise", "Category",
        "Ward", "Rack", "Unit of Meas.", "Min.Stock", "Init Stock", "Supplier Code", "Group"};
    // The names follow the FieldCode order, so a code indexes its own text; a code outside 0..14
    // gives an empty string.
    return code >= 0 && code < kFieldCodes ? QString::fromLatin1(names[code]) : QString();
}

std::optional<QStringList> ReadFirstDataRecord(const QString& path, const Options& options)
{
    CsvReader reader(CsvSeparatorOf(options.separator), CsvQuoteOf(options.delimiter));
    if (!reader.open(path))
        return std::nullopt;
    QStringList fields;
    if (!reader.readRecord(fields))
        return std::nullopt;
    // With a title line, the second record overwrites the first in fields, so a file holding only
    // the title line gives nothing.
    if (options.header && !reader.readRecord(fields))
        return std::nullopt;
    return fields;
}

QString PreviewText(const QString& field, int code)
{
    const QString text = field.trimmed();
    switch (code) {
    // Read strictly, as the import reads it: what shows is what is stored.
    case Prezzo: {
        const std::optional<Money> amount = ReadCurrency(text);
        return amount && amount->isValid() ? FormatCurrency(*amount) : QString();
    }
    case Iva:
    case Ricarico:
    case ScortaMin:
    case GiacInit: {
        // Zero is stored as nothing; a sign is shown, as the import refuses it.
        const std::optional<double> v = ReadNumber(text);
        if (!v || *v == 0 || !std::isfinite(*v))
            return {};
        // The last argument is true only for the two rates, which show as percentages; the two
        // stock numbers do not.
        return FormatNumber(*v, -1, {}, {}, code == Iva || code == Ricarico);
    }
    default:
        return text;
    }
}

std::optional<QString> CheckMapping(const int (&codes)[kColumns])
{
    bool used[kFieldCodes] = {};
    for (int code : codes) {
        // Nothing and out-of-range codes are skipped, so any number of columns may stay unmapped.
        // With codes {1, 2, 1, ...}, the third column returns the duplicate message before the
        // required fields are checked.
        if (code <= Nothing || code >= kFieldCodes)
            continue;
        if (used[code])
            return QStringLiteral("There can not be two equal fields!");
        used[code] = true;
    }
    if (!used[Matricola])
        return QStringLiteral("Internal code field must be entered!");
    if (!used[Descrizione])
        return QStringLiteral("Description field must be entered!");
    if (!used[UnMis])
        return QStringLiteral("Unit of measurement field must be entered!");
    return std::nullopt;
}
}
