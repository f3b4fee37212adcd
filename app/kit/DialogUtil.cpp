/*
 * Shared dialog helpers: field reading with refusal, balloon tips, program-wide field guards and
 * style, and opening configured web pages. A refused value goes through RefuseField, which focuses
 * and selects the field and calls ShowBalloonTip. That function lets a test handler see the
 * balloon, dismisses the window's old balloon and creates a CBalloonTip. The balloon is a child of
 * the field's window; it filters events of the window, the field and its children to re-place
 * itself or close. BalloonTipOf finds the live balloon of a window by scanning the window's
 * children.
 */
#include "DialogUtil.h"
#include "RowLimits.h"
#include "Format.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include "WebLinks.h"
#include <QtCore/QUrl>
#include <cmath>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtGui/QValidator>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QToolTip>

namespace {
// Empty until a test installs one through SetBalloonHandler.
BalloonHandler g_balloon;
constexpr int kTail = 9;      // the pointer's height
constexpr int kRadius = 6;
constexpr int kMaxWidth = 380;

QIcon messageIcon(MsgIcon icon, QStyle* style)
{
    switch (icon) {
    case MsgIcon::Information: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case MsgIcon::Warning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case MsgIcon::Error: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case MsgIcon::Question: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case MsgIcon::None: break;
    }
    return {};
}

// A key that changes the text of the field it is typed in.
bool isTyping(const QKeyEvent* key)
{
    // Backspace and Delete always count; any other key with Ctrl, Alt or Meta does not, so
    // shortcuts leave the balloon up; Shift alone still counts.
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
        return true;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString t = key->text();
    return !t.isEmpty() && t.at(0).isPrint();
}

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the input in place and always accepts, so any text passes and only its case
    // changes.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};
}

void SetUpperCase(QLineEdit* edit)
{
    // The validator is a child of the edit and is destroyed with it; it replaces any validator set
    // before.
    edit->setValidator(new UpperCaseValidator(edit));
}

bool GetDlgItemTextMax(QLineEdit* edit, QString& out, int max)
{
    const QString text = edit->text();
    // The length is counted in QString characters; on refusal out is left untouched.
    if (text.size() > max) {
        ShowMessage(LoadString(IDS_FIELD_TOO_LONG).arg(max), MsgIcon::Information,
                    MsgButtons::Ok, edit->window());
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    out = text;
    return true;
}

// --- balloons ----------------------------------------------------------------

CBalloonTip::CBalloonTip(QWidget* control, const QString& title, const QString& text, MsgIcon icon)
    : QWidget(control->window()), m_control(control), m_title(title), m_text(text), m_icon(icon)
{
    // BalloonTipOf uses a non-empty object name to tell a live balloon from a dismissed one.
    setObjectName(QStringLiteral("BalloonTip"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(false);
    setPalette(QToolTip::palette());
    setToolTip(QStringLiteral("Click to close"));

    auto* picture = new QLabel(this);
    picture->setPixmap(messageIcon(icon, style()).pixmap(24, 24));
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("BalloonTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("BalloonText"));
    body->setWordWrap(true);
    for (QLabel* l : {picture, heading, body}) {
        l->setTextFormat(Qt::PlainText);
        // Mouse events pass through the labels to the balloon, so a click anywhere on it reaches
        // mousePressEvent and closes it.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setForegroundRole(QPalette::ToolTipText);
    }
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(heading, 0, 1);
    grid->addWidget(body, 1, 1);
    grid->setColumnStretch(1, 1);

    // The field and everything typed into it (an editable list's own edit too).
    watch(control);
    // Children are watched too, so typing in an inner edit, such as an editable list's own edit,
    // also closes the balloon. textEdited additionally catches edits that come without a key
    // press.
    for (QWidget* w : control->findChildren<QWidget*>())
        watch(w);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        connect(edit, &QLineEdit::textEdited, this, &CBalloonTip::dismiss);
    connect(control, &QObject::destroyed, this, &CBalloonTip::dismiss);
    // The window filter is only for its hide, move, resize and layout events; key presses seen on
    // it are ignored in eventFilter.
    parentWidget()->installEventFilter(this);

    place();
    show();
    raise();
}

void CBalloonTip::watch(QWidget* w)
{
    w->installEventFilter(this);
}

void CBalloonTip::dismiss()
{
    // Out of the window's sight at once; gone at the next turn of the loop.
    setObjectName(QString());
    // The empty name takes effect at once, so a balloon created before the deferred delete runs is
    // the only one BalloonTipOf finds.
    hide();
    deleteLater();
}

void CBalloonTip::place()
{
    QWidget* win = parentWidget();
    if (!m_control || !win)
        return;
    const QRect field(m_control->mapTo(win, QPoint(0, 0)), m_control->size());
    // As wide as the text on one line (picture, spacing, margins and some
    // slack beside it), within reason and within the window.
    const QFontMetrics plain(font());
    QFont boldFont = font();
    boldFont.setBold(true);
    const int textWidth = std::max(plain.horizontalAdvance(m_text), QFontMetrics(boldFont).horizontalAdvance(m_title));
    // Width is the longer of text and bold title plus 68 for picture, spacing, margins and slack,
    // capped at 380 and at the window width less 8, but never below 160. Example: text 200 wide in
    // a 300-wide window gives min(380, 292, 268) = 268.
    const int width = std::max(160, std::min({kMaxWidth, win->width() - 8, textWidth + 24 + 8 + 20 + 16}));
    const auto measure = [&](bool below) {
        // The tail's height is added as margin on the side the tail points from, and the height is
        // taken for the chosen width, so the word-wrapped body gets all its lines.
        layout()->setContentsMargins(10, 8 + (below ? kTail : 0), 10, 8 + (below ? 0 : kTail));
        layout()->activate();
        const int w = width;
        const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : sizeHint().height();
        return QSize(w, h);
    };
    m_below = true;
    QSize size = measure(true);
    int y = field.bottom() + 1;
    // Below is the default; above is chosen only when below runs past the window's bottom and
    // above still fits from the window's top.
    if (y + size.height() > win->height() && field.top() - measure(false).height() >= 0) {
        m_below = false;
        size = measure(false);
        y = field.top() - size.height();
    }
    // Keeps two pixels from both window edges; when the balloon is wider than that room, the left
    // margin wins.
    const int x = std::clamp(field.left(), 2, std::max(2, win->width() - size.width() - 2));
    // The tail points at the field's left plus half its width, at most 24, measured within the
    // balloon and held off the rounded corners. Example: field at x 100, width 30, balloon at 100:
    // 100 + 15 − 100 = 15, the lowest allowed value.
    m_tailX = std::clamp(field.left() + std::min(24, field.width() / 2) - x, kRadius + kTail, size.width() - kRadius - kTail);
    setGeometry(x, y, size.width(), size.height());
    raise();
    update();
}

bool CBalloonTip::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched != parentWidget() && isTyping(static_cast<QKeyEvent*>(event)))
            dismiss();
        break;
    case QEvent::Hide:
        // The window closed, or the field went away with its page.
        if (watched == parentWidget() || watched == m_control)
            dismiss();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        if (watched == parentWidget() || watched == m_control)
            QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    // The base filter does not consume these events, so the watched widgets still get them.
    return QWidget::eventFilter(watched, event);
}

void CBalloonTip::mousePressEvent(QMouseEvent* event)
{
    // Accepted so the click does not also reach the window below.
    event->accept();
    dismiss();
}

void CBalloonTip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half-pixel insets put the antialiased one-pixel outline on whole pixels; the tail's strip is
    // left outside the body.
    const QRectF body = QRectF(rect()).adjusted(0.5, m_below ? kTail + 0.5 : 0.5, -0.5, m_below ? -0.5 : -kTail - 0.5);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    QPolygonF tail;
    if (m_below)
        tail << QPointF(m_tailX - kTail, body.top() + 1) << QPointF(m_tailX, 0.5) << QPointF(m_tailX + kTail, body.top() + 1);
    else
        tail << QPointF(m_tailX - kTail, body.bottom() - 1) << QPointF(m_tailX, height() - 0.5)
             << QPointF(m_tailX + kTail, body.bottom() - 1);
    path.addPolygon(tail);
    path = path.simplified();
    p.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawPath(path);
}

BalloonHandler SetBalloonHandler(BalloonHandler handler)
{
    // Returns the previous handler, so a test can put it back when done.
    std::swap(g_balloon, handler);
    return handler;
}

CBalloonTip* BalloonTipOf(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QWidget* win = widget->window();
    // Only direct children of the window are searched, which is where the constructor places
    // balloons.
    for (QObject* o : win->children())
        if (auto* b = dynamic_cast<CBalloonTip*>(o); b && !b->objectName().isEmpty())
            return b;
    return nullptr;
}

void ShowBalloonTip(QWidget* control, const QString& title, const QString& text, MsgIcon icon)
{
    if (!control)
        return;
    // The handler runs before the balloon is made; the balloon is shown whether or not a handler
    // is set.
    if (g_balloon)
        g_balloon(control, title, text, icon);
    if (CBalloonTip* old = BalloonTipOf(control))
        old->dismiss();
    // Not leaked: the window owns it as a child, and WA_DeleteOnClose or dismiss ends it.
    new CBalloonTip(control, title, text, icon);
}

bool RefuseField(QWidget* control, const QString& title, const QString& text, MsgIcon icon)
{
    if (!control)
        return false;
    control->setFocus(Qt::OtherFocusReason);
    // Text is selected in line edits, spin boxes and editable combo boxes; other controls only get
    // the focus.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        spin->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    ShowBalloonTip(control, title, text, icon);
    return false;
}

bool GetDlgItemNumber(QLineEdit* edit, double& out, const QString& title, bool percent, bool ignoreSign,
                      const QString& decimalSep, const QString& groupSep)
{
    const std::optional<double> v = ReadNumber(edit->text(), percent, ignoreSign, decimalSep, groupSep);
    if (!v) {
        // The example is written with the same separators that failed to read, so it shows the
        // format to follow.
        const QString example = percent ? FormatNumber(0.125, 1, decimalSep, groupSep, true)
                                        : FormatNumber(1234.5, 2, decimalSep, groupSep, false);
        return RefuseField(edit, title,
                           QStringLiteral("\"%1\" is not a number in the format in use: write it like %2.")
                               .arg(edit->text().trimmed(), example));
    }
    out = *v;
    return true;
}

bool GetDlgItemCurrency(QLineEdit* edit, Money& out, const QString& title, const QString& decimalSep,
                        const QString& groupSep, const QString& symbol)
{
    const std::optional<Money> v = ReadCurrency(edit->text(), decimalSep, groupSep, symbol);
    if (!v)
        return RefuseField(edit, title,
                           QStringLiteral("\"%1\" is not an amount in the format in use: write it like %2.")
                               .arg(edit->text().trimmed(),
                                    FormatCurrency(Money::fromUnits(12345000), -1, symbol, decimalSep, groupSep)));
    // A null amount, which empty text gives, passes; only a readable figure too large to store is
    // refused, with the largest storable amount in the message.
    if (!v->isNull() && !v->isStorable())
        return RefuseField(edit, title,
                           QStringLiteral("The amount must not pass %1!")
                               .arg(FormatCurrency(rowlimits::LargestAmount(), -1, symbol, decimalSep, groupSep)));
    out = *v;
    return true;
}

bool CheckSeparatorField(QLineEdit* edit, const QString& title)
{
    if (IsSeparatorText(edit->text()))
        return true;
    return RefuseField(edit, title,
                       QStringLiteral("A separator is one character that is neither a digit nor a letter!"));
}

bool CheckFormatSeparators(QLineEdit* decimalSep, QLineEdit* groupSep)
{
    // The decimal field is checked first, so when both fields are wrong the balloon points at it.
    if (!CheckSeparatorField(decimalSep, QStringLiteral("Error in decimal symbol"))
        || !CheckSeparatorField(groupSep, QStringLiteral("Error in digit grouping")))
        return false;
    // Equal texts are refused even when both are empty, and the balloon goes to the decimal field.
    if (decimalSep->text() == groupSep->text())
        return RefuseField(decimalSep, QStringLiteral("Error in decimal symbol"),
                           QStringLiteral("Decimal symbol and digit grouping can not be equal!"));
    return true;
}

namespace {
class DisabledFieldGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // On polish, a label with no right margin gets two pixels; a margin already set is kept,
        // and the other sides stay as they were.
        if (event->type() == QEvent::Polish) {
            if (auto* label = qobject_cast<QLabel*>(watched)) {
                const QMargins m = label->contentsMargins();
                if (m.right() == 0)
                    label->setContentsMargins(m.left(), m.top(), 2, m.bottom());
            }
            return false;
        }
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        // Walks from the clicked widget up to, but not including, its window, and stops at the
        // first widget of a field type. Focus is cleared only when that field is disabled. The
        // event is never consumed.
        for (auto* w = static_cast<QWidget*>(watched); w && !w->isWindow(); w = w->parentWidget()) {
            const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)
                || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractScrollArea*>(w);
            if (!field)
                continue;
            if (!w->isEnabled())
                if (QWidget* focus = w->window()->focusWidget())
                    focus->clearFocus();
            break;
        }
        return false;
    }
};
}

namespace {
class WholeTextStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override
    {
        // The widget's own bounds still clip; only the text's box no longer does.
        QProxyStyle::drawItemText(painter, rect, flags | Qt::TextDontClip, pal, enabled, text, textRole);
    }
};
}

QStyle* CreateAppStyle()
{
    // QProxyStyle takes ownership of the Fusion style it wraps.
    return new WholeTextStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void InstallFieldGuards()
{
    // The static pointer makes later calls no-ops; without an application object nothing is
    // installed. The guard is a child of the application, which deletes it.
    static DisabledFieldGuard* guard = nullptr;
    if (guard || !qApp)
        return;
    guard = new DisabledFieldGuard(qApp);
    qApp->installEventFilter(guard);
}

bool OpenHelpPage(const QString& page, QWidget* parent)
{
    QString base = Profile::getString(keys::Settings, keys::HelpUrl).trimmed();
    // A trailing slash is added when missing, so a base with or without one gives the same
    // address, e.g. base plus "company.html".
    if (!base.isEmpty() && !base.endsWith(u'/'))
        base += u'/';
    const QUrl url(base + page + QStringLiteral(".html"));
    // Only http and https addresses are opened; an empty, invalid or other-scheme setting gives
    // the message naming the setting and the profile file, and false.
    if (base.isEmpty() || !url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) {
        ShowMessage(QStringLiteral("The online manual cannot be shown: no address is configured for it.\n\n"
                                   "Its address is the value %1 of the section %2 in %3.")
                        .arg(QLatin1String(keys::HelpUrl), QLatin1String(keys::Settings), Profile::fileName()),
                    MsgIcon::Information, MsgButtons::Ok, parent);
        return false;
    }
    OpenWebAddress(url.toString());   // says so when no browser answers
    return true;
}

bool OpenCurrencyConverter()
{
    // The setting is used as written, with no trimming and no page added; a missing or non-web
    // address returns false without any message.
    const QUrl url(Profile::getString(keys::Settings, keys::ConverterUrl));
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return false;
    OpenWebAddress(url.toString());
    return true;
}

QLineEdit* NamedLineEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // Zero or negative keeps the line edit's default limit.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QString ReportPeriodRefusal(const DateTime& start, const DateTime& end)
{
    // DateTime values count days, so half a second is 0.5/86400 of a day.
    constexpr double halfSecond = 0.5 / 86400.0;
    // The end must pass the start by more than half a second; this also refuses an end before the
    // start.
    if (!(start.value() < end.value() - halfSecond))
        return QStringLiteral("The end date must be greater than the start date!");
    // Half a second is added before truncating, so a span just under one day counts as a day.
    // Example: one day less 0.4 seconds plus 0.5 seconds is over 1 and is accepted; half a day
    // truncates to 0 and is refused.
    if (std::trunc(end.value() - start.value() + halfSecond) < 1)
        return QStringLiteral("The end date must be greater than at least one day of the start date!");
    return QString();
}
