#pragma once
#include <QtGui/QColor>
#include <QtWidgets/QDockWidget>
#include <vector>

class CViewBase;
class QPalette;
class QTreeWidget;

// One of the main frame's six docking panes. Its own close button hides it
// for later runs too: it writes 0 to its visibility setting; the frame's
// commands hide it without that.
class CPaneBase : public QDockWidget {
    Q_OBJECT
public:
    // visibilityKey: its value name in section Settings.
    CPaneBase(const QString& caption, const char* visibilityKey, QWidget* parent = nullptr);

    const char* visibilityKey() const { return m_visibilityKey; }
    // The detail control that the paired view fills.
    virtual QWidget* ListControl() const = 0;

    CViewBase* m_pTargetView = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const char* m_visibilityKey;
};

// A column of a rows pane: its title, the value name of its width in section
// List, and the width it has until the user sets one.
struct PaneColumn {
    QString title;
    QString key;
    int width = 100;
};

// A pane that shows the detail rows of its view's current record in a list.
// It keeps its column widths in section List, but only after its view has
// been shown once in this run (m_bShown), so that never-laid-out columns do
// not overwrite what the user set.
class CListPane : public CPaneBase {
    Q_OBJECT
public:
    CListPane(const QString& caption, const char* visibilityKey, std::vector<PaneColumn> columns,
              QWidget* parent = nullptr);
    ~CListPane() override;

    QWidget* ListControl() const override;
    QTreeWidget* list() const { return m_list; }
    void SaveColumnWidths();
    // The List value name of column i.
    QString columnKey(int i) const;
    // The lines of a rows pane: every other line tinted, the first one included.
    static QColor RowBackground(const QPalette& palette, int row);
    // In place of the rows of a pane that could not read them: one line
    // across the columns saying so (an empty pane would read as "no rows").
    static void ShowUnreadable(QTreeWidget* list, const QString& text);

    bool m_bShown = false;

protected:
    // The stored widths, else the columns' own; called once the pane's header
    // is set up (its minimum section size bounds what a width can be). The
    // name column, when given, takes the room the others leave.
    void LoadColumnWidths(int nameColumn = -1);

private:
    QTreeWidget* m_list;
    std::vector<PaneColumn> m_columns;
};
