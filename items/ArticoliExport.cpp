#include "ArticoliExport.h"
#include "ArticoloStore.h"
#include "ArticoliPrintData.h"
#include "Database.h"
#include "DialogGuard.h"
#include "FileDialog.h"
#include "Format.h"
#include "LocaleProvider.h"
#include "MessageBox.h"
#include "Photo.h"
#include "PrintKit.h"
#include "RowCursor.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "SharedDialogs.h"
#include "Strings.h"
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace artexport {
namespace {
// Items read a statement: photos keep the XML's windows small.
constexpr int kCsvWindow = 1000;
constexpr int kXmlWindow = 100;

// One item row as read, column k at k - 1 (a null variant for NULL).
struct Values {
    std::vector<QVariant> v;
    bool isNull(int k) const { return v[size_t(k - 1)].isNull(); }
    std::optional<QString> text(int k) const
    {
        return isNull(k) ? std::nullopt : std::optional<QString>(v[size_t(k - 1)].toString());
    }
    std::optional<int> key(int k) const { return isNull(k) ? std::nullopt : std::optional<int>(v[size_t(k - 1)].toInt()); }
    Money money(int k) const { return isNull(k) ? Money::null() : sqlvalue::toMoney(v[size_t(k - 1)]); }
    QByteArray bytes(int k) const { return isNull(k) ? QByteArray() : v[size_t(k - 1)].toByteArray(); }
};

// Reads the items window by window and hands each one found to fn in list
// order, holding one window's rows at a time. False when a statement fails
// (noted in failure) or fn says stop.
bool forEachItem(const Session& s, const std::vector<int>& ids, int window, const QString& sql,
                 const std::function<bool(const Values&)>& fn, artprint::ReadFailure& failure)
{
    for (size_t i = 0; i < ids.size(); i += size_t(window)) {
        const auto first = ids.begin() + std::ptrdiff_t(i);
        const artprint::JobItems part(std::vector<int>(first, first + std::ptrdiff_t(std::min(ids.size() - i, size_t(window)))));
        std::vector<Values> rows(size_t(part.size()));
        const bool ok = part.forEachRow(s, sql, QStringLiteral("IDArticolo"), {}, [&](int pos, Command& c) {
            Values& r = rows[size_t(pos)];
            r.v.reserve(size_t(c.columnCount()));
            for (int k = 1; k <= c.columnCount(); ++k)
                r.v.push_back(c.value(k));
        }, true, &failure);
        if (!ok)
            return false;
        for (const Values& r : rows)
            if (!r.v.empty() && !fn(r))   // an item deleted meanwhile has no row
                return false;
    }
    return true;
}

using Names = QHash<int, QString>;

struct Lookups {
    Names categorie, gruppi, reparti, scaffali;
};

// The names the file shows, read before anything is written: a list that
// cannot be read would leave its column blank on every line.
Fetched<Lookups> readLookups(const Session& s, QString* what)
{
    Lookups out;
    const std::pair<articoli::Lookup, Names*> lists[] = {{articoli::Lookup::Categorie, &out.categorie},
                                                         {articoli::Lookup::Gruppi, &out.gruppi},
                                                         {articoli::Lookup::Reparti, &out.reparti},
                                                         {articoli::Lookup::Scaffali, &out.scaffali}};
    for (const auto& [kind, names] : lists) {
        Fetched<Names> read = articoli::LookupNames(s, kind);
        if (read.failed()) {
            *what = articoli::LookupListName(kind);
            return read.error();
        }
        *names = std::move(*read);
    }
    return out;
}

// The items or a list of names could not be read: no file is written.
Result readFailed(Result r, const QString& what, const DbError& error)
{
    r.status = Result::ReadFailed;
    r.error = what;
    r.readFailure = error;
    return r;
}

// The name of a lookup key: none for a NULL key, empty for a key that names no row.
std::optional<QString> nameOf(const Names& names, const std::optional<int>& key)
{
    if (!key)
        return std::nullopt;
    return names.value(*key);
}

QString failure(const QFileDevice& f)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
}

// Text for the CSV file: what ISO 8859-1 lacks becomes "?", counted.
QByteArray latin1(const QString& text, int* replaced)
{
    const auto wide = [](QChar c) { return c.unicode() > 0xFF; };
    if (std::none_of(text.cbegin(), text.cend(), wide))
        return text.toLatin1();
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 0xFF) {
            out += '?';
            ++*replaced;
        } else {
            out += char(c.unicode());
        }
    }
    return out;
}

// Appends UTF-16 text to a CSV field in ISO 8859-1: what it lacks becomes
// "?" (one for each UTF-16 unit, counted), a quote is doubled.
void appendLatin1(std::string& out, const char16_t* p, size_t n, int* replaced)
{
    for (size_t i = 0; i < n; ++i) {
        if (p[i] > 0xFF) {
            out += '?';
            ++*replaced;
        } else {
            if (p[i] == u'"')
                out += '"';
            out += char(p[i]);
        }
    }
}

// The same from UTF-8, without a string between: a character beyond the
// basic plane, two UTF-16 units, is two "?". False, with nothing written, for
// bytes that are not UTF-8 (the caller then has the engine decode them as
// the driver would).
bool appendLatin1(std::string& out, const char* text, size_t n, int* replaced)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const size_t start = out.size();
    out.resize(start + 2 * n);   // at most a quote doubled for each byte
    char* d = out.data() + start;
    int lacking = 0;
    const auto continues = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b == '"')
                *d++ = '"';
            *d++ = char(b);
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF && continues(i + 1)) {
            if (b <= 0xC3) {
                *d++ = char(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            } else {
                *d++ = '?';
                ++lacking;
            }
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && continues(i + 1) && continues(i + 2)
                   && !(b == 0xE0 && p[i + 1] < 0xA0) && !(b == 0xED && p[i + 1] >= 0xA0)) {
            *d++ = '?';
            ++lacking;
            i += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && continues(i + 1) && continues(i + 2) && continues(i + 3)
                   && !(b == 0xF0 && p[i + 1] < 0x90) && !(b == 0xF4 && p[i + 1] >= 0x90)) {
            *d++ = '?';
            *d++ = '?';
            lacking += 2;
            i += 4;
        } else {
            out.resize(start);
            return false;
        }
    }
    out.resize(size_t(d - out.data()));
    *replaced += lacking;
    return true;
}

// A locale's number with the signs ISO 8859-1 lacks in their Latin-1 forms,
// as Windows writes them: a narrow blank as a plain one, the typographic
// apostrophe (Swiss grouping) as "'", the minus sign (Swedish, Finnish,
// Norwegian) as "-". Else a negative stock would be written "?3".
QString latin1Signs(QString number)
{
    return number.replace(QChar(0x202F), QChar(0xA0)).replace(QChar(0x2019), u'\'').replace(QChar(0x2212), u'-');
}

// Text for an XML element: the three markup characters escaped, and the
// control characters XML 1.0 forbids written as "?", counted.
QString xmlText(const QString& text, int* replaced)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        default:
            if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0xFFFE
                || c.unicode() == 0xFFFF) {
                out += u'?';
                ++*replaced;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// The placeholder picture: 120 by 160 pixels, a grey frame round a sketch
// of a landscape.
QByteArray placeholderJpeg()
{
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(170, 170, 170), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(4, 4, 112, 152));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 190));
    p.drawEllipse(QPointF(82, 58), 10, 10);
    const QPointF hills[] = {{20, 110}, {48, 72}, {70, 98}, {82, 86}, {100, 110}};
    p.drawPolygon(hills, int(std::size(hills)));
    p.end();
    return photo::EncodeJpeg(image);
}

// A picture written into the export's own folder, which nothing else reads:
// it goes in place whole by one rename once the export is complete.
bool writeStaged(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) {
        f.close();
        if (f.error() == QFileDevice::NoError)
            return true;
    }
    *error = failure(f);
    return false;
}

// Puts a staged picture in place of any earlier one, in one step.
bool putInPlace(const QString& staged, const QString& target, QString* error)
{
    std::error_code code;
    std::filesystem::rename(staged.toStdString(), target.toStdString(), code);
    if (!code)
        return true;
    *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target), QString::fromStdString(code.message()));
    return false;
}

// The file could not be written: why, from the file or else from the database.
Result fileFailed(Result r, const QFileDevice& f, const QString& otherwise = {})
{
    r.status = Result::FileFailed;
    r.error = f.error() != QFileDevice::NoError || otherwise.isEmpty() ? failure(f) : otherwise;
    return r;
}

// Writes the file's last bytes and puts it in place of any earlier one.
Result finish(Result r, QSaveFile& f, const QByteArray& tail)
{
    if (f.write(tail) != tail.size() || !f.commit())
        return fileFailed(r, f);
    return r;
}

const QString kItemsRead = QStringLiteral("the items");

void noteReplaced(Result& r, int before, const std::optional<QString>& code)
{
    if (r.replaced > before && r.replacedCodes.size() < 50)
        r.replacedCodes << code.value_or(QString());
}
}

bool IsXmlPath(const QString& path)
{
    return QFileInfo(path).suffix().compare(QStringLiteral("xml"), Qt::CaseInsensitive) == 0;
}

QString CurrencyText(const Money& amount)
{
    const qint64 units = amount.units();
    const quint64 magnitude = units < 0 ? quint64(-(units + 1)) + 1 : quint64(units);
    QString text = QString::number(magnitude / quint64(Money::kScale));
    QString decimals = QStringLiteral("%1").arg(magnitude % quint64(Money::kScale), 4, 10, QLatin1Char('0'));
    while (decimals.endsWith(u'0'))
        decimals.chop(1);
    if (!decimals.isEmpty())
        text += LocaleProvider::current().decimalPoint() + decimals;
    return units < 0 ? u'-' + text : text;
}

QString TaxWord(const QString& country)
{
    return GetCountryTaxLabels(country).rateColumn;
}

QString PictureName(const QString& code)
{
    QString out;
    out.reserve(code.size());
    for (QChar c : code) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            out += QChar(u + (u'a' - u'A'));
        else if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_')
            out += c;
        else
            out += u'_';
    }
    return out;
}

Result ExportCsv(const Session& s, const std::vector<int>& ids, const QString& path)
{
    Result r;
    QString unread;
    Fetched<Lookups> names = readLookups(s, &unread);
    if (names.failed())
        return readFailed(r, unread, names.error());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return fileFailed(r, f);
    const QString header = QStringLiteral("Internal Code;Description;Bar Code;Supplier Code;Category;Group;Ward;Rack;"
                                          "Price;%1;Unit.Meas.;Min.Stock;Loads;Unloads;Returns;Stock;Reorder")
                               .arg(TaxWord(Profile::getString(keys::Azienda, keys::Paese)));
    // Bytes are gathered in plain strings: a byte array's append costs more
    // than the byte.
    std::string out = header.toLatin1().toStdString();

    // A lookup's fields as written, each name converted once.
    struct Field {
        std::string bytes;
        int replaced = 0;
    };
    const auto fields = [](const Names& names) {
        QHash<int, Field> out;
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            Field& field = out[it.key()];
            field.bytes += '"';
            appendLatin1(field.bytes, reinterpret_cast<const char16_t*>(it->utf16()), size_t(it->size()),
                         &field.replaced);
            field.bytes += "\";";
        }
        return out;
    };
    const QHash<int, Field> lookups[] = {fields(names->categorie), fields(names->gruppi), fields(names->reparti),
                                         fields(names->scaffali)};
    const Field nameless{"\"\";", 0};   // a key that names no row

    // A window's lines, formatted as the rows come (in key order) and written
    // in list order.
    struct Line {
        ptrdiff_t from = -1, to = 0;
        int replaced = 0;
        QString code;   // only when a character was replaced
    };
    std::vector<Line> lines;
    std::string window;
    std::vector<char16_t> wide;
    int replaced = 0;   // in the line being formatted
    const auto quoted = [&](const RowCursor& c, int column) {
        if (!c.isNull(column)) {
            window += '"';
            const char* text = nullptr;
            size_t size = 0;
            if (!c.utf8(column, &text, &size) || !appendLatin1(window, text, size, &replaced)) {
                wide.clear();
                c.appendText(column, wide);
                appendLatin1(window, wide.data(), wide.size(), &replaced);
            }
            window += '"';
        }
        window += ';';
    };
    const auto lookup = [&](const RowCursor& c, int column, const QHash<int, Field>& named) {
        if (c.isNull(column)) {
            window += ';';
            return;
        }
        const auto it = named.constFind(int(c.integer(column)));
        const Field& field = it == named.cend() ? nameless : *it;
        window += field.bytes;
        replaced += field.replaced;
    };
    // A shop's figures repeat (rates, stocks, reorder levels): each value is
    // formatted once per export, its text kept. The formats cannot change
    // meanwhile: this runs on the program's one thread.
    QHash<quint64, QByteArray> numbers;
    const auto number = [&](const RowCursor& c, int column) {
        if (!c.isNull(column)) {
            const double v = c.real(column);
            quint64 bits;
            std::memcpy(&bits, &v, sizeof bits);
            if (const auto it = numbers.constFind(bits); it != numbers.cend()) {
                window.append(it->constData(), size_t(it->size()));
            } else {
                int lacking = 0;
                const QByteArray text = latin1(latin1Signs(FormatLocaleNumber(v)), &lacking);
                window.append(text.constData(), size_t(text.size()));
                replaced += lacking;
                if (!lacking) {   // a text with a replaced sign is counted at each use
                    if (numbers.size() > 200000)
                        numbers.clear();
                    numbers.insert(bits, text);
                }
            }
        }
        window += ';';
    };
    QHash<qint64, QByteArray> amounts;
    const auto amount = [&](const RowCursor& c, int column) {
        if (!c.isNull(column)) {
            const Money m = c.money(column);
            if (const auto it = amounts.constFind(m.units()); m.isValid() && it != amounts.cend()) {
                window.append(it->constData(), size_t(it->size()));
            } else {
                const QByteArray text = CurrencyText(m).toLatin1();
                window.append(text.constData(), size_t(text.size()));
                if (m.isValid()) {
                    if (amounts.size() > 200000)
                        amounts.clear();
                    amounts.insert(m.units(), text);
                }
            }
        }
        window += ';';
    };

    const QString sql = QStringLiteral(
        "SELECT IDArticolo, Matricola, Descrizione, CodBarre, CodForn, IDCategoria, IDGruppo, IDReparto, "
        "IDScaffale, Prezzo, Iva, UnMis, ScortaMin, Carichi, Scarichi, Resi, Giacenza, Riordino FROM Articoli WHERE %1");
    artprint::ReadFailure failure;
    bool ok = true;
    for (size_t i = 0; ok && i < ids.size(); i += size_t(kCsvWindow)) {
        const auto first = ids.begin() + std::ptrdiff_t(i);
        const artprint::JobItems part(
            std::vector<int>(first, first + std::ptrdiff_t(std::min(ids.size() - i, size_t(kCsvWindow)))));
        lines.assign(size_t(part.size()), Line());
        window.clear();
        ok = part.forEachCursorRow(s, sql, QStringLiteral("IDArticolo"), {}, [&](int pos, const RowCursor& c) {
            Line& line = lines[size_t(pos)];
            replaced = 0;
            line.from = ptrdiff_t(window.size());
            for (int k = 1; k <= 4; ++k)
                quoted(c, k);
            for (int k = 5; k <= 8; ++k)
                lookup(c, k, lookups[k - 5]);
            amount(c, 9);
            number(c, 10);
            quoted(c, 11);
            for (int k = 12; k <= 17; ++k)
                number(c, k);
            line.to = ptrdiff_t(window.size());
            line.replaced = replaced;
            if (replaced)
                line.code = c.text(1);
        }, false, &failure);
        if (!ok)   // the file is not put in place: an earlier one stays
            return readFailed(r, kItemsRead, failure.first());
        // Every line but the last ends with a line break; every field with ";".
        for (const Line& line : lines) {
            if (line.from < 0)   // an item deleted meanwhile has no row
                continue;
            out += "\r\n";
            out.append(window, size_t(line.from), size_t(line.to - line.from));
            const int before = r.replaced;
            r.replaced += line.replaced;
            noteReplaced(r, before, line.code);
            ++r.items;
        }
        if (out.size() > (1 << 20)) {
            if (f.write(out.data(), qint64(out.size())) != qint64(out.size()))
                return fileFailed(r, f);
            out.clear();   // the buffer is kept for the next megabyte
        }
    }
    return finish(r, f, QByteArray::fromRawData(out.data(), qsizetype(out.size())));
}

Result ExportXml(const Session& s, const std::vector<int>& ids, const QString& path)
{
    Result r;
    QString unread;
    Fetched<Lookups> read = readLookups(s, &unread);
    if (read.failed())
        return readFailed(r, unread, read.error());
    const Lookups& names = *read;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return fileFailed(r, f);
    // The pictures go beside the file; a folder left by an earlier export is
    // used again. They are written into a folder of this export's own inside
    // it and put in place only once the whole file is: an export that fails
    // leaves the pictures as they were, and a folder it made goes again.
    const QDir folder = QFileInfo(path).absoluteDir();
    const QString images = folder.filePath(QStringLiteral("images"));
    const bool madeFolder = !QFileInfo(images).isDir();
    if (madeFolder && !folder.mkdir(QStringLiteral("images"))) {
        r.status = Result::FolderFailed;
        r.error = QDir::toNativeSeparators(images);
        return r;
    }
    const QDir imageDir(images);
    std::optional<QTemporaryDir> staging(std::in_place, imageDir.filePath(QStringLiteral(".export-XXXXXX")));
    const auto giveUp = [&](Result out) {
        staging.reset();   // removed with what it holds
        if (madeFolder)
            folder.rmdir(QStringLiteral("images"));
        return out;
    };
    if (!staging->isValid()) {
        r.status = Result::FolderFailed;
        r.error = QDir::toNativeSeparators(images);
        return giveUp(r);
    }
    const QDir staged(staging->path());
    QStringList pictureFiles;   // written into the staging folder, in order
    if (!QFileInfo::exists(imageDir.filePath(QStringLiteral("noimage.jpg")))) {
        const QByteArray jpeg = placeholderJpeg();
        if (!jpeg.isEmpty()) {
            if (!writeStaged(staged.filePath(QStringLiteral("noimage.jpg")), jpeg, &r.error)) {
                r.status = Result::PictureFailed;
                return giveUp(r);
            }
            pictureFiles << QStringLiteral("noimage.jpg");
        }
    }

    QSet<QString> pictures;   // names taken by this export: two codes never share a picture
    QString out = QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\r\n<ITEMS>\r\n");
    const auto element = [&](const char* tag, const std::optional<QString>& value, const QString& whenNull) {
        out += QStringLiteral("<%1>%2</%1>\r\n").arg(QLatin1String(tag), value ? xmlText(*value, &r.replaced) : whenNull);
    };
    const QString dash = QStringLiteral("-");
    bool fileFault = false;
    artprint::ReadFailure failure;
    const bool ok = forEachItem(
        s, ids, kXmlWindow,
        QStringLiteral("SELECT IDArticolo, Matricola, Descrizione, CodBarre, Prezzo, IDCategoria, IDReparto, IDScaffale, "
                       "Foto FROM Articoli WHERE %1"),
        [&](const Values& v) {
            const int before = r.replaced;
            const std::optional<QString> code = v.text(2);
            QString picture = QStringLiteral("noimage");
            const QByteArray foto = v.bytes(9);
            if (!foto.isEmpty() && code && !code->isEmpty()) {
                const QString base = PictureName(*code);
                picture = base;
                for (int n = 2; pictures.contains(picture) || picture == u"noimage"; ++n)
                    picture = QStringLiteral("%1-%2").arg(base).arg(n);
                const QString file = picture + QStringLiteral(".jpg");
                if (!writeStaged(staged.filePath(file), foto, &r.error)) {
                    r.status = Result::PictureFailed;
                    return false;
                }
                pictures.insert(picture);
                pictureFiles << file;
            }
            out += QStringLiteral("<ITEM>\r\n");
            element("SERIAL", code, dash);
            element("DESCRIPTION", v.text(3), dash);
            element("BARCODE", v.text(4), dash);
            element("PRICE", v.isNull(5) ? std::nullopt : std::optional<QString>(CurrencyText(v.money(5))),
                    QStringLiteral("0.00"));
            element("CATEGORY", nameOf(names.categorie, v.key(6)), dash);
            element("WARD", nameOf(names.reparti, v.key(7)), dash);
            element("RACK", nameOf(names.scaffali, v.key(8)), dash);
            out += QStringLiteral("<IMAGE>images/%1.jpg</IMAGE>\r\n</ITEM>\r\n").arg(picture);
            noteReplaced(r, before, code);
            ++r.items;
            if (out.size() > (1 << 19)) {
                const QByteArray bytes = out.toUtf8();
                if (f.write(bytes) != bytes.size()) {
                    fileFault = true;
                    return false;
                }
                out.clear();
            }
            return true;
        },
        failure);
    if (r.status == Result::PictureFailed)
        return giveUp(r);
    if (fileFault)
        return giveUp(fileFailed(r, f));
    if (!ok)
        return giveUp(readFailed(r, kItemsRead, failure.first()));
    out += QStringLiteral("</ITEMS>");
    const QByteArray tail = out.toUtf8();
    if (f.write(tail) != tail.size())
        return giveUp(fileFailed(r, f));
    // The pictures go in place, then the file that names them.
    for (const QString& file : pictureFiles)
        if (!putInPlace(staged.filePath(file), imageDir.filePath(file), &r.error)) {
            r.status = Result::PictureFailed;
            return giveUp(r);
        }
    if (!f.commit())
        return giveUp(fileFailed(r, f));
    staging.reset();
    return r;
}

void RunExport(QWidget* parent, const Session& s, const std::vector<int>& allItems, const std::vector<int>& selectedItems)
{
    DataDialogGuard busy;
    CStampaDialog dlg(parent);
    dlg.m_bExport = true;
    dlg.m_nChoice = 0;
    dlg.m_bSelectionAllowed = !selectedItems.empty();
    if (dlg.exec() != QDialog::Accepted)
        return;
    const std::vector<int> ids = dlg.m_nChoice == 0 ? allItems : selectedItems;
    if (ids.empty()) {
        ShowMessage(LoadString(IDS_NOTHING_TO_PRINT), MsgIcon::Information, MsgButtons::Ok, parent);
        return;
    }
    const QString path = GetSaveFileName(parent, QStringLiteral("Export"), QStringLiteral("Warehouse Items"),
                                         QStringLiteral("Spreadsheet file (*.csv);;Web file data (*.xml)"),
                                         QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const Result r = IsXmlPath(path) ? ExportXml(s, ids, path) : ExportCsv(s, ids, path);
    QGuiApplication::restoreOverrideCursor();
    switch (r.status) {
    case Result::FolderFailed:
        ShowMessage(QStringLiteral("Error creating folder for the pictures!\n%1").arg(r.error), MsgIcon::Warning,
                    MsgButtons::Ok, parent);
        return;
    case Result::ReadFailed: {
        // The database's failure, not the file's: the file was not touched.
        // Its cause, or else the engine's own words.
        QString why = r.readFailure.readText(r.error);
        if (r.readFailure.kind == DbFailure::Other && !r.readFailure.reasonLine().isEmpty())
            why += u'\n' + r.readFailure.reasonLine();
        ShowMessage(QStringLiteral("%1\nThe file %2 was not written.").arg(why, QDir::toNativeSeparators(path)),
                    MsgIcon::Warning, MsgButtons::Ok, parent);
        return;
    }
    case Result::FileFailed:
    case Result::PictureFailed:
        ShowMessage(QStringLiteral("The file %1 could not be written:\n%2")
                        .arg(QDir::toNativeSeparators(path), r.error),
                    MsgIcon::Warning, MsgButtons::Ok, parent);
        return;
    case Result::Done:
        break;
    }
    if (r.replaced > 0)
        ShowMessage(QStringLiteral("%1 characters could not be written in the file's character set and were written "
                                   "as \"?\", in the items: %2")
                        .arg(r.replaced)
                        .arg(r.replacedCodes.join(QStringLiteral(", "))),
                    MsgIcon::Warning, MsgButtons::Ok, parent);
    ShowMessage(QStringLiteral("The file %1 was successfully created!").arg(QDir::toNativeSeparators(path)),
                MsgIcon::Information, MsgButtons::Ok, parent);
}
}
