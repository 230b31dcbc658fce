// The navigation node: every place the AI can stand on, walk to or take
// cover at (a waypoint, a cover spot, a point on a moving object, a compound
// node standing for a group of nodes).
//
// The navigation manager keeps the level's nodes in one array; a node's
// global 16-bit id is its place there (navGetNodeById, nav_manager.h), and an
// id with the top bit set names no node. Nav systems refer to nodes by that
// id; path points carry copies.
//
// A node owns its shape (nav_shape.h), which gives its placement: the centre
// is the shape's local point (0, 0.5, 0) in world space (a compound shape's
// position for a compound node), and every distance is measured from it.
//
// Copying: the copy constructor resets the offset and cachedIndex; assignment
// copies the offset and resets cachedIndex; both clone the shape.
// cachedIndex is the node's entry in the penalty map (the AI's danger map),
// which checks it against the entry's node id before use.
//
// Compound nodes reach their members through the manager; member lists that
// loop back are followed to a fixed depth (navMAX_MEMBER_DEPTH) only.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/nav/nav_shape.h"

class entENTITY;
class psSECTION;

// Node flag bits.
enum : uint32_t {
    navNODE_BLOCKED = 0x1,
    navNODE_BLOCKED_A = 0x2,   // blocking states a caller's node mask selects
    navNODE_BLOCKED_B = 0x4,
    navNODE_TRANSIENT_8 = 0x8,
    navNODE_ACTIVE = 0x10,   // a simple node is active
    navNODE_IS_REPORT = 0x20,
    navNODE_HAS_DIST_NODES = 0x40,
    navNODE_OBJECT_BOUND = 0x80,
    navNODE_TRANSITION = 0x100,
    navNODE_TRANSITION_DONE = 0x200,
    navNODE_ZERO_GRAVITY = 0x400,   // a waypoint of weightless units (level data's "flags")
    navNODE_NO_SECOND_STAGE = 0x800,
    navNODE_TEMP_BLOCKED = 0x1000,
    navNODE_OBSTACLE_ENTITY = 0x2000,
    navNODE_DELETED = 0x4000,
    navNODE_SIDE_A = 0x10000,
    navNODE_SIDE_B = 0x20000,
    navNODE_SIDE_COMPUTED = 0x40000,
    navNODE_NO_VERTICAL_LIMIT = 0x80000,
    navNODE_LINK_GROUP = 0x40000000,
    navNODE_UNSYSTEMED = 0x80000000,   // not yet part of a nav system
};

// Always blocking for tests that take a caller's mask.
inline constexpr uint32_t navNODE_ALWAYS_BLOCKED = 0x5001;
// Blocking for the members of compound nodes.
inline constexpr uint32_t navNODE_BLOCKED_MASK = 0x5007;
// Cleared together by ClearTransient.
inline constexpr uint32_t navNODE_TRANSIENT_MASK = 0x180F;
// The node mask of queries and path points unless given.
inline constexpr uint32_t navDEFAULT_NODE_MASK = 6;
// The reach radius readers take when a node has none.
inline constexpr float navDEFAULT_REACH = 0.3f;
// How deep compound members are followed.
inline constexpr int32_t navMAX_MEMBER_DEPTH = 8;
// The id of no node (top bit set).
inline constexpr uint16_t navNO_NODE = 0xFFFF;

struct navNODE {
    uint32_t flags = 0;
    float distReach = -1.0f;   // 0 or less: not set (readers take 0.3)
    float distNodes = 10.0f;
    int16_t cachedIndex = -1;   // penalty-map entry; never copied
    m3dV offset = {0.0f, 0.0f, 0.0f};
    m3dV localCentre = {0.0f, 0.5f, 0.0f};

    // A fixed shape with an empty name (or the given name).
    navNODE();
    explicit navNODE(const dsSTRING& name);
    navNODE(const navNODE& other);
    // As the copy, the shape taken over (the moved-from node may only be
    // destroyed).
    navNODE(navNODE&& other) noexcept;
    navNODE& operator=(const navNODE& other);
    ~navNODE();

    navSHAPE* GetShape() const { return m_shape; }
    // Replaces the shape (the node owns the new one; null keeps the old) and
    // sets flag 0x80 to match it.
    void SetShape(navSHAPE* shape);
    // Replaces the shape by a conversion of it (navShapeToFixed and the
    // rest, which delete the old shape themselves).
    void ConvertShape(navSHAPE* (*convert)(navSHAPE*, navNODE&))
    {
        if (navSHAPE* shape = convert(m_shape, *this))
            m_shape = shape;
        navTouchPlacements();
    }

    // --- geometry ---
    void GetCenter(m3dV& out) const
    {
        // The fixed kinds are the navSHAPE_FIXED classes (their constructors
        // give no other kind).
        if (m_shape->GetKind() <= navSHAPE_KIND_FIXED_VALUE)
            out = static_cast<const navSHAPE_FIXED*>(m_shape)->GetCentre();
        else
            GetCenterFromShape(out);
    }
    float DistanceTo(const m3dV& point) const;
    float DistanceSqTo(const m3dV& point) const;
    float HorizontalDistanceTo(const m3dV& point) const;
    bool SameCenter(const navNODE& other) const;
    void GetCenterMatrix(m3dMATR& out) const;
    void SetMatrixAtCenter(const m3dV& position);
    void SetCenterMatrix(const m3dMATR& matrix);
    void SetHeading(float degrees);
    void GetWorldPosition(m3dV& out) const;
    void GetRaisedPoint(float height, m3dV& out) const;
    static m3dV RaisedUp(float height) { return m3dV{0.0f, height + 0.25f, 0.0f}; }
    void GetLocalCentreRaised(m3dV& out) const;
    void GetTopPoint(m3dV& out) const;
    // The first direction, in world space for an attached shape.
    m3dV GetDirection() const;
    m3dV GetPlaneDirection() const;
    void AttachDirections();
    void ComputeSide();

    // --- parameters and names ---
    // Reads the sub-section "WP"; keys of the wrong kind keep the defaults.
    bool ReadParams(const psSECTION& section);
    // distReach when above 0 (true), else 0.3 (false).
    bool GetReachRadius(float& radius) const;
    bool HasNoReachRadius() const { return distReach <= 0.0f; }
    dsSTRING GetName() const;
    void SetName(const dsSTRING& name);
    bool IsGroupName() const;
    void BindToEntity(entENTITY* entity, const m3dMATR& matrix);
    // Kind 0 becomes kind 2, kind 1 kind 3; re-registers the name.
    void RebindShape();
    void ClearTransient() { flags &= ~navNODE_TRANSIENT_MASK; }
    void ClearAndReset();
    void SetSideComputed(bool on);

    // --- usability ---
    bool IsCompound() const { return m_shape->IsCompound(); }
    bool IsActive() const { return IsActiveAt(0); }
    bool IsUsable(uint32_t mask) const
    {
        return !(flags & (mask | navNODE_ALWAYS_BLOCKED)) && (!(flags & navNODE_OBJECT_BOUND) || ShapeAllowsUse());
    }
    bool IsUsableBy(int32_t ownerId, uint32_t mask) const { return IsUsableByAt(ownerId, mask, 0); }
    bool IsClaimedBy(int32_t id) const;
    bool IsActiveAndClaimed() const { return IsActiveAndClaimedAt(0); }
    int32_t ClaimFor(int32_t id) { return ClaimAt(id, true, 0); }
    int32_t ReleaseFrom(int32_t id) { return ClaimAt(id, false, 0); }
    bool AllMembersBlocked(uint32_t mask) const;
    bool IsMember(int32_t id) const;
    bool IsMemberNode(const navNODE* node) const;
    // The test on a simple node; on a compound node, on each usable active
    // member until one passes.
    template <class TEST>
    bool AnyMemberPasses(const TEST& test) const
    {
        return AnyMemberPassesAt(test, 0);
    }

    // Free of 0x5007, and an object-bound node's shape not broken and enabled.
    bool PassesMemberTest() const;

private:
    void GetCenterFromShape(m3dV& out) const;
    bool IsActiveAt(int32_t depth) const;
    bool IsUsableByAt(int32_t ownerId, uint32_t mask, int32_t depth) const;
    bool IsActiveAndClaimedAt(int32_t depth) const;
    int32_t ClaimAt(int32_t id, bool claim, int32_t depth);
    bool ShapeAllowsUse() const;
    template <class TEST>
    bool AnyMemberPassesAt(const TEST& test, int32_t depth) const;

    navSHAPE* m_shape;
};

// The node of a global id in the current manager; null for an id with the
// top bit set, past the count, or without a manager.
navNODE* navGetNodeById(int32_t id);

template <class TEST>
bool navNODE::AnyMemberPassesAt(const TEST& test, int32_t depth) const
{
    if (!IsCompound())
        return test(*this);
    if (depth >= navMAX_MEMBER_DEPTH)
        return false;
    for (int32_t i = 0; i < m_shape->MemberCount(); ++i) {
        const navNODE* member = navGetNodeById(m_shape->MemberId(i));
        if (member && member->PassesMemberTest() && member->IsActiveAt(depth + 1) &&
            member->AnyMemberPassesAt(test, depth + 1))
            return true;
    }
    return false;
}
