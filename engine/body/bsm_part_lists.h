// The containers a body's parts live in: the name-keyed part lists of the
// part set (bfsmPART_LIST of bfsmPART_ENTRY, each part held by a
// dsSHARED_PTR), the description's part table (bfsmPART_TABLE: group, part
// name, kind name) and the mover (bfsmMOVER), which holds further shared
// references to the part set and to the current part of each category.
//
// Lists and tables are sorted by name id value (an id's value is the
// address of its text, compared as an unsigned number) and hold a name at
// most once; lookups are binary searches.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/physactor/cdt_char.h"

class bfsmPART;
class bfsmPART_SET;
class hoINTERACTION;
class psSECTION;

// Whether a's id value is below b's.
inline bool bfsmIdBelow(dsSTRID a, dsSTRID b) { return std::less<const char*>()(a.GetStr(), b.GetStr()); }

// A part under its part name.
template <class PART>
struct bfsmPART_ENTRY {
    dsSHARED_PTR<PART> part;
    dsSTRID name;
};

// One category's parts by part name.
template <class PART>
class bfsmPART_LIST {
public:
    using ENTRY = bfsmPART_ENTRY<PART>;

    // Puts the entry under its name: an entry of that name takes the new
    // part (the old one loses this list's reference), else the entry is
    // inserted at its sorted place. The entry's position.
    int32_t SetPart(const ENTRY& entry);
    // Wraps a new part (count 1) and puts it under the name; the list is
    // then its only owner. A null part changes nothing (-1).
    int32_t RegisterPart(dsSTRID name, std::unique_ptr<PART> part);
    // The position of the name, or -1.
    int32_t Find(dsSTRID name) const;
    // The part under the name; null when none.
    PART* Get(dsSTRID name) const;
    // Releases the parts from position n on (nothing when n is not below
    // the count).
    void TruncateParts(int32_t n);
    // Room for at least n entries (never shrinks) / for exactly n (the
    // entries from n on are released first).
    void Reserve(int32_t n) { m_entries.reserve(size_t(std::max(n, 0))); }
    void SetCapacity(int32_t n);

    int32_t Count() const { return int32_t(m_entries.size()); }
    const ENTRY& At(int32_t index) const { return m_entries[size_t(index)]; }

private:
    size_t LowerBound(dsSTRID name) const;

    std::vector<ENTRY> m_entries;
};

// The description's part table: per group ("anim", "cdt", "cs", "rag";
// bfsmPartGroupName, bsm_body.h), the part names and the kind each is made
// of.
struct bfsmPART_PAIR {
    dsSTRID part;
    dsSTRID kind;
};

struct bfsmPART_GROUP {
    dsSTRID group;
    std::vector<bfsmPART_PAIR> pairs;   // sorted by part name
};

class bfsmPART_TABLE {
public:
    // The group's position, or -1.
    int32_t FindGroup(dsSTRID group) const;
    // The group's position; a missing group is inserted empty at its place.
    int32_t FindOrAddGroup(dsSTRID group);
    // The pair's position in the group, or -1.
    static int32_t FindPair(const bfsmPART_GROUP& group, dsSTRID part);
    // The part takes the kind: replaced when there, else inserted.
    static void SetPair(bfsmPART_GROUP& group, dsSTRID part, dsSTRID kind);
    // Removes n pairs from the position on (kept within the group).
    static void ErasePairs(bfsmPART_GROUP& group, int32_t position, int32_t n);
    // Drops the groups from position n on.
    void TruncateGroups(int32_t n);

    // The part of the group takes the kind; the kind "empty" removes the
    // part (nothing when the group does not hold it).
    void Set(dsSTRID group, dsSTRID part, dsSTRID kind);
    // The kind the group names for the part; the null id when none.
    dsSTRID Kind(dsSTRID group, dsSTRID part) const;
    // The part sections "anim", "cdt", "cs" and "rag" of a "body" section:
    // each key a part name, its text the kind (Set, so "empty" removes a
    // part the table held). Other sections and keys without text are left.
    void Read(const psSECTION& body);

    int32_t Count() const { return int32_t(groups.size()); }
    std::vector<bfsmPART_GROUP> groups;   // sorted by group name
};

// The mover's collision sub-object: the character and collision matrices
// it may hand the current collision part (cdtCHAR::SetMatrixSource). It
// takes them back when it goes, so it goes first, while the part lives.
class bfsmMOVER_CDT {
public:
    bfsmMOVER_CDT() = default;
    bfsmMOVER_CDT(const bfsmMOVER_CDT&) = delete;
    bfsmMOVER_CDT& operator=(const bfsmMOVER_CDT&) = delete;
    ~bfsmMOVER_CDT() { Detach(); }

    // The part reads its moves from the matrices (null: no part).
    void Attach(cdtCHAR* part);
    // The part given them, if any, takes its moves from its requests again.
    void Detach();
    cdtMATRIX_SOURCE& GetSource() { return m_source; }
    const cdtCHAR* GetPart() const { return m_part; }

private:
    cdtMATRIX_SOURCE m_source;
    cdtCHAR* m_part = nullptr;
};

// What the mover's refresh redoes (bfsmMOVER::Refresh): the instance takes
// the body's position matrix, the left hand goes back to the weapon's
// holder node, the collision parts are placed at the character, the mover
// part starts afresh, the fall is over. bfsmREFRESH_REPLACE (29) is a new
// placement ("bfsm__set_pos_dir").
enum : uint32_t {
    bfsmREFRESH_PLACE = 0x1,
    bfsmREFRESH_WEAPON_HOLDER = 0x2,
    bfsmREFRESH_COLLISION = 0x4,
    bfsmREFRESH_MOVER_PART = 0x8,
    bfsmREFRESH_FALL = 0x10,
    bfsmREFRESH_REPLACE = 0x1d,
    // With bfsmREFRESH_COLLISION: the parts placed 0.6 above the character
    // in place of the usual lift; the parts stand on the floor link's
    // target from the start.
    bfsmREFRESH_RAISED_SPHERE = 0x20,
    bfsmREFRESH_FLOOR_LINK = 0x40,
};

// The mover's state word: the shooting state of the layers playing now
// (bfsmBODY::GetShootingFlags): 0x1 a layer takes part, 0x2 shooting
// disabled, 0x10 shooting possible now, 0x20 an undefined or disabled
// layer, 0x200 an action-frame layer.
enum : uint32_t {
    bfsmMOVER_SHOOT_PART = 0x1,
    bfsmMOVER_SHOOT_DISABLED = 0x2,
    bfsmMOVER_SHOOT_NOW = 0x10,
    bfsmMOVER_SHOOT_UNDEFINED = 0x20,
    bfsmMOVER_SHOOT_ACTION_FRAME = 0x200,
};

// The character's mover over its part set: shared references to the set
// and to the current part of each category, the current cover interaction
// and the collision sub-object. Its members go in reverse order: the
// collision sub-object first, then the ragdoll part, the interaction, the
// mover part, the collision part, the animation part, and the part set
// last. The face controller holds the phoneme player of the lip-sync state
// that plays a line (weakly: the state may go first); the body applies its
// pose each frame.
//
// Update runs once a frame, after the machine's update (the body update):
//   1. the character's frame (its instance's matrix) into the motion
//      block: position, current forward, up axis;
//   2. the current animation part takes a copy of the body's control
//      record (the frame's requests, the targets and scales; the layers it
//      played stay its own), plays the requests and advances its layers
//      (bfsmANIM_PART::Advance), so the root motion of the frame is there;
//   3. IntegrateRequests (below);
//   4. unless the mover state drove the character, the current mover part
//      computes the frame's motion (bfsmCS_PART::ComputeMotion); while the
//      collision part made the last move, the character is off the floor
//      its velocity is not frozen (bfsmMOVE2_VELOCITY_FROZEN,
//      bfsmMOVE_FROZEN) and no weightless state marked the frame
//      (bfsmMOVE2_WEIGHTLESS), it falls: a fall velocity grows by the body's
//      gravity and is added (the flying parts do not fall);
//   5. the motion is made: with a collision part its move (MoveNow: the
//      floor, the body sphere, the other characters) gives the new
//      position; without one, or when the part refuses the move (its owner
//      gives it no filters), the character makes its motion unchecked and
//      does not fall; the rotation turns the character about its position;
//      the instance takes the new matrix and the block the new frame;
//   6. the fall height: 0 on the floor or without a collision part that
//      moves the character, else
//      the distance down to the floor below (a ray along the gravity with
//      the floor filter, kMoverFallProbe when none is found);
//   7. the state word from the layers (bfsmMOVER_SHOOT_...);
//   8. the current ragdoll part's FollowPose: a living character's
//      keyframed ragdoll follows its pose.
// While a ride runs (StartRide), the character is first carried with its
// track, between steps 1 and 2: its matrix moves by the track's change
// since the last frame (only its position with keepOrientation), the
// collision parts are placed there, and its own motion adds to that.
//
// IntegrateRequests takes the motion requests the body's states left in
// its record this frame:
//   - the frame time goes into the motion block, the move target becomes
//     the goal position and the aim direction across the up axis the
//     target forward (the mover parts close in on and turn to them; the
//     flight parameters the fly state writes stay there for the flying
//     parts);
//   - while the body moves (bfsmMOVE2_MOVING) the goal bits are measured
//     across the up axis: within 0.05 of the move target it has arrived
//     (bfsmMOVE2_GOAL_EXACT), within the stop distance the stop is asked
//     for (bfsmMOVE2_GOAL_NEAR);
//   - a jump request starts a jump with the set velocity (taken from the
//     record), which the body's gravity (its strength against the up
//     axis; 9.81 a second squared unless changed) slows; the jump ends
//     back at the height it left from, or when the mover state stops
//     driving;
//   - while the mover state drives (bfsmMOVE2_MOVER_ACTIVE) the character
//     (its instance, else the record's position) moves by the speed
//     accumulator plus the jump's velocity times the frame time;
//   - the frame's requests then go: the moving, proportional-rotation and
//     mover-active bits, the stop distance and the jump request.
class bfsmBODY;
class bfsmFACE_PLAYER;
class bodyMOTION_CTRL;
struct bfsmBODY_DATA;
class bfsmMOVER {
public:
    // The distance the fall height reports with no floor below.
    static constexpr float kMoverFallProbe = 1000.0f;

    explicit bfsmMOVER(dsSHARED_PTR<bfsmPART_SET> parts);
    ~bfsmMOVER();
    bfsmMOVER(const bfsmMOVER&) = delete;
    bfsmMOVER& operator=(const bfsmMOVER&) = delete;

    // Each category's current part becomes the first of its list in the
    // part set (null for an empty list or without a set); the collision
    // sub-object lets go of a collision part that is no longer current.
    void SelectFirstParts();

    // The body's init: the current parts chosen, the character's frame
    // read, the current animation part bound to the instance's animation
    // set (when its kind hosts one, objBODY_SET::HostsAttachedPart), then a
    // refresh of the collision parts, the mover part and the fall.
    void Init(bfsmBODY& body);
    // The level's start: the frame read again and the same refresh (the
    // level may have moved the character).
    void LevelStart(bfsmBODY& body);
    // One frame (above).
    void Update(float dt, bfsmBODY& body);
    // Redoes what the flags (bfsmREFRESH_...) say, in the order: place,
    // weapon holder, collision, mover part, fall. The weapon holder: the
    // left hand's target becomes the instance's node "Left_Hand_Holder2"
    // for the weapons "ASSAULT_RIFLE", "ASSAULT_RIFLE_03", "SNIPER_RIFLE"
    // and "SHOTGUN" (when the instance has it), else "Left_Hand_Holder";
    // nothing without either node or an animation part. The collision
    // parts are placed with their centre "radCdt" + 0.2 above the
    // character's position along its up axis (0.6 with
    // bfsmREFRESH_RAISED_SPHERE), then moved by the body's stored collision
    // frame while it has one (bfsmBODY_CDT_FRAME); with
    // bfsmREFRESH_FLOOR_LINK a part's support becomes the instance the
    // floor link is attached to.
    void Refresh(bfsmBODY& body, dsSTRID weaponName, uint32_t flags);
    // The body goes under the gravity (bfsmApplyGravity): a vector that is
    // not finite changes nothing.
    static void SetGravity(bfsmBODY_DATA& body, const m3dV& gravity);

    void IntegrateRequests(bfsmBODY_DATA& body, float dt);
    bool IsJumping() const { return m_jumping; }
    uint32_t GetStateWord() const { return m_stateWord; }
    // Whether the current collision part stood on the floor after the last
    // move (false without one).
    bool IsOnGround() const { return m_onGround; }

    // The ride: the character is carried with the track (a placement: an
    // instance, one of its nodes, a matrix) from the next update on; a
    // ride under way is replaced. keepOrientation: only the position is
    // carried, the character keeps its own axes. A track that gives no
    // frame (a gone instance) carries nothing until it gives one again.
    void StartRide(const gsOBJ_PATH& track, bool keepOrientation);
    // The track released, the ride stopped, its progress back to 0.
    void EndRide();
    bool IsRiding() const { return m_riding; }
    const gsOBJ_PATH& GetRideTrack() const { return m_rideTrack; }
    bool GetRideKeepsOrientation() const { return m_rideKeepOrientation; }
    // The seconds ridden.
    float GetRideProgress() const { return m_rideProgress; }
    // The name of the track's object; empty without a ride or once the
    // object is gone.
    dsSTRING GetRideTrackName();

    dsSHARED_PTR<bfsmPART_SET> partSet;
    dsSHARED_PTR<bfsmPART> anim;
    dsSHARED_PTR<cdtCHAR> collision;
    dsSHARED_PTR<bfsmPART> movement;
    std::shared_ptr<hoINTERACTION> interaction;
    dsSHARED_PTR<bfsmPART> ragdoll;
    bfsmMOVER_CDT cdt;
    dsWEAK_REF<bfsmFACE_PLAYER> face;
    // How far the character is above the floor below it: the floor
    // state's fall ends below 1.8.
    float fallHeight = 0.0f;
    // The approach controllers that bend the frame's motion toward a spot
    // the character must end up at (a cover position, a smart object's
    // entry point, a path's end): each frame the mover part's motion goes
    // through them in turn (bodyRunMotionControllers) before the move, the
    // body's frame, speed and own motion as their state. Whoever steers the
    // approach adds a controller and removes it once it has arrived.
    std::vector<std::shared_ptr<bodyMOTION_CTRL>> motionControllers;

private:
    // The instance's matrix (the block's frame without one) and the block
    // made to match it.
    void ReadFrame(bfsmBODY& body, m3dMATR& matrix) const;
    // Makes the frame's motion: falls, moves through the collision part,
    // turns, and places the instance.
    void Move(bfsmBODY& body, m3dMATR& matrix, const m3dV& translation, const m3dQUAT& rotation, bool falls);
    void MeasureFall(bfsmBODY& body);
    // The debug output's line of a character its collision part stands on
    // the floor again after a move off it (a fall, a jump): where it
    // landed and how far below the height it left the floor from.
    void ReportLanding(const bfsmBODY& body, const m3dV& from, const m3dV& to);
    void ComputeStateWord(const bfsmBODY& body);
    // Carries the character (matrix, the block, the instance, the collision
    // parts) by the track's change since the last frame.
    void CarryOnRide(bfsmBODY& body, m3dMATR& matrix, float dt);

    // The jump under way: its velocity and the height it left from.
    m3dV m_jumpVelocity{0.0f, 0.0f, 0.0f};
    float m_jumpBase = 0.0f;
    bool m_jumping = false;
    // The velocity of the fall under way.
    m3dV m_fallVelocity{0.0f, 0.0f, 0.0f};
    bool m_onGround = false;
    // Off the floor since a move from the height m_airFrom (ReportLanding).
    bool m_inAir = false;
    float m_airFrom = 0.0f;
    // Whether the current collision part made the last move (false
    // without one, or when it refused it).
    bool m_collides = false;
    uint32_t m_stateWord = 0;
    // The ride: its track, the track's frame last seen (m_rideSeen: there
    // is one), the seconds ridden.
    gsOBJ_PATH m_rideTrack;
    m3dMATR m_rideLast;
    float m_rideProgress = 0.0f;
    bool m_riding = false;
    bool m_rideKeepOrientation = false;
    bool m_rideSeen = false;
};

// --- the part lists ---------------------------------------------------------------------

template <class PART>
size_t bfsmPART_LIST<PART>::LowerBound(dsSTRID name) const
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                     [](const ENTRY& entry, dsSTRID key) { return bfsmIdBelow(entry.name, key); });
    return size_t(at - m_entries.begin());
}

template <class PART>
int32_t bfsmPART_LIST<PART>::SetPart(const ENTRY& entry)
{
    const size_t at = LowerBound(entry.name);
    if (at < m_entries.size() && m_entries[at].name == entry.name)
        m_entries[at].part = entry.part;
    else
        m_entries.insert(m_entries.begin() + std::ptrdiff_t(at), entry);
    return int32_t(at);
}

template <class PART>
int32_t bfsmPART_LIST<PART>::RegisterPart(dsSTRID name, std::unique_ptr<PART> part)
{
    if (!part)
        return -1;
    ENTRY entry{dsSHARED_PTR<PART>(part.release()), name};
    return SetPart(entry);
}

template <class PART>
int32_t bfsmPART_LIST<PART>::Find(dsSTRID name) const
{
    const size_t at = LowerBound(name);
    return at < m_entries.size() && m_entries[at].name == name ? int32_t(at) : -1;
}

template <class PART>
PART* bfsmPART_LIST<PART>::Get(dsSTRID name) const
{
    const int32_t at = Find(name);
    return at >= 0 ? m_entries[size_t(at)].part.Get() : nullptr;
}

template <class PART>
void bfsmPART_LIST<PART>::TruncateParts(int32_t n)
{
    if (n >= 0 && n < Count())
        m_entries.erase(m_entries.begin() + n, m_entries.end());
}

template <class PART>
void bfsmPART_LIST<PART>::SetCapacity(int32_t n)
{
    n = std::max(n, 0);
    TruncateParts(n);
    std::vector<ENTRY> exact;
    exact.reserve(size_t(n));
    for (ENTRY& entry : m_entries)
        exact.push_back(std::move(entry));
    m_entries.swap(exact);
}
