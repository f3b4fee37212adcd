#include "Format.h"
#include "LocaleProvider.h"
#include "MessageBox.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include <algorithm>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QPlainTextEdit>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>

namespace {
// The company's formats, read from the profile once and again only when the
// profile changes (the company sheet, or the settings file by anyone): a
// screen or a print formats thousands of numbers.
struct CompanyFormats {
    QString simbVal, decVal, migVal, decValNum, migValNum;
    int nDecVal = -1, nDecValNum = -1;
};

std::shared_ptr<const CompanyFormats> companyFormats()
{
    static std::mutex mutex;
    static std::shared_ptr<const CompanyFormats> kept;
    static quint64 keptStamp = 0;
    const quint64 stamp = Profile::changeStamp();
    std::lock_guard lock(mutex);
    if (!kept || stamp != keptStamp) {
        auto f = std::make_shared<CompanyFormats>();
        auto text = [](const char* key) { return Profile::getString(keys::Azienda, key); };
        auto count = [](const char* key) { return CompanyDecimals(key); };
        f->simbVal = text(keys::SimbVal);
        f->decVal = text(keys::DecVal);
        f->migVal = text(keys::MigVal);
        f->nDecVal = count(keys::NDecVal);
        f->decValNum = text(keys::DecValNum);
        f->migValNum = text(keys::MigValNum);
        f->nDecValNum = count(keys::NDecValNum);
        kept = std::move(f);
        keptStamp = stamp;
    }
    return kept;
}

// A company format's decimal count where the settings lack it (or hold a
// negative one) is the two the company page shows then, as a document's
// money decimals take it: the format stays the company's, so what it shows is
// read back with the company's signs.
int companyCount(int stored)
{
    return stored < 0 ? 2 : stored;
}

// A document's grouping sign that is the company's decimal sign (or the
// reverse) would make a number ambiguous: such a number is written, and read,
// without grouping.
void ungroupOnClash(const QString& dec, QString& grp)
{
    if (grp == dec)
        grp.clear();
}

// One company value by its key, from the values read once.
QString company(const char* key)
{
    const auto f = companyFormats();
    const QLatin1String k(key);
    if (k == QLatin1String(keys::SimbVal)) return f->simbVal;
    if (k == QLatin1String(keys::DecVal)) return f->decVal;
    if (k == QLatin1String(keys::MigVal)) return f->migVal;
    if (k == QLatin1String(keys::DecValNum)) return f->decValNum;
    if (k == QLatin1String(keys::MigValNum)) return f->migValNum;
    return Profile::getString(keys::Azienda, key);
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A decimal number as text: sign, integer digits, fraction digits. Rounding
// works on these digits, so ties go away from zero exactly as written.
struct Decimal {
    bool negative = false;
    QString whole = QStringLiteral("0");
    QString frac;
};

Decimal decimalFromPlain(const char* first, const char* last)
{
    Decimal d;
    if (first != last && *first == '-') {
        d.negative = true;
        ++first;
    }
    const char* point = std::find(first, last, '.');
    d.whole = QString::fromLatin1(first, point - first);
    if (d.whole.isEmpty())
        d.whole = QStringLiteral("0");
    if (point != last)
        d.frac = QString::fromLatin1(point + 1, last - point - 1);
    return d;
}

// The shortest fixed-point text that reads back as the same double: the value
// as the user or the calculation meant it (1.005, not 1.00499999...).
Decimal shortestDecimal(double v)
{
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return decimalFromPlain(buf, r.ptr);
}

// C "%.*f" text, without the locale's influence.
QString fixedText(double v, int decimals)
{
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return {};
    return QString::fromLatin1(buf, r.ptr - buf);
}

Decimal moneyDecimal(const Money& m)
{
    const QString s = m.toInvariantString();
    const QByteArray a = s.toLatin1();
    return decimalFromPlain(a.constData(), a.constData() + a.size());
}

void roundTo(Decimal& d, int n)
{
    if (d.frac.size() <= n) {
        d.frac = d.frac.leftJustified(n, u'0');
        return;
    }
    const bool up = d.frac[n] >= u'5';
    d.frac.truncate(n);
    if (!up)
        return;
    QString all = d.whole + d.frac;
    int i = all.size() - 1;
    for (; i >= 0; --i) {
        if (all[i] == u'9') {
            all[i] = u'0';
        } else {
            all[i] = QChar(all[i].unicode() + 1);
            break;
        }
    }
    if (i < 0)
        all.prepend(u'1');
    d.whole = all.left(all.size() - n);
    d.frac = all.right(n);
}

QString groupDigits(const QString& digits, const QString& sep)
{
    if (sep.isEmpty())
        return digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3 * sep.size());
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

QString render(const Decimal& d, const QString& decimalSep, const QString& groupSep,
               const QString& minus)
{
    QString s = groupDigits(d.whole, groupSep);
    if (!d.frac.isEmpty())
        s += decimalSep + d.frac;
    return d.negative ? minus + s : s;
}

// Windows shows numbers with two decimals in the default format of every
// common locale; Qt has no such default, so it is fixed here.
constexpr int kLocaleNumberDigits = 2;

QString localeGroupSep(const QLocale& loc)
{
    return loc.numberOptions().testFlag(QLocale::OmitGroupSeparator) ? QString()
                                                                      : loc.groupSeparator();
}

// Strtod in the C locale: leading blanks skipped, reading stops at the first
// character that cannot continue a number; nothing readable gives 0.
double cConvert(const QString& text)
{
    const QByteArray a = text.trimmed().toLatin1();
    const char* p = a.constData();
    const char* end = p + a.size();
    if (p != end && *p == '+')
        ++p;
    double v = 0;
    const auto r = std::from_chars(p, end, v, std::chars_format::fixed);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    return v;
}

// A separator before any digit still starts the fraction when a digit follows
// and it does not end a word (",5" is 0.5; the point of "Rs.5" is not).
bool startsFraction(const QString& text, int i)
{
    return i + 1 < text.size() && isAsciiDigit(text[i + 1])
        && (i == 0 || !text[i - 1].isLetter());
}

// Splits how a locale wrote a probe with intDigits integer digits into the
// decimal count and the two separators, reading from the right.
void learnSeparators(const QString& number, int intDigits, int& decimals, QString& decimalSep,
                     QString& groupSep)
{
    int digits = 0;
    for (QChar c : number)
        digits += isAsciiDigit(c) ? 1 : 0;
    if (digits == 0)
        return;
    decimals = std::max(0, digits - intDigits);
    int i = number.size() - 1;
    if (decimals > 0) {
        for (int seen = 0; i >= 0 && seen < decimals; --i)
            seen += isAsciiDigit(number[i]) ? 1 : 0;
        if (i < 0)
            return;
        decimalSep = number[i];
        --i;
    } else {
        decimalSep = LocaleProvider::current().decimalPoint();
    }
    for (; i >= 0; --i) {
        if (!isAsciiDigit(number[i])) {
            groupSep = number[i];
            break;
        }
    }
}
}

QString FormatNumber(double value, int decimals, const QString& decimalSep, const QString& groupSep,
                     bool percent)
{
    const auto co = decimalSep.isEmpty() || groupSep.isEmpty() || decimals < 0 ? companyFormats() : nullptr;
    const QString dec = decimalSep.isEmpty() ? co->decValNum : decimalSep;
    QString grp = groupSep.isEmpty() ? co->migValNum : groupSep;
    const int n = std::min(decimals < 0 ? companyCount(co->nDecValNum) : decimals, kMaxDecimals);
    if (dec.isEmpty() || grp.isEmpty())
        return FormatLocaleNumber(value, percent);
    ungroupOnClash(dec, grp);
    if (percent)
        value *= 100;
    if (!std::isfinite(value))
        return {};
    Decimal d = shortestDecimal(value);
    roundTo(d, n);
    QString s = render(d, dec, grp, QStringLiteral("-"));
    return percent ? s + u'%' : s;
}

QString FormatLocaleNumber(double value, bool percent)
{
    if (percent)
        value *= 100;
    if (!std::isfinite(value))
        return {};
    // Windows formats the six-decimal C text and rounds that text.
    const QByteArray six = fixedText(value, 6).toLatin1();
    Decimal d = decimalFromPlain(six.constData(), six.constData() + six.size());
    roundTo(d, kLocaleNumberDigits);
    const QLocale loc = LocaleProvider::current();
    QString s = render(d, loc.decimalPoint(), localeGroupSep(loc), loc.negativeSign());
    return percent ? s + u'%' : s;
}

QString FormatInteger(int value, const QString& groupSep)
{
    const QString grp = groupSep.isEmpty() ? companyFormats()->migValNum : groupSep;
    if (grp.isEmpty())
        return FormatLocaleInt(value);
    const qint64 v = value;
    const QString s = groupDigits(QString::number(v < 0 ? -v : v), grp);
    return v < 0 ? u'-' + s : s;
}

QString FormatLocaleInt(int value)
{
    return LocaleProvider::current().toString(value);
}

QString FormatCurrency(const Money& amount, int decimals, const QString& symbol,
                       const QString& decimalSep, const QString& groupSep)
{
    const auto co = symbol.isEmpty() || decimalSep.isEmpty() || groupSep.isEmpty() || decimals < 0
        ? companyFormats() : nullptr;
    const QString sym = symbol.isEmpty() ? co->simbVal : symbol;
    const QString dec = decimalSep.isEmpty() ? co->decVal : decimalSep;
    QString grp = groupSep.isEmpty() ? co->migVal : groupSep;
    const int n = std::min(decimals < 0 ? companyCount(co->nDecVal) : decimals, kMaxDecimals);
    if (sym.isEmpty() || dec.isEmpty() || grp.isEmpty())
        return FormatCurrencyLocale(amount, symbol);
    ungroupOnClash(dec, grp);
    if (!amount.isValid())
        return {};
    // Rounded on the exact ten-thousandths, never through a double.
    Decimal d = moneyDecimal(amount);
    roundTo(d, n);
    return sym + u' ' + render(d, dec, grp, QStringLiteral("-"));
}

QString FormatCurrencyLocale(const Money& amount, const QString& symbol)
{
    if (!amount.isValid())
        return {};
    const QLocale loc = LocaleProvider::current();
    // The locale's pattern for a positive or negative amount, with the number
    // itself replaced by our exactly rounded digits.
    const bool negative = amount.units() < 0;
    QString pattern = loc.toCurrencyString(negative ? -1.0 : 1.0);
    int first = -1, last = -1;
    for (int i = 0; i < pattern.size(); ++i) {
        if (isAsciiDigit(pattern[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return {};
    const int currencyDigits = std::max(0, int(std::count_if(pattern.begin() + first,
        pattern.begin() + last + 1, isAsciiDigit)) - 1);
    Decimal d = moneyDecimal(amount);
    d.negative = false;
    roundTo(d, currencyDigits);
    const QString number = render(d, loc.decimalPoint(), localeGroupSep(loc), {});
    const QString text = pattern.left(first) + number + pattern.mid(last + 1);
    if (symbol.isEmpty())
        return text;
    QString kept;
    for (QChar c : text) {
        if (isAsciiDigit(c) || c == u'.' || c == u',' || c.isSpace())
            kept += c;
    }
    return symbol + u' ' + (negative ? QStringLiteral("-") : QString()) + kept.trimmed();
}

double ParseNumber(const QString& text, bool percent, bool ignoreSign, const QString& decimalSep)
{
    const QString sep = decimalSep.isEmpty() ? companyFormats()->decValNum : decimalSep;
    if (text.isEmpty() || sep.isEmpty())
        return ParseLocaleNumber(text, percent, ignoreSign);
    const QChar sc = sep[0];
    QString clean;
    bool digitSeen = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            clean += c;
            digitSeen = true;
        } else if (c == sc && (digitSeen || startsFraction(text, i))) {
            clean += u'.';
        } else if (c == u'-') {
            if (!ignoreSign)
                clean += c;
        }
    }
    const double v = cConvert(clean);
    return percent ? v / 100 : v;
}

double ParseLocaleNumber(const QString& text, bool percent, bool ignoreSign)
{
    const QLocale loc = LocaleProvider::current();
    const QString group = localeGroupSep(loc);
    const QString minus = loc.negativeSign();
    const QString point = loc.decimalPoint();
    QString t = text;
    if (!group.isEmpty()) {
        if (group.size() == 1 && group[0].isSpace()) {
            // A blank grouping: any blank the user types is meant as one.
            t.removeIf([](QChar c) { return c.isSpace(); });
        } else {
            t.remove(group);
        }
    }
    if (!minus.isEmpty() && minus != u"-")
        t.replace(minus, QStringLiteral("-"));
    if (!point.isEmpty())
        t.replace(point, QStringLiteral("."));
    double v = cConvert(t);
    if (ignoreSign && v < 0)
        v = -v;
    return percent ? v / 100 : v;
}

int ParseNumberSep(const QString& text, const QString& decimalSep, bool ignoreSign)
{
    const QString sep = decimalSep.isEmpty() ? companyFormats()->decValNum : decimalSep;
    const double v = sep.isEmpty() ? ParseLocaleNumber(text, false, ignoreSign)
                                   : ParseNumber(text, false, ignoreSign, sep);
    if (!(v > double(INT_MIN) - 1))
        return v < 0 ? INT_MIN : 0;
    if (v >= double(INT_MAX) + 1.0)
        return INT_MAX;
    return int(v);
}

Money ParseCurrency(const QString& text, const QString& decimalSep)
{
    const QString sep = decimalSep.isEmpty() ? companyFormats()->decVal : decimalSep;
    if (text.isEmpty())
        return Money::null();
    if (sep.isEmpty())
        return ParseCurrencyLocale(text, true);
    QString clean;
    bool digitSeen = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isAsciiDigit(c)) {
            clean += c;
            digitSeen = true;
        } else if (sep.size() == 1 && c == sep[0] && (digitSeen || startsFraction(text, i))) {
            clean += u'.';
        }
    }
    return Money::fromInvariantString(clean);
}

Money ParseCurrencyLocale(const QString& text, bool ignoreSign)
{
    if (text.isEmpty())
        return Money::null();
    const QString probe = FormatCurrencyLocale(Money::fromUnits(10005000));
    const int five = probe.indexOf(u'5');
    const QChar sep = five > 0 ? probe[five - 1] : QChar();
    QString clean;
    for (QChar c : text) {
        if (isAsciiDigit(c))
            clean += c;
        else if (c == u'-' && !ignoreSign)
            clean += c;
        else if (!sep.isNull() && c == sep)
            clean += u'.';
    }
    return Money::fromInvariantString(clean);
}

namespace {
// The separators a strict reading accepts: those FormatNumber would write
// with. Each comes from the caller or the company; a pair that lacks one is
// no format, and the locale's applies (false then); a pair of equal signs
// reads ungrouped.
bool entrySeparators(const QString& decimalSep, const QString& groupSep, const char* decKey, const char* grpKey,
                     QString& dec, QString& grp)
{
    dec = decimalSep.isEmpty() ? company(decKey) : decimalSep;
    grp = groupSep.isEmpty() ? company(grpKey) : groupSep;
    if (dec.isEmpty() || grp.isEmpty()) {
        const QLocale loc = LocaleProvider::current();
        dec = loc.decimalPoint();
        grp = localeGroupSep(loc);
        return false;
    }
    ungroupOnClash(dec, grp);
    return true;
}

bool isBlankSeparator(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F);
}

// The digits of a strictly written number as C text ("1234.5"), or nothing.
std::optional<QString> strictDigits(const QString& body, const QString& dec, const QString& grp)
{
    const QChar d = dec.size() == 1 ? dec[0] : QChar();
    const QChar g = grp.size() == 1 ? grp[0] : QChar();
    const bool blankGroup = !g.isNull() && isBlankSeparator(g);
    // Built in one string: an import reads numbers by the hundred thousand.
    QString out;
    out.reserve(body.size() + 2);
    qsizetype whole = 0, frac = 0;
    bool inFraction = false, grouped = false, groupsOfThree = true;
    int firstGroup = 0, group = 0;   // digits of the integer part's first and current group
    const auto endGroup = [&] {
        if (!grouped)
            firstGroup = group;
        else if (group != 3)
            groupsOfThree = false;
    };
    for (QChar c : body) {
        if (isAsciiDigit(c)) {
            out += c;
            if (inFraction) {
                ++frac;
            } else {
                ++whole;
                ++group;
            }
        } else if (!d.isNull() && c == d && !inFraction) {
            if (grouped)
                endGroup();
            inFraction = true;
            out += u'.';
        } else if (!inFraction && !g.isNull() && (c == g || (blankGroup && isBlankSeparator(c)))) {
            endGroup();
            grouped = true;
            group = 0;
        } else {
            return std::nullopt;
        }
    }
    if (whole == 0 && frac == 0)
        return std::nullopt;
    if (grouped) {
        if (!inFraction)
            endGroup();
        // 1,234,567: a first group of one to three digits, then threes.
        if (firstGroup < 1 || firstGroup > 3 || !groupsOfThree)
            return std::nullopt;
    }
    if (inFraction && frac == 0)
        out.chop(1);
    if (whole == 0)
        out.prepend(u'0');
    return out;
}

// Splits off a sign; false when the text holds more than one.
bool takeSign(QString& t, bool& negative)
{
    negative = false;
    const QString minus = LocaleProvider::current().negativeSign();
    if (t.startsWith(u'-') || (!minus.isEmpty() && minus != u"-" && t.startsWith(minus))) {
        negative = true;
        t = t.mid(t.startsWith(u'-') ? 1 : minus.size()).trimmed();
    } else if (t.startsWith(u'+')) {
        t = t.mid(1).trimmed();
    }
    return !(t.startsWith(u'-') || t.startsWith(u'+'));
}
}

namespace {
// One optional sign, then strictly written digits.
std::optional<QString> signedDigits(QString t, const QString& dec, const QString& grp, bool& negative)
{
    if (!takeSign(t, negative))
        return std::nullopt;
    return strictDigits(t, dec, grp);
}

// ReadNumber with its separators settled; an empty grouping separator means none.
std::optional<double> readStrict(const QString& text, bool percent, bool ignoreSign, const QString& dec,
                                 const QString& grp)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    if (percent && t.endsWith(u'%'))
        t = t.chopped(1).trimmed();
    bool negative = false;
    const std::optional<QString> digits = signedDigits(t, dec, grp, negative);
    if (!digits)
        return std::nullopt;
    double v = cConvert(*digits);
    // cConvert gives 0 for what lies beyond the range of a double.
    if (!std::isfinite(v) || (v == 0 && std::any_of(digits->cbegin(), digits->cend(), [](QChar c) { return c >= u'1' && c <= u'9'; })))
        return std::nullopt;
    if (negative && !ignoreSign)
        v = -v;
    return percent ? v / 100 : v;
}
}

std::optional<double> ReadNumber(const QString& text, bool percent, bool ignoreSign, const QString& decimalSep,
                                 const QString& groupSep)
{
    QString dec, grp;
    entrySeparators(decimalSep, groupSep, keys::DecValNum, keys::MigValNum, dec, grp);
    return readStrict(text, percent, ignoreSign, dec, grp);
}

std::optional<Money> ReadCurrency(const QString& text, const QString& decimalSep, const QString& groupSep,
                                  const QString& symbol)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return Money::null();
    QString dec, grp;
    const bool ownSeparators = entrySeparators(decimalSep, groupSep, keys::DecVal, keys::MigVal, dec, grp);
    const QString own = symbol.isEmpty() ? company(keys::SimbVal) : symbol;
    // FormatCurrency writes the format's own symbol only with its own
    // separators; otherwise the locale's pattern, with the caller's symbol
    // when it gave one, else the locale's. Only the symbol shown is taken
    // off: a symbol of digits must not eat the number's.
    QString sym = own;
    if (!ownSeparators || own.isEmpty()) {
        const QLocale loc = LocaleProvider::current();
        dec = loc.decimalPoint();
        grp = localeGroupSep(loc);
        sym = symbol.isEmpty() ? loc.currencySymbol() : symbol;
    }
    // The text is read trimmed: so is a symbol typed with blanks around.
    sym = sym.trimmed();
    if (!sym.isEmpty()) {
        if (t.startsWith(sym))
            t = t.mid(sym.size()).trimmed();
        else if (t.endsWith(sym))
            t = t.chopped(sym.size()).trimmed();
    }
    bool negative = false;   // amounts are read without sign
    const std::optional<QString> digits = signedDigits(t, dec, grp, negative);
    if (!digits)
        return std::nullopt;
    // A readable figure beyond the money type is an invalid amount.
    const Money m = Money::fromInvariantString(*digits);
    if (m.isNull())
        return std::nullopt;
    return m;
}

bool IsSeparatorText(const QString& separator)
{
    if (separator.isEmpty())
        return true;
    return separator.size() == 1 && !separator[0].isDigit() && !separator[0].isLetter();
}

QString FormatLongDate(const DateTime& date)
{
    if (date.isNull())
        return {};
    if (!date.isValid())
        return QStringLiteral("Invalid DateTime");
    return QLocale::c().toString(date.date(), u"dddd, MMMM dd, yyyy");
}

QString FormatShortDate(const DateTime& date)
{
    if (!date.isValid())
        return {};
    const QLocale loc = LocaleProvider::current();
    QString f = loc.dateFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return loc.toString(date.date(), f);
}

std::vector<QDate> ShortDateReadings(const QString& text)
{
    // The fields in their order: numbers in any script's digits, and an
    // English month name (the C locale's short format has one). Other
    // words ("г.") and marks between fields are passed over.
    struct Field {
        int value = 0;
        int digits = 0;   // 0: a month's name
    };
    std::vector<Field> fields;
    const QList<uint> chars = text.toUcs4();
    for (qsizetype i = 0; i < chars.size();) {
        const char32_t c = chars[i];
        if (QChar::isDigit(c)) {
            Field f;
            for (; i < chars.size() && QChar::isDigit(char32_t(chars[i])); ++i)
                if (++f.digits <= 4)
                    f.value = f.value * 10 + QChar::digitValue(char32_t(chars[i]));
            if (f.digits > 4)
                return {};
            fields.push_back(f);
        } else if (QChar::isLetter(c)) {
            const qsizetype from = i;
            while (i < chars.size() && QChar::isLetter(char32_t(chars[i])))
                ++i;
            const QString word = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + from, i - from);
            for (int m = 1; m <= 12; ++m)
                if (word.compare(QLocale::c().monthName(m, QLocale::ShortFormat), Qt::CaseInsensitive) == 0
                    || word.compare(QLocale::c().monthName(m, QLocale::LongFormat), Qt::CaseInsensitive) == 0)
                    fields.push_back({m, 0});
        } else {
            ++i;
        }
    }
    if (fields.size() != 3)
        return {};
    // The year is written whole, first or last; a named month is the month.
    std::vector<QDate> out;
    const auto add = [&out](int y, int m, int d) {
        const QDate date(y, m, d);
        if (date.isValid() && std::find(out.begin(), out.end(), date) == out.end())
            out.push_back(date);
    };
    const auto named = std::find_if(fields.begin(), fields.end(), [](const Field& f) { return f.digits == 0; });
    if (named != fields.end()) {
        std::vector<Field> rest;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (it != named)
                rest.push_back(*it);
        if (rest[0].digits == 0 || rest[1].digits == 0)
            return {};
        if (rest[0].digits == 4 && rest[1].digits <= 2)
            add(rest[0].value, named->value, rest[1].value);
        else if (rest[1].digits == 4 && rest[0].digits <= 2)
            add(rest[1].value, named->value, rest[0].value);
        return out;
    }
    const Field& a = fields[0];
    const Field& b = fields[1];
    const Field& c = fields[2];
    if (b.digits > 2)
        return {};
    if (a.digits == 4 && c.digits <= 2) {
        add(a.value, b.value, c.value);
    } else if (c.digits == 4 && a.digits <= 2) {
        // This computer's own order of day and month first: a text it wrote
        // itself reads back as it meant it.
        const QString own = LocaleProvider::current().dateFormat(QLocale::ShortFormat);
        const qsizetype month = own.indexOf(u'M'), day = own.indexOf(u'd');
        const bool monthFirst = month >= 0 && day >= 0 && month < day;
        if (monthFirst)
            add(c.value, a.value, b.value);
        add(c.value, b.value, a.value);
        if (!monthFirst)
            add(c.value, a.value, b.value);
    }
    return out;
}

namespace {
// Keeps a note edit within the limit the way a limited edit control does: the
// part of an insertion that does not fit is dropped.
void limitNoteLength(QPlainTextEdit* edit)
{
    if (edit->property("vornaNoteLimit").toBool())
        return;
    edit->setProperty("vornaNoteLimit", true);
    QTextDocument* doc = edit->document();
    QObject::connect(doc, &QTextDocument::contentsChange, edit,
                     [doc](int position, int, int added) {
        const int excess = doc->characterCount() - 1 - kMaxNoteLength;
        if (excess <= 0 || added <= 0)
            return;
        const int cut = std::min(excess, added);
        QTextCursor c(doc);
        c.setPosition(position + added - cut);
        c.setPosition(position + added, QTextCursor::KeepAnchor);
        c.removeSelectedText();
    });
}
}

bool ValidateTextLength(Exchange direction, QPlainTextEdit* control, QString& text,
                        qint64& lengthBytes, bool& isNull)
{
    if (direction == Exchange::Load) {
        if (isNull)
            control->clear();
        else
            control->setPlainText(text.left(kMaxNoteLength));
        limitNoteLength(control);
        return true;
    }
    const QString value = control->toPlainText();
    if (value.size() > kMaxNoteLength) {
        ShowMessage(QStringLiteral("The field can not be longer than %1 characters!").arg(kMaxNoteLength),
                    MsgIcon::Information, MsgButtons::Ok, control);
        control->setFocus();
        return false;
    }
    lengthBytes = qint64(value.size()) * 2;
    isNull = value.isEmpty();
    text = value;
    return true;
}

namespace {
// Where the digits of a formatted probe begin and end; false when it has none.
bool digitSpan(const QString& t, int& first, int& last)
{
    first = last = -1;
    for (int i = 0; i < t.size(); ++i) {
        if (isAsciiDigit(t[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first >= 0;
}
}

CurrencyFormat LocaleCurrencyFormat()
{
    CurrencyFormat f;
    const QString t = FormatCurrencyLocale(Money::fromUnits(123452400));
    int first = -1, last = -1;
    if (!digitSpan(t, first, last))
        return f;
    // Whatever stands before or after the number is the symbol.
    f.symbol = (t.left(first) + t.mid(last + 1)).trimmed();
    learnSeparators(t.mid(first, last - first + 1), 5, f.decimals, f.decimalSep, f.groupSep);
    return f;
}

NumberFormat LocaleNumberFormat()
{
    NumberFormat f;
    const QString t = FormatLocaleNumber(1000.5);
    int first = -1, last = -1;
    if (!digitSpan(t, first, last))
        return f;
    learnSeparators(t.mid(first, last - first + 1), 4, f.decimals, f.decimalSep, f.groupSep);
    return f;
}

CurrencyFormat CompanyCurrencyFormat()
{
    const auto co = companyFormats();
    return {co->simbVal, co->nDecVal, co->decVal, co->migVal};
}

NumberFormat CompanyNumberFormat()
{
    const auto co = companyFormats();
    return {co->nDecValNum, co->decValNum, co->migValNum};
}

int CompanyDecimals(const char* key, int missing)
{
    const int n = Profile::getInt(keys::Azienda, key, -1);
    return n < 0 ? missing : std::min(n, kMaxDecimals);
}

int ParseCountText(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

namespace {
void rateSeparators(QString& dec, QString& grp)
{
    const NumberFormat nf = CompanyNumberFormat();
    const QLocale loc = LocaleProvider::current();
    dec = nf.decimalSep.isEmpty() ? loc.decimalPoint() : nf.decimalSep;
    grp = nf.decimalSep.isEmpty() ? localeGroupSep(loc) : nf.groupSep;
    if (grp == dec)
        grp.clear();
}
}

QString FormatRate(double rate)
{
    if (!std::isfinite(rate))
        return {};
    QString dec, grp;
    rateSeparators(dec, grp);
    Decimal d = shortestDecimal(rate);
    roundTo(d, std::max(6, int(d.frac.size())));
    return render(d, dec, grp, QStringLiteral("-"));
}

double ParseRate(const QString& text)
{
    QString dec, grp;
    rateSeparators(dec, grp);
    return ParseNumber(text, false, false, dec);
}

std::optional<double> ReadRate(const QString& text)
{
    QString dec, grp;
    rateSeparators(dec, grp);
    return readStrict(text, false, false, dec, grp);
}
