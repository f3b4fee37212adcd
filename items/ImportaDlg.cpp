/*
 * Builds and runs the item import layout dialog. exec copies the public option members into the
 * radio buttons and check box, sets every field list to Nothing and shows the preview. Each user
 * change reads the controls back into the members and fills all fourteen previews again from the
 * file's first data record. accept refuses a mapping that CheckMapping rejects and leaves the
 * dialog open; otherwise it stores the options and appends the fourteen codes to the caller's
 * vector. The caller must set m_strPath, and the options if wanted, before exec.
 */
#include "ImportaDlg.h"
#include "DialogUtil.h"
#include "MessageBox.h"
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

using namespace importcsv;

namespace {
// A field's preview: a text longer than the box ends in "..." rather than
// being cut off, and the whole text shows as the box's tip.
class FieldPreview : public QLabel {
public:
    void setPreview(const QString& text)
    {
        setText(text);
        setToolTip(text);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // QFrame's handler draws only the frame and skips QLabel's own text drawing, so the text
        // is drawn once, elided and inset by 3 px on each side.
        QFrame::paintEvent(e);
        QPainter p(this);
        const QRect box = contentsRect().adjusted(3, 0, -3, 0);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    }
};
}

CImportaDlg::CImportaDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import Data"));
    auto* separators = new QGroupBox(QStringLiteral(" Fields Separator "));
    auto* separatorBox = new QVBoxLayout(separators);
    auto* separatorGroup = new QButtonGroup(this);
    const char* const separatorTexts[] = {"&Semicolon ( ; )", "&Comma( , )", "&Point ( . )"};
    for (int i = 0; i < 3; ++i) {
        m_separator[i] = new QRadioButton(QString::fromLatin1(separatorTexts[i]));
        separatorGroup->addButton(m_separator[i], i);
        separatorBox->addWidget(m_separator[i]);
    }
    auto* delimiters = new QGroupBox(QStringLiteral(" Delimitatori Testo "));
    auto* delimiterBox = new QVBoxLayout(delimiters);
    auto* delimiterGroup = new QButtonGroup(this);
    const char* const delimiterTexts[] = {"&Nothing", "&Double Quote ( \" )", "S&ingle Quote ( ' )"};
    for (int i = 0; i < 3; ++i) {
        m_delimiter[i] = new QRadioButton(QString::fromLatin1(delimiterTexts[i]));
        delimiterGroup->addButton(m_delimiter[i], i);
        delimiterBox->addWidget(m_delimiter[i]);
    }
    m_header = new QCheckBox(QStringLiteral("C&olumn heading in the first row"));

    auto* fields = new QGridLayout;
    for (int k = 0; k < kColumns; ++k) {
        m_field[k] = new QComboBox;
        m_field[k]->setObjectName(QStringLiteral("field%1").arg(k + 1));
        for (int code = 0; code < kFieldCodes; ++code)
            m_field[k]->addItem(FieldCodeName(code));
        m_preview[k] = new FieldPreview;
        m_preview[k]->setObjectName(QStringLiteral("preview%1").arg(k + 1));
        m_preview[k]->setFrameShape(QFrame::StyledPanel);
        m_preview[k]->setTextFormat(Qt::PlainText);
        m_preview[k]->setMinimumWidth(160);
        // Two columns of seven, each a list beside the preview of its field.
        const int row = k % 7, col = (k / 7) * 3;
        fields->addWidget(new QLabel(QString::number(k + 1)), row, col);
        fields->addWidget(m_field[k], row, col + 1);
        fields->addWidget(m_preview[k], row, col + 2);
        // activated fires only on a user's choice, not on setCurrentIndex in loadControls, so
        // resetting the lists does not redraw the preview fourteen times.
        connect(m_field[k], &QComboBox::activated, this, &CImportaDlg::OnOptionChanged);
    }
    // Columns 2 and 5 hold the previews, so any extra width goes to them.
    fields->setColumnStretch(2, 1);
    fields->setColumnStretch(5, 1);
    // clicked, unlike toggled, does not fire on the setChecked calls in loadControls.
    for (QAbstractButton* b : separatorGroup->buttons() + delimiterGroup->buttons())
        connect(b, &QAbstractButton::clicked, this, &CImportaDlg::OnOptionChanged);
    connect(m_header, &QCheckBox::clicked, this, &CImportaDlg::OnOptionChanged);

    auto* top = new QHBoxLayout;
    top->addWidget(separators);
    top->addWidget(delimiters);
    auto* headerBox = new QVBoxLayout;
    headerBox->addStretch();
    headerBox->addWidget(m_header);
    top->addLayout(headerBox, 1);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(m_help, &QPushButton::clicked, this, &CImportaDlg::OnHelp);
    connect(buttons, &QDialogButtonBox::accepted, this, &CImportaDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CImportaDlg::reject);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(fields);
    main->addWidget(buttons);
}

void CImportaDlg::OnHelp()
{
    OpenHelpPage(QStringLiteral("item-import"), this);
}

void CImportaDlg::loadControls()
{
    // A stored choice outside 0..2 falls back to the first button, so the index never leaves the
    // three-element array.
    m_separator[m_nSeparator >= 0 && m_nSeparator <= 2 ? m_nSeparator : 0]->setChecked(true);
    m_delimiter[m_nDelimiter >= 0 && m_nDelimiter <= 2 ? m_nDelimiter : 0]->setChecked(true);
    m_header->setChecked(m_bHeader);
    // A mapping from an earlier run is not restored: every list starts at Nothing.
    for (QComboBox* c : m_field)
        c->setCurrentIndex(Nothing);
}

int CImportaDlg::exec()
{
    loadControls();
    showPreview();
    return QDialog::exec();
}

void CImportaDlg::OnOptionChanged()
{
    readOptions();
    showPreview();
}

void CImportaDlg::readOptions()
{
    // The groups are exclusive and loadControls checks one button of each, so each group has
    // exactly one checked button.
    for (int i = 0; i < 3; ++i) {
        if (m_separator[i]->isChecked())
            m_nSeparator = i;
        if (m_delimiter[i]->isChecked())
            m_nDelimiter = i;
    }
    m_bHeader = m_header->isChecked();
}

void CImportaDlg::showPreview()
{
    const std::optional<QStringList> record = ReadFirstDataRecord(m_strPath, {m_nSeparator, m_nDelimiter, m_bHeader});
    // Every preview shows the field of this record, so none keeps a text
    // that another choice of options gave it.
    for (int k = 0; k < kColumns; ++k) {
        // With no record, or with fewer fields than columns, the remaining previews get an empty
        // field and so drop the text an earlier option gave them.
        const QString field = record && k < record->size() ? record->at(k) : QString();
        static_cast<FieldPreview*>(m_preview[k])->setPreview(PreviewText(field, m_field[k]->currentIndex()));
    }
}

void CImportaDlg::accept()
{
    int codes[kColumns];
    for (int k = 0; k < kColumns; ++k)
        codes[k] = m_field[k]->currentIndex();
    // On a problem, m_pFields and the option members are left as they were and the dialog stays
    // open.
    if (const std::optional<QString> problem = CheckMapping(codes)) {
        ShowMessage(*problem, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    // Reading the options again makes the members the caller reads match the controls as they
    // stand at close.
    readOptions();
    // insert appends at the end, so the vector holds exactly the fourteen codes only if it was
    // empty; with a null pointer, the codes are not delivered.
    if (m_pFields)
        m_pFields->insert(m_pFields->end(), std::begin(codes), std::end(codes));
    QDialog::accept();
}
