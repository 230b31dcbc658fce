/*
 * Keeps dialogs as plain data: controls with their items, columns and positions live in memory,
 * and a dialog procedure hears of events through messages. A dialog is built from the template
 * registered for its resource id, so registration has to come first. The template map is shared by
 * the process, while the message queue, the timers, their clock and the modal hook belong to the
 * calling thread. Simulated user actions change the control first and then notify the procedure;
 * the plain setters notify nobody. Posted messages wait until the queue is pumped, and timers fire
 * when pltAdvanceDialogTime moves the clock.
 */
#include "platform/plt_controls.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

// One struct serves all control kinds, so a field may mean nothing for a given kind: a check box
// still has a range, and a slider an empty item list. The setters mostly do not look at the kind.
struct pltDIALOG::CONTROL {
    struct ITEM {
        std::string text;
        intptr_t data = 0;
        // Kept apart from CONTROL::selection, so that several items can be selected at once;
        // SetSelection rewrites these flags for lists and list views.
        bool selected = false;
        // Column n is stored at n - 1, since column 0 is the item's own text. The vector grows as
        // cells are set and may be shorter than the column list.
        std::vector<std::string> subTexts;   // list views: columns 1 and up
    };
    struct COLUMN {
        std::string text;
        int width = 0;
    };
    int id;
    pltCONTROL_KIND kind;
    std::string text;
    pltDLG_RECT rect;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    std::vector<ITEM> items;
    // Index of the current item, -1 for none. Inserting, deleting and sorting adjust it so that it
    // follows its item, not its position.
    int selection = -1;
    int focus = -1;
    // Kept between 0 and the last item, or at 0 when the list is empty.
    int topIndex = 0;
    std::vector<COLUMN> columns;
    // SetRange keeps rangeMin <= rangeMax, which the std::clamp in SetPos depends on.
    int rangeMin = 0;
    int rangeMax = 100;
    int pos = 0;
    int tickFrequency = 1;

    bool HasItem(int index) const { return index >= 0 && index < static_cast<int>(items.size()); }
};

namespace {

// A function-local static is built on first use, so a template can be registered even from another
// file's static initialiser.
std::map<int, std::vector<pltCONTROL_DESC>>& Templates()
{
    static std::map<int, std::vector<pltCONTROL_DESC>> templates;
    return templates;
}

// A queued message, or a task when `task` is set.
struct QUEUED {
    // Null for a task, so dropping one dialog's messages leaves queued tasks alone.
    pltDIALOG* dialog;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    std::function<void()> task;
};

// Per thread: a message is seen by a pump running on the thread that posted it, and no lock is
// needed.
thread_local std::deque<QUEUED> tQueue;

struct TIMER {
    pltDIALOG* dialog;
    int id;
    int elapse;
    // Absolute time on tClock, in milliseconds, of the next firing.
    int64_t due;
};
thread_local std::vector<TIMER> tTimers;
// Simulated time, unrelated to the system clock: it stands still between calls of
// pltAdvanceDialogTime.
thread_local int64_t tClock = 0;

// Called from the dialog's destructor, as a timer left behind would later send WM_TIMER through a
// dangling pointer.
void DropTimers(const pltDIALOG* dialog)
{
    tTimers.erase(
        std::remove_if(tTimers.begin(), tTimers.end(), [dialog](const TIMER& t) { return t.dialog == dialog; }),
        tTimers.end());
}
thread_local pltMODAL_HOOK tModalHook = nullptr;

}   // namespace

void pltRegisterDialogTemplate(int resourceId, const std::vector<pltCONTROL_DESC>& controls)
{
    // Replaces an earlier template of the same id. Dialogs already created keep their controls,
    // which were built from the old one.
    Templates()[resourceId] = controls;
}

bool pltHasDialogTemplate(int resourceId) { return Templates().count(resourceId) != 0; }

void pltClearDialogTemplates() { Templates().clear(); }

// The area left for pages inside a tab control: the border comes off the left, right and bottom,
// the header height off the top.
pltDLG_RECT pltTabDisplayRect(const pltDLG_RECT& tab)
{
    pltDLG_RECT area{tab.left + pltTAB_BORDER, tab.top + pltTAB_HEADER_HEIGHT, tab.right - pltTAB_BORDER,
                     tab.bottom - pltTAB_BORDER};
    // A tab too small for its borders yields an empty area rather than a negative one: if the
    // borders take 8 from a width of 5, right would land 3 before left and is pulled back to it.
    if (area.right < area.left)
        area.right = area.left;
    if (area.bottom < area.top)
        area.bottom = area.top;
    return area;
}

pltDIALOG::pltDIALOG(int resourceId, pltDIALOG* parent, pltDIALOG_PROC proc)
    : m_resourceId(resourceId), m_parent(parent), m_proc(proc)
{
}

// Builds the controls, settles ownership and then sends WM_INITDIALOG, so the procedure finds its
// controls in place. A child belongs to its parent; without a parent the caller owns the result
// and ends it with pltDestroyDialog. An unknown id gives null, and no message is sent.
pltDIALOG* pltDIALOG::Create(int resourceId, pltDIALOG* parent, pltDIALOG_PROC proc, intptr_t param)
{
    auto found = Templates().find(resourceId);
    if (found == Templates().end())
        return nullptr;
    std::unique_ptr<pltDIALOG> dialog(new pltDIALOG(resourceId, parent, proc));
    // AddControl refuses an id already present, so of two descriptors with the same id the first
    // one stands.
    for (const pltCONTROL_DESC& desc : found->second)
        dialog->AddControl(desc.id, desc.kind, desc.text, desc.rect);
    // Taken before the move below, which leaves the unique_ptr empty.
    pltDIALOG* result = dialog.get();
    if (parent)
        parent->m_children.push_back(std::move(dialog));
    else
        dialog.release();
    // Sent after the child has joined its parent's list, so the procedure can already reach it
    // through the parent.
    result->SendMessage(pltWM_INITDIALOG, 0, param);
    return result;
}

pltDIALOG::~pltDIALOG()
{
    // Queue entries and timers hold bare dialog pointers, so they are removed before the object
    // goes. WM_DESTROY follows while controls and children still exist, letting the procedure read
    // final values.
    pltDropDialogMessages(this);
    DropTimers(this);
    SendMessage(pltWM_DESTROY, 0, 0);
    // Children go in reverse order of creation, each sending its own
    // WM_DESTROY; the list is emptied first so that a procedure reaching
    // back into this dialog finds no half-destroyed children.
    std::vector<std::unique_ptr<pltDIALOG>> children;
    // After the swap GetChildCount and GetChild see an empty list, while the children stay alive
    // in the local vector until popped.
    children.swap(m_children);
    while (!children.empty())
        children.pop_back();
}

void pltDestroyDialog(pltDIALOG* dialog)
{
    if (!dialog)
        return;
    // A child is held by a unique_ptr in its parent, so the parent has to remove it; deleting it
    // here would make that pointer delete it a second time.
    if (dialog->GetParent()) {
        dialog->GetParent()->DestroyChild(dialog);
        return;
    }
    delete dialog;
}

// Calls the procedure at once, past the queue, and returns its answer; a dialog without a
// procedure answers 0.
intptr_t pltDIALOG::SendMessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return m_proc ? m_proc(this, message, wparam, lparam) : 0;
}

intptr_t pltDIALOG::SendCommand(int id, int code) { return SendMessage(pltWM_COMMAND, pltMakeCommand(id, code), 0); }

intptr_t pltDIALOG::SendNotify(int id, int code) { return SendNotify(pltNOTIFY{id, code}); }

intptr_t pltDIALOG::SendNotify(const pltNOTIFY& notify)
{
    // The procedure gets the address of this copy in lparam, so it can write to it without
    // touching the caller's struct. The address is valid for the duration of the call and must not
    // be kept.
    pltNOTIFY copy = notify;
    return SendMessage(pltWM_NOTIFY, static_cast<uintptr_t>(notify.controlId), reinterpret_cast<intptr_t>(&copy));
}

// Plays a user's click: a disabled or unknown control ignores it and gives false. The check state
// changes before the command goes out, so the procedure reads the new state through GetCheck.
bool pltDIALOG::Click(int id)
{
    CONTROL* control = Find(id);
    if (!control || !control->enabled)
        return false;
    if (control->kind == pltCONTROL_KIND::CHECK_BOX)
        control->checked = !control->checked;
    // Sets this button alone; clearing the rest of its group is CheckRadio's work.
    if (control->kind == pltCONTROL_KIND::RADIO)
        control->checked = true;
    SendCommand(id, pltBN_CLICKED);
    return true;
}

// Plays a user's choice of an item and sends the notifications that belong to the control's kind.
// Choosing the current item again notifies too. Kinds outside the three cases give false and stay
// unchanged.
bool pltDIALOG::UserSelect(int id, int index)
{
    CONTROL* control = Find(id);
    if (!control || !control->HasItem(index))
        return false;
    switch (control->kind) {
    case pltCONTROL_KIND::LIST:
        SetSelection(id, index);
        SendCommand(id, pltLBN_SELCHANGE);
        return true;
    case pltCONTROL_KIND::COMBO:
        SetSelection(id, index);
        // A combo box reports twice, the change first and then the end of the selection; both
        // arrive with the new selection already set.
        SendCommand(id, pltCBN_SELCHANGE);
        SendCommand(id, pltCBN_SELENDOK);
        return true;
    case pltCONTROL_KIND::TAB:
        SetSelection(id, index);
        SendNotify(id, pltTCN_SELCHANGE);
        return true;
    default: return false;
    }
}

// Plays a user's drag of a slider and its release: the position is clamped by SetPos before the
// notification, so the procedure reads the final value with GetPos.
bool pltDIALOG::UserSetPos(int id, int pos)
{
    if (!SetPos(id, pos))
        return false;
    SendNotify(id, pltNM_RELEASEDCAPTURE);
    return true;
}

bool pltDIALOG::AddControl(int id, pltCONTROL_KIND kind, const char* text, const pltDLG_RECT& rect)
{
    // Ids are unique within a dialog, because Find returns the first match and a second control of
    // the same id could not be reached.
    if (Find(id))
        return false;
    auto control = std::make_unique<CONTROL>();
    control->id = id;
    control->kind = kind;
    // A null text is stored as an empty string, as std::string must not be built from a null
    // pointer.
    control->text = text ? text : "";
    control->rect = rect;
    m_controls.push_back(std::move(control));
    return true;
}

bool pltDIALOG::HasControl(int id) const { return Find(id) != nullptr; }

bool pltDIALOG::EnableControl(int id, bool enabled)
{
    CONTROL* control = Find(id);
    if (!control)
        return false;
    control->enabled = enabled;
    return true;
}

bool pltDIALOG::IsControlEnabled(int id) const
{
    const CONTROL* control = Find(id);
    return control && control->enabled;
}

bool pltDIALOG::ShowControl(int id, bool visible)
{
    CONTROL* control = Find(id);
    if (!control)
        return false;
    control->visible = visible;
    return true;
}

bool pltDIALOG::IsControlVisible(int id) const
{
    const CONTROL* control = Find(id);
    return control && control->visible;
}

pltDLG_RECT pltDIALOG::GetControlRect(int id) const
{
    const CONTROL* control = Find(id);
    return control ? control->rect : pltDLG_RECT{};
}

// Null for an unknown id, which the callers turn into their own failure value. The pointer
// survives later AddControl calls, since the vector holds unique_ptrs and moves those, not the
// controls.
pltDIALOG::CONTROL* pltDIALOG::Find(int id)
{
    for (auto& control : m_controls)
        if (control->id == id)
            return control.get();
    return nullptr;
}

const pltDIALOG::CONTROL* pltDIALOG::Find(int id) const
{
    for (const auto& control : m_controls)
        if (control->id == id)
            return control.get();
    return nullptr;
}

bool pltDIALOG::SetItemText(int id, const char* text)
{
    CONTROL* control = Find(id);
    if (!control)
        return false;
    control->text = text ? text : "";
    return true;
}

// Copies what fits and returns the number of characters copied, without the terminator. With
// "hello" and size 4 the buffer gets "hel" and the result is 3. An unknown control gives -1, and
// an empty string if there is a buffer to write to.
int pltDIALOG::GetItemText(int id, char* buffer, int size) const
{
    const CONTROL* control = Find(id);
    if (!buffer || size <= 0)
        return control ? 0 : -1;
    buffer[0] = '\0';
    if (!control)
        return -1;
    int count = std::min(static_cast<int>(control->text.size()), size - 1);
    std::memcpy(buffer, control->text.data(), static_cast<size_t>(count));
    buffer[count] = '\0';
    return count;
}

std::string pltDIALOG::GetItemText(int id) const
{
    const CONTROL* control = Find(id);
    return control ? control->text : std::string();
}

bool pltDIALOG::SetCheck(int id, bool checked)
{
    CONTROL* control = Find(id);
    if (!control)
        return false;
    control->checked = checked;
    return true;
}

// 1 or 0 for the state, -1 for an unknown control, so a caller testing for non-zero would take a
// missing control for a checked one.
int pltDIALOG::GetCheck(int id) const
{
    const CONTROL* control = Find(id);
    return control ? (control->checked ? 1 : 0) : -1;
}

// Checks id and clears the other controls whose ids lie in first to last, both included. With 10,
// 12 and 11, control 11 ends checked and 10 and 12 cleared. The kind is not looked at, so the id
// range should hold nothing but the group.
bool pltDIALOG::CheckRadio(int first, int last, int id)
{
    if (!Find(id))
        return false;
    for (auto& control : m_controls)
        if (control->id >= first && control->id <= last)
            control->checked = control->id == id;
    return true;
}

bool pltDIALOG::SetRange(int id, int min, int max)
{
    CONTROL* control = Find(id);
    if (!control)
        return false;
    // std::clamp needs its lower bound not above the upper, so reversed bounds are swapped: 100
    // and 0 become 0 and 100.
    if (min > max)
        std::swap(min, max);
    control->rangeMin = min;
    control->rangeMax = max;
    // A position outside the new range moves to the nearer end: 80 becomes 50 when the range
    // shrinks to 0 to 50.
    control->pos = std::clamp(control->pos, min, max);
    return true;
}

bool pltDIALOG::SetPos(int id, int pos)
{
    CONTROL* control = Find(id);
    if (!control)
        return false;
    control->pos = std::clamp(pos, control->rangeMin, control->rangeMax);
    return true;
}

int pltDIALOG::GetPos(int id) const
{
    const CONTROL* control = Find(id);
    return control ? control->pos : 0;
}

int pltDIALOG::GetRangeMin(int id) const
{
    const CONTROL* control = Find(id);
    return control ? control->rangeMin : 0;
}

int pltDIALOG::GetRangeMax(int id) const
{
    const CONTROL* control = Find(id);
    return control ? control->rangeMax : 0;
}

bool pltDIALOG::SetTickFrequency(int id, int frequency)
{
    CONTROL* control = Find(id);
    if (!control)
        return false;
    control->tickFrequency = frequency;
    return true;
}

int pltDIALOG::GetTickFrequency(int id) const
{
    const CONTROL* control = Find(id);
    return control ? control->tickFrequency : 0;
}

// Returns the index the item really got, which differs from the one asked for when that was
// negative or past the end: both append. An unknown control gives -1.
int pltDIALOG::InsertItem(int id, int index, const char* text, intptr_t data)
{
    CONTROL* control = Find(id);
    if (!control)
        return -1;
    int count = static_cast<int>(control->items.size());
    if (index < 0 || index > count)
        index = count;
    control->items.insert(control->items.begin() + index, CONTROL::ITEM{text ? text : "", data, false, {}});
    // Keeps the selection on the same item: with item 2 selected, inserting at 1 moves it to 3. A
    // selection of -1 is below any index and stays.
    if (control->selection >= index)
        ++control->selection;
    if (control->focus >= index)
        ++control->focus;
    return index;
}

// -1 tells an unknown control from an empty list, which gives 0.
int pltDIALOG::GetItemCount(int id) const
{
    const CONTROL* control = Find(id);
    return control ? static_cast<int>(control->items.size()) : -1;
}

std::string pltDIALOG::GetItemString(int id, int index) const
{
    const CONTROL* control = Find(id);
    if (!control || !control->HasItem(index))
        return std::string();
    return control->items[static_cast<size_t>(index)].text;
}

intptr_t pltDIALOG::GetItemData(int id, int index) const
{
    const CONTROL* control = Find(id);
    if (!control || !control->HasItem(index))
        return 0;
    return control->items[static_cast<size_t>(index)].data;
}

bool pltDIALOG::SetItemData(int id, int index, intptr_t data)
{
    CONTROL* control = Find(id);
    if (!control || !control->HasItem(index))
        return false;
    control->items[static_cast<size_t>(index)].data = data;
    return true;
}

bool pltDIALOG::SetItemString(int id, int index, const char* text)
{
    CONTROL* control = Find(id);
    if (!control || !control->HasItem(index))
        return false;
    control->items[static_cast<size_t>(index)].text = text ? text : "";
    return true;
}

// Removes the item and keeps selection and focus on the items they stood for. With item 3
// selected, deleting 1 makes it 2, while deleting 3 itself leaves nothing selected instead of
// passing the selection to a neighbour.
bool pltDIALOG::DeleteItem(int id, int index)
{
    CONTROL* control = Find(id);
    if (!control || !control->HasItem(index))
        return false;
    control->items.erase(control->items.begin() + index);
    if (control->selection == index)
        control->selection = -1;
    else if (control->selection > index)
        --control->selection;
    if (control->focus == index)
        control->focus = -1;
    else if (control->focus > index)
        --control->focus;
    // The inner max keeps the upper bound at 0 once the list is empty; size - 1 would be -1 there,
    // below the lower bound.
    control->topIndex = std::clamp(control->topIndex, 0, std::max(0, static_cast<int>(control->items.size()) - 1));
    return true;
}

bool pltDIALOG::ClearItems(int id)
{
    CONTROL* control = Find(id);
    if (!control)
        return false;
    control->items.clear();
    control->selection = -1;
    control->focus = -1;
    control->topIndex = 0;
    return true;
}

// Index of the first item whose whole text matches, case included; -1 when there is none.
int pltDIALOG::FindItem(int id, const char* text) const
{
    const CONTROL* control = Find(id);
    if (!control || !text)
        return -1;
    for (size_t i = 0; i < control->items.size(); ++i)
        if (control->items[i].text == text)
            return static_cast<int>(i);
    return -1;
}

int pltDIALOG::GetSelection(int id) const
{
    const CONTROL* control = Find(id);
    return control ? control->selection : -1;
}

// Sets the current item without telling the procedure; UserSelect is the variant that notifies. An
// index of -1 clears the selection, and one out of range is refused with the old selection kept.
bool pltDIALOG::SetSelection(int id, int index)
{
    CONTROL* control = Find(id);
    if (!control || index < -1 || index >= static_cast<int>(control->items.size()))
        return false;
    control->selection = index;
    // For these kinds the flags are made to agree with the new selection, ending any multiple
    // selection; -1 matches no item and clears them all.
    if (control->kind == pltCONTROL_KIND::LIST || control->kind == pltCONTROL_KIND::LIST_VIEW)
        for (size_t i = 0; i < control->items.size(); ++i)
            control->items[i].selected = static_cast<int>(i) == index;
    return true;
}

// Changes the item's own flag and leaves the current selection index where it was, so GetSelection
// and IsItemSelected can differ afterwards.
bool pltDIALOG::SetItemSelected(int id, int index, bool selected)
{
    CONTROL* control = Find(id);
    if (!control || !control->HasItem(index))
        return false;
    control->items[static_cast<size_t>(index)].selected = selected;
    return true;
}

bool pltDIALOG::IsItemSelected(int id, int index) const
{
    const CONTROL* control = Find(id);
    return control && control->HasItem(index) && control->items[static_cast<size_t>(index)].selected;
}

int pltDIALOG::GetSelectedCount(int id) const
{
    const CONTROL* control = Find(id);
    if (!control)
        return 0;
    return static_cast<int>(std::count_if(control->items.begin(), control->items.end(),
                                          [](const CONTROL::ITEM& item) { return item.selected; }));
}

bool pltDIALOG::SetTopIndex(int id, int index)
{
    CONTROL* control = Find(id);
    if (!control)
        return false;
    // With 5 items an index of 9 becomes 4; in an empty list any index becomes 0.
    control->topIndex = std::clamp(index, 0, std::max(0, static_cast<int>(control->items.size()) - 1));
    return true;
}

int pltDIALOG::GetTopIndex(int id) const
{
    const CONTROL* control = Find(id);
    return control ? control->topIndex : 0;
}

// Follows InsertItem's rule: a negative index or one past the end appends, and the result is the
// index used.
int pltDIALOG::InsertColumn(int id, int index, const char* text, int width)
{
    CONTROL* control = Find(id);
    if (!control)
        return -1;
    int count = static_cast<int>(control->columns.size());
    if (index < 0 || index > count)
        index = count;
    control->columns.insert(control->columns.begin() + index, CONTROL::COLUMN{text ? text : "", width});
    return index;
}

bool pltDIALOG::DeleteColumn(int id, int index)
{
    CONTROL* control = Find(id);
    if (!control || index < 0 || index >= static_cast<int>(control->columns.size()))
        return false;
    control->columns.erase(control->columns.begin() + index);
    return true;
}

int pltDIALOG::GetColumnCount(int id) const
{
    const CONTROL* control = Find(id);
    return control ? static_cast<int>(control->columns.size()) : -1;
}

std::string pltDIALOG::GetColumnText(int id, int index) const
{
    const CONTROL* control = Find(id);
    if (!control || index < 0 || index >= static_cast<int>(control->columns.size()))
        return std::string();
    return control->columns[static_cast<size_t>(index)].text;
}

int pltDIALOG::GetColumnWidth(int id, int index) const
{
    const CONTROL* control = Find(id);
    if (!control || index < 0 || index >= static_cast<int>(control->columns.size()))
        return 0;
    return control->columns[static_cast<size_t>(index)].width;
}

// Writes one cell. The column need not exist in the column list, so cells can be filled before the
// columns are inserted.
bool pltDIALOG::SetSubItemText(int id, int index, int column, const char* text)
{
    CONTROL* control = Find(id);
    if (!control || !control->HasItem(index) || column < 0)
        return false;
    CONTROL::ITEM& item = control->items[static_cast<size_t>(index)];
    if (column == 0) {
        item.text = text ? text : "";
        return true;
    }
    // Setting column 3 of an item without cells grows the vector to 3 and writes at index 2;
    // columns 1 and 2 read as empty.
    if (item.subTexts.size() < static_cast<size_t>(column))
        item.subTexts.resize(static_cast<size_t>(column));
    item.subTexts[static_cast<size_t>(column - 1)] = text ? text : "";
    return true;
}

std::string pltDIALOG::GetSubItemText(int id, int index, int column) const
{
    const CONTROL* control = Find(id);
    if (!control || !control->HasItem(index) || column < 0)
        return std::string();
    const CONTROL::ITEM& item = control->items[static_cast<size_t>(index)];
    if (column == 0)
        return item.text;
    // Cells are allocated as they are set, so a column beyond the stored ones is an empty cell,
    // not an error.
    if (static_cast<size_t>(column) > item.subTexts.size())
        return std::string();
    return item.subTexts[static_cast<size_t>(column - 1)];
}

bool pltDIALOG::SetFocusedItem(int id, int index)
{
    CONTROL* control = Find(id);
    if (!control || index < -1 || index >= static_cast<int>(control->items.size()))
        return false;
    control->focus = index;
    return true;
}

int pltDIALOG::GetFocusedItem(int id) const
{
    const CONTROL* control = Find(id);
    return control ? control->focus : -1;
}

// Sorts a list of indices first and moves the items afterwards. The compare function therefore
// gets positions from before the sort, and may look items up by them with GetItemData or
// GetSubItemText, as nothing has moved yet. It must not change the list. Items comparing as 0 keep
// their order.
bool pltDIALOG::SortItems(int id, const std::function<int(int a, int b)>& compare)
{
    CONTROL* control = Find(id);
    if (!control || !compare)
        return false;
    std::vector<int> order(control->items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&compare](int a, int b) { return compare(a, b) < 0; });
    std::vector<CONTROL::ITEM> sorted;
    sorted.reserve(order.size());
    int selection = -1, focus = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        int from = order[i];
        // The item at old position `from` lands at i, and selection and focus go with it: if the
        // order is 2, 0, 1 and item 0 was selected, the selection becomes 1.
        if (from == control->selection)
            selection = static_cast<int>(i);
        if (from == control->focus)
            focus = static_cast<int>(i);
        sorted.push_back(std::move(control->items[static_cast<size_t>(from)]));
    }
    control->items = std::move(sorted);
    control->selection = selection;
    control->focus = focus;
    return true;
}

pltDIALOG* pltDIALOG::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

// Destroys a direct child, with its own children; false when it is not in the list.
bool pltDIALOG::DestroyChild(pltDIALOG* child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() != child)
            continue;
        // Taken out of the list before it is destroyed, which happens on return. Its WM_DESTROY
        // handler thus sees a parent that no longer lists it, and may change that list without
        // disturbing an iterator in use here.
        std::unique_ptr<pltDIALOG> doomed = std::move(*it);
        m_children.erase(it);
        return true;
    }
    return false;
}

void pltPostDialogMessage(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (dialog)
        tQueue.push_back({dialog, message, wparam, lparam, nullptr});
}

void pltPostDialogTask(std::function<void()> task)
{
    // An empty function is dropped here, because the pump tells a task from a message by whether
    // the function is set.
    if (task)
        tQueue.push_back({nullptr, 0, 0, 0, std::move(task)});
}

// Runs the oldest entry and returns true, or returns false at once when nothing is queued; it does
// not wait.
bool pltPumpDialogMessage()
{
    if (tQueue.empty())
        return false;
    // Moved out and popped before it runs, because the handler may post, drop messages or pump
    // again, each of which changes the queue.
    QUEUED next = std::move(tQueue.front());
    tQueue.pop_front();
    if (next.task)
        next.task();
    else
        next.dialog->SendMessage(next.message, next.wparam, next.lparam);
    return true;
}

// Removes the messages queued for one dialog; null empties the whole queue of this thread, tasks
// included.
void pltDropDialogMessages(pltDIALOG* dialog)
{
    if (!dialog) {
        tQueue.clear();
        return;
    }
    tQueue.erase(std::remove_if(tQueue.begin(), tQueue.end(), [dialog](const QUEUED& q) { return q.dialog == dialog; }),
                 tQueue.end());
}

int pltQueuedDialogMessageCount() { return static_cast<int>(tQueue.size()); }

// A timer is known by its dialog and id together. Setting it again changes the interval and
// restarts the wait from now, without adding a second one.
void pltSetTimer(pltDIALOG* dialog, int id, int elapseMs)
{
    if (!dialog)
        return;
    // At least 1 ms, since a timer with no interval would stay due and pltAdvanceDialogTime would
    // loop without end.
    int elapse = std::max(1, elapseMs);
    for (TIMER& timer : tTimers)
        if (timer.dialog == dialog && timer.id == id) {
            timer.elapse = elapse;
            timer.due = tClock + elapse;
            return;
        }
    tTimers.push_back({dialog, id, elapse, tClock + elapse});
}

bool pltKillTimer(pltDIALOG* dialog, int id)
{
    auto found = std::find_if(tTimers.begin(), tTimers.end(),
                              [dialog, id](const TIMER& t) { return t.dialog == dialog && t.id == id; });
    if (found == tTimers.end())
        return false;
    tTimers.erase(found);
    return true;
}

bool pltHasTimer(const pltDIALOG* dialog, int id)
{
    return std::any_of(tTimers.begin(), tTimers.end(),
                       [dialog, id](const TIMER& t) { return t.dialog == dialog && t.id == id; });
}

// Moves the clock by ms and sends WM_TIMER directly, in order of due time, once per interval
// elapsed. From time 0 with timers of 10 and 25 ms, an advance of 30 fires at 10, 20, 25 and 30. A
// negative ms counts as 0.
void pltAdvanceDialogTime(int ms)
{
    const int64_t end = tClock + std::max(0, ms);
    for (;;) {
        // The earliest due timer (the first set among equals).
        auto next = tTimers.end();
        // Searched afresh in each round, because the procedure called below may add, restart or
        // kill timers.
        for (auto it = tTimers.begin(); it != tTimers.end(); ++it)
            if (it->due <= end && (next == tTimers.end() || it->due < next->due))
                next = it;
        if (next == tTimers.end())
            break;
        // During the call the clock shows the timer's due time, not the end, so a timer set by the
        // procedure counts from that moment and can still fire within this advance.
        tClock = std::max(tClock, next->due);
        // Copied out because the procedure may change tTimers, which would leave the iterator
        // invalid.
        pltDIALOG* dialog = next->dialog;
        int id = next->id;
        next->due += next->elapse;   // re-armed before the procedure may kill or restart it
        dialog->SendMessage(pltWM_TIMER, static_cast<uintptr_t>(id), 0);
    }
    tClock = end;
}

// Runs a dialog to its end and returns the result given to pltEndDialog, or -1 without a template.
// The dialog is a local object with an owner but no parent, so it is not among the owner's
// children and is destroyed, with its WM_DESTROY, when this function returns.
intptr_t pltRunModalDialog(int resourceId, pltDIALOG* owner, pltDIALOG_PROC proc, intptr_t param)
{
    if (!pltHasDialogTemplate(resourceId))
        return -1;
    // Marked modal before WM_INITDIALOG, so that the procedure may end it
    // there already.
    std::unique_ptr<pltDIALOG> dialog(new pltDIALOG(resourceId, nullptr, proc));
    for (const pltCONTROL_DESC& desc : Templates()[resourceId])
        dialog->AddControl(desc.id, desc.kind, desc.text, desc.rect);
    dialog->m_owner = owner;
    dialog->m_modal = true;
    dialog->SendMessage(pltWM_INITDIALOG, 0, param);
    dialog->Show(true);
    // Skipped when WM_INITDIALOG already ended the dialog. The hook runs before the loop and can
    // act on the dialog or post messages for the loop to handle.
    if (tModalHook && !dialog->m_modalEnded)
        tModalHook(dialog.get());
    // Pumps the thread's whole queue, so messages for other dialogs and tasks run here too. The
    // loop does not wait for input: once the queue is empty the run is over, with 0 if nobody
    // ended the dialog.
    while (!dialog->m_modalEnded && pltPumpDialogMessage()) {
    }
    return dialog->m_modalEnded ? dialog->m_modalResult : 0;
}

// Records the result and marks the dialog; it lives on until pltRunModalDialog returns. The first
// call wins: a second one gives false and leaves the result alone, as does a call on a dialog that
// is not modal.
bool pltEndDialog(pltDIALOG* dialog, intptr_t result)
{
    if (!dialog || !dialog->m_modal || dialog->m_modalEnded)
        return false;
    dialog->m_modalEnded = true;
    dialog->m_modalResult = result;
    return true;
}

// Returns the previous hook so that a caller can put it back; null removes the hook. It applies to
// the calling thread.
pltMODAL_HOOK pltSetModalDialogHook(pltMODAL_HOOK hook)
{
    pltMODAL_HOOK previous = tModalHook;
    tModalHook = hook;
    return previous;
}

namespace {
int gMessageBeeps = 0;
}   // namespace

// Makes no sound, but counts the call for pltGetMessageBeepCount to report.
void pltMessageBeep() { ++gMessageBeeps; }
int pltGetMessageBeepCount() { return gMessageBeeps; }
