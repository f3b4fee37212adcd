#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

// The layout of a CSV file of items, as the import options dialog sets it
// and the import reads it.
namespace importcsv {

// The item field a file column goes to; the index of the option lists.
enum FieldCode {
    Nothing = 0, Matricola, Descrizione, CodBarre, Prezzo, Iva, Ricarico, Categoria, Reparto, Scaffale,
    UnMis, ScortaMin, GiacInit, CodForn, Gruppo
};
inline constexpr int kFieldCodes = 15;
// The first this many fields of a line are imported.
inline constexpr int kColumns = 14;
// The option list's text of a code ("<Nothing>", "Internal Code", ...).
QString FieldCodeName(int code);

struct Options {
    int separator = 0;     // 0 ';', 1 ',', 2 '.'
    int delimiter = 0;     // 0 none, 1 '"', 2 '\''
    bool header = false;   // the first line holds column titles
};

// The first data record of the file (after the title line when there is
// one); nothing when the file cannot be read or holds no such record.
std::optional<QStringList> ReadFirstDataRecord(const QString& path, const Options& options);

// How a field of the file shows under a code: an amount (Price) and the
// numbers (Min.Stock, Init Stock) in the company formats, the rates (Tax.,
// Raise), which the file holds as fractions, as percentages; a value the
// import would store as NULL shows empty; any other field as it stands.
// Blanks around the field are trimmed.
QString PreviewText(const QString& field, int code);

// The first problem of a mapping (one code per list, in file order): a code
// chosen twice, then a missing internal code, description or unit, in this
// order; nothing when the mapping can be imported.
std::optional<QString> CheckMapping(const int (&codes)[kColumns]);
}
