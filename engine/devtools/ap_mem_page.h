// The page base of the memory browser's "Textures" and "Geometry" pages.
//
// apDLG wraps a modeless child dialog: it keeps itself in the dialog's user
// data, so that apMemPageProc hands the dialog's messages to it. apMEM_PAGE
// adds what both pages share: the record list (a list view, control 1195)
// over the summary list box (1296), sorting by a clicked column, the name
// filter ("Sel", "Use flt"), "Summary >", copying rows with Space, and the
// camera jump of "Show in scene".
//
// Refreshes are delayed: timer 2 refills the list 333 ms after its last
// restart, timer 1 refreshes the summary 666 ms after its last restart;
// each fires once per restart, so a burst of clicks costs one refill.
// Every list row keeps its record's index in the scan as item data.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ds/ds_sorted_array.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class apMEM_BROWSER;
class apMEM_SCAN;
class pltDIALOG;
struct pltCONTROL_DESC;
struct pltNOTIFY;

// Controls of both pages (dialogs 130 and 131).
enum : int {
    apMEM_LIST_ID = 1195,
    apMEM_SUMMARY_ID = 1296,
    apMEM_SEL_ID = 1294,
    apMEM_USE_FILTER_ID = 1308,
    apMEM_SUMMARY_ALL_ID = 1310,
    apMEM_STATIC_SCENE_ID = 1297,
    apMEM_SCENE_TPL_ID = 1286,
    apMEM_EXT_TPL_ID = 1287,
    apMEM_SHOW_IN_SCENE_ID = 1299,
};

// Timers of a page and their delays.
enum : int {
    apMEM_SUMMARY_TIMER = 1,
    apMEM_LIST_TIMER = 2,
    apMEM_SUMMARY_DELAY_MS = 666,
    apMEM_LIST_DELAY_MS = 333,
};

// Where copied rows go (true on success). Tests replace it; null restores
// the platform's clipboard.
using apMEM_CLIPBOARD_FN = bool (*)(const char* text);
void apSetMemPageClipboard(apMEM_CLIPBOARD_FN fn);

class apDLG {
public:
    // Keeps the wrapper in the window's user data.
    explicit apDLG(pltDIALOG* window);
    // While the wrapper still has its window: clears the user data and
    // hides the window.
    virtual ~apDLG();
    apDLG(const apDLG&) = delete;
    apDLG& operator=(const apDLG&) = delete;

    virtual void Init() {}
    // WM_NOTIFY goes to Notify, WM_COMMAND to Command; answers 0.
    virtual intptr_t HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
    virtual void Command(uintptr_t /*wparam*/) {}
    virtual void Notify(int /*controlId*/, const pltNOTIFY& /*header*/) {}

    pltDIALOG* GetWindow() const { return m_window; }
    // The window is gone (WM_DESTROY); the wrapper stays.
    void DetachWindow() { m_window = nullptr; }

private:
    pltDIALOG* m_window;
};

// The dialog procedure of both pages: hands each message to the wrapper in
// the user data; WM_DESTROY only detaches the window.
intptr_t apMemPageProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

class apMEM_PAGE : public apDLG {
public:
    apMEM_PAGE(pltDIALOG* window, apMEM_BROWSER* owner);

    // The controls both pages' dialogs start with: the list, the summary,
    // the filter buttons and the three category boxes.
    static std::vector<pltCONTROL_DESC> BaseControls();

    // Sets an empty filter, which starts both timers.
    void Init() override;
    // Refills the list at once and restarts the summary timer.
    virtual void Refresh();
    intptr_t HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;
    void Command(uintptr_t wparam) override;
    void Notify(int controlId, const pltNOTIFY& header) override;
    virtual void RefillList() {}
    virtual void RefreshSummary() {}

    // Replaces the filter by the names (sorted); "Use flt" is enabled and
    // checked when it is not empty, else unchecked and disabled. Restarts
    // both timers.
    void SetFilter(const std::vector<std::string>& names);
    const dsSORTED_STRING_VECTOR& GetFilter() const { return m_filter; }

    int GetSortColumn() const { return m_sortColumn; }
    int GetSortDirection() const { return m_sortDirection; }

    void RestartSummaryTimer();
    void RestartBothTimers();

protected:
    apMEM_BROWSER* GetOwner() const { return m_owner; }
    apMEM_SCAN& GetScan() const;
    void SetColumnCount(int count) { m_columnCount = count; }
    // Creates the columns {title, width} and sets the column count.
    void CreateColumns(const std::vector<std::pair<const char*, int>>& columns);

    // Whether a row of this name passes "Use flt".
    bool PassesFilter(const char* name) const;
    // The category mask of "Static scene" (bit 0), "Scene tpl" (bits 1, 2)
    // and "External tpl" (bits 3, 4).
    int32_t ReadCategoryMask() const;
    // Appends a row with its record index; answers the row.
    int AddRow(int32_t recordIndex, const std::vector<std::string>& cells);

    // Column-0 texts of the selected rows in list order, then the focused
    // row's text (empty without focus) when any row is selected.
    std::vector<std::string> CaptureSelection() const;
    // Selects every row named in names; the last name's row gets the focus.
    void RestoreSelection(const std::vector<std::string>& names);
    // Sorts by the sort column and direction.
    void SortList();
    // Record indices of the selected rows, or of every row when none is.
    std::vector<int32_t> ChosenRecords() const;
    // The record index of the first selected row, -1 when none is.
    int32_t FirstSelectedRecord() const;

    // The summary: Begin remembers the top line and empties the box, Line
    // adds one line, End restores the top line.
    void BeginSummary();
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EndSummary();

    // Places the main camera at target + offset looking at the target, then
    // presses Continue of the window that holds the "Stats" page.
    void ShowInScene(const m3dV& target, const m3dV& offset);

private:
    int CompareRows(int a, int b) const;
    void CopyRows() const;

    apMEM_BROWSER* m_owner;
    int m_sortColumn = 0;
    int m_sortDirection = 1;
    int m_columnCount = 0;
    int m_summaryTop = 0;
    dsSORTED_STRING_VECTOR m_filter;
};
