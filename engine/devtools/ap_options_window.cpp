/*
 * Builds the tabbed developer options window, runs it as a modal loop and carries its result back
 * to the game. Create fills the page slots, sets up the log store and then makes the dialog, whose
 * WM_INITDIALOG turns each slot into a tab and a child dialog. RunModal shows the window, has the
 * pages reload, and pumps messages until a button sets a state flag. The slot array links all of
 * this: the add calls fill it, the message handlers walk it and ReleasePages empties it. Log lines
 * come in through a hook that finds the window by an atomic global pointer.
 */
#include "engine/devtools/ap_options_window.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/ap_error_output.h"
#include "engine/devtools/ap_options_page.h"
#include "engine/devtools/ap_page_log.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "engine/sound/snd_system.h"
#include "engine/ssl/ssl_system.h"
#include "engine/video/vid_settings.h"
#include "platform/plt_controls.h"
#include "platform/plt_dialog.h"
#include "platform/plt_window.h"

namespace {

// Read by the log output hook on any thread.
std::atomic<apOPTIONS_WINDOW*> gWindow{nullptr};
apQUALITY_CHECK gQualityCheck = nullptr;

// The script run time's lines while the window exists: to the debug output,
// as before the window was made.
void ScriptLogLine(int, const char* text, int) { osDebugPrint((std::string(text ? text : "") + "\n").c_str()); }

// The engine's log lines go to the Log page while the window exists.
void LogOutputHook(const char* text)
{
    // One load serves both the test and the call, so a change of the global between them cannot
    // put a null pointer in the call.
    if (apOPTIONS_WINDOW* window = gWindow.load())
        window->AddLine(text);
}

// The engine's error texts go to stderr and are shown in an error box.
void ErrorOutputHook(const char* text)
{
    apPrintErrorText(text);
    osMsgErrorText(text ? text : "");
}

// "debug.ini" is optional: one that is nowhere is no error. One that is
// there but cannot be read or parsed is said on the error output, from the
// first line of the loader's report ("debug.ini(LINE): MESSAGE" for a fault
// in the file itself); the window then runs on its defaults.
void ReportDebugIni(const psLOADER& loader)
{
    const char* report = loader.GetError().CStr();
    // An empty report or one that starts with the 15 characters of "Can't open file" is the quiet
    // case.
    if (!*report || std::strncmp(report, "Can't open file", 15) == 0)
        return;
    const char* end = std::strchr(report, '\n');
    std::string first(report, end ? static_cast<size_t>(end - report) : std::strlen(report));
    int line = 0;
    int used = 0;
    if (std::sscanf(first.c_str(), " (%d) : %n", &line, &used) == 1 && used > 0)
        osErrorOutput("debug.ini(%d): %s; the developer options use their defaults\n", line, first.c_str() + used);
    else
        osErrorOutput("debug.ini: %s; the developer options use their defaults\n", first.c_str());
}

// The options dialog's own controls.
constexpr int kContinueId = pltIDOK;
constexpr int kExitId = pltIDCANCEL;

// Sent to the game window when the options window closes.
constexpr uint32_t kOptionsClosedMessage = pltWM_USER + 1;

}   // namespace

apOPTIONS_WINDOW* apGetOptionsWindow() { return gWindow.load(); }
// Create installs the log hook but does not set this pointer, so log lines reach the window only
// after this call.
void apSetOptionsWindow(apOPTIONS_WINDOW* window) { gWindow.store(window); }

// Create is the one reader, so a check set later waits for the next Create. Null selects
// vidApplyQuality.
void apSetOptionsQualityCheck(apQUALITY_CHECK check) { gQualityCheck = check; }

void apRegisterOptionsDialog()
{
    pltRegisterDialogTemplate(apOPTIONS_DIALOG_ID,
                              {
                                  {apOPTIONS_TAB_ID, pltCONTROL_KIND::TAB, "Tab1", {7, 7, 492, 360}},
                                  {apOPTIONS_SHOW_BOX_ID,
                                   pltCONTROL_KIND::CHECK_BOX,
                                   "Show this dialog when the 'Shift' key pressed",
                                   {7, 368, 250, 380}},
                                  {kContinueId, pltCONTROL_KIND::BUTTON, "Continue", {330, 366, 405, 384}},
                                  {kExitId, pltCONTROL_KIND::BUTTON, "Exit", {415, 366, 490, 384}},
                              });
}

apOPTIONS_WINDOW::apOPTIONS_WINDOW() = default;

apOPTIONS_WINDOW::~apOPTIONS_WINDOW()
{
    // The log hook stops reaching this window before its store goes.
    apOPTIONS_WINDOW* self = this;
    // Clears the global only if it still points to this window; another window stored there since
    // then stays registered.
    gWindow.compare_exchange_strong(self, nullptr);
    ReleasePages();
}

int apOPTIONS_WINDOW::GetStateFlags() const
{
    // The channel bit is worked out from the log store at each call and is not kept in
    // m_stateFlags.
    return m_stateFlags | (m_logStore.HasChannelsChanged() ? apOPTIONS_CHANNELS_CHANGED : 0);
}

void apOPTIONS_WINDOW::ReleasePages()
{
    // The dialog goes first: its pages get WM_DESTROY while their objects
    // still exist.
    pltDestroyDialog(m_dialog);
    m_dialog = nullptr;
    for (int i = 0; i < m_pageCount; ++i) {
        // Object pages are owned by their slot. Template slots hold only a procedure and a
        // resource id, so there is nothing to delete.
        if (m_slots[i].isTemplate == 0)
            delete m_slots[i].page;
        m_slots[i] = apOPTIONS_PAGE_SLOT{};
    }
    m_pageCount = 0;
    m_logPageIndex = -1;
}

int apOPTIONS_WINDOW::IsPageEnabled(int) { return 1; }

// Takes ownership of page in every case: a page that is refused, for instance because the slots
// are full, is deleted at once, and the caller must not use it again.
void apOPTIONS_WINDOW::AddObjectPage(int kind, const char* title, apOPTIONS_PAGE* page)
{
    if (!page)
        return;
    if (!IsPageEnabled(kind) || m_pageCount >= apOPTIONS_MAX_PAGES) {
        delete page;
        return;
    }
    apOPTIONS_PAGE_SLOT& slot = m_slots[m_pageCount++];
    slot.kind = kind;
    slot.isTemplate = 0;
    slot.page = page;
    slot.title = title;
}

void apOPTIONS_WINDOW::AddTemplatePage(int kind, int resourceId, const char* title, apOPTIONS_PAGE_PROC proc)
{
    if (!IsPageEnabled(kind) || m_pageCount >= apOPTIONS_MAX_PAGES)
        return;
    apOPTIONS_PAGE_SLOT& slot = m_slots[m_pageCount++];
    slot.kind = kind;
    slot.resourceId = resourceId;
    slot.isTemplate = 1;
    slot.proc = proc;
    slot.title = title;
}

int apOPTIONS_WINDOW::FindPage(int kind) const
{
    for (int i = 0; i < m_pageCount; ++i)
        if (m_slots[i].kind == kind)
            return i;
    // Callers test for -1 before they index the slots.
    return -1;
}

void apOPTIONS_WINDOW::SelectPageByKind(int kind)
{
    const int index = FindPage(kind);
    if (index >= 0)
        SelectPage(index);
}

void apOPTIONS_WINDOW::SelectPage(int index)
{
    // Exactly the page at index stays visible; an index outside the slots, such as -1, hides them
    // all.
    for (int i = 0; i < m_pageCount; ++i)
        if (m_slots[i].window)
            m_slots[i].window->Show(i == index);
    if (m_dialog)
        m_dialog->SetSelection(apOPTIONS_TAB_ID, index);
}

int apOPTIONS_WINDOW::Create()
{
    // A second start of the video layer builds the window afresh.
    ReleasePages();
    // Slots must be filled before the dialog is made, because OnInitDialog builds the tabs from
    // them.
    apAddOptionsPages(*this);
    OnPagesAdded();
    m_firstShow = 1;

    osSetLogOutputHook(&LogOutputHook);
    osSetErrorOutputHook(&ErrorOutputHook);
    sslSetLogCallback(&ScriptLogLine);

    (gQualityCheck ? gQualityCheck : &vidApplyQuality)(0);

    if (psLOADER* loader = psLOADER::Get()) {
        m_debug = loader->LoadFile("debug.ini", "debug", "loading controls map");
        if (m_debug.IsNull())
            ReportDebugIni(*loader);
    }

    // ReleasePages reset the index to -1. It and the log store must be ready before the dialog is
    // created, since OnInitDialog fills the channel list from both.
    m_logPageIndex = FindPage(apPAGE_KIND_LOG);
    m_logStore.SetAcceptLines(m_logPageIndex >= 0);
    m_logStore.ReadSettings(m_debug);
    m_logStore.ChannelBit("Unknown");
    m_logStore.SetErrorBit(m_logStore.ChannelBit("Error"));
    m_logStore.ChannelBit("Dbgout");

    apRegisterOptionsDialog();
    // WndProc receives this pointer as the WM_INITDIALOG lparam. m_dialog is assigned only when
    // Create returns, so OnInitDialog has to work with its own dialog argument.
    m_dialog = pltDIALOG::Create(apOPTIONS_DIALOG_ID, nullptr, &WndProc, reinterpret_cast<intptr_t>(this));
    if (!m_dialog) {
        osMsgErrorText("CreateWindowEx(main dialog): fail");
        return 0;
    }
    return 1;
}

int apOPTIONS_WINDOW::RunModal()
{
    apSetState(APP_DEV_WINDOW);
    if (snd::SYSTEM* sound = snd::GetSystem())
        sound->Mute(true);

    pltWINDOW* game = gsGetMainWindow();
    if (m_dialog)
        m_dialog->Show(true);
    if (game)
        pltShowWindow(game, SW_HIDE);

    // WM_USER makes every object page reload its controls, so each run starts from the current
    // configuration values.
    for (int i = 0; i < m_pageCount; ++i)
        if (m_slots[i].window)
            m_slots[i].window->SendMessage(pltWM_USER, 0, 0);

    // Only the first run after Create picks the first tab; later runs keep the tab that was last
    // selected.
    if (m_firstShow) {
        SelectPage(0);
        m_firstShow = 0;
    }

    // Flags left from the previous run would end the loop before it handled a message.
    m_stateFlags &= ~(apOPTIONS_CONTINUE | apOPTIONS_EXIT);
    // The loop also ends when the pump returns false. With no button pressed the result is then 0,
    // the same as for Exit.
    while ((m_stateFlags & (apOPTIONS_CONTINUE | apOPTIONS_EXIT)) == 0 && pltPumpDialogMessage()) {
    }

    const int result = m_stateFlags & apOPTIONS_CONTINUE;
    // Only Continue brings the game window back and saves to file. After Exit the new values are
    // in the configuration objects, but nothing here saves them.
    if (result) {
        if (game)
            pltShowWindow(game, SW_SHOW);
        if (m_dialog)
            m_dialog->Show(false);
        apConfigSaveGlobal();
        apSaveOptionsUserConfig();
    }

    apClearState(APP_DEV_WINDOW);
    if (game)
        pltPostMessage(game, kOptionsClosedMessage, 0, 0);
    return result;
}

intptr_t apOPTIONS_WINDOW::WndProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == pltWM_INITDIALOG)
        dialog->SetUserData(lparam);
    // User data is null until WM_INITDIALOG has stored the window, so earlier messages return 0.
    auto* window = reinterpret_cast<apOPTIONS_WINDOW*>(dialog->GetUserData());
    return window ? window->OnMessage(dialog, message, wparam, lparam) : 0;
}

intptr_t apOPTIONS_WINDOW::OnMessage(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case pltWM_INITDIALOG: OnInitDialog(dialog); return 1;
    case pltWM_SIZE: {
        const pltDLG_RECT area = pltTabDisplayRect(dialog->GetControlRect(apOPTIONS_TAB_ID));
        for (int i = 0; i < m_pageCount; ++i)
            if (m_slots[i].window)
                m_slots[i].window->Move(area);
        return 0;
    }
    case pltWM_NOTIFY: {
        const auto* notify = reinterpret_cast<const pltNOTIFY*>(lparam);
        // At this notification the tab control has already switched, so GetSelection returns the
        // new tab.
        if (notify && notify->controlId == apOPTIONS_TAB_ID && notify->code == pltTCN_SELCHANGE)
            SelectPage(dialog->GetSelection(apOPTIONS_TAB_ID));
        return 0;
    }
    case pltWM_COMMAND: {
        const int command = pltLowWord(wparam);
        if (command == kContinueId || command == kExitId)
            OnButton(dialog, command, lparam);
        return 0;
    }
    default: return 0;
    }
}

void apOPTIONS_WINDOW::OnInitDialog(pltDIALOG* dialog)
{
    for (int i = 0; i < m_pageCount; ++i) {
        apOPTIONS_PAGE_SLOT& slot = m_slots[i];
        // A slot with nothing to show gets no tab and keeps a null window, which is why the other
        // loops test window first.
        if (slot.isTemplate ? slot.proc == nullptr : slot.page == nullptr)
            continue;
        // The tab position doubles as the slot index: SelectPage and OnButton use the tab
        // selection directly on m_slots.
        dialog->InsertItem(apOPTIONS_TAB_ID, i, slot.title);
        if (slot.isTemplate)
            slot.window = pltDIALOG::Create(slot.resourceId, dialog, slot.proc, 0);
        else
            slot.window = pltDIALOG::Create(slot.page->GetResourceId(), dialog, &apOptionsPageProc,
                                            reinterpret_cast<intptr_t>(slot.page));
    }
    // Has to follow the loop, which creates the Log page's window.
    if (m_logPageIndex >= 0)
        apRebuildLogChannelList(m_slots[m_logPageIndex].window, m_logStore);
    int show = 0;
    const apCONFIG* config = apConfigGetGlobal();
    // The box is ticked only when the key exists and is not zero.
    dialog->SetCheck(apOPTIONS_SHOW_BOX_ID, config && config->GetInt("Video", "VIDEO_Show", show) && show != 0);
}

void apOPTIONS_WINDOW::OnButton(pltDIALOG* dialog, int command, intptr_t lparam)
{
    apConfigSetInt("Video", "VIDEO_Show", dialog->GetCheck(apOPTIONS_SHOW_BOX_ID) == 1 ? 1 : 0);

    const int selected = dialog->GetSelection(apOPTIONS_TAB_ID);
    // True unless the Load/Save page was selected. The range tests come first, so a selection of
    // -1 counts as another page and never indexes the slots.
    m_leftOtherPage = selected < 0 || selected >= m_pageCount || m_slots[selected].kind != apPAGE_KIND_LOAD_SAVE;

    // Both buttons send IDOK, so pages store their controls on Exit as well.
    for (int i = 0; i < m_pageCount; ++i)
        if (m_slots[i].window)
            m_slots[i].window->SendMessage(pltWM_COMMAND, pltIDOK, lparam);

    // The button id is used directly as a flag, so pltIDOK and pltIDCANCEL must equal
    // apOPTIONS_CONTINUE and apOPTIONS_EXIT. It is set last because it ends RunModal's loop, and
    // the pages must have stored their values by then.
    m_stateFlags |= command;
}
