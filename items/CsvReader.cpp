#include "CsvReader.h"
#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <algorithm>
#include <vector>

namespace {
constexpr qint64 kChunk = 64 * 1024;

// Windows-1252 in 0x80..0x9F; 0 where it defines nothing (the byte is kept
// as Latin-1 reads it).
constexpr char16_t kCp1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

bool isAscii(const QByteArray& b)
{
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isValidUtf8(const QByteArray& b)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = d.decode(b);
    return !d.hasError();
}

QString latin1(const QByteArray& b)
{
    QString s = QString::fromLatin1(b);
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && u <= 0x9F && kCp1252[u - 0x80])
            c = QChar(kCp1252[u - 0x80]);
    }
    return s;
}

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}
}

CsvReader::CsvReader(char separator, char quote) : m_sep(separator), m_quote(quote) {}

CsvReader::~CsvReader() = default;

bool CsvReader::open(const QString& path)
{
    close();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        m_error = file->errorString();
        return false;
    }
    m_owned = std::move(file);
    m_device = m_owned.get();
    return true;
}

void CsvReader::setDevice(QIODevice* device)
{
    close();
    m_device = device;
}

void CsvReader::close()
{
    m_owned.reset();
    m_device = nullptr;
    m_buf.clear();
    m_pos = 0;
    m_eof = false;
    m_started = false;
    m_utf8 = false;
    m_line = 1;
    m_recordLine = 0;
    m_error.clear();
}

bool CsvReader::fill()
{
    if (m_eof || !m_device)
        return false;
    m_buf.resize(kChunk);
    const qint64 n = m_device->read(m_buf.data(), kChunk);
    if (n <= 0) {
        if (n < 0 && m_error.isEmpty())
            m_error = QStringLiteral("Line %1: %2").arg(m_line).arg(m_device->errorString());
        m_buf.clear();
        m_pos = 0;
        m_eof = true;
        return false;
    }
    m_buf.resize(n);
    m_pos = 0;
    if (!m_started) {
        m_started = true;
        // The mark may come in more than one read (a pipe): its three bytes first.
        const QByteArrayView mark("\xEF\xBB\xBF");
        while (m_buf.size() < 3 && mark.startsWith(m_buf)) {
            char more[3];
            const qint64 k = m_device->read(more, 3 - m_buf.size());
            if (k <= 0)
                break;
            m_buf.append(more, k);
        }
        if (m_buf.startsWith(mark)) {
            m_utf8 = true;
            m_pos = 3;
            if (m_buf.size() == 3)
                return fill();
        }
    }
    return true;
}

int CsvReader::peek()
{
    if (m_pos >= m_buf.size() && !fill())
        return -1;
    return static_cast<unsigned char>(m_buf[m_pos]);
}

int CsvReader::next()
{
    const int c = peek();
    if (c >= 0)
        ++m_pos;
    return c;
}

bool CsvReader::readRecord(QStringList& fields)
{
    fields.clear();
    if (!m_error.isEmpty() || peek() < 0)
        return false;
    m_recordLine = m_line;

    // Every byte of the record counts toward its limit, separators, dropped
    // blanks and delimiters included: a line of nothing but separators is
    // as many fields as bytes.
    qint64 taken = 0;
    const auto tooLong = [&](bool quoted) {
        if (taken <= kMaxRecordBytes)
            return false;
        m_error = QStringLiteral("Line %1: the record is longer than %2 bytes.")
                      .arg(m_recordLine).arg(kMaxRecordBytes);
        if (quoted)
            m_error += QStringLiteral(" Is a text delimiter left open?");
        return true;
    };
    const auto take = [&]() {
        const int c = next();
        if (c >= 0)
            ++taken;
        return c;
    };

    std::vector<QByteArray> raw;
    QByteArray field;
    bool endOfRecord = false;
    while (!endOfRecord) {
        field.clear();
        // Blanks before an opening delimiter belong to no field.
        bool quoted = false;
        // A delimiter that is not part of a well-formed quoted field: every
        // delimiter of the field is then dropped (see the header).
        bool stray = false;
        if (m_quote) {
            while (isBlank(peek())) {
                field += char(take());
                if (tooLong(false))
                    return false;
            }
            if (peek() == static_cast<unsigned char>(m_quote)) {
                take();
                field.clear();
                quoted = true;
            }
        }
        if (quoted) {
            for (;;) {
                const int c = take();
                if (c < 0) {
                    stray = true;   // left open at the end of the file: the field ends there
                    break;
                }
                if (tooLong(true))
                    return false;
                if (c == static_cast<unsigned char>(m_quote)) {
                    if (peek() == static_cast<unsigned char>(m_quote)) {
                        take();
                        field += m_quote;
                        continue;
                    }
                    break;
                }
                if (c == '\r' || c == '\n') {
                    if (c == '\r' && peek() == '\n')
                        take();
                    ++m_line;
                    field += '\n';
                } else {
                    field += char(c);
                }
            }
        }
        // Unquoted text, or what follows a closing delimiter, up to the
        // separator or the line end (which is not part of the record).
        for (;;) {
            const int c = peek();
            if (c < 0) {
                endOfRecord = true;
                break;
            }
            next();
            if (c == '\r' || c == '\n') {
                if (c == '\r' && peek() == '\n')
                    next();
                ++m_line;
                endOfRecord = true;
                break;
            }
            ++taken;
            if (tooLong(false))
                return false;
            if (c == static_cast<unsigned char>(m_sep))
                break;
            if (m_quote && (c == static_cast<unsigned char>(m_quote) || (quoted && !isBlank(c))))
                stray = true;
            field += char(c);
        }
        if (stray)
            field.replace(m_quote, QByteArray());
        raw.push_back(field);
    }
    if (!m_error.isEmpty())
        return false;

    bool ascii = true;
    for (const QByteArray& f : raw)
        ascii = ascii && isAscii(f);
    // Each field is decoded on its own, so each must be whole UTF-8: the
    // bytes of one character split by a separator are Latin-1 text.
    const bool utf8 = m_utf8 || (!ascii && std::all_of(raw.begin(), raw.end(), isValidUtf8));
    fields.reserve(qsizetype(raw.size()));
    for (const QByteArray& f : raw)
        fields << (ascii ? QString::fromLatin1(f) : utf8 ? QString::fromUtf8(f) : latin1(f));
    return true;
}

char CsvSeparatorOf(int choice)
{
    switch (choice) {
    case 1: return ',';
    case 2: return '.';
    default: return ';';
    }
}

char CsvQuoteOf(int choice)
{
    switch (choice) {
    case 1: return '"';
    case 2: return '\'';
    default: return 0;
    }
}
