/*
 * Shows one day of the diary on a scrolled page and edits its entries. CAgendaView keeps the day's
 * entries, selection and drag state in m_day, while DayPage only forwards painting and mouse input
 * to the view, and the scroll bar's value is the page offset all of them read. LoadDay reads the
 * day, repaints and refreshes the calendar pane. New, open and double-click go through editEntry,
 * whose store callback writes the Scadenze row and whose result decides between patching m_day in
 * place and reading the day again. s_runDialog and s_now, when set, take over the dialog loop and
 * the clock.
 */
#include "AgendaView.h"
#include "AppDialog.h"
#include "CalAppBar.h"
#include "CommandIds.h"
#include "DialogUtil.h"
#include "DrawUtil.h"
#include "AppContext.h"
#include "MessageBox.h"
#include "ReadAgain.h"
#include "TableRecords.h"
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollBar>

// When set, editEntry does not run the dialog modally but calls this repeatedly: true is a press
// of Save, false a press of Cancel.
std::function<bool(CAppDialog&)> CAgendaView::s_runDialog;
// When set, now() returns this in place of the system time, so the shown day, today's marks and
// the proposed times follow it.
std::function<QDateTime()> CAgendaView::s_now;

namespace {
const QString kSaveFailed = QStringLiteral("Unable to save the data on the diary!");
const QString kEntryGone =
    QStringLiteral("Another user deleted this diary entry while it was being edited: the changes were not saved.");
constexpr double kMinute = 1.0 / 1440.0;

QDateTime now()
{
    return CAgendaView::s_now ? CAgendaView::s_now() : QDateTime::currentDateTime();
}

// A Windows-style rectangle: right and bottom are outside.
QRect rc(int l, int t, int r, int b)
{
    // Negative sizes become zero: rc(10, 0, 5, 20) is an empty 0-wide rectangle, so a box clipped
    // past its far edge draws nothing.
    return QRect(l, t, std::max(0, r - l), std::max(0, b - t));
}

// The page's fonts: a narrow sans serif like the dialog font it was laid out for.
QFont guiFont(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Raises saturation and lightness by a share of what is left to 255.
QColor adjust(const QColor& c, int satUp, int lightUp, int lightScale = 100)
{
    const uint32_t hsl = RgbToHsl(FromQColor(c));
    // The packed value keeps hue in the low byte, lightness in the second and saturation in the
    // third; it is packed back the same way below.
    int h = int(hsl & 0xFF), l = int((hsl >> 8) & 0xFF), s = int((hsl >> 16) & 0xFF);
    // Each raise is a share of the distance left to 255: s = 100 with satUp = 50 gives 100 + 155 *
    // 50 / 100 = 177. lightScale is applied last, so 70 takes lightness to 70% of the raised
    // value.
    s = s + (255 - s) * satUp / 100;
    l = l + (255 - l) * lightUp / 100;
    l = l * lightScale / 100;
    return ToQColor(HslToRgb(uint32_t(h) | (uint32_t(l) << 8) | (uint32_t(s) << 16)));
}

void gradient(QPainter& p, const QRect& r, const QColor& top, const QColor& bottom)
{
    // From the top edge to the bottom-left corner, so the colour changes only downwards.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

void text(QPainter& p, const QRect& r, int align, const QString& t)
{
    // Text wider than the rectangle is cut with an ellipsis at its right, so a subject never
    // leaves its box or wraps.
    p.drawText(r, align | Qt::TextSingleLine, p.fontMetrics().elidedText(t, Qt::ElideRight, r.width()));
}

// Labels of the time column: centred, never cut.
void label(QPainter& p, const QRect& r, const QString& t)
{
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, t);
}

// The page itself; the view owns the state and does the drawing.
class DayPage : public QWidget {
public:
    explicit DayPage(CAgendaView* view) : QWidget(view), m_view(view)
    {
        // paintPage fills the whole visible area itself, so Qt need not clear the page first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, move events arrive only while a button is held, which is when
        // mouseMoveAt has a drag to follow.
        setMouseTracking(false);
        // Keyboard focus stays on the view, which handles the arrows, page keys and Enter for the
        // page.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_view->paintPage(p, width(), height());
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_view->mousePressAt(int(e->position().x()), int(e->position().y()));
        // Any button hands focus to the view so its keys work after a click; only the left button
        // selects.
        m_view->setFocus();
    }
    void mouseMoveEvent(QMouseEvent* e) override { m_view->mouseMoveAt(int(e->position().x()), int(e->position().y())); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_view->mouseReleaseAt(int(e->position().x()), int(e->position().y()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_view->mouseDoubleClickAt(int(e->position().x()), int(e->position().y()));
    }

private:
    CAgendaView* m_view;
};

const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                               "August", "September", "October", "November", "December"};
const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
}

CAgendaView::CAgendaView(QWidget* parent)
    : CViewBase(parent), m_day(DateTime::fromQDateTime(now())), m_page(new DayPage(this)), m_scroll(new QScrollBar(Qt::Vertical, this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_page, 1);
    layout->addWidget(m_scroll);
    // A step of 20 matches one row of the grid.
    m_scroll->setSingleStep(20);
    // The page paints from scrollPos() directly, so each change of value needs a repaint.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] { m_page->update(); });
    connect(m_scroll, &QScrollBar::actionTriggered, this, [this](int action) {
        // Page up and down go to the top and the bottom of the day.
        if (action == QAbstractSlider::SliderPageStepSub)
            m_scroll->setSliderPosition(0);
        else if (action == QAbstractSlider::SliderPageStepAdd)
            m_scroll->setSliderPosition(scrollLimit());
    });
}

void CAgendaView::OnFirstLoad()
{
    LoadDay(DateTime::fromQDateTime(now()));
}

int CAgendaView::clientRight() const { return m_page->width(); }
int CAgendaView::clientHeight() const { return m_page->height(); }
int CAgendaView::scrollPos() const { return m_scroll->value(); }
// The page is kPageHeight pixels tall; the range is the part that does not fit, and 0 when the
// page fits whole.
int CAgendaView::scrollLimit() const { return std::max(0, DiaryDay::kPageHeight - clientHeight()); }

void CAgendaView::setScrollPos(int pos)
{
    // Clamped, so callers may ask for any position: firstPaint early in the morning computes a
    // negative one and gets the top.
    m_scroll->setValue(std::clamp(pos, 0, scrollLimit()));
    m_page->update();
}

void CAgendaView::resizeEvent(QResizeEvent* event)
{
    CViewBase::resizeEvent(event);
    // Range and page step depend on the height, so both are set again on every resize; the page
    // step is never under one row.
    m_scroll->setRange(0, scrollLimit());
    m_scroll->setPageStep(std::max(20, clientHeight()));
}

void CAgendaView::repaintPage()
{
    m_page->update();
}

// Climbs from m_pPaneList up its parents to the first calendar pane; without one, nothing is
// refreshed.
void CAgendaView::refreshCalendar()
{
    // The pane's bold days follow what the diary holds.
    for (QObject* o = m_pPaneList; o; o = o->parent())
        if (auto* pane = qobject_cast<CCalAppBar*>(o)) {
            pane->OnGetDayState();
            return;
        }
}

void CAgendaView::LoadDay(const QDate& day)
{
    // A bare date is paired with the current time of day.
    LoadDay(DateTime::fromDate(day, now().time()));
}

void CAgendaView::LoadDay(const DateTime& date)
{
    markLoaded();
    ++m_nLoads;
    // The first read after a server restart meets the connection cut while
    // idle: read once more on a new one. An empty day is not what is stored.
    Session& s = App().m_session;
    // Cleared first, so a read that now succeeds takes an earlier failure's text off the page.
    m_unread.clear();
    if (s.isOpen()) {
        // Only failure is looked at here: read.error() gives the text kept on the page and shown
        // in the message.
        const Fetched<std::size_t> read = ReadAgainOnLostConnection(s, [&] { return m_day.LoadDay(s, date); });
        if (read.failed())
            m_unread = read.error().readText(QStringLiteral("the diary"));
    } else {
        (void)m_day.LoadDay(s, date).ok();   // the day's page, without entries
    }
    // Nothing is shown: nothing stays selected to be opened or deleted.
    if (!m_unread.isEmpty())
        m_day.selectedKey = -1;
    repaintPage();
    refreshCalendar();
    // Said once, and on the page for as long as it shows the day unread.
    if (!m_unread.isEmpty())
        ShowMessage(m_unread, MsgIcon::Warning, MsgButtons::Ok, this);
}

// ---- messages and commands ----

LRESULT CAgendaView::OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_VIEW_ACTIVATE:
        SetFrameTitle(QStringLiteral("Diary - Vorna"));
        return 1;
    case WM_QUERY_LIST_COUNT:
        return ReportListCount(LIST_AGENDA, 0);
    case WM_REFRESH_ALL_VIEWS:
        // A view not yet loaded is not read here.
        if (isLoaded())
            LoadDay(m_day.shownDate());
        return 1;
    case WM_CALENDAR_DATE: {
        // lParam carries a pointer to the chosen date; a null or invalid one returns 0 and the
        // shown day stays.
        const auto* day = reinterpret_cast<const QDate*>(lParam);
        if (!day || !day->isValid())
            return 0;
        LoadDay(*day);
        return 1;
    }
    default:
        return CViewBase::OnMessage(msg, wParam, lParam);
    }
}

bool CAgendaView::OnCommand(int id)
{
    switch (id) {
    case ID_NEW_SCADENZA: OnNewScadenza(); return true;
    case ID_OPEN_SCADENZA: OnOpenScadenza(); return true;
    case ID_DEL_SCADENZA: OnDelScadenza(); return true;
    case ID_UPDATE: LoadDay(m_day.shownDate()); return true;
    case ID_HELP: OpenHelpPage(QStringLiteral("diary"), this); return true;
    default: return false;
    }
}

void CAgendaView::OnUpdateCommand(CCmdUI& cmd)
{
    switch (cmd.id) {
    case ID_NEW_SCADENZA:
    case ID_UPDATE:
        cmd.Enable(true);
        break;
    case ID_OPEN_SCADENZA:
    case ID_DEL_SCADENZA:
        // Keys above 0 are stored entries; -1 means nothing selected, and a new entry carries 0
        // until its insert returns a key.
        cmd.Enable(m_day.selectedKey > 0);
        break;
    case ID_HELP:
        cmd.Enable(true);
        break;
    default:
        break;
    }
}

bool CAgendaView::PreTranslateKey(QKeyEvent* event)
{
    // Enter is consumed even with nothing selected; every other key goes on to normal handling.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (m_day.selectedKey > 0)
        OnOpenScadenza();
    return true;
}

// ---- entries ----

CAgendaView::Edit CAgendaView::editEntry(const CAppuntamento& a, CAppuntamento& edited,
                                         const std::function<CAppDialog::Stored(CAppuntamento&)>& store)
{
    CAppDialog dlg(window());
    // The dialog opens on the entry's values; the key is not in it and is carried over from a into
    // edited.
    dlg.m_dtStart = a.start;
    dlg.m_dtEnd = a.end;
    dlg.m_strOggetto = a.subject;
    dlg.m_strDescrizione = a.description;
    dlg.m_nTipo = a.type;
    Edit outcome = Edit::Cancelled;
    // Runs when Save is pressed: it rebuilds edited from the dialog, stores it and records
    // outcome. TryAgain maps to Cancelled, so only a later store result changes it.
    dlg.m_store = [&] {
        edited = {dlg.m_dtStart, dlg.m_dtEnd, dlg.m_strOggetto, dlg.m_strDescrizione, a.key, dlg.m_nTipo};
        const CAppDialog::Stored stored = store(edited);
        outcome = stored == CAppDialog::Stored::Yes ? Edit::Saved
                  : stored == CAppDialog::Stored::No ? Edit::Failed
                                                     : Edit::Cancelled;
        return stored;
    };
    // Run modally, outcome stays Cancelled unless Save reached the store callback.
    if (!s_runDialog) {
        dlg.exec();
        return outcome;
    }
    // Each answer of a test is a press of Save (true) or Cancel; after a
    // refusal that passes the dialog is there to answer again.
    while (s_runDialog(dlg))
        if (dlg.m_store() != CAppDialog::Stored::TryAgain)
            return outcome;
    // Cancel, even after refused saves, ends as Cancelled.
    return Edit::Cancelled;
}

namespace {
void fillRecord(CScadenzeAccessor& r, const CAppuntamento& a)
{
    // Every column but the key is written; the type is narrowed to the column's 16-bit value.
    r.m_DataInit.set(a.start);
    r.m_DataEnd.set(a.end);
    r.m_Oggetto.set(a.subject);
    r.m_Descrizione.set(a.description);
    r.m_Tipo.set(std::int16_t(a.type));
}

// The user pressed Save: a write that failed is always told. One refused
// for a reason that passes can be saved again from the dialog.
CAppDialog::Stored saveFailed()
{
    return recorddialogs::Unstored(nullptr, App().m_session, DbError::last(), kSaveFailed);
}
}

CAppDialog::Stored CAgendaView::insertEntry(CAppuntamento& a)
{
    CScadenzeAccessor r;
    // A record that cannot be opened for insert is reported like a failed write, and may offer to
    // save again.
    if (FAILED(r.OpenForInsert(App().m_session)))
        return saveFailed();
    fillRecord(r, a);
    // GetData(0) reads back accessor 0, the key, so m_IDScadenza holds the row just inserted;
    // failing either step leaves a.key unchanged.
    if (FAILED(r.Insert(true)) || FAILED(r.GetData(0)))
        return saveFailed();
    // The key goes back to the caller's entry, which newEntry then puts on the page, scrolls to
    // and can select.
    a.key = r.m_IDScadenza.value;
    return CAppDialog::Stored::Yes;
}

CAppDialog::Stored CAgendaView::updateEntry(const CAppuntamento& a)
{
    // Gone returns No, which editEntry reports as Failed, so the caller reads the day again
    // without the entry.
    switch (DiaryDay::UpdateEntry(App().m_session, a)) {
    case DiaryDay::Write::Stored: return CAppDialog::Stored::Yes;
    case DiaryDay::Write::Gone:
        // Nothing to save again: the dialog closes, and the page is read
        // again without the entry.
        ShowMessage(kEntryGone, MsgIcon::Information);
        return CAppDialog::Stored::No;
    case DiaryDay::Write::Failed: break;
    }
    return saveFailed();
}

void CAgendaView::newEntry(const DateTime& start, const DateTime& end)
{
    // Nothing opens for an invalid start or end.
    if (!start.isValid() || !end.isValid())
        return;
    // Key 0 and type 0 until the insert; edited receives the stored key.
    CAppuntamento a{start, end, {}, {}, 0, 0}, edited;
    if (editEntry(a, edited, [this](CAppuntamento& e) { return insertEntry(e); }) != Edit::Saved)
        return;
    // It stays on the page until the next load, wherever its dates lie.
    m_day.AddAppuntamento(edited);
    scrollToEntry(edited);
    repaintPage();
    refreshCalendar();
}

void CAgendaView::scrollToEntry(const CAppuntamento& a)
{
    // Only an entry of the shown day has a place on the page; the all-day band is always in sight.
    const QDate day = m_day.shownDate().date();
    // The entry meets the shown day unless it ends before that day's midnight or starts on a later
    // date.
    if (a.end.value() < DateTime::fromDate(day).value() || a.start.date() > day)
        return;
    // Scroll 0 gives the box in page coordinates, comparable with scrollPos().
    const DiaryDay::EntryBox b = m_day.GetAppuntamentoRect(a.key, a.start, a.end, clientRight(), 0);
    if (b.allDay)
        return;
    const int s = scrollPos();
    // Scrolls when the top is under the fixed header or the bottom, at least one row below the
    // top, is past the view; the top then lands just under the header. With s = 0, a box at 600 in
    // a 400-high view moves s to 600 - kGridTop.
    if (b.top < s + DiaryDay::kGridTop || std::max(b.bottom, b.top + DiaryDay::kRowHeight) > s + clientHeight())
        setScrollPos(b.top - DiaryDay::kGridTop);
}

void CAgendaView::OnNewScadenza()
{
    // No proposal means no dialog.
    const auto times = m_day.proposedTimes(now().time());
    if (times)
        newEntry(times->first, times->second);
}

void CAgendaView::OnOpenScadenza()
{
    if (m_day.selectedKey <= 0)
        return;
    // Read again from the database, not taken from the page, so the dialog shows what is stored
    // now.
    const Fetched<std::optional<CAppuntamento>> read = DiaryDay::ReadEntry(App().m_session, m_day.selectedKey);
    if (read.failed()) {
        // Not nothing: the user asked for it (another program, the server).
        ShowMessage(read.error().readText(QStringLiteral("the diary entry")), MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    if (!*read) {
        // Deleted by another user since the page was read: said, and the
        // page shows what is left.
        ShowMessage(QStringLiteral("Another user deleted this diary entry meanwhile."), MsgIcon::Information,
                    MsgButtons::Ok, this);
        LoadDay(m_day.shownDate());
        return;
    }
    CAppuntamento a = **read;
    // An empty date shows as the moment it is opened.
    if (!a.start.isValid())
        a.start = DateTime::fromQDateTime(now());
    if (!a.end.isValid())
        a.end = DateTime::fromQDateTime(now());
    CAppuntamento edited;
    // Given up, nothing changed; a failed write keeps the page on what the
    // database holds.
    if (editEntry(a, edited, [this](CAppuntamento& e) { return updateEntry(e); }) != Edit::Cancelled)
        LoadDay(m_day.shownDate());
}

void CAgendaView::OnDelScadenza()
{
    const int key = m_day.selectedKey;
    if (key <= 0)
        return;
    // Any answer but Yes leaves the entry as it is.
    if (ShowMessage(QStringLiteral("Do you want to permanently delete selected deadline?"), MsgIcon::Question,
                    MsgButtons::YesNo) != IDYES)
        return;
    Command c(App().m_session);
    if (!c.execute(QStringLiteral("DELETE FROM Scadenze WHERE IDScadenza = ?"), {key})) {
        // Refused for a reason that passes, the entry is still as shown; a
        // read now would meet the same cause and say so a second time.
        const bool passes = LastFailurePasses();
        ShowMessage(DatabaseFailureText(QStringLiteral("Unable to delete the entry from the diary!")), MsgIcon::Warning);
        if (!passes)
            LoadDay(m_day.shownDate());
        return;
    }
    // On success the page drops the entry itself rather than reading the day again.
    m_day.removeEntry(key);
    m_day.selectedKey = -1;
    repaintPage();
    refreshCalendar();
}

// ---- mouse and keys ----

void CAgendaView::mousePressAt(int x, int y)
{
    const int s = scrollPos();
    // A press first clears the all-day selection and the row range; what it hits decides what is
    // selected anew.
    m_day.allDaySelected = false;
    m_day.anchorRow = m_day.currentRow = -1;
    // Widget y plus the scroll gives the page y that boxes and rows are laid out in.
    if (const CAppuntamento* hit = m_day.hitEntry(x, y + s, clientRight(), s)) {
        m_day.selectedKey = hit->key;
        repaintPage();
        return;
    }
    // Below the header is the grid; from 45 down to the header lies the all-day band; a press
    // above 45 only clears the selection.
    if (y > DiaryDay::kGridTop) {
        m_day.selectedKey = -1;
        m_day.anchorRow = m_day.HitTestRow(x, y + s, clientRight());
        m_day.dragging = true;
        if (m_day.anchorRow >= 0) {
            const int a = m_day.anchorRow;
            // Row a spans page y 80 + 20a to 100 + 20a. With s = 300 and a = 10 the top, 280, is
            // under the header (below s + 80 = 380), so the page scrolls to 200 and the row sits
            // just below it.
            if (80 + 20 * a < scrollPos() + 80)
                setScrollPos(20 * a);
            // A row below the view scrolls up just enough that its bottom meets the page's lower
            // edge.
            if (100 + 20 * a > scrollPos() + clientHeight())
                setScrollPos(100 + 20 * a - clientHeight());
        }
    } else if (y >= 45) {
        m_day.allDaySelected = true;
    }
    repaintPage();
}

void CAgendaView::mouseMoveAt(int x, int y)
{
    if (!m_day.dragging)
        return;
    // HitTestRow gives -1 off the grid; painting then fills the anchor row alone.
    const int c = m_day.HitTestRow(x, y + scrollPos(), clientRight());
    m_day.currentRow = c;
    if (c >= 0) {
        // Dragging keeps one spare row in view: the row above c (top 60 + 20c) must clear the
        // header, else the page scrolls to 20c - 20; the row below must fit above the lower edge.
        if (60 + 20 * c < scrollPos() + 80)
            setScrollPos(20 * c - 20);
        if (120 + 20 * c > scrollPos() + clientHeight())
            setScrollPos(120 + 20 * c - clientHeight());
    }
    repaintPage();
}

void CAgendaView::mouseReleaseAt(int x, int y)
{
    if (!m_day.dragging)
        return;
    // The release point fixes the end of the range; the rows stay selected after the drag ends.
    m_day.currentRow = m_day.HitTestRow(x, y + scrollPos(), clientRight());
    m_day.dragging = false;
    repaintPage();
}

void CAgendaView::mouseDoubleClickAt(int x, int y)
{
    const int s = scrollPos();
    // The press of a double click has already selected the entry; the double click then edits it.
    if (const CAppuntamento* hit = m_day.hitEntry(x, y + s, clientRight(), s)) {
        // Copied: its dates are compared with the edited ones once the dialog closes.
        const CAppuntamento old = *hit;
        CAppuntamento edited;
        const Edit outcome = editEntry(old, edited, [this](CAppuntamento& e) { return updateEntry(e); });
        if (outcome == Edit::Cancelled)
            return;
        // A changed start or end date may take the entry to another day, so the page is read again
        // rather than patched.
        const bool moved = edited.start.date() != old.start.date() || edited.end.date() != old.end.date();
        if (outcome == Edit::Failed || moved) {
            LoadDay(m_day.shownDate());
            return;
        }
        // Same dates and saved: the page's entry is replaced without a read.
        m_day.replaceEntry(edited);
        repaintPage();
        return;
    }
    if (y > DiaryDay::kGridTop) {
        const int r = m_day.HitTestRow(x, y + s, clientRight());
        if (r >= 0) {
            // An empty row opens a new entry on that row's times; the all-day band below opens one
            // with the all-day times.
            const auto t = m_day.rowTimes(r);
            newEntry(t.first, t.second);
        }
    } else if (y >= 45) {
        const auto t = m_day.allDayTimes();
        newEntry(t.first, t.second);
    }
}

bool CAgendaView::keyDown(int key)
{
    // anchorRow is the keyboard's row among 0 to 47, the 48 twenty-pixel rows of the day's 24
    // forty-pixel hours.
    int& a = m_day.anchorRow;
    switch (key) {
    case Qt::Key_PageUp:
        // Already at the limit, the key is not handled here and goes on to CViewBase.
        if (a == 0)
            return false;
        a = 0;
        m_day.currentRow = -1;
        setScrollPos(0);
        break;
    case Qt::Key_PageDown:
        if (a == 47)
            return false;
        a = 47;
        m_day.currentRow = -1;
        setScrollPos(scrollLimit());
        break;
    case Qt::Key_Up:
        // With no row selected (-1) Up is left to CViewBase, while Down selects row 0.
        if (a <= 0)
            return false;
        --a;
        m_day.currentRow = -1;
        if (80 + 20 * a < scrollPos() + 80)
            setScrollPos(20 * a);
        break;
    case Qt::Key_Down:
        if (a > 46)
            return false;
        ++a;
        m_day.currentRow = -1;
        if (100 + 20 * a > scrollPos() + clientHeight())
            setScrollPos(100 + 20 * a - clientHeight());
        break;
    default:
        return false;
    }
    repaintPage();
    return true;
}

void CAgendaView::keyPressEvent(QKeyEvent* event)
{
    if (!keyDown(event->key()))
        CViewBase::keyPressEvent(event);
}

void CAgendaView::wheelEvent(QWheelEvent* event)
{
    // angleDelta counts 120 per wheel notch, so one notch scrolls 120 pixels, six rows.
    setScrollPos(scrollPos() - event->angleDelta().y());
    event->accept();
}

// ---- drawing ----

void CAgendaView::firstPaint()
{
    // Runs once, on the first paint while visible, and moves the page only when the shown day is
    // today.
    m_day.firstPaintDone = true;
    const QDateTime n = now();
    if (m_day.shownDate().date() != n.date())
        return;
    // Hours that fit under the 80-pixel header at 40 pixels each: a 560-high page gives 12, and at
    // 14:00 the page scrolls to (14 - 4) * 40 = 400, putting that hour a third of the way down.
    const int visible = (clientHeight() - 80) / 40;
    setScrollPos((n.time().hour() - visible / 3) * 40);
}

void CAgendaView::paintPage(QPainter& p, int R, int B)
{
    // The first visible paint sets the start scroll before anything below reads it.
    if (!m_day.firstPaintDone && isVisible())
        firstPaint();
    const int s = scrollPos();
    // L is the first page y below the fixed header; scrolled content above it is skipped or
    // clipped to it.
    const int L = s + DiaryDay::kGridTop;
    const QPalette& pal = palette();
    const QDateTime n = now();
    const bool today = m_day.shownDate().date() == n.date();
    const QDate d = m_day.shownDate().date();

    p.save();
    // Page coordinates from here: y = s is the widget's top, so whatever is drawn at s + k stays
    // fixed while the grid scrolls beneath.
    p.translate(0, -s);
    p.fillRect(rc(0, s, R, s + B), pal.base());

    // Title band with the date, the calendar glyph and "Calendar".
    const QColor hl = pal.highlight().color();
    gradient(p, rc(0, s, R, s + 25), adjust(hl, 50, 40), adjust(hl, 50, 0, 70));
    p.setPen(Qt::white);
    p.setFont(guiFont(14));
    // The date and the title share one rectangle, right- and left-aligned; R - 30 keeps both clear
    // of the 16-pixel calendar glyph.
    text(p, rc(5, s + 3, R - 30, s + 22), Qt::AlignRight | Qt::AlignVCenter,
         QStringLiteral("%1 %2, %3").arg(QLatin1String(kMonths[d.month() - 1]))
             .arg(d.day(), 2, 10, QLatin1Char('0')).arg(d.year(), 4, 10, QLatin1Char('0')));
    {
        const QRect icon(R - 23, s + 5, 16, 16);
        p.fillRect(icon, Qt::white);
        p.fillRect(QRect(icon.left(), icon.top(), 16, 4), QColor(200, 40, 40));
        p.setPen(QColor(90, 90, 90));
        p.drawRect(icon.adjusted(0, 0, -1, -1));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p.fillRect(QRect(icon.left() + 3 + 4 * i, icon.top() + 6 + 3 * j, 2, 2), QColor(90, 90, 90));
    }
    p.setPen(Qt::white);
    p.setFont(guiFont(16, true));
    text(p, rc(5, s + 3, R - 30, s + 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Calendar"));

    // Day line with the weekday and Easter.
    if (today)
        gradient(p, rc(50, s + 25, R, s + 45), QColor(255, 243, 225), QColor(254, 187, 86));
    else
        p.fillRect(rc(50, s + 25, R, s + 45), pal.button());
    p.setPen(pal.windowText().color());
    p.setFont(guiFont(12));
    text(p, rc(60, s + 25, R, s + 45), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("%1, %2 %3 ").arg(QLatin1String(kDays[d.dayOfWeek() - 1]), QLatin1String(kMonths[d.month() - 1]))
             .arg(d.day()));
    const QDate e = m_day.easter();
    // Easter is written in the right half of the day line, from M, so it does not run into the
    // weekday.
    const int M = 60 + (R - 60) / 2;
    if (e.isValid())
        text(p, rc(M, s + 25, R - 10, s + 45), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("Easter day in %1: %2 %3").arg(d.year()).arg(QLatin1String(kMonths[e.month() - 1])).arg(e.day()));

    // All-day band and time column.
    p.fillRect(rc(50, s + 45, R, s + 80), m_day.allDaySelected ? QColor(Qt::white) : adjust(pal.mid().color(), 0, 40));
    p.fillRect(rc(0, s + 25, 50, s + B), pal.button());
    if (today) {
        // Today's quarter-hour band in the time column, raised to L so it never covers the header.
        const int y0 = std::max(DiaryDay::yOnPage(n.time()), L);
        const int y1 = std::max(DiaryDay::yOnPage(n.time().addSecs(15 * 60)), L);
        gradient(p, rc(0, y0, 50, y1), QColor(254, 187, 86), QColor(255, 243, 225));
    }
    p.setPen(pal.dark().color());
    p.drawLine(50, s + 25, 50, s + B);
    p.setPen(pal.shadow().color());
    // Hour rules every 40 pixels from 80 to 1040: 24 hours, each two 20-pixel rows.
    for (int y = 80; y <= 1040; y += 40)
        if (y >= L)
            p.drawLine(5, y, 45, y);
    p.setPen(pal.windowText().color());
    for (int h = 0; h < 24; ++h) {
        const int y = 80 + 40 * h;
        // A label whose hour starts under the header is skipped whole, not drawn in part.
        if (y < L)
            continue;
        p.setFont(guiFont(20, true));
        // Twelve-hour labels: hours 0 and 12 show as 12, with AM for 0 to 11.
        label(p, rc(5, y, 30, y + 40), QString::number(h % 12 == 0 ? 12 : h % 12));
        p.setFont(guiFont(14));
        label(p, rc(30, y, 45, y + 20), QStringLiteral("00"));
        p.setFont(guiFont(9));
        label(p, rc(30, y + 20, 45, y + 40), h <= 11 ? QStringLiteral("AM") : QStringLiteral("PM"));
    }

    // Grid: background, working hours, lines, selected rows, entries.
    p.fillRect(rc(60, L, R, s + B), QColor(255, 244, 188));
    // Working hours show lighter; with a break, the break keeps the grid colour.
    if (m_day.workStart && m_day.workEnd) {
        const QColor work(255, 250, 225);
        const int ys = std::max(DiaryDay::yOnPage(*m_day.workStart), L);
        const int ye = std::max(DiaryDay::yOnPage(*m_day.workEnd), L);
        if (m_day.breakStart && m_day.breakEnd) {
            p.fillRect(rc(60, ys, R, std::max(DiaryDay::yOnPage(*m_day.breakStart), L)), work);
            p.fillRect(rc(60, std::max(DiaryDay::yOnPage(*m_day.breakEnd), L), R, ye), work);
        } else {
            p.fillRect(rc(60, ys, R, ye), work);
        }
    }
    p.setPen(QColor(234, 208, 152));
    for (int y = 80; y <= 1040; y += 40)
        if (y >= L)
            p.drawLine(60, y, R, y);
    p.setPen(QColor(243, 228, 177));
    // Fainter half-hour rules, at 100 and every 40 after.
    for (int y = 100; y <= 1020; y += 40)
        if (y >= L)
            p.drawLine(60, y, R, y);
    p.setPen(pal.shadow().color());
    p.drawLine(60, L, 60, s + B);
    if (m_day.anchorRow >= 0) {
        // The range runs from anchor to current row in either direction; with no current row, only
        // the anchor is filled.
        const int c = m_day.currentRow < 0 ? m_day.anchorRow : m_day.currentRow;
        for (int r = std::min(m_day.anchorRow, c); r <= std::max(m_day.anchorRow, c); ++r)
            if (80 + 20 * r >= L)
                p.fillRect(rc(61, 81 + 20 * r, R, 100 + 20 * r), pal.highlight());
    }
    drawEntries(p, R, s);
    if (!m_unread.isEmpty()) {
        // The day could not be read: said where its entries would be, so that
        // the empty page is not taken for a free day.
        p.setPen(pal.windowText().color());
        p.setFont(guiFont(12, true));
        p.drawText(rc(70, L + 10, R - 10, L + 70), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_unread);
    }
    p.restore();
}

void CAgendaView::drawEntries(QPainter& p, int R, int s)
{
    const int L = s + DiaryDay::kGridTop;
    const QPalette& pal = palette();
    const QColor selectBlue(50, 140, 173);
    const QColor shadow = adjust(pal.dark().color(), 0, 40);
    for (const CAppuntamento& a : m_day.entries()) {
        // The box in page coordinates for scroll s.
        auto b = m_day.GetAppuntamentoRect(a.key, a.start, a.end, R, s);
        const bool selected = a.key == m_day.selectedKey;
        // A selected timed entry grows to show its whole subject and description: wider than its
        // column if needed, and at least both lines plus 30 pixels tall.
        if (selected && !b.allDay) {
            const QFontMetrics title(guiFont(14, true)), desc(guiFont(12));
            const int w = std::max(title.horizontalAdvance(a.subject), desc.horizontalAdvance(a.description));
            if (w > b.right - b.left)
                b.right = b.left + w;
            const int h = title.height() + desc.height() + 30;
            if (h > b.bottom - b.top)
                b.bottom = b.top + h;
        }
        // Every box is at least 30 pixels, room for the subject and the rule under it.
        if (b.bottom - b.top < 30)
            b.bottom = b.top + 30;
        const QColor fill = CComboApp::typeColor(a.type);
        if (b.allDay) {
            p.setPen(selected ? QPen(selectBlue, 2) : QPen(pal.dark().color(), 1));
            p.setBrush(fill);
            p.drawRect(rc(b.left, b.top, b.right, b.bottom).adjusted(0, 0, -1, -1));
            p.setPen(pal.windowText().color());
            p.setFont(guiFont(12, true));
            text(p, rc(b.left + 5, b.top, b.right - 5, b.bottom), Qt::AlignLeft | Qt::AlignVCenter, a.subject);
            continue;
        }
        // Timed boxes are clipped at L; one ending above it lies under the header and is not
        // filled.
        const int top = std::max(b.top, L);
        const bool visible = b.bottom > L;
        if (visible) {
            p.setPen(pal.dark().color());
            p.setBrush(fill);
            p.drawRect(rc(b.left, top, b.right, b.bottom).adjusted(0, 0, -1, -1));
        }
        const auto marker = [&](const QColor& c) {
            // The marker sits in the strip between the time column and the grid, beside the box's
            // rows.
            const QRect m = rc(50, std::max(b.top, L), 60, b.bottom);
            p.fillRect(m, c);
            p.setPen(pal.shadow().color());
            p.drawLine(m.topLeft(), m.topRight());
            p.drawLine(m.topLeft(), m.bottomLeft());
            p.setPen(pal.dark().color());
            p.drawLine(m.bottomLeft(), m.bottomRight());
            p.drawLine(m.topRight(), m.bottomRight());
        };
        if (!selected && visible) {
            // Unselected boxes cast a 5-pixel shadow to the right and below.
            p.fillRect(rc(b.left + 5, b.bottom, b.right + 5, b.bottom + 5), shadow);
            p.fillRect(rc(b.right, std::max(b.top + 5, L), b.right + 5, b.bottom + 5), shadow);
            marker(QColor(36, 120, 153));
        }
        if (selected) {
            if (visible)
                p.fillRect(rc(b.left, b.bottom, b.right, b.bottom + 5), selectBlue);
            // Selected boxes get blue bars below, above when that bar clears the header, and on
            // the left unless the box starts at the grid's edge.
            if (b.top - 5 > L)
                p.fillRect(rc(b.left, b.top - 5, b.right, b.top), selectBlue);
            if (visible)
                marker(selectBlue);
            if (b.left > 60 && visible)
                p.fillRect(rc(b.left - 3, std::max(b.top, L), b.left, b.bottom), selectBlue);
        }
        // The subject is drawn while its 25-pixel line still shows below the header, starting at L
        // when the top is under it.
        if (b.top + 25 > L) {
            p.setPen(pal.windowText().color());
            p.setFont(guiFont(14, true));
            text(p, rc(b.left + 5, (b.top <= L ? L : b.top) + 3, b.right - 5, b.top + 25),
                 Qt::AlignLeft | Qt::AlignVCenter, a.subject);
            p.setPen(pal.dark().color());
            p.drawLine(b.left + 5, b.top + 30, b.right - 5, b.top + 30);
        }
        if (visible) {
            // Whole lines only, as an edit control shows them.
            p.setPen(pal.windowText().color());
            p.setFont(guiFont(12));
            const QFontMetrics fm = p.fontMetrics();
            const QRect area = rc(b.left + 5, std::max(b.top + 35, L), b.right - 5, b.bottom - 5);
            int y = area.top();
            for (const QString& line : a.description.split(u'\n')) {
                // Only lines that fit whole are drawn; the rest of the description is left out,
                // with no partial last line.
                if (y + fm.height() > area.bottom() + 1)
                    break;
                p.drawText(QRect(area.left(), y, area.width(), fm.height()), Qt::AlignLeft | Qt::TextSingleLine,
                           fm.elidedText(line, Qt::ElideNone, area.width()));
                y += fm.height();
            }
        }
    }
    p.setBrush(Qt::NoBrush);
}
