/*
 * Decides whether a zero-gravity jump to another hideout is possible and carries it out. CanUse
 * filters on state flags and controller state, then FindTarget queries for a hideout and refuses
 * those behind or blocked. For a between jump CanUse keeps the result in the controller's jump
 * cache, and Apply takes its target from there while it is fresh, else searches again. Apply then
 * reports the surfaces, sets highlight and camera, and sends the body a target list. The functions
 * after it build such a list for a named hideout or an AI unit.
 */
#include "game/cover/dro_wln_ho_jump.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/body/bsm_prop.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_param_list.h"
#include "engine/fsm/ctrl_context.h"
#include "engine/fsm/fsm_container.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fsm/fsm_state.h"
#include "engine/fsm/use_processor.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_wln_hideout.h"
#include "game/cover/dro_plr_ho_cmds.h"
#include "game/cover/dro_wln_states_data.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

constexpr float kSweepRadius = 0.4f;
constexpr float kPathLift = 0.5f;
// The query kind of a leave from a position a locator gives.
constexpr uint8_t kLeaveFromLocator = 11;

// Row 1 is used as up, row 2 as forward and row 3 as the position.
m3dV JumpAxis(const m3dMATR& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

m3dMATR JumpFrame(const hoEDGE_HIDEOUT& hideout)
{
    m3dMATR frame;
    hideout.Frame(frame);
    return frame;
}

// A hideout's frame position lifted 0.5 along its up and, with forward,
// 0.5 along its forward: where a flight to or from it passes.
m3dV FlightPoint(const m3dMATR& frame, bool forward)
{
    // A frame at (10, 0, 0) with up (0, 1, 0) and forward (0, 0, 1) gives (10, 0.5, 0), and (10,
    // 0.5, 0.5) with forward.
    m3dV point = JumpAxis(frame, 3) + JumpAxis(frame, 1) * kPathLift;
    if (forward)
        point += JumpAxis(frame, 2) * kPathLift;
    return point;
}

const dsSTRID kJumpEvent("wln_ho__jump");

// "OnWlnJump" on the gravity property's script object; a script without
// the function is no error.
void ScriptCallbackOfGravity(const useUSER& user, const char* from, const char* to)
{
    const propGRAVITY* gravity = droFindGravityProperty(user.owner);
    if (!gravity)
        return;
    const sslOBJ_REF script = gravity->GetSslObj();
    if (script.IsNull())
        return;
    dsDATA arguments[2] = {dsDATA(dsSTRING(from)), dsDATA(dsSTRING(to))};
    dsDATA result;
    (void)script.CallFuncByName(dsSTRID("OnWlnJump"), arguments, 2, &result);
}

// Never null, since the setter puts the script callback back for a null argument; Apply relies on
// that and calls it unchecked. The notice below may be null and is tested before its call.
droWLN_JUMP_CALLBACK gCallback = &ScriptCallbackOfGravity;
droJUMP_NAV_AID_NOTICE gNavAidNotice = nullptr;

const hoGEOM_REC* JumpRecord(const hoEDGE_HIDEOUT* hideout)
{
    const hoEDGE* edge = hideout ? hideout->position.GetEdge() : nullptr;
    return edge ? edge->Owner() : nullptr;
}

const droHIDEOUT_SYS_DESC* JumpDesc()
{
    const dro_hideout_sys* sys = droGetHideoutSys();
    return sys ? sys->GetGameDesc() : nullptr;
}

bool Expired(const droJUMP_CACHE_ENTRY& entry, float now)
{
    const droHIDEOUT_SYS_DESC* desc = JumpDesc();
    const float keep = desc ? desc->timeCacheJump : 0.0f;
    // With a keep time of 0.5 an entry stored at 10.0 still counts at 10.5 and is expired at 10.6.
    // Without a description the time is 0, so the entry lasts only while the clock has not moved.
    return now - entry.storedAt > keep;
}

struct TYPE_ROW {
    const char* text;
    int32_t type;   // -1: keeps the type
    uint8_t kind;
};
// Text that matches no row, or is absent, ends as a between jump of query kind 12.
constexpr TYPE_ROW kTypes[] = {
    {"jump_cur", droJUMP_CUR, 13},
    {"jump_enter", droJUMP_ENTER, 14},
    {"jump_leave", droJUMP_LEAVE, 15},
    {"jump_strafe_left", -1, 17},
    {"jump_strafe_right", -1, 18},
    {"jump_from_action", droJUMP_FROM_ACTION, 12},
    {"jump_without_grappler", droJUMP_WITHOUT_GRAPPLER, 12},
};

}   // namespace

void droSetWlnJumpCallback(droWLN_JUMP_CALLBACK callback)
{
    gCallback = callback ? callback : &ScriptCallbackOfGravity;
}

void droSetJumpNavAidNotice(droJUMP_NAV_AID_NOTICE notice) { gNavAidNotice = notice; }

void droWLN_HO_JUMP::DeclareFields(const psSECTION& section, const char* context)
{
    plrUSE_ACTION_PRE_CMD::DeclareFields(section, context);
    hoUSE_POSITION_SELECTOR::ReadParams(section);
    const dsSTRING text = section.GetStringDef("typeJump", dsSTRING());
    int32_t type = droJUMP_BETWEEN;
    uint8_t kind = 12;
    for (const TYPE_ROW& row : kTypes)
        if (std::strcmp(text.CStr(), row.text) == 0) {
            // The strafe rows change only the query kind: a command already set to some type keeps
            // it and searches with 17 or 18.
            type = row.type < 0 ? typeJump : row.type;
            kind = row.kind;
            break;
        }
    typeJump = type;
    queryKind = kind;
    // Here and below the default is the member's present value, so an absent key changes nothing.
    enterDist = section.GetFloatDef("enterDist", enterDist);
    fastJumpDistMax = section.GetFloatDef("fastJumpDistMax", fastJumpDistMax);
    fastJumpDistMin = section.GetFloatDef("fastJumpDistMin", fastJumpDistMin);
    fastJumpElapsedMin = section.GetFloatDef("fastJumpElapsedMin", fastJumpElapsedMin);
    edgeHighlightPriority = section.GetIntDef("edgeHighlightPriority", edgeHighlightPriority);
    enableBackJumps = section.GetBoolDef("enableBackJumps", enableBackJumps);
}

// Returns a hideout the caller owns, or null. The list receives only the points to pass on the
// way; the final target is left for the caller to add.
hoEDGE_HIDEOUT* droWLN_HO_JUMP::FindTarget(useUSER& user, ctrlBASE* controller, m3dHANDLE_LIST& list) const
{
    const hoMOVER* currentTarget = plrGetCurrentTarget(controller);
    const hoEDGE_HIDEOUT* current = currentTarget ? currentTarget->GetHideout() : nullptr;
    const bool useEdge = typeJump != droJUMP_CUR && typeJump != droJUMP_ENTER;
    // Stays null for jump_cur and jump_enter, which exempts both from the two back-jump tests
    // further down.
    const hoEDGE_REF* edgePoint = current && useEdge && !current->position.IsEmpty() ? &current->position : nullptr;

    if (!user.context)
        return nullptr;
    const BRAND_ENTRY* entry = GetEntry();
    m3dMATR placement, userPlacement;
    bool fromLocator = false;
    if (!GetUsePosition(user, *user.context, dsSTRID(entry ? entry->name.CStr() : ""), placement, userPlacement,
                        &fromLocator))
        return nullptr;
    const m3dV usePosition = JumpAxis(placement, 3);
    const m3dV useDirection = JumpAxis(placement, 2);
    droPLR_HO_SEARCH& search = droPlayerHoSearch();

    // A jump from a hideout not reached yet: only within the fast-jump
    // distances, and not at once.
    if (typeJump == droJUMP_BETWEEN && currentTarget && !currentTarget->IsReached()) {
        // Both distance limits are themselves allowed. With limits 2 and 10 and a least time of
        // 0.5, a hideout 6 away is refused 0.3 after it was taken and accepted at 0.5.
        const float distance = (JumpAxis(JumpFrame(*current), 3) - usePosition).Length();
        const float elapsed = search.Now() - plrGetCurrentTakenAt(controller);
        if (distance < fastJumpDistMin || distance > fastJumpDistMax || elapsed < fastJumpElapsedMin)
            return nullptr;
    }

    hoPARAMS query;
    query.flags = static_cast<uint16_t>(query.flags | hoQF_ZERO_GRAVITY);
    bool keepEdge = true;
    if (enableBackJumps && edgePoint && current) {
        const m3dV toHideout = JumpAxis(JumpFrame(*current), 3) - usePosition;
        // Looking away from the current hideout means a back jump. With the hideout toward +z and
        // the use direction toward -z the angle is 180, so the query goes out without a current
        // position; at exactly 90 it keeps it.
        if (m3dV::AngleDeg(useDirection, toHideout) > 90.0f)
            keepEdge = false;
    }
    query.SetFrame(placement, placement, queryKind);
    if (current)
        query.current = current->position;
    if (!keepEdge)
        query.current.Reset();
    query.searchDistance = enterDist;
    // Without a description the query keeps the cone it was constructed with.
    if (const droHIDEOUT_SYS_DESC* desc = JumpDesc())
        query.jumpCone = typeJump == droJUMP_LEAVE ? desc->wlnJumpLeaveConusAngle : desc->wlnJumpOtherNavSysConusAngle;
    m3dV up;
    if (droUserUp(user, up))
        query.up = up;
    if (typeJump == droJUMP_LEAVE) {
        query.flags = static_cast<uint16_t>(query.flags | hoQF_MARKED);
        // A leave from a locator's placement searches as the leave of a
        // position of that kind.
        if (fromLocator)
            query.queryType = kLeaveFromLocator;
    }

    hoEDGE_HIDEOUT* target = search.FindByQuery(query);
    if (!target)
        return nullptr;
    // A smart object's path is returned at once: the tests below for active moves, targets behind
    // and blocked flights do not apply to it.
    if (search.EdgeOwnerHasSmartObject(*target))
        return search.BuildSmartObjectPath(target, query, list);
    // A move already on its way to the target's edge is not made again.
    if (plrActiveHideoutMoves(controller, target->position.GetEdge()) > 0) {
        // The target is a raw pointer owned by this function until it is returned, so each refusal
        // from here on deletes it first.
        delete target;
        return nullptr;
    }

    const m3dV targetPosition = JumpAxis(JumpFrame(*target), 3);
    // Without back jumps a target behind the current hideout, seen from
    // the use position, is refused.
    if (!enableBackJumps && edgePoint && current) {
        // With the use position at z 0 and the current hideout at z 5, a target at z 3 gives +3
        // and -2, an angle of 180, and is refused. A target at z 8 gives +8 and +3, an angle of 0,
        // and passes.
        const m3dV ahead = targetPosition - usePosition;
        const m3dV onward = targetPosition - JumpAxis(JumpFrame(*current), 3);
        if (m3dV::AngleDeg(ahead, onward) > 90.0f) {
            delete target;
            return nullptr;
        }
    }

    // With no current hideout there is no start for a linked path or a sweep, so the target is
    // accepted as found.
    if (current) {
        bool clear = true;
        // The range test depends on the order of the jump type values: a value added between these
        // two would start building linked paths too. Apply repeats the same test and has to change
        // with it.
        if (typeJump >= droJUMP_LEAVE && typeJump <= droJUMP_FROM_ACTION && search.HasLinkedJump(*current, *target)) {
            search.BuildJumpPath(*current, *target, list);
            // With exactly one point in between, the first leg is swept here, from the current
            // hideout to that point, and the second leg by the sweep below.
            if (typeJump == droJUMP_BETWEEN && list.targets.Count() == 1 && list.targets[0]->GetHideout())
                clear = search.SweepClear(FlightPoint(JumpFrame(*current), false),
                                          FlightPoint(JumpFrame(*list.targets[0]->GetHideout()), true), kSweepRadius);
        }
        if (clear && (typeJump == droJUMP_CUR || typeJump == droJUMP_BETWEEN)) {
            // The last leg starts at the final path point, or at the current hideout when the list
            // is empty or that point has no hideout. With two or more points only this leg is
            // swept.
            const hoEDGE_HIDEOUT* last =
                list.targets.Count() > 0 ? list.targets[list.targets.Count() - 1]->GetHideout() : nullptr;
            clear = search.SweepClear(FlightPoint(JumpFrame(last ? *last : *current), true),
                                      FlightPoint(JumpFrame(*target), true), kSweepRadius);
        }
        // The list may already hold path points at this stage. Apply returns on a null target
        // without sending it, and CanUse never uses its list.
        if (!clear) {
            delete target;
            return nullptr;
        }
    }
    return target;
}

// The flag and controller tests come first because they need no search; FindTarget runs only when
// they and the base class agree.
bool droWLN_HO_JUMP::CanUse(useUSER* user, ctrlBASE* controller)
{
    if (!user)
        return false;
    static const fsmNAME_ID kReached(dsSTRID("ua_ho_is_reached"));
    static const fsmNAME_ID kJumpAction(dsSTRID("wln_jump_action"));
    plrHoControllerInstance* instance = droHoController(controller);
    const bool reached = droUserHasFlag(*user, kReached);
    if (typeJump == droJUMP_FROM_ACTION && !reached)
        return false;
    // A leave pressed during a jump action waits until the hideout is reached; without that action
    // the reached flag is not required here.
    if (typeJump == droJUMP_LEAVE && droUserHasFlag(*user, kJumpAction) && !reached)
        return false;
    // This controller flag stops leaves and between jumps only; the other types go on to the later
    // tests.
    if ((typeJump == droJUMP_LEAVE || typeJump == droJUMP_BETWEEN) && instance &&
        (instance->flags & plrHO_CTRL_NO_JUMPS) != 0)
        return false;
    // When the base class refuses, the highlight this command set in an earlier call is taken
    // back, so no edge stays lit for a jump that is not on offer.
    if (!plrUSE_ACTION_PRE_CMD::CanUse(user, controller)) {
        if (edgeHighlightPriority != 0 && instance)
            instance->ClearHighlight(this);
        return false;
    }
    const hoMOVER* current = plrGetCurrentTarget(controller);
    // One move may still be active, but a second one refuses the action.
    if (typeJump == droJUMP_FROM_ACTION && (plrActiveHideoutMoves(controller) > 1 || !current || !current->IsReached()))
        return false;
    if (typeJump == droJUMP_LEAVE) {
        // A leave needs a current target. If that target has no geometry record there is no flag
        // to forbid the leave, and it goes on.
        const hoGEOM_REC* record = current ? JumpRecord(current->GetHideout()) : nullptr;
        if (!current || (record && (record->flags & droGEOM_NO_LEAVE) != 0))
            return false;
    }

    m3dHANDLE_LIST path;
    std::unique_ptr<hoEDGE_HIDEOUT> target;
    droPLR_HO_SEARCH& search = droPlayerHoSearch();
    if (typeJump == droJUMP_BETWEEN && instance) {
        droJUMP_CACHE_ENTRY& cache = instance->JumpCache(this);
        const float now = search.Now();
        if (cache.target && Expired(cache, now))
            cache.target.reset();
        // The search runs on each call, even with a live cache entry, because finding the same
        // geometry again renews the entry.
        std::unique_ptr<hoEDGE_HIDEOUT> found(FindTarget(*user, controller, path));
        // A target on another geometry record does not displace a live entry; it has to wait until
        // that one expires, which keeps the offer from flickering between neighbours. Finding
        // nothing also leaves the entry: with a keep time of 0.5, a target stored at 10.0 and lost
        // at 10.2 can be used up to 10.5.
        if (!cache.target || (found && JumpRecord(found.get()) == JumpRecord(cache.target.get()))) {
            if (found) {
                cache.target = std::move(found);
                cache.storedAt = now;
            }
        }
        if (!cache.target)
            return false;
        if (edgeHighlightPriority != 0)
            instance->HighlightEdge(*cache.target, edgeHighlightPriority, this);
        return true;
    }
    // The other types are not cached. The hideout found serves only for the answer and the
    // highlight and is freed on return, so Apply searches again.
    target.reset(FindTarget(*user, controller, path));
    if (edgeHighlightPriority != 0) {
        if (!target)
            return false;
        if (instance)
            instance->HighlightEdge(*target, edgeHighlightPriority, this);
    }
    return target != nullptr;
}

void droWLN_HO_JUMP::Surfaces(const hoEDGE_HIDEOUT* current, const hoEDGE_HIDEOUT& target, dsSTRING& from,
                              dsSTRING& to) const
{
    droPLR_HO_SEARCH& search = droPlayerHoSearch();
    // "normal_gravity" stands for the side without a hideout: an enter reports it as the origin, a
    // leave as the destination. A missing current hideout gives an empty origin for the other
    // types.
    from =
        typeJump == droJUMP_ENTER ? dsSTRING("normal_gravity") : (current ? search.SurfaceName(*current) : dsSTRING());
    to = typeJump == droJUMP_LEAVE ? dsSTRING("normal_gravity") : search.SurfaceName(target);
}

void droWLN_HO_JUMP::Apply(useUSER* user, ctrlBASE* controller)
{
    plrUSE_ACTION_PRE_CMD::Apply(user, controller);
    if (!user)
        return;
    plrHoControllerInstance* instance = droHoController(controller);
    const hoEDGE_HIDEOUT* current = plrGetCurrentPosition(controller);
    droPLR_HO_SEARCH& search = droPlayerHoSearch();
    m3dHANDLE_LIST list;
    hoEDGE_HIDEOUT* target = nullptr;
    if (instance) {
        droJUMP_CACHE_ENTRY& cache = instance->JumpCache(this);
        // An expired entry is dropped and the target stays null, which leads to the fresh search
        // below.
        if (cache.target && Expired(cache, search.Now())) {
            cache.target.reset();
        } else if (cache.target) {
            // The cache keeps its own hideout, and the one used here passes to the target record,
            // so a copy is needed. The entry stores no path, which is why the linked points are
            // built again for the copy.
            target = droCloneHideout(cache.target.get());
            if (current && typeJump >= droJUMP_LEAVE && typeJump <= droJUMP_FROM_ACTION &&
                search.HasLinkedJump(*current, *target))
                search.BuildJumpPath(*current, *target, list);
        }
    }
    if (!target)
        target = FindTarget(*user, controller, list);
    if (!target)
        return;

    // Another test that depends on the order of the type values; it decides which jumps are
    // reported to the callback, before any event reaches the body.
    if (typeJump >= droJUMP_ENTER && typeJump <= droJUMP_BETWEEN) {
        dsSTRING from, to;
        Surfaces(current, *target, from, to);
        gCallback(*user, from.CStr(), to.CStr());
    }
    auto* entity = dynamic_cast<entENTITY*>(user->owner);
    if (gNavAidNotice && entity && entity->GetInstance())
        gNavAidNotice(entity->GetInstance()->GetName().CStr());
    static const fsmNAME_ID kJumping(dsSTRID("wln_jump"));
    static const fsmNAME_ID kJumpEnter(dsSTRID("wln_jump_enter"));
    const bool jumping = droUserHasFlag(*user, kJumping);
    if (typeJump != droJUMP_CUR && typeJump != droJUMP_LEAVE && edgeHighlightPriority != 0)
        if (dro_hideout_sys* sys = droGetHideoutSys())
            if (entity)
                sys->HighlightEdge(*target, entity, edgeHighlightPriority, droCommandId(this), true);
    if (entity)
        if (auto* camera = dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(entity->GetContainer())))
            camera->SetExternalLookTransform(JumpFrame(*target), typeJump == droJUMP_ENTER || jumping ? 0.0f : -1.0f);

    // The record takes over the hideout, so nothing deletes it after this line.
    dsSHARED_PTR<hoMOVER> record = droMakeTarget(target);
    if (typeJump == droJUMP_LEAVE)
        record->flags |= droTARGET_LEAVE_JUMP;
    // Pushed after the path points, so the list runs in flight order and ends with the target.
    list.targets.Push(record);

    // A body already in a jump is addressed by state name: the event goes to "wln_jump_enter" if
    // that flag is set, else to "wln_jump".
    if (jumping && typeJump == droJUMP_BETWEEN) {
        fsmSTRAIGHT_EVENT straight;
        straight.state = dsSTRID(droUserHasFlag(*user, kJumpEnter) ? "wln_jump_enter" : "wln_jump");
        straight.eventId = kJumpEvent;
        // Points at the local list, so the pointer is valid only until this function returns.
        straight.data = &list;
        plrSendBodyEvent(*user, fsmGetStraightEventId(), &straight);
    } else if (typeJump == droJUMP_ENTER) {
        droSendTargets(*user, "wln_ho__jump_enter_wln", &list);
    } else if (typeJump == droJUMP_LEAVE) {
        // Three events in a fixed order: the first two carry no data and announce the leave, and
        // only the last one hands over the targets.
        droSendTargets(*user, "wln_ho__prepare_jump", nullptr);
        droSendTargets(*user, "wln_ho__jump_leave_wln", nullptr);
        droSendTargets(*user, "wln_ho__jump", &list);
    } else if (typeJump == droJUMP_FROM_ACTION) {
        droSendTargets(*user, "wln_ho__prepare_jump", nullptr);
        droSendTargets(*user, "wln_ho__jump", &list);
    } else {
        // Reached by jump_cur, by jump_without_grappler and by a between jump of a body that is
        // not jumping yet.
        droSendTargets(*user, "wln_ho__jump", &list);
    }
}

// Skips the checks of CanUse and FindTarget: no distance, direction or sweep test is made. False
// means there was no instance, no name or no place of that name, and nothing was sent.
bool droJumpToNamedHideout(const useUSER& user, const char* name)
{
    auto* entity = dynamic_cast<entENTITY*>(user.owner);
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance || !name || !*name)
        return false;
    m3dMATR world;
    instance->GetMatrix(world);
    hoPARAMS query;
    query.flags = static_cast<uint16_t>(query.flags | hoQF_ZERO_GRAVITY);
    query.SetFrame(world, world, 9);
    const hoEDGE_REF place = droPlayerHoSearch().FindNamed(name, query);
    if (place.IsEmpty())
        return false;
    auto* hideout = new hoEDGE_HIDEOUT_WLN(query);
    hideout->position = place;
    // The position was assigned after construction, so the placement has to be brought up to date
    // before a target is made from the hideout.
    hideout->UpdatePlacement();
    m3dHANDLE_LIST list;
    list.targets.Push(droMakeTarget(hideout));
    static const fsmNAME_ID kJumping(dsSTRID("wln_jump"));
    if (droUserHasFlag(user, kJumping)) {
        fsmSTRAIGHT_EVENT straight;
        straight.state = dsSTRID("wln_jump");
        straight.eventId = kJumpEvent;
        straight.data = &list;
        plrSendBodyEvent(user, fsmGetStraightEventId(), &straight);
    } else {
        droSendTargets(user, "wln_ho__jump", &list);
    }
    return true;
}

bool droAiWallJump(entENTITY& unit, const char* name)
{
    useUSER user;
    user.owner = &unit;
    user.fsm = dynamic_cast<propFSM*>(propFindBodyFsm(unit.GetContainer()));
    if (!user.fsm)
        return false;
    // The flags must be reported before the call, which reads "wln_jump" from them to choose
    // between the two event forms. They live in this function, and user.flags points at them until
    // it returns.
    STRID_FLAGS flags;
    user.fsm->ReportFlags(flags);
    user.flags = &flags;
    return droJumpToNamedHideout(user, name);
}

// The same lookup by name as droJumpToNamedHideout, but it sends nothing: on success one target is
// appended to the caller's list, and on failure the list is left untouched.
bool droAiZeroJumpTargets(entENTITY& unit, const char* target, m3dHANDLE_LIST& list)
{
    objINSTANCE* instance = unit.GetInstance();
    if (!instance || !target || !*target)
        return false;
    m3dMATR world;
    instance->GetMatrix(world);
    hoPARAMS query;
    query.flags = static_cast<uint16_t>(query.flags | hoQF_ZERO_GRAVITY);
    query.SetFrame(world, world, 9);
    const hoEDGE_REF place = droPlayerHoSearch().FindNamed(target, query);
    if (place.IsEmpty())
        return false;
    auto* hideout = new hoEDGE_HIDEOUT_WLN(query);
    hideout->position = place;
    hideout->UpdatePlacement();
    list.targets.Push(droMakeTarget(hideout));
    return true;
}

bool droAiWallEnter(entENTITY& unit)
{
    dro_hideout_sys* system = droGetHideoutSys();
    objINSTANCE* instance = unit.GetInstance();
    useUSER user;
    user.owner = &unit;
    user.fsm = dynamic_cast<propFSM*>(propFindBodyFsm(unit.GetContainer()));
    if (!system || !instance || !user.fsm)
        return false;
    // A body on its way to a hideout would drop the request: refused, so
    // the script is not told of an entry that does not happen.
    const auto* body = dynamic_cast<const propBODY_FSM*>(user.fsm);
    // A body without hideout data has no move to wait for and passes this test.
    if (const std::shared_ptr<bfsmBODY_HO_DATA> block = body ? bfsmFindBodyHoData(body->GetBodyData()) : nullptr;
        block && bfsmActiveHideoutMoves(*block) > 0)
        return false;
    m3dMATR world;
    instance->GetMatrix(world);
    hoPARAMS query;
    system->MakeQuery(&unit, world, query);
    // The flag comes from MakeQuery here, not from this function, so a unit for which the system
    // does not set it is refused.
    if (!(query.flags & hoQF_ZERO_GRAVITY))
        return false;
    hoEDGE_HIDEOUT* found = system->FindByQuery(query);
    if (!found)
        return false;
    // Used only for the debug line: a floor hideout is accepted as well. The type is read before
    // the hideout is handed to MakeTarget.
    const bool wall = dynamic_cast<const hoEDGE_HIDEOUT_WLN*>(found) != nullptr;
    const dsSHARED_PTR<hoMOVER> target(system->MakeTarget(found));
    const bool gameMover = dynamic_cast<const droHO_MOVER*>(target.Get()) != nullptr;
    // snprintf cuts the text at 191 characters and a terminator, so a long instance name shortens
    // the line instead of overrunning the buffer.
    char line[192];
    std::snprintf(line, sizeof line, "cover: %s enters wall cover by query type %d: %s, %s\n",
                  instance->GetName().CStr(), int(query.queryType), wall ? "a wall hideout" : "a floor hideout",
                  gameMover ? "the game's mover" : "the engine's mover");
    osDebugPrint(line);
    m3dHANDLE_LIST list;
    list.targets.Push(target);
    list.isFromBody = true;
    droSendTargets(user, "wln_ho__jump", &list);
    // True says that the event was sent, not that the body has entered cover.
    return true;
}

bool droWLN_HO_JUMP_SSL::Execute(ctrlCONTEXT& context)
{
    // static_cast checks nothing at run time, so the two context keys must hold exactly these
    // types.
    const auto* params = static_cast<const dsPARAM_LIST_VIEW*>(context.Lookup(gCtrlKeyParamList));
    const auto* user = static_cast<const useUSER*>(context.Lookup(gCtrlKeyUser));
    if (!params || !user)
        return false;
    dsSTRING name;
    const dsDATA* value = params->Find(dsSTRID("hideout"));
    // A missing "hideout" parameter and one that gives no string both end the command with false;
    // an empty string is turned down in the call below.
    if (!value || !value->GetString(name, 0))
        return false;
    return droJumpToNamedHideout(*user, name.CStr());
}
