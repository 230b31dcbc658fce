/*
 * Runs the memory browser from dialog messages. The "Stats" page's procedure creates the browser
 * on pltWM_INITDIALOG, and the same message then reaches OnMessage, which adopts the window and
 * builds the pages. Commands change or rerun m_scan and then refresh the pages, while tab
 * notifications only switch which page is visible. gBrowser links the plain procedures to the
 * object, and pltWM_DESTROY ends the object's life, so pointers from Get must not be kept beyond
 * the window.
 */
#include "engine/devtools/ap_mem_browser.h"

#include "engine/devtools/ap_options_window.h"
#include "engine/devtools/ap_page_geometry.h"
#include "engine/devtools/ap_page_textures.h"
#include "platform/plt_controls.h"

namespace {

apMEM_BROWSER* gBrowser = nullptr;

struct BUDGET_BUTTON {
    int id;
    int32_t mode;
};
// Command looks up the clicked radio button here, so a button without an entry would have no
// effect.
constexpr BUDGET_BUTTON kBudgetButtons[] = {
    {apMEM_BUDGET_512_ID, apMEM_BUDGET_512}, {apMEM_BUDGET_256_ID, apMEM_BUDGET_256},
    {apMEM_BUDGET_128_ID, apMEM_BUDGET_128}, {apMEM_BUDGET_XENON_ID, apMEM_BUDGET_XENON},
    {apMEM_BUDGET_PS3_ID, apMEM_BUDGET_PS3}, {apMEM_BUDGET_CURRENT_ID, apMEM_BUDGET_CURRENT},
};

void RegisterTemplate()
{
    using K = pltCONTROL_KIND;
    // The page area is a placeholder whose rectangle CreatePages reads to place both pages. It
    // starts at 24 where the tab control starts at 4, leaving the tab labels uncovered.
    pltRegisterDialogTemplate(apMEM_BROWSER_RESOURCE,
                              {
                                  {apMEM_TAB_ID, K::TAB, "", {4, 4, 490, 300}},
                                  {apMEM_PAGE_AREA_ID, K::STATIC, "", {6, 24, 488, 298}},
                                  {apMEM_BUDGET_512_ID, K::RADIO, "512", {4, 306, 40, 316}},
                                  {apMEM_BUDGET_256_ID, K::RADIO, "256", {44, 306, 80, 316}},
                                  {apMEM_BUDGET_128_ID, K::RADIO, "128", {84, 306, 120, 316}},
                                  {apMEM_BUDGET_XENON_ID, K::RADIO, "Xenon", {124, 306, 170, 316}},
                                  {apMEM_BUDGET_PS3_ID, K::RADIO, "PS3", {174, 306, 210, 316}},
                                  {apMEM_BUDGET_CURRENT_ID, K::RADIO, "Current", {214, 306, 260, 316}},
                                  {apMEM_SCAN_ID, K::BUTTON, "Scan", {440, 304, 490, 318}},
                              });
}

}   // namespace

apMEM_BROWSER::apMEM_BROWSER()
{
    // The page templates are registered here because CreatePages creates dialogs from them later.
    RegisterTemplate();
    apTEX_MEM_PAGE::RegisterTemplate();
    apGEOM_MEM_PAGE::RegisterTemplate();
    gBrowser = this;
}

apMEM_BROWSER::~apMEM_BROWSER()
{
    // A browser constructed later takes over gBrowser, so the pointer is cleared only if it still
    // names this one.
    if (gBrowser == this)
        gBrowser = nullptr;
    // These two members own the pages; m_pages holds the same pointers and must not delete them.
    delete m_texturePage;
    delete m_geometryPage;
}

apMEM_BROWSER* apMEM_BROWSER::Get() { return gBrowser; }

void apMEM_BROWSER::CreatePages()
{
    pltDIALOG* window = m_window;
    window->InsertItem(apMEM_TAB_ID, 0, "Textures");
    if (pltDIALOG* child = pltDIALOG::Create(apTEX_MEM_PAGE::RESOURCE, window, &apMemPageProc, 0)) {
        m_texturePage = new apTEX_MEM_PAGE(child, this);
        m_pages.push_back(m_texturePage);
    }
    window->InsertItem(apMEM_TAB_ID, 1, "Geometry");
    if (pltDIALOG* child = pltDIALOG::Create(apGEOM_MEM_PAGE::RESOURCE, window, &apMemPageProc, 0)) {
        m_geometryPage = new apGEOM_MEM_PAGE(child, this);
        m_pages.push_back(m_geometryPage);
    }
    const pltDLG_RECT area = window->GetControlRect(apMEM_PAGE_AREA_ID);
    // Each page is placed before its Init runs, so Init finds the window at its final size.
    for (apMEM_PAGE* page : m_pages) {
        page->GetWindow()->Move(area);
        page->Init();
    }
    // The scan starts in "Current".
    window->CheckRadio(apMEM_BUDGET_512_ID, apMEM_BUDGET_CURRENT_ID, apMEM_BUDGET_CURRENT_ID);
    ShowPage(0);
}

void apMEM_BROWSER::ShowPage(int index)
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (pltDIALOG* page = m_pages[i]->GetWindow())
            page->Show(static_cast<int>(i) == index);
    // When the user clicked the tab, the selection already matches and is not set again.
    if (m_window && m_window->GetSelection(apMEM_TAB_ID) != index)
        m_window->SetSelection(apMEM_TAB_ID, index);
}

void apMEM_BROWSER::RefreshPages()
{
    for (apMEM_PAGE* page : m_pages)
        if (page->GetWindow())
            page->Refresh();
}

void apMEM_BROWSER::Command(int id)
{
    // The scan must finish before the refresh, so that the pages draw on the new records.
    if (id == apMEM_SCAN_ID) {
        m_scan.Scan(true);
        RefreshPages();
        return;
    }
    for (const BUDGET_BUTTON& button : kBudgetButtons)
        if (button.id == id) {
            // The mode is set before the scan so that the scan runs with it. Choosing the current
            // mode again skips the scan but still refreshes the pages.
            if (button.mode != m_scan.GetBudgetMode()) {
                m_scan.SetBudgetMode(button.mode);
                m_scan.Scan(false);
            }
            RefreshPages();
            return;
        }
}

intptr_t apMEM_BROWSER::OnMessage(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // The first dialog to send a message is adopted. Messages from another dialog are answered
    // with 0, so a second window cannot destroy this browser.
    if (!m_window)
        m_window = dialog;
    if (dialog != m_window)
        return 0;
    switch (message) {
    case pltWM_INITDIALOG: CreatePages(); return 1;
    case pltWM_COMMAND: Command(pltLowWord(wparam)); return 0;
    case pltWM_NOTIFY: {
        const pltNOTIFY* header = reinterpret_cast<const pltNOTIFY*>(lparam);
        // Other controls and other tab notifications leave the page as it is.
        if (header && header->controlId == apMEM_TAB_ID && header->code == pltTCN_SELCHANGE)
            ShowPage(m_window->GetSelection(apMEM_TAB_ID));
        return 0;
    }
    case pltWM_DESTROY:
        // The pages' windows go with this one; so does the browser.
        m_window = nullptr;
        // The browser must have been made with new, and no member may be touched after this line.
        delete this;
        return 0;
    default: return 0;
    }
}

intptr_t apMemBrowserPageProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    apMEM_BROWSER* browser = apMEM_BROWSER::Get();
    return browser ? browser->OnMessage(dialog, message, wparam, lparam) : 0;
}

namespace {

// The options window's "Stats" page: the browser is made with the page's
// window and goes with it, so that no browser outlives a window whose pages
// were never shown.
intptr_t OptionsStatsPageProc(pltDIALOG* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // The constructor stores the object in gBrowser, so the result of new is not needed and the
    // call below already finds it.
    if (message == pltWM_INITDIALOG && !apMEM_BROWSER::Get())
        new apMEM_BROWSER;   // deleted with its window
    return apMemBrowserPageProc(dialog, message, wparam, lparam);
}

}   // namespace

void apAddMemBrowserPage(apOPTIONS_WINDOW& window)
{
    // The browser's constructor is too late for this on first use: it runs when the page's window,
    // made from this template, is already being set up.
    RegisterTemplate();
    window.AddTemplatePage(apPAGE_KIND_STATS, apMEM_BROWSER_RESOURCE, "Stats", &OptionsStatsPageProc);
}
