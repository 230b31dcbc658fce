/*
 * Turns just-changed commands of a user's UI input context into key events for a movie frame.
 * HandleInput chooses whose input counts, from the frame's player or its input mode, and
 * SendControllerInput walks that user's commands and translates each name through the navigation
 * table. The events go straight to the view or into the frame's command queue.
 * SendControllerInput's result steers the user search: the first user who sent something ends it.
 */
#include "engine/ui/ui_gfx_input.h"

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_event_index.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/ps/ap_config.h"
#include "engine/ui/ui_gfx_frame.h"
#include "engine/ui/ui_manager.h"
#include "engine/user/gs_user_mng.h"

namespace ui_new {

namespace {

// The navigation commands and the Windows virtual-key codes movies read
// as keyboard keys, in the same order.
constexpr const char* kNavCommands[GFX_NAV_TABLE::SIZE] = {
    "ui_enter", "ui_esc",       "ui_space",      "ui_backspace", "ui_tab",       "ui_shift",  "ui_left",
    "ui_right", "ui_up",        "ui_down",       "ui_start",     "ui_back",      "ui_home",   "ui_end",
    "ui_pgup",  "ui_pgdn",      "ui_insert",     "ui_delete",    "ui_down_1",    "ui_left_1", "ui_right_1",
    "ui_up_1",  "ui_dpad_left", "ui_dpad_right", "ui_dpad_up",   "ui_dpad_down",
};
// Paired with kNavCommands by position: index 6 is "ui_left" and 37. An entry inserted or moved in
// one array must be matched in the other, and the first two must stay "ui_enter" and "ui_esc",
// which the constructor patches by index.
constexpr int32_t kNavKeyCodes[GFX_NAV_TABLE::SIZE] = {13, 27, 32, 8,  9,  16, 37,  39,  38,  40,  112, 113, 36,
                                                       35, 33, 34, 45, 46, 98, 100, 102, 104, 103, 105, 97,  99};
const gsiCOMMAND_TABLE gNavCommands(kNavCommands);

struct GROUPS {
    dsSTRID buttons[6] = {dsSTRID("ui_enter"), dsSTRID("ui_esc"),    dsSTRID("ui_start"),
                          dsSTRID("ui_back"),  dsSTRID("ui_insert"), dsSTRID("ui_delete")};
    dsSTRID directions[4] = {dsSTRID("ui_left"), dsSTRID("ui_right"), dsSTRID("ui_up"), dsSTRID("ui_down")};
};

// The names are built on the first call and shared by IsButton and IsDirection.
const GROUPS& Groups()
{
    static const GROUPS kGroups;
    return kGroups;
}

const dsVAR_INDEX gKinectMode("KinectMode", false);
const dsEVENT_INDEX gOnControllerInput("OnControllerInput");

bool IsUserActive(const sslUserMng& users, int32_t user)
{
    const sysUSER::REF account = users.GetUser(user);
    return account.Get() && account->IsActive();
}

bool IsUserSignedIn(const sslUserMng& users, int32_t user)
{
    const sysUSER::REF account = users.GetUser(user);
    return account.Get() && account->IsSignedIn();
}

const dsSTRID& UiContextKey()
{
    static const dsSTRID kKey("input_ctx_ui");
    return kKey;
}

}   // namespace

GFX_NAV_TABLE::GFX_NAV_TABLE(bool swapped)
{
    for (int32_t i = 0; i < SIZE; ++i)
        m_entries[i] = {dsSTRID(kNavCommands[i]), kNavKeyCodes[i]};
    // Entries 0 and 1 are "ui_enter" and "ui_esc", so swapped they carry 27 and 13 instead of 13
    // and 27.
    if (swapped) {
        m_entries[0].keyCode = 27;
        m_entries[1].keyCode = 13;
    }
}

const GFX_NAV_TABLE& GFX_NAV_TABLE::Get()
{
    // The lambda runs once, so a later change of primary user or of the setting leaves the table
    // as it is. Without a user manager the configuration is asked for index -1.
    static const GFX_NAV_TABLE kTable([] {
        const sslUserMng* users = sslUserMng::Get();
        return ReadSwap(sslUserMng::GetUserConfig(users ? users->GetPrimaryUserIdx() : -1));
    }());
    return kTable;
}

bool GFX_NAV_TABLE::ReadSwap(const apCONFIG* config)
{
    if (!config)
        return false;
    const dsDATA value = config->Get("Input.SwapNavBtns");
    return !value.IsEmpty() && value.AsInt() != 0;
}

int32_t GFX_NAV_TABLE::KeyCode(dsSTRID command) const
{
    for (const ENTRY& e : m_entries)
        if (e.command == command)
            return e.keyCode;
    return 0;
}

bool GFX_NAV_TABLE::IsButton(dsSTRID command)
{
    for (const dsSTRID& b : Groups().buttons)
        if (b == command)
            return true;
    return false;
}

bool GFX_NAV_TABLE::IsDirection(dsSTRID command)
{
    for (const dsSTRID& d : Groups().directions)
        if (d == command)
            return true;
    return false;
}

// --- the movie frame's controller input ---------------------------------------------------

void UI_GFX_FRAME::HandleInput()
{
    const sslUserMng* users = sslUserMng::Get();
    if (!IsInputEnabled() || !m_view || !users)
        return;
    // Only player -1 gets past this switch to the input modes; an id other than -1, 0 and 1
    // receives no controller input.
    switch (GetPlayerId()) {
    case -1: break;
    case 0: SendControllerInput(users->GetPrimaryUserIdx()); return;
    case 1: SendControllerInput(users->GetSecondaryUserIdx()); return;
    default: return;
    }
    const int32_t count = users->GetUserCount();
    switch (m_inputMode) {
    case 0:
        // One user's input reaches the movie per call. If user 0 is idle and user 1 presses a key,
        // the first send returns false, the second true, and user 2 is not read.
        for (int32_t user = 0; user < count; ++user)
            if (IsUserActive(*users, user) && SendControllerInput(user))
                return;
        return;
    case 1:
        for (int32_t user = 0; user < count; ++user) {
            // Signed-in users are tested first, so the sign-in branch sees only active users
            // without a sign-in. A signed-in user who sends nothing does not end the search.
            if (IsUserSignedIn(*users, user)) {
                if (SendControllerInput(user))
                    return;
            } else if (IsUserActive(*users, user)) {
                static const dsSTRID kEnter("ui_enter");
                const gsiCONTEXT::REF context = sslUserInputMng::GetUserContext(user, UiContextKey());
                if (context.Get() && context->IsActive() && context->IsCmdJustOff(kEnter)) {
                    static const dsSTRID kSignIn("signin");
                    UI_StartSystemUI(user, kSignIn, dsVECTOR_PARAM_LIST::REF::Create());
                    return;
                }
            }
        }
        return;
    case 2: SendControllerInput(m_exclusiveUser); return;
    default: return;
    }
}

bool UI_GFX_FRAME::SendControllerInput(int32_t user)
{
    const sslUserMng* users = sslUserMng::Get();
    // The range checks come before IsUserActive so that no lookup is made with an index outside
    // the users, such as an unset exclusive or secondary user of -1.
    if (!users || user < 0 || user >= users->GetUserCount() || !IsUserActive(*users, user) || !AcceptsUser(user))
        return false;
    const gsiCONTEXT::REF context = sslUserInputMng::GetUserContext(user, UiContextKey());
    if (!context.Get() || !context->IsActive())
        return false;
    static const dsSTRID kUserId("userID");
    static const dsSTRID kIsDown("isDown");
    static const dsSTRID kKeyCode("keyCode");
    static const dsSTRID kCharCode("charCode");
    const GFX_NAV_TABLE& table = GFX_NAV_TABLE::Get();
    bool sent = false;
    bool buttonSent = false;
    for (int32_t i = 0; i < context->CmdCount(); ++i) {
        const gsiCOMMAND& command = *context->GetCmdAt(i);
        const bool justOn = (command.state & gsiCMD_JUST_ON) != 0;
        // Commands that did not change in this step are skipped, as are those switched on by mouse
        // motion. If a command carries both change bits, justOn wins and it is sent as a press.
        if ((command.state & gsiCMD_ON_BY_MOUSE_MOTION) != 0 || (!justOn && (command.state & gsiCMD_JUST_OFF) == 0))
            continue;
        // Presses and releases both use up the one button. With "ui_enter" and "ui_esc" just
        // pressed together, the one earlier in the context's order is sent and the other is passed
        // over; directions and other commands still go out.
        if (GFX_NAV_TABLE::IsButton(command.name)) {
            if (buttonSent)
                continue;
            buttonSent = true;
        }
        // A stick pushed the other way presses the opposite direction.
        if (justOn && command.value < 0.0f && GFX_NAV_TABLE::IsDirection(command.name))
            continue;
        dsFIXED_PARAM_LIST<4> params;
        params.Add(kUserId, dsDATA(user));
        params.Add(kIsDown, dsDATA::FromBool(justOn));
        // A command missing from the table is still sent, with key code 0.
        params.Add(kKeyCode, dsDATA(table.KeyCode(command.name)));
        params.Add(kCharCode, dsDATA(0));
        // A loading-screen movie is worked on by its own thread, so the key must wait in the queue
        // instead of touching the view here.
        if (m_loadingScreen)
            Queue(GFX_FRAME_CMD::KEY, dsSTRID(), &params);
        else
            KeyEvent(params);
        const int32_t kinect = gKinectMode.Get();
        // A negative index means there is no variable to read, so it is tested before GetVar. The
        // event carries the same parameters as the key and follows it.
        if (kinect >= 0 && dsEVENT_MGR::GetVar(kinect).AsBool())
            dsEVENT_MGR::FireEvent(gOnControllerInput.Get(), &params);
        sent = true;
    }
    return sent;
}

}   // namespace ui_new
