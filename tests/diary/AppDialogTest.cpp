#include "AppDialog.h"
#include "DbFixture.h"
#include "DialogUtil.h"
#include <QtCore/QTimer>
#include <cctype>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTimeEdit>

namespace {
// Fills the dialog as a user types, then presses Save.
struct Entry { const char* subject; const char* description; QTime start, end; };

// The balloon a refused Save left ("title: text (field)"), empty when none.
int run(CAppDialog& d, const Entry& e, QString& balloon)
{
    d.m_dtStart = DateTime(2015, 4, 7, 9, 0);
    d.m_dtEnd = DateTime(2015, 4, 7, 9, 30);
    QTimer::singleShot(0, &d, [&] {
        QTest::keyClicks(d.subjectEdit(), QString::fromUtf8(e.subject));
        QTest::keyClicks(d.descriptionEdit(), QString::fromUtf8(e.description));
        d.startTimeEdit()->setTime(e.start);
        d.endTimeEdit()->setTime(e.end);
        d.accept();
        if (CBalloonTip* b = BalloonTipOf(&d); b && b->isVisible())
            balloon = b->title() + QStringLiteral(": ") + b->text()
                + (b->control() == d.focusWidget() ? QString() : QStringLiteral(" (focus elsewhere)"));
        if (d.isVisible())
            d.reject();   // refused: the user gives up
    });
    return d.exec();
}
}

TEST(AppDialog, ValidatesTimesAndRequiredTexts)
{
    struct Case {
        Entry entry;
        int result;
        const char* message;
        const char* balloon;   // an empty field is named on its own balloon
        const char* end;
    };
    const Case cases[] = {
        {{"Call", "Supplier", QTime(10, 0), QTime(10, 10)}, QDialog::Accepted,
         "The duration of expiration is less than 15 minutes, will then be adapted to have a duration of at least a quarter of an hour!",
         "", "2015-04-07 10:30:00"},
        {{"Call", "Supplier", QTime(10, 0), QTime(10, 15)}, QDialog::Accepted, nullptr, "", "2015-04-07 10:15:00"},
        {{"Call", "Supplier", QTime(10, 0), QTime(10, 0)}, QDialog::Rejected, "Problem in dates or times, unable to save!",
         "", nullptr},
        {{"Call", "", QTime(10, 0), QTime(11, 0)}, QDialog::Rejected, nullptr,
         "Error in Description: The field can not be null!", nullptr},
        {{"", "x", QTime(10, 0), QTime(11, 0)}, QDialog::Rejected, nullptr, "Error in Subject: The field can not be null!",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.subject);
        CAppDialog d;
        MessageRecorder messages;
        QString balloon;
        EXPECT_EQ(run(d, c.entry, balloon), c.result);
        EXPECT_EQ(messages.texts(), c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        EXPECT_EQ(balloon, QString::fromUtf8(c.balloon));
        if (c.end)
            EXPECT_EQ(d.m_dtEnd.toSqlText(), QString::fromLatin1(c.end));
    }
}

TEST(AppDialog, TheFocusGoesToTheFaultyFieldAndTypesKeepTheirOrder)
{
    CAppDialog d;
    d.show();
    d.m_strOggetto = "Subject";
    d.m_nTipo = 2;
    MessageRecorder messages;
    QTimer::singleShot(0, &d, [&] {
        EXPECT_EQ(d.typeCombo()->currentText(), QStringLiteral("Payment"));
        d.accept();
        EXPECT_EQ(d.focusWidget(), d.descriptionEdit());
        d.reject();
    });
    d.exec();
    ASSERT_EQ(d.typeCombo()->count(), 3);
    EXPECT_EQ(d.typeCombo()->itemText(0), QStringLiteral("Appointment"));
    EXPECT_EQ(d.typeCombo()->itemText(1), QStringLiteral("Deadline"));
    EXPECT_EQ(d.typeCombo()->itemText(2), QStringLiteral("Payment"));
}

TEST(AppDialog, TheDateLabelsAreShortcutsToTheirPickers)
{
    CAppDialog d;
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    const std::pair<const char*, QWidget*> rows[] = {{"&Start", d.startDateEdit()}, {"&End", d.endDateEdit()}};
    for (const auto& [text, picker] : rows) {
        SCOPED_TRACE(text);
        QLabel* label = nullptr;
        for (QLabel* l : d.findChildren<QLabel*>())
            if (l->text() == QLatin1String(text))
                label = l;
        ASSERT_TRUE(label);
        // With a buddy the "&" marks the shortcut letter instead of being shown.
        EXPECT_EQ(label->buddy(), picker);
        d.subjectEdit()->setFocus();
        QTest::keyClick(&d, char(std::tolower(text[1])), Qt::AltModifier);
        EXPECT_TRUE(picker->hasFocus() || picker->isAncestorOf(QApplication::focusWidget()));
    }
}
