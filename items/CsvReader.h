#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

class QIODevice;

// Reads a CSV file of items one record at a time, holding only the record
// being read, so a file of any length is read in flat memory.
//
// - Records end at LF, CR LF or CR; the line end is not part of the record.
//   An empty line is a record of one empty field; a file's last line needs no
//   line end.
// - Fields are split at the separator; the text after the last separator is
//   a field, empty or not.
// - With a text delimiter (quote), a field that begins with it (blanks before
//   it are dropped) runs to the matching closing one: separators and line
//   ends inside belong to the field (a line end as "\n"), and a doubled
//   delimiter stands for one. Text after the closing delimiter is kept. A
//   delimiter inside an unquoted field is plain text. Without a delimiter
//   every separator splits.
// - Text is UTF-8 when the file begins with the UTF-8 byte-order mark (which
//   is skipped); otherwise each record is read as UTF-8 when it is valid
//   UTF-8, else as Latin-1 (bytes 0x80-0x9F as Windows-1252 writes them, so
//   a euro sign survives).
// - Fields are given as they stand: no blanks are trimmed.
class CsvReader {
public:
    // quote 0: no text delimiter.
    CsvReader(char separator, char quote);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Opens a file; false (errorString() says why) when it cannot be read.
    bool open(const QString& path);
    // Reads from a device the caller keeps open (from its current position).
    void setDevice(QIODevice* device);
    void close();

    // The next record's fields (at least one). False at the end of the input,
    // or on a read error or an over-long record (hasError()).
    bool readRecord(QStringList& fields);

    // The line (from 1) on which the record last read began.
    int lineNumber() const { return m_recordLine; }
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    // A record longer than this many bytes (every byte of it, separators and
    // delimiters too) is refused: usually a text delimiter left open, which
    // would otherwise swallow the rest of the file.
    static constexpr int kMaxRecordBytes = 4 * 1024 * 1024;

private:
    int next();   // the next byte, or -1 at the end
    int peek();
    bool fill();

    char m_sep;
    char m_quote;
    std::unique_ptr<QIODevice> m_owned;
    QIODevice* m_device = nullptr;
    QByteArray m_buf;
    int m_pos = 0;
    bool m_eof = false;
    bool m_started = false;
    bool m_utf8 = false;      // the file began with the byte-order mark
    int m_line = 1;
    int m_recordLine = 0;
    QString m_error;
};

// The characters of the import options: separator 0 ';', 1 ',', 2 '.';
// delimiter 0 none (0), 1 '"', 2 '\''.
char CsvSeparatorOf(int choice);
char CsvQuoteOf(int choice);
