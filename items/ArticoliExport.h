#pragma once
#include "Fetched.h"
#include "Money.h"
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

class QWidget;
class Session;

// The items of the list written to a file: a CSV file for a spreadsheet
// (ISO 8859-1, CR LF, ";" between fields, texts in double quotes) or an XML
// file for a web catalogue (UTF-8) with a folder "images" of the item photos
// beside it. Nothing is written to the database.
namespace artexport {

// XML for a name ending in ".xml" in any letter case, CSV for any other.
bool IsXmlPath(const QString& path);
// An amount as a plain number in the user's locale: its decimal separator,
// no grouping, no symbol, at most four decimals without trailing zeros.
QString CurrencyText(const Money& amount);
// The CSV header's word for the tax by the company's country: the kit's rate column title.
QString TaxWord(const QString& country);
// The picture file name (without ".jpg") of an item code: lower case, and
// every character but ASCII letters, digits, "-" and "_" (a "/", a "." or a
// blank) turned into "_", so it always names a file inside the folder.
// Empty for an empty code.
QString PictureName(const QString& code);

struct Result {
    enum Status { Done, FileFailed, FolderFailed, PictureFailed, ReadFailed } status = Done;
    QString error;               // the system's reason, for the message; ReadFailed: what could not be read
    DbError readFailure{};       // ReadFailed: what the read met
    int items = 0;               // items written
    int replaced = 0;            // characters the file's encoding lacks, written as "?"
    QStringList replacedCodes;   // the codes of the items they belong to
};
// Writes the items (keys in list order; keys that no longer name an item are
// left out). The file, and the XML's pictures, are put in place only when
// every item and every name they show was read and written: a failure leaves
// an earlier file and its pictures as they were (ReadFailed when a read
// failed: nothing is written with a column left blank). An existing "images"
// folder is used as it is; an existing "noimage.jpg" in it is kept.
Result ExportCsv(const Session& s, const std::vector<int>& ids, const QString& path);
Result ExportXml(const Session& s, const std::vector<int>& ids, const QString& path);

// The items view's "Export" command: all rows or the selected ones, the file
// chooser, the file and the messages.
void RunExport(QWidget* parent, const Session& s, const std::vector<int>& allItems,
               const std::vector<int>& selectedItems);
}
