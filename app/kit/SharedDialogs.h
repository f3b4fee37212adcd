#pragma once
#include "DateTime.h"
#include "DialogGuard.h"
#include <QtWidgets/QDialog>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The small modal dialogs every view shares. The caller sets the public
// members, runs exec() and on Accepted reads them back; any other result
// abandons the operation. None of them touches the database. The search,
// print-settings and period dialogs count as data dialogs while they exist.

// "Search": up to three search texts, prompts chosen by the kind (0 to 8).
class CTrovaDialog : public QDialog {
    Q_OBJECT
public:
    explicit CTrovaDialog(QWidget* parent = nullptr);
    int m_nKind = 0;
    QString m_strFirst;
    QString m_strSecond;
    QString m_strThird;   // empty whenever the kind does not use it
    int m_bFromFirstRow = 0;

    void accept() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void init();
    bool m_initialised = false;
    QLabel* m_label[3];
    QLineEdit* m_edit[3];
    QCheckBox* m_fromFirst;
    DataDialogGuard m_guard;
};

// "Print Settings": all rows or only the selected ones (or, with m_bExport,
// the same for an export).
class CStampaDialog : public QDialog {
    Q_OBJECT
public:
    explicit CStampaDialog(QWidget* parent = nullptr);
    int m_nChoice = 0;                 // 0 all rows, 1 selected rows
    bool m_bSelectionAllowed = true;   // false: the list has no selected row
    bool m_bExport = false;

    void accept() override;
    QPushButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_initialised = false;
    QRadioButton* m_all;
    QRadioButton* m_selected;
    QPushButton* m_ok;
    DataDialogGuard m_guard;
};

// "Data Filter": a period. The pickers edit the dates; each value keeps its time of day.
class CFiltroMovDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFiltroMovDialog(QWidget* parent = nullptr);
    DateTime m_dtBegin;   // 1 January of this year, 00:00:00
    DateTime m_dtEnd;     // 31 December of this year, 23:59:59

    void accept() override;
    QPushButton* okButton() const { return m_ok; }

protected:
    // The same period dialog with its own words (a report's period).
    struct Texts {
        QString title, beginLabel, endLabel, okText, beginAfterEnd;
    };
    CFiltroMovDialog(const Texts& texts, QWidget* parent);
    void showEvent(QShowEvent* e) override;

private:
    QString m_beginAfterEnd;
    bool m_initialised = false;
    QDateEdit* m_begin;
    QDateEdit* m_end;
    QPushButton* m_ok;
    DataDialogGuard m_guard;
};

// A period bound the filter stored in section Settings under key: written
// as SQL date text; the short local form of older settings is still read.
// Invalid when none is stored or it cannot be read.
DateTime StoredPeriodBound(const char* key);

// "Print Document Currency": a document with its own currency is printed in
// the base currency (0) or in its own (1).
class CSceltaValuta : public QDialog {
    Q_OBJECT
public:
    explicit CSceltaValuta(QWidget* parent = nullptr);
    int m_nChoice = 0;

    void accept() override;
    QPushButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_initialised = false;
    QRadioButton* m_base;
    QRadioButton* m_document;
    QPushButton* m_ok;
};
