/*
 * Edits the extra texts of a transport document, held in m_texts and indexed by the movimenti Ddt
 * constants. The controls are built from kFields into three boxes, each text in a line edit except
 * the payment terms, an editable combo, so every access by index treats DdtCondPag apart. The
 * first showEvent loads m_texts into the controls and, outside invoice mode, leaves only the
 * transport texts editable; DoDataExchange(true) reads every control back and replaces m_texts
 * only when all of them pass. Close keeps the texts, the save button also stores the foot lines
 * through SaveInvoiceFootLines, and Default Text refills the foot rows.
 */
#include "DdtDataDialog.h"
#include "DialogUtil.h"
#include "MessageBox.h"
#include "MovimentoDoc.h"
#include "Strings.h"
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

using namespace movimenti;

namespace {
// Index, control id, label, group (0 invoice data, 1 foot lines, 2 destination).
struct Field { int index; int id; const char* label; int group; };
// The order of the table is the order on screen within each box; each id becomes part of the
// control's object name.
constexpr Field kFields[] = {
    {DdtCausale, 1086, "&Cause", 0},       {DdtVettore, 1087, "C&arrier", 0},
    {DdtAspetto, 1088, "A&ppearance", 0},  {DdtPorto, 1089, "&Type Transp.", 0},
    {DdtColli, 1174, "P&ieces", 0},        {DdtPeso, 1090, "&Weight", 0},
    {DdtBanca, 1091, "&Bank", 0},          {DdtIBAN, 1092, "IBA&N", 0},
    {DdtCondPag, 1292, "Terms Pa&y.", 0},  {DdtTitolo, 1093, "Title &Document", 0},
    {DdtRiga1SX, 1176, "Row &1 LF", 1},    {DdtRiga1DX, 1178, "Row 1 R&G", 1},
    {DdtRiga2, 1180, "Row &2", 1},         {DdtRiga3, 1181, "Row &3", 1},
    {DdtRiga4, 1095, "Row &4", 1},
    {DdtRagSocDiv, 1293, "Na&me", 2},      {DdtIndirizzoDiv, 1294, "Addre&ss", 2},
    {DdtComuneDiv, 1296, "City", 2},
};
// What stays editable outside invoice mode: the transport data.
bool transportText(int index)
{
    // Relies on every transport text having an index no greater than DdtPeso; any larger index is
    // disabled outside invoice mode.
    return index <= DdtPeso;
}
}

CDdtDataDialog::CDdtDataDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Others Data"));
    // One empty text per index, so m_texts can be indexed before the caller supplies its texts.
    for (int i = 0; i < DdtCount; ++i)
        m_texts << QString();
    QGridLayout* grids[3] = {new QGridLayout, new QGridLayout, new QGridLayout};
    int rows[3] = {0, 0, 0};
    for (const Field& f : kFields) {
        QWidget* control;
        if (f.index == DdtCondPag) {
            m_condPag = new QComboBox(this);
            m_condPag->setEditable(true);
            m_condPag->setInsertPolicy(QComboBox::NoInsert);
            m_condPag->addItems({QStringLiteral("Bank Transfer"), QStringLiteral("Cheque"),
                                 QStringLiteral("Cash on Delivery"), QStringLiteral("Direct Debit"),
                                 QStringLiteral("Cash with Order")});
            // No term is shown until a stored text is loaded.
            m_condPag->setCurrentIndex(-1);
            control = m_condPag;
        } else {
            auto* e = new QLineEdit(this);
            // Only line edits go into m_edits; the terms combo is kept apart, hence the DdtCondPag
            // cases in the accessors.
            m_edits[f.index] = e;
            control = e;
        }
        control->setObjectName(QStringLiteral("ctl%1").arg(f.id));
        auto* label = new QLabel(QString::fromUtf8(f.label), this);
        label->setBuddy(control);
        QGridLayout* g = grids[f.group];
        // Two label + field pairs a line for the short texts of the first group.
        const int per = f.group == 0 ? 2 : 1;
        // For example the fifth field of the first group (rows 4) lands on row 2, columns 0 and 1,
        // and the sixth (rows 5) on row 2, columns 2 and 3; a foot line or destination field takes
        // a row of its own.
        const int r = rows[f.group] / per, c = (rows[f.group] % per) * 2;
        g->addWidget(label, r, c);
        g->addWidget(control, r, c + 1);
        ++rows[f.group];
    }
    const char* titles[3] = {" Invoice Data ", " Low Text on Invoice Print  ", " Goods Destination "};
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 3; ++i) {
        auto* box = new QGroupBox(QString::fromUtf8(titles[i]), this);
        box->setLayout(grids[i]);
        layout->addWidget(box);
    }
    auto* buttons = new QHBoxLayout;
    // Buttons are kept by id so showEvent can disable the save and default-text buttons and
    // button() can return them.
    auto addButton = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QStringLiteral("btn%1").arg(id));
        m_buttons[id] = b;
        buttons->addWidget(b);
        return b;
    };
    QPushButton* close = addButton(1, "Close");
    close->setDefault(true);
    // Close goes through accept, so the texts are read and checked before the dialog closes.
    connect(close, &QPushButton::clicked, this, &CDdtDataDialog::accept);
    connect(addButton(358, "C&lose and Save Invoice Text"), &QPushButton::clicked, this,
            &CDdtDataDialog::OnSaveInvoiceText);
    connect(addButton(1222, "Default Te&xt"), &QPushButton::clicked, this, &CDdtDataDialog::OnDefaultText);
    connect(addButton(1223, "&Help"), &QPushButton::clicked, this,
            [this] { OpenHelpPage(QStringLiteral("movement-data"), this); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
    resize(640, 560);
}

QWidget* CDdtDataDialog::textControl(int index) const
{
    if (index == DdtCondPag)
        return m_condPag;
    auto it = m_edits.find(index);
    // nullptr for an index not in the table.
    return it == m_edits.end() ? nullptr : it->second;
}

QPushButton* CDdtDataDialog::button(int id) const
{
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QString CDdtDataDialog::textOf(int index) const
{
    if (index == DdtCondPag)
        return m_condPag->currentText();
    // at throws for an index with no line edit.
    return m_edits.at(index)->text();
}

void CDdtDataDialog::setTextOf(int index, const QString& text)
{
    // The terms go into the combo's own line edit, so a text not among its items still shows; with
    // a column width of 30 and a stored text of 35 characters the limit becomes 35.
    QLineEdit* e = index == DdtCondPag ? m_condPag->lineEdit() : m_edits.at(index);
    // Typing stops at the column's width; a longer stored text is shown whole
    // and refused on saving rather than cut without a word.
    e->setMaxLength(std::max<int>(DdtMaxLength(index), int(text.size())));
    e->setText(text);
}

void CDdtDataDialog::showEvent(QShowEvent* e)
{
    // Only on the first show, so showing the dialog again keeps what was typed.
    if (!m_initialised) {
        m_initialised = true;
        // Padded again in case the caller set a shorter list, so every index up to DdtCount reads.
        while (m_texts.size() < DdtCount)
            m_texts << QString();
        DoDataExchange(false);
        // Outside invoice mode everything past the transport data is greyed, together with the
        // save and default-text buttons.
        if (!m_bInvoiceMode) {
            for (const Field& f : kFields) {
                if (!transportText(f.index))
                    textControl(f.index)->setEnabled(false);
            }
            m_buttons[358]->setEnabled(false);
            m_buttons[1222]->setEnabled(false);
        }
        // An untitled document is an invoice.
        if (m_texts[DdtTitolo].isEmpty())
            m_edits[DdtTitolo]->setText(QStringLiteral("INVOICE"));
    }
    QDialog::showEvent(e);
}

bool CDdtDataDialog::DoDataExchange(bool save)
{
    // Loading: value gives an empty text for a missing index.
    if (!save) {
        for (const Field& f : kFields)
            setTextOf(f.index, m_texts.value(f.index));
        return true;
    }
    // Saving works on a copy: the first field GetDlgItemTextMax refuses returns false and leaves
    // m_texts as it was.
    QStringList texts = m_texts;
    for (const Field& f : kFields) {
        QLineEdit* e = f.index == DdtCondPag ? m_condPag->lineEdit() : m_edits.at(f.index);
        QString value;
        if (!GetDlgItemTextMax(e, value, DdtMaxLength(f.index)))
            return false;
        texts[f.index] = value;
    }
    m_texts = texts;
    return true;
}

void CDdtDataDialog::accept()
{
    if (DoDataExchange(true))
        QDialog::accept();
}

void CDdtDataDialog::OnSaveInvoiceText()
{
    if (!DoDataExchange(true))
        return;
    // The whole list is passed, after it was read and checked.
    SaveInvoiceFootLines(m_texts);
    QDialog::accept();
}

void CDdtDataDialog::OnDefaultText()
{
    // Only the first left foot row gets the default text; the other foot rows are emptied.
    m_edits[DdtRiga1SX]->setText(LoadString(IDS_MOV_DEFAULT_FOOT));
    for (int i : {DdtRiga1DX, DdtRiga2, DdtRiga3, DdtRiga4})
        m_edits[i]->clear();
}
