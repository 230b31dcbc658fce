// hideout_sys: the engine's hideout system, one actor that owns the cover
// searches, resolves hideouts by name, creates the characters' edge
// hideouts and movers and answers the body's cover questions; and its
// class description hoHIDEOUT_SYS_DESC (the edge-query presets and the
// entry angles "angleEnterHideout", "angleEnterHideoutWide",
// "coeffEnterHideoutWide", which it hands to hoHIDEOUT_SYS::Settings).
//
// The game derives its hideout system from it and replaces operations of
// the virtual table; the order of the operations is the table's. The least
// forms here: the edge hideout (hoEDGE_HIDEOUT: its query, its place on an
// edge and its kind) and the mover (hoMOVER: the hideout it carries a
// character along) hold what the searches hand out; their movement comes
// with the cover movement code.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/os/os_stand_in.h"

class entENTITY;
class hoGEOM_REC;

// Mover flags (hoMOVER::flags): made by a side probe; held in place (the
// clearance step answers this bit and moves nothing); moved by the
// clearance step.
inline constexpr uint32_t hoMOVER_PROBED = 0x40;
inline constexpr uint32_t hoMOVER_HELD = 0x80;
inline constexpr uint32_t hoMOVER_CLEARED = 0x100;

// The body-state flag numbers (fsmNameIndex) the movers write, looked up
// once: "ua_ho_pos_left", "ua_ho_pos_right", "ua_ho_pos_outer",
// "ua_ho_pos_low".
struct hoMOVER_FLAG_IDS {
    int32_t left, right, outer, low;
};
const hoMOVER_FLAG_IDS& hoMoverFlagIds();

// The mover that carries a character along its hideout (owns it): the time
// carried and the arrival, the readiness, the clearance step that keeps it
// off the edge ends, and the cover flags of the body. Left is the side of
// distance 0 on the edge, right the side of its length.
TVX_STAND_IN("hoMOVER::ApplyMotion", "the character's root motion along the hideout, its collision body and the "
                                     "model part the switch turns on or off: the mover keeps its hideout's place and "
                                     "the body's cover flags, it does not move the body yet");
class hoMOVER {
public:
    explicit hoMOVER(hoEDGE_HIDEOUT* hideout) : m_hideout(hideout) {}
    virtual ~hoMOVER() { delete m_hideout; }
    hoMOVER(const hoMOVER&) = delete;
    hoMOVER& operator=(const hoMOVER&) = delete;
    hoEDGE_HIDEOUT* GetHideout() const { return m_hideout; }

    // Whether the carried hideout is a wall hideout (never in the engine).
    virtual bool IsWallHideout() const { return false; }
    // Within this distance, after MinArrivalTime seconds carried, the
    // character counts as arrived.
    virtual float ArrivalDistance() const { return 0.05f; }
    virtual float MinArrivalTime() const { return 1.0f; }
    // Arrived: the remaining distance below 0.01, or the time carried past
    // MinArrivalTime and the distance within ArrivalDistance.
    bool HasArrived(float remaining, float carriedTime) const;
    // One frame carried: the time summed, the distance to the hideout
    // kept; the arrival, which stays once reached.
    bool Carry(float frameTime, float remaining);
    bool IsArrived() const { return m_arrived; }
    // Not held and carried past MinArrivalTime + 0.1.
    bool IsReady() const;

    // The clearance step: the free length on each side of the hideout's
    // place, measured within margin + 0.1 (a side that continues into a
    // neighbour is free), a side with less than the margin marked blocked,
    // and the place moved towards the middle by at most 3 x step. True when
    // it moved.
    bool ClearanceStep(float margin, float step);
    // The engine's: the clearance step with margin 1.05; hoMOVER_CLEARED
    // when it moved.
    virtual bool KeepClear(float step);
    // True unless free.
    virtual bool CanLeave() const { return !free; }
    // The point within 2 of the hideout's place.
    virtual bool IsAtTarget(const m3dV& point) const;
    // IsAtTarget, and the hideout valid.
    virtual bool CanContinue(const m3dV& point) const;
    // in without its part along the plane normal.
    virtual void ProjectMotion(m3dV& out, const m3dV& in, const m3dV& planeNormal) const;
    // "ua_ho_pos_left" and "ua_ho_pos_right" for the blocked sides,
    // "ua_ho_pos_outer" when a blocked side's end turns an outer corner,
    // "ua_ho_pos_low" for a low hideout.
    virtual void UpdatePositionFlags(STRID_FLAGS& flags) const;
    // The action flags of the body (none in the engine).
    virtual void UpdateActionFlags(STRID_FLAGS&) const {}
    // Switches the character's model part of the mover's class on or off
    // (nothing until the model parts come with the body's movement code).
    virtual void Switch(bool) {}
    // The cover object's floating property (none in the engine).
    virtual bool IsOnFloatingObject() const { return false; }

    uint32_t flags = 0;
    bool free = true;              // the character is not held at the edge
    uint8_t blocked[2] = {0, 0};   // left, right
    float carriedTime = 0.0f;
    float distanceToHideout = 0.0f;

private:
    hoEDGE_HIDEOUT* m_hideout;
    bool m_arrived = false;
};

class hoHIDEOUT_SYS_DESC : public iactor {
public:
    hoHIDEOUT_SYS_DESC() = default;
    hoHIDEOUT_SYS_DESC(const hoHIDEOUT_SYS_DESC&) = default;
    hoHIDEOUT_SYS_DESC& operator=(const hoHIDEOUT_SYS_DESC&) = default;

    // The actor keys, the "hideouts" list, then the three entry angles
    // (also handed to hoHIDEOUT_SYS::Settings), each defaulting to the
    // value held (a child class inherits its parent's). Each sub-section
    // of "hideouts" is a search record (hoPARAMS::ReadParams) keyed by its
    // name: an entry of that name already held (the parent's) is read
    // again, so the child changes only the keys it names; else appended.
    void DeclareFields(const psSECTION& section, const char* context) override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK& ClassMask();

    // The entry of "hideouts" of that name; null when none.
    const hoPARAMS* FindParams(dsSTRID name) const;
    // Its place in the list; -1 when none.
    int32_t FindParamsIndex(dsSTRID name) const;

    dsVECTOR<hoPARAMS> hideouts;
    float angleEnterHideout = 0.0f;
    float angleEnterHideoutWide = 0.0f;
    float coeffEnterHideoutWide = 1.0f;
    uint8_t extraFlag = 0;
};

class hideout_sys : public iaIACTOR {
public:
    hideout_sys() = default;
    ~hideout_sys() override = default;

    // Nothing in the engine.
    virtual void AdjustEnterRequest(hoEDGE_QUERY& query);
    // EnableHideoutsOfKinds.
    virtual void EnableHideouts(const char* name, bool enable);
    // An edge hideout for the query (CreateEdgeHideout) placed on the best
    // edge of the query's kind; null (the hideout deleted) when none. The
    // caller owns it.
    virtual hoEDGE_HIDEOUT* FindHideout(const hoEDGE_QUERY& query);
    // 7 below -70 degrees between the two edges, 8 above 70, else 6.
    virtual int32_t ClassifyEdgeJoint(const hoEDGE_HIDEOUT& hideout, const hoEDGE& other, const hoEDGE_QUERY& query);
    // A mover for a new edge hideout of the query at the position; the
    // caller owns it.
    virtual hoMOVER* CreateMoverAt(const hoEDGE_QUERY& query, const hoEDGE_REF& position);
    // The engine mover of a hideout (takes the hideout over).
    virtual hoMOVER* CreateMover(hoEDGE_HIDEOUT* hideout);
    // The engine's floor edge hideout; the caller owns it.
    virtual hoEDGE_HIDEOUT* CreateEdgeHideout(const hoEDGE_QUERY& query);
    // The first record of the kind the name designates; null when none.
    virtual hoGEOM_REC* FindRecordByName(const char* name, uint8_t kind);
    // The records of an object.
    virtual void RecordsOfObject(const m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& out);
    // Nothing in the engine.
    virtual void GetMeleePoints(const hoEDGE_HIDEOUT& hideout, dsVECTOR<m3dV>& out);
    // Shows the viewer the edge highlight of the hideout's place (value: the
    // caller's identifier of it); nothing in the engine.
    virtual void HighlightEdge(const hoEDGE_HIDEOUT& hideout, entENTITY* viewer, int32_t priority, int32_t value,
                               bool action);
    // Removes the viewer's highlight of that value; nothing in the engine.
    virtual void ClearEdgeHighlight(entENTITY* viewer, int32_t value, bool action);
    // "floor", "invalid" or "unknown".
    virtual const char* KindName(uint8_t kind) const;
    // False in the engine.
    virtual bool FindPath3D(const m3dV& from, const m3dV& to, dsVECTOR<m3dV>& path);
    virtual bool StraightenPath3D(dsVECTOR<m3dV>& path);
    // 2 in the engine.
    virtual int32_t SearchTypeForState(const void* bodyFlags) const;
    // The character's body fills the query, which is set from the matrix
    // with query type 4 and search distance 5.0.
    virtual void PrepareEnterRequest(entENTITY* character, const m3dMATR& matrix, hoEDGE_QUERY& query);
    // The matrix of a navigation node's hideout: its frame and position.
    virtual void GetNodeHideoutMatrix(const m3dMATR& nodeFrame, int32_t nodeFlags, uint8_t kind, m3dMATR& out);
    // Sets the enabled byte of the floor records of the name; the count.
    // A splinter record that changes has its object's collision switched
    // (on: flag 0x1000; off: 0x1000 and 0x2000000 cleared), and the
    // splinter groups are linked anew.
    virtual int32_t EnableHideoutsOfKinds(const char* name, bool enable);
    // The network form of a cover place: its kind in 3 bits (1: none, 3: an
    // edge hideout); a hideout then carries the place of its search record
    // in the description's "hideouts" (16 bits, 0xFFFF: the defaults), its
    // place on the edge (ho_place_net.h) and its flags byte.
    virtual void WritePlace(ds::BIT_STREAM& stream, const hoEDGE_HIDEOUT* place);
    // The place written by WritePlace, as a new edge hideout of the reader
    // (CreateEdgeHideout) the caller owns; null for none, another kind, a
    // place that names no edge or a truncated record.
    virtual hoEDGE_HIDEOUT* ReadPlace(ds::BIT_STREAM& stream, entENTITY* reader);

    // The geometry database's per-frame update.
    void Update() override;
    // The database's reference flag cleared, its level reset with 1.
    void OnLevelEnded() override;
    // The level's geometry: read from the cache or built, and the
    // entities' objects collected; the diagnostic output gets "cover: N
    // static geometries, E edges, V valid".
    void OnLevelStarted() override;

protected:
    // Asks the character's body to fill the query (the body's
    // "get_ho_enter_param"); the engine has no body to ask.
    virtual void AskBodyForQuery(entENTITY* character, hoEDGE_QUERY& query);
};

// Registers "hideout_sys" under "iactor" in the actor registry (once);
// false without the registry.
bool hoRegisterHideoutSysClass();
