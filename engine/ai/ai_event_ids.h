// Event ids several parts of the AI, the cover system, the body state
// machine and the game send or listen to, each interned once on its first
// use and kept: "ragdoll__start_throw", "hideout__enter", "hideout__leave",
// "hideout__change" and "timer__set" (the state machines' own id,
// fsmGetTimerSetEventId). Ids are interned texts, so a part that still
// names one by its text meets the same id.
//
// Thread-safe (the ids are made under the static initialisation guard).
#pragma once

#include "engine/ds/ds_strid.h"

dsSTRID aiRagdollStartThrowEventId();
dsSTRID aiHideoutEnterEventId();
dsSTRID aiHideoutLeaveEventId();
dsSTRID aiHideoutChangeEventId();
dsSTRID aiTimerSetEventId();

// The unit's gravity notices to its body (aiBODY::NoticeZeroGravity,
// NoticeNormalGravity): "ai_body__zero_g_start", "ai_body__zero_g_hold",
// "ai_body__normal_g_return", and the gravity property's "gravity__normal"
// passed on.
dsSTRID aiZeroGravityStartEventId();
dsSTRID aiZeroGravityHoldEventId();
dsSTRID aiNormalGravityReturnEventId();
dsSTRID aiGravityNormalEventId();
