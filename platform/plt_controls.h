// A headless model of tool dialogs and their controls.
//
// The developer dialogs are written as dialog procedures that receive
// messages (init, command, notify, destroy, user messages) and read and
// write their controls by id. Linux has no such dialogs, so this module
// keeps the controls in memory: each has a text, a check state, a list of
// items with item data and a current selection. Nothing is drawn; tests and
// the program drive a dialog by sending it messages, clicking its buttons
// and reading its controls back.
//
// A dialog is made from a template registered under a resource id (the
// controls it starts with). Child dialogs (pages) are owned by their parent
// and destroyed with it. A per-thread queue stands in for the message loop:
// pltPostDialogMessage queues a message and pltPostDialogTask a piece of
// work (a test's user input, run in turn with the messages);
// pltPumpDialogMessage delivers the oldest, and an empty queue ends a loop
// (as when the loop's source has closed). A modal dialog
// (pltRunModalDialog) runs that loop until pltEndDialog.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Messages, numbered as the dialog procedures expect them.
enum : uint32_t {
    pltWM_DESTROY = 0x0002,
    pltWM_SIZE = 0x0005,
    pltWM_PAINT = 0x000F,
    pltWM_CLOSE = 0x0010,
    pltWM_DRAWITEM = 0x002B,
    pltWM_NOTIFY = 0x004E,
    pltWM_INITDIALOG = 0x0110,
    pltWM_COMMAND = 0x0111,
    pltWM_TIMER = 0x0113,
    pltWM_USER = 0x0400,
};

// Command ids and notification codes.
enum : int {
    pltIDOK = 1,
    pltIDCANCEL = 2,
    pltBN_CLICKED = 0,
    pltLBN_SELCHANGE = 1,
    pltLBN_DBLCLK = 2,
    pltCBN_SELCHANGE = 1,
    pltCBN_SELENDOK = 9,
    pltNM_RELEASEDCAPTURE = -16,
    pltTCN_SELCHANGE = -551,
    pltLVN_ITEMCHANGED = -101,
    pltLVN_COLUMNCLICK = -108,
    pltLVN_KEYDOWN = -155,
};

// RADIO: a check box that a click only checks. SLIDER: a trackbar with a
// range and a position. LIST, COMBO and TAB hold items; a LIST may also
// hold a selection of several items (extended selection). LIST_VIEW is a
// LIST with columns: each item has one text per column (column 0 is the
// item's own text) and may be the focused item.
enum class pltCONTROL_KIND { BUTTON, CHECK_BOX, RADIO, EDIT, STATIC, TAB, LIST, COMBO, SLIDER, LIST_VIEW };

// A rectangle in dialog coordinates.
struct pltDLG_RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const pltDLG_RECT&) const = default;
};

// Height of a tab control's header row: a page shown in a tab control
// covers the control's rectangle less this at the top and a 2-unit border.
constexpr int pltTAB_HEADER_HEIGHT = 20;
constexpr int pltTAB_BORDER = 2;
// The display area of a tab control whose rectangle is `tab`.
pltDLG_RECT pltTabDisplayRect(const pltDLG_RECT& tab);

class pltDIALOG;

// A dialog procedure: answers the message's result (0 when not handled).
using pltDIALOG_PROC = intptr_t (*)(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// What WM_NOTIFY carries in its lparam. List views add the column of
// LVN_COLUMNCLICK and the virtual key of LVN_KEYDOWN (pltVK_* of
// plt_window.h).
struct pltNOTIFY {
    int controlId;
    int code;
    int column = -1;
    int key = 0;
};

// System colour index of the desktop background; a brush of a system colour
// is its index + 1.
constexpr int pltCOLOR_BACKGROUND = 1;

// What WM_DRAWITEM carries in its lparam (wparam: the control id) for one
// item of an owner-drawn list. Nothing is drawn headless: the procedure
// records what it would draw in the output fields.
struct pltDRAW_ITEM {
    int controlId = 0;
    int itemIndex = -1;
    intptr_t itemData = 0;
    bool selected = false;
    pltDLG_RECT rect;
    // Output: the brush the rectangle was filled with (0: not filled), the
    // text colour (0x00BBGGRR) and the text drawn at the top-left corner.
    int fillBrush = 0;
    uint32_t textColor = 0;
    std::string text;
};

// One control of a template.
struct pltCONTROL_DESC {
    int id;
    pltCONTROL_KIND kind;
    const char* text;
    pltDLG_RECT rect = {};
};

// Registers (or replaces) the template of resource `resourceId`.
void pltRegisterDialogTemplate(int resourceId, const std::vector<pltCONTROL_DESC>& controls);
bool pltHasDialogTemplate(int resourceId);
// Forgets every template (tests).
void pltClearDialogTemplates();

// Builds the low and high words of a command's wparam.
constexpr uintptr_t pltMakeCommand(int id, int code)
{
    return (static_cast<uintptr_t>(static_cast<uint16_t>(code)) << 16) | static_cast<uint16_t>(id);
}
constexpr int pltLowWord(uintptr_t value) { return static_cast<int>(value & 0xFFFF); }
constexpr int pltHighWord(uintptr_t value) { return static_cast<int>((value >> 16) & 0xFFFF); }

class pltDIALOG {
public:
    // Builds the dialog of template `resourceId` (hidden), as a child of
    // `parent` when given (the parent owns it), and sends WM_INITDIALOG
    // with `param`. Null when no such template is registered.
    static pltDIALOG* Create(int resourceId, pltDIALOG* parent, pltDIALOG_PROC proc, intptr_t param);

    // Sends WM_DESTROY to this dialog, then destroys its children.
    ~pltDIALOG();
    pltDIALOG(const pltDIALOG&) = delete;
    pltDIALOG& operator=(const pltDIALOG&) = delete;

    int GetResourceId() const { return m_resourceId; }
    pltDIALOG* GetParent() const { return m_parent; }
    // The owner of a modal dialog (not its parent: it does not own it).
    pltDIALOG* GetOwner() const { return m_owner; }

    // Calls the dialog procedure; 0 without one.
    intptr_t SendMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
    // WM_COMMAND with the control id and code, lparam 0.
    intptr_t SendCommand(int id, int code = pltBN_CLICKED);
    // WM_NOTIFY from a control.
    intptr_t SendNotify(int id, int code);
    intptr_t SendNotify(const pltNOTIFY& notify);
    // A user's click: a check box toggles and a radio is checked first;
    // then BN_CLICKED. False when there is no such control or it is
    // disabled.
    bool Click(int id);
    // A user's choice of item `index` in a list, combo or tab: the
    // selection changes, then the control's notification goes out
    // (LBN_SELCHANGE, CBN_SELCHANGE and CBN_SELENDOK, or WM_NOTIFY
    // TCN_SELCHANGE). False when there is no such control or item.
    bool UserSelect(int id, int index);
    // A user's move of a slider: the position changes (clamped to the
    // range), then WM_NOTIFY NM_RELEASEDCAPTURE. False without the control.
    bool UserSetPos(int id, int pos);

    void Show(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    void Move(const pltDLG_RECT& rect) { m_rect = rect; }
    const pltDLG_RECT& GetRect() const { return m_rect; }

    // The value a procedure keeps with its dialog (0 at first).
    void SetUserData(intptr_t value) { m_userData = value; }
    intptr_t GetUserData() const { return m_userData; }

    // --- controls -------------------------------------------------------------
    // Adds a control; false when the id is already used.
    bool AddControl(int id, pltCONTROL_KIND kind, const char* text, const pltDLG_RECT& rect = {});
    bool HasControl(int id) const;
    // False when there is no such control (or, for the reads, it is
    // disabled or hidden). Controls start enabled and shown.
    bool EnableControl(int id, bool enabled);
    bool IsControlEnabled(int id) const;
    bool ShowControl(int id, bool visible);
    bool IsControlVisible(int id) const;
    // The control's rectangle; empty when there is no such control.
    pltDLG_RECT GetControlRect(int id) const;

    // False when there is no such control.
    bool SetItemText(int id, const char* text);
    // Copies at most size-1 characters and a terminator into `buffer`;
    // answers the characters copied, or -1 (buffer set empty when it has
    // room) when there is no such control.
    int GetItemText(int id, char* buffer, int size) const;
    // The whole text; empty when there is no such control.
    std::string GetItemText(int id) const;

    bool SetCheck(int id, bool checked);
    // 1 checked, 0 not, -1 no such control.
    int GetCheck(int id) const;
    // Checks `id` and unchecks every other control from `first` to `last`.
    bool CheckRadio(int first, int last, int id);

    // Sliders: the range (min > max swapped), the position clamped to it.
    bool SetRange(int id, int min, int max);
    bool SetPos(int id, int pos);
    // The position, 0 when there is no such control.
    int GetPos(int id) const;
    int GetRangeMin(int id) const;
    int GetRangeMax(int id) const;
    bool SetTickFrequency(int id, int frequency);
    int GetTickFrequency(int id) const;

    // Inserts an item (list, combo or tab) at `index` (clamped to the end);
    // answers its index or -1.
    int InsertItem(int id, int index, const char* text, intptr_t data = 0);
    int AddItem(int id, const char* text, intptr_t data = 0) { return InsertItem(id, -1, text, data); }
    int GetItemCount(int id) const;   // -1 no control
    std::string GetItemString(int id, int index) const;
    intptr_t GetItemData(int id, int index) const;   // 0 when out of range
    bool SetItemData(int id, int index, intptr_t data);
    bool SetItemString(int id, int index, const char* text);
    // Removes one item; the current selection follows it (cleared when it
    // was the removed item). False when out of range or no control.
    bool DeleteItem(int id, int index);
    bool ClearItems(int id);
    // The first item whose text is exactly `text` (case-sensitive), from
    // index 0; -1 when none.
    int FindItem(int id, const char* text) const;
    // The current item: -1 when none is selected or there is no control.
    int GetSelection(int id) const;
    // Index -1 clears; false when out of range or no control. In a list
    // this also makes the item the only selected one.
    bool SetSelection(int id, int index);
    // Extended selection of a list: each item's selected flag.
    bool SetItemSelected(int id, int index, bool selected);
    bool IsItemSelected(int id, int index) const;
    int GetSelectedCount(int id) const;
    // The first visible item of a list (0 at first), clamped to the items.
    bool SetTopIndex(int id, int index);
    int GetTopIndex(int id) const;

    // List views: columns, per-column item texts and the focused item.
    // Inserts a column at `index` (clamped to the end); answers its index
    // or -1.
    int InsertColumn(int id, int index, const char* text, int width);
    bool DeleteColumn(int id, int index);
    int GetColumnCount(int id) const;   // -1 no control
    std::string GetColumnText(int id, int index) const;
    int GetColumnWidth(int id, int index) const;   // 0 out of range
    // Column 0 is the item's text; false out of range or without control.
    bool SetSubItemText(int id, int index, int column, const char* text);
    std::string GetSubItemText(int id, int index, int column) const;
    // Index -1: no item has the focus.
    bool SetFocusedItem(int id, int index);
    int GetFocusedItem(int id) const;   // -1 none
    // Reorders the items by `compare` (negative: a before b), stable; the
    // comparison gets the items' indices from before the sort. The
    // selection and focus follow their items.
    bool SortItems(int id, const std::function<int(int a, int b)>& compare);

    // --- children -------------------------------------------------------------
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    pltDIALOG* GetChild(int index) const;
    // Destroys a child now; false when it is not a child of this dialog.
    bool DestroyChild(pltDIALOG* child);

private:
    struct CONTROL;
    friend intptr_t pltRunModalDialog(int, pltDIALOG*, pltDIALOG_PROC, intptr_t);
    friend bool pltEndDialog(pltDIALOG*, intptr_t);
    pltDIALOG(int resourceId, pltDIALOG* parent, pltDIALOG_PROC proc);
    CONTROL* Find(int id);
    const CONTROL* Find(int id) const;

    int m_resourceId;
    pltDIALOG* m_parent;
    pltDIALOG* m_owner = nullptr;
    pltDIALOG_PROC m_proc;
    bool m_visible = false;
    pltDLG_RECT m_rect;
    intptr_t m_userData = 0;
    // Modal run: running, ended, and the result given to pltEndDialog.
    bool m_modal = false;
    bool m_modalEnded = false;
    intptr_t m_modalResult = 0;
    std::vector<std::unique_ptr<CONTROL>> m_controls;
    std::vector<std::unique_ptr<pltDIALOG>> m_children;
};

// A top-level dialog from pltDIALOG::Create is freed with this.
void pltDestroyDialog(pltDIALOG* dialog);

// --- the message queue (this thread) -------------------------------------------

// Queues a message for `dialog`.
void pltPostDialogMessage(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues work to run in turn with the messages (user input in tests).
void pltPostDialogTask(std::function<void()> task);
// Delivers the oldest queued message or runs the oldest task; false when
// the queue is empty.
bool pltPumpDialogMessage();
// Drops queued messages for `dialog` (all messages and tasks when null).
void pltDropDialogMessages(pltDIALOG* dialog);
int pltQueuedDialogMessageCount();

// --- timers -------------------------------------------------------------------------

// Timers run on a model clock that only pltAdvanceDialogTime moves, so that
// tests decide when time passes. Setting a timer that exists restarts it.
void pltSetTimer(pltDIALOG* dialog, int id, int elapseMs);
// False when there is no such timer.
bool pltKillTimer(pltDIALOG* dialog, int id);
bool pltHasTimer(const pltDIALOG* dialog, int id);
// Moves the clock on by `ms` and sends WM_TIMER (wparam: the timer id) for
// every timer that comes due, in order of due time; a timer that is not
// killed fires again each elapse period, as a system timer does.
void pltAdvanceDialogTime(int ms);

// --- modal dialogs ----------------------------------------------------------------

// Builds the dialog of template `resourceId` owned by `owner` (may be null),
// sends WM_INITDIALOG with `param`, shows it and runs the queue until
// pltEndDialog is called for it or the queue runs dry; then destroys it.
// Answers the value given to pltEndDialog, 0 when the queue ran dry, -1
// when there is no such template.
intptr_t pltRunModalDialog(int resourceId, pltDIALOG* owner, pltDIALOG_PROC proc, intptr_t param);
// Ends the modal run of `dialog` with `result`; false when `dialog` is not
// running modally.
bool pltEndDialog(pltDIALOG* dialog, intptr_t result);
// Called with each modal dialog once it is shown, before its loop runs, so
// that a test can post the user's input; null removes it. Answers the
// previous hook.
using pltMODAL_HOOK = void (*)(pltDIALOG* dialog);
pltMODAL_HOOK pltSetModalDialogHook(pltMODAL_HOOK hook);

// --- feedback ---------------------------------------------------------------------

// The short alert a dialog gives when it refuses an action. Nothing sounds
// in this model; the count lets callers and tests see that it was given.
void pltMessageBeep();
int pltGetMessageBeepCount();
