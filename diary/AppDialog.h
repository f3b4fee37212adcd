#pragma once
#include "DateTime.h"
#include "DialogGuard.h"
#include "RecordDialogs.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QStyledItemDelegate>
#include <functional>

class QDateEdit;
class QPainter;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// The type list of a diary entry, each type beside the colour the day page
// fills it with, in the open list and in the closed box alike.
class CComboApp : public QComboBox {
    Q_OBJECT
public:
    explicit CComboApp(QWidget* parent = nullptr);
    static QColor typeColor(int type);
    static QString typeName(int type);
    // One item in rect r: its colour square, framed, and its name; any other
    // type draws only the frame.
    static void DrawItem(QPainter* p, const QRect& r, int type, bool selected, const QPalette& pal);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Creates or changes one diary entry; the caller writes it on Save (through
// m_store, while the dialog is still up) or after it.
class CAppDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAppDialog(QWidget* parent = nullptr);

    DateTime m_dtStart = DateTime::currentDateTime();
    DateTime m_dtEnd = DateTime::currentDateTime();
    QString m_strOggetto;
    QString m_strDescrizione;
    int m_nTipo = 0;

    // What Save does once the values pass their checks, with the dialog
    // still up: Yes closes it as stored; TryAgain keeps it open with what was
    // typed (a refusal that passes, already told), so that Save can be
    // pressed again once the cause is gone; No closes it unstored. Without
    // one, Save closes it and the caller writes the entry.
    using Stored = recorddialogs::Stored;
    std::function<Stored()> m_store;

    int exec() override;
    void accept() override;
    // Opens the dialog's page of the online manual.
    void OnHelp();

    // For tests and callers that drive the controls.
    QLineEdit* subjectEdit() const { return m_subject; }
    QLineEdit* descriptionEdit() const { return m_description; }
    QDateEdit* startDateEdit() const { return m_startDate; }
    QTimeEdit* startTimeEdit() const { return m_startTime; }
    QDateEdit* endDateEdit() const { return m_endDate; }
    QTimeEdit* endTimeEdit() const { return m_endTime; }
    CComboApp* typeCombo() const { return m_type; }
    QPushButton* helpButton() const { return m_help; }

private:
    void loadControls();
    QLineEdit* m_subject;
    QLineEdit* m_description;
    QDateEdit* m_startDate;
    QTimeEdit* m_startTime;
    QDateEdit* m_endDate;
    QTimeEdit* m_endTime;
    CComboApp* m_type;
    QPushButton* m_help;
    DataDialogGuard m_guard;
};
