/*
 * Reads and writes "Key=Value;" strings, kept as an ordered list of pairs whose keys match without
 * regard to case. It builds the SQLite and PostgreSQL strings the program opens, and moves a saved
 * password between the string and SecretStore. parse and toString agree on quoting, so a value
 * written by toString reads back unchanged. ProtectConnectionString replaces the Password key with
 * a marker pair, and UnprotectConnectionString looks for that pair to put the password back.
 */
#include "ConnectionString.h"
#include "SecretStore.h"

namespace {
const QString kProtectedKey = QStringLiteral("Password Store");
const QString kProtectedValue = QStringLiteral("Vorna");

// An empty value is written bare as "Key=", and it reads back as empty. Leading or trailing blanks
// are quoted because parse trims an unquoted value.
bool needsQuotes(const QString& v)
{
    if (v.isEmpty())
        return false;
    return v.contains(u';') || v.contains(u'=') || v.contains(u'"') || v.contains(u'\'')
        || v.front().isSpace() || v.back().isSpace();
}
}

// For example, `Host = srv; Password="a;""b"` gives Host "srv" and Password `a;"b`: keys are
// trimmed, a quoted value may hold ';', and a doubled quote stands for one. A key seen twice keeps
// its first position and spelling but takes the later value, through set. Any failure returns an
// empty string list.
ConnectionString ConnectionString::parse(const QString& text, bool* ok)
{
    ConnectionString cs;
    bool good = true;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == u';'))
            ++i;
        if (i >= n)
            break;
        const int eq = text.indexOf(u'=', i);
        if (eq < 0) {
            good = false;
            break;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i] == u' ')
            ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar q = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == q) {
                    if (i + 1 < n && text[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) {
                good = false;
                break;
            }
            // After the closing quote only blanks may come before the next ';'. Anything else
            // marks the string bad, but the scan still goes on to the separator.
            while (i < n && text[i] != u';') {
                if (!text[i].isSpace())
                    good = false;
                ++i;
            }
        } else {
            // An unquoted value runs to the next ';' or to the end, so it can never contain ';'.
            const int semi = text.indexOf(u';', i);
            value = text.mid(i, semi < 0 ? -1 : semi - i).trimmed();
            i = semi < 0 ? n : semi;
        }
        // An item such as "=x" has no key and makes the whole string bad.
        if (key.isEmpty()) {
            good = false;
            break;
        }
        cs.set(key, value);
    }
    if (ok)
        *ok = good;
    if (!good)
        return {};
    return cs;
}

QString ConnectionString::value(const QString& key) const
{
    for (const auto& kv : m_items)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
            return kv.second;
    return {};
}

bool ConnectionString::contains(const QString& key) const
{
    for (const auto& kv : m_items)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An existing key keeps its own spelling and place, and only its value changes. A new key is
// appended, so toString writes keys in the order they were first set.
void ConnectionString::set(const QString& key, const QString& value)
{
    for (auto& kv : m_items)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
            kv.second = value;
            return;
        }
    m_items.append({key, value});
}

void ConnectionString::remove(const QString& key)
{
    m_items.removeIf([&](const auto& kv) { return kv.first.compare(key, Qt::CaseInsensitive) == 0; });
}

QString ConnectionString::toString() const
{
    QStringList parts;
    for (const auto& kv : m_items) {
        QString v = kv.second;
        if (needsQuotes(v))
            v = u'"' + v.replace(u'"', QStringLiteral("\"\"")) + u'"';
        parts << kv.first + u'=' + v;
    }
    return parts.join(u';');
}

// A missing or empty provider counts as PostgreSQL.
Dialect ConnectionString::dialect() const
{
    return provider().compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0
        ? Dialect::SQLite : Dialect::PostgreSQL;
}

QString ConnectionString::sqlite(const QString& file)
{
    ConnectionString cs;
    cs.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
    cs.set(QStringLiteral("Data Source"), file);
    return cs.toString();
}

QString ConnectionString::postgres(const QString& host, int port, const QString& database,
                                   const QString& user, const QString& password)
{
    ConnectionString cs;
    cs.set(QStringLiteral("Provider"), QStringLiteral("PostgreSQL"));
    cs.set(QStringLiteral("Host"), host);
    // With a port of zero or less the key is left out, and the driver's default port applies.
    if (port > 0)
        cs.set(QStringLiteral("Port"), QString::number(port));
    cs.set(QStringLiteral("Database"), database);
    cs.set(QStringLiteral("User ID"), user);
    cs.set(QStringLiteral("Password"), password);
    return cs.toString();
}

Dialect DialectOf(const QString& connectionString)
{
    return ConnectionString::parse(connectionString).dialect();
}

// An empty result means nothing may be saved: the string could not be read, or the store refused
// the password. Without a password, any secret stored earlier under this name is removed and the
// text is returned as given. Otherwise the result is rewritten by toString, with the marker pair
// in place of Password.
QString ProtectConnectionString(const QString& text, const QString& secretName)
{
    bool ok = false;
    ConnectionString cs = ConnectionString::parse(text, &ok);
    if (!ok)
        return {};   // unreadable: it might hide a password, so it is not saved
    if (cs.value(QStringLiteral("Password")).isEmpty()) {
        SecretStore::remove(secretName);
        return text;
    }
    if (!SecretStore::store(secretName, cs.value(QStringLiteral("Password"))))
        return {};
    cs.remove(QStringLiteral("Password"));
    cs.set(kProtectedKey, kProtectedValue);
    return cs.toString();
}

// A string that cannot be read, or that lacks the marker, is returned exactly as stored. A secret
// missing from the store gives an empty password, not a failure.
QString UnprotectConnectionString(const QString& stored, const QString& secretName)
{
    bool ok = false;
    ConnectionString cs = ConnectionString::parse(stored, &ok);
    if (!ok || cs.value(kProtectedKey) != kProtectedValue)
        return stored;
    cs.remove(kProtectedKey);
    cs.set(QStringLiteral("Password"), SecretStore::load(secretName).value_or(QString()));
    return cs.toString();
}
