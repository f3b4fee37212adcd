#pragma once
#include "ImportFormat.h"
#include "Money.h"
#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;
class Session;

// Items read from a CSV file: one new item per line, its fields mapped by
// the import options dialog (CImportaDlg). Units, categories, wards, racks
// and groups named in the file are found by name in any letter case and
// created when missing, each distinct name once.
namespace artimport {

// A line that was not imported, with its line number in the file and why.
struct Refusal {
    int line = 0;
    QString reason;
};

// A line's new item: the mapped columns, NULL where a field was empty.
struct NewItem {
    QString matricola, descrizione, unit;
    std::optional<QString> codBarre, codForn;
    Money prezzo = Money::null();
    std::optional<double> iva, ricarico, scortaMin, giacInit;
    std::optional<QString> lookups[4];   // category, ward, rack, group
};

// One line's fields mapped by the codes (one per file column) as ImportFile
// maps them before it writes: the new item, or nothing and the reason the line
// is refused. cut learns whether a text was cut to its column's width.
std::optional<NewItem> ReadLine(const QStringList& fields, const std::vector<int>& codes, QString* reason,
                                bool* cut = nullptr);

struct Report {
    enum Status { Done, Cancelled, Failed } status = Done;
    QString error;                 // Failed: why nothing could be imported
    std::vector<int> inserted;     // the keys of the new items
    std::vector<Refusal> refused;  // every line that was not imported
    bool cut = false;              // a text was cut to the width of its column
};

// Reads the file and inserts its lines on the session, inside the
// transaction the caller holds: each line under a savepoint of its own, so a
// line the database refuses leaves the others in (PostgreSQL would otherwise
// abort the whole transaction). A line is refused, with its reason, when its
// code, description or unit is missing, its code or barcode is already used
// by an item or by an earlier line of the file (compared as the item dialog
// compares them), a number cannot be read in the company's format or is
// negative, a rate is no fraction, or a name is too long for its list. progress gets the bytes read and the file's size and
// answers false to stop (Cancelled).
Report ImportFile(const Session& s, const QString& path, const importcsv::Options& options,
                  const std::vector<int>& codes, const std::function<bool(qint64, qint64)>& progress = {});

// The stored totals of the new items (stock from the initial stock, reorder
// quantity, unit symbol), set for all of them at once.
bool SetNewItemTotals(const Session& s, const std::vector<int>& ids);

// The import of a chosen file with chosen options: one transaction (inside
// the caller's, a savepoint of its own), a progress dialog that can be
// cancelled (shown once the import has lasted progressAfterMs), the question
// when lines were refused, the new items' totals and the messages. True when
// items were imported.
bool ImportWithProgress(QWidget* parent, const Session& s, const QString& path, const importcsv::Options& options,
                        const std::vector<int>& codes, int progressAfterMs = 500);

// The items view's "Import" command: the file chooser, the options dialog,
// then ImportWithProgress. True when items were imported (the list then reloads).
bool RunImport(QWidget* parent, const Session& s);
}
