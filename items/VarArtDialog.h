#pragma once
#include "Database.h"
#include "DialogGuard.h"
#include <QtWidgets/QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// Quick change: one price or rate of every item of a category, ward or rack
// raised, lowered or set. The dialog checks the choice (a readable value
// without sign, no item taken below zero) and asks before it closes; the
// caller applies it (RunQuickChange does both).
class CVarArtDialog : public QDialog {
    Q_OBJECT
public:
    explicit CVarArtDialog(const Session& session, QWidget* parent = nullptr);

    int m_nWhat = 0;          // 0 price, 1 tax, 2 markup, 3 discount
    int m_nOperation = 0;     // 0 increase, 1 decrease, 2 fixed value
    QString m_strValue;
    bool m_bPercent = false;  // the value holds "%" after its first character
    int m_nChangeOn = 0;      // 0 category, 1 ward, 2 rack
    int m_nIdValue = 0;       // the chosen category, ward or rack; 0 until one is chosen
    double m_dValue = 0;      // the value as the change uses it (see quickchange::ReadValue)

    void accept() override;
    void OnHelp();
    // Refills the value list for the chosen kind of group.
    void OnChangeOn();

    QComboBox* whatCombo() const { return m_what; }
    QComboBox* operationCombo() const { return m_operation; }
    QLineEdit* valueEdit() const { return m_value; }
    QComboBox* changeOnCombo() const { return m_changeOn; }
    QComboBox* valueCombo() const { return m_values; }
    QPushButton* helpButton() const { return m_help; }
    // False when the list of values shown could not be read; then why.
    bool valuesRead() const { return m_valuesRead; }
    const QString& valuesFailure() const { return m_valuesFailure; }

private:
    Session m_session;
    bool m_valuesRead = false;   // the list shown was read
    QString m_valuesFailure;     // why it was not, with the cause as it was met
    QComboBox* m_what;
    QComboBox* m_operation;
    QLineEdit* m_value;
    QComboBox* m_changeOn;
    QComboBox* m_values;
    QPushButton* m_help;
    DataDialogGuard m_guard;
};

// The items view's "Changes" command: the dialog, then the change on the
// session and a message with the number of items changed.
void RunQuickChange(QWidget* parent, const Session& session);

// Fills a list with the values of a group (quickchange::Group), each with its
// key as item data, and selects the first; the message that tells why, with
// its cause, when they could not be read (the list is then left empty).
std::optional<QString> FillGroupValues(QComboBox* list, const Session& session, int group);
// What a check of the dialogs that could not be read tells: the busy text or
// the server's reason when it passes, else the usual text with the engine's
// words on a line of their own.
QString CheckFailureText(const DbError& error, const QString& usual);
