#pragma once
#include "DateTime.h"
#include "MessageBox.h"
#include "Money.h"
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

class QLineEdit;
class QStyle;

// A line edit with an object name (tests and settings find it by name) and an
// optional length limit.
QLineEdit* NamedLineEdit(QWidget* parent, const char* name, int maxLength = 0);

// Reads an edit's text; a text longer than max is refused with a message, the
// edit gets the focus with its text selected, and false comes back.
bool GetDlgItemTextMax(QLineEdit* edit, QString& out, int max);

// Letters typed or written into the edit come out in upper case.
void SetUpperCase(QLineEdit* edit);

// A balloon that says why a value was refused: a title, an icon and a text,
// pointing at the field from just below it (above when the window has no room).
// It stays through clicks elsewhere and focus changes, until the user types in
// the field, clicks the balloon, another balloon of the same window takes its
// place, or the window closes. One balloon per window.
class CBalloonTip : public QWidget {
public:
    QWidget* control() const { return m_control; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    MsgIcon icon() const { return m_icon; }

    // Closes the balloon (it deletes itself).
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend void ShowBalloonTip(QWidget*, const QString&, const QString&, MsgIcon);
    CBalloonTip(QWidget* control, const QString& title, const QString& text, MsgIcon icon);
    void place();
    void watch(QWidget* w);

    QPointer<QWidget> m_control;
    QString m_title, m_text;
    MsgIcon m_icon;
    bool m_below = true;
    int m_tailX = 16;
};

void ShowBalloonTip(QWidget* control, const QString& title, const QString& text,
                    MsgIcon icon = MsgIcon::Warning);
// Refuses a field: the focus on it, its text selected and the balloon on it.
// Returns false, so a check can end with `return RefuseField(...)`.
bool RefuseField(QWidget* control, const QString& title, const QString& text,
                 MsgIcon icon = MsgIcon::Warning);
// The balloon shown in this window (or the window of this widget), or null.
CBalloonTip* BalloonTipOf(const QWidget* widget);

// Tests install a handler to see every balloon as it is shown (the balloon is
// shown all the same).
using BalloonHandler = std::function<void(QWidget* control, const QString& title,
                                          const QString& text, MsgIcon icon)>;
BalloonHandler SetBalloonHandler(BalloonHandler handler);

// Reads a number field as the format in use writes it (see ReadNumber in
// Format.h). Text that format cannot read is refused with a balloon titled
// title that shows how to write it, and false comes back. Empty text reads as 0.
bool GetDlgItemNumber(QLineEdit* edit, double& out, const QString& title, bool percent = false,
                      bool ignoreSign = false, const QString& decimalSep = {},
                      const QString& groupSep = {});
// The same for an amount field (see ReadCurrency): empty text is a null amount;
// a figure beyond the money type is refused with the largest one.
bool GetDlgItemCurrency(QLineEdit* edit, Money& out, const QString& title, const QString& decimalSep = {},
                        const QString& groupSep = {}, const QString& symbol = {});
// A separator field of a number format: refused with a balloon unless it is
// empty or one character that is neither a digit nor a letter.
bool CheckSeparatorField(QLineEdit* edit, const QString& title);
// The decimal and grouping separator fields of one format: each a separator,
// and the two different (both empty included).
bool CheckFormatSeparators(QLineEdit* decimalSep, QLineEdit* groupSep);

// Program-wide care for fields and labels, installed once at start:
// - a click on a disabled field takes the focus from the field that had it,
//   so that what the user types next lands nowhere instead of in another field;
// - a label keeps two pixels past its text, which some letters ("e" of
//   "Telephone") ink into.
void InstallFieldGuards();
// The program's style: Fusion, whose text is not clipped to the exact advance
// of its letters (with InstallFieldGuards, labels show their whole text).
QStyle* CreateAppStyle();

// Opens a page of the online manual ("company", "formats", "search", a view's
// page) in the browser. The manual's address is the setting HelpUrl; when it
// is not set, or no browser opens, a message says so (never silently nothing).
bool OpenHelpPage(const QString& page, QWidget* parent = nullptr);
// Opens the external currency converter; false when none is configured.
bool OpenCurrencyConverter();

// Why a report period is refused, or empty when it is accepted: the end must
// come after the start (times within half a second are equal) by at least one
// whole day, counted to the nearest second.
QString ReportPeriodRefusal(const DateTime& start, const DateTime& end);
