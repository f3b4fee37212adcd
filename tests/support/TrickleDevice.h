#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QIODevice>
#include <algorithm>
#include <cstring>

// A pipe-like device that hands out its bytes `step` at a time, so that a
// reader meets every split a slow pipe can make (a byte-order mark or a
// character cut in two).
class TrickleDevice : public QIODevice {
public:
    TrickleDevice(const QByteArray& data, qint64 step) : m_data(data), m_step(step) { open(ReadOnly | Unbuffered); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 n = std::min({max, m_step, qint64(m_data.size()) - m_pos});
        if (n <= 0)
            return 0;   // a sequential device at its end has nothing more
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_step;
    qint64 m_pos = 0;
};
