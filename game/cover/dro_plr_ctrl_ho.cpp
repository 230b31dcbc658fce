/*
 * Supplies the default hideout searches for the player's wall-hideout controller, the controller's
 * highlight and jump-cache helpers, and the lookup of the target the body currently holds.
 * Searches go through droPlayerHoSearch(), which returns an installed replacement or a built-in
 * fallback. They build on the hideout system where there is one and mostly answer null, false or
 * an empty reference without it. Hideouts returned by the flip, change and wall searches are newly
 * allocated, so the caller must take them over. What the player holds is not stored here but read
 * from the body's hideout block on each call. The controller class must be registered after its
 * base, plr_ctrl_ho.
 */
#include "game/cover/dro_plr_ctrl_ho.h"

#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_prop.h"
#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_ref.h"
#include "engine/fsm/ctrl_base.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/use_processor.h"
#include "engine/obj/obj_instance.h"
#include "game/cover/dro_hideout_sys.h"
#include "game/cover/dro_ho_wln_hideout.h"
#include "game/cover/dro_ho_wln_search.h"
#include "game/cover/dro_wln_states_data.h"
#include "game/gravity/dro_prop_gravity_base.h"

namespace {

// Null means the fallback search is used. The pointer is borrowed: nothing here deletes it.
droPLR_HO_SEARCH* gSearch = nullptr;

// Null when the position lies on no edge, so callers must test the result.
hoGEOM_REC* HideoutRecord(const hoEDGE_HIDEOUT& hideout)
{
    const hoEDGE* edge = hideout.position.GetEdge();
    return edge ? edge->Owner() : nullptr;
}

// The cast to ctrlBASE comes before the conversion to void*, because a base's address may differ
// from that of the full object.
void* CreateController() { return static_cast<ctrlBASE*>(new plrHoControllerInstance()); }

}   // namespace

// --- targets -----------------------------------------------------------------------------------

dsSHARED_PTR<hoMOVER> droMakeTarget(hoEDGE_HIDEOUT* hideout)
{
    if (!hideout)
        return dsSHARED_PTR<hoMOVER>();
    dro_hideout_sys* sys = droGetHideoutSys();
    // Without a hideout system the target is wrapped in a plain droHO_MOVER, so a non-null hideout
    // can still become a target.
    hoMOVER* mover = sys ? sys->MakeTarget(hideout) : new droHO_MOVER(hideout);
    return dsSHARED_PTR<hoMOVER>(mover);
}

hoEDGE_HIDEOUT* droCloneHideout(const hoEDGE_HIDEOUT* source)
{
    if (!source)
        return nullptr;
    // Only the query, position and flags are carried over. The placement is worked out again from
    // them, so UpdatePlacement must come after the assignments.
    auto* copy = new hoEDGE_HIDEOUT_WLN(source->query);
    copy->position = source->position;
    copy->flags = source->flags;
    copy->UpdatePlacement();
    return copy;
}

// --- the default searches ------------------------------------------------------------------------

hoEDGE_HIDEOUT* droPLR_HO_SEARCH::FindFlip(const hoEDGE_QUERY& query, const hoEDGE_HIDEOUT& current,
                                           const m3dV& /*direction*/, int32_t type)
{
    auto* hideout = new hoEDGE_HIDEOUT_WLN(query);
    // The range test stands first so that MoveToNeighbour sees only types 0 to 5. A refused move
    // frees the new hideout, and the caller gets null.
    if (type < 0 || type > 5 || !hideout->MoveToNeighbour(type, &current)) {
        delete hideout;
        return nullptr;
    }
    hideout->UpdatePlacement();
    return hideout;
}

hoEDGE_HIDEOUT* droPLR_HO_SEARCH::FindChange(const hoEDGE_QUERY& query, const hoEDGE_HIDEOUT& current, hoEDGE* edge,
                                             int32_t& kind)
{
    dro_hideout_sys* sys = droGetHideoutSys();
    if (!edge || !sys)
        return nullptr;
    // The kind is written before the placement is tried, so it is set even when null is returned
    // below. With no edge or no system it stays untouched.
    kind = sys->Classify(current, *edge, query);
    auto* hideout = new hoEDGE_HIDEOUT_WLN(query);
    // The wall hideout places itself for the flips (0-4); a jump or a turn
    // round a corner lands at the place of the flip onto the twin's side.
    if (!hideout->SetOnEdge(kind >= 0 && kind <= 4 ? kind : 0, &current, edge)) {
        delete hideout;
        return nullptr;
    }
    hideout->UpdatePlacement();
    return hideout;
}

hoEDGE* droPLR_HO_SEARCH::ProbeEdge(const hoEDGE_HIDEOUT& current, const m3dV& direction, float& distance)
{
    // Works on a copy, so the current hideout keeps its own query.
    hoEDGE_QUERY query = current.query;
    m3dMATR from;
    current.Frame(from);
    m3dMATR to = from;
    // Row 3 of the matrix is the position, so the probe shifts without turning. The direction's
    // length counts: from (2, 0, 5), a direction of (0.5, 0, 0) probes towards (2.5, 0, 5).
    to.m[3][0] += direction.x;
    to.m[3][1] += direction.y;
    to.m[3][2] += direction.z;
    query.SetFrame(from, to, droMOVE_SIDE);
    query.current = current.position;
    hoEDGE_REF found;
    if (!droSearchWallMove(query, found))
        return nullptr;
    // Written only when an edge was found; on a null return the caller's value is unchanged.
    distance = found.GetDistance();
    return found.GetEdge();
}

hoEDGE_HIDEOUT* droPLR_HO_SEARCH::FindAlongWall(const hoEDGE_HIDEOUT& current, float distance, float minimum)
{
    // A temporary clone stands in for the const current hideout. It is deleted before the outcome
    // is tested, so both exits free it.
    hoEDGE_HIDEOUT* source = droCloneHideout(&current);
    auto* hideout = new hoEDGE_HIDEOUT_WLN(current.query);
    const bool placed = hideout->PlaceAlong(*source, distance, minimum);
    delete source;
    if (!placed) {
        delete hideout;
        return nullptr;
    }
    return hideout;
}

hoEDGE_HIDEOUT* droPLR_HO_SEARCH::FindByQuery(const hoEDGE_QUERY& query)
{
    dro_hideout_sys* sys = droGetHideoutSys();
    return sys ? sys->FindByQuery(query) : nullptr;
}

bool droPLR_HO_SEARCH::HasLinkedJump(const hoEDGE_HIDEOUT& current, const hoEDGE_HIDEOUT& target)
{
    dro_hideout_sys* sys = droGetHideoutSys();
    const hoGEOM_REC* from = HideoutRecord(current);
    const hoGEOM_REC* to = HideoutRecord(target);
    if (!sys || !from || !to)
        return false;
    // Links are matched in one direction: a link from A to B does not answer for a jump from B to
    // A.
    for (const droWLN_LINK& link : sys->JumpLinks())
        if (link.from == from && link.to == to)
            return true;
    return false;
}

void droPLR_HO_SEARCH::BuildJumpPath(const hoEDGE_HIDEOUT& /*current*/, const hoEDGE_HIDEOUT& /*target*/,
                                     m3dHANDLE_LIST& /*list*/)
{
    // The designers' links join two records directly: no hideout between.
}

bool droPLR_HO_SEARCH::EdgeOwnerHasSmartObject(const hoEDGE_HIDEOUT& target)
{
    return droIsSmartObjectRecord(HideoutRecord(target));
}

hoEDGE_HIDEOUT* droPLR_HO_SEARCH::BuildSmartObjectPath(hoEDGE_HIDEOUT* target, const hoEDGE_QUERY& query,
                                                       m3dHANDLE_LIST& list)
{
    dro_hideout_sys* sys = droGetHideoutSys();
    // This call consumes the target. Its position is copied out first because the target is
    // deleted next, even when there is no hideout system, so the caller must not use it
    // afterwards.
    const hoEDGE_REF at = target ? target->position : hoEDGE_REF();
    delete target;
    return sys ? sys->ChainedJump(query, at, list.targets) : nullptr;
}

bool droPLR_HO_SEARCH::SweepClear(const m3dV& a, const m3dV& b, float radius, const m3dOBJECT* own)
{
    // With no engine interface every sweep counts as clear.
    if (!gsEngineIface)
        return true;
    gsRAY_RESULT hit;
    if (!gsEngineIface->SweepQuery(a, b, radius, nullptr, gsFILTER_SETTINGS{}, nullptr, nullptr, &hit))
        return true;
    // A hit on the mover's own object does not block. With a null own, any hit does.
    return own && hit.object == own;
}

hoEDGE_REF droPLR_HO_SEARCH::FindNamed(const char* name, const hoEDGE_QUERY& query)
{
    hoREF ref;
    dro_hideout_sys* sys = droGetHideoutSys();
    // The tests run left to right, so a null name never reaches Resolve.
    if (!name || !sys || !ref.Resolve(name, hoKIND_WLN))
        return hoEDGE_REF();
    return ref.GetEdgePoint(query, sys);
}

dsSTRING droPLR_HO_SEARCH::SurfaceName(const hoEDGE_HIDEOUT& hideout)
{
    const hoGEOM_REC* record = HideoutRecord(hideout);
    entENTITY* owner = record ? record->OwnerEntity() : nullptr;
    // "static" stands for a surface with no record or no owning entity; an entity without an
    // instance gives an empty string instead.
    if (!owner)
        return dsSTRING("static");
    const objINSTANCE* instance = owner->GetInstance();
    return instance ? instance->GetName() : dsSTRING();
}

bool droPLR_HO_SEARCH::UserUp(const useUSER& user, m3dV& out)
{
    propGRAVITY* gravity = droFindGravityProperty(user.owner);
    if (!gravity)
        return false;
    // Up is the reverse of gravity: a pull of (0, -1, 0) gives (0, 1, 0). Without a gravity
    // property, out is left as it was.
    out = -gravity->GetGravityDir();
    return true;
}

float droPLR_HO_SEARCH::Now() { return gsFRAME_STATE::GetGameTime(); }

// The search must outlive its use here; passing null brings the fallback back.
void droSetPlayerHoSearch(droPLR_HO_SEARCH* search) { gSearch = search; }

droPLR_HO_SEARCH& droPlayerHoSearch()
{
    static droPLR_HO_SEARCH fallback;
    return gSearch ? *gSearch : fallback;
}

// --- the controller ------------------------------------------------------------------------------

dsCLASS_MASK plrCTRL_HO_DRO_DESC::s_classMask;
const dsCLASS_MASK& plrCTRL_HO_DRO_DESC::GetClassMask() const { return s_classMask; }

void plrHoControllerInstance::HighlightEdge(const hoEDGE_HIDEOUT& target, int32_t priority, const ctrlDESC* command)
{
    dro_hideout_sys* sys = droGetHideoutSys();
    auto* user = dynamic_cast<entENTITY*>(GetActor());
    // Both the system and an entity actor are needed; otherwise the request is dropped silently.
    // The id comes from the command, so ClearHighlight must be given the same command to match.
    if (sys && user)
        sys->HighlightEdge(target, user, priority, droCommandId(command), false);
}

void plrHoControllerInstance::ClearHighlight(const ctrlDESC* command)
{
    dro_hideout_sys* sys = droGetHideoutSys();
    auto* user = dynamic_cast<entENTITY*>(GetActor());
    if (sys && user)
        sys->ClearEdgeHighlight(user, droCommandId(command), false);
}

droJUMP_CACHE_ENTRY& plrHoControllerInstance::JumpCache(ctrlDESC* command)
{
    // One entry per command: the first call for a command adds it, later calls return the same
    // one.
    for (droJUMP_CACHE_ENTRY& entry : jumpCache)
        if (entry.command.Get() == command)
            return entry;
    jumpCache.emplace_back();
    jumpCache.back().command = dsREF_PTR<ctrlDESC>(command);
    return jumpCache.back();
}

plrHoControllerInstance* droHoController(ctrlBASE* controller)
{
    // Null for a null controller or one of another class.
    return dynamic_cast<plrHoControllerInstance*>(controller);
}

namespace {

// The hideout block of the body of the game controller's actor.
std::shared_ptr<bfsmBODY_HO_DATA> ActorHoldBlock(ctrlBASE* controller)
{
    // Walks from controller to actor, container and body, and a gap at any step ends in null.
    // Controllers of another class are turned away at the start.
    iaIACTOR* actor = droHoController(controller) ? controller->GetActor() : nullptr;
    propBASE* container = actor ? actor->GetContainer() : nullptr;
    const auto* body = dynamic_cast<const propBODY_FSM*>(container ? propFindBodyFsm(container) : nullptr);
    return body ? bfsmFindBodyHoData(body->GetBodyData()) : nullptr;
}

}   // namespace

hoMOVER* plrGetCurrentTarget(ctrlBASE* controller)
{
    const std::shared_ptr<bfsmBODY_HO_DATA> block = ActorHoldBlock(controller);
    // The block is released on return and the raw pointer keeps nothing alive, so use it only
    // while the target is still held.
    return block ? block->held.Get() : nullptr;
}

float plrGetCurrentTakenAt(ctrlBASE* controller)
{
    const std::shared_ptr<bfsmBODY_HO_DATA> block = ActorHoldBlock(controller);
    // 0 is also the answer when nothing is held, so test the target itself to tell the two apart.
    return block && block->held ? block->heldAt : 0.0f;
}

int32_t plrActiveHideoutMoves(ctrlBASE* controller, const hoEDGE* edge)
{
    const std::shared_ptr<bfsmBODY_HO_DATA> block = ActorHoldBlock(controller);
    return block ? bfsmActiveHideoutMoves(*block, edge) : 0;
}

hoEDGE_HIDEOUT* plrGetCurrentPosition(ctrlBASE* controller)
{
    hoMOVER* target = plrGetCurrentTarget(controller);
    return target ? target->GetHideout() : nullptr;
}

bool droUserHasFlag(const useUSER& user, const fsmNAME_ID& flag)
{
    // An unset flag has the index NONE and must be stopped before Test; it reads as not set.
    return user.flags && flag.index != fsmNAME_ID::NONE && user.flags->Test(flag.index);
}

void droSendTargets(const useUSER& user, const char* event, m3dHANDLE_LIST* list)
{
    plrSendBodyEvent(user, dsSTRID(event), list);
}

int32_t droCommandId(const ctrlDESC* command)
{
    // The highlight entry keeps the id only to match a later clear.
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(command) & 0x7FFFFFFF);
}

bool droRegisterPlrCtrlHoDro()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    // The base class must be registered already, since the new class is added beneath it.
    // Otherwise nothing is registered and the result is false.
    if (!controllers || !controllers->FindDesc("plr_ctrl_ho"))
        return false;
    BrandRegisterKindClass(controllers, "plr_ctrl_ho_dro", "plr_ctrl_ho", &BrandCreateDesc<plrCTRL_HO_DRO_DESC>,
                           &BrandCopyDesc<plrCTRL_HO_DRO_DESC>, &CreateController, plrCTRL_HO_DRO_DESC::s_classMask,
                           &plrCTRL_HO_DESC::s_classMask);
    // Looks the class up again, so true means it can really be found by name.
    return controllers->FindDesc("plr_ctrl_ho_dro") != nullptr;
}
