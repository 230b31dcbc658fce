// hoUSER: the cover user of one character, the record the hideout system
// keeps while the character is in cover (or entering it): its owner, its
// state (active, ready, in cover, leaving), the side it faces along the edge
// (right or left), the hideout it uses (enabled and high-cover flags, the
// edge's length and usable bounds, the current position on the edge, the
// name of the object that carries the edge), what remains of its way to its
// target, and the edge frame: rows x (along the edge, toward the right
// end), y (the cover's up), z (the cover's facing) and the origin at the
// edge's left end. GetFrame gives the frame at the current edge point;
// GetNormal its facing, the direction its damage factor guards.
//
// hoHIDEOUT_SYS::GetCoverUser finds the user of an owner. A user is listed
// from its construction to its destruction, so the list never holds a
// destroyed one. The entry search and the rest of the hideout system come
// with the cover code; this is what the player's controls read.
//
// Its way through the cover: made for a candidate it is entering (active);
// the body that holds it carries its character to where it stands at the
// current edge point (Carry) and, once there, it is in cover and ready;
// a character back from a move away from the hold takes up the edge where
// it stands (Rejoin); leaving (Leave) makes it inactive with no state.
// With TVX_DEBUG_OUTPUT the two ends say "cover: NAME takes cover at
// OBJECT (low, at its left end)" and "cover: NAME leaves cover at OBJECT".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_edge.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class iaIACTOR;
class m3dOBJECT;

enum hoUSER_STATE : int32_t {
    hoUSER_STATE_NONE = 0,
    hoUSER_STATE_ENTERING = 1,
    hoUSER_STATE_IN_COVER = 2,
    hoUSER_STATE_LEAVING = 3,
};

class hoUSER : public dsREF_COUNT {
public:
    // Listed under the owner (only compared, never used).
    explicit hoUSER(const iaIACTOR* owner);
    ~hoUSER() override;
    hoUSER(const hoUSER&) = delete;
    hoUSER& operator=(const hoUSER&) = delete;

    const iaIACTOR* GetOwner() const { return m_owner; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    // Whether the user holds its cover (its frame is valid).
    bool IsReady() const { return m_ready; }
    void SetReady(bool ready) { m_ready = ready; }
    hoUSER_STATE GetState() const { return m_state; }
    void SetState(hoUSER_STATE state) { m_state = state; }
    // Active, in cover, on an enabled hideout.
    bool IsValidCover() const { return m_active && m_state == hoUSER_STATE_IN_COVER && hideoutEnabled; }
    bool IsRight() const { return m_right; }
    void SetSide(bool right) { m_right = right; }

    // The edge frame with its origin at the current edge point.
    m3dMATR GetFrame() const;
    // The cover's facing (the frame's z), the direction a hit from beyond
    // the cover travels; false when it has no length.
    bool GetNormal(m3dV& out) const;
    // The edge frame, origin at the edge's left end.
    const m3dMATR& GetEdgeFrame() const { return m_frame; }
    void SetFrame(const m3dMATR& frame) { m_frame = frame; }

    // The current position on the edge, clamped into the usable bounds.
    float GetEdgePosition() const { return m_edgePosition; }
    void SetEdgePosition(float position);
    // The distances from the current point to the left and right edge
    // ends, or with the offsets to the usable bounds.
    void GetEdgeDistances(float& left, float& right, bool withOffsets) const;

    // Entering or in cover while active on an enabled hideout: a body may
    // hold it.
    bool IsHeld() const;
    // One frame (dt seconds) of the hold: the placement (rows side, up,
    // forward, position) moved towards where the character stands, the
    // current edge point brought into the plane across the placement's up
    // and standDistance out along the cover's facing, by the approach step
    // of the hideout movers (hoApproachStep), and its forward turned about
    // its up to face the cover by at most CARRY_TURN_SPEED degrees a
    // second. remainingDistance and remainingAngle keep what is left; with
    // less than CARRY_REACH of the way and CARRY_AIM of the turn left, an
    // entering user is in cover and ready. False (the placement unchanged)
    // when not held or the placement has no up axis.
    bool Carry(m3dMATR& placement, float dt);
    // The character comes back to its cover after a move of its own (a roll
    // along it): the current point of a user in cover becomes the edge
    // point across from the position, within the usable bounds. Nothing for
    // a user entering (its entry point stays) or out of cover.
    void Rejoin(const m3dV& position);
    // Leaves the cover: inactive, no state, not ready.
    void Leave();

    static constexpr float CARRY_TURN_SPEED = 500.0f;
    static constexpr float CARRY_REACH = 0.01f;
    static constexpr float CARRY_AIM = 1.0f;

    // The hideout.
    bool hideoutEnabled = true;
    bool high = true;
    float edgeLength = 0.0f;
    float usableLeft = 0.0f;
    float usableRight = 0.0f;
    dsSTRING objectName;   // "parent/object" or "object"
    // How far in front of the edge the character stands (its body radius
    // at this cover).
    float standDistance = 0.0f;
    // The way to the target.
    float remainingDistance = 0.0f;
    float remainingAngle = 0.0f;
    // What the player's leave actions ask: the user's own leave request,
    // whether the hideout lets it leave now, the mode of the edge data, and
    // whether the cover is floor cover the user moves on freely.
    bool leaveRequested = false;
    bool mayLeave = false;
    int32_t edgeMode = 0;
    bool floorCover = false;
    // What the cover does against hits: the factor of its geometry's
    // "protection", whether it guards a wide cone (its edge is low), and
    // the entity whose cover it is (none for the level's static cover).
    float damageFactor = 1.0f;
    bool wideAngle = false;
    dsWEAK_REF<iaIACTOR> linked;
    // The place on the edge the user entered at (empty for a cover made
    // without an edge); the neighbour searches start from it.
    hoEDGE_REF place;

private:
    const iaIACTOR* m_owner;
    m3dMATR m_frame;
    float m_edgePosition = 0.0f;
    hoUSER_STATE m_state = hoUSER_STATE_NONE;
    bool m_active = false;
    bool m_ready = false;
    bool m_right = false;
};

// Bits of the entry query's flag word.
enum : uint32_t {
    hoQUERY_NEIGHBOUR = 0x8,   // a neighbour search
    hoQUERY_WALL = 0x200,      // the user is in wall cover
};

// What an entry search looks for: where the user stands (placement: its
// instance's matrix) and looks (userPlacement: its camera's), how far and
// how wide to look, and the search ray when one is set.
struct hoENTRY_QUERY {
    // The system's default distance.
    hoENTRY_QUERY();

    void SetPlacements(const m3dMATR& userMatrix, const m3dMATR& view, bool isZeroGravity);
    void SetRay(const m3dV& start, const m3dV& direction, const m3dV& up);
    // A query from the position looking along the direction, with the flag.
    void SetDirection(const m3dV& position, const m3dV& direction, const m3dV& up, uint32_t flag);
    m3dV GetPosition() const { return {placement.m[3][0], placement.m[3][1], placement.m[3][2]}; }
    m3dV GetUp() const { return {placement.m[1][0], placement.m[1][1], placement.m[1][2]}; }
    m3dV GetFacing() const { return {placement.m[2][0], placement.m[2][1], placement.m[2][2]}; }
    m3dV GetViewForward() const { return {userPlacement.m[2][0], userPlacement.m[2][1], userPlacement.m[2][2]}; }

    uint32_t flags = 0;
    uint8_t mode = 0;   // 7: from a sprint
    float distance;
    float divergence = 45.0f;   // degrees
    float maxDirDiff = 90.0f;   // degrees
    m3dMATR placement;
    m3dMATR userPlacement;
    bool zeroGravity = false;
    bool hasRay = false;
    m3dV rayStart = {0.0f, 0.0f, 0.0f};
    m3dV rayDirection = {0.0f, 0.0f, 1.0f};
    m3dV rayUp = {0.0f, 1.0f, 0.0f};
    // The interface pass's refinement state (the caller's), or null.
    const void* refinement = nullptr;
    // The searching character (its body fills the search record), or null.
    const iaIACTOR* user = nullptr;
};

// A cover edge an entry search found, owned by its receiver.
class hoCANDIDATE {
public:
    enum : uint32_t { HIGH = 0x1 };       // flags
    enum : uint32_t { EDGE_LOW = 0x4 };   // edgeFlags

    hoCANDIDATE() { edgeFrame.SetIdentity(); }
    virtual ~hoCANDIDATE() = default;
    hoCANDIDATE(const hoCANDIDATE&) = delete;
    hoCANDIDATE& operator=(const hoCANDIDATE&) = delete;

    // Whether there is room to take the cover (the values the callers give:
    // 0.2, 0.5, 0.3); the base has no geometry to test and answers true.
    virtual bool FreeSpaceTest(float side, float height, float depth) const;
    // The frame at the entry point (the edge frame moved along x).
    m3dMATR GetEntryFrame() const;
    // The distances from the entry point to the left and right edge ends,
    // or with the offsets to the usable bounds.
    void GetEdgeDistances(float& left, float& right, bool withOffsets) const;
    bool IsHigh() const { return (flags & HIGH) != 0; }

    // As hoUSER's edge frame: x along the edge, y up, z the cover's facing
    // (out of the cover, toward where the user stands), origin the left end.
    m3dMATR edgeFrame;
    float edgeLength = 0.0f;
    float usableLeft = 0.0f;
    float usableRight = 0.0f;
    float entryPosition = 0.0f;
    uint32_t flags = HIGH;
    uint32_t edgeFlags = 0;
    dsSTRING objectName;
    // How far in front of the edge a body stands (hoUSER::standDistance).
    float standDistance = 0.0f;
    // The "protection" of the geometry its edge lies on (1: the default).
    float protection = 1.0f;
    // The entity whose cover it is (none for the level's static cover) and
    // the collision object its edge lies on (null when not known).
    dsWEAK_REF<iaIACTOR> owner;
    const m3dOBJECT* object = nullptr;
    // The place on the edge at the entry point (empty: not known).
    hoEDGE_REF place;
};

// The search the cover code installs: the best candidate for the query.
class hoSEARCH {
public:
    virtual ~hoSEARCH() = default;
    virtual hoCANDIDATE* Search(const hoENTRY_QUERY& query) = 0;
    // The cover next to the user's along the direction (mode 6) or round its
    // outer corner (7 left, 8 right; no direction); none here.
    virtual hoCANDIDATE* FindAdjacent(const hoENTRY_QUERY* query, const hoUSER& from, const m3dV& direction,
                                      int32_t mode);
    // The floor cover along the wall from the user's hideout at the signed
    // distance (positive: right); none here.
    virtual hoCANDIDATE* FindAlongWall(const hoUSER& from, float distance);
};

// The event record of the body's cover events ("hideout__enter" and the
// rest): shared references to the cover users concerned.
struct hoHANDLE_LIST {
    dsVECTOR<dsREF_PTR<hoUSER>> users;
};

// The hideout system's entry points the player's controls use.
class hoHIDEOUT_SYS {
public:
    // The owner's cover user (the latest listed); null when it has none.
    static hoUSER* GetCoverUser(const iaIACTOR* owner);
    // A new cover user of the owner on the candidate's edge at its entry
    // point; takes the candidate over (deletes it). Null for no candidate.
    static dsREF_PTR<hoUSER> GetCoverUser(hoCANDIDATE* candidate, const iaIACTOR* owner);

    // The search (not owned; null for none) and the best candidate for
    // the query, owned by the caller; null without a search or candidate.
    static void SetSearch(hoSEARCH* search);
    static hoSEARCH* GetSearch();
    static hoCANDIDATE* Search(const hoENTRY_QUERY& query);
    static hoCANDIDATE* FindAdjacent(const hoENTRY_QUERY* query, const hoUSER& from, const m3dV& direction,
                                     int32_t mode);
    static hoCANDIDATE* FindAlongWall(const hoUSER& from, float distance);

    // The entry parameters: a new query's distance (2), and the input
    // angles: beyond "angleEnterHideoutWide" no entry, beyond
    // "angleEnterHideout" the distance times "coeffEnterHideoutWide".
    struct SETTINGS {
        float defaultDistance = 2.0f;
        float angleEnterHideout = 0.0f;
        float angleEnterHideoutWide = 0.0f;
        float coeffEnterHideoutWide = 1.0f;
    };
    static SETTINGS& Settings();
};
