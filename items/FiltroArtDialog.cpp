/*
 * Builds the item filter dialog: three pattern edits and a stock-condition list laid out in one
 * form, with Filter, Cancel and Help buttons. Nothing is read from the widgets while the dialog is
 * open. accept copies the edits' text and the list's index into the public fields just before
 * closing, so the caller reads them only after the dialog has been accepted. Help opens its page
 * and leaves the dialog open.
 */
#include "FiltroArtDialog.h"
#include "DialogUtil.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

CFiltroArtDialog::CFiltroArtDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Filter Data"));
    // The patterns hold at most what their columns do.
    m_code = NamedLineEdit(this, "Matricola", 30);
    m_description = NamedLineEdit(this, "Descrizione", 100);
    m_category = NamedLineEdit(this, "Categoria", 30);
    m_stock = new QComboBox(this);
    // The position of each entry is the number stored in m_nGiacenza (0 any value up to 4 reorder
    // above zero), so adding or reordering entries changes what callers receive.
    m_stock->addItems({QStringLiteral("Any value"), QStringLiteral("Stock greater than zero"),
                       QStringLiteral("Stock less than zero"), QStringLiteral("Stock equal to zero"),
                       QStringLiteral("Reorder greater than zero")});

    auto* form = new QFormLayout(this);
    auto* note = new QLabel(
        QStringLiteral("Use the character * as a wildcard: it stands for any run of characters, as a % at the end does."));
    note->setWordWrap(true);
    form->addRow(note);
    form->addRow(QStringLiteral("Show only inventory items that have serial"), m_code);
    form->addRow(QStringLiteral("Show only inventory items that have description"), m_description);
    form->addRow(QStringLiteral("Show only items in category"), m_category);
    form->addRow(QStringLiteral("&Show only items with"), m_stock);
    auto* buttons = new QDialogButtonBox;
    // AcceptRole makes the box emit accepted, which reaches the overridden accept below;
    // setDefault lets Enter press Filter.
    auto* ok = buttons->addButton(QStringLiteral("Filter"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // The Help button's click is wired straight to OnHelp; the box's own help signal is left
    // unconnected.
    m_help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(m_help, &QPushButton::clicked, this, &CFiltroArtDialog::OnHelp);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFiltroArtDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFiltroArtDialog::reject);
    form->addRow(buttons);
}

void CFiltroArtDialog::OnHelp()
{
    OpenHelpPage(QStringLiteral("item-filter"), this);
}

void CFiltroArtDialog::accept()
{
    // Cancel skips this copy, so after a rejected dialog the fields keep their initial empty
    // strings and 0.
    m_strMatricola = m_code->text();
    m_strDescrizione = m_description->text();
    m_strCategoria = m_category->text();
    m_nGiacenza = m_stock->currentIndex();
    QDialog::accept();
}
