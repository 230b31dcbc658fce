// The player's cover controller in the game: "plr_ctrl_ho_dro" and its
// controller instance (plrHoControllerInstance), the target list its
// commands send the body, and the searches they ask (droPLR_HO_SEARCH).
//
// The commands (dro_plr_ho_cmds.h, dro_wln_ho_jump.h) never move the
// player: each finds its target, turns it into a movement target (a
// hoMOVER, droMakeTarget) and sends the body one event with a target list
// (m3dHANDLE_LIST) holding it; the weightless states play the move.
//
// The player's current hideout is the one its body holds
// (plrGetCurrentTarget): the held hideout of the body's hideout block
// (dro_wln_states_data.h), which the weightless states set as the player
// lands on a hideout or flips round one and clear as a jump starts.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/fsm/fsm_names.h"
#include "engine/player/plr_cover_entry.h"

class ctrlBASE;
class m3dOBJECT;
class entENTITY;
struct useUSER;

// The record of the weightless cover events ("wln_ho__jump",
// "wln_ho__jump_enter_wln", "hideout__change" ...): the movement targets in
// flight order, and for a surface change the change kind (0-4 the flips,
// 7 and 8 round a corner; -1 none). A jump also reads the point it starts
// from (none: the hideout the character holds), whether it starts from
// the character's own position, shoots, enters weightlessness, and
// appends its targets to the ones still pending.
struct m3dHANDLE_LIST {
    dsVECTOR<dsSHARED_PTR<hoMOVER>> targets;
    int32_t changeKind = -1;
    dsSHARED_PTR<hoMOVER> source;
    bool isFromBody = false;
    bool isAttack = false;
    bool isStartEntry = false;
    bool isAppend = false;
};

// Movement-target flag of a leave jump's target (hoMOVER::flags).
inline constexpr uint32_t droTARGET_LEAVE_JUMP = 0x80;

// The movement target of a hideout (the game's mover, taking the hideout
// over); null for no hideout.
dsSHARED_PTR<hoMOVER> droMakeTarget(hoEDGE_HIDEOUT* hideout);
// A new wall hideout with the source's query and place; null for none.
hoEDGE_HIDEOUT* droCloneHideout(const hoEDGE_HIDEOUT* source);

// The searches of the player's weightless commands. Every answer that is a
// hideout is new and owned by the caller; nothing found is null (or false).
// The installed search (droSetPlayerHoSearch) answers for the game; the
// default one asks the game's hideout system and its wall hideouts.
class droPLR_HO_SEARCH {
public:
    virtual ~droPLR_HO_SEARCH() = default;
    // The flip of the type (0-3 to the neighbour or round the corner on a
    // side, 4 to the other side of the wall, 5 over its top) from current.
    virtual hoEDGE_HIDEOUT* FindFlip(const hoEDGE_QUERY& query, const hoEDGE_HIDEOUT& current, const m3dV& direction,
                                     int32_t type);
    // The place on the edge from current; kind in: 6 (a jump), out: the
    // joint's kind the hideout system classifies.
    virtual hoEDGE_HIDEOUT* FindChange(const hoEDGE_QUERY& query, const hoEDGE_HIDEOUT& current, hoEDGE* edge,
                                       int32_t& kind);
    // The edge reached from current along the direction, with its distance.
    virtual hoEDGE* ProbeEdge(const hoEDGE_HIDEOUT& current, const m3dV& direction, float& distance);
    // The place the signed distance along the wall from current (at least
    // minimum away).
    virtual hoEDGE_HIDEOUT* FindAlongWall(const hoEDGE_HIDEOUT& current, float distance, float minimum);
    // The hideout system's search of the query.
    virtual hoEDGE_HIDEOUT* FindByQuery(const hoEDGE_QUERY& query);
    // A designer's jump link from current's wall record to target's.
    virtual bool HasLinkedJump(const hoEDGE_HIDEOUT& current, const hoEDGE_HIDEOUT& target);
    // The hideouts the linked jump passes between current and target
    // (target itself not included) appended to the list; a direct link
    // adds none.
    virtual void BuildJumpPath(const hoEDGE_HIDEOUT& current, const hoEDGE_HIDEOUT& target, m3dHANDLE_LIST& list);
    // The entity owning the target's edge has a smart-object property
    // (droIsSmartObjectRecord), and the path through it: the hideout
    // system's jump across smart objects from the target's place
    // (ChainedJump), its movers appended to the list. The path takes the
    // target (deleted) and answers the jump's end, or null.
    virtual bool EdgeOwnerHasSmartObject(const hoEDGE_HIDEOUT& target);
    virtual hoEDGE_HIDEOUT* BuildSmartObjectPath(hoEDGE_HIDEOUT* target, const hoEDGE_QUERY& query,
                                                 m3dHANDLE_LIST& list);
    // A sphere of the radius sweeps from a to b without a hit (the jumps'
    // filter: query flags 0, group mask 0xFFFE9277, type mask 0x1001); a
    // first hit on `own` (when given) counts as clear.
    virtual bool SweepClear(const m3dV& a, const m3dV& b, float radius, const m3dOBJECT* own = nullptr);
    // The named hideout's place (a hideout reference of kind 2) for the
    // query: the hideout system's search of the query's kind, from a named
    // point's place, or among a named geometry's edges; empty when the name
    // resolves to nothing or the search finds no edge.
    virtual hoEDGE_REF FindNamed(const char* name, const hoEDGE_QUERY& query);
    // The surface name of a hideout's owner: its 3D instance's name (empty
    // when it has none), "static" without an owning entity.
    virtual dsSTRING SurfaceName(const hoEDGE_HIDEOUT& hideout);
    // The reversed gravity direction of the user's gravity property; false
    // without one.
    virtual bool UserUp(const useUSER& user, m3dV& out);
    // The game time, seconds.
    virtual float Now();
};
// The search the commands ask; null restores the default.
void droSetPlayerHoSearch(droPLR_HO_SEARCH* search);
droPLR_HO_SEARCH& droPlayerHoSearch();

// "plr_ctrl_ho_dro": "plr_ctrl_ho" and one text (empty).
class plrCTRL_HO_DRO_DESC : public plrCTRL_HO_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;

    dsSTRING text;
    static dsCLASS_MASK s_classMask;
};

// Bit 0 of plrHoControllerInstance::flags: the leave jumps and the jumps
// between weightless hideouts are blocked.
inline constexpr uint32_t plrHO_CTRL_NO_JUMPS = 0x1;

// One command's cached jump target: the command (held, so the entry never
// outlives it), the hideout (owned) and the game time it was stored.
struct droJUMP_CACHE_ENTRY {
    dsREF_PTR<ctrlDESC> command;
    std::unique_ptr<hoEDGE_HIDEOUT> target;
    float storedAt = 0.0f;
};

class plrHoControllerInstance : public plrCTRL_HO {
public:
    // hideout_sys::HighlightEdge (target, user, priority, command) and
    // ClearEdgeHighlight (user, command), both normal highlights, the user
    // the controller's actor; nothing without the game's hideout system or
    // an entity for actor.
    void HighlightEdge(const hoEDGE_HIDEOUT& target, int32_t priority, const ctrlDESC* command);
    void ClearHighlight(const ctrlDESC* command);

    dsWEAK_REF<entENTITY> object;
    uint32_t flags = 0;
    // The command's cache entry (made empty when it has none).
    droJUMP_CACHE_ENTRY& JumpCache(ctrlDESC* command);

    std::vector<droJUMP_CACHE_ENTRY> jumpCache;
};

// The hideout the body of the controller's actor holds, its hideout, and
// the game time it was taken at; null (0) when the actor has no body or
// its body holds none, and for a controller that is not the game's.
hoMOVER* plrGetCurrentTarget(ctrlBASE* controller);
hoEDGE_HIDEOUT* plrGetCurrentPosition(ctrlBASE* controller);
float plrGetCurrentTakenAt(ctrlBASE* controller);
// The hideout moves the body of the controller's actor is on (see
// bfsmActiveHideoutMoves); 0 where plrGetCurrentTarget finds no body.
int32_t plrActiveHideoutMoves(ctrlBASE* controller, const hoEDGE* edge = nullptr);
plrHoControllerInstance* droHoController(ctrlBASE* controller);

// A flag of the user's state-machine flag set.
bool droUserHasFlag(const useUSER& user, const fsmNAME_ID& flag);
// Sends the user's body the event with the list (see plrSendBodyEvent).
void droSendTargets(const useUSER& user, const char* event, m3dHANDLE_LIST* list);
// The value a command passes the hideout system as its highlight id.
int32_t droCommandId(const ctrlDESC* command);

// Registers "plr_ctrl_ho_dro" on "plr_ctrl_ho" in the controller
// registry; false without its parent.
bool droRegisterPlrCtrlHoDro();
