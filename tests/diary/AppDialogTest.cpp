/*
 * Tests the appointment dialog through its widgets. run() types an entry while exec()'s modal loop
 * is running, presses Save, records any refusal balloon and cancels a dialog that stayed open. The
 * validation test compares the result, the recorded messages, the balloon and the adjusted end
 * with a table of cases. The other tests check focus on the faulty field and the order of the
 * types, the open-dialog counter and the help page under the shipped or configured address, the
 * type box's colour square, and that both date fields show the longest date whole at the narrowest
 * size.
 */
#include "AppContext.h"
#include "AppDialog.h"
#include "DbFixture.h"
#include "DialogUtil.h"
#include "FitWidth.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "WebLinks.h"
#include <QtCore/QTimer>
#include "EventLoopHelpers.h"
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>

namespace {
// Fills the dialog as a user types, then presses Save.
struct Entry { const char* subject; const char* description; QTime start, end; int startYear = 2015; };

// The balloon a refused Save left ("title: text (field)"), empty when none.
int run(CAppDialog& d, const Entry& e, QString& balloon)
{
    // Every case starts from the same day; the entry then replaces both times and the start date.
    d.m_dtStart = DateTime(2015, 4, 7, 9, 0);
    d.m_dtEnd = DateTime(2015, 4, 7, 9, 30);
    // A zero-delay timer fires only once exec() runs its event loop, so the typing reaches a shown
    // modal dialog. Capturing by reference holds because exec() does not return before the lambda
    // has finished.
    QTimer::singleShot(0, &d, [&] {
        QTest::keyClicks(d.subjectEdit(), QString::fromUtf8(e.subject));
        QTest::keyClicks(d.descriptionEdit(), QString::fromUtf8(e.description));
        d.startTimeEdit()->setTime(e.start);
        d.endTimeEdit()->setTime(e.end);
        // The start date is set after the times, so a startYear of 2051 puts the start after the
        // 2015 end, as the mistyped-year case expects.
        d.startDateEdit()->setDate(QDate(e.startYear, 4, 7));
        // accept() runs the dialog's checks; a refused Save leaves the dialog visible, which is
        // tested below.
        d.accept();
        // The " (focus elsewhere)" suffix means every expected balloon string also asserts that
        // focus reached the field the balloon names.
        if (CBalloonTip* b = BalloonTipOf(&d); b && b->isVisible())
            balloon = b->title() + QStringLiteral(": ") + b->text()
                + (b->control() == d.focusWidget() ? QString() : QStringLiteral(" (focus elsewhere)"));
        // Without this reject() a refused Save would leave exec() blocking with nothing left to
        // close it.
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
    // A 10-minute span (10:00–10:10) is accepted with a warning and its end moved to 10:30, while
    // exactly 15 minutes keeps 10:15 silently. An end equal to the start is refused.
    const Case cases[] = {
        {{"Call", "Supplier", QTime(10, 0), QTime(10, 10)}, QDialog::Accepted,
         "The duration of expiration is less than 15 minutes, will then be adapted to have a duration of at least a quarter of an hour!",
         "", "2015-04-07 10:30:00"},
        {{"Call", "Supplier", QTime(10, 0), QTime(10, 15)}, QDialog::Accepted, nullptr, "", "2015-04-07 10:15:00"},
        {{"Call", "Supplier", QTime(10, 0), QTime(10, 0)}, QDialog::Rejected,
         "Problem in dates or times, unable to save!\n\nThe end (Tuesday, April 07, 2015 10:00:00) must come after "
         "the start (Tuesday, April 07, 2015 10:00:00).",
         "", nullptr},
        // A mistyped start year.
        {{"Call", "Supplier", QTime(10, 0), QTime(11, 0), 2051}, QDialog::Rejected,
         "Problem in dates or times, unable to save!\n\nThe end (Tuesday, April 07, 2015 11:00:00) must come after "
         "the start (Friday, April 07, 2051 10:00:00).",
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
        // A null message expects no message at all; otherwise exactly one, with that text.
        EXPECT_EQ(messages.texts(), c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        EXPECT_EQ(balloon, QString::fromUtf8(c.balloon));
        // Only accepted cases carry an end; refused ones leave it null and skip this check.
        if (c.end)
            EXPECT_EQ(d.m_dtEnd.toSqlText(), QString::fromLatin1(c.end));
    }
}

TEST(AppDialog, TheFocusGoesToTheFaultyFieldAndTypesKeepTheirOrder)
{
    CAppDialog d;
    d.show();
    // The subject is filled but the description is left empty, so Save is refused on the
    // description and focus should move there.
    d.m_strOggetto = "Subject";
    // Type 2 must show the third item, "Payment", checked inside the timer once the dialog runs.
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
    // Every label leads to its field by its mnemonic (no "&" left showing).
    for (QLabel* label : d.findChildren<QLabel*>())
        if (!dynamic_cast<CBalloonTip*>(label->parentWidget()))   // the refusal's balloon has no field
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
}

TEST(AppDialog, IsADataDialogAndItsHelpOpensItsManualPage)
{
    // An empty profile means no help address is set, so the first dialog uses the shipped manual.
    ClearProfile();
    // Building the dialog raises this counter by one and destroying it lowers it again, as checked
    // after the inner scope.
    const int before = App().m_bDialogOpen;
    {
        // No manual address set: the manual the program ships with.
        CAppDialog unconfigured;
        EXPECT_EQ(App().m_bDialogOpen, before + 1);
        unconfigured.show();
        ASSERT_TRUE(unconfigured.helpButton()->isEnabled());
        QStringList shipped;
        // SetWebOpener returns the opener it replaces, and that opener is put back right after the
        // click.
        const WebOpener browser = SetWebOpener([&](const QString& a) { shipped << a; });
        MessageRecorder messages;
        QTest::mouseClick(unconfigured.helpButton(), Qt::LeftButton);
        SetWebOpener(browser);
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(shipped, QStringList{"https://www.dorvane.com/vorna/manual/appointment.html"});
    }
    EXPECT_EQ(App().m_bDialogOpen, before);

    // With a base address set, the page name is appended to it after a slash.
    Profile::writeString(keys::Settings, keys::HelpUrl, QStringLiteral("https://help.example.com/vorna"));
    QStringList opened;
    const WebOpener previous = SetWebOpener([&](const QString& a) { opened << a; });
    CAppDialog d;
    d.show();
    ASSERT_TRUE(d.helpButton()->isEnabled());
    QTest::mouseClick(d.helpButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"https://help.example.com/vorna/appointment.html"});
    EXPECT_TRUE(d.isVisible());   // help leaves the dialog open
    SetWebOpener(previous);
    ClearProfile();
}

TEST(AppDialog, TheClosedTypeBoxShowsTheTypesColourSquare)
{
    CAppDialog d;
    d.show();
    CComboApp* box = d.typeCombo();
    // Focus is moved off the box so that no highlight colour mixes into the grabbed pixels.
    d.subjectEdit()->setFocus();   // the box shows its type unhighlighted
    // Pixels of a type's colour in the left third of the closed box.
    const auto pixelsOf = [&](int type) {
        // RGB32 makes pixel() comparable to typeColor(type).rgb() exactly.
        const QImage shot = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width() / 3; ++x)
                n += shot.pixel(x, y) == CComboApp::typeColor(type).rgb();
        return n;
    };
    box->setCurrentIndex(1);
    EXPECT_GT(pixelsOf(1), 20);   // the deadline's square
    box->setCurrentIndex(2);
    EXPECT_GT(pixelsOf(2), 20);   // the payment's square
    // After switching to type 2, not one pixel of type 1's colour may be left in the left third,
    // so the square was repainted.
    EXPECT_EQ(pixelsOf(1), 0);
    // When the variable is set, a screenshot of the dialog is saved to the path it holds.
    if (const QByteArray shot = qgetenv("VORNA_DIARY_SHOT"); !shot.isEmpty())
        d.grab().save(QString::fromLocal8Bit(shot));
}

TEST(AppDialog, TheDateFieldsShowTheLongestDateWhole)
{
    // The style is set before the dialog is built so that its sizes are computed under it.
    QApplication::setStyle(CreateAppStyle());
    CAppDialog d;
    d.show();
    ASSERT_TRUE(WaitUntilExposed(&d));
    // resize() cannot go below the minimum size hint, so this is the narrowest the user can reach.
    d.resize(d.minimumSizeHint());   // as narrow as the user can make it
    QCoreApplication::processEvents();
    for (QDateEdit* edit : {d.startDateEdit(), d.endDateEdit()}) {
        edit->setDateTime(LongestDate(edit->locale()));
        auto* line = edit->findChild<QLineEdit*>();
        ASSERT_TRUE(line);
        const QString text = line->text();
        EXPECT_TRUE(text.contains(QStringLiteral("Wednesday")) && text.contains(QStringLiteral("September")))
            << qPrintable(text);
        // With the cursor at the end, the first character is still in view.
        line->end(false);
        const QRect inside = line->contentsRect();
        // If the left edge maps to position 0 and the right edge to text.size() with the cursor at
        // the end, the text fits without scrolling.
        EXPECT_EQ(line->cursorPositionAt(QPoint(inside.left() + 1, inside.center().y())), 0) << qPrintable(text);
        EXPECT_EQ(line->cursorPositionAt(QPoint(inside.right() - 1, inside.center().y())), text.size())
            << qPrintable(text);
    }
}
