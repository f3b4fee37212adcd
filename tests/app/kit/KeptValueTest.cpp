#include "FieldKeys.h"
#include "KeptValue.h"
#include "Typing.h"
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// A rate box as the row editors build it (an editable list of rates that
// inserts nothing, its first entry current), beside another field and the
// dialog's default button, with a stored rate of 10.49 % shown "10%".
struct RateBox {
    QDialog dialog;
    QLineEdit* before = new QLineEdit(&dialog);
    QComboBox* combo = new QComboBox(&dialog);
    QLineEdit* after = new QLineEdit(&dialog);
    QPushButton* save = new QPushButton(QStringLiteral("Save"), &dialog);
    KeptValue<std::optional<double>> kept;
    std::vector<int> chosen;

    RateBox()
    {
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(combo), static_cast<QWidget*>(after),
                           static_cast<QWidget*>(save)})
            layout->addWidget(w);
        save->setDefault(true);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems({QStringLiteral("0%"), QStringLiteral("5%"), QStringLiteral("10%"), QStringLiteral("20%")});
        kept.watch(combo, [this](int i) { chosen.push_back(i); });
        dialog.show();
        kept.show(0.1049, QStringLiteral("10%"));
    }
    std::optional<double> value() const { return kept.kept().value_or(std::nullopt); }
};
}

// Enter on the text shown, or leaving the box, edits nothing: the combo box
// takes either for a choice of the matching entry, and with all of the text
// selected (the focus came by Tab) completes it, but the stored rate stands.
TEST(KeptValueTest, EnterOrLeavingARateBoxWithoutTypingKeepsTheValue)
{
    struct Case {
        const char* name;
        void (*keys)(RateBox&);
    };
    const Case cases[] = {
        {"Tab in, Enter", [](RateBox& b) { PressEnterIn(b.combo); }},
        {"clicked in, Enter",
         [](RateBox& b) {
             FocusOn(b.before);
             QTest::mouseClick(b.combo->lineEdit(), Qt::LeftButton);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         }},
        {"Tab in, Tab out", [](RateBox& b) { TabOutOf(b.combo); }},
        {"the list opened and closed with Escape",
         [](RateBox& b) {
             QTest::keyClick(FocusOn(b.combo), Qt::Key_F4);
             ASSERT_TRUE(b.combo->view()->isVisible());
             QTest::keyClick(b.combo->view(), Qt::Key_Escape);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         }},
        {"Enter twice, then Tab out",
         [](RateBox& b) {
             PressEnterIn(b.combo);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateBox b;
        c.keys(b);
        EXPECT_EQ(b.combo->currentText(), QStringLiteral("10%"));
        EXPECT_EQ(b.value(), 0.1049);
        EXPECT_TRUE(b.chosen.empty());
    }
}

// An edit of the user's drops the value, whatever text it ends on: a key, a
// paste, undo, an entry chosen from the list (the one shown too, by the keys
// or the mouse) or with the arrow keys. A choice is told to the owner.
TEST(KeptValueTest, TheUsersEditsAndChoicesDropTheValue)
{
    struct Case {
        const char* name;
        void (*keys)(RateBox&);
        const char* text;   // the text the box ends on
        int chosen;         // the entry chosen; -1: none
    };
    const Case cases[] = {
        {"the text shown typed again", [](RateBox& b) { TypeOver(b.combo->lineEdit(), QStringLiteral("10%")); }, "10%",
         -1},
        {"a paste",
         [](RateBox& b) {
             QGuiApplication::clipboard()->setText(QStringLiteral("10%"));
             QLineEdit* e = b.combo->lineEdit();
             FocusOn(b.combo);
             e->selectAll();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
         },
         "10%", -1},
        {"a key, then undo",
         [](RateBox& b) {
             QWidget* f = FocusOn(b.combo);
             b.combo->lineEdit()->end(false);
             QTest::keyClick(f, Qt::Key_Backspace);
             QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
         },
         "10%", -1},
        {"the entry shown chosen from the list by the keys",
         [](RateBox& b) { ASSERT_TRUE(ChooseFromList(b.combo, QStringLiteral("10%"))); }, "10%", 2},
        {"the entry shown chosen from the list with the mouse",
         [](RateBox& b) {
             QTest::keyClick(FocusOn(b.combo), Qt::Key_F4);
             QAbstractItemView* list = b.combo->view();
             ASSERT_TRUE(list->isVisible());
             const QRect r = list->visualRect(b.combo->model()->index(2, 0));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
         },
         "10%", 2},
        {"another entry chosen with the arrow keys",
         [](RateBox& b) { QTest::keyClick(FocusOn(b.combo), Qt::Key_Down); }, "5%", 1},
        {"another entry chosen after Enter",
         [](RateBox& b) {
             PressEnterIn(b.combo);
             ASSERT_TRUE(ChooseFromList(b.combo, QStringLiteral("20%")));
         },
         "20%", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateBox b;
        c.keys(b);
        EXPECT_EQ(b.combo->currentText(), QString::fromUtf8(c.text));
        EXPECT_FALSE(b.kept.kept());
        if (c.chosen >= 0)
            EXPECT_EQ(b.chosen, std::vector<int>{c.chosen});
        else
            EXPECT_TRUE(b.chosen.empty());
    }
}

// A value stored empty is kept empty, not as the 0 % it reads; written again
// as a value, it stands as that value.
TEST(KeptValueTest, AnEmptyValueIsKeptEmpty)
{
    RateBox b;
    b.kept.show(std::nullopt, QStringLiteral("0%"));
    ASSERT_TRUE(b.kept.kept());
    EXPECT_FALSE(*b.kept.kept());
    PressEnterIn(b.combo);
    ASSERT_TRUE(b.kept.kept());
    EXPECT_FALSE(*b.kept.kept());
    b.kept.show(0.0, QStringLiteral("0%"));
    EXPECT_EQ(b.value(), 0.0);
}

// A text the user typed and the box completed is the text read, and is told
// as a choice of the entry it completed to as the box shows it (before any
// Enter or Tab: a row saved with Ctrl+S reads what the box shows), also when
// that entry was already current (the box then sends no choice of its own).
// Enter or Tab tell nothing more. A typed text the box leaves as typed is
// told by its keys alone.
TEST(KeptValueTest, ATypedTextTheBoxCompletesIsToldAsAChoice)
{
    struct Case {
        const char* name;
        int current;        // the entry current before typing
        const char* typed;
        Qt::Key key;        // Enter, Tab, or none
        const char* text;   // the text the box ends on
        int told;           // the entry last told; -1: none
    };
    const Case cases[] = {
        {"1, Tab", 0, "1", Qt::Key_Tab, "10%", 2},
        {"1, Enter", 0, "1", Qt::Key_Return, "10%", 2},
        {"1, nothing more", 0, "1", Qt::Key_unknown, "10%", 2},
        {"2, Tab", 0, "2", Qt::Key_Tab, "20%", 3},
        {"10, Tab", 0, "10", Qt::Key_Tab, "10%", 2},
        {"1, Tab, the entry already current", 2, "1", Qt::Key_Tab, "10%", 2},
        {"1, Enter, the entry already current", 2, "1", Qt::Key_Return, "10%", 2},
        {"7%, Enter: no entry", 0, "7%", Qt::Key_Return, "7%", -1},
        {"10%, Tab: typed whole, completed on the way", 0, "10%", Qt::Key_Tab, "10%", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateBox b;
        b.combo->setCurrentIndex(c.current);
        b.kept.show(0.1049, QStringLiteral("10%"));
        QWidget* f = FocusOn(b.combo);
        b.combo->lineEdit()->selectAll();
        QTest::keyClicks(f, QString::fromUtf8(c.typed));
        const size_t told = b.chosen.size();
        if (c.key != Qt::Key_unknown)
            QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(b.combo->currentText(), QString::fromUtf8(c.text));
        EXPECT_FALSE(b.kept.kept());
        EXPECT_EQ(b.chosen.size(), told);
        EXPECT_EQ(b.chosen.empty() ? -1 : b.chosen.back(), c.told);
    }
    // A proposal that leaves the text as typed (the "%" of "10%") leaves
    // nothing pending: the next choice, with the arrow keys, is told once.
    RateBox b;
    QWidget* f = FocusOn(b.combo);
    b.combo->lineEdit()->selectAll();
    QTest::keyClicks(f, QStringLiteral("10%"));
    const size_t told = b.chosen.size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(b.chosen.size(), told + 1);
    EXPECT_EQ(b.chosen.back(), b.combo->findText(b.combo->currentText()));
}
