// Messages of any length through the real box, with the window fit on, on the
// screen the run is given: 800x600 (test_smallscreen) or 1920x1080
// (test_largescreen).
#include "MessageBox.h"
#include "ModalHelper.h"
#include "ScreenFit.h"
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>
#include <map>

namespace {
QRect Area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QRect GlobalRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A list with no bound on its length, as the sales others are working on.
QString Lines(int n)
{
    // Its first line is wider than the box: wrapped, as the box wraps it.
    QStringList lines{QStringLiteral("Another user is working on these sales, so they were not billed and are "
                                     "not in this invoice:")};
    for (int i = 1; i < n; ++i)
        lines << QStringLiteral("stock movement number %1/2023 of 12/30/2023").arg(i);
    return lines.join(u'\n');
}

QLabel* TextOf(const QWidget* message)
{
    return message->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

QDialogButtonBox* ButtonsOf(const QWidget* message)
{
    return message->findChild<QDialogButtonBox*>();
}

QScrollArea* ScrollAreaOf(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(p))
            return scroll;
    return nullptr;
}

// How much of a widget shows, clipped by its window and any scroll area.
QRect Shown(const QWidget* w)
{
    return w->visibleRegion().boundingRect();
}

class LongMessage : public testing::Test {
protected:
    void SetUp() override { InstallScreenFit(); }
    void TearDown() override { InstallScreenFit(false); }
};
}

// The message lies within the screen with its OK in sight, its text readable
// (at least half the screen's height of it, or all of it), scrolling to its
// last line where it is longer than that; a short one is the plain box.
TEST_F(LongMessage, LiesWithinTheScreenWithItsTextReadableAndOkInSight)
{
    const QRect area = Area();
    for (int lines : {5, 40, 200}) {
        SCOPED_TRACE(lines);
        const QString text = Lines(lines);
        bool seen = false;
        auto armed = WhenModal<QDialog>([&](QDialog* d) {
            seen = true;
            QCoreApplication::processEvents();
            const QRect frame = d->frameGeometry();
            EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                              << frame.height();
            if (lines == 5) {
                EXPECT_NE(qobject_cast<QMessageBox*>(d), nullptr);
                EXPECT_EQ(d->findChild<QScrollArea*>(), nullptr);
            }
            QLabel* label = TextOf(d);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), text);
            const int wanted = std::min(area.height() / 2, label->height());
            EXPECT_GE(Shown(label).height(), wanted) << "of " << label->height();
            EXPECT_GE(label->width(), 200);
            EXPECT_EQ(Shown(label).width(), label->width());
            if (Shown(label).height() < label->height()) {
                QScrollArea* scroll = ScrollAreaOf(label);
                ASSERT_NE(scroll, nullptr);
                EXPECT_TRUE(d->geometry().contains(GlobalRect(scroll)));
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                EXPECT_EQ(Shown(label).bottom(), label->rect().bottom());
            }
            QAbstractButton* ok = ButtonsOf(d) ? ButtonsOf(d)->button(QDialogButtonBox::Ok) : nullptr;
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->isVisible());
            EXPECT_TRUE(d->geometry().contains(GlobalRect(ok)));
            EXPECT_TRUE(area.contains(GlobalRect(ok)));
            EXPECT_EQ(Shown(ok), ok->rect());
            ok->click();
        });
        EXPECT_EQ(ShowMessage(text, MsgIcon::Warning), IDOK);
        EXPECT_TRUE(seen);
        if (!seen)
            return;
    }
}

// Up to the screen's height a message is the plain box, within the screen
// and whole; the first line more makes it scroll, in a dialog of the
// screen's height. Nothing is made to scroll that would have fitted.
TEST_F(LongMessage, IsThePlainBoxUpToTheScreensHeight)
{
    const QRect area = Area();
    int lastBox = 0, lineHeight = 0;
    bool scrolls = false;
    for (int lines = 1; !scrolls && lines < 300; ++lines) {
        SCOPED_TRACE(lines);
        bool seen = false;
        auto armed = WhenModal<QDialog>([&](QDialog* d) {
            seen = true;
            QCoreApplication::processEvents();
            const QRect frame = d->frameGeometry();
            EXPECT_TRUE(area.contains(frame)) << frame.y() << " " << frame.height();
            scrolls = !qobject_cast<QMessageBox*>(d);
            if (QLabel* label = TextOf(d); label && !scrolls) {
                EXPECT_EQ(Shown(label), label->rect());
                lastBox = frame.height();
                lineHeight = label->fontMetrics().lineSpacing();
            } else if (scrolls) {
                EXPECT_EQ(frame.height(), area.height());
            }
            d->done(QMessageBox::Ok);
        });
        EXPECT_EQ(ShowMessage(Lines(lines)), IDOK);
        ASSERT_TRUE(seen);
    }
    EXPECT_TRUE(scrolls);
    EXPECT_GT(lastBox + 2 * lineHeight, area.height());
}

// A message too long for the screen answers as the box does: the same
// default button, the same answer to Escape, and to each of its buttons.
TEST_F(LongMessage, AnswersAsTheBoxDoes)
{
    struct Answers {
        QDialogButtonBox::StandardButton byDefault = QDialogButtonBox::NoButton;
        bool plainBox = false;
        int escape = 0;
        std::map<QDialogButtonBox::StandardButton, int> clicked;
        bool operator==(const Answers&) const = default;
    };
    // One showing per answer: Escape, then each button.
    const auto answers = [](const QString& text, MsgButtons buttons) {
        Answers a;
        std::vector<QDialogButtonBox::StandardButton> each;
        for (int pass = 0; pass == 0 || pass <= int(each.size()); ++pass) {
            bool ignored = false;
            auto armed = WhenModal<QDialog>([&](QDialog* d) {
                QDialogButtonBox* box = ButtonsOf(d);
                if (!box) {
                    ADD_FAILURE() << "no buttons";
                    d->done(0);
                    return;
                }
                if (pass == 0) {
                    a.plainBox = qobject_cast<QMessageBox*>(d) != nullptr;
                    for (QAbstractButton* b : box->buttons()) {
                        each.push_back(box->standardButton(b));
                        if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault())
                            a.byDefault = box->standardButton(b);
                    }
                    QTest::keyClick(d, Qt::Key_Escape);
                } else {
                    box->button(each[pass - 1])->click();
                }
                if (d->isVisible()) {   // the key did nothing: closed, so the test goes on
                    ignored = true;
                    d->done(0);
                }
            });
            const int answer = ShowMessage(text, MsgIcon::Question, buttons);
            if (pass == 0)
                a.escape = ignored ? 0 : answer;
            else
                a.clicked[each[pass - 1]] = answer;
        }
        return a;
    };
    for (MsgButtons buttons : {MsgButtons::Ok, MsgButtons::OkCancel, MsgButtons::YesNo, MsgButtons::YesNoCancel}) {
        SCOPED_TRACE(int(buttons));
        const Answers box = answers(QStringLiteral("Print the stickers?"), buttons);
        const Answers longer = answers(Lines(300), buttons);
        EXPECT_TRUE(box.plainBox);
        EXPECT_FALSE(longer.plainBox);
        EXPECT_EQ(box.clicked.size(), longer.clicked.size());
        EXPECT_EQ(box.byDefault, longer.byDefault);
        EXPECT_EQ(box.escape, longer.escape);
        EXPECT_TRUE(box.clicked == longer.clicked);
    }
}
