/*
 * Folds the cursor commands of the active users into one shared position and reports it to a frame
 * as mouse events. Users are handled in index order, each starting from the position the one
 * before left. SetScreenSize has to come first: Update returns at once in state 0, the first user
 * handled in state 1 sends a move even when standing still, and from state 2 on only real changes
 * are sent.
 */
#include "engine/ui/ui_mouse_context.h"

#include <algorithm>
#include <cmath>

#include "engine/input/gsi_context.h"
#include "engine/input/gsi_declared_commands.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/user/gs_user_mng.h"

namespace ui_new {

namespace {

// How far a full command value moves the cursor in one update.
constexpr float kSpeed = 30.0f;
// Smaller changes of the position are no move.
constexpr float kSameSpot = 0.000001f;

constexpr const char* kCursorCommands[] = {"ui_ms_right", "ui_ms_left", "ui_ms_forward", "ui_ms_backward", "ui_ms_btn"};
const gsiCOMMAND_TABLE gCursorCommands(kCursorCommands);

struct NAMES {
    dsSTRID contextKey{"input_ctx_ui"};
    dsSTRID mouse{"mouse"};
    dsSTRID right{"ui_ms_right"};
    dsSTRID left{"ui_ms_left"};
    dsSTRID forward{"ui_ms_forward"};
    dsSTRID backward{"ui_ms_backward"};
    dsSTRID button{"ui_ms_btn"};
    dsSTRID userId{"userID"};
    dsSTRID type{"type"};
    dsSTRID x{"x"};
    dsSTRID y{"y"};
    dsSTRID idx{"idx"};
    dsSTRID down{"Down"};
    dsSTRID move{"move"};
    dsSTRID buttonType{"button"};
};

// The ids are built at the first call and shared by later ones.
const NAMES& Names()
{
    static const NAMES kNames;
    return kNames;
}

// A null `down` marks a move and leaves that entry out; a button event fills all six places of the
// list.
void Send(UI_FRAME& target, int32_t user, dsSTRID type, float x, float y, const bool* down)
{
    const NAMES& n = Names();
    dsDATA typeValue;
    typeValue.AssignStrId(type);
    dsFIXED_PARAM_LIST<6> event;
    event.Add(n.userId, dsDATA(user));
    event.Add(n.type, typeValue);
    event.Add(n.x, dsDATA::FromFloat(x));
    event.Add(n.y, dsDATA::FromFloat(y));
    event.Add(n.idx, dsDATA(0));
    if (down)
        event.Add(n.down, dsDATA::FromBool(*down));
    target.HandleMouseEvent(event);
}

}   // namespace

void UI_MOUSE_CONTEXT::Update(UI_FRAME* target)
{
    const sslUserMng* users = sslUserMng::Get();
    if (!target || m_state == 0 || !users)
        return;
    const NAMES& n = Names();
    for (int32_t user = 0; user < users->GetUserCount(); ++user) {
        const sysUSER::REF account = users->GetUser(user);
        if (!account.Get() || !account->IsActive())
            continue;
        const gsiCONTEXT::REF context = sslUserInputMng::GetUserContext(user, n.contextKey);
        if (!context.Get() || !context->HasDeviceKind(n.mouse))
            continue;
        // Opposite commands cancel out. The dead zone is compared after the scaling, so 0.0015
        // stands for a command difference of 0.00005. No frame time enters: the speed is per
        // update.
        const float dx = (context->GetCmdValue(n.right) - context->GetCmdValue(n.left)) * kSpeed;
        const float dy = (context->GetCmdValue(n.forward) - context->GetCmdValue(n.backward)) * kSpeed;
        m_nextX = std::fabs(dx) > m_deadZone ? m_cursorX + dx : m_cursorX;
        m_nextY = std::fabs(dy) > m_deadZone ? m_cursorY + dy : m_cursorY;
        // The clamp also runs without movement, so a screen that became smaller pulls the cursor
        // inside and that counts as a move. With width 1280, a cursor at 1270 and dx 15 give 1285,
        // cut to 1280.
        m_nextX = std::max(std::min(m_nextX, m_screen.width), 0.0f);
        m_nextY = std::max(std::min(m_nextY, m_screen.height), 0.0f);
        // Compared after the clamp, so pushing on against an edge sends no further moves.
        if (std::fabs(m_cursorX - m_nextX) >= kSameSpot || std::fabs(m_cursorY - m_nextY) >= kSameSpot ||
            m_state == 1) {
            m_cursorX = m_nextX;
            m_cursorY = m_nextY;
            Send(*target, user, n.move, m_nextX, m_nextY, nullptr);
            m_state = 2;
        }
        // The value doubles as the event's "Down": true for a press, false when only the release
        // fired.
        const bool pressed = context->IsCmdJustOn(n.button);
        if (pressed || context->IsCmdJustOff(n.button))
            Send(*target, user, n.buttonType, m_nextX, m_nextY, &pressed);
    }
}

void UI_MOUSE_CONTEXT::SetScreenSize(const UI_SIZE& size)
{
    m_screen = size;
    // Only the first size places the cursor: 1280 by 720 puts it at 1024, 576. State 1 then makes
    // the next update announce that spot.
    if (m_state == 0) {
        m_cursorX = m_nextX = 0.8f * size.width;
        m_cursorY = m_nextY = 0.8f * size.height;
        m_state = 1;
    }
}

}   // namespace ui_new
