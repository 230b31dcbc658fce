/*
 * Moves multiplayer settings between two configurations and the controls of a dialog.
 * HandleMessage drives it: the init message runs Setup, which fills the controls, and the OK
 * command runs Apply, which reads them back. In between, the controls themselves hold the edits;
 * the page keeps no copy. Either configuration may be null: Setup then shows defaults or empty
 * text, and Apply skips that configuration's keys.
 */
#include "app/ap_page_mp.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_options_page.h"
#include "platform/plt_controls.h"
#include "ps/ap_config.h"

// The configuration stores the name, not the index, so the order here only decides the order of
// the list.
const char* const apMP_GAME_TYPES[apMP_GAME_TYPE_COUNT] = {
    "dm", "tdm", "coop", "tdma", "ctf", "esc", "hrg", "ai", "gs", "kog", "pcv",
};

namespace {

enum : int {
    // The three mode ids must stay consecutive, with single player first and client last:
    // HandleMessage tests a click against this range, and CheckRadio is given its two ends.
    kSinglePlayer = 1079,
    kServer = 1080,
    kClient = 1081,
    kServerName = 1084,
    kGameType = 1435,
    kCheckPoint = 1436,
    kServerIp = 1083,
    kPlayerName = 1085,
    kNoTimeLimit = 1437,
    kColorAllSkins = 1434,
    kMinPlayers = 1438,
    kRegister = 1249,
};

// The switches read and stored as ints of section "Multiplayer".
struct SWITCH {
    // The one table feeds Template, Setup and Apply, so a new row gets its check box, its loading
    // and its saving together.
    int control;
    const char* key;
    const char* text;
};
constexpr SWITCH kSwitches[] = {
    {1309, "Multiplayer.TrafficLogging", "Enable Traffic Logging"},
    {1432, "Multiplayer.EventLogging", "Enable Event Logging"},
    {1310, "Multiplayer.DbgShowPlrLatency", "Show Players Latency"},
    {1311, "Multiplayer.DbgShowPlrError", "Show Players Error"},
    {1312, "Multiplayer.DbgShowLoadGraph", "Show Load Graph"},
};

// The controls enabled each time the window is shown.
constexpr int kEnabledOnShow[] = {kSinglePlayer, kServer, kClient, kServerName, kPlayerName, 1309, 1310, 1432};

// The longest text stored for the server address, type and checkpoint.
constexpr int kMaxText = 63;

// A null configuration gives an empty string, so callers need no check of their own.
dsSTRING ReadString(const apCONFIG* config, const char* name) {
    dsSTRING value;
    if (config) config->GetString(name, value);
    return value;
}

// An unsigned decimal number that fits a configuration int; false for any
// other text.
bool ParseCount(const char* text, int& out) {
    while (*text == ' ' || *text == '\t') ++text;
    // strtoul would accept a sign and wrap "-1" to a huge number, so the text must start with a
    // digit here.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // ERANGE catches what overflows unsigned long; the INT_MAX test is needed where unsigned long
    // is wider than int or merely holds more. "2147483647" passes and "2147483648" does not.
    if (errno == ERANGE || value > static_cast<unsigned long>(INT_MAX)) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Only blanks may follow the digits: "12 " gives 12, while "12a" fails and leaves `out`
    // untouched.
    if (*end != '\0') return false;
    out = static_cast<int>(value);
    return true;
}

std::vector<pltCONTROL_DESC> Template() {
    std::vector<pltCONTROL_DESC> controls = {
        {kSinglePlayer, pltCONTROL_KIND::RADIO, "Single player"},
        {kServer, pltCONTROL_KIND::RADIO, "Server"},
        {kClient, pltCONTROL_KIND::RADIO, "Client"},
        {kServerName, pltCONTROL_KIND::EDIT, ""},
        {kGameType, pltCONTROL_KIND::COMBO, ""},
        {kCheckPoint, pltCONTROL_KIND::EDIT, ""},
        {kServerIp, pltCONTROL_KIND::EDIT, ""},
        {kPlayerName, pltCONTROL_KIND::EDIT, ""},
        {kNoTimeLimit, pltCONTROL_KIND::CHECK_BOX, "No time limit"},
        {kColorAllSkins, pltCONTROL_KIND::CHECK_BOX, "Color all skins"},
        {kMinPlayers, pltCONTROL_KIND::EDIT, ""},
        {kRegister, pltCONTROL_KIND::CHECK_BOX, "Register on GameSpy"},
    };
    for (const SWITCH& s : kSwitches) controls.push_back({s.control, pltCONTROL_KIND::CHECK_BOX, s.text});
    return controls;
}

} // namespace

apPAGE_MP::apPAGE_MP() : apOPTIONS_PAGE(kResourceId) { pltRegisterDialogTemplate(kResourceId, Template()); }

// Without a window every message is ignored, which is why Setup and Apply use the dialog without
// testing it. The result is 0 for handled messages too.
int apPAGE_MP::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t) {
    pltDIALOG* dialog = GetWindow();
    if (!dialog) return 0;
    if (message == pltWM_INITDIALOG) {
        Setup();
    } else if (message == pltWM_USER) {
        for (int control : kEnabledOnShow) dialog->EnableControl(control, true);
    } else if (message == pltWM_COMMAND && pltLowWord(wparam) == pltIDOK) {
        Apply();
    } else if (message == pltWM_COMMAND && pltHighWord(wparam) == pltBN_CLICKED) {
        // The mode radios are one group: a click checks only its own.
        const int control = pltLowWord(wparam);
        if (control >= kSinglePlayer && control <= kClient) dialog->CheckRadio(kSinglePlayer, kClient, control);
    }
    return 0;
}

void apPAGE_MP::Setup() {
    pltDIALOG* dialog = GetWindow();
    const apCONFIG* app = apConfigGetGlobal();
    const apCONFIG* user = apGetOptionsUserConfig();

    const dsSTRING mode = ReadString(app, "Multiplayer.Mode");
    // The comparison is exact, case included; an empty or unknown mode shows as single player.
    const int modeRadio = std::strcmp(mode.CStr(), "Server") == 0   ? kServer
                          : std::strcmp(mode.CStr(), "Client") == 0 ? kClient
                                                                     : kSinglePlayer;
    dialog->CheckRadio(kSinglePlayer, kClient, modeRadio);

    BindCheck("Debug", "ColorAllSkins", kColorAllSkins, 0, 0);
    BindCheck("Multiplayer", "NoTimeLimit", kNoTimeLimit, 0, 0);

    dialog->SetItemText(kServerIp, ReadString(app, "Multiplayer.ServerIP").CStr());

    // Stays "dm" when there is no global configuration.
    dsSTRING type("dm");
    if (app) app->GetString("Multiplayer.Type", type);
    // The list is emptied before it is filled, so running Setup again does not double the names.
    dialog->ClearItems(kGameType);
    for (const char* name : apMP_GAME_TYPES) dialog->AddItem(kGameType, name);
    dialog->SetSelection(kGameType, dialog->FindItem(kGameType, type.CStr()));

    dsSTRING checkPoint;
    // The box is written only when the key was read; otherwise it keeps the text it has.
    if (app && app->GetString("Multiplayer.CheckPoint", checkPoint))
        dialog->SetItemText(kCheckPoint, checkPoint.CStr());

    int minPlayers = 1;
    if (app) app->GetInt("Multiplayer.DBGMinPlayers", minPlayers);
    char number[16];
    // The value prints as unsigned, so a stored -1 shows as 4294967295. ParseCount refuses that
    // text, and an untouched box therefore leaves the -1 in place on Apply. Ten digits and the
    // terminator fit the buffer.
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(minPlayers));
    dialog->SetItemText(kMinPlayers, number);

    dialog->SetItemText(kPlayerName, ReadString(user, "Multiplayer.PlayerName").CStr());
    dialog->SetItemText(kServerName, ReadString(user, "Multiplayer.ServerName").CStr());

    for (const SWITCH& s : kSwitches) {
        int value = 0;
        if (app) app->GetInt(s.key, value);
        dialog->SetCheck(s.control, value != 0);
    }
}

// Writes the global and the user's configuration independently, so one of them being null does not
// stop the other from being stored.
void apPAGE_MP::Apply() {
    pltDIALOG* dialog = GetWindow();
    if (apCONFIG* app = apConfigGetGlobal()) {
        // Room for kMaxText characters and the terminator. The buffer is used again for the
        // checkpoint, so the address has to be stored before that.
        char text[kMaxText + 1];
        dialog->GetItemText(kServerIp, text, sizeof text);
        app->SetString("Multiplayer.ServerIP", text, false);
        // A negative index means nothing is selected, and an empty type is stored; substr keeps
        // the name within the same 63 characters.
        const int item = dialog->GetSelection(kGameType);
        const std::string type = item < 0 ? std::string() : dialog->GetItemString(kGameType, item).substr(0, kMaxText);
        app->SetString("Multiplayer.Type", type.c_str(), false);
        dialog->GetItemText(kCheckPoint, text, sizeof text);
        app->SetString("Multiplayer.CheckPoint", text, false);

        // A text that is not a count leaves the stored value as it was.
        int minPlayers = 0;
        if (ParseCount(dialog->GetItemText(kMinPlayers).c_str(), minPlayers))
            app->SetInt("Multiplayer.DBGMinPlayers", minPlayers, false);

        // The single player radio is not read: "Single" is what remains when neither of the others
        // is checked.
        const char* mode = dialog->GetCheck(kServer) == 1   ? "Server"
                           : dialog->GetCheck(kClient) == 1 ? "Client"
                                                            : "Single";
        app->SetString("Multiplayer.Mode", mode, false);
        // Only a check state of exactly 1 counts as on, so the stored value is 0 or 1 whatever
        // number was there before.
        for (const SWITCH& s : kSwitches) app->SetInt(s.key, dialog->GetCheck(s.control) == 1 ? 1 : 0, false);
    }
    if (apCONFIG* user = apGetOptionsUserConfig()) {
        // The two names are read as whole strings and are not cut to kMaxText.
        user->SetString("Multiplayer.PlayerName", dialog->GetItemText(kPlayerName).c_str(), true);
        user->SetString("Multiplayer.ServerName", dialog->GetItemText(kServerName).c_str(), true);
    }
}
