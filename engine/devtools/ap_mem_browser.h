// apMEM_BROWSER: the memory browser behind the "Stats" page (dialog 126) of
// the developer options window.
//
// It owns the scene memory scan and two pages switched by a tab control:
// "Textures" (dialog 130) and "Geometry" (dialog 131). The budget-mode
// radio buttons choose the texture budget the sizes are shown for, and
// "Scan" rebuilds the records; after either, every page refreshes.
//
// One browser exists at a time, reached through apMEM_BROWSER::Get; the
// "Stats" page does nothing while there is none. The first window that
// sends the page procedure a message becomes the browser's window, and the
// browser deletes itself when that window is destroyed.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/devtools/ap_mem_scan.h"

class apGEOM_MEM_PAGE;
class apMEM_PAGE;
class apOPTIONS_WINDOW;
class apTEX_MEM_PAGE;
class pltDIALOG;

// Controls of dialog 126.
enum : int {
    apMEM_BROWSER_RESOURCE = 126,
    apMEM_TAB_ID = 1282,
    apMEM_PAGE_AREA_ID = 1304,
    apMEM_BUDGET_512_ID = 1412,
    apMEM_BUDGET_256_ID = 1415,
    apMEM_BUDGET_XENON_ID = 1416,
    apMEM_BUDGET_128_ID = 1417,
    apMEM_BUDGET_PS3_ID = 1418,
    apMEM_BUDGET_CURRENT_ID = 1419,
    apMEM_SCAN_ID = 1255,
};

class apMEM_BROWSER {
public:
    // Registers the dialog templates of the "Stats" page and its pages and
    // becomes the one browser.
    apMEM_BROWSER();
    ~apMEM_BROWSER();
    apMEM_BROWSER(const apMEM_BROWSER&) = delete;
    apMEM_BROWSER& operator=(const apMEM_BROWSER&) = delete;

    static apMEM_BROWSER* Get();

    apMEM_SCAN& GetScan() { return m_scan; }
    pltDIALOG* GetWindow() const { return m_window; }
    apTEX_MEM_PAGE* GetTexturePage() const { return m_texturePage; }
    apGEOM_MEM_PAGE* GetGeometryPage() const { return m_geometryPage; }

    // Shows the page of the index and hides the others, then selects its
    // tab.
    void ShowPage(int index);
    // Refreshes every page.
    void RefreshPages();

    intptr_t OnMessage(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

private:
    void CreatePages();
    void Command(int id);

    pltDIALOG* m_window = nullptr;
    apMEM_SCAN m_scan;
    apTEX_MEM_PAGE* m_texturePage = nullptr;
    apGEOM_MEM_PAGE* m_geometryPage = nullptr;
    std::vector<apMEM_PAGE*> m_pages;
};

// The dialog procedure of the "Stats" page.
intptr_t apMemBrowserPageProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Adds the "Stats" page to the options window. When the page's window is
// created and there is no browser, the page makes one, which goes with that
// window.
void apAddMemBrowserPage(apOPTIONS_WINDOW& window);
