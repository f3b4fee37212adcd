/*
 * The appointment dialog and its type picker. CComboApp paints both its list rows and its closed
 * field through DrawItem, which draws a colour square from typeColor and a name from typeName for
 * types 0 to 2. CAppDialog keeps its values in its fields: exec copies them into the controls with
 * loadControls. On Save, accept checks the controls, copies them back into the fields and, when a
 * store callback is set, lets its answer decide whether the dialog closes, stays open or is
 * rejected.
 */
#include "AppDialog.h"
#include "DialogUtil.h"
#include "FitWidth.h"
#include "MessageBox.h"
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>

namespace {
// Draws each type with its colour square, as the day page fills entries.
class TypeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row number is taken as the type, because the dialog adds the types in order 0, 1, 2.
        CComboApp::DrawItem(p, option.rect, index.row(), option.state & QStyle::State_Selected, option.palette);
    }
};
}

CComboApp::CComboApp(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new TypeDelegate(this));
}

void CComboApp::DrawItem(QPainter* p, const QRect& r, int type, bool selected, const QPalette& pal)
{
    p->save();
    p->fillRect(r, selected ? pal.highlight() : pal.base());
    // The square is inset 2 px and is as wide as the row is high; for a 20 px row at left 0 it
    // spans x 2 to 20.
    const QRect q(QPoint(r.left() + 2, r.top() + 2), QPoint(r.left() + r.height(), r.bottom() - 2));
    if (type >= 0 && type <= 2) {
        QColor c = typeColor(type);
        if (selected) {
            // 30 % towards the highlight.
            const QColor h = pal.highlight().color();
            // Example: with highlight (0, 120, 215), white becomes ((0*30+255*70)/100,
            // (120*30+255*70)/100, (215*30+255*70)/100) = (178, 214, 243).
            c = QColor((h.red() * 30 + c.red() * 70) / 100, (h.green() * 30 + c.green() * 70) / 100,
                       (h.blue() * 30 + c.blue() * 70) / 100);
        }
        p->fillRect(q, c);
    }
    // The outline is drawn for any type, so an unset type (-1) still shows an empty square.
    p->setPen(pal.mid().color());
    p->drawLine(q.topLeft(), q.topRight());
    p->drawLine(q.topLeft(), q.bottomLeft());
    p->setPen(pal.shadow().color());
    p->drawLine(q.bottomLeft(), q.bottomRight());
    p->drawLine(q.topRight(), q.bottomRight());
    if (type >= 0 && type <= 2) {
        p->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        // The name starts 10 px right of the square and is elided to fit before the right margin.
        const QRect text(QPoint(r.left() + r.height() + 10, r.top()), QPoint(r.right() - 5, r.bottom()));
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    p->fontMetrics().elidedText(typeName(type), Qt::ElideRight, text.width()));
    }
    p->restore();
}

void CComboApp::paintEvent(QPaintEvent*)
{
    // The box's frame and arrow from the style; its field shows the chosen
    // type as the list does, highlighted while the box has the focus.
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // With text and icon cleared, the style draws only the frame and arrow, so DrawItem's picture
    // is not overlaid by the style's own text.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // When no item is chosen, currentIndex is -1 and only the empty outlined square is drawn.
    DrawItem(&p, field, currentIndex(), hasFocus(), palette());
}

QColor CComboApp::typeColor(int type)
{
    switch (type) {
    case 0: return Qt::white;
    case 1: return QColor(230, 200, 120);
    case 2: return QColor(200, 210, 190);
    // DrawItem asks only for types 0 to 2; any other type here gets this last colour.
    default: return QColor(240, 240, 170);
    }
}

QString CComboApp::typeName(int type)
{
    switch (type) {
    case 0: return QStringLiteral("Appointment");
    case 1: return QStringLiteral("Deadline");
    case 2: return QStringLiteral("Payment");
    default: return {};
    }
}

CAppDialog::CAppDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Appointments and Deadlines"));
    m_subject = new QLineEdit;
    m_subject->setMaxLength(100);
    m_description = new QLineEdit;
    m_description->setMaxLength(255);
    const auto makeDate = [] {
        auto* d = new QDateEdit;
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dddd, MMMM dd, yyyy"));
        return d;
    };
    const auto makeTime = [] {
        auto* t = new QTimeEdit;
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    m_startDate = makeDate();
    m_startTime = makeTime();
    m_endDate = makeDate();
    m_endTime = makeTime();
    FitDateEdit(m_startDate);
    FitDateEdit(m_endDate);
    m_type = new CComboApp;
    // Each item's data equals its row, which keeps row and type in step for DrawItem.
    for (int i = 0; i < 3; ++i)
        m_type->addItem(CComboApp::typeName(i), i);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("S&ubject"), m_subject);
    form->addRow(QStringLiteral("&Description"), m_description);
    auto* start = new QHBoxLayout;
    start->addWidget(m_startDate, 1);
    start->addWidget(m_startTime);
    // A row of two fields takes a label that names its first one, so the
    // mnemonic works and no "&" shows.
    const auto label = [](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    form->addRow(label(QStringLiteral("&Start"), m_startDate), start);
    auto* end = new QHBoxLayout;
    end->addWidget(m_endDate, 1);
    end->addWidget(m_endTime);
    form->addRow(label(QStringLiteral("&End"), m_endDate), end);
    form->addRow(QStringLiteral("&Type"), m_type);
    auto* buttons = new QDialogButtonBox;
    auto* save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    connect(m_help, &QPushButton::clicked, this, &CAppDialog::OnHelp);
    // This connects to the overriding accept, so Save always passes through its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &CAppDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAppDialog::reject);
    form->addRow(buttons);
}

void CAppDialog::OnHelp()
{
    OpenHelpPage(QStringLiteral("appointment"), this);
}

void CAppDialog::loadControls()
{
    m_subject->setText(m_strOggetto);
    m_description->setText(m_strDescrizione);
    m_startDate->setDate(m_dtStart.date());
    m_startTime->setTime(m_dtStart.time());
    m_endDate->setDate(m_dtEnd.date());
    m_endTime->setTime(m_dtEnd.time());
    // A stored type outside 0 to 2 leaves the box with no selection.
    m_type->setCurrentIndex(m_nTipo >= 0 && m_nTipo <= 2 ? m_nTipo : -1);
}

int CAppDialog::exec()
{
    // The controls are filled from the fields on each run, so the fields must be set before exec.
    loadControls();
    return QDialog::exec();
}

void CAppDialog::accept()
{
    const DateTime start = DateTime::fromDate(m_startDate->date(), m_startTime->time());
    DateTime end = DateTime::fromDate(m_endDate->date(), m_endTime->time());
    const auto refuse = [](QWidget* w, const QString& text) {
        ShowMessage(text, MsgIcon::None);
        w->setFocus();
    };
    // The balloon names the empty field.
    if (m_subject->text().isEmpty()) {
        RefuseField(m_subject, QStringLiteral("Error in Subject"), QStringLiteral("The field can not be null!"));
        return;
    }
    if (m_description->text().isEmpty()) {
        RefuseField(m_description, QStringLiteral("Error in Description"), QStringLiteral("The field can not be null!"));
        return;
    }
    // A mistyped year shows only here: say which dates clash.
    if (!(end.value() > start.value()))
        return refuse(m_startDate, QStringLiteral("Problem in dates or times, unable to save!\n\n"
                                                  "The end (%1 %2) must come after the start (%3 %4).")
                                       .arg(m_endDate->text(), m_endTime->text(), m_startDate->text(),
                                            m_startTime->text()));
    // Values are in days, so 15/1440 is 15 minutes; the half-second slack lets an exact quarter
    // hour pass. Example: start 10:00 and end 10:10 gives an end of 10:30, since the new end is
    // start plus 30 minutes.
    if (end.value() - start.value() < 15.0 / 1440.0 - 0.5 / 86400.0) {
        ShowMessage(QStringLiteral("The duration of expiration is less than 15 minutes, will then be adapted to "
                                   "have a duration of at least a quarter of an hour!"),
                    MsgIcon::Information);
        end = start.addDays(30.0 / 1440.0);
    }
    // The fields change only after every check has passed, so a refused Save leaves them as they
    // were.
    m_strOggetto = m_subject->text();
    m_strDescrizione = m_description->text();
    m_dtStart = start;
    m_dtEnd = end;
    // A type the list does not show is kept as it was.
    if (m_type->currentIndex() >= 0)
        m_nTipo = m_type->currentIndex();
    // Without a store callback, Save counts as stored and closes the dialog.
    switch (m_store ? m_store() : Stored::Yes) {
    case Stored::Yes: QDialog::accept(); break;
    case Stored::TryAgain:
        // It stays open on what it would store: an end made longer shows so.
        loadControls();
        break;
    // A failed store closes the dialog as rejected, so exec reports a rejection even though Save
    // was pressed.
    case Stored::No: QDialog::reject(); break;
    }
}
