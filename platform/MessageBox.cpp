#include "MessageBox.h"
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>
#include <algorithm>

namespace {
MessageHandler g_handler;

// The name QMessageBox gives its text label; the long message's label has it
// too, so a message's text is found the same way in both.
const char* const kTextName = "qt_msgbox_label";

QScreen* ScreenOf(const QWidget* owner)
{
    if (owner)
        if (QScreen* s = owner->window()->screen())
            return s;
    return QGuiApplication::primaryScreen();
}

// The frame the window manager draws around a dialog: its own where already
// known, else its owner's, else that of any other window on screen.
QMargins FrameOf(const QWidget* dialog, const QWidget* owner)
{
    const auto known = [](const QWidget* w) {
        const QWindow* handle = w ? w->windowHandle() : nullptr;
        return handle ? handle->frameMargins() : QMargins();
    };
    for (const QWidget* w : std::initializer_list<const QWidget*>{dialog, owner ? owner->window() : nullptr})
        if (const QMargins m = known(w); !m.isNull())
            return m;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            if (const QMargins m = known(w); !m.isNull())
                return m;
    return {};
}

// The size the box gives itself as it shows on a screen whose available area
// is areaWidth wide, worked out as QMessageBox does: as wide as its text on
// one line, up to half the screen (500 at most); a longer text is wrapped to
// that width, or wider where a word needs it, never wider than the screen.
QSize BoxSize(QMessageBox& box, int areaWidth)
{
    const int hardLimit = areaWidth <= 1024 ? areaWidth : std::min(areaWidth - 480, 1000);
    const int softLimit = std::min(areaWidth / 2, 500);
    auto* label = box.findChild<QLabel*>(QLatin1String(kTextName));
    QLayout* layout = box.layout();
    if (!label || !layout)
        return box.sizeHint();
    box.ensurePolished();
    const auto leastWidth = [&](bool wrap) {
        label->setWordWrap(wrap);
        layout->invalidate();
        layout->activate();
        return layout->totalMinimumSize().width();
    };
    int width = leastWidth(false);
    if (width > softLimit)
        width = std::min(std::max(softLimit, leastWidth(true)), hardLimit);
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    width = std::max(width, std::min(title.horizontalAdvance(box.windowTitle()) + 50, hardLimit));
    layout->activate();
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalMinimumSize().height();
    return {width, height};
}

// A message too long for the screen: what the box would show, with the text
// scrolling between the icon and the buttons, as tall as the screen lets it
// be. Its buttons answer as the box's do, Escape and the close button too.
class LongMessage : public QDialog {
public:
    LongMessage(const QMessageBox& box, QWidget* owner)
        : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    {
        setWindowTitle(box.windowTitle());
        auto* text = new QLabel(box.text());
        text->setObjectName(QLatin1String(kTextName));
        text->setTextFormat(box.textFormat());
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (const auto* shown = box.findChild<QLabel*>(QLatin1String(kTextName))) {
            text->setFont(shown->font());
            text->setContentsMargins(shown->contentsMargins());
            text->setIndent(shown->indent());
            text->setOpenExternalLinks(shown->openExternalLinks());
            text->setTextInteractionFlags(shown->textInteractionFlags() | Qt::TextSelectableByMouse);
        }
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(text);
        column->addStretch(1);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setWidget(page);

        m_buttons = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(box.standardButtons())));
        connect(m_buttons, &QDialogButtonBox::clicked, this,
                [this](QAbstractButton* b) { done(m_buttons->standardButton(b)); });

        auto* grid = new QGridLayout(this);
        int column0 = 0;
        if (const QPixmap icon = box.iconPixmap(); !icon.isNull()) {
            auto* iconLabel = new QLabel;
            iconLabel->setPixmap(icon);
            grid->addWidget(iconLabel, 0, 0, Qt::AlignTop);
            grid->setColumnMinimumWidth(1, 7);
            column0 = 2;
        }
        grid->addWidget(m_scroll, 0, column0);
        grid->setColumnStretch(column0, 1);
        grid->setRowStretch(0, 1);
        grid->addWidget(m_buttons, 1, 0, 1, column0 + 1);
    }

    // As wide as the box would be, with room for the scroll bar so the text
    // wraps where the box would wrap it; as tall as the area, frame included.
    void fitTo(const QRect& area, const QMargins& frame, int boxWidth)
    {
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
        resize(std::min(boxWidth + bar, area.width() - frame.left() - frame.right()),
               area.height() - frame.top() - frame.bottom());
    }

    // Escape and the close button press the button QMessageBox would take
    // for them.
    void reject() override
    {
        if (QAbstractButton* b = escapeButton())
            b->click();
    }

private:
    QAbstractButton* escapeButton() const
    {
        if (QAbstractButton* cancel = m_buttons->button(QDialogButtonBox::Cancel))
            return cancel;
        const QList<QAbstractButton*> all = m_buttons->buttons();
        if (all.size() == 1)
            return all.front();
        for (QDialogButtonBox::ButtonRole role : {QDialogButtonBox::RejectRole, QDialogButtonBox::NoRole}) {
            QAbstractButton* only = nullptr;
            int count = 0;
            for (QAbstractButton* b : all)
                if (m_buttons->buttonRole(b) == role) {
                    only = b;
                    ++count;
                }
            if (count == 1)
                return only;
        }
        return nullptr;
    }

    QScrollArea* m_scroll = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    std::swap(g_handler, handler);
    return handler;
}

int ShowMessage(const QString& text, MsgIcon icon, MsgButtons buttons, QWidget* parent,
                const QString& caption)
{
    if (g_handler)
        return g_handler(text, icon, buttons);

    QWidget* owner = parent ? parent : QApplication::activeWindow();
    QMessageBox box(owner);
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral("Vorna") : caption);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // A message asked for during a long read wants the usual pointer.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    // The box makes itself as tall as its text, past the screen's edge for a
    // long one (a list with no bound on its length); such a text scrolls in a
    // dialog of the screen's height instead.
    const QRect area = ScreenOf(owner)->availableGeometry();
    const QSize size = BoxSize(box, area.width());
    box.winId();   // the platform may know the frame of a window made, not yet shown
    const QMargins frame = FrameOf(&box, owner);
    int answer = 0;
    if (size.height() + frame.top() + frame.bottom() <= area.height()) {
        answer = box.exec();
    } else {
        LongMessage longer(box, owner);
        longer.fitTo(area, frame, size.width());
        answer = longer.exec();
    }
    if (waiting)
        QApplication::restoreOverrideCursor();
    switch (answer) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}
