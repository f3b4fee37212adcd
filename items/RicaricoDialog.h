#pragma once
#include "Money.h"
#include <QtWidgets/QDialog>

class QLineEdit;
class QPushButton;

// "Calculate Raise": turns a selling price typed by the user into a markup
// on a purchase price that already holds the tax and the discount.
class CRicaricoDialog : public QDialog {
    Q_OBJECT
public:
    explicit CRicaricoDialog(QWidget* parent = nullptr);

    Money m_curPrezzo = Money::fromUnits(0);   // purchase price, tax and discount included
    double m_fIva = 0;        // shown only
    double m_fSconto = 0;     // shown only
    double m_fRicarico = 0;   // in: the current markup; out: the result
    bool m_bNotify = true;

    void OnChangePrezzoVendita(const QString& text);
    QLineEdit* edit(int id) const;
    QPushButton* okButton() const { return m_ok; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool m_initialised = false;
    QLineEdit* m_prezzo;
    QLineEdit* m_iva;
    QLineEdit* m_sconto;
    QLineEdit* m_ricarico;
    QLineEdit* m_vendita;
    QPushButton* m_ok;
};
