#pragma once
#include "ReaderBurst.h"
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

// The clock behind eventclock::now(), moved by the test alone while this
// lives: key timings are what the test says, however slowly the machine runs.
class TestClock {
public:
    TestClock() : m_previous(eventclock::setSource([this] { return m_now; })) {}
    ~TestClock() { eventclock::setSource(std::move(m_previous)); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void advance(qint64 ms) { m_now += ms; }
    // Each character a key, gapMs after the one before.
    void keys(QWidget* w, const QString& text, qint64 gapMs)
    {
        for (QChar c : text) {
            advance(gapMs);
            QTest::keyClicks(w, QString(c));
        }
    }
    void key(QWidget* w, Qt::Key k, qint64 gapMs, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        advance(gapMs);
        QTest::keyClick(w, k, m);
    }

private:
    qint64 m_now = 1'000'000;
    eventclock::Source m_previous;
};
