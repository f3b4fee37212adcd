#include "DialogUtil.h"
#include "Profile.h"
#include "ProfileKeys.h"
#include "Strings.h"
#include "WebLinks.h"
#include <QtCore/QUrl>
#include <QtGui/QValidator>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolTip>

namespace {
BalloonHandler g_balloon;

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};
}

void SetUpperCase(QLineEdit* edit)
{
    edit->setValidator(new UpperCaseValidator(edit));
}

bool GetDlgItemTextMax(QLineEdit* edit, QString& out, int max)
{
    const QString text = edit->text();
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

BalloonHandler SetBalloonHandler(BalloonHandler handler)
{
    std::swap(g_balloon, handler);
    return handler;
}

void ShowBalloonTip(QWidget* control, const QString& title, const QString& text, MsgIcon icon)
{
    if (g_balloon) {
        g_balloon(control, title, text, icon);
        return;
    }
    const QString html = QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), text.toHtmlEscaped());
    QToolTip::showText(control->mapToGlobal(QPoint(control->width() / 2, control->height())), html,
                       control);
}

bool HasHelpPages()
{
    return !Profile::getString(keys::Settings, keys::HelpUrl).isEmpty();
}

bool OpenHelpPage(const QString& page)
{
    QString base = Profile::getString(keys::Settings, keys::HelpUrl);
    if (base.isEmpty())
        return false;
    if (!base.endsWith(u'/'))
        base += u'/';
    const QUrl url(base + page + QStringLiteral(".html"));
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return false;
    OpenWebAddress(url.toString());
    return true;
}

bool OpenCurrencyConverter()
{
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
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}
