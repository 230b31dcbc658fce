/*
 * Serves as the shared machinery of the two record pages: it turns dialog messages into list
 * refills, summary refreshes, sorting and filtering. A message enters at apMemPageProc, finds its
 * wrapper through the dialog's user data and goes through HandleMessage to Command or Notify.
 * Those mostly just restart a timer; when it runs out, HandleMessage calls RefillList or
 * RefreshSummary, which a derived page overrides. The list control itself holds the selection and
 * the record indices, so the summary helpers read them back from it. Columns must be created
 * before rows are copied, and a summary is written between BeginSummary and EndSummary.
 */
#include "engine/devtools/ap_mem_page.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/devtools/ap_mem_browser.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "platform/plt_controls.h"
#include "platform/plt_dialog.h"
#include "platform/plt_window.h"

namespace {

// Never null, because the setter swaps null for the platform function; CopyRows therefore calls it
// without a check.
apMEM_CLIPBOARD_FN gClipboard = &osCopyTextToClipboard;

// Cell texts compared for sorting (at most 63 characters) and copied or
// captured (at most 255).
constexpr size_t kCompareChars = 63;
constexpr size_t kCellChars = 255;

std::string Cut(std::string text, size_t limit)
{
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

}   // namespace

void apSetMemPageClipboard(apMEM_CLIPBOARD_FN fn) { gClipboard = fn ? fn : &osCopyTextToClipboard; }

// --- apDLG -------------------------------------------------------------------------

apDLG::apDLG(pltDIALOG* window) : m_window(window)
{
    // A null window is accepted here, but the methods of apMEM_PAGE use GetWindow() unchecked and
    // need a real one.
    if (m_window)
        m_window->SetUserData(reinterpret_cast<intptr_t>(this));
}

apDLG::~apDLG()
{
    // Null after DetachWindow, so a dialog that was destroyed first is not touched again.
    if (m_window) {
        // Cleared before hiding: a message raised by Show then finds no wrapper in apMemPageProc
        // and cannot reach an object that is being destroyed.
        m_window->SetUserData(0);
        m_window->Show(false);
    }
}

intptr_t apDLG::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // lparam carries the address of the notification header, so zero must be ruled out before the
    // cast.
    if (message == pltWM_NOTIFY && lparam) {
        const pltNOTIFY& header = *reinterpret_cast<const pltNOTIFY*>(lparam);
        Notify(header.controlId, header);
    } else if (message == pltWM_COMMAND) {
        Command(wparam);
    }
    return 0;
}

intptr_t apMemPageProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    apDLG* wrapper = reinterpret_cast<apDLG*>(dialog->GetUserData());
    // Messages that arrive before the constructor has stored the wrapper, or after the destructor
    // has cleared it, are answered with 0 here.
    if (!wrapper || wrapper->GetWindow() != dialog)
        return 0;
    // Handled before dispatch, so a page's HandleMessage does not see the destroy message and
    // GetWindow() is null from here on.
    if (message == pltWM_DESTROY) {
        wrapper->DetachWindow();
        return 0;
    }
    return wrapper->HandleMessage(message, wparam, lparam);
}

// --- apMEM_PAGE ---------------------------------------------------------------------

apMEM_PAGE::apMEM_PAGE(pltDIALOG* window, apMEM_BROWSER* owner) : apDLG(window), m_owner(owner) {}

std::vector<pltCONTROL_DESC> apMEM_PAGE::BaseControls()
{
    using K = pltCONTROL_KIND;
    return {
        {apMEM_LIST_ID, K::LIST_VIEW, "", {0, 0, 480, 160}},
        {apMEM_SUMMARY_ID, K::LIST, "", {0, 200, 480, 270}},
        {apMEM_SEL_ID, K::BUTTON, "Sel"},
        {apMEM_USE_FILTER_ID, K::CHECK_BOX, "Use flt"},
        {apMEM_SUMMARY_ALL_ID, K::BUTTON, "Summary >"},
        {apMEM_STATIC_SCENE_ID, K::CHECK_BOX, "Static scene"},
        {apMEM_SCENE_TPL_ID, K::CHECK_BOX, "Scene tpl"},
        {apMEM_EXT_TPL_ID, K::CHECK_BOX, "External tpl"},
    };
}

apMEM_SCAN& apMEM_PAGE::GetScan() const { return m_owner->GetScan(); }

void apMEM_PAGE::Init() { SetFilter({}); }

void apMEM_PAGE::Refresh()
{
    RefillList();
    RestartSummaryTimer();
}

void apMEM_PAGE::RestartSummaryTimer()
{
    // Killing first makes the delay count from the latest call. Restarts at 0 ms and 300 ms give
    // one refresh at about 966 ms.
    pltKillTimer(GetWindow(), apMEM_SUMMARY_TIMER);
    pltSetTimer(GetWindow(), apMEM_SUMMARY_TIMER, apMEM_SUMMARY_DELAY_MS);
}

// The list delay is the shorter one, so the list is normally refilled before the summary reads its
// rows.
void apMEM_PAGE::RestartBothTimers()
{
    pltKillTimer(GetWindow(), apMEM_LIST_TIMER);
    pltSetTimer(GetWindow(), apMEM_LIST_TIMER, apMEM_LIST_DELAY_MS);
    RestartSummaryTimer();
}

// Replaces the base handler without calling it, so the routing to Notify and Command is repeated
// here next to the timers and the Space key.
intptr_t apMEM_PAGE::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case pltWM_NOTIFY:
        if (lparam) {
            const pltNOTIFY& header = *reinterpret_cast<const pltNOTIFY*>(lparam);
            if (header.controlId == apMEM_LIST_ID && header.code == pltLVN_KEYDOWN && header.key == pltVK_SPACE)
                CopyRows();
            Notify(header.controlId, header);
        }
        break;
    case pltWM_TIMER:
        // The kill after the work is what makes the timer fire once; without it the refresh would
        // repeat at every interval.
        if (wparam == apMEM_SUMMARY_TIMER) {
            RefreshSummary();
            pltKillTimer(GetWindow(), apMEM_SUMMARY_TIMER);
        } else if (wparam == apMEM_LIST_TIMER) {
            RefillList();
            pltKillTimer(GetWindow(), apMEM_LIST_TIMER);
        }
        break;
    case pltWM_COMMAND: Command(wparam); break;
    default: break;
    }
    return 0;
}

void apMEM_PAGE::Command(uintptr_t wparam)
{
    pltDIALOG* window = GetWindow();
    switch (pltLowWord(wparam)) {
    // With no row selected the capture is empty, so this button then clears the filter.
    case apMEM_SEL_ID: SetFilter(CaptureSelection()); break;
    case apMEM_USE_FILTER_ID: RestartBothTimers(); break;
    case apMEM_SUMMARY_ALL_ID:
        // With nothing selected, ChosenRecords falls back to all rows, which is how the summary
        // comes to cover the whole list. The explicit restart below also serves a list that had no
        // selection to drop.
        for (int row = 0; row < window->GetItemCount(apMEM_LIST_ID); ++row)
            window->SetItemSelected(apMEM_LIST_ID, row, false);
        window->SetSelection(apMEM_LIST_ID, -1);
        window->SetFocusedItem(apMEM_LIST_ID, -1);
        RestartSummaryTimer();
        break;
    default: break;
    }
}

void apMEM_PAGE::Notify(int controlId, const pltNOTIFY& header)
{
    if (controlId != apMEM_LIST_ID)
        return;
    if (header.code == pltLVN_COLUMNCLICK) {
        // A second click on the same column flips the direction; another column keeps the current
        // one. From column 0 ascending, clicking 0 and then 2 leaves column 2 sorted descending.
        if (header.column == m_sortColumn)
            m_sortDirection = -m_sortDirection;
        else
            m_sortColumn = header.column;
        SortList();
    } else if (header.code == pltLVN_ITEMCHANGED) {
        RestartSummaryTimer();
    }
}

void apMEM_PAGE::SetFilter(const std::vector<std::string>& names)
{
    m_filter.Clear();
    for (const std::string& name : names)
        m_filter.Insert(dsSTRING(name.c_str()), dsSORTED_DUPLICATE);
    pltDIALOG* window = GetWindow();
    // An empty filter also unchecks the box, so PassesFilter lets every row through instead of
    // none.
    const bool any = !m_filter.IsEmpty();
    window->EnableControl(apMEM_USE_FILTER_ID, any);
    window->SetCheck(apMEM_USE_FILTER_ID, any);
    RestartBothTimers();
}

bool apMEM_PAGE::PassesFilter(const char* name) const
{
    // The filter is looked up only while the box is checked; otherwise the name does not matter.
    return GetWindow()->GetCheck(apMEM_USE_FILTER_ID) != 1 || m_filter.Find(name) >= 0;
}

int32_t apMEM_PAGE::ReadCategoryMask() const
{
    const pltDIALOG* window = GetWindow();
    // Bit c stands for category c, the layout that apMEM_TEX_REC::Sum tests. "Static scene" plus
    // "External tpl" gives 1 | 8 | 16 = 25; no box checked gives 0.
    int32_t mask = 0;
    if (window->GetCheck(apMEM_STATIC_SCENE_ID) == 1)
        mask |= 1;
    if (window->GetCheck(apMEM_SCENE_TPL_ID) == 1)
        mask |= 2 | 4;
    if (window->GetCheck(apMEM_EXT_TPL_ID) == 1)
        mask |= 8 | 16;
    return mask;
}

void apMEM_PAGE::CreateColumns(const std::vector<std::pair<const char*, int>>& columns)
{
    for (const auto& [title, width] : columns)
        GetWindow()->InsertColumn(apMEM_LIST_ID, -1, title, width);
    // CopyRows reads this many cells per row, so it has to match the columns really inserted.
    m_columnCount = static_cast<int>(columns.size());
}

int apMEM_PAGE::AddRow(int32_t recordIndex, const std::vector<std::string>& cells)
{
    pltDIALOG* window = GetWindow();
    // The remaining cells go to the row the control returns, not to an assumed last row. An empty
    // cell list still adds a row, with empty text.
    const int row = window->AddItem(apMEM_LIST_ID, cells.empty() ? "" : cells[0].c_str(), recordIndex);
    for (size_t column = 1; column < cells.size(); ++column)
        window->SetSubItemText(apMEM_LIST_ID, row, static_cast<int>(column), cells[column].c_str());
    return row;
}

// Keeps names instead of row numbers, since a refill or a sort can move the rows.
std::vector<std::string> apMEM_PAGE::CaptureSelection() const
{
    const pltDIALOG* window = GetWindow();
    std::vector<std::string> names;
    const int rows = window->GetItemCount(apMEM_LIST_ID);
    for (int row = 0; row < rows; ++row)
        if (window->IsItemSelected(apMEM_LIST_ID, row))
            names.push_back(Cut(window->GetSubItemText(apMEM_LIST_ID, row, 0), kCellChars));
    // The focus entry comes last because RestoreSelection takes it from back(). With A and C
    // selected and the focus on C the result is A, C, C.
    if (!names.empty()) {
        const int focus = window->GetFocusedItem(apMEM_LIST_ID);
        names.push_back(focus >= 0 ? Cut(window->GetSubItemText(apMEM_LIST_ID, focus, 0), kCellChars) : std::string());
    }
    return names;
}

void apMEM_PAGE::RestoreSelection(const std::vector<std::string>& names)
{
    pltDIALOG* window = GetWindow();
    for (const std::string& name : names) {
        const int row = window->FindItem(apMEM_LIST_ID, name.c_str());
        // A name that is no longer listed, for example because it is filtered out, is skipped.
        if (row >= 0)
            window->SetItemSelected(apMEM_LIST_ID, row, true);
    }
    // back() below needs at least one name.
    if (names.empty())
        return;
    const int last = window->FindItem(apMEM_LIST_ID, names.back().c_str());
    if (last >= 0) {
        window->SetFocusedItem(apMEM_LIST_ID, last);
        window->SetTopIndex(apMEM_LIST_ID, last);
    }
}

// Cells compare as text without regard to case, so "100" sorts before "20" unless the cell text is
// padded.
int apMEM_PAGE::CompareRows(int a, int b) const
{
    const pltDIALOG* window = GetWindow();
    auto text = [window](int row, int column) {
        return Cut(window->GetSubItemText(apMEM_LIST_ID, row, column), kCompareChars);
    };
    int result = strcasecmp(text(a, m_sortColumn).c_str(), text(b, m_sortColumn).c_str());
    // Equal cells are ordered by column 0. The direction applies to this tie-break too, so a
    // descending sort also lists the names backwards.
    if (result == 0 && m_sortColumn != 0)
        result = strcasecmp(text(a, 0).c_str(), text(b, 0).c_str());
    result = result < 0 ? -1 : (result > 0 ? 1 : 0);
    return result * m_sortDirection;
}

void apMEM_PAGE::SortList()
{
    GetWindow()->SortItems(apMEM_LIST_ID, [this](int a, int b) { return CompareRows(a, b); });
}

std::vector<int32_t> apMEM_PAGE::ChosenRecords() const
{
    const pltDIALOG* window = GetWindow();
    const int rows = window->GetItemCount(apMEM_LIST_ID);
    // Decided once for the whole pass: any selected row restricts the result to selected rows.
    const bool selectedOnly = window->GetSelectedCount(apMEM_LIST_ID) > 0;
    std::vector<int32_t> records;
    for (int row = 0; row < rows; ++row)
        if (!selectedOnly || window->IsItemSelected(apMEM_LIST_ID, row))
            records.push_back(static_cast<int32_t>(window->GetItemData(apMEM_LIST_ID, row)));
    return records;
}

int32_t apMEM_PAGE::FirstSelectedRecord() const
{
    const pltDIALOG* window = GetWindow();
    const int rows = window->GetItemCount(apMEM_LIST_ID);
    for (int row = 0; row < rows; ++row)
        if (window->IsItemSelected(apMEM_LIST_ID, row))
            return static_cast<int32_t>(window->GetItemData(apMEM_LIST_ID, row));
    return -1;
}

void apMEM_PAGE::CopyRows() const
{
    const pltDIALOG* window = GetWindow();
    const int rows = window->GetItemCount(apMEM_LIST_ID);
    const bool selectedOnly = window->GetSelectedCount(apMEM_LIST_ID) > 0;
    std::string text;
    for (int row = 0; row < rows; ++row) {
        if (selectedOnly && !window->IsItemSelected(apMEM_LIST_ID, row))
            continue;
        // Each cell is followed by a tab, the last one included: cells "a" and "b" become a, tab,
        // b, tab, newline.
        for (int column = 0; column < m_columnCount; ++column) {
            text += Cut(window->GetSubItemText(apMEM_LIST_ID, row, column), kCellChars);
            text += '\t';
        }
        text += '\n';
    }
    gClipboard(text.c_str());
}

void apMEM_PAGE::BeginSummary()
{
    // Must be read before the box is emptied, which would lose the scroll position.
    m_summaryTop = GetWindow()->GetTopIndex(apMEM_SUMMARY_ID);
    GetWindow()->ClearItems(apMEM_SUMMARY_ID);
}

void apMEM_PAGE::Line(const char* format, ...)
{
    // vsnprintf cuts longer output to 511 characters and still terminates it.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    GetWindow()->AddItem(apMEM_SUMMARY_ID, line);
}

void apMEM_PAGE::EndSummary() { GetWindow()->SetTopIndex(apMEM_SUMMARY_ID, m_summaryTop); }

void apMEM_PAGE::ShowInScene(const m3dV& target, const m3dV& offset)
{
    // The direction is the negated offset, so the camera looks back at the target. Target (10, 0,
    // 5) with offset (0, 1, 0) puts it at (10, 1, 5) looking along (0, -1, 0). Without a camera
    // only the button press below happens.
    if (m3dCAMERA* camera = gsGetCamera(0)) {
        camera->SetPositionV({target.x + offset.x, target.y + offset.y, target.z + offset.z});
        camera->SetDirection({-offset.x, -offset.y, -offset.z});
    }
    pltDIALOG* stats = m_owner->GetWindow();
    if (pltDIALOG* holder = stats ? stats->GetParent() : nullptr)
        holder->SendCommand(pltIDOK);
}
