/*
 * Builds the ribbon from the ribbon table's menus, categories and commands. Each category gets a
 * tab and a page in a stacked widget inside a horizontal scroll area, and each command becomes a
 * QAction keyed by its id. That action is placed on a button in its group's grid, or in the
 * previous button's drop-down menu. Resizes, style and font changes run fitPage. fitPage first
 * shrinks a category's large main buttons to small ones, and only then lets the page scroll.
 * Triggered actions and tab changes are passed on as signals.
 */
#include "RibbonBar.h"
#include "CommandIds.h"
#include "RibbonTable.h"
#include <QtCore/QHash>
#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// The style's standard icon, asked for once: each asking loads its pictures
// anew, and a hundred buttons share a dozen icons.
QIcon standardIcon(QStyle::StandardPixmap pixmap)
{
    // The icons belong to the style that made them, so the cache is emptied whenever the
    // application's style object is no longer the one the icons came from.
    static QHash<int, QIcon> icons;
    static const QStyle* style = nullptr;
    if (style != QApplication::style()) {
        icons.clear();
        style = QApplication::style();
    }
    auto it = icons.find(int(pixmap));
    if (it == icons.end())
        it = icons.insert(int(pixmap), style->standardIcon(pixmap));
    return it.value();
}

// A picture for a command, from the style's standard set, by what it does.
QIcon iconFor(const char* symbol)
{
    // The tests run in order and the first match wins. A symbol containing both "_DEL" and "PRINT"
    // gets the trash picture, and a symbol that matches nothing gets the new-folder picture.
    const QString s = QString::fromLatin1(symbol);
    auto is = [&](const char* part) { return s.contains(QLatin1String(part)); };
    if (is("_NEW_") || s == QLatin1String("ID_ADD_ARTICOLO"))
        return standardIcon(QStyle::SP_FileIcon);
    if (is("_OPEN_") || s == QLatin1String("ID_SAVE_ARTICOLO"))
        return standardIcon(QStyle::SP_DirOpenIcon);
    if (is("_DEL"))
        return standardIcon(QStyle::SP_TrashIcon);
    if (s == QLatin1String("ID_UPDATE"))
        return standardIcon(QStyle::SP_BrowserReload);
    if (is("ID_FIND"))
        return standardIcon(QStyle::SP_FileDialogContentsView);
    if (is("FIL"))
        return standardIcon(QStyle::SP_FileDialogToParent);
    if (is("PREVIEW"))
        return standardIcon(QStyle::SP_FileDialogInfoView);
    if (is("PRINT"))
        return standardIcon(QStyle::SP_FileDialogDetailedView);
    if (is("BAR"))
        return standardIcon(QStyle::SP_FileDialogListView);
    if (s == QLatin1String("ID_HELP"))
        return standardIcon(QStyle::SP_DialogHelpButton);
    if (s == QLatin1String("ID_EVADI_ORDINE"))
        return standardIcon(QStyle::SP_DialogApplyButton);
    if (s == QLatin1String("ID_IMPORT"))
        return standardIcon(QStyle::SP_ArrowDown);
    return standardIcon(QStyle::SP_FileDialogNewFolder);
}

// Long texts go on two lines under the picture.
QString twoLines(QString text)
{
    // Ampersand mnemonics are dropped first, so they never count towards the length. Texts of 9
    // characters or fewer, and texts with no space, come back on one line.
    text.remove(QLatin1Char('&'));
    if (text.size() <= 9)
        return text;
    const int mid = text.size() / 2;
    // The space nearest the middle becomes the line break, and on a tie the earlier one wins.
    // "Print the list" has 14 characters, so mid is 7; the spaces at 5 and 9 are both 2 away, so
    // the result is "Print\nthe list". A space at index 0 is never used.
    int best = -1;
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char(' ') && (best < 0 || qAbs(i - mid) < qAbs(best - mid)))
            best = i;
    if (best > 0)
        text[best] = QLatin1Char('\n');
    return text;
}

// A ribbon button is never narrower than its text and picture need: a text
// cut to "In…w Lo…se" tells the user nothing.
class RibbonButton : public QToolButton {
public:
    QSize sizeHint() const override
    {
        QSize s = QToolButton::sizeHint();
        if (m_large)
            s.setWidth(std::max(s.width(), 48));
        return s;
    }
    // A minimum equal to the preferred size keeps layouts from squeezing a button below what its
    // text needs.
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Large: picture over a text of two lines; small: a small picture beside
    // the text, three buttons to a column of the grid.
    void place(QGridLayout* grid, int n, bool large)
    {
        // The button is taken out of the grid and added again at its new cell, so the same button
        // can move between the large and small arrangements.
        m_large = large;
        grid->removeWidget(this);
        QAction* action = defaultAction();
        const QString text = QString(action->text()).remove(QLatin1Char('&'));
        if (large) {
            action->setIconText(twoLines(text));
            setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            setIconSize(QSize(24, 24));
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            // A large button fills all three rows of column n.
            grid->addWidget(this, 0, n, 3, 1);
        } else {
            action->setIconText(text);
            setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            setIconSize(QSize(16, 16));
            setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            // Small buttons fill a column top to bottom, then the next one. Index 4 lands in row
            // 1, column 1.
            grid->addWidget(this, n % 3, n / 3);
        }
        updateGeometry();
    }

private:
    bool m_large = false;
};

}

CRibbonBar::CRibbonBar(QWidget* parent)
    : QWidget(parent), m_appButton(new QToolButton(this)), m_appMenu(new QMenu(this)),
      m_tabs(new QTabBar(this)), m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("Ribbon"));
    setAttribute(Qt::WA_StyledBackground, true);
    // A ribbon's narrow face (Arial's metrics), so that a category's buttons
    // fit a 1024-pixel screen with their whole texts.
    QFont narrow = font();
    // The given families are tried in order, and the widget's own family is kept as the last
    // fallback.
    narrow.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), narrow.family()});
    setFont(narrow);

    m_appButton->setObjectName(QStringLiteral("RibbonFileButton"));
    m_appButton->setText(QStringLiteral("File"));
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setMenu(m_appMenu);
    // Entries with id 0 in the application menu are separators, not commands.
    for (const ribbon::MenuItem& item : ribbon::applicationMenu()) {
        if (item.id == 0) {
            m_appMenu->addSeparator();
            continue;
        }
        m_appMenu->addAction(makeAction(item.id, QString::fromUtf8(item.text), {}, false));
    }

    auto* styleButton = new QToolButton(this);
    styleButton->setObjectName(QStringLiteral("RibbonStyleButton"));
    styleButton->setText(QStringLiteral("Style"));
    styleButton->setPopupMode(QToolButton::InstantPopup);
    auto* styleMenu = new QMenu(styleButton);
    for (const ribbon::MenuItem& item : ribbon::styleMenu())
        styleMenu->addAction(makeAction(item.id, QString::fromUtf8(item.text), {}, true));
    styleButton->setMenu(styleMenu);

    m_tabs->setObjectName(QStringLiteral("RibbonTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    for (const char* name : ribbon::categories()) {
        m_tabs->addTab(QString::fromUtf8(name));
        auto* page = new QWidget(m_pages);
        page->setObjectName(QStringLiteral("RibbonPage"));
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(2);
        // Each page ends with a stretch. Groups are inserted before it, so they stay packed to the
        // left in table order.
        row->addStretch(1);
        m_pages->addWidget(page);
    }

    // Groups in the order the table lists them, buttons within them likewise.
    QHash<QPair<int, QString>, QGridLayout*> groups;
    // Counts the buttons placed so far in each (category, group), giving each new button its index
    // n within the grid.
    QHash<QPair<int, QString>, int> groupCounts;
    QToolButton* lastButton = nullptr;
    for (const ribbon::Command& c : ribbon::commands()) {
        const QString groupName = QString::fromUtf8(c.group);
        QAction* action = makeAction(c.id, QString::fromUtf8(c.text), QString::fromLatin1(c.shortcut),
                                     c.flags & ribbon::Check);
        action->setIcon(iconFor(c.symbol));
        action->setData(c.category);
        // A sub-item joins a drop-down menu on the button made just before it. The first sub-item
        // creates the menu and turns that button into a split button. A sub-item with no earlier
        // button is placed like an ordinary command.
        if ((c.flags & ribbon::SubItem) && lastButton) {
            QMenu* menu = lastButton->menu();
            if (!menu) {
                menu = new QMenu(lastButton);
                lastButton->setMenu(menu);
                lastButton->setPopupMode(QToolButton::MenuButtonPopup);
            }
            menu->addAction(action);
            continue;
        }
        const auto key = qMakePair(c.category, groupName);
        // The first group named for a category becomes its main group, and its buttons are drawn
        // large.
        if (!m_firstGroup.contains(c.category))
            m_firstGroup.insert(c.category, groupName);
        QGridLayout* grid = groups.value(key);
        if (!grid) {
            QWidget* page = m_pages->widget(c.category);
            auto* box = new QWidget(page);
            box->setObjectName(QStringLiteral("RibbonGroup"));
            box->setAttribute(Qt::WA_StyledBackground, true);
            auto* v = new QVBoxLayout(box);
            v->setContentsMargins(3, 2, 3, 1);
            v->setSpacing(0);
            grid = new QGridLayout;
            grid->setSpacing(1);
            v->addLayout(grid);
            v->addStretch(1);
            auto* caption = new QLabel(groupName, box);
            caption->setObjectName(QStringLiteral("RibbonGroupCaption"));
            caption->setAlignment(Qt::AlignCenter);
            v->addWidget(caption);
            auto* row = static_cast<QHBoxLayout*>(page->layout());
            // Inserting at count() - 1 keeps the trailing stretch last.
            row->insertWidget(row->count() - 1, box);
            groups.insert(key, grid);
        }
        // The category's first group carries its main commands as large
        // buttons; the others stack small buttons three to a column.
        const bool large = m_firstGroup.value(c.category) == groupName;
        auto* button = new RibbonButton;
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        // The post-increment hands this button the current count and reserves the next index for
        // the following button of the same group.
        const int n = groupCounts[key]++;
        button->place(grid, n, large);
        if (large)
            m_mainGroups[c.category].buttons.push_back(button);
        m_mainGroups[c.category].grid = large ? grid : m_mainGroups[c.category].grid;
        // The same command id may appear in several categories, so buttons are looked up by
        // (category, id).
        m_buttons.insert(qMakePair(c.category, c.id), button);
        lastButton = button;
    }

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 4, 0);
    top->setSpacing(6);
    top->addWidget(m_appButton);
    top->addWidget(m_tabs);
    top->addStretch(1);
    top->addWidget(styleButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    m_scroller = new QScrollArea(this);
    m_scroller->setObjectName(QStringLiteral("RibbonScroller"));
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroller->setWidgetResizable(true);
    m_scroller->setWidget(m_pages);
    m_scroller->viewport()->setAutoFillBackground(false);
    m_pages->setAutoFillBackground(false);
    // Only the page on show sets how wide the ribbon must be.
    m_pages->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(m_scroller);
    // The height is taken once from the pages' combined size hint and then fixed. Switching pages
    // or compacting buttons therefore never changes the ribbon's height.
    m_pageHeight = m_pages->sizeHint().height();
    m_pages->setFixedHeight(m_pageHeight);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // The page is switched before fitPage runs, so fitPage measures the newly shown page. The
        // signal is emitted only after that.
        m_pages->setCurrentIndex(index);
        fitPage();
        emit categoryChanged(index);
    });
    fitPage();
}

void CRibbonBar::setCompact(int category, bool compact)
{
    MainGroup& g = m_mainGroups[category];
    // Nothing to do when the category is already in the wanted state, or when it has no large
    // group.
    if (g.compact == compact || !g.grid)
        return;
    g.compact = compact;
    // Each main button keeps its index. Compacting moves button n from column n to row n % 3,
    // column n / 3, and restoring reverses this.
    for (int n = 0; n < g.buttons.size(); ++n)
        static_cast<RibbonButton*>(g.buttons[n])->place(g.grid, n, !compact);
    // The layout is activated at once so that the minimumSizeHint read next by fitPage reflects
    // the new arrangement.
    m_pages->widget(category)->layout()->activate();
}

void CRibbonBar::fitPage()
{
    QWidget* page = m_pages->currentWidget();
    if (!page || !m_scroller)
        return;
    // Too narrow a window: the main commands first give up their large
    // pictures (as a ribbon does), and only then does the page scroll.
    const int k = m_pages->currentIndex();
    MainGroup& g = m_mainGroups[k];
    if (!g.compact) {
        // The width needed with large buttons is measured only while they are large, and is
        // remembered for later.
        g.largeWidth = page->minimumSizeHint().width();
        if (g.largeWidth > m_scroller->width())
            setCompact(k, true);
    } else if (g.largeWidth <= m_scroller->width()) {
        setCompact(k, false);
    }
    // The pages ignore their size hints horizontally, so this minimum, taken from the page on
    // show, decides whether the scroll area has to scroll.
    m_pages->setMinimumWidth(page->minimumSizeHint().width());
    // When the page scrolls, the scroller grows by the scroll bar's height, so the bar sits below
    // the buttons rather than over them.
    const int bar = pageScrolls() ? m_scroller->horizontalScrollBar()->sizeHint().height() : 0;
    m_scroller->setFixedHeight(m_pageHeight + bar);
}

bool CRibbonBar::pageScrolls() const
{
    // Only meaningful after fitPage has set the pages' minimum width from the current page.
    return m_pages->minimumWidth() > m_scroller->width();
}

void CRibbonBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPage();
}

bool CRibbonBar::event(QEvent* event)
{
    // A new style sheet or font changes the buttons' sizes.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, [this] { fitPage(); }, Qt::QueuedConnection);
    return QWidget::event(event);
}

QAction* CRibbonBar::makeAction(int id, const QString& text, const QString& shortcut, bool checkable)
{
    auto* action = new QAction(text, this);
    action->setProperty("commandId", id);
    action->setCheckable(checkable);
    // Every action starts disabled and stays so until something enables it.
    action->setEnabled(false);
    // Enter belongs to the views (they open the current row with it).
    if (!shortcut.isEmpty() && shortcut != QLatin1String("Return"))
        action->setShortcut(QKeySequence(shortcut));
    action->setShortcutContext(Qt::WindowShortcut);
    if (!shortcut.isEmpty())
        action->setToolTip(QStringLiteral("%1 (%2)").arg(QString(text).remove(QLatin1Char('&')),
                                                          shortcut == QLatin1String("Return") ? QStringLiteral("Enter") : shortcut));
    // Every place an action of this id appears emits the same commandTriggered(id), wherever it is
    // clicked.
    connect(action, &QAction::triggered, this, [this, id] { emit commandTriggered(id); });
    // A multi-hash, because one command id can have several actions, for example a menu entry and
    // a button.
    m_actions.insert(id, action);
    return action;
}

int CRibbonBar::categoryCount() const
{
    return m_tabs->count();
}

QString CRibbonBar::categoryName(int index) const
{
    return m_tabs->tabText(index);
}

int CRibbonBar::activeCategory() const
{
    return m_tabs->currentIndex();
}

void CRibbonBar::setActiveCategory(int index)
{
    m_tabs->setCurrentIndex(index);
}

QList<QAction*> CRibbonBar::actions(int id) const
{
    return m_actions.values(id);
}

QList<int> CRibbonBar::commandIds() const
{
    // uniqueKeys lists each id once, even when it has several actions.
    QList<int> ids = m_actions.uniqueKeys();
    return ids;
}

QToolButton* CRibbonBar::button(int category, int id) const
{
    return m_buttons.value(qMakePair(category, id));
}

void CRibbonBar::setWindows7Look(bool on)
{
    m_bWindows7Look = on;
    m_tabs->setShape(on ? QTabBar::RoundedNorth : QTabBar::RoundedNorth);
    // The dynamic property is set, and the widget is then unpolished and repolished so style-sheet
    // rules that select on it apply again.
    setProperty("windows7", on);
    style()->unpolish(this);
    style()->polish(this);
}
