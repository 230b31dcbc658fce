/*
 * Moves the multiplayer debug settings between the dialog's controls and two configurations. Setup
 * fills the controls when the dialog is created, and Apply writes them back when IDOK arrives.
 * Either configuration may be missing: defaults or empty texts are then shown and nothing is
 * stored in it. The two check boxes bound with BindCheck take no part in Apply.
 */
#include "engine/devtools/ap_page_mp.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/devtools/ap_options_page.h"
#include "engine/ps/ap_config.h"
#include "platform/plt_controls.h"

// The configuration stores the name, not its index, so the order matters just for the list.
const char* const apMP_GAME_TYPES[apMP_GAME_TYPE_COUNT] = {
    "dm", "tdm", "coop", "tdma", "ctf", "esc", "hrg", "ai", "gs", "kog", "pcv",
};

namespace {

// The switches read and stored as ints of section "Multiplayer".
struct SWITCH {
    int control;
    const char* key;
    const char* text;
};
// Template, Setup and Apply all loop over this table, so a new row gets its check box, its loading
// and its storing at once.
constexpr SWITCH kSwitches[] = {
    {apMP_TRAFFIC_LOGGING_ID, "Multiplayer.TrafficLogging", "Enable Traffic Logging"},
    {apMP_EVENT_LOGGING_ID, "Multiplayer.EventLogging", "Enable Event Logging"},
    {apMP_PLAYER_LATENCY_ID, "Multiplayer.DbgShowPlrLatency", "Show Players Latency"},
    {apMP_PLAYER_ERROR_ID, "Multiplayer.DbgShowPlrError", "Show Players Error"},
    {apMP_LOAD_GRAPH_ID, "Multiplayer.DbgShowLoadGraph", "Show Load Graph"},
};

// The controls enabled each time the window is shown.
constexpr int kEnabledOnShow[] = {
    apMP_SINGLE_PLAYER_ID, apMP_SERVER_ID,          apMP_CLIENT_ID,         apMP_SERVER_NAME_ID,
    apMP_PLAYER_NAME_ID,   apMP_TRAFFIC_LOGGING_ID, apMP_PLAYER_LATENCY_ID, apMP_EVENT_LOGGING_ID,
};

// The longest text stored for the server address, type and checkpoint.
constexpr int kMaxText = 63;

dsSTRING ReadString(const apCONFIG* config, const char* name)
{
    // A null configuration gives an empty string.
    dsSTRING value;
    if (config)
        config->GetString(name, value);
    return value;
}

// An unsigned decimal number that fits a configuration int; false for any
// other text.
bool ParseCount(const char* text, int& out)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    // strtoul would accept a sign and turn "-1" into a huge number, so the first character after
    // the blanks must be a digit. This also refuses an empty text.
    if (*text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not reset it on success, so an old ERANGE must be
    // cleared first.
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // ERANGE covers just what unsigned long cannot hold; 2147483648 fits there but is one more
    // than INT_MAX, so it needs the second test.
    if (errno == ERANGE || value > static_cast<unsigned long>(INT_MAX))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Blanks may follow the number but nothing else: " 12 " gives 12, while "12a" is refused and
    // leaves out unchanged.
    if (*end != '\0')
        return false;
    out = static_cast<int>(value);
    return true;
}

std::vector<pltCONTROL_DESC> Template()
{
    std::vector<pltCONTROL_DESC> controls = {
        {apMP_SINGLE_PLAYER_ID, pltCONTROL_KIND::RADIO, "Single player"},
        {apMP_SERVER_ID, pltCONTROL_KIND::RADIO, "Server"},
        {apMP_CLIENT_ID, pltCONTROL_KIND::RADIO, "Client"},
        {apMP_SERVER_NAME_ID, pltCONTROL_KIND::EDIT, ""},
        {apMP_GAME_TYPE_ID, pltCONTROL_KIND::COMBO, ""},
        {apMP_CHECKPOINT_ID, pltCONTROL_KIND::EDIT, ""},
        {apMP_SERVER_IP_ID, pltCONTROL_KIND::EDIT, ""},
        {apMP_PLAYER_NAME_ID, pltCONTROL_KIND::EDIT, ""},
        {apMP_NO_TIME_LIMIT_ID, pltCONTROL_KIND::CHECK_BOX, "No time limit"},
        {apMP_COLOR_ALL_SKINS_ID, pltCONTROL_KIND::CHECK_BOX, "Color all skins"},
        {apMP_MIN_PLAYERS_ID, pltCONTROL_KIND::EDIT, ""},
        {apMP_REGISTER_ID, pltCONTROL_KIND::CHECK_BOX, "Register on GameSpy"},
    };
    for (const SWITCH& s : kSwitches)
        controls.push_back({s.control, pltCONTROL_KIND::CHECK_BOX, s.text});
    return controls;
}

}   // namespace

apPAGE_MP::apPAGE_MP() : apOPTIONS_PAGE(kResourceId) { pltRegisterDialogTemplate(kResourceId, Template()); }

int apPAGE_MP::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t)
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return 0;
    if (message == pltWM_INITDIALOG) {
        Setup();
    } else if (message == pltWM_USER) {
        // These controls are enabled again at each showing, whatever state they were left in.
        for (int control : kEnabledOnShow)
            dialog->EnableControl(control, true);
    } else if (message == pltWM_COMMAND && pltLowWord(wparam) == pltIDOK) {
        Apply();
    } else if (message == pltWM_COMMAND && pltHighWord(wparam) == pltBN_CLICKED) {
        // The mode radios are one group: a click checks only its own.
        const int control = pltLowWord(wparam);
        // The range test needs the three mode ids to be consecutive, as 1079 to 1081 are.
        if (control >= apMP_SINGLE_PLAYER_ID && control <= apMP_CLIENT_ID)
            dialog->CheckRadio(apMP_SINGLE_PLAYER_ID, apMP_CLIENT_ID, control);
    }
    return 0;
}

void apPAGE_MP::Setup()
{
    pltDIALOG* dialog = GetWindow();
    const apCONFIG* app = apConfigGetGlobal();
    const apCONFIG* user = apGetOptionsUserConfig();

    const dsSTRING mode = ReadString(app, "Multiplayer.Mode");
    // The comparison is exact, so a missing mode, "Single" or a differently spelled "server" all
    // show as single player.
    const int modeRadio = std::strcmp(mode.CStr(), "Server") == 0   ? apMP_SERVER_ID
                          : std::strcmp(mode.CStr(), "Client") == 0 ? apMP_CLIENT_ID
                                                                    : apMP_SINGLE_PLAYER_ID;
    dialog->CheckRadio(apMP_SINGLE_PLAYER_ID, apMP_CLIENT_ID, modeRadio);

    BindCheck("Debug", "ColorAllSkins", apMP_COLOR_ALL_SKINS_ID, 0, 0);
    BindCheck("Multiplayer", "NoTimeLimit", apMP_NO_TIME_LIMIT_ID, 0, 0);

    dialog->SetItemText(apMP_SERVER_IP_ID, ReadString(app, "Multiplayer.ServerIP").CStr());

    // "dm" is the type selected when there is no application configuration.
    dsSTRING type("dm");
    if (app)
        app->GetString("Multiplayer.Type", type);
    dialog->ClearItems(apMP_GAME_TYPE_ID);
    for (const char* name : apMP_GAME_TYPES)
        dialog->AddItem(apMP_GAME_TYPE_ID, name);
    dialog->SetSelection(apMP_GAME_TYPE_ID, dialog->FindItem(apMP_GAME_TYPE_ID, type.CStr()));

    dsSTRING checkPoint;
    // The edit is left as it is when the key cannot be read, unlike the server address, which is
    // set to an empty text.
    if (app && app->GetString("Multiplayer.CheckPoint", checkPoint))
        dialog->SetItemText(apMP_CHECKPOINT_ID, checkPoint.CStr());

    int minPlayers = 1;
    if (app)
        app->GetInt("Multiplayer.DBGMinPlayers", minPlayers);
    char number[16];
    // The value is printed as unsigned, so a stored -1 shows as 4294967295. ParseCount refuses
    // that text, and Apply then keeps the stored value. Ten digits and the terminator fit the 16
    // characters.
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(minPlayers));
    dialog->SetItemText(apMP_MIN_PLAYERS_ID, number);

    dialog->SetItemText(apMP_PLAYER_NAME_ID, ReadString(user, "Multiplayer.PlayerName").CStr());
    dialog->SetItemText(apMP_SERVER_NAME_ID, ReadString(user, "Multiplayer.ServerName").CStr());

    for (const SWITCH& s : kSwitches) {
        int value = 0;
        if (app)
            app->GetInt(s.key, value);
        dialog->SetCheck(s.control, value != 0);
    }
}

// Writes the application settings and the user's names independently, so one missing configuration
// does not stop the other from being stored.
void apPAGE_MP::Apply()
{
    pltDIALOG* dialog = GetWindow();
    if (apCONFIG* app = apConfigGetGlobal()) {
        // One buffer serves the address and then the checkpoint, so each must be stored before the
        // next is read. Longer texts are cut at 63 characters.
        char text[kMaxText + 1];
        dialog->GetItemText(apMP_SERVER_IP_ID, text, sizeof text);
        app->SetString("Multiplayer.ServerIP", text, false);
        const int item = dialog->GetSelection(apMP_GAME_TYPE_ID);
        // With no type selected an empty string is stored, not "dm".
        const std::string type =
            item < 0 ? std::string() : dialog->GetItemString(apMP_GAME_TYPE_ID, item).substr(0, kMaxText);
        app->SetString("Multiplayer.Type", type.c_str(), false);
        dialog->GetItemText(apMP_CHECKPOINT_ID, text, sizeof text);
        app->SetString("Multiplayer.CheckPoint", text, false);

        // A text that is not a count leaves the stored value as it was.
        int minPlayers = 0;
        if (ParseCount(dialog->GetItemText(apMP_MIN_PLAYERS_ID).c_str(), minPlayers))
            app->SetInt("Multiplayer.DBGMinPlayers", minPlayers, false);

        // "Single" is also stored when none of the three radios is checked.
        const char* mode = dialog->GetCheck(apMP_SERVER_ID) == 1   ? "Server"
                           : dialog->GetCheck(apMP_CLIENT_ID) == 1 ? "Client"
                                                                   : "Single";
        app->SetString("Multiplayer.Mode", mode, false);
        for (const SWITCH& s : kSwitches)
            app->SetInt(s.key, dialog->GetCheck(s.control) == 1 ? 1 : 0, false);
    }
    if (apCONFIG* user = apGetOptionsUserConfig()) {
        // The flag is true here, unlike above: the names are updated where their keys exist, and a
        // missing key is not created.
        user->SetString("Multiplayer.PlayerName", dialog->GetItemText(apMP_PLAYER_NAME_ID).c_str(), true);
        user->SetString("Multiplayer.ServerName", dialog->GetItemText(apMP_SERVER_NAME_ID).c_str(), true);
    }
}
