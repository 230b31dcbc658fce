/*
 * Decides when a user in cover may leave it or roll along its edge, and which hint a cover shows.
 * The CanUse methods only read the user's cover state, except that the roll also picks its hint
 * name there; the Apply methods look the user up afresh and act by sending events to its body
 * machine. ho_leave_auto falls back on the constrained test when little distance remains, and
 * ho_leave_minizoom reuses the distance field of ho_leave_auto. Registration has to put each
 * parent in place before the classes derived from it.
 */
#include "engine/player/plr_cover_leave.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/actor/brand.h"
#include "engine/cover/ho_interaction.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/use_processor.h"
#include "engine/os/dbg_debug.h"
#include "engine/player/plr_cover_entry.h"
#include "engine/ps/ps_section.h"

const ctrlCONTEXT_KEY gPlrKeyHoItrc = ctrlCONTEXT_KEY::Registered(dsSTRID("ho_itrc"));

namespace {

// Slightly below 0, so a user standing on the plane, or behind it by rounding alone, does not
// count as behind: -0.0000005 stays, -0.01 leaves.
constexpr float kLeaveBehind = -0.000001f;

// A non-null answer also proves that user is not null; the CanUse methods dereference user on that
// ground alone.
hoUSER* LeaveInCover(const useUSER* user)
{
    hoUSER* cover = user ? hoHIDEOUT_SYS::GetCoverUser(user->owner) : nullptr;
    return cover && cover->GetState() == hoUSER_STATE_IN_COVER ? cover : nullptr;
}

hoUSER* LeaveValidCover(const useUSER* user)
{
    hoUSER* cover = LeaveInCover(user);
    return cover && cover->IsValidCover() ? cover : nullptr;
}

bool LeaveInWall(const useUSER& user)
{
    // An unregistered name yields NONE, which must not reach Test as a flag index.
    const uint16_t wall = fsmNAME_ID(dsSTRID("wln")).index;
    return user.flags && wall != fsmNAME_ID::NONE && user.flags->Test(wall);
}

void LeaveSend(useUSER* user)
{
    static const dsSTRID kLeave("hideout__leave");
    if (user)
        plrSendBodyEvent(*user, kLeave, nullptr);
}

void LeaveReadHint(const psSECTION& section, const char* key, useHINT& hint)
{
    if (!section.HasKey(key))
        return;
    // Each value defaults to the one already in the hint, so a section with only "priority"
    // changes that and keeps the name.
    const psSECTION sub = section.GetSectionDef(key);
    hint.name = sub.GetStrIdDef("name", hint.name);
    hint.priority = sub.GetIntDef("priority", hint.priority);
}

}   // namespace

void plrHO_LEAVE::Apply(useUSER* user, ctrlBASE* controller)
{
    useACTION_BASE::Apply(user, controller);
    LeaveSend(user);
}

bool plrHO_LEAVE_INVALID::CanUse(useUSER* user, ctrlBASE* /*controller*/)
{
    const hoUSER* cover = LeaveInCover(user);
    return cover && !cover->IsValidCover();
}

bool plrHO_LEAVE_CONSTRAINED::Constrained(const useUSER& user, const hoUSER& cover)
{
    if (!user.owner || !cover.IsReady())
        return false;
    if (cover.GetState() == hoUSER_STATE_LEAVING)
        return true;
    if (LeaveInWall(user))
        return false;
    const m3dMATR frame = cover.GetFrame();
    const m3dV normal = {frame.m[2][0], frame.m[2][1], frame.m[2][2]};
    const m3dV point = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
    // The dot product is the signed distance from the plane along its normal. With normal (0,0,1)
    // and point (0,0,5), a user at z 4.9 gives -0.1 and is behind; at z 5.2 it gives 0.2 and is
    // not.
    return m3dV::Dot(plrUserPosition(user) - point, normal) < kLeaveBehind;
}

bool plrHO_LEAVE_CONSTRAINED::CanUse(useUSER* user, ctrlBASE* /*controller*/)
{
    const hoUSER* cover = LeaveInCover(user);
    return cover && Constrained(*user, *cover);
}

void plrHO_LEAVE_AUTO::DeclareFields(const psSECTION& section, const char* context)
{
    plrHO_LEAVE::DeclareFields(section, context);
    leaveDist = section.GetFloatDef("leaveDist", leaveDist);
}

bool plrHO_LEAVE_AUTO::CanUse(useUSER* user, ctrlBASE* /*controller*/)
{
    const hoUSER* cover = LeaveInCover(user);
    if (!cover)
        return false;
    // With leaveDist 2, a remaining 3 is decided here and never reaches the plane test, while
    // exactly 2 goes on to it. Wall cover blocks only the mayLeave route; a leave request still
    // counts.
    if (cover->remainingDistance > leaveDist)
        return cover->leaveRequested || (!LeaveInWall(*user) && cover->mayLeave);
    return plrHO_LEAVE_CONSTRAINED::Constrained(*user, *cover);
}

bool plrHO_LEAVE_MINIZOOM::CanUse(useUSER* user, ctrlBASE* /*controller*/)
{
    // Unlike ho_leave_auto this needs valid cover and has no fallback: at leaveDist or less it
    // refuses.
    const hoUSER* cover = LeaveValidCover(user);
    return cover && (cover->edgeMode == 1 || !cover->high) && cover->leaveRequested &&
           cover->remainingDistance > leaveDist;
}

void plrHO_LEAVE_MINIZOOM::Apply(useUSER* user, ctrlBASE* /*controller*/) { LeaveSend(user); }

void plrHO_ROLL_FLOOR::DeclareFields(const psSECTION& section, const char* context)
{
    plrUSE_ACTION_DIR_HO_PRE_CMD::DeclareFields(section, context);
    // Exactly "left" rolls left; stored descriptions rely on every other
    // text (and a missing key) rolling right.
    const dsSTRING text = section.GetStringDef("sideChange", dsSTRING());
    // Kept as a sign so that Apply can multiply the edge axis by it. The comparison is
    // case-sensitive: "Left" gives 1 and is logged.
    side = std::strcmp(text.CStr(), "left") == 0 ? -1 : 1;
    if (section.HasKey("sideChange") && side == 1 && std::strcmp(text.CStr(), "right") != 0) {
        // One set serves every description, so a text repeated in many sections is logged only the
        // first time it is inserted.
        static std::unordered_set<std::string> logged;
        if (logged.insert(text.CStr()).second)
            dbgPrint("%s: sideChange '%s' is neither \"left\" nor \"right\"; it rolls right", context ? context : "",
                     text.CStr());
    }
    nameHintHi = section.GetStrIdDef("nameHintHi", dsSTRID());
    nameHintLo = section.GetStrIdDef("nameHintLo", dsSTRID());
    maxCornerDist = section.GetFloatDef("maxCornerDist", 1.0f);
    currentHint = nameHintHi;
}

void plrHO_ROLL_FLOOR::GetHintName(dsSTRID& name, useUSER* /*user*/, ctrlBASE* /*controller*/) const
{
    name = currentHint;
}

bool plrHO_ROLL_FLOOR::CanUse(useUSER* user, ctrlBASE* controller)
{
    if (!plrUSE_ACTION_DIR_HO_PRE_CMD::CanUse(user, controller))
        return false;
    const hoUSER* cover = LeaveValidCover(user);
    if (!cover)
        return false;
    float left = 0.0f, right = 0.0f;
    cover->GetEdgeDistances(left, right, false);
    // GetHintName returns what was stored here last. The name is updated even when the edge proves
    // too far, but a refusal above leaves the earlier one.
    currentHint = cover->high ? nameHintHi : nameHintLo;
    return (side == -1 ? left : right) < ROLL_REACH;
}

void plrHO_ROLL_FLOOR::Apply(useUSER* user, ctrlBASE* controller)
{
    useACTION_BASE::Apply(user, controller);
    // Looked up again because CanUse keeps no cover; if it is no longer valid, the base's Apply
    // has run but no roll is sent.
    const hoUSER* cover = LeaveValidCover(user);
    if (!cover)
        return;
    const m3dMATR frame = cover->GetFrame();
    const m3dV along = {frame.m[0][0], frame.m[0][1], frame.m[0][2]};
    const m3dV point = {frame.m[3][0], frame.m[3][1], frame.m[3][2]};
    plrMOVE_GOAL goal;
    // For example, point (5,0,3), edge axis (1,0,0) and side -1 give the target (4,0,3) and the
    // axis (-1,0,0).
    goal.target = point + along * float(side);
    goal.direction = {0.0f, 1.0f, 0.0f};
    // The body rolls along its goal's axis (a player's roll takes it as
    // its direction): along the edge to the side.
    goal.axis = along * float(side);
    static const dsSTRID kMoveSet("move__set");
    static const dsSTRID kRoll("floor_hideout__roll");
    // The goal is sent ahead of the roll event, which carries no data of its own.
    plrSendBodyEvent(*user, kMoveSet, &goal);
    plrSendBodyEvent(*user, kRoll, nullptr);
}

void plrHO_HINT::DeclareFields(const psSECTION& section, const char* context)
{
    ctrlTRIG_HINT_BASE::DeclareFields(section, context);
    LeaveReadHint(section, "stand_ho", standHo);
    LeaveReadHint(section, "sit_ho", sitHo);
}

void plrHO_HINT::GetHint(useHINT& out, ctrlCONTEXT& context)
{
    const auto* cover = static_cast<const hoINTERACTION*>(context.Lookup(gPlrKeyHoItrc));
    // Without a cover, out keeps whatever the caller put in it.
    if (!cover)
        return;
    out = cover->IsHigh() ? standHo : sitHo;
    // Clearing the item makes each stored cover yield its hint once; the cover is read before this
    // and not touched after.
    context.ClearValue(gPlrKeyHoItrc);
}

bool plrRegisterCoverLeave()
{
    BRAND_FACTORY* triggers = ctrlGetTriggerBrand();
    if (!triggers)
        return true;
    // Parents come first: "ho_leave" before its four descendants, "ho_leave_auto" before
    // "ho_leave_minizoom". The chain stops at the first failure, leaving the later names
    // unregistered.
    return RegisterClassBelow<plrHO_LEAVE>("ho_leave", "use_action_dir_ho_pre_cmd", triggers) &&
           RegisterClassBelow<plrHO_LEAVE_AUTO>("ho_leave_auto", "ho_leave", triggers) &&
           RegisterClassBelow<plrHO_LEAVE_INVALID>("ho_leave_invalid", "ho_leave", triggers) &&
           RegisterClassBelow<plrHO_LEAVE_CONSTRAINED>("ho_leave_constrained", "ho_leave", triggers) &&
           RegisterClassBelow<plrHO_LEAVE_MINIZOOM>("ho_leave_minizoom", "ho_leave_auto", triggers) &&
           RegisterClassBelow<plrHO_ROLL_FLOOR>("ho_roll_floor", "use_action_dir_ho_pre_cmd", triggers) &&
           RegisterClassBelow<plrHO_HINT>("ho_hint", "hint_base", triggers);
}
