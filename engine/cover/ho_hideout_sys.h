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
#include <utility>
#include <vector>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/cover/ho_collision_refine.h"
#include "engine/cover/ho_edge.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_entry_search.h"
#include "engine/cover/ho_path.h"
#include "engine/cover/ho_region.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"

class entENTITY;
class hoGEOM_REC;
class m3dOBJECT;

// Mover flags (hoMOVER::flags): the last step along the edge was stopped
// by a neighbour; made by a side probe; held in place (the clearance step
// answers this bit and moves nothing); moved by the spacing this frame.
inline constexpr uint32_t hoMOVER_BLOCKED_STEP = 0x20;
inline constexpr uint32_t hoMOVER_PROBED = 0x40;
inline constexpr uint32_t hoMOVER_HELD = 0x80;
inline constexpr uint32_t hoMOVER_CLEARED = 0x100;

// The body-state flag numbers (fsmNameIndex) of the cover state flags
// ("ua_ho_pos_left" ...), looked up once.
struct hoMOVER_FLAG_IDS {
    int32_t left, right, outer, low;
    int32_t acceptLeft, acceptRight, extreme, runLeft, runRight, canFlip, isReached, wasReached, rollLeft, rollRight,
        transition, canLook, lookRight, lookLeft, disableJumps, jumpOver, leftBlocked, rightBlocked, minizoomCorner;
};
const hoMOVER_FLAG_IDS& hoMoverFlagIds();

// The body's movement request that the mover answers each frame in cover
// (hoMOVER::Update), and the answer: the displacement and rotation (a turn
// applied after the request's) that bring the character to its place.
inline constexpr uint8_t hoMOVE_NONE = 0;
inline constexpr uint8_t hoMOVE_WALK = 1;
inline constexpr uint8_t hoMOVE_ALONG = 2;   // a step along the edge by the displacement's frame x part
inline constexpr uint8_t hoMOVE_DIRECT = 3;
struct hoMOVE_REQUEST {
    m3dV displacement{0.0f, 0.0f, 0.0f};
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV facing{0.0f, 0.0f, 1.0f};   // the character's forward
    m3dV up{0.0f, 1.0f, 0.0f};
    float step = 0.0f;   // seconds
    uint8_t moveMode = hoMOVE_NONE;
    uint8_t rotationMode = 0;   // 0 none, 2, 3 (the weightless roll)
    float moveSpeed = 0.0f;     // 0: as fast as the distance needs
    float turnSpeed = 0.0f;     // degrees a second; 0: 270
    bool fixedSpeed = false;
};
struct hoMOVE_RESULT {
    m3dV displacement{0.0f, 0.0f, 0.0f};
    m3dQUAT rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The length of one approach step towards a place remaining away: in
// direct mode the larger of the request's own displacement and the travel
// (speed x step, the speed the request's or remaining / step at most 3.0);
// at a fixed speed the travel; else 10 x step x remaining held between 0.1
// and min(remaining, 40 x step) (the smaller of the two the lower bound).
// Never beyond remaining.
float hoApproachStep(float remaining, float step, uint8_t moveMode, float moveSpeed, bool fixedSpeed,
                     float requestLength);
// The rate factor of the turns towards the cover: 10 above 600 degrees a
// second, else 4.
float hoTurnFactor(float turnSpeed);

// Corner lean states of hoMOVER::CornerState.
inline constexpr uint8_t hoLEAN_UNDECIDED = 0;
inline constexpr uint8_t hoLEAN_NONE = 1;
inline constexpr uint8_t hoLEAN_RIGHT = 2;
inline constexpr uint8_t hoLEAN_LEFT = 3;

// The character a mover publishes its cover flags for
// (hoMOVER::UpdatePositionFlags): the side sweeps of the accept-move flags
// move a sphere of its radius from the hideout's body point along the edge,
// ignoring the character's own object.
struct hoFLAG_CONTEXT {
    m3dOBJECT* body = nullptr;
    float radius = 0.25f;
};

// The record of one side's sweep (left, right): whether the last flags
// ran it and whether it hit; flagged, set by a caller, reports the side
// blocked whenever the sweep runs.
struct hoSIDE_SWEEP {
    bool ran = false;
    bool hit = false;
    bool flagged = false;
    bool Blocked() const { return ran && (hit || flagged); }
};

// The movement target that carries a character along its hideout (owns
// it): every frame it answers the body's movement request (Update), keeps
// the character apart from the others on the edge, leans it out at high
// corners, and publishes the cover state flags ("ua_ho_pos_..."). Left is
// the side of distance 0 on the edge, right the side of its length. An
// inactive target (switched off, or its edge gone) passes the request
// through and publishes nothing.
class hoMOVER {
public:
    explicit hoMOVER(hoEDGE_HIDEOUT* hideout) : m_hideout(hideout) {}
    // Leaves the occupancy list; deletes the hideout.
    virtual ~hoMOVER();
    hoMOVER(const hoMOVER&) = delete;
    hoMOVER& operator=(const hoMOVER&) = delete;
    hoEDGE_HIDEOUT* GetHideout() const { return m_hideout; }

    // Whether the carried hideout is a wall hideout (never in the engine).
    virtual bool IsWallHideout() const { return false; }
    // Within this distance, after MinArrivalTime seconds carried, the
    // character counts as reached.
    virtual float ArrivalDistance() const { return 0.05f; }
    virtual float MinArrivalTime() const { return 1.0f; }

    // The reach rule: remaining below 0.01, or carried past MinArrivalTime
    // and remaining within ArrivalDistance.
    bool HasArrived(float remaining, float carried) const;
    // One frame: flags 0x20 and hoMOVER_CLEARED cleared, the time summed,
    // active while IsNear the request's position, the hideout valid and the
    // distance to that position a finite number; inactive: the request
    // passed through. Else the approach towards the
    // frame position in the plane across up (hoApproachStep; along the
    // edge first in hoMOVE_ALONG, hoMOVER_BLOCKED_STEP when a neighbour
    // stopped it), the spacing, the reach rule (remaining below 0.01, or
    // carried past MinArrivalTime and at most ArrivalDistance left after
    // the step; within 0.001 at once, time to arrive 0), the turns towards
    // the cover's facing, and the move request applied.
    virtual void Update(const hoMOVE_REQUEST& request, hoMOVE_RESULT& result);
    // The reached byte of the last Update.
    bool IsReached() const { return m_reached; }
    // Reached once with less than ArrivalDistance left; stays.
    bool IsArrived() const { return m_arrived; }
    // Not held and carried past MinArrivalTime + 0.1.
    bool IsReady() const;
    bool IsActive() const { return active && m_hideout && m_hideout->IsValid(); }
    float RemainingDistance() const { return m_remaining; }
    // 2,000,000 while the target does not move.
    float TimeToArrive() const { return m_timeToArrive; }
    // The signed degrees from the character's facing to the cover's.
    float FacingError() const { return m_facingError; }

    // The hideout's place stepped by the vector's frame-x part on a scratch
    // copy (hoSTEP_* bits); 0 when inactive.
    uint32_t ProbeSide(const m3dV& vector) const;
    // The hideout's corner frame (turned round the corners of linked
    // sides).
    void GetFrame(m3dMATR& out) const;

    // Corner mode: leaving it on a high edge resets the lean; the lean
    // state starts undecided, hoMOVER_CLEARED cleared.
    void SetCornerMode(bool on, uint8_t subMode);
    bool IsCornerMode() const { return m_cornerMode != 0; }
    // In corner mode on a high edge and leaning, hoLEAN_RIGHT or
    // hoLEAN_LEFT; else hoLEAN_NONE or undecided.
    uint8_t CornerState() const;
    // The corner frame: the lean decided the first time (a high edge with
    // the probe's bit 0x01 on the facing side), then the character moved
    // out along the edge by at most 0.1 an update until it stands
    // "egdeOffsetRightHigh"/"egdeOffsetLeftHigh" from the end.
    void UpdateCorner(const hoMOVE_REQUEST& request, hoMOVE_RESULT& result);

    // The facing side: true right, false left.
    void SetFacing(bool right) { m_facing = right ? 2 : 1; }
    bool FacesRight() const { return m_facing == 2; }
    // The facing the body asks for each frame: one unit probed to each side
    // (ProbeSide); a side not chosen yet faces left, or right when only
    // the right end lets the character look round. With allowTurn, at high
    // cover where some side lets it look round, a character facing a side
    // that does not turns to the other. Nothing when inactive.
    void AutoFace(bool allowTurn);
    // Neither side let the character look round at the last AutoFace.
    bool NoSideToLookRound() const { return m_noLook; }
    // How near an end of the edge chain a character on low or fly-up cover
    // stands: 1 the left end strictly nearer and under 1.0 away, 3 the
    // right end under 1.0 away (on a tie the right), 2 neither; 0 when
    // inactive or on other cover.
    int32_t EndProximity() const;
    // Stores the request vector; ApplyMoveRequest moves the progress
    // towards it by at most 3 x step and the point by that move in the
    // frame's axes.
    void SetMoveRequest(const m3dV& request) { m_moveRequest = request; }
    void ApplyMoveRequest(m3dV& point, float step);

    // The spacing of the occupancy list (hoKeepApart) with width 1.05;
    // hoMOVER_CLEARED when it moved; fills blocked.
    virtual bool KeepClear(float step);
    // The clearance step against the edge ends: the free length on each
    // side within margin + 0.1 (a side that continues into a neighbour is
    // free), a side with less than the margin marked blocked, the place
    // moved towards the middle by at most 3 x step. True when it moved.
    bool ClearanceStep(float margin, float step);
    // True unless free.
    virtual bool CanLeave() const { return !free; }
    // The point within 2 of the hideout's place.
    virtual bool IsAtTarget(const m3dV& point) const;
    // A proximity of 0.5 or less (the default) carries a character from
    // anywhere; above, only from within IsAtTarget.
    bool IsNear(const m3dV& point) const { return proximity <= 0.5f || IsAtTarget(point); }
    // IsAtTarget, and the hideout valid.
    virtual bool CanContinue(const m3dV& point) const;
    // in without its part along the plane normal.
    virtual void ProjectMotion(m3dV& out, const m3dV& in, const m3dV& planeNormal) const;
    // The cover state flags when active (probes 0.05 to each side): the
    // accept-move, end, run, roll, flip, look, jump, blocked, side, outer
    // and low flags; in corner mode leaning also "ua_ho_pos_minizoom_corner"
    // (never cleared here). Without a context a side accepts a move unless
    // blocked by the spacing. With one, outside corner mode, the side the
    // character faces is swept (SweepSide): 0.15 along the edge, and to 0.6
    // past the usable end when the character may look round that end; a
    // sweep that hits (or a flagged record) blocks the move that way and
    // sets "ua_ho_pos_left_blocked"/"ua_ho_pos_right_blocked".
    virtual void UpdatePositionFlags(STRID_FLAGS& flags, const hoFLAG_CONTEXT* context) const;
    void UpdatePositionFlags(STRID_FLAGS& flags) const { UpdatePositionFlags(flags, nullptr); }
    // When active, "ua_ho_pos_left", "ua_ho_pos_right", "ua_ho_pos_outer"
    // and "ua_ho_pos_low" only.
    void UpdateBasicFlags(STRID_FLAGS& flags) const;
    // The action flags of the body (none in the engine).
    virtual void UpdateActionFlags(STRID_FLAGS&) const {}
    // The character takes (on) or leaves (off) the cover: the "ho_owner"
    // property of the entity owning the hideout's geometry (hoOWNER_PROP,
    // none for the level's own cover) is enabled or disabled, and the
    // refine filter refuses or meets the cover's object again. A second
    // call with the same value changes nothing; the destructor switches a
    // mover still on off.
    virtual void EnableOwner(bool on);
    bool IsOwnerEnabled() const { return m_ownerEnabled; }
    // The filter of the carried character's body sphere (see
    // ho_collision_refine.h), bound to the body's own sphere filter.
    hoCOLLISION_REFINE& GetRefineFilter(cdtFILTER* sphere)
    {
        m_refine.Bind(sphere);
        return m_refine;
    }
    // The cover object's floating property (none in the engine).
    virtual bool IsOnFloatingObject() const { return false; }

    uint32_t flags = 0;
    bool free = true;   // the character is not held at the edge
    bool active = true;
    bool spacingOff = false;
    float proximity = 0.0f;
    uint8_t blocked[2] = {0, 0};   // left, right
    float carriedTime = 0.0f;
    mutable hoSIDE_SWEEP sideSweeps[2];   // left, right

private:
    // Sweeps the context's sphere from the body point along the frame's x
    // axis by length (negative: to the left) into the side's record.
    void SweepSide(const hoFLAG_CONTEXT& context, int32_t side, float length) const;
    void TurnTowardsCover(const hoMOVE_REQUEST& request, const m3dMATR& frame, float remaining, const m3dV& direction,
                          hoMOVE_RESULT& result);

    hoEDGE_HIDEOUT* m_hideout;
    bool m_reached = false;
    bool m_arrived = false;
    uint8_t m_cornerMode = 0;
    uint8_t m_cornerSubMode = 0;
    uint8_t m_lean = hoLEAN_UNDECIDED;
    uint8_t m_facing = 0;   // 0 not chosen, 1 left, 2 right
    bool m_noLook = false;
    float m_remaining = 0.0f;
    float m_timeToArrive = hoNO_DISTANCE;
    float m_facingError = 0.0f;
    m3dV m_up{0.0f, 1.0f, 0.0f};
    m3dV m_moveRequest{0.0f, 0.0f, 0.0f};
    m3dV m_moveProgress{0.0f, 0.0f, 0.0f};
    hoCOLLISION_REFINE m_refine{*this};
    bool m_ownerEnabled = false;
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
    // Takes its entry search back when it is the installed one.
    ~hideout_sys() override;

    // Nothing in the engine.
    virtual void AdjustEnterRequest(hoEDGE_QUERY& query);
    // EnableHideoutsOfKinds.
    virtual void EnableHideouts(const char* name, bool enable);
    // An edge hideout for the query (CloneHideout) placed on the best
    // edge of the query's kind; null (the hideout deleted) when none. The
    // caller owns it.
    virtual hoEDGE_HIDEOUT* FindByQuery(const hoEDGE_QUERY& query);
    // 7 below -70 degrees between the two edges, 8 above 70, else 6.
    virtual int32_t Classify(const hoEDGE_HIDEOUT& hideout, const hoEDGE& other, const hoEDGE_QUERY& query);
    // A mover for a new edge hideout of the query at the position; the
    // caller owns it.
    virtual hoMOVER* MakeTargetAt(const hoEDGE_QUERY& query, const hoEDGE_REF& position);
    // The movement target of a hideout: the engine mover (takes the
    // hideout over).
    virtual hoMOVER* MakeTarget(hoEDGE_HIDEOUT* hideout);
    // A new hideout object carrying the search record: the engine's floor
    // edge hideout; the caller owns it.
    virtual hoEDGE_HIDEOUT* CloneHideout(const hoEDGE_QUERY& query);
    // The first record of the kind the name designates; null when none.
    virtual hoGEOM_REC* FindGeometryByName(const char* name, uint8_t kind);
    // The records of an object.
    virtual void RecordsOfObject(const m3dOBJECT* object, dsVECTOR<hoGEOM_REC*>& out);
    // The places round the victim's cover an attacker may take in melee,
    // each a mover appended to out (record: null, or the only record the
    // victim's edge may be on; clamp: the centre point alone, clamped onto
    // the edge). Nothing in the engine.
    virtual void GetMeleePoints(const hoGEOM_REC* record, entENTITY* victim, entENTITY* attacker,
                                dsVECTOR<dsSHARED_PTR<hoMOVER>>& out, bool clamp);
    // Shows the viewer the edge highlight of the hideout's place (value: the
    // caller's identifier of it); nothing in the engine.
    virtual void HighlightEdge(const hoEDGE_HIDEOUT& hideout, entENTITY* viewer, int32_t priority, int32_t value,
                               bool action);
    // Removes the viewer's highlight of that value; nothing in the engine.
    virtual void ClearEdgeHighlight(entENTITY* viewer, int32_t value, bool action);
    // "floor", "invalid" or "unknown".
    virtual const char* KindName(uint8_t kind) const;
    // The network form of a cover place: its kind in 3 bits (1: none, 3: an
    // edge hideout); a hideout then carries the place of its search record
    // in the description's "hideouts" (16 bits, 0xFFFF: the defaults), its
    // place on the edge (ho_place_net.h) and its flags byte.
    virtual void WritePlace(ds::BIT_STREAM& stream, const hoEDGE_HIDEOUT* place);
    // The place written by WritePlace, as a new edge hideout of the reader
    // (CloneHideout) the caller owns; null for none, another kind, a
    // place that names no edge or a truncated record.
    virtual hoEDGE_HIDEOUT* ReadPlace(ds::BIT_STREAM& stream, entENTITY* reader);
    // A path of navigation node ids from the start (group startGroup, node
    // start, point startPoint for a start child without a node) to one of
    // the targets (group targetGroup, or the list); ids and groups -1 for
    // none. False in the engine.
    virtual bool FindPath3D(int16_t startGroup, int16_t start, const m3dV& startPoint, int16_t targetGroup,
                            const dsVECTOR<int16_t>& targets, dsVECTOR<int16_t>& out);
    // The nodes of the path a character in zero gravity needs to visit
    // (limit: the distance within which corners are cut). False in the
    // engine.
    virtual bool StraightenPath3D(const dsVECTOR<int16_t>& path, dsVECTOR<int16_t>& out, float limit);
    // The hideouts between a mover and its target (first, second: the
    // caller's two values; refresh: search again rather than reuse),
    // appended to out; false when none. None in the engine.
    virtual bool HideoutsBetween(entENTITY* mover, entENTITY* target, int32_t first, int32_t second, bool refresh,
                                 std::vector<hoPATH_DATA>& out);
    // 2 in the engine.
    virtual int32_t SearchTypeForState(const void* bodyFlags) const;
    // The character's body fills the query, which is set from the matrix
    // with query type 4 and search distance 5.0.
    virtual void MakeQuery(entENTITY* character, const m3dMATR& matrix, hoEDGE_QUERY& query);
    // The matrix of a navigation node's hideout: its frame and position.
    virtual void WaypointMatrix(const m3dMATR& nodeFrame, int32_t nodeFlags, uint8_t kind, m3dMATR& out);
    // Sets the enabled byte of the floor records of the name; the count.
    // A splinter record that changes has its object's collision switched
    // (on: flag 0x1000; off: 0x1000 and 0x2000000 cleared); the sides of the
    // last such record's splinter group (hoGEOM_DB::SplinterGroupOf) are
    // classified again over their candidates.
    virtual int32_t EnableHideoutsOfKinds(const char* name, bool enable);
    // The search record of an entry query: the user's body fills it and
    // MakeQuery sets its frame from the placement, the searcher's point
    // raised to the body's cover height (RaiseToCoverHeight); the player's
    // flag, the entry's distance, divergence (the cone) and maximum
    // direction difference (the maximum angle); the entry's ray, when set,
    // as the wanted placement and direction; wall cover (hoQUERY_WALL) the
    // zero gravity flag.
    virtual void EntryQuery(const hoENTRY_QUERY& entry, hoEDGE_QUERY& query);

    // The level's named regions (ho_region.h), kept until the level ends.
    void AddRegion(hoHIDEOUT_REGION region) { m_regions.push_back(std::move(region)); }
    const std::vector<hoHIDEOUT_REGION>& Regions() const { return m_regions; }

    // Makes this system's entry search the one hoHIDEOUT_SYS asks.
    void InstallEntrySearch() { hoHIDEOUT_SYS::SetSearch(&m_entrySearch); }
    hoSEARCH& EntrySearch() { return m_entrySearch; }

    // The geometry database's per-frame update; the occupancy list drops
    // the entries of characters that are gone (hoOCCUPANCY_LIST::RemoveGone).
    void Update() override;
    // The database's reference flag cleared, its level reset with 1; the
    // regions dropped.
    void OnLevelEnded() override;
    // The level's geometry: read from the cache or built, and the
    // entities' objects collected; the diagnostic output gets "cover: N
    // static geometries, E edges, V valid".
    void OnLevelStarted() override;

protected:
    // Asks the character's body to fill the query (the body's
    // "get_ho_enter_param"); the engine has no body to ask.
    virtual void AskBodyForQuery(entENTITY* character, hoEDGE_QUERY& query);

private:
    hoSYS_ENTRY_SEARCH m_entrySearch{this};
    std::vector<hoHIDEOUT_REGION> m_regions;
};

// Registers "hideout_sys" under "iactor" in the actor registry (once);
// false without the registry.
bool hoRegisterHideoutSysClass();

// The entry of that name in the "hideouts" list of the hideout system
// whose entry search is installed; null when none (or no system).
const hoPARAMS* hoFindHideoutParams(dsSTRID name);

// The "hideouts" list of a section read into list: each sub-section a
// search record (hoPARAMS::ReadParams) keyed by its name; an entry of that
// name already held (an inherited one) is read again, so only the keys
// named change; else appended.
void hoReadHideoutList(const psSECTION& section, dsVECTOR<hoPARAMS>& list);
// The place of the entry of that name in a list; -1 when none.
int32_t hoFindHideoutIndex(const dsVECTOR<hoPARAMS>& list, dsSTRID name);

// The body dimensions a character's body gives a cover query (the body's
// answer to "get_ho_enter_param"): those of the entry named by the query's
// kind name, or by "wln" for a zero-gravity query and "floor" otherwise,
// from the body's own list (own, when given), else from the installed
// hideout system's "hideouts"; without either the body
// defaults (cdtHeight 0.7, cdtRadius 0.3 (0 on walls), cdtRadiusHigh 0.4,
// edge offsets 0.48, 0.49, 0.46 and 0.49). A zero-gravity query then gets
// the wall body: all four edge offsets 0.086 and cdtHeight 0. A local
// player's query gets the player flag (hoQF_PLAYER); the rest of the query
// (its other flags, frames and limits) is kept.
void hoFillBodyCoverParams(hoEDGE_QUERY& query, bool localPlayer, const dsVECTOR<hoPARAMS>* own = nullptr);
