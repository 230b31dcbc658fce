// The developer options window object.
//
// One instance, created with the other singletons before start-up and
// reached through apGetOptionsWindow. Create runs at the video start: it
// registers the pages (up to 20, in tab order, apAddOptionsPages), installs
// the script log handler, runs the first-start quality check, reads
// "debug.ini" and builds the options dialog hidden. The
// dialog is shown only by RunModal (Shift+Esc), which the game's hot-key
// switch keeps off; the configuration that ships never shows it.
//
// The dialog (resource 113) has a tab control with one tab per page, the
// "Show this dialog" box mirroring "Video.VIDEO_Show", and Continue and
// Exit. Both buttons apply every page (each page's bindings are saved and
// its OnApply runs); Continue lets the game go on, Exit makes RunModal
// answer 0 so that the game quits.
//
// Dialogs are the headless control model of platform/plt_controls.h; the
// message loop of RunModal is that model's queue, and a queue that runs dry
// ends the loop as a closed message source would.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/devtools/ap_log_store.h"
#include "engine/ps/ps_section.h"

class apOPTIONS_PAGE;
class pltDIALOG;

using apOPTIONS_PAGE_PROC = intptr_t (*)(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Resource and control ids of the options dialog.
enum : int {
    apOPTIONS_DIALOG_ID = 113,
    apOPTIONS_TAB_ID = 1028,
    apOPTIONS_SHOW_BOX_ID = 1003,
    apOPTIONS_MAX_PAGES = 20,
};

// Page kinds, in tab order (3, 5, 6 and 10 are not used).
enum : int {
    apPAGE_KIND_LOAD_SAVE = 0,
    apPAGE_KIND_VIDEO = 1,
    apPAGE_KIND_SOUND = 2,
    apPAGE_KIND_SCALE = 4,
    apPAGE_KIND_AI = 7,
    apPAGE_KIND_LOG = 8,
    apPAGE_KIND_MP = 9,
    apPAGE_KIND_ANIM = 11,
    apPAGE_KIND_STATS = 12,
};

// State flag bits of the window.
enum : int {
    apOPTIONS_CONTINUE = 1,
    apOPTIONS_EXIT = 2,
    apOPTIONS_CHANNELS_CHANGED = 4,
};

struct apOPTIONS_PAGE_SLOT {
    int kind = -1;                        // -1 free
    int resourceId = 0;                   // template pages
    int isTemplate = 1;                   // 1 template page, 0 page object
    apOPTIONS_PAGE_PROC proc = nullptr;   // template pages
    apOPTIONS_PAGE* page = nullptr;       // page objects (owned)
    const char* title = nullptr;
    pltDIALOG* window = nullptr;   // the page's child dialog
};

class apOPTIONS_WINDOW {
public:
    apOPTIONS_WINDOW();
    apOPTIONS_WINDOW(const apOPTIONS_WINDOW&) = delete;
    apOPTIONS_WINDOW& operator=(const apOPTIONS_WINDOW&) = delete;
    // Destroys the dialog and every page object.
    virtual ~apOPTIONS_WINDOW();

    // Registers the pages and builds the hidden dialog; 1 success, 0 when
    // the dialog cannot be made (an error box says
    // "CreateWindowEx(main dialog): fail"). A second call first releases
    // the pages and the dialog of the first.
    virtual int Create();
    // Nothing; the video shutdown calls it.
    virtual void Close() {}
    // Called by Create once the pages are registered; nothing here.
    virtual void OnPagesAdded() {}
    virtual int IsPageEnabled(int kind);

    // Shows the dialog (hiding the game window), sends WM_USER to every
    // page so that each reloads its controls, selects page 0 on the first
    // run, and runs the message loop until Continue or Exit (or the loop
    // ends). Continue shows the game window again, hides the dialog and
    // saves the global configuration and the user's options. 1 on
    // Continue, 0 otherwise.
    int RunModal();

    // Fill the next slot when the kind is enabled and a slot is free; the
    // window takes ownership of `page` (deleted here when not added). A
    // page added after Create has no child dialog.
    void AddObjectPage(int kind, const char* title, apOPTIONS_PAGE* page);
    void AddTemplatePage(int kind, int resourceId, const char* title, apOPTIONS_PAGE_PROC proc);
    int FindPage(int kind) const;
    void SelectPageByKind(int kind);
    // Shows the slot's page, hides the others and selects its tab.
    void SelectPage(int index);

    int GetPageCount() const { return m_pageCount; }
    const apOPTIONS_PAGE_SLOT& GetSlot(int index) const { return m_slots[index]; }
    pltDIALOG* GetDialog() const { return m_dialog; }
    // The state flags; apOPTIONS_CHANNELS_CHANGED while the log store has
    // channels the Log page has not listed yet.
    int GetStateFlags() const;
    int GetLogPageIndex() const { return m_logPageIndex; }
    int GetFirstShow() const { return m_firstShow; }
    const psSECTION& GetDebugSection() const { return m_debug; }
    // Whether the page of the selected tab had a kind other than 0 when
    // Continue or Exit was last pressed (read by the Load/Save page).
    bool GetLeftOtherPage() const { return m_leftOtherPage; }

    // The Log page's lines and filters. Create reads their settings from
    // section "log" of "debug.ini" and registers the channels "Unknown",
    // "Error" (drawn red) and "Dbgout" (bits 0, 1 and 2).
    apLOG_STORE& GetLogStore() { return m_logStore; }
    const apLOG_STORE& GetLogStore() const { return m_logStore; }
    // One log line into the store; nothing when there is no Log page. The
    // engine's log output reaches it (any thread) once Create has run.
    void AddLine(const char* text) { m_logStore.AddLine(text); }

    // The dialog procedure of the options dialog (resource 113); the
    // window object comes in the WM_INITDIALOG lparam.
    static intptr_t WndProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

private:
    // Destroys the dialog and the page objects and frees every slot.
    void ReleasePages();
    intptr_t OnMessage(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
    void OnInitDialog(pltDIALOG* dialog);
    void OnButton(pltDIALOG* dialog, int command, intptr_t lparam);

    psSECTION m_debug;
    int m_firstShow = 0;
    int m_logPageIndex = -1;
    int m_pageCount = 0;
    int m_stateFlags = 0;
    bool m_leftOtherPage = false;
    apOPTIONS_PAGE_SLOT m_slots[apOPTIONS_MAX_PAGES];
    pltDIALOG* m_dialog = nullptr;
    apLOG_STORE m_logStore;
};

apOPTIONS_WINDOW* apGetOptionsWindow();
void apSetOptionsWindow(apOPTIONS_WINDOW* window);

// Registers the options dialog's template (resource 113: the tab control,
// the "Show this dialog" box, Continue and Exit) with the control model;
// Create does it.
void apRegisterOptionsDialog();

// Adds every page of the window in tab order (kinds 0, 1, 2, 4, 7, 8, 9,
// then the template pages 11 "Anim" and 12 "Stats") and registers their
// dialog templates; Create calls it first (ap_options_pages.cpp).
void apAddOptionsPages(apOPTIONS_WINDOW& window);

// The first-start video quality check that Create runs (vidApplyQuality
// with type 0 by default); tests replace it. Null restores the default.
using apQUALITY_CHECK = int (*)(int type);
void apSetOptionsQualityCheck(apQUALITY_CHECK check);
