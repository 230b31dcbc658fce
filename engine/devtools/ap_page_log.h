// The "Log" page of the developer options window: a viewer of the window's
// log store (app/ap_log_store.h).
//
// Dialog 119 shows the lines that pass the filters in an owner-drawn list
// (1095) whose items hold ring slots, not text: each item draws its line
// straight from the ring, lines of the error channel in red. Beside it are
// the channel list (1183, selecting an item toggles that channel), "+ All"
// and "- All", the "Any"/"Exact" radios, "Find" (selects the lines that
// contain a text, ignoring case), "Copy" (the selected lines to the
// clipboard), "Clear", "Export" and "Import" (".slog" files), "Excluders"
// (the modal dialog 123 "Log excluders") and the substring filter with its
// "Update" button.
//
// The list is rebuilt only when it is needed and the page gets WM_PAINT or
// WM_USER (each time the window is shown), or when a filter changes.
//
// Main thread only (the store itself takes lines from any thread).
#pragma once

#include <cstdint>

#include "engine/devtools/ap_options_page.h"

class apLOG_STORE;
class pltDIALOG;
struct pltDRAW_ITEM;

enum : int {
    apLOG_PAGE_RESOURCE = 119,
    apLOG_EXCLUDERS_RESOURCE = 123,
    // Dialog 119.
    apLOG_LINES_ID = 1095,
    apLOG_CHANNELS_ID = 1183,
    apLOG_ALL_ON_ID = 1189,
    apLOG_ALL_OFF_ID = 1190,
    apLOG_ANY_ID = 1187,
    apLOG_EXACT_ID = 1188,
    apLOG_FIND_TEXT_ID = 1184,
    apLOG_FIND_ID = 1193,
    apLOG_COPY_ID = 1330,
    apLOG_CLEAR_ID = 1194,
    apLOG_EXPORT_ID = 1195,
    apLOG_IMPORT_ID = 1196,
    apLOG_EXCLUDERS_ID = 1198,
    apLOG_SUBSTRING_ID = 1185,
    apLOG_UPDATE_ID = 1197,
    // Dialog 123.
    apLOG_EXCLUDER_TEXT_ID = 1200,
    apLOG_EXCLUDER_ADD_ID = 1196,
    apLOG_EXCLUDER_REMOVE_ID = 1197,
    apLOG_EXCLUDER_LIST_ID = 1195,
};

// The file choosers of "Export" and "Import" (the chosen path, or null when
// cancelled) and the clipboard of "Copy" (true on success). Tests replace
// them; null restores the platform's.
struct apLOG_PAGE_SERVICES {
    const char* (*chooseExportFile)();
    const char* (*chooseImportFile)();
    bool (*setClipboardText)(const char* text);
};
void apSetLogPageServices(const apLOG_PAGE_SERVICES* services);

class apPAGE_LOG : public apOPTIONS_PAGE {
public:
    // Registers the templates of dialogs 119 and 123.
    explicit apPAGE_LOG(apLOG_STORE& store);

    int HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

    // Rebuilds the line list from the shown lines when the store asks for
    // it or `force` is set.
    void Refill(bool force);

private:
    void OnCommand(int id, int code);
    void DrawLine(pltDRAW_ITEM& item) const;
    void Find();
    void Copy();
    void SetExcludersCaption();

    apLOG_STORE& m_store;
};

// Rebuilds the channel list (1183) of a Log page dialog: one item per
// channel, "[*] name" when shown and "[  ] name" when not, item data the
// channel's bit; the top item and the selection are kept.
void apRebuildLogChannelList(pltDIALOG* page, const apLOG_STORE& store);
