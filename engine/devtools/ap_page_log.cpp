/*
 * Shows the log lines that pass the filters and lets the user change those filters, all through
 * one shared apLOG_STORE. List items carry ring slot numbers, and the text is fetched from the
 * store when a line is drawn, searched or copied. Handlers that change a filter call Refill(true),
 * while showing and painting call Refill(false), which leaves the list alone when the store has
 * nothing new to show. The excluder dialog edits the same store while it is open, and the page
 * catches up once it closes. File choosers and the clipboard are reached through the replaceable
 * gServices table.
 */
#include "engine/devtools/ap_page_log.h"

#include <cctype>
#include <string>
#include <vector>

#include "engine/devtools/ap_log_store.h"
#include "platform/plt_controls.h"
#include "platform/plt_dialog.h"

namespace {

// Colours are 0x00BBGGRR, the Windows COLORREF order, so red is the low byte.
constexpr uint32_t kRed = 0x000000FF;
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;

// Texts read from the page's edits: at most 511 characters, 255 for an
// excluder.
constexpr int kTextSize = 512;
constexpr int kExcluderTextSize = 256;

// Chooser flags: the file must exist, the working directory is kept.
constexpr uint32_t kFileMustExist = 0x1000;
constexpr uint32_t kNoChangeDir = 0x8;

const char* ChooseExportFile()
{
    return osChooseSaveFileOwned(nullptr, "Choose log ", "Log (*.slog)", "slog", nullptr, 0);
}

const char* ChooseImportFile()
{
    return osChooseOpenFileOwned(nullptr, "Choose log ", "Log (*.slog)", "*.slog", nullptr,
                                 kFileMustExist | kNoChangeDir);
}

constexpr apLOG_PAGE_SERVICES kPlatformServices = {&ChooseExportFile, &ChooseImportFile, &osCopyTextToClipboard};
apLOG_PAGE_SERVICES gServices = kPlatformServices;

// Case-insensitive substring test, folding as the C library's tolower.
bool ContainsNoCase(const std::string& text, const char* pattern)
{
    // An empty pattern would match any text, at start 0. Find() returns before it gets here with
    // one.
    const size_t length = std::char_traits<char>::length(pattern);
    if (length > text.size())
        return false;
    // The last start tried is size minus length: "CD" in "abcd" is tried at 0, 1 and 2 and matches
    // at 2.
    for (size_t start = 0; start + length <= text.size(); ++start) {
        size_t i = 0;
        // The casts are needed because tolower is undefined for negative values other than EOF,
        // which a plain char above 127 can give.
        while (i < length && std::tolower(static_cast<unsigned char>(text[start + i])) ==
                                 std::tolower(static_cast<unsigned char>(pattern[i])))
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

void RegisterTemplates()
{
    pltRegisterDialogTemplate(apLOG_PAGE_RESOURCE,
                              {
                                  {apLOG_LINES_ID, pltCONTROL_KIND::LIST, "", {7, 7, 380, 300}},
                                  {apLOG_CHANNELS_ID, pltCONTROL_KIND::LIST, "", {387, 7, 480, 180}},
                                  {apLOG_ALL_ON_ID, pltCONTROL_KIND::BUTTON, "+ All", {387, 184, 430, 198}},
                                  {apLOG_ALL_OFF_ID, pltCONTROL_KIND::BUTTON, "- All", {437, 184, 480, 198}},
                                  {apLOG_ANY_ID, pltCONTROL_KIND::RADIO, "Any", {387, 202, 430, 214}},
                                  {apLOG_EXACT_ID, pltCONTROL_KIND::RADIO, "Exact", {437, 202, 480, 214}},
                                  {apLOG_FIND_TEXT_ID, pltCONTROL_KIND::EDIT, "", {7, 306, 150, 320}},
                                  {apLOG_FIND_ID, pltCONTROL_KIND::BUTTON, "Find", {155, 306, 195, 320}},
                                  {apLOG_COPY_ID, pltCONTROL_KIND::BUTTON, "Copy", {200, 306, 240, 320}},
                                  {apLOG_CLEAR_ID, pltCONTROL_KIND::BUTTON, "Clear", {245, 306, 285, 320}},
                                  {apLOG_EXPORT_ID, pltCONTROL_KIND::BUTTON, "Export", {290, 306, 330, 320}},
                                  {apLOG_IMPORT_ID, pltCONTROL_KIND::BUTTON, "Import", {335, 306, 375, 320}},
                                  {apLOG_EXCLUDERS_ID, pltCONTROL_KIND::BUTTON, "Excluders", {387, 220, 480, 234}},
                                  {-1, pltCONTROL_KIND::STATIC, "Substring filter", {387, 240, 480, 250}},
                                  {apLOG_SUBSTRING_ID, pltCONTROL_KIND::EDIT, "", {387, 252, 480, 266}},
                                  {apLOG_UPDATE_ID, pltCONTROL_KIND::BUTTON, "Update", {387, 270, 480, 284}},
                              });
    // This dialog uses the numbers 1195 to 1197 again for its own controls, so an id has a meaning
    // only together with its dialog. Ids of one dialog must not be passed to the other.
    pltRegisterDialogTemplate(apLOG_EXCLUDERS_RESOURCE,
                              {
                                  {apLOG_EXCLUDER_TEXT_ID, pltCONTROL_KIND::EDIT, "", {7, 7, 150, 21}},
                                  {apLOG_EXCLUDER_ADD_ID, pltCONTROL_KIND::BUTTON, "Add", {155, 7, 195, 21}},
                                  {apLOG_EXCLUDER_REMOVE_ID, pltCONTROL_KIND::BUTTON, "Remove", {200, 7, 240, 21}},
                                  {apLOG_EXCLUDER_LIST_ID, pltCONTROL_KIND::LIST, "", {7, 26, 240, 200}},
                              });
}

// Adds the items in the store's order, so that a list index is also the excluder's index.
// RemoveExcluder and ToggleExcluder are called with that index, so sorting or skipping items here
// would make them act on the wrong excluder. Callers that want a selection afterwards must set it
// again.
void FillExcluderList(pltDIALOG* dialog, const apLOG_STORE& store)
{
    dialog->ClearItems(apLOG_EXCLUDER_LIST_ID);
    for (const apLOG_EXCLUDER& excluder : store.GetExcluders())
        dialog->AddItem(apLOG_EXCLUDER_LIST_ID,
                        ((excluder.enabled ? "[*]" : "[  ]") + std::string(excluder.text.CStr())).c_str());
}

// The procedure of dialog 123 "Log excluders"; the store comes in the
// WM_INITDIALOG lparam.
intptr_t ExcludersProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // The store pointer has to be saved before it is read back below, as later messages bring
    // another lparam. A message that finds no store is answered with 0, meaning not handled.
    if (message == pltWM_INITDIALOG)
        dialog->SetUserData(lparam);
    auto* store = reinterpret_cast<apLOG_STORE*>(dialog->GetUserData());
    if (!store)
        return 0;
    switch (message) {
    case pltWM_INITDIALOG: FillExcluderList(dialog, *store); return 1;
    case pltWM_CLOSE: pltEndDialog(dialog, 0); return 1;
    case pltWM_COMMAND: break;
    default: return 0;
    }
    // A WM_COMMAND wparam holds the control id in its low word and the notification code in its
    // high word.
    const int id = pltLowWord(wparam);
    const int code = pltHighWord(wparam);
    if (id == apLOG_EXCLUDER_ADD_ID && code == pltBN_CLICKED) {
        char text[kExcluderTextSize] = {};
        dialog->GetItemText(apLOG_EXCLUDER_TEXT_ID, text, sizeof text);
        if (text[0]) {
            store->AddExcluder(text);
            FillExcluderList(dialog, *store);
        }
    } else if (id == apLOG_EXCLUDER_REMOVE_ID && code == pltBN_CLICKED) {
        int index = dialog->GetSelection(apLOG_EXCLUDER_LIST_ID);
        if (index >= 0) {
            store->RemoveExcluder(index);
            FillExcluderList(dialog, *store);
            const int count = dialog->GetItemCount(apLOG_EXCLUDER_LIST_ID);
            // The selection stays at the same index, which now holds the following excluder, so
            // repeated clicks remove one after another. With three excluders, removing index 2
            // leaves a count of 2 and selects 1; removing the sole excluder gives -1 and selects
            // nothing.
            if (index >= count)
                index = count - 1;
            if (index >= 0)
                dialog->SetSelection(apLOG_EXCLUDER_LIST_ID, index);
        }
    } else if (id == apLOG_EXCLUDER_LIST_ID && code == pltLBN_DBLCLK) {
        const int index = dialog->GetSelection(apLOG_EXCLUDER_LIST_ID);
        if (index >= 0) {
            store->ToggleExcluder(index);
            FillExcluderList(dialog, *store);
            // Refilling replaced the items, so the toggled one is selected again for the next
            // double click.
            dialog->SetSelection(apLOG_EXCLUDER_LIST_ID, index);
        }
    }
    return 0;
}

}   // namespace

// The table is copied, so the caller's struct may go away after the call, but the functions it
// points to must stay callable.
void apSetLogPageServices(const apLOG_PAGE_SERVICES* services) { gServices = services ? *services : kPlatformServices; }

void apRebuildLogChannelList(pltDIALOG* page, const apLOG_STORE& store)
{
    if (!page || !page->HasControl(apLOG_CHANNELS_ID))
        return;
    // The list stays hidden while its items are replaced, so the half-filled states do not show.
    page->ShowControl(apLOG_CHANNELS_ID, false);
    // Scroll position and selection must be read before ClearItems, which loses both.
    const int top = page->GetTopIndex(apLOG_CHANNELS_ID);
    const int selection = page->GetSelection(apLOG_CHANNELS_ID);
    page->ClearItems(apLOG_CHANNELS_ID);
    // The channel's bit goes into the item data because OnCommand hands that to ToggleChannel; the
    // item's place in the list plays no part there.
    for (const apLOG_CHANNEL_INFO& channel : store.GetChannels())
        page->AddItem(apLOG_CHANNELS_ID, ((channel.shown ? "[*] " : "[  ] ") + channel.name).c_str(), channel.bit);
    if (top > 0)
        page->SetTopIndex(apLOG_CHANNELS_ID, top);
    if (selection >= 0)
        page->SetSelection(apLOG_CHANNELS_ID, selection);
    page->ShowControl(apLOG_CHANNELS_ID, true);
}

// The page keeps a reference to the store, so the store must outlive it.
apPAGE_LOG::apPAGE_LOG(apLOG_STORE& store) : apOPTIONS_PAGE(apLOG_PAGE_RESOURCE), m_store(store)
{
    RegisterTemplates();
}

int apPAGE_LOG::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return 0;
    switch (message) {
    case pltWM_INITDIALOG:
        Refill(false);
        dialog->CheckRadio(apLOG_ANY_ID, apLOG_EXACT_ID, m_store.GetMatchAll() ? apLOG_EXACT_ID : apLOG_ANY_ID);
        SetExcludersCaption();
        return 1;
    case pltWM_USER:
        // Channels are rebuilt here when the store reports a change, since the list is otherwise
        // rebuilt just by the page's own channel commands.
        if (m_store.TakeChannelsChanged())
            apRebuildLogChannelList(dialog, m_store);
        Refill(false);
        return 0;
    case pltWM_PAINT: Refill(false); return 0;
    case pltWM_DRAWITEM: {
        auto* item = reinterpret_cast<pltDRAW_ITEM*>(lparam);
        // For WM_DRAWITEM the wparam is the control's id; items of other controls are left to the
        // default handling by returning 0.
        if (int(wparam) != apLOG_LINES_ID || !item)
            return 0;
        DrawLine(*item);
        return 1;
    }
    case pltWM_COMMAND: OnCommand(pltLowWord(wparam), pltHighWord(wparam)); return 0;
    default: return 0;
    }
}

// Handles the channel list and "Update" before the click test: the list sends its own notification
// codes, which that test would drop, and "Update" acts on any code. The buttons and radios below
// it need a real click. The window must exist, which HandleMessage has checked.
void apPAGE_LOG::OnCommand(int id, int code)
{
    pltDIALOG* dialog = GetWindow();
    if (id == apLOG_CHANNELS_ID) {
        if (code != pltLBN_SELCHANGE)
            return;
        const int selection = dialog->GetSelection(apLOG_CHANNELS_ID);
        // With no selection, or when the store returns false for the toggle, both lists stay as
        // they are.
        if (selection >= 0 && m_store.ToggleChannel(int(dialog->GetItemData(apLOG_CHANNELS_ID, selection)))) {
            apRebuildLogChannelList(dialog, m_store);
            Refill(true);
        }
        return;
    }
    if (id == apLOG_UPDATE_ID) {
        char text[kTextSize] = {};
        dialog->GetItemText(apLOG_SUBSTRING_ID, text, sizeof text);
        m_store.SetSubstringFilter(text);
        Refill(true);
        return;
    }
    if (code != pltBN_CLICKED)
        return;
    switch (id) {
    case apLOG_ANY_ID:
    case apLOG_EXACT_ID:
        // The setter's result decides whether the lines are collected again, so a click that it
        // answers with false costs no refill.
        if (m_store.SetMatchAll(id == apLOG_EXACT_ID ? 1 : 0))
            Refill(true);
        break;
    case apLOG_ALL_ON_ID:
    case apLOG_ALL_OFF_ID:
        if (m_store.SetAllChannelsShown(id == apLOG_ALL_ON_ID ? 1 : 0)) {
            apRebuildLogChannelList(dialog, m_store);
            Refill(true);
        }
        break;
    case apLOG_FIND_ID: Find(); break;
    case apLOG_COPY_ID: Copy(); break;
    case apLOG_CLEAR_ID:
        m_store.Clear();
        // The list is emptied directly, without a Refill, so no item is left holding a slot of the
        // cleared ring.
        dialog->ClearItems(apLOG_LINES_ID);
        break;
    case apLOG_EXPORT_ID:
        if (const char* file = gServices.chooseExportFile())
            m_store.SaveLog(file);
        break;
    case apLOG_IMPORT_ID:
        if (const char* file = gServices.chooseImportFile()) {
            m_store.LoadLog(file);
            // This refill is not forced, unlike those after a filter change: the store decides
            // through CollectShown whether the list is rebuilt.
            Refill(false);
        }
        break;
    case apLOG_EXCLUDERS_ID:
        // The call returns when the dialog is closed. Any number of excluders may have changed by
        // then, so one forced refill and a new caption cover all the edits.
        pltRunModalDialog(apLOG_EXCLUDERS_RESOURCE, dialog, &ExcludersProc, reinterpret_cast<intptr_t>(&m_store));
        Refill(true);
        SetExcludersCaption();
        break;
    default: break;
    }
}

// Makes item k of the list hold slots[k], reusing the items that are there instead of clearing the
// list. Without a window it does nothing, so it may be called at any time.
void apPAGE_LOG::Refill(bool force)
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return;
    std::vector<int> slots;
    // WM_PAINT also leads here, and changing the list can cause further painting, so the call must
    // end early when the store has nothing new.
    if (!m_store.CollectShown(force, slots))
        return;
    if (slots.empty()) {
        dialog->ClearItems(apLOG_LINES_ID);
        return;
    }
    // Items keep their place and only take new slots; surplus items go from
    // the end.
    dialog->ShowControl(apLOG_LINES_ID, false);
    const int wanted = int(slots.size());
    int count = dialog->GetItemCount(apLOG_LINES_ID);
    // The pre-decrement deletes the last item and leaves count equal to the items that remain,
    // which the loop below relies on. With 5 items and 3 wanted, items 4 and 3 go; with 3 items
    // and 5 wanted, nothing goes and two are added below.
    while (count > wanted)
        dialog->DeleteItem(apLOG_LINES_ID, --count);
    for (int k = 0; k < wanted; ++k) {
        if (k < count)
            dialog->SetItemData(apLOG_LINES_ID, k, slots[size_t(k)]);
        else
            dialog->AddItem(apLOG_LINES_ID, "", slots[size_t(k)]);
    }
    dialog->ShowControl(apLOG_LINES_ID, true);
}

// Fills in brush, colour and text for one list item. The item is left untouched when its slot has
// no line.
void apPAGE_LOG::DrawLine(pltDRAW_ITEM& item) const
{
    std::string text;
    bool isError = false;
    // The range is checked before the item data is narrowed to int for GetLine.
    if (item.itemData < 0 || item.itemData >= apLOG_RING_CAPACITY ||
        !m_store.GetLine(int(item.itemData), text, isError))
        return;
    // Windows takes a system colour index plus one where a brush is expected, so that index 0 does
    // not look like a null brush.
    if (item.selected)
        item.fillBrush = pltCOLOR_BACKGROUND + 1;
    // Error red wins over the selection's white, so a selected error line can still be told apart.
    item.textColor = isError ? kRed : item.selected ? kWhite : kBlack;
    item.text = text;
}

// Selects the matching lines, deselects the others, and scrolls to the first match below the top
// item. With top at 10 and matches at 4, 10 and 25, all three are selected and 25 becomes the top,
// so another click looks below 25. The search does not wrap: without a match further down the list
// keeps its position.
void apPAGE_LOG::Find()
{
    pltDIALOG* dialog = GetWindow();
    char pattern[kTextSize] = {};
    dialog->GetItemText(apLOG_FIND_TEXT_ID, pattern, sizeof pattern);
    if (!pattern[0])
        return;
    dialog->ShowControl(apLOG_LINES_ID, false);
    const int top = dialog->GetTopIndex(apLOG_LINES_ID);
    const int count = dialog->GetItemCount(apLOG_LINES_ID);
    int firstBelowTop = -1;
    std::string text;
    for (int i = 0; i < count; ++i) {
        bool isError = false;
        // When GetLine fails the text is not searched, so a leftover from the previous item cannot
        // match.
        const bool match = m_store.GetLine(int(dialog->GetItemData(apLOG_LINES_ID, i)), text, isError) &&
                           ContainsNoCase(text, pattern);
        // Touches just the items whose selection state has to change.
        if (dialog->IsItemSelected(apLOG_LINES_ID, i) != match)
            dialog->SetItemSelected(apLOG_LINES_ID, i, match);
        if (match && i > top && firstBelowTop < 0)
            firstBelowTop = i;
    }
    if (firstBelowTop >= 0)
        dialog->SetTopIndex(apLOG_LINES_ID, firstBelowTop);
    dialog->ShowControl(apLOG_LINES_ID, true);
}

// Joins the selected lines in list order, each ended by a Windows line break, the last one too.
void apPAGE_LOG::Copy()
{
    pltDIALOG* dialog = GetWindow();
    const int count = dialog->GetItemCount(apLOG_LINES_ID);
    std::string joined;
    std::string text;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (!dialog->IsItemSelected(apLOG_LINES_ID, i))
            continue;
        any = true;
        bool isError = false;
        // A selected item whose line cannot be fetched still adds an empty line.
        if (m_store.GetLine(int(dialog->GetItemData(apLOG_LINES_ID, i)), text, isError))
            joined += text;
        joined += "\r\n";
    }
    // With nothing selected the clipboard keeps its content. If the clipboard refuses the text,
    // the selection stays, so the user can try again.
    if (!any || !gServices.setClipboardText(joined.c_str()))
        return;
    for (int i = 0; i < count; ++i)
        if (dialog->IsItemSelected(apLOG_LINES_ID, i))
            dialog->SetItemSelected(apLOG_LINES_ID, i, false);
}

// Counts the enabled excluders, not all: three with one switched off give "Excluders (2)". The
// window must exist, as it is not checked here.
void apPAGE_LOG::SetExcludersCaption()
{
    const std::string caption = "Excluders (" + std::to_string(m_store.GetEnabledExcluderCount()) + ")";
    GetWindow()->SetItemText(apLOG_EXCLUDERS_ID, caption.c_str());
}
