/*
 * Finds the player a new hideout to move to and announces the choice, without moving anyone. The
 * flip and along-wall commands start from the hideout the body holds, ask the installed search for
 * another, and send the answer as the single target of a jump or surface-change event. Their
 * checks run the same search as their execution and throw the result away, so nothing is carried
 * from one to the other. The entering and leaving commands instead lean on their base classes and
 * add a refusal before or a camera turn after them.
 */
#include "game/cover/dro_plr_ho_cmds.h"

#include <cstring>
#include <memory>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/use_processor.h"
#include "engine/phys/phys_body.h"
#include "engine/phys/phys_body_set.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"
#include "game/cover/dro_plr_ctrl_ho.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// Built on the first call and shared by the later ones, so the text is turned into an id once.
const fsmNAME_ID& WeightlessFlag()
{
    static const fsmNAME_ID flag(dsSTRID("wln"));
    return flag;
}

entENTITY* UserEntity(const useUSER& user) { return dynamic_cast<entENTITY*>(user.owner); }

// Null when the owner is no entity or its container yields no camera of this class. Callers differ
// on that: the flip with an angle limit is refused, while leaving just skips the camera turn.
plrCAMERA_BASE* UserCamera(const useUSER& user)
{
    entENTITY* entity = UserEntity(user);
    return entity ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(entity->GetContainer())) : nullptr;
}

// Rows 0 to 2 of a frame are used below as its side, up and facing axes, row 3 as its place.
m3dV CmdRow(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

m3dV FramePosition(const hoEDGE_HIDEOUT& hideout)
{
    m3dMATR frame;
    hideout.Frame(frame);
    return CmdRow(frame, 3);
}

// The search record of a command from the current hideout: its query with
// the zero-gravity flag as the user is, the current place set.
hoEDGE_QUERY QueryFrom(const hoEDGE_HIDEOUT& current, bool weightless)
{
    // A copy, so the flag and place written below do not reach the held hideout's own query. The
    // flag is written both ways because the copied one may not match the user's present state.
    hoEDGE_QUERY query = current.query;
    if (weightless)
        query.flags = static_cast<uint16_t>(query.flags | hoQF_ZERO_GRAVITY);
    else
        query.flags = static_cast<uint16_t>(query.flags & ~hoQF_ZERO_GRAVITY);
    query.current = current.position;
    return query;
}

// Sends the hideout as the one target of the event (changeKind for a
// surface change); the hideout is taken over.
void SendTarget(const useUSER& user, const char* event, hoEDGE_HIDEOUT* hideout, int32_t changeKind)
{
    m3dHANDLE_LIST list;
    // The raw pointer belongs to the movement target from here on, so callers must not delete or
    // read the hideout after this call.
    list.targets.Push(droMakeTarget(hideout));
    list.changeKind = changeKind;
    droSendTargets(user, event, &list);
}

}   // namespace

hoFLIP_TYPE hoFlipTypeFromText(const char* text)
{
    // The order must follow hoFLIP_TYPE, since the index found is cast straight to it: "left_forw"
    // sits at index 2, which is hoFLIP_LEFT_FORW. A null text matches no row and ends as back.
    static const char* const kNames[] = {"left_down", "right_down", "left_forw", "right_forw", "back", "forw"};
    for (int32_t i = 0; i < 6; ++i)
        if (text && std::strcmp(text, kNames[i]) == 0)
            return static_cast<hoFLIP_TYPE>(i);
    return hoFLIP_BACK;
}

bool droUserUp(const useUSER& user, m3dV& out) { return droPlayerHoSearch().UserUp(user, out); }

// --- ho_enter_wln, ho_enter_floor_dro, ho_leave_wln ---------------------------------------------

bool droHO_ENTER_WLN::CanUse(useUSER* user, ctrlBASE* controller)
{
    static const fsmNAME_ID kLowGravity(dsSTRID("low_g"));
    if (!user || droUserHasFlag(*user, kLowGravity))
        return false;
    return plrHO_ENTER::CanUse(user, controller);
}

bool droOwnerFloatsWeightless(iaIACTOR* owner)
{
    auto* entity = dynamic_cast<entENTITY*>(owner);
    const physBODY_SET* set = entity ? physGetBodySet(entity->GetInstance()) : nullptr;
    const physBODY* body = set ? set->At(0) : nullptr;
    // Only the set's first body is looked at. A fixed one settles the answer before gravity is
    // asked, as it cannot drift whatever its gravity property says.
    if (!body || body->IsFixed())
        return false;
    const propGRAVITY* gravity = droFindGravityProperty(owner);
    return gravity && gravity->AreAllBodiesWeightless();
}

bool droHO_ENTER_FLOOR_DRO::AcceptCandidate(const useUSER& user, const hoCANDIDATE& candidate)
{
    if (droUserHasFlag(user, WeightlessFlag()))
        return true;
    // Cover on something that floats away is no floor cover.
    if (droOwnerFloatsWeightless(candidate.owner.Get()))
        return false;
    if (!user.context)
        return false;
    const BRAND_ENTRY* entry = GetEntry();
    m3dMATR placement, userPlacement;
    if (!GetUsePosition(user, *user.context, dsSTRID(entry ? entry->name.CStr() : ""), placement, userPlacement,
                        nullptr))
        return false;
    // The lift by one unit and the projection below both need a unit vector, so a placement whose
    // up axis has no length is refused.
    m3dV up = CmdRow(placement, 1);
    if (!up.Normalize())
        return false;
    // From a unit above the user to above the cover's point: only the
    // cover's own object may stand in the way.
    const m3dV start = CmdRow(placement, 3) + up;
    // The end point is the cover's point raised or lowered along up until it is level with the
    // start. With up (0, 1, 0) and the placement at the origin, start is (0, 1, 0); a point (4,
    // 0.5, 0) gives a dot product of 0.5, so end is (4, 1, 0) and the sphere travels level.
    const m3dV point = CmdRow(candidate.GetEntryFrame(), 3);
    const m3dV end = point + up * m3dV::Dot(start - point, up);
    return droPlayerHoSearch().SweepClear(start, end, 0.25f, candidate.object);
}

void droHO_LEAVE_WLN::Apply(useUSER* user, ctrlBASE* controller)
{
    plrHO_LEAVE::Apply(user, controller);
    if (!user || !droUserHasFlag(*user, WeightlessFlag()))
        return;
    // Preset to world up because the answer of droUserUp is not tested: a search that returns
    // false has to leave this value untouched for it to reach the camera.
    m3dV up{0.0f, 1.0f, 0.0f};
    droUserUp(*user, up);
    if (plrCAMERA_BASE* camera = UserCamera(*user))
        camera->SetUpVector(up, 0.5f);
}

// --- wln_ho_flip ----------------------------------------------------------------------------------

void droWLN_HO_FLIP::DeclareFields(const psSECTION& section, const char* context)
{
    plrUSE_ACTION_PRE_CMD::DeclareFields(section, context);
    if (section.HasKey("typeFlip"))
        typeFlip = hoFlipTypeFromText(section.GetStringDef("typeFlip", dsSTRING()).CStr());
    camAngDiff = section.GetFloatDef("camAngDiff", camAngDiff);
}

hoEDGE_HIDEOUT* droWLN_HO_FLIP::FindTarget(const useUSER& user, ctrlBASE* controller) const
{
    const hoEDGE_HIDEOUT* current = plrGetCurrentPosition(controller);
    if (!current)
        return nullptr;
    hoEDGE_QUERY query = QueryFrom(*current, droUserHasFlag(user, WeightlessFlag()));
    m3dMATR frame;
    current->Frame(frame);
    m3dV direction;
    // The left types search against the frame's side axis and the right types along it; back and
    // forw both use the up axis and are told apart by the type passed on.
    if (typeFlip == hoFLIP_LEFT_DOWN || typeFlip == hoFLIP_LEFT_FORW)
        direction = -CmdRow(frame, 0);
    else if (typeFlip == hoFLIP_RIGHT_DOWN || typeFlip == hoFLIP_RIGHT_FORW)
        direction = CmdRow(frame, 0);
    else
        direction = CmdRow(frame, 1);
    // A limit of practically zero skips the block, so such a flip needs no camera at all.
    if (m3dAbs(camAngDiff) >= 1e-6f) {
        const plrCAMERA_BASE* camera = UserCamera(user);
        if (!camera)
            return nullptr;
        m3dMATR view;
        camera->GetViewMatrix(view);
        // With camAngDiff 30, an angle of 40 degrees refuses the flip, while exactly 30 still
        // passes.
        if (m3dV::AngleDeg(CmdRow(view, 2), -CmdRow(frame, 1)) > camAngDiff)
            return nullptr;
    }
    return droPlayerHoSearch().FindFlip(query, *current, direction, typeFlip);
}

bool droWLN_HO_FLIP::CanUse(useUSER* user, ctrlBASE* controller)
{
    if (!user || !plrUSE_ACTION_PRE_CMD::CanUse(user, controller))
        return false;
    // The found hideout is owned here and freed at once; only its existence matters. Apply
    // searches again and has to cope with finding nothing even after this returned true.
    std::unique_ptr<hoEDGE_HIDEOUT> target(FindTarget(*user, controller));
    return target != nullptr;
}

void droWLN_HO_FLIP::Apply(useUSER* user, ctrlBASE* controller)
{
    plrUSE_ACTION_PRE_CMD::Apply(user, controller);
    if (!user)
        return;
    hoEDGE_HIDEOUT* target = FindTarget(*user, controller);
    if (!target)
        return;
    // Going over the top is no surface change: its type 5 lies outside the change kinds, so it
    // goes out as a jump with kind -1. The other types double as the change kind.
    if (typeFlip == hoFLIP_FORW)
        SendTarget(*user, "wln_ho__jump", target, -1);
    else
        SendTarget(*user, "hideout__change", target, typeFlip);
}

// --- wln_ho_flip_better ---------------------------------------------------------------------------

hoEDGE_HIDEOUT* droWLN_HO_FLIP_BETTER::FindTarget(const useUSER& user, ctrlBASE* controller, int32_t& kind) const
{
    if (!droUserHasFlag(user, WeightlessFlag()))
        return nullptr;
    const hoEDGE_HIDEOUT* current = plrGetCurrentPosition(controller);
    m3dV up;
    if (!current || !droUserUp(user, up))
        return nullptr;
    m3dMATR frame;
    current->Frame(frame);
    // A hideout already roughly upright gains nothing from the command: at 30 degrees the search
    // stops here, at exactly 45 it goes on.
    if (m3dV::AngleDeg(CmdRow(frame, 1), up) < 45.0f)
        return nullptr;
    droPLR_HO_SEARCH& search = droPlayerHoSearch();
    float distance = 0.0f;
    hoEDGE* edge = search.ProbeEdge(*current, up, distance);
    if (!edge)
        return nullptr;
    // Goes in as a jump and comes back as the kind the search gives the joint, so it must be set
    // before the call.
    kind = hoCHANGE_JUMP;
    hoEDGE_HIDEOUT* target = search.FindChange(QueryFrom(*current, true), *current, edge, kind);
    if (!target)
        return nullptr;
    // The probed distance is applied to the edge the target lies on, and the placement is then
    // refreshed so that the length test below measures the new place.
    target->position.Set(target->position.GetEdge(), distance);
    target->UpdatePlacement();
    // Distance overrules the joint's kind: a corner change of kind 7 with 1.4 between the two
    // places becomes a jump, with 0.8 it stays 7.
    if ((FramePosition(*current) - FramePosition(*target)).Length() > 1.0f)
        kind = hoCHANGE_JUMP;
    return target;
}

bool droWLN_HO_FLIP_BETTER::CanUse(useUSER* user, ctrlBASE* controller)
{
    if (!user || !plrUSE_ACTION_PRE_CMD::CanUse(user, controller))
        return false;
    int32_t kind = 0;
    std::unique_ptr<hoEDGE_HIDEOUT> target(FindTarget(*user, controller, kind));
    return target != nullptr;
}

void droWLN_HO_FLIP_BETTER::Apply(useUSER* user, ctrlBASE* controller)
{
    plrUSE_ACTION_PRE_CMD::Apply(user, controller);
    if (!user)
        return;
    int32_t kind = 0;
    hoEDGE_HIDEOUT* target = FindTarget(*user, controller, kind);
    if (!target)
        return;
    // Must agree with FindTarget, which uses this one value for both a joint found to be a jump
    // and a target too far for a change.
    if (kind == hoCHANGE_JUMP)
        SendTarget(*user, "wln_ho__jump", target, -1);
    else
        SendTarget(*user, "hideout__change", target, kind);
}

// --- ho_change_wln_along_wall ---------------------------------------------------------------------

void droHO_CHANGE_WLN_ALONG_WALL::DeclareFields(const psSECTION& section, const char* context)
{
    useACTION_BASE::DeclareFields(section, context);
    // Exactly "left" is the left side; any other text, or none, the right.
    right = std::strcmp(section.GetStringDef("sideChange", dsSTRING()).CStr(), "left") != 0;
    distMin = section.GetFloatDef("distMin", distMin);
    distMax = section.GetFloatDef("distMax", distMax);
    // The sign alone tells the search which side to take: a left command with the default reach
    // asks for -3, while distMin remains the unsigned 0.5.
    if (!right)
        distMax = -distMax;
}

bool droHO_CHANGE_WLN_ALONG_WALL::CanUse(useUSER* user, ctrlBASE* controller)
{
    const hoEDGE_HIDEOUT* current = plrGetCurrentPosition(controller);
    if (!user || !current)
        return false;
    std::unique_ptr<hoEDGE_HIDEOUT> target(droPlayerHoSearch().FindAlongWall(*current, distMax, distMin));
    return target != nullptr;
}

void droHO_CHANGE_WLN_ALONG_WALL::Apply(useUSER* user, ctrlBASE* controller)
{
    useACTION_BASE::Apply(user, controller);
    const hoEDGE_HIDEOUT* current = plrGetCurrentPosition(controller);
    if (!user || !current)
        return;
    // Ownership passes to SendTarget, unlike in CanUse, where the answer is freed. The change kind
    // stays -1 because the move is sent as a jump.
    if (hoEDGE_HIDEOUT* target = droPlayerHoSearch().FindAlongWall(*current, distMax, distMin))
        SendTarget(*user, "wln_ho__jump", target, -1);
}

// --- ho_right_high_grappler_slide, wln_ho_debug ---------------------------------------------------

void droHO_RIGHT_HIGH_GRAPPLER_SLIDE::OnStart(useUSER* /*user*/, ctrlBASE* controller)
{
    // OnStop writes the zero that ends this request, so the two belong together. Without a held
    // hideout neither does anything.
    if (hoMOVER* target = plrGetCurrentTarget(controller))
        target->SetMoveRequest({0.5f, 0.0f, 0.0f});
}

void droHO_RIGHT_HIGH_GRAPPLER_SLIDE::OnStop(useUSER* /*user*/, ctrlBASE* controller)
{
    // Looked up again rather than remembered from OnStart, so the zero goes to the hideout held at
    // this moment.
    if (hoMOVER* target = plrGetCurrentTarget(controller))
        target->SetMoveRequest({0.0f, 0.0f, 0.0f});
}

bool droWLN_HO_DEBUG::Execute(ctrlCONTEXT& /*context*/) { return true; }
