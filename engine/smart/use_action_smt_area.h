// The area use action "use_action_smt_area" (under "use_action_smt"): the
// user looks at the smart object from close enough, and its use attaches
// the user at the nearest entry of the object that the user may take.
//
// Keys, after "use_action_smt"'s: "radiusActive" (the greatest distance
// from the user's eye point, its instance's position plus its up axis, to
// the centre), "radiusUsable" (the radius of the sphere about the centre
// that the aim must hit), "centerObjName" (the node of the owner's
// instance that is the centre; none: the owner's position),
// "listEntryPoints" (names, kept).
//
// Test: the eye within radiusActive of the centre (a distance equal to it
// included), the aim ray (the user's direction, its instance's forward
// axis when that is near zero; 10000 long) within radiusUsable of the
// centre, then the smart object's CheckEnter for the user.
//
// Use: of the smart object's enter actions (all, free or not), every one
// but the last whose sub-object is "smtName", whose name is not
// "smtAction", whose place is configured (its target alive) and whose
// place check passes (7) is a candidate; the one nearest the eye point
// (strictly nearer than those before it: the earlier of two at one
// distance) is chosen; without one, the last action when its place check
// passes. The choice is stored in the usable (its entry point) and the
// user attached there, even with isNoAttach. The preparation and start
// ask about the usable's stored entry.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/smart/use_action_smt.h"

inline constexpr const char useACTION_SMT_AREA_CLASS[] = "use_action_smt_area";

class useACTION_SMT_AREA : public useACTION_SMT {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;
    bool TryAlternative(useUSER* user, ctrlBASE* controller) override;
    void OnAlternative(useUSER* user, ctrlBASE* controller) override;
    bool CanUse(useUSER* user, ctrlBASE* controller) override;

    float radiusActive = 0.0f;
    float radiusUsable = 0.0f;
    dsSTRID centerObjName;
    dsVECTOR<dsSTRID> listEntryPoints;
};

// Registers "use_action_smt_area" under "use_action_smt" in "ctrl_triggers"
// (registering that first). False without the registry.
bool useRegisterSmtAreaAction();
