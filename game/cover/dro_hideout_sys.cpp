/*
 * Extends the general hideout system with zero-gravity walls, scripted links between walls and
 * edge highlights for each viewer. Scripts reach the system through native functions and the
 * global pointer; they fill two sorted link lists, which jump and exit searches read through
 * FindLink. Highlights live in one entry per viewer, whose timers Update counts down to a clear.
 * droStartHideoutSys creates the geometry database before the system, and droReleaseCoverSystem
 * drops the links before deleting that database, because links point at its records and hold use
 * counts on them.
 */
#include "game/cover/dro_hideout_sys.h"

#include <functional>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_ho_agent.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/cover/ho_ref.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/player/plr_camera.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"
#include "game/cover/dro_ho_edge_search.h"
#include "game/cover/dro_ho_geom_db.h"
#include "game/cover/dro_ho_highlight.h"
#include "game/cover/dro_ho_jump_nav.h"
#include "game/cover/dro_ho_wln_hideout.h"
#include "game/cover/dro_ho_wln_search.h"

namespace {

// Set before the system is started and cleared on a failed start, on release or by the destructor.
// The script functions test it and do nothing while it is null.
dro_hideout_sys* gHideoutSys = nullptr;
// Owned here: created by the first start that gets that far, kept if that start then fails, and
// deleted by droReleaseCoverSystem.
hoGEOM_DB_GAME* gHideoutGeometry = nullptr;
dsCLASS_MASK gDroHideoutSysMask;

constexpr float kWallJointAngle = 70.0f;
constexpr float kEnterSearchDistance = 5.0f;
// A link's score is its aim angle plus this; a target on the start's own
// owner scores ten times better.
constexpr float kLinkScoreBase = 20.0f;
constexpr float kSameOwnerFactor = 0.1f;
// The query type of a jump to another wall.
constexpr uint8_t kQueryJump = 12;
// A highlight shows this long unless renewed (seconds).
constexpr float kHighlightTime = 0.5f;

// Counts a use only while the database has its reference flag set. AddUse and DropUse each read
// the flag at the time of the call, so the counts balance only if it is the same for both.
void AddUse(hoGEOM_REC* record)
{
    const hoGEOM_DB* db = hoGetGeomDb();
    if (record && db && db->IsReferenceFlagSet())
        record->refCount.fetch_add(1);
}

void DropUse(hoGEOM_REC* record)
{
    const hoGEOM_DB* db = hoGetGeomDb();
    if (record && db && db->IsReferenceFlagSet())
        record->refCount.fetch_sub(1);
}

// The record's owner, when it has one, no longer exists.
bool OwnerGone(const hoGEOM_REC* record) { return record->hasOwner && !record->OwnerEntity(); }

// --- the script functions -----------------------------------------------------------------------

void NativeEnableHO(int count, dsDATA* arguments, sslOBJ_REF, dsDATA* result, sslOBJ_REF)
{
    // Stays 0 without a system, so the script still receives a number.
    int32_t changed = 0;
    if (gHideoutSys) {
        const dsSTRING name =
            droHideoutName(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr());
        changed = gHideoutSys->EnableHideoutsOfKinds(name.CStr(), iaArgBool(count, arguments, 2, false));
    }
    if (result)
        result->AssignInt(changed);
}

void NativeLinkWlnJump(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    // The defaults repeat those in the signature table below. A cone of 0 is no real angle here:
    // LinkJump replaces it by the one from the class description.
    if (gHideoutSys)
        gHideoutSys->LinkJump(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr(),
                              iaArgBool(count, arguments, 2, true), iaArgFloat(count, arguments, 3, 0.0f));
}

void NativeLinkWlnExit(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    if (gHideoutSys)
        gHideoutSys->LinkExit(iaArgString(count, arguments, 0).CStr(), iaArgString(count, arguments, 1).CStr(),
                              iaArgFloat(count, arguments, 2, 0.0f));
}

void NativeEnableZeroGLeave(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    if (gHideoutSys)
        gHideoutSys->EnableZeroGLeave(iaArgString(count, arguments, 0).CStr(), iaArgBool(count, arguments, 1, true));
}

struct FUNCTION {
    const char* signature;
    sslCB_FUNC_EX callback;
};

// The order of the parameters in each signature must match the argument indices its callback
// reads, and the defaults there must agree with the callback's own.
const FUNCTION kFunctions[] = {
    {"EnableHO(nameInst: string, nameObj: string, isEnable : bool) : int", &NativeEnableHO},
    {"LinkWlnJump(name1: string, name2: string, isMutual : bool = true, conusAngle : float = 0)", &NativeLinkWlnJump},
    {"LinkWlnExit(name1: string, name2: string, conusAngle : float = 0)", &NativeLinkWlnExit},
    {"EnableZeroGLeave(name: string, is : bool)", &NativeEnableZeroGLeave},
};

}   // namespace

dro_hideout_sys* droGetHideoutSys() { return gHideoutSys; }

hoGEOM_DB_GAME* droGetHideoutGeometry() { return gHideoutGeometry; }

dsSTRING droHideoutName(const char* nameInst, const char* nameObj)
{
    // Null counts as empty. "a" and "b" give "a/b"; when one part is empty the other is returned
    // alone, without a slash.
    const char* inst = nameInst ? nameInst : "";
    const char* obj = nameObj ? nameObj : "";
    if (!*inst)
        return dsSTRING(obj);
    if (!*obj)
        return dsSTRING(inst);
    dsSTRING name(inst);
    name += "/";
    name += obj;
    return name;
}

// --- the description ----------------------------------------------------------------------------

dsCLASS_MASK& droHIDEOUT_SYS_DESC::ClassMask() { return gDroHideoutSysMask; }

void droHIDEOUT_SYS_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

void droHIDEOUT_SYS_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    hoHIDEOUT_SYS_DESC::DeclareFields(section, context);
    edgeHighlightSfx = section.GetStringDef("edgeHighlightSfx", dsSTRING());
    edgeHighlightSfxLength = section.GetFloatDef("edgeHighlightSfxLength", 2.0f);
    edgeHighlightActionSfx = section.GetStringDef("edgeHighlightActionSfx", dsSTRING());
    edgeHighlightActionTime = section.GetFloatDef("edgeHighlightActionTime", 1.0f);
    wlnStrafeCylLength = section.GetFloatDef("wlnStrafeCylLength", 10.0f);
    wlnStrafeCylRadius = section.GetFloatDef("wlnStrafeCylRadius", 0.5f);
    wlnStrafeCylShiftUp = section.GetFloatDef("wlnStrafeCylShiftUp", 0.0f);
    wlnStrafeCylShiftForw = section.GetFloatDef("wlnStrafeCylShiftForw", 0.0f);
    wlnStrafeCylShiftSide = section.GetFloatDef("wlnStrafeCylShiftSide", 0.5f);
    wlnJumpOtherCylRadius = section.GetFloatDef("wlnJumpOtherCylRadius", 1.5f);
    wlnJumpOtherCylShiftFromStatic = section.GetFloatDef("wlnJumpOtherCylShiftFromStatic", 7.0f);
    wlnJumpOtherNavSysConusAngle = section.GetFloatDef("wlnJumpOtherNavSysConusAngle", 10.0f);
    // This angle and the next fall back to the one just read, so the order of these lines matters:
    // data that sets just wlnJumpOtherNavSysConusAngle to 25 gets 25 for all three.
    wlnJumpExitNavSysConusAngle = section.GetFloatDef("wlnJumpExitNavSysConusAngle", wlnJumpOtherNavSysConusAngle);
    wlnJumpLeaveConusAngle = section.GetFloatDef("wlnJumpLeaveConusAngle", wlnJumpOtherNavSysConusAngle);
    wlnJumpOtherNavSysDistanceWeight = section.GetFloatDef("wlnJumpOtherNavSysDistanceWeight", 0.5f);
    timeCacheJump = section.GetFloatDef("timeCacheJump", 0.0f);
}

// --- dro_hideout_sys ----------------------------------------------------------------------------

dro_hideout_sys::~dro_hideout_sys()
{
    // Gives back the use counts the links hold. After droReleaseCoverSystem the lists are already
    // empty and this does nothing.
    DropLinks();
    // The globals are reset only if they still name this instance, so a late destruction cannot
    // unhook a newer system.
    if (gHideoutSys == this)
        gHideoutSys = nullptr;
    if (aiHO_AGENT::GetHideoutSystem() == this)
        aiHO_AGENT::SetHideoutSystem(nullptr);
}

const droHIDEOUT_SYS_DESC* dro_hideout_sys::GetGameDesc() const
{
    // Null when the class description is of another type; the callers then use the default values.
    return dynamic_cast<const droHIDEOUT_SYS_DESC*>(GetClassDesc());
}

void dro_hideout_sys::AdjustEnterRequest(hoEDGE_QUERY& query)
{
    if (query.queryType != droQUERY_REVERSED)
        return;
    // Both copies of the direction are turned, so that they stay equal in meaning for whichever
    // one a search reads.
    query.direction = -query.direction;
    query.directionCopy = -query.directionCopy;
}

int32_t dro_hideout_sys::Classify(const hoEDGE_HIDEOUT& hideout, const hoEDGE& other, const hoEDGE_QUERY& query)
{
    // With gravity the base class decides. On walls the result comes from two signed angles
    // between the edge frames: 4 for the edge's own twin, 2 or 3 for the outward angle, 0 or 1 for
    // the tilt, and 6 when nothing applies.
    if (!(query.flags & hoQF_ZERO_GRAVITY))
        return hideout_sys::Classify(hideout, other, query);
    const hoEDGE* edge = hideout.position.GetEdge();
    if (!edge)
        return 6;
    if (edge->twin == &other)
        return 4;
    m3dMATR mine;
    m3dMATR theirs;
    edge->FrameAt(mine, 0.0f, nullptr);
    other.FrameAt(theirs, 0.0f, nullptr);
    // Tested before the tilt, so it decides when both angles are large. An outward angle of 90
    // gives 3 and -90 gives 2; 45, or exactly 70, falls through to the tilt test.
    const float outward = m3dV::SignedAngleDeg(hoMatrixRow(mine, 1), hoMatrixRow(mine, 2), hoMatrixRow(theirs, 2));
    if (outward < -kWallJointAngle)
        return 2;
    if (outward > kWallJointAngle)
        return 3;
    const float tilt = m3dV::SignedAngleDeg(hoMatrixRow(mine, 2), hoMatrixRow(theirs, 1), hoMatrixRow(mine, 1));
    if (tilt < -kWallJointAngle)
        return 0;
    if (tilt > kWallJointAngle)
        return 1;
    return 6;
}

hoEDGE_HIDEOUT* dro_hideout_sys::CloneHideout(const hoEDGE_QUERY& query)
{
    // The base class serves a query only if it is neither flagged as zero gravity nor of a wall
    // type; either one alone is enough for a wall hideout.
    if (!(query.flags & hoQF_ZERO_GRAVITY) && query.queryType < droQUERY_FIRST_WALL)
        return hideout_sys::CloneHideout(query);
    return new hoEDGE_HIDEOUT_WLN(query);
}

hoMOVER* dro_hideout_sys::MakeTarget(hoEDGE_HIDEOUT* hideout) { return new droHO_MOVER(hideout); }

const char* dro_hideout_sys::KindName(uint8_t kind) const
{
    return kind == hoKIND_WLN ? "wln" : hideout_sys::KindName(kind);
}

void dro_hideout_sys::AskBodyForQuery(entENTITY* character, hoEDGE_QUERY& query)
{
    if (!character)
        return;
    // The query goes by address, so the body's state machine can change it while handling the
    // event. A character without a body leaves it as it is.
    if (auto* body = dynamic_cast<propFSM*>(propFindBodyFsm(character->GetContainer())))
        body->Notify(bsmGetBfsmGetHoEnterParamEventId(), &query);
}

void dro_hideout_sys::MakeQuery(entENTITY* character, const m3dMATR& matrix, hoEDGE_QUERY& query)
{
    uint8_t type = droQUERY_ENTER;
    // Gravity is sampled at the matrix's position. The flag goes into the query before the body is
    // asked, so that a handler can see it.
    if (droIsZeroGravityAt(hoMatrixRow(matrix, 3))) {
        query.flags |= hoQF_ZERO_GRAVITY;
        type = droQUERY_ENTER_ZERO_G;
    }
    AskBodyForQuery(character, query);
    query.SetFrame(matrix, matrix, type);
    // Set after the body was asked, so this distance replaces any that a handler may have written.
    query.searchDistance = kEnterSearchDistance;
}

void dro_hideout_sys::EntryQuery(const hoENTRY_QUERY& entry, hoEDGE_QUERY& query)
{
    // The base fills the whole query first; the wall values must come after it or they would be
    // overwritten.
    hideout_sys::EntryQuery(entry, query);
    if (entry.flags & hoQUERY_WALL) {
        query.queryType = droQUERY_ENTER_ZERO_G;
        query.searchDistance = kEnterSearchDistance;
    }
}

void dro_hideout_sys::WaypointMatrix(const m3dMATR& nodeFrame, int32_t nodeFlags, uint8_t kind, m3dMATR& out)
{
    hideout_sys::WaypointMatrix(nodeFrame, nodeFlags, kind, out);
    // Wall waypoints are turned by half a circle relative to the base result; a negative nodeFlags
    // keeps the base matrix.
    if (kind == hoKIND_WLN && nodeFlags >= 0)
        out.RotateZDeg(180.0f, 1);
}

int32_t dro_hideout_sys::EnableHideoutsOfKinds(const char* name, bool enable)
{
    dsVECTOR<hoGEOM_REC*> walls;
    hoFindRecordsByName(name, hoKIND_WLN, walls);
    for (hoGEOM_REC* record : walls)
        record->enabled = enable ? 1 : 0;
    // Counts the wall records found plus the base's count, including walls that already were in
    // the wanted state.
    return walls.Count() + hideout_sys::EnableHideoutsOfKinds(name, enable);
}

void dro_hideout_sys::AddLink(dsVECTOR<droWLN_LINK>& links, const droWLN_LINK& link)
{
    // Sorted by the identity of the two ends (their addresses, stable while
    // the records live); a pair already there takes the new link.
    const auto before = [](const droWLN_LINK& a, const droWLN_LINK& b) {
        // std::less gives a total order even for pointers to unrelated objects, which the plain
        // operator does not promise.
        const std::less<const hoGEOM_REC*> less;
        return less(a.from, b.from) || (a.from == b.from && less(a.to, b.to));
    };
    int32_t at = 0;
    while (at < links.Count() && before(links[at], link))
        ++at;
    // A known pair is only refreshed. Its two ends were counted when it was inserted, and counting
    // them again would leave uses that no release gives back.
    if (at < links.Count() && links[at].from == link.from && links[at].to == link.to) {
        links[at].target = link.target;
        links[at].cone = link.cone;
        return;
    }
    // Each stored link holds one use on either end; ReleaseLinks and PruneLinks drop the same two.
    AddUse(link.from);
    AddUse(link.to);
    links.Insert(at, link);
}

const droWLN_LINK* dro_hideout_sys::FindLink(const dsVECTOR<droWLN_LINK>& links, const hoGEOM_REC* from,
                                             const m3dV& point, const m3dV& direction)
{
    float best = hoSCORE_START;
    const droWLN_LINK* found = nullptr;
    // Looks for the link from this record that lies nearest to the aim direction and within its
    // own cone. The pointer returned goes into the list itself, so it holds only until the list is
    // next changed.
    for (const droWLN_LINK& link : links) {
        // Passes over targets that have no object or whose owner entity is gone, since the matrix
        // lookup below needs a live object.
        if (link.from != from || link.to->objectIndex == -1 || OwnerGone(link.to))
            continue;
        // The aim is measured to the origin of the target's object, not to its nearest edge, so on
        // a large wall the cone must allow for that.
        const m3dV target = hoMatrixRow(gsEngineIface->GetObjectMatrix(link.to->Object()), 3);
        const float angle = m3dV::AngleDeg(target - point, direction);
        // An angle equal to the cone is refused, and so is one that is not a number, because the
        // comparison is negated.
        if (!(angle < link.cone))
            continue;
        // The base keeps the owner factor meaningful at small angles. A target on the same owner
        // 30 degrees off scores (30 + 20) * 0.1 = 5 and beats one on another owner straight ahead,
        // which scores 20.
        float score = angle + kLinkScoreBase;
        const entENTITY* owner = from->OwnerEntity();
        if (owner && owner == link.to->OwnerEntity())
            score *= kSameOwnerFactor;
        if (score < best) {
            best = score;
            found = &link;
        }
    }
    return found;
}

hoEDGE_REF dro_hideout_sys::FindExitTarget(const hoGEOM_REC* from, const m3dMATR& current, const m3dMATR& wanted)
{
    // Aims from the current position along the forward row of the wanted frame, not along the
    // current one.
    const droWLN_LINK* link = FindLink(m_exitLinks, from, hoMatrixRow(current, 3), hoMatrixRow(wanted, 2));
    if (!link)
        return {};
    // A link made to a placement carries its exact edge point, so no search is needed.
    if (!link->target.IsEmpty())
        return link->target;
    if (!link->to->IsValid())
        return {};
    hoEDGE_QUERY query;
    query.SetFrame(current, wanted, kQueryJump);
    // Limits the search to the linked object; the edge on it is still chosen by the query.
    query.searchObject = link->to->Object();
    return hoFindEdge(query);
}

hoEDGE_REF dro_hideout_sys::FindJumpTargetFrom(const hoEDGE_QUERY& query)
{
    const droHIDEOUT_SYS_DESC* desc = GetGameDesc();
    return droSearchJumpTarget(query, desc ? desc->wlnJumpOtherNavSysDistanceWeight
                                           : droHIDEOUT_SYS_DESC().wlnJumpOtherNavSysDistanceWeight);
}

hoEDGE_HIDEOUT* dro_hideout_sys::ChainedJump(hoEDGE_QUERY query, const hoEDGE_REF& current,
                                             dsVECTOR<dsSHARED_PTR<hoMOVER>>& movers)
{
    // A chain longer than this is given up.
    constexpr int32_t kMostChainedMovers = 5;
    // Follows jumps across smart objects until one lands on an ordinary edge. Each smart object on
    // the way adds a mover to the list; the hideout at the end is returned as a plain pointer.
    // Query is a copy because the loop changes it.
    if (current.IsEmpty())
        return nullptr;
    if (hoMOVER* first = MakeTargetAt(query, current))
        movers.Push(dsSHARED_PTR<hoMOVER>(first));
    else
        return nullptr;
    // Widened only after the first mover was made, so that one still sees the caller's cone.
    query.jumpCone = 80.0f;
    for (;;) {
        query.current = movers[movers.Count() - 1]->GetHideout()->position;
        const hoEDGE_REF found = FindJumpTargetFrom(query);
        // The first mover counts as well: a chain that succeeds has at most five movers, and with
        // six in the list the search gives up whatever was found. Clearing empties the whole list,
        // including entries the caller had put there.
        if (found.IsEmpty() || movers.Count() > kMostChainedMovers) {
            movers.Clear();
            return nullptr;
        }
        if (!droIsSmartObjectRecord(found.GetEdge()->Owner())) {
            hoEDGE_HIDEOUT* hideout = CloneHideout(query);
            if (!hideout) {
                movers.Clear();
                return nullptr;
            }
            // The copy was made from the query, so the landing edge is set afterwards and the
            // placement brought up to date with it.
            hideout->position = found;
            hideout->UpdatePlacement();
            return hideout;
        }
        hoMOVER* next = MakeTargetAt(query, found);
        if (!next) {
            movers.Clear();
            return nullptr;
        }
        movers.Push(dsSHARED_PTR<hoMOVER>(next));
    }
}

bool droIsSmartObjectRecord(const hoGEOM_REC* record)
{
    // A smart object is recognised by a property of the owner entity; a null record or one without
    // an owner is not one.
    entENTITY* owner = record ? record->OwnerEntity() : nullptr;
    return owner && propFindSmt(owner->GetContainer()) != nullptr;
}

void droJUMP_LINK_COLLECTOR::Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV&)
{
    // Offers at most one candidate, the record of the best scripted jump link, so the search that
    // uses this collector considers nothing beyond the links.
    const hoEDGE* edge = query.current.GetEdge();
    const dro_hideout_sys* system = droGetHideoutSys();
    if (!edge || !system)
        return;
    if (const droWLN_LINK* link =
            dro_hideout_sys::FindLink(system->JumpLinks(), edge->Owner(), query.position, query.wantedForward))
        candidates.Push(link->to);
}

void dro_hideout_sys::ReleaseLinks(dsVECTOR<droWLN_LINK>& links)
{
    for (const droWLN_LINK& link : links) {
        DropUse(link.from);
        DropUse(link.to);
    }
    links.Clear();
}

void dro_hideout_sys::PruneLinks(dsVECTOR<droWLN_LINK>& links)
{
    // Moves the surviving links forward in place. Their order is kept, which AddLink relies on
    // when it looks for the place to insert.
    int32_t to = 0;
    for (int32_t i = 0; i < links.Count(); ++i) {
        const droWLN_LINK link = links[i];
        if (OwnerGone(link.from) || OwnerGone(link.to)) {
            DropUse(link.from);
            DropUse(link.to);
        } else {
            links[to++] = link;
        }
    }
    links.Truncate(to);
}

hoGEOM_REC* dro_hideout_sys::FindLinkRecord(const char* name)
{
    dsVECTOR<hoGEOM_REC*> found;
    hoFindRecordsByName(name, hoKIND_WLN, found);
    // A name shared by several walls is treated like an unknown one, because a link needs one
    // definite end.
    return found.Count() == 1 ? found[0] : nullptr;
}

bool dro_hideout_sys::ResolveLinkTarget(const char* name, droWLN_LINK& link)
{
    // An empty target means that the link leads to the whole record. It is filled only when the
    // name turns out to be a placement, and then link.to is the owner of the edge found there.
    link.target.Reset();
    link.to = FindLinkRecord(name);
    if (link.to)
        return true;
    // A placement: the best wall edge there for a default zero-gravity
    // enter query.
    hoREF ref;
    if (!ref.Resolve(name, hoKIND_WLN) || !ref.IsPoint())
        return false;
    hoEDGE_QUERY query;
    query.queryType = droQUERY_ENTER_ZERO_G;
    const hoEDGE_REF place = ref.GetEdgePoint(query, this);
    if (const hoEDGE* edge = place.GetEdge(); edge && edge->Owner()) {
        link.target = place;
        link.to = edge->Owner();
    }
    return link.to != nullptr;
}

bool dro_hideout_sys::LinkJump(const char* from, const char* to, bool mutual, float cone)
{
    droWLN_LINK link;
    link.from = FindLinkRecord(from);
    // Both ends must resolve before anything is stored, so a failed call leaves the list
    // unchanged.
    if (!link.from || !ResolveLinkTarget(to, link))
        return false;
    const droHIDEOUT_SYS_DESC* desc = GetGameDesc();
    // A positive argument wins, then the class description, then 10. A script that passes 0 gets
    // the description's angle.
    link.cone = cone > 0.0f ? cone : desc ? desc->wlnJumpOtherNavSysConusAngle : 10.0f;
    AddLink(m_jumpLinks, link);
    // The way back gets an empty target even if the name was a placement: it leads to the starting
    // record as a whole.
    if (mutual)
        AddLink(m_jumpLinks, droWLN_LINK{link.to, link.from, {}, link.cone});
    return true;
}

bool dro_hideout_sys::LinkExit(const char* from, const char* to, float cone)
{
    droWLN_LINK link;
    link.from = FindLinkRecord(from);
    if (!link.from || !ResolveLinkTarget(to, link))
        return false;
    const droHIDEOUT_SYS_DESC* desc = GetGameDesc();
    // Exits run one way and have their own list and their own default angle, so jump searches do
    // not see them.
    link.cone = cone > 0.0f ? cone : desc ? desc->wlnJumpExitNavSysConusAngle : 10.0f;
    AddLink(m_exitLinks, link);
    return true;
}

bool dro_hideout_sys::EnableZeroGLeave(const char* name, bool allow)
{
    hoGEOM_REC* record = FindGeometryByName(name, hoKIND_WLN);
    if (!record)
        return false;
    // The stored bit forbids leaving, so allowing it clears the bit. The other flags of the record
    // are kept.
    if (allow)
        record->flags &= uint8_t(~hoREC_NO_ZERO_G_LEAVE);
    else
        record->flags |= hoREC_NO_ZERO_G_LEAVE;
    return true;
}

void dro_hideout_sys::Update()
{
    // The clears run after the timer step: a clear looks its entry up,
    // which may drop the entries of viewers gone.
    struct CLEAR {
        dsWEAK_REF<entENTITY> viewer;
        int32_t value;
        bool action;
    };
    dsVECTOR<CLEAR> clears;
    const float dt = gsFRAME_STATE::GetFrameTime();
    for (droHIGHLIGHT_ENTRY& entry : m_highlights) {
        if (entry.timer > 0.0f) {
            entry.timer -= dt;
            // Since the timer had to be positive before the step, a clear is queued once per run.
            // From 0.5 with steps of 0.2 the timer goes 0.3, 0.1, -0.1, and the third step queues
            // it.
            if (entry.timer <= 0.0f && entry.viewer.Get())
                clears.Push(CLEAR{entry.viewer, entry.value, false});
        }
        if (entry.actionTimer > 0.0f) {
            entry.actionTimer -= dt;
            if (entry.actionTimer <= 0.0f && entry.viewer.Get())
                clears.Push(CLEAR{entry.viewer, entry.value, true});
        }
    }
    for (const CLEAR& clear : clears)
        if (entENTITY* viewer = clear.viewer.Get())
            ClearEdgeHighlight(viewer, clear.value, clear.action);
    // Runs every update, so a link outlives its walls' owners by one update at most; FindLink
    // covers the time between.
    PruneLinks(m_jumpLinks);
    PruneLinks(m_exitLinks);
    hideout_sys::Update();
}

// --- edge highlighting ---------------------------------------------------------------------------

droHIGHLIGHT_ENTRY& dro_hideout_sys::HighlightEntry(entENTITY* viewer)
{
    // Drops entries of viewers that no longer exist, then finds or appends the one for this
    // viewer. The reference returned points into the list, and the next call may move or
    // reallocate it, so it must not be kept across calls.
    int32_t to = 0;
    for (int32_t i = 0; i < m_highlights.Count(); ++i)
        if (m_highlights[i].viewer.Get()) {
            if (to != i)
                m_highlights[to] = m_highlights[i];
            ++to;
        }
    m_highlights.Truncate(to);
    for (droHIGHLIGHT_ENTRY& entry : m_highlights)
        if (entry.viewer.Get() == viewer)
            return entry;
    droHIGHLIGHT_ENTRY entry;
    entry.viewer = dsWEAK_REF<entENTITY>(viewer);
    m_highlights.Push(entry);
    return m_highlights[m_highlights.Count() - 1];
}

void dro_hideout_sys::OnHighlightTargetChanged(droHIGHLIGHT_ENTRY& entry, bool on)
{
    // Switching off also stops the timer. HighlightEdge has to save and restore it when it merely
    // changes the target.
    if (!on)
        entry.timer = 0.0f;
}

void dro_hideout_sys::HighlightEdge(const hoEDGE_HIDEOUT& hideout, entENTITY* viewer, int32_t priority, int32_t value,
                                    bool action)
{
    const hoEDGE* edge = hideout.position.GetEdge();
    if (priority < 0 || !viewer || (edge && edge->Owner() && (edge->Owner()->flags & hoREC_EXIT)))
        return;
    droHIGHLIGHT_ENTRY& entry = HighlightEntry(viewer);
    // While a highlight runs, a lower priority is refused and an equal one replaces it: with 2
    // showing, a request of 1 waits for the timer, another 2 is taken. Actions skip this test.
    if (!action && entry.timer > 0.0f && priority < entry.priority)
        return;
    entry.timer = kHighlightTime;
    entry.priority = priority;
    if (!edge || !hideout.IsValid()) {
        // This also zeroes the timer set just above, so the next request is accepted whatever its
        // priority, as long as that is not negative.
        OnHighlightTargetChanged(entry, false);
        entry.highlighted = dsWEAK_REF<entENTITY>();
        entry.model = nullptr;
        return;
    }
    static const droHIDEOUT_SYS_DESC kDefaults;
    const droHIDEOUT_SYS_DESC* desc = GetGameDesc() ? GetGameDesc() : &kDefaults;
    hoGEOM_REC* record = edge->Owner();
    // Without a strip, for example because no effect name is set, the tracking of the target below
    // still goes on.
    if (sfx_streamer_highlight* strip =
            droFindHighlightStrip(viewer, action ? desc->edgeHighlightActionSfx : desc->edgeHighlightSfx)) {
        dsVECTOR<m3dV> polyline;
        droHighlightWalk(hideout.position, desc->edgeHighlightSfxLength, polyline);
        strip->SetPoints(&polyline);
        strip->Attach(record ? record->Object() : nullptr, record ? record->OwnerEntity() : nullptr);
        // A player's strip shows in that player's view only.
        const auto* camera = dynamic_cast<const plrCAMERA_BASE*>(propFindPlayerCamera(viewer->GetContainer()));
        const int32_t view = camera ? camera->GetViewIndex() : -1;
        // The mask has eight bits, one per view: view 2 gives 4. Viewers without a camera, or with
        // a view outside that range, leave the mask as it was.
        if (view >= 0 && view < 8)
            strip->viewMask = uint8_t(1u << view);
    }
    // An action runs on its own timer and leaves the tracked target and value alone.
    if (action) {
        entry.actionTimer = desc->edgeHighlightActionTime;
        return;
    }
    entENTITY* owner = record ? record->OwnerEntity() : nullptr;
    m3dOBJECT* model = record ? record->Object() : nullptr;
    // Repeated calls for the same owner and model do not count as a change, which spares the
    // record lookup on each renewal.
    if (owner && (owner != entry.highlighted.Get() || model != entry.model)) {
        // Kept aside because switching the old target off zeroes the timer, which would end the
        // new highlight at once.
        const float timer = entry.timer;
        OnHighlightTargetChanged(entry, false);
        entry.timer = timer;
        entry.highlighted = dsWEAK_REF<entENTITY>(owner);
        entry.model = model;
        dsVECTOR<hoGEOM_REC*> records;
        RecordsOfObject(model, records);
        entry.severalRecords = records.Count() > 1;
        OnHighlightTargetChanged(entry, true);
    } else if (!owner && entry.highlighted.Get()) {
        OnHighlightTargetChanged(entry, false);
        entry.highlighted = dsWEAK_REF<entENTITY>();
        entry.model = nullptr;
    }
    // Identifies the request: ClearEdgeHighlight acts only when it is given the same value.
    entry.value = value;
}

void dro_hideout_sys::ClearEdgeHighlight(entENTITY* viewer, int32_t value, bool action)
{
    if (!viewer)
        return;
    droHIGHLIGHT_ENTRY& entry = HighlightEntry(viewer);
    // A clear that belongs to an earlier request is ignored: after a highlight with value 7,
    // clearing 3 changes nothing.
    if (value != entry.value)
        return;
    static const droHIDEOUT_SYS_DESC kDefaults;
    const droHIDEOUT_SYS_DESC* desc = GetGameDesc() ? GetGameDesc() : &kDefaults;
    // Ending an action only empties its strip; the ordinary highlight keeps its target.
    if (!action) {
        entry.value = 0;
        OnHighlightTargetChanged(entry, false);
        entry.highlighted = dsWEAK_REF<entENTITY>();
        entry.model = nullptr;
    }
    if (sfx_streamer_highlight* strip =
            droFindHighlightStrip(viewer, action ? desc->edgeHighlightActionSfx : desc->edgeHighlightSfx))
        strip->SetPoints(nullptr);
}

sfx_streamer_highlight* droFindHighlightStrip(entENTITY* viewer, const dsSTRING& name)
{
    // An effect found under the name but of another class also gives null.
    return name.IsEmpty() ? nullptr : dynamic_cast<sfx_streamer_highlight*>(sfxFindByName(viewer, name.CStr()));
}

void dro_hideout_sys::DropLinks()
{
    // May be called repeatedly, since the lists are empty after the first call; release, level end
    // and the destructor all use it.
    ReleaseLinks(m_jumpLinks);
    ReleaseLinks(m_exitLinks);
}

void dro_hideout_sys::OnLevelEnded()
{
    // The links go before the base class ends the level, while the records whose counts they drop
    // are still there.
    DropLinks();
    hoOCCUPANCY_LIST::Get().Clear();
    hideout_sys::OnLevelEnded();
}

// --- start-up and shut-down ---------------------------------------------------------------------

bool droStartHideoutSys()
{
    // A second start while the system runs succeeds without doing anything.
    if (gHideoutSys)
        return true;
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !hoRegisterHideoutSysClass())
        return false;
    // The class stays registered after a release, so a later start finds it and skips this step.
    if (!brand->FindDesc("dro_hideout_sys"))
        BrandRegisterKindClass(brand, "dro_hideout_sys", "hideout_sys", &BrandCreateDesc<droHIDEOUT_SYS_DESC>,
                               &BrandCopyDesc<droHIDEOUT_SYS_DESC>, &iaCreateActorObject<dro_hideout_sys>,
                               droHIDEOUT_SYS_DESC::ClassMask(), &hoHIDEOUT_SYS_DESC::ClassMask());
    if (!gHideoutGeometry)
        gHideoutGeometry = new hoGEOM_DB_GAME();
    iaIACTOR* actor = iaCreateFromEntry(brand, brand->FindDesc("dro_hideout_sys"));
    auto* system = dynamic_cast<dro_hideout_sys*>(actor);
    if (!system) {
        delete actor;
        return false;
    }
    system->SetName(dsSTRING("dro_hideout_sys"));
    // Set before the start so that code run by StartObject can already find the system. On failure
    // it is cleared before the object is deleted.
    gHideoutSys = system;
    if (!iaMANAGER::Get().StartObject(system, 0)) {
        gHideoutSys = nullptr;
        delete system;
        return false;
    }
    system->SetUpdatePriority(droHIDEOUT_SYS_PRIORITY);
    // The player's cover entry and the AI units' hideout agents ask this
    // system.
    system->InstallEntrySearch();
    aiHO_AGENT::SetHideoutSystem(system);
    // The highlight strips' effect class (nothing without the effect registry).
    droRegisterHighlightStrip();
    // Without a script system the cover system still starts; it just cannot be driven by scripts.
    if (sslSystem* scripts = sslGetSystem())
        if (const sslOBJ_REF global = scripts->GetGlobalObject())
            for (const FUNCTION& function : kFunctions)
                global.GetClass().AddCbFuncEx(function.signature, function.callback, nullptr, nullptr);
    hoRegisterCoverScriptFunctions();
    return true;
}

void droReleaseCoverSystem()
{
    if (dro_hideout_sys* system = gHideoutSys) {
        // The links name records of the database, which goes now; the
        // instance itself goes at the end of the frame.
        system->DropLinks();
        // The search and the agents' system are unhooked only if they are still this one; they
        // must not point at it once it is removed.
        if (hoHIDEOUT_SYS::GetSearch() == &system->EntrySearch())
            hoHIDEOUT_SYS::SetSearch(nullptr);
        if (aiHO_AGENT::GetHideoutSystem() == system)
            aiHO_AGENT::SetHideoutSystem(nullptr);
        // Cleared at once although the instance lives on for a while, so script calls made in that
        // time do nothing and a new start is possible.
        gHideoutSys = nullptr;
        iaMANAGER::Get().RemoveObject(system, nullptr);
    }
    // Runs even without a system, which covers a start that failed after the database was made.
    delete gHideoutGeometry;
    gHideoutGeometry = nullptr;
}
