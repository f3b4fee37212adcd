// Connection strings as the settings file and the connection dialogs hold
// them. A string that parses survives being written and parsed again with the
// same keys and values; a value set from outside (a password, a file name)
// never adds, drops or changes another key.
#include "ConnectionString.h"
#include "FuzzInit.h"
#include "FuzzInput.h"

namespace {
const char* const kKeys[] = {"Provider", "Data Source", "Host", "Port", "Database", "User ID", "Password",
                             "Password Store"};

QString items(const ConnectionString& cs, const QStringList& keys)
{
    QStringList out;
    for (const QString& k : keys)
        out << k + u'=' + (cs.contains(k) ? u'[' + cs.value(k) + u']' : QStringLiteral("(none)"));
    return out.join(u' ');
}

// The keys of a parsed string, in order, from its own text.
QStringList keysOf(const QString& written)
{
    QStringList keys;
    // Parsing the written form item by item would restate the parser; the
    // keys are found by removing them one at a time instead.
    bool ok = false;
    ConnectionString cs = ConnectionString::parse(written, &ok);
    for (int guard = 0; ok && !cs.toString().isEmpty() && guard < 10000; ++guard) {
        const QString first = cs.toString().section(u'=', 0, 0);
        keys << first;
        cs.remove(first);
    }
    return keys;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    if (in.ConsumeBool()) {
        const QString text = QString::fromUtf8(in.ConsumeRemainingBytesAsString());
        bool ok = false;
        const ConnectionString cs = ConnectionString::parse(text, &ok);
        if (!ok)
            return 0;
        const QString written = cs.toString();
        bool again = false;
        const ConnectionString back = ConnectionString::parse(written, &again);
        FUZZ_CHECK(again, text + QStringLiteral(" -> ") + written);
        FUZZ_CHECK(back.toString() == written, text + QStringLiteral(" -> ") + written + QStringLiteral(" -> ") + back.toString());
        const QStringList keys = keysOf(written);
        FUZZ_CHECK(items(back, keys) == items(cs, keys), text + QStringLiteral(" -> ") + written);
        return 0;
    }
    // The program's own keys, each set to any value.
    ConnectionString cs;
    QList<QPair<QString, QString>> set;
    while (in.remaining_bytes() > 0 && set.size() < 8) {
        const QString key = QString::fromLatin1(in.PickValueInArray(kKeys));
        const QString value = QString::fromUtf8(in.ConsumeRandomLengthString(40));
        cs.set(key, value);
        set.removeIf([&](const auto& kv) { return kv.first == key; });
        set.append({key, value});
    }
    const QString written = cs.toString();
    bool ok = false;
    const ConnectionString back = ConnectionString::parse(written, &ok);
    FUZZ_CHECK(ok, written);
    QStringList keys;
    for (const char* k : kKeys)
        keys << QString::fromLatin1(k);
    ConnectionString expected;
    for (const auto& kv : set)
        expected.set(kv.first, kv.second);
    // Values come back trimmed only where they were written unquoted, and
    // those have no blanks at their ends.
    FUZZ_CHECK(items(back, keys) == items(expected, keys), written);
    FUZZ_CHECK(keysOf(written).size() == set.size(), written);
    return 0;
}
