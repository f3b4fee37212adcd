#pragma once
#include <QtCore/QHash>
#include <QtWidgets/QWidget>

class QAction;
class QGridLayout;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;

// The ribbon: the application ("File") button, one tab per category over its
// groups of tool buttons, and the style menu. Built from the ribbon table;
// every button is bound to a QAction that carries its command id.
class CRibbonBar : public QWidget {
    Q_OBJECT
public:
    explicit CRibbonBar(QWidget* parent = nullptr);

    int categoryCount() const;
    QString categoryName(int index) const;
    int activeCategory() const;   // -1 when none
    void setActiveCategory(int index);

    // Every action of a command id (one per place it appears).
    QList<QAction*> actions(int id) const;
    QList<int> commandIds() const;
    // The button of a command in a category (null when not there).
    QToolButton* button(int category, int id) const;
    QToolButton* applicationButton() const { return m_appButton; }
    QMenu* applicationMenu() const { return m_appMenu; }
    QTabBar* tabBar() const { return m_tabs; }
    // The Windows 7 look squares the tabs and the application button.
    void setWindows7Look(bool on);
    bool windows7Look() const { return m_bWindows7Look; }

    // The widest page needs more than the window gives: the pages scroll
    // sideways instead of cutting their buttons' texts.
    bool pageScrolls() const;

signals:
    void categoryChanged(int index);
    void commandTriggered(int id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fitPage();
    void setCompact(int category, bool compact);
    QAction* makeAction(int id, const QString& text, const QString& shortcut, bool checkable);

    QToolButton* m_appButton;
    QMenu* m_appMenu;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    QScrollArea* m_scroller;
    int m_pageHeight = 0;
    QMultiHash<int, QAction*> m_actions;
    QHash<QPair<int, int>, QToolButton*> m_buttons;
    QHash<int, QString> m_firstGroup;
    // The large buttons of each category's first group, and whether they are
    // shown small for want of room.
    struct MainGroup {
        QGridLayout* grid = nullptr;
        QList<QToolButton*> buttons;
        bool compact = false;
        int largeWidth = 0;
    };
    QHash<int, MainGroup> m_mainGroups;
    bool m_bWindows7Look = false;
};
