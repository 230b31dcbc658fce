// The "Load/Save" page of the developer options window: which level file
// the game runs.
//
// For each of 15 level slots the page keeps eight level-group files (".lg")
// under "Level.Level_<slot>_<row>", marks one of them as the current file
// ("Level.File", the checked row) and remembers the chosen slot
// ("Level.CurLevel"). When the window is closed on this tab with another
// file chosen than the one the level system runs, or with "Force reload"
// checked, the page fires "OnLevelReloadRequest" ("map": the file,
// "checkpoint": the text of "Load checkpoint") while a level runs. It also
// binds the preload switches, the screen-shot path, the start position and
// the checkpoint name, and starts the data export (app/ap_data_export.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/devtools/ap_options_page.h"

class pltDIALOG;

// Resource and control ids of the page's dialog.
enum : int {
    apLOAD_SAVE_DIALOG_ID = 118,
    apLOAD_SAVE_LEVEL_SLOTS = 15,
    apLOAD_SAVE_FILE_ROWS = 8,
    apLOAD_SAVE_FORCE_RELOAD_ID = 1072,
    apLOAD_SAVE_GEN_LSA_ID = 1091,
    apLOAD_SAVE_USE_LSA_ID = 1092,
    apLOAD_SAVE_USE_PAKS_ID = 1095,
    apLOAD_SAVE_MISS_MSG_ID = 1096,
    apLOAD_SAVE_MISS_FAIL_ID = 1097,
    apLOAD_SAVE_SHOT_PATH_ID = 1044,
    apLOAD_SAVE_SHOT_BROWSE_ID = 1045,
    apLOAD_SAVE_START_POS_ID = 1434,
    apLOAD_SAVE_CHECKPOINT_ID = 1435,
    apLOAD_SAVE_EXPORT_ID = 1140,
    apLOAD_SAVE_GEN_PRELOAD_ID = 1139,
    apLOAD_SAVE_EXPORT_FOLDER_ID = 1093,
    apLOAD_SAVE_EXPORT_BROWSE_ID = 1094,
};

// The radio of a level slot (0-14); 0 for another slot.
int apLevelSlotRadio(int slot);
// The radio, edit and browse button of file row n (0-7); 0 for another row.
int apFileRowRadio(int row);
int apFileRowEdit(int row);
int apFileRowBrowse(int row);

// Row n's edit gets "Level.Level_<slot>_<n>", or becomes empty when the key
// is missing.
void apLoadLevelFiles(pltDIALOG* dialog, int slot);
// Stores row n's edit text (at most 259 characters) under
// "Level.Level_<slot>_<n>", creating missing keys.
void apSaveLevelFiles(pltDIALOG* dialog, int slot);

// Registers the page's dialog template (resource 118); the page's
// constructor does it.
void apRegisterLoadSaveDialog();

class apPAGE_LOAD_SAVE : public apOPTIONS_PAGE {
public:
    apPAGE_LOAD_SAVE();
    int HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    int OnInitDialog(pltDIALOG* dialog);
    void OnCommand(pltDIALOG* dialog, int id, int code);
    // IDOK: the slot, the files and the reload request.
    void Apply(pltDIALOG* dialog);
    void BrowseLevelFile(pltDIALOG* dialog, int row);
    void BrowseScreenShotPath(pltDIALOG* dialog);
    void SelectLevelSlot(pltDIALOG* dialog, int slot);
};
