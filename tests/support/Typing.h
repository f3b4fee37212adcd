#pragma once
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

// Types a text into an edit as the user does, over what it shows: every
// character a key press, those beyond ASCII (a currency symbol) too.
inline void TypeOver(QLineEdit* e, const QString& text)
{
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(e, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
