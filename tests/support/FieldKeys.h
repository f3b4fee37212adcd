#pragma once
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

// Keys pressed in a field as the user presses them: the window is active, the
// field has the focus, and each key goes to the widget holding it (for a
// combo box with an edit, the combo box itself).
inline QWidget* FocusOn(QWidget* field)
{
    QWidget* window = field->window();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    field->setFocus(Qt::TabFocusReason);
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus : field;
}

// Enter in the field, nothing typed.
inline void PressEnterIn(QWidget* field)
{
    QTest::keyClick(FocusOn(field), Qt::Key_Return);
}

// The field left with Tab, nothing typed.
inline void TabOutOf(QWidget* field)
{
    QTest::keyClick(FocusOn(field), Qt::Key_Tab);
}

// The list of a combo box opened with F4, walked to `entry` with the arrow
// keys and the entry picked with Enter; false when the list did not open or
// holds no such entry.
inline bool ChooseFromList(QComboBox* combo, const QString& entry)
{
    const int target = combo->findText(entry);
    if (target < 0)
        return false;
    QTest::keyClick(FocusOn(combo), Qt::Key_F4);
    QAbstractItemView* list = combo->view();
    if (!list->isVisible())
        return false;
    for (int guard = 0; list->currentIndex().row() != target && guard < combo->count() * 2; ++guard)
        QTest::keyClick(list, list->currentIndex().row() < target ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    return combo->currentIndex() == target && !list->isVisible();
}
