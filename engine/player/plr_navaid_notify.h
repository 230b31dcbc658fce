// The player's notices to the navigation-aid manager (world/ws_navaid_mng.h):
// a user entering or leaving the active aid's area.
//
// The player code cannot reach the manager (the world builds on the
// player), so the world installs two hooks when it makes its manager: the
// notice (plrSetNavaidNotice: UserEnter or UserLeave with the user's name)
// and the area query (plrSetNavaidArea: the active aid's centre and
// reach). Without them nothing is told and no one is inside.
//
// When the player tells: the player's common controller steps its watch
// (plrNAVAID_WATCH) once a frame with the player's position; the step that
// finds the player within the active aid's reach after one that did not
// notifies an entry, the step that finds it outside (or no aid active)
// after one inside notifies a leave. The use actions "nav_aid_on" and
// "nav_aid_off" (plr_move_goals.h) tell the same notices at once, for a
// trigger whose use entry runs them.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

// The manager's user-enter (inside) or user-leave operation.
using plrNAVAID_NOTICE = void (*)(const char* nameUser, bool inside);
// The active aid's area: false when no aid is active or it has no place.
using plrNAVAID_AREA = bool (*)(m3dV& centre, float& reach);

void plrSetNavaidNotice(plrNAVAID_NOTICE notice);
plrNAVAID_NOTICE plrGetNavaidNotice();
void plrSetNavaidArea(plrNAVAID_AREA area);
plrNAVAID_AREA plrGetNavaidArea();

// The player's call: the notice with the user's name (an empty name for
// null); nothing without a notice installed.
void plrNavaidNotify(const char* nameUser, bool inside);

// Whether one player stands within the active aid's area, and the notices
// when that changes.
class plrNAVAID_WATCH {
public:
    // One frame of the player named `nameUser` standing at `position`: a
    // notice when it went in or out (see the top).
    void Step(const char* nameUser, const m3dV& position);
    // A player inside leaves (the controller goes); then outside.
    void Reset(const char* nameUser);
    bool IsInside() const { return m_inside; }

private:
    bool m_inside = false;
};
