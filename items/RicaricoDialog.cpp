/*
 * Shows a purchase price with its tax, discount and markup read-only, and lets the user type a
 * selling price from which the markup is worked out again. The caller sets m_curPrezzo, m_fIva,
 * m_fSconto and m_fRicarico before the dialog is shown. On its first show the dialog fills the
 * fields and derives the selling price from the price and markup. From then on each change to the
 * selling price sets m_fRicarico anew, and the caller reads it after the dialog closes.
 */
#include "RicaricoDialog.h"
#include "DialogUtil.h"
#include "Format.h"
#include "ItemPrices.h"
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

CRicaricoDialog::CRicaricoDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Calculate Raise"));
    auto* form = new QFormLayout;
    auto add = [&](int id, const char* label, bool readOnly) {
        // The object name "edit<id>" is what edit(id) later looks up with findChild.
        QLineEdit* e = NamedLineEdit(this, QStringLiteral("edit%1").arg(id).toLatin1().constData());
        e->setReadOnly(readOnly);
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setBuddy(e);
        form->addRow(l, e);
        return e;
    };
    m_prezzo = add(1129, "&Purchase price", true);
    m_iva = add(1132, "&Tax", true);
    m_sconto = add(1133, "&Discount", true);
    m_ricarico = add(1130, "&Raise", true);
    m_vendita = add(1131, "&Selling price", false);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(m_vendita, &QLineEdit::textChanged, this, &CRicaricoDialog::OnChangePrezzoVendita);
}

QLineEdit* CRicaricoDialog::edit(int id) const
{
    // Returns nullptr when no line edit carries that name.
    return findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

void CRicaricoDialog::showEvent(QShowEvent* e)
{
    // The fields are filled only once, so showing the dialog again does not overwrite a selling
    // price the user has typed.
    if (!m_initialised) {
        m_initialised = true;
        m_prezzo->setText(FormatCurrency(m_curPrezzo));
        m_iva->setText(FormatNumber(m_fIva, -1, {}, {}, true));
        m_sconto->setText(FormatNumber(m_fSconto, -1, {}, {}, true));
        m_ricarico->setText(FormatNumber(m_fRicarico, -1, {}, {}, true));
        // setText emits textChanged. With m_bNotify off, the handler returns early, so m_fRicarico
        // keeps the caller's markup instead of one worked back from the displayed text.
        m_bNotify = false;
        m_vendita->setText(FormatCurrency(prices::SellingPrice(m_curPrezzo, m_fRicarico)));
        m_bNotify = true;
        // Focus and a full selection let the first keystroke replace the whole selling price.
        m_vendita->setFocus();
        m_vendita->selectAll();
    }
    QDialog::showEvent(e);
}

void CRicaricoDialog::OnChangePrezzoVendita(const QString& text)
{
    if (!m_bNotify)
        return;
    // An empty or unreadable price counts as 0 (a markup of -100 %).
    const Money selling = text.isEmpty() ? Money::fromUnits(0) : ParseCurrency(text);
    // Recomputed on every keystroke, so m_fRicarico always matches the last text typed.
    m_fRicarico = prices::MarkupFromSellingPrice(m_curPrezzo, selling);
    m_ricarico->setText(prices::FormatMarkup(m_fRicarico));
}
