#pragma once
#include "KeptValue.h"
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Currency and Numbers" of one document (movement, order, invoice): its own
// currency and number format and its exchange rate to the base currency. The
// caller copies the document's values in, runs exec() and on Accepted copies
// them back and reads the refresh flag.
class CValutaDialog : public QDialog {
    Q_OBJECT
public:
    explicit CValutaDialog(QWidget* parent = nullptr);

    QString m_strSimbVal;      // currency symbol, at most 3 characters
    int m_nDecVal = -1;        // decimals of amounts, -1 not set
    QString m_strSepDecVal;    // decimal separator of amounts
    QString m_strSepMigVal;    // thousands separator of amounts
    int m_nDecNum = -1;        // decimals of other numbers
    QString m_strSepDecNum;
    QString m_strSepMigNum;
    double m_dValCambio = 1.0; // units of the document currency worth one base unit
    int m_bRefresh = 0;        // the caller recomputes the document's rows

    void accept() override;
    QPushButton* saveButton() const { return m_save; }
    QToolButton* converterButton() const { return m_converter; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void init();
    void updateCurrencyExample();
    void updateNumberExample();

    bool m_initialised = false;
    KeptValue<double> m_keptRate;   // the rate behind the text shown
    QLineEdit* m_simbVal;
    QLineEdit* m_decVal;
    QLineEdit* m_sepDecVal;
    QLineEdit* m_sepMigVal;
    QLineEdit* m_decNum;
    QLineEdit* m_sepDecNum;
    QLineEdit* m_sepMigNum;
    QLineEdit* m_rate;
    QCheckBox* m_refresh;
    QLabel* m_exampleCurrency;
    QLabel* m_exampleNumber;
    QLabel* m_baseWorth;
    QLabel* m_docSymbol;
    QToolButton* m_converter;
    QPushButton* m_save;
};
