// dro_hideout_sys: the game's hideout system, the one running instance of
// the engine's hideout_sys (engine/cover/ho_hideout_sys.h), updated at
// priority 90 (after entities and most systems, before timers). It adds
// the wall ("wln") kind: wall edge hideouts for zero-gravity queries and
// query types 8 and above, the wall joint classification, the enter
// request in zero gravity, and the wall records in the enabling of
// hideouts; it keeps the highlight entries and the designers' jump and
// exit links between wall records.
//
// Script functions (global): "EnableHO(nameInst: string, nameObj: string,
// isEnable : bool)", "LinkWlnJump(name1: string, name2: string, isMutual :
// bool = true, conusAngle : float = 0)", "LinkWlnExit(name1: string, name2:
// string, conusAngle : float = 0)", "EnableZeroGLeave(name: string, is :
// bool)". A name that designates nothing changes nothing.
//
// Globals: the instance (droGetHideoutSys) and the game's geometry
// database (droGetHideoutGeometry), both made by droRegisterCoverSystem
// and released by droReleaseCoverSystem.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_hideout_sys.h"
#include "engine/cover/ho_interaction.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class entENTITY;
class hoGEOM_DB_GAME;
class hoGEOM_REC;

inline constexpr int32_t droHIDEOUT_SYS_PRIORITY = 90;
// Query types: an enter request under gravity and in zero gravity; the
// type whose direction AdjustEnterRequest turns round; the first type that
// makes a wall hideout.
inline constexpr uint8_t droQUERY_ENTER = 4;
inline constexpr uint8_t droQUERY_ENTER_ZERO_G = 11;
inline constexpr uint8_t droQUERY_REVERSED = 10;
inline constexpr uint8_t droQUERY_FIRST_WALL = 8;

class droHIDEOUT_SYS_DESC : public hoHIDEOUT_SYS_DESC {
public:
    // The base keys, then the game's, in their order (see the defaults).
    void DeclareFields(const psSECTION& section, const char* context) override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();

    dsSTRING edgeHighlightSfx;
    float edgeHighlightSfxLength = 2.0f;
    dsSTRING edgeHighlightActionSfx;
    float edgeHighlightActionTime = 1.0f;
    float wlnStrafeCylLength = 10.0f;
    float wlnStrafeCylRadius = 0.5f;
    float wlnStrafeCylShiftUp = 0.0f;
    float wlnStrafeCylShiftForw = 0.0f;
    float wlnStrafeCylShiftSide = 0.5f;
    float wlnJumpOtherCylRadius = 1.5f;
    float wlnJumpOtherCylShiftFromStatic = 7.0f;
    float wlnJumpOtherNavSysConusAngle = 10.0f;
    // Defaults to the value read for "wlnJumpOtherNavSysConusAngle".
    float wlnJumpExitNavSysConusAngle = 10.0f;
    // Defaults to the value read for "wlnJumpOtherNavSysConusAngle", so a
    // section without it treats that kind of jump like the others.
    float wlnJumpLeaveConusAngle = 10.0f;
    float wlnJumpOtherNavSysDistanceWeight = 0.5f;
    float timeCacheJump = 0.0f;
};

// A designer's link from one wall record to another: the target position
// on the target record (empty unless given as a placement) and the cone in
// degrees within which it applies. It holds a use of both records while
// the database's reference flag is set.
struct droWLN_LINK {
    hoGEOM_REC* from = nullptr;
    hoGEOM_REC* to = nullptr;
    hoEDGE_REF target;
    float cone = 0.0f;
};

// The edge highlight of one viewer: the entity whose edge is highlighted
// and its model object, whether that object has several records, the
// caller's value, the two timers and the priority of the showing one.
struct droHIGHLIGHT_ENTRY {
    dsWEAK_REF<entENTITY> viewer;
    dsWEAK_REF<entENTITY> highlighted;
    m3dOBJECT* model = nullptr;
    bool severalRecords = false;
    int32_t value = 0;
    float timer = 0.0f;
    float actionTimer = 0.0f;
    int32_t priority = 0;
};

class sfx_streamer_highlight;

// A character's cover information, the answer of "bfsm__get_ho_info"
// (hoBODY_COVER_INFO); its current mover is the point of the third handle
// (the second stored one) when it carries one, else of the first.
struct droHO_INFO {
    hoMOVER* Current() const;
    hoBODY_COVER_INFO info;
};

class dro_hideout_sys : public hideout_sys {
public:
    dro_hideout_sys() = default;
    // The links release their uses; the instance global is cleared.
    ~dro_hideout_sys() override;

    // Query type 10: the direction and its copy turned round.
    void AdjustEnterRequest(hoEDGE_QUERY& query) override;
    // Zero-gravity queries: 4 onto the twin; else 2 or 3 by the turn of the
    // outward axes, 0 or 1 by the tilt of the up axes, otherwise 6.
    int32_t Classify(const hoEDGE_HIDEOUT& hideout, const hoEDGE& other, const hoEDGE_QUERY& query) override;
    // A wall hideout for zero-gravity queries and query types 8 and above.
    hoEDGE_HIDEOUT* CloneHideout(const hoEDGE_QUERY& query) override;
    // The game's mover (droHO_MOVER), for floor and wall hideouts alike.
    hoMOVER* MakeTarget(hoEDGE_HIDEOUT* hideout) override;
    // 2 is "wln"; the engine's names otherwise.
    const char* KindName(uint8_t kind) const override;
    // Zero gravity at the matrix position (below 0.000001): flag 0x200 and
    // type 11; else type 4; the body fills the query, the matrix places it,
    // search distance 5.0.
    void MakeQuery(entENTITY* character, const m3dMATR& matrix, hoEDGE_QUERY& query) override;
    // The engine's matrix, turned half round its z axis for a wall node
    // whose flag word is not negative.
    void WaypointMatrix(const m3dMATR& nodeFrame, int32_t nodeFlags, uint8_t kind, m3dMATR& out) override;
    // The wall records of the name enabled or disabled, then the engine's
    // floor records; the number of records changed.
    int32_t EnableHideoutsOfKinds(const char* name, bool enable) override;
    // The engine's search record of an entry; a user in wall cover
    // (hoQUERY_WALL) searches as the zero-gravity entry: type 11, search
    // distance 5.0.
    void EntryQuery(const hoENTRY_QUERY& entry, hoEDGE_QUERY& query) override;

    // Nothing for a negative priority or an exit record's edge; a normal
    // highlight below the priority of one still showing waits. The timer
    // (0.5 s, renewed by each call) and priority are taken; the viewer's
    // strip of "edgeHighlightSfx" (action: "edgeHighlightActionSfx") is laid
    // along "edgeHighlightSfxLength" of edges round the place; an action
    // highlight lasts "edgeHighlightActionTime"; a normal one records the
    // highlighted entity and the value.
    void HighlightEdge(const hoEDGE_HIDEOUT& hideout, entENTITY* viewer, int32_t priority, int32_t value,
                       bool action) override;
    // Nothing unless the value is the entry's; a normal clear forgets the
    // highlighted entity; the strip is emptied.
    void ClearEdgeHighlight(entENTITY* viewer, int32_t value, bool action) override;
    // Off: the entry's normal timer ends.
    virtual void OnHighlightTargetChanged(droHIGHLIGHT_ENTRY& entry, bool on);
    // The viewer's entry (made when it has none), after entries of viewers
    // gone are dropped.
    droHIGHLIGHT_ENTRY& HighlightEntry(entENTITY* viewer);

    // Melee points round a victim in wall cover: its current mover (the
    // third of its cover information, else the first) must be active, on
    // an edge of the record (when one is given) in a zero-gravity query;
    // the offsets come from the two bodies' "wln" enter parameters (the
    // search-record defaults for a missing attacker): MeleePointsAround.
    void GetMeleePoints(const hoGEOM_REC* record, entENTITY* victim, entENTITY* attacker,
                        dsVECTOR<dsSHARED_PTR<hoMOVER>>& out, bool clamp) override;
    // The points round the current mover (on an edge E of length g at h),
    // with the victim's and attacker's parameters v and a, in this order:
    // - centre, with a's "meleeUseCenterPoint" and a twin of E: on the twin
    //   at C = (g - h) - v.centerBodyOffset - a.centerBodyOffset, taken for
    //   0 <= C <= g (clamped into it with clamp, which proposes it alone);
    // - left, with a's "meleeUseLeftPoint": on E at h + v.leftBodyOffset -
    //   a.rightBodyOffset, taken strictly inside (0, g);
    // - right, with a's "meleeUseRightPoint": at h + v.rightBodyOffset -
    //   a.leftBodyOffset, the same.
    // Each is a new mover of an edge hideout of the current hideout's query.
    void MeleePointsAround(const hoGEOM_REC* record, const hoMOVER& current, const hoEDGE_QUERY& victim,
                           const hoEDGE_QUERY& attacker, dsVECTOR<dsSHARED_PTR<hoMOVER>>& out, bool clamp);

    // Three-dimensional paths over the current navigation manager
    // (droFindPath3D, droManagerPath3DNav; dro_ho_path3d.h).
    bool FindPath3D(int16_t startGroup, int16_t start, const m3dV& startPoint, int16_t targetGroup,
                    const dsVECTOR<int16_t>& targets, dsVECTOR<int16_t>& out) override;
    // The path point of each node: the wall hideout FindByQuery finds with
    // a query of type 10 and flag 0x200 at the node's centre, facing its
    // direction, up its frame's y (negated unless its flag word is
    // negative); then droStraightenPoints. False, out empty, for an empty
    // path or a node without node or hideout.
    bool StraightenPath3D(const dsVECTOR<int16_t>& path, dsVECTOR<int16_t>& out, float limit) override;

    // Highlight timers, link pruning, then the engine's update.
    void Update() override;
    // The links dropped, the occupation list emptied, then the engine's.
    void OnLevelEnded() override;

    // Adds a link between the wall records the names designate (and the
    // reverse one, without a target position, when mutual); a cone of 0 or
    // less takes the description's default (jump or exit). Each name must
    // designate exactly one wall record (hoFindRecordsByName); the target
    // may instead name a placement (a static object without cover geometry,
    // hoREF): the best wall edge a zero-gravity enter query (type 11) finds
    // there becomes the link's target position and its record the target.
    // False when either end is not found. A pair linked again keeps one
    // link with the new target position and cone.
    bool LinkJump(const char* from, const char* to, bool mutual, float cone);
    bool LinkExit(const char* from, const char* to, float cone);
    // Clears (allow) or sets the record flag 0x08 of the wall record of the
    // name; false when there is none.
    bool EnableZeroGLeave(const char* name, bool allow);
    // Drops every jump and exit link, releasing their uses.
    void DropLinks();
    // The link of the list from the record best aimed at from the point in
    // the direction: the angle to the target record's object within the
    // link's cone, plus 20, a tenth of that when both records have the same
    // owner; the strictly lowest wins, so of equal aims the earlier link.
    // Links whose target has no object index or whose owner is gone are
    // skipped. Null when none applies.
    static const droWLN_LINK* FindLink(const dsVECTOR<droWLN_LINK>& links, const hoGEOM_REC* from, const m3dV& point,
                                       const m3dV& direction);
    // The exit link's target from the current record for the frames: its
    // target position, else the best edge of the target record searched
    // from the current frame towards the wanted one; empty when none.
    hoEDGE_REF FindExitTarget(const hoGEOM_REC* from, const m3dMATR& current, const m3dMATR& wanted);

    // The jump target from the query's current place the chained jump
    // repeats (droFindJumpTarget).
    virtual hoEDGE_REF FindJumpTargetFrom(const hoEDGE_QUERY& query);
    // The jump across smart objects: a mover of the query at current
    // starts the list, then, with the jump cone at 80 degrees, the jump
    // target from the last mover's place (FindJumpTargetFrom) is searched
    // again and again: one on a record whose owner is a smart object adds
    // a mover there and goes on; one on any other record is the answer, a
    // new wall hideout of the query there (the caller owns it). Nothing
    // found, or more than 5 movers listed: the list emptied, null.
    hoEDGE_HIDEOUT* ChainedJump(hoEDGE_QUERY query, const hoEDGE_REF& current, dsVECTOR<dsSHARED_PTR<hoMOVER>>& movers);

    const dsVECTOR<droWLN_LINK>& JumpLinks() const { return m_jumpLinks; }
    const dsVECTOR<droWLN_LINK>& ExitLinks() const { return m_exitLinks; }
    dsVECTOR<droHIGHLIGHT_ENTRY>& HighlightEntries() { return m_highlights; }
    // The game description (null when the class has another).
    const droHIDEOUT_SYS_DESC* GetGameDesc() const;

protected:
    void AskBodyForQuery(entENTITY* character, hoEDGE_QUERY& query) override;

private:
    // The one wall record of the name; null for none or several.
    static hoGEOM_REC* FindLinkRecord(const char* name);
    // The link's target record and position for the name (above).
    bool ResolveLinkTarget(const char* name, droWLN_LINK& link);
    static void AddLink(dsVECTOR<droWLN_LINK>& links, const droWLN_LINK& link);
    static void ReleaseLinks(dsVECTOR<droWLN_LINK>& links);
    static void PruneLinks(dsVECTOR<droWLN_LINK>& links);

    dsVECTOR<droHIGHLIGHT_ENTRY> m_highlights;
    dsVECTOR<droWLN_LINK> m_jumpLinks;
    dsVECTOR<droWLN_LINK> m_exitLinks;
};

// The viewer's strip effect of that name; null when it has none.
sfx_streamer_highlight* droFindHighlightStrip(entENTITY* viewer, const dsSTRING& name);

// The record's owner exists and is a smart object: its property tree holds
// a "prop_smt" (or is one).
bool droIsSmartObjectRecord(const hoGEOM_REC* record);

// The running instance; null before start-up and after shut-down.
dro_hideout_sys* droGetHideoutSys();
// The game's geometry database; null before start-up and after shut-down.
hoGEOM_DB_GAME* droGetHideoutGeometry();
// The EnableHO name: nameObj when nameInst is empty, nameInst when nameObj
// is empty, else nameInst "/" nameObj.
dsSTRING droHideoutName(const char* nameInst, const char* nameObj);
// Start-up (droRegisterCoverSystem): the classes "hideout_sys" and
// "dro_hideout_sys", the game's geometry database, the instance (started,
// then priority 90) and the four script functions; once. False without the
// actor registry or when the instance cannot start.
bool droStartHideoutSys();
// Shut-down: the instance leaves the actor manager, the database goes.
void droReleaseCoverSystem();

// The jump-link collector of a wall jump: the target record of the jump
// link from the query's current record best aimed along the wanted
// forward axis is the only candidate (its edges are scored as usual).
class droJUMP_LINK_COLLECTOR : public hoEDGE_COLLECTOR {
public:
    uint8_t Kind() const override { return 2; }
    void Search(const hoEDGE_QUERY& query, dsVECTOR<hoGEOM_REC*>& candidates, const m3dV& point) override;
};
