/*
 * Lets the developer choose a level slot and one of its eight file rows, and turns that choice
 * into configuration values and, when needed, a level reload request. The edits hold the files of
 * one slot at a time: "Level.CurLevel" says which slot, and "Level.Level_<slot>_<row>" stores each
 * text. OnInitDialog fills the controls from the global configuration, OnCommand keeps radios and
 * edits in step, and Apply writes everything back. Changing slots must save the old slot's edits
 * before loading the new ones, because both use the same controls.
 */
#include "engine/devtools/ap_page_load_save.h"

#include <strings.h>

#include <cstdio>
#include <vector>

#include "engine/appstate/ap_app_state.h"
#include "engine/devtools/ap_data_export.h"
#include "engine/devtools/ap_options_window.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fio/fnm_name.h"
#include "engine/level/gs_level_files.h"
#include "engine/ps/ap_config.h"
#include "platform/plt_controls.h"
#include "platform/plt_dialog.h"

namespace {

// Level slot i's radio.
constexpr int kLevelRadios[apLOAD_SAVE_LEVEL_SLOTS] = {
    1069, 1078, 1079, 1080, 1081, 1082, 1083, 1084, 1085, 1086, 1066, 1067, 1088, 1089, 1068,
};
// Parallel to kLevelRadios: slot 10 is radio 1066 with the text "Test 1". The ids do not follow
// slot order, so slots are found by searching the table and not by subtraction.
constexpr const char* kLevelTexts[apLOAD_SAVE_LEVEL_SLOTS] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "Test 1", "Test 2", "Test 3", "Test 4", "Multiplayer",
};

// The three control ids of one file row; the row's index is also the last number of its
// configuration key.
struct FILE_ROW {
    int radio;
    int edit;
    int browse;
};
constexpr FILE_ROW kFileRows[apLOAD_SAVE_FILE_ROWS] = {
    {1046, 1062, 1063}, {1049, 1047, 1048}, {1052, 1050, 1051}, {1055, 1053, 1054},
    {1058, 1056, 1057}, {1061, 1059, 1060}, {1070, 1071, 1074}, {1075, 1076, 1077},
};

// Edit texts as the page reads them: files and paths, and the checkpoint.
constexpr int kFileTextSize = 260;
constexpr int kCheckpointSize = 64;

// File type, pattern and the empty text that ends a chooser's filter.
constexpr char kLevelFilter[] = "Level (*.lg)\0*.lg\0";
// The written \0 ends the pattern and the literal's own terminator supplies the closing empty
// text, so leaving out the written one would leave the filter without its end.
constexpr char kScreenShotFilter[] = "Screen Shot (*.bmp)\0*.bmp\0";

int LevelSlotOfControl(int id)
{
    for (int slot = 0; slot < apLOAD_SAVE_LEVEL_SLOTS; ++slot)
        if (kLevelRadios[slot] == id)
            return slot;
    return -1;
}

// The member pointer picks the column to search: with &FILE_ROW::browse, id 1048 gives row 1,
// while the same id searched among the radios gives -1.
int FileRowOfControl(int id, int FILE_ROW::*member)
{
    for (int row = 0; row < apLOAD_SAVE_FILE_ROWS; ++row)
        if (kFileRows[row].*member == id)
            return row;
    return -1;
}

// Makes the key without its section, as GetString takes the two apart; slot 2, row 0 gives
// "Level_2_0".
void LevelFileKey(int slot, int row, char* key, size_t size) { std::snprintf(key, size, "Level_%d_%d", slot, row); }

// Falls back to slot 0 without a configuration or a stored value. The stored number is not checked
// against the slot count, so callers must cope with one out of range.
int StoredLevelSlot()
{
    int slot = 0;
    const apCONFIG* config = apConfigGetGlobal();
    if (!config || !config->GetInt("Level", "CurLevel", slot))
        slot = 0;
    return slot;
}

void SetGlobalInt(const char* name, int value)
{
    if (apCONFIG* config = apConfigGetGlobal())
        config->SetInt(name, value, false);
}

void SetGlobalString(const char* name, const char* value)
{
    if (apCONFIG* config = apConfigGetGlobal())
        config->SetString(name, value, false);
}

// Checks `checked` and unchecks the other radios of its group, as the
// dialog's automatic radio groups do.
void CheckInGroup(pltDIALOG* dialog, const int* radios, int count, int checked)
{
    for (int i = 0; i < count; ++i)
        dialog->SetCheck(radios[i], radios[i] == checked);
}

// A row of -1 matches no index and so clears all the radios.
void CheckFileRow(pltDIALOG* dialog, int row)
{
    for (int n = 0; n < apLOAD_SAVE_FILE_ROWS; ++n)
        dialog->SetCheck(kFileRows[n].radio, n == row);
}

// A row's edit and browse button are usable only while its radio is checked.
void EnableCheckedRows(pltDIALOG* dialog)
{
    for (const FILE_ROW& row : kFileRows) {
        const bool checked = dialog->GetCheck(row.radio) == 1;
        dialog->EnableControl(row.edit, checked);
        dialog->EnableControl(row.browse, checked);
    }
}

// Asks the level system to load `map` at `checkpoint`.
void FireReloadRequest(const char* map, const char* checkpoint)
{
    // Without a valid event id the request is dropped silently.
    const int32_t event = dsEVENT_MGR::RegisterEventByText("OnLevelReloadRequest");
    if (event < 0)
        return;
    // The list's capacity of 2 matches the two parameters added; a third would need a larger one.
    dsFIXED_PARAM_LIST<2> params;
    params.Add(dsSTRID("map"), dsDATA(dsSTRING(map)));
    params.Add(dsSTRID("checkpoint"), dsDATA(dsSTRING(checkpoint)));
    dsEVENT_MGR::FireEvent(event, &params);
}

// Whether the options window was last closed while this tab was selected.
bool ClosedOnThisPage()
{
    // Without an options window the answer is false, so Apply then stores the file but asks for no
    // reload.
    const apOPTIONS_WINDOW* window = apGetOptionsWindow();
    return window && !window->GetLeftOtherPage();
}

}   // namespace

// Gives 0 for a slot out of range. No level radio has that id, so passing it to CheckInGroup
// leaves them all unchecked.
int apLevelSlotRadio(int slot) { return slot >= 0 && slot < apLOAD_SAVE_LEVEL_SLOTS ? kLevelRadios[slot] : 0; }

int apFileRowRadio(int row) { return row >= 0 && row < apLOAD_SAVE_FILE_ROWS ? kFileRows[row].radio : 0; }

int apFileRowEdit(int row) { return row >= 0 && row < apLOAD_SAVE_FILE_ROWS ? kFileRows[row].edit : 0; }

int apFileRowBrowse(int row) { return row >= 0 && row < apLOAD_SAVE_FILE_ROWS ? kFileRows[row].browse : 0; }

// Writes every edit, using empty text for a missing key, so that no file of the slot shown before
// stays behind.
void apLoadLevelFiles(pltDIALOG* dialog, int slot)
{
    const apCONFIG* config = apConfigGetGlobal();
    for (int row = 0; row < apLOAD_SAVE_FILE_ROWS; ++row) {
        char key[48];
        LevelFileKey(slot, row, key, sizeof key);
        dsSTRING file;
        if (!config || !config->GetString("Level", key, file))
            file = "";
        dialog->SetItemText(kFileRows[row].edit, file.CStr());
    }
}

void apSaveLevelFiles(pltDIALOG* dialog, int slot)
{
    apCONFIG* config = apConfigGetGlobal();
    if (!config)
        return;
    for (int row = 0; row < apLOAD_SAVE_FILE_ROWS; ++row) {
        char key[64];
        // Writing takes the section as a prefix of the name: "Level.Level_2_0" is what
        // apLoadLevelFiles reads as key "Level_2_0" of section "Level".
        std::snprintf(key, sizeof key, "Level.Level_%d_%d", slot, row);
        char file[kFileTextSize];
        dialog->GetItemText(kFileRows[row].edit, file, sizeof file);
        config->SetString(key, file, false);
    }
}

void apRegisterLoadSaveDialog()
{
    std::vector<pltCONTROL_DESC> controls;
    for (int slot = 0; slot < apLOAD_SAVE_LEVEL_SLOTS; ++slot)
        controls.push_back({kLevelRadios[slot], pltCONTROL_KIND::RADIO, kLevelTexts[slot]});
    static const char* const kRowTexts[apLOAD_SAVE_FILE_ROWS] = {
        "File 1", "File 2", "File 3", "File 4", "File 5", "File 6", "File 7", "File 8",
    };
    // Each row adds its radio, edit and browse button, with ids from the table that the message
    // handling searches.
    for (int row = 0; row < apLOAD_SAVE_FILE_ROWS; ++row) {
        controls.push_back({kFileRows[row].radio, pltCONTROL_KIND::RADIO, kRowTexts[row]});
        controls.push_back({kFileRows[row].edit, pltCONTROL_KIND::EDIT, ""});
        controls.push_back({kFileRows[row].browse, pltCONTROL_KIND::BUTTON, "..."});
    }
    const pltCONTROL_DESC others[] = {
        {apLOAD_SAVE_FORCE_RELOAD_ID, pltCONTROL_KIND::CHECK_BOX, "Force reload on \"Continue\""},
        {apLOAD_SAVE_GEN_LSA_ID, pltCONTROL_KIND::CHECK_BOX, "Build preload info"},
        {apLOAD_SAVE_USE_LSA_ID, pltCONTROL_KIND::CHECK_BOX, "Use preload info"},
        {apLOAD_SAVE_USE_PAKS_ID, pltCONTROL_KIND::CHECK_BOX, "Use paks"},
        {apLOAD_SAVE_MISS_MSG_ID, pltCONTROL_KIND::CHECK_BOX, "Show pak misses"},
        {apLOAD_SAVE_MISS_FAIL_ID, pltCONTROL_KIND::CHECK_BOX, "Force paks only"},
        {apLOAD_SAVE_SHOT_PATH_ID, pltCONTROL_KIND::EDIT, ""},
        {apLOAD_SAVE_SHOT_BROWSE_ID, pltCONTROL_KIND::BUTTON, "..."},
        {apLOAD_SAVE_START_POS_ID, pltCONTROL_KIND::EDIT, ""},
        {apLOAD_SAVE_CHECKPOINT_ID, pltCONTROL_KIND::EDIT, ""},
        {apLOAD_SAVE_EXPORT_ID, pltCONTROL_KIND::BUTTON, "Copy All Data to folder:"},
        {apLOAD_SAVE_GEN_PRELOAD_ID, pltCONTROL_KIND::BUTTON, "Generate preload info"},
        {apLOAD_SAVE_EXPORT_FOLDER_ID, pltCONTROL_KIND::EDIT, ""},
        {apLOAD_SAVE_EXPORT_BROWSE_ID, pltCONTROL_KIND::BUTTON, "..."},
    };
    controls.insert(controls.end(), std::begin(others), std::end(others));
    pltRegisterDialogTemplate(apLOAD_SAVE_DIALOG_ID, controls);
}

// The template is registered as the page is constructed, ahead of the child dialog that is built
// from it.
apPAGE_LOAD_SAVE::apPAGE_LOAD_SAVE() : apOPTIONS_PAGE(apLOAD_SAVE_DIALOG_ID) { apRegisterLoadSaveDialog(); }

int apPAGE_LOAD_SAVE::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t)
{
    pltDIALOG* dialog = GetWindow();
    // A page added after the window's Create has no child dialog, so there is nothing to work on.
    if (!dialog)
        return 0;
    switch (message) {
    case pltWM_INITDIALOG: return OnInitDialog(dialog);
    case pltWM_COMMAND: OnCommand(dialog, pltLowWord(wparam), pltHighWord(wparam)); return 0;
    default: return 0;
    }
}

int apPAGE_LOAD_SAVE::OnInitDialog(pltDIALOG* dialog)
{
    const int slot = StoredLevelSlot();
    CheckInGroup(dialog, kLevelRadios, apLOAD_SAVE_LEVEL_SLOTS, apLevelSlotRadio(slot));
    // The edits must be filled before the search below, which compares the current file with their
    // texts.
    apLoadLevelFiles(dialog, slot);

    // The first row holding the current file (ignoring case) is selected.
    dsSTRING current;
    const apCONFIG* config = apConfigGetGlobal();
    if (!config || !config->GetString("Level", "File", current))
        current = "";
    int selected = -1;
    for (int row = 0; row < apLOAD_SAVE_FILE_ROWS && selected < 0; ++row) {
        char file[kFileTextSize];
        dialog->GetItemText(kFileRows[row].edit, file, sizeof file);
        // Empty rows are passed over, so an empty current file selects no row instead of the first
        // blank one.
        if (file[0] != '\0' && strcasecmp(file, current.CStr()) == 0)
            selected = row;
    }
    // If nothing matched, `selected` is still -1: all file radios are cleared and the next call
    // disables every edit and browse button.
    CheckFileRow(dialog, selected);
    EnableCheckedRows(dialog);

    BindCheck("Level", "ForceReload", apLOAD_SAVE_FORCE_RELOAD_ID, 0, 0);
    BindCheck("Preload", "genLsa", apLOAD_SAVE_GEN_LSA_ID, 0, 0);
    BindCheck("Preload", "usePaks", apLOAD_SAVE_USE_PAKS_ID, 0, 0);
    BindCheck("Preload", "useLsa", apLOAD_SAVE_USE_LSA_ID, 0, 0);
    BindCheck("Preload", "missMsg", apLOAD_SAVE_MISS_MSG_ID, 0, 0);
    BindCheck("Preload", "missFail", apLOAD_SAVE_MISS_FAIL_ID, 0, 0);
    BindDebugText("ScrShotPath", apLOAD_SAVE_SHOT_PATH_ID);
    BindDebugText("UseStartPos", apLOAD_SAVE_START_POS_ID);
    BindDebugText("UseCPoint", apLOAD_SAVE_CHECKPOINT_ID);
    return 1;
}

void apPAGE_LOAD_SAVE::OnCommand(pltDIALOG* dialog, int id, int code)
{
    // Applying ends the handling here, so the radio logic below does not run for it.
    if (id == pltIDOK) {
        Apply(dialog);
        return;
    }
    if (id == apLOAD_SAVE_SHOT_BROWSE_ID) {
        BrowseScreenShotPath(dialog);
    } else if (id == apLOAD_SAVE_EXPORT_ID) {
        apExportAllData();
    } else {
        const int row = FileRowOfControl(id, &FILE_ROW::browse);
        if (row >= 0)
            BrowseLevelFile(dialog, row);
    }
    // Browsing and exporting are done by now; what follows changes radios, and only a click may do
    // that.
    if (code != pltBN_CLICKED)
        return;
    const int slot = LevelSlotOfControl(id);
    if (slot >= 0)
        SelectLevelSlot(dialog, slot);
    const int row = FileRowOfControl(id, &FILE_ROW::radio);
    if (row >= 0)
        CheckFileRow(dialog, row);
    // Run after the radios have settled, since it reads their checks to decide which edits are
    // usable.
    EnableCheckedRows(dialog);
}

// With slot 2 stored and slot 5 clicked, the edits are saved under Level_2_0 to Level_2_7,
// Level_5_0 to Level_5_7 are loaded, and CurLevel becomes 5. Setting CurLevel first would save the
// old slot's files under the new slot's keys. The checked file row does not change.
void apPAGE_LOAD_SAVE::SelectLevelSlot(pltDIALOG* dialog, int slot)
{
    CheckInGroup(dialog, kLevelRadios, apLOAD_SAVE_LEVEL_SLOTS, kLevelRadios[slot]);
    apSaveLevelFiles(dialog, StoredLevelSlot());
    apLoadLevelFiles(dialog, slot);
    SetGlobalInt("Level.CurLevel", slot);
}

// Stores the checked slot with its edits, then the checked row's text as the current file. With no
// level radio checked, neither CurLevel nor the edits are stored.
void apPAGE_LOAD_SAVE::Apply(pltDIALOG* dialog)
{
    for (int slot = 0; slot < apLOAD_SAVE_LEVEL_SLOTS; ++slot) {
        if (dialog->GetCheck(kLevelRadios[slot]) == 1) {
            SetGlobalInt("Level.CurLevel", slot);
            apSaveLevelFiles(dialog, slot);
            break;
        }
    }

    for (const FILE_ROW& row : kFileRows) {
        if (dialog->GetCheck(row.radio) != 1)
            continue;
        char file[kFileTextSize];
        dialog->GetItemText(row.edit, file, sizeof file);
        SetGlobalString("Level.File", file);
        // The file is already stored at this point; only the reload depends on the tab that was
        // selected on closing.
        if (!ClosedOnThisPage())
            continue;
        // Case is ignored, so a name that differs from the running level's only in case does not
        // count as another level.
        const bool changed = strcasecmp(file, gsRunningLevelFile()) != 0;
        // The same file is requested again only when the force box is checked.
        if (changed || dialog->GetCheck(apLOAD_SAVE_FORCE_RELOAD_ID) == 1) {
            // With no level running there is nothing to reload, and the choice remains in the
            // configuration alone.
            if (apTestState(APP_LEVEL_RUNNING)) {
                char checkpoint[kCheckpointSize];
                dialog->GetItemText(apLOAD_SAVE_CHECKPOINT_ID, checkpoint, sizeof checkpoint);
                FireReloadRequest(file, checkpoint);
            }
            break;
        }
    }
}

void apPAGE_LOAD_SAVE::BrowseLevelFile(pltDIALOG* dialog, int row)
{
    char file[kFileTextSize];
    char folder[fioMAX_PATH];
    dialog->GetItemText(kFileRows[row].edit, file, sizeof file);
    // The chooser starts in the folder of the row's present file, or with an empty folder when
    // none can be taken from the text.
    if (!fioGetDirPart(file, folder))
        folder[0] = '\0';
    const char* chosen = osChooseOpenFile("Choose Level ", kLevelFilter, folder, osCHOOSE_FILE_MUST_EXIST);
    // A null answer leaves the edit as it was. A chosen file goes into the edit only; it reaches
    // the configuration when the page is applied or another slot is selected.
    if (chosen)
        dialog->SetItemText(kFileRows[row].edit, chosen);
}

void apPAGE_LOAD_SAVE::BrowseScreenShotPath(pltDIALOG* dialog)
{
    dsSTRING path;
    const apCONFIG* config = apConfigGetGlobal();
    // The starting folder comes from the stored setting and not from the text now in the edit.
    if (!config || !config->GetString("Debug", "ScrShotPath", path))
        path = "";
    char folder[fioMAX_PATH];
    if (!fioGetDirPart(path.CStr(), folder))
        folder[0] = '\0';
    const char* chosen =
        osChooseOpenFile("Choose Screen Shot path", kScreenShotFilter, folder, osCHOOSE_HIDE_READ_ONLY);
    if (chosen)
        dialog->SetItemText(apLOAD_SAVE_SHOT_PATH_ID, chosen);
}
