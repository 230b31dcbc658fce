// Node shapes: where a navigation node stands and what it is bound to.
//
// Every navNODE owns one shape. Five kinds:
//   0 navSHAPE_FIXED        a name and a fixed matrix (a plain waypoint)
//   1 navSHAPE_FIXED_VALUE  the same with a value
//   2 navSHAPE_OBJECT       a placement (gsOBJ_PATH) that follows a level
//                           object, an attached flag, an auxiliary flag, a
//                           weak reference to the bound entity, a plane
//                           direction (the normal of a cover plane)
//   3 navSHAPE_OBJECT_DIR   kind 2 with a facing direction, an owner id
//                           (-1: anyone may use the node) and a value
//   4 navSHAPE_COMPOUND     kind 2 with member node ids and an optional
//                           graph of its own
// Kinds 2 to 4 are object-bound: the node carries flag 0x80 with them.
//
// A node's shape is replaced by one of another kind through the conversion
// functions (navShapeToFixed and the rest): each takes the shape and its
// node, deletes the old shape when it builds a new one, answers the shape
// the node must now hold and sets or clears the node's flag 0x80 to match.
//
// Matrices are row-vector matrices (rows x, y, z, then the position). An
// operation a kind does not support does nothing and answers its neutral
// value (false, 0, -1, the zero vector, null).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_entity.h"
#include "engine/actor/gs_obj_path.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class navGRAPH;
struct navNODE;
struct navWALL_SUB_PATH;

// A count raised whenever a tracked fixed shape's matrix changes (see
// navSHAPE::IsTracked), a node takes another shape or the manager's
// waypoint table changes: a cache of the centres of nodes on tracked shapes
// (the node search's index, the path search's centres) holds while it is
// unchanged.
uint64_t navPlacementStamp();
void navTouchPlacements();
class navPATH;

enum navSHAPE_KIND : int32_t {
    navSHAPE_KIND_FIXED = 0,
    navSHAPE_KIND_FIXED_VALUE = 1,
    navSHAPE_KIND_OBJECT = 2,
    navSHAPE_KIND_OBJECT_DIR = 3,
    navSHAPE_KIND_COMPOUND = 4,
};

// The name an object shape answers when its placement has none.
inline constexpr char navSHAPE_NO_NAME[] = "TRK_ERR";
// The local point that is a node's centre (navNODE::GetCenter).
inline constexpr m3dV navNODE_CENTRE_LOCAL = {0.0f, 0.5f, 0.0f};

class navSHAPE {
public:
    virtual ~navSHAPE() = default;

    int32_t GetKind() const { return m_kind; }
    bool HasCapability(int32_t n) const { return n == m_kind; }
    // The shape is of its own class's kind (and, for object kinds, the
    // object its placement needs still exists).
    virtual bool IsValid() const = 0;
    virtual bool IsObjectBound() const = 0;
    // Object kinds: the bound object currently allows use.
    virtual bool IsEnabled() const = 0;
    virtual dsSTRING GetName() const = 0;
    virtual void SetName(const dsSTRING& name) = 0;
    // A local point to world through the shape's matrix.
    virtual void TransformPoint(const m3dV& local, m3dV& world) const = 0;
    virtual void GetPosition(m3dV& out) const = 0;
    virtual void SetMatrix(const m3dMATR& matrix) = 0;
    // Makes the matrix the shape's fixed placement.
    virtual void SetFixedMatrix(const m3dMATR& matrix) = 0;
    // Mode 0 replaces the matrix; 1 and 2 are m3dMATR::Combine's products.
    virtual void CombineMatrix(const m3dMATR& matrix, int mode) = 0;
    virtual void GetMatrix(m3dMATR& out) const = 0;
    // Object kinds: the bound object exists and reports itself disabled.
    virtual bool IsBroken() const { return false; }
    // The shape takes a new matrix from a heading.
    virtual bool IsMovable() const { return true; }
    // Every change of the shape's place raises navPlacementStamp: a fixed
    // shape made tracked (the manager's table waypoints); object kinds,
    // which follow their objects, never are.
    virtual bool IsTracked() const { return false; }
    virtual void SetEntity(entENTITY* entity) { (void)entity; }
    // Takes the scale out of the matrix (see navSHAPE_FIXED::Repair).
    virtual void Repair() = 0;
    virtual void ResetState() {}
    virtual m3dV GetDirection() const { return m3dV{0.0f, 0.0f, 0.0f}; }
    virtual void SetDirection(const m3dV& v) { (void)v; }
    virtual int32_t GetOwnerId() const { return -1; }
    virtual int32_t SetOwnerId(int32_t id) { return id; }
    virtual bool IsAttached() const { return false; }
    virtual entENTITY* GetEntity() const { return nullptr; }
    virtual void AttachEntity(entENTITY* entity) { (void)entity; }
    virtual bool GetAuxFlag() const { return false; }
    virtual m3dV GetPlaneDirection() const { return m3dV{0.0f, 0.0f, 0.0f}; }
    virtual void SetPlaneDirection(const m3dV& v) { (void)v; }
    virtual bool IsCompound() const { return false; }
    virtual int32_t MemberCount() const { return 0; }
    // The i-th member's global id; -1 out of range.
    virtual int32_t MemberId(int32_t i) const
    {
        (void)i;
        return -1;
    }
    virtual void AddMember(uint16_t id) { (void)id; }
    virtual bool HasOwnGraph() const { return false; }
    // A path to the target in the compound's own graph; false without one.
    virtual bool FindPathInOwnGraph(int32_t target, const dsVECTOR<uint16_t>* candidates, navPATH& out) const
    {
        (void)target;
        (void)candidates;
        (void)out;
        return false;
    }
    virtual bool HasValue() const { return false; }
    virtual float GetValue() const { return 0.0f; }
    virtual void SetValue(float value) { (void)value; }
    // A new shape equal to this one; the caller owns it.
    virtual navSHAPE* Clone() const = 0;
    // Copies other into this shape in place when both are of one class (a
    // fixed shape: no allocation); false, nothing changed, otherwise.
    virtual bool AssignFrom(const navSHAPE& other)
    {
        (void)other;
        return false;
    }
    virtual bool IsOwnKind() const = 0;

protected:
    explicit navSHAPE(int32_t kind) : m_kind(kind) {}
    navSHAPE(const navSHAPE&) = default;
    navSHAPE& operator=(const navSHAPE&) = default;

private:
    int32_t m_kind;
};

class navSHAPE_FIXED : public navSHAPE {
public:
    // Identity rotation at the origin.
    explicit navSHAPE_FIXED(const dsSTRING& name = dsSTRING());
    navSHAPE_FIXED(const m3dMATR& matrix, const dsSTRING& name);
    // Copies are not tracked (see SetTracked); assignment keeps this
    // shape's tracking.
    navSHAPE_FIXED(const navSHAPE_FIXED& other) : navSHAPE(other), m_name(other.m_name), m_matrix(other.m_matrix) {}
    navSHAPE_FIXED& operator=(const navSHAPE_FIXED& other)
    {
        navSHAPE::operator=(other);
        AssignPlace(other);
        return *this;
    }

    bool IsValid() const override { return IsOwnKind(); }
    bool IsObjectBound() const override { return false; }
    bool IsEnabled() const override { return true; }
    dsSTRING GetName() const override { return m_name; }
    void SetName(const dsSTRING& name) override { m_name = name; }
    void TransformPoint(const m3dV& local, m3dV& world) const override { m_matrix.TransformPointTo(local, world); }
    void GetPosition(m3dV& out) const override;
    void SetMatrix(const m3dMATR& matrix) override
    {
        m_matrix = matrix;
        Moved();
    }
    void SetFixedMatrix(const m3dMATR& matrix) override
    {
        m_matrix = matrix;
        Moved();
    }
    void CombineMatrix(const m3dMATR& matrix, int mode) override
    {
        m_matrix.Combine(matrix, mode);
        Moved();
    }
    bool IsTracked() const override { return m_tracked; }
    // From now on every change of place raises the stamp; a copy is not
    // tracked.
    void SetTracked() { m_tracked = true; }
    void GetMatrix(m3dMATR& out) const override { out = m_matrix; }
    // navNODE_CENTRE_LOCAL in world space, without a call: the node's centre.
    m3dV GetCentre() const
    {
        const m3dMATR& m = m_matrix;
        return {0.5f * m.m[1][0] + m.m[3][0], 0.5f * m.m[1][1] + m.m[3][1], 0.5f * m.m[1][2] + m.m[3][2]};
    }
    // Axis scales all within 1e-6 of 1: nothing. None within 1e-6 of 0: the
    // axes are divided by their scales. Otherwise the identity rotation at
    // the same position.
    void Repair() override;
    navSHAPE* Clone() const override { return new navSHAPE_FIXED(*this); }
    bool AssignFrom(const navSHAPE& other) override;
    bool IsOwnKind() const override { return GetKind() == navSHAPE_KIND_FIXED; }

protected:
    navSHAPE_FIXED(int32_t kind, const m3dMATR& matrix, const dsSTRING& name);
    // Name and matrix; this shape keeps its own tracking.
    void AssignPlace(const navSHAPE_FIXED& other)
    {
        m_name = other.m_name;
        m_matrix = other.m_matrix;
        Moved();
    }
    void Moved()
    {
        if (m_tracked)
            navTouchPlacements();
    }

private:
    dsSTRING m_name;
    m3dMATR m_matrix;
    bool m_tracked = false;
};

class navSHAPE_FIXED_VALUE final : public navSHAPE_FIXED {
public:
    navSHAPE_FIXED_VALUE(const m3dMATR& matrix, const dsSTRING& name, float value);

    bool HasValue() const override { return m_value > 1e-6f; }
    float GetValue() const override { return m_value; }
    void SetValue(float value) override { m_value = value; }
    navSHAPE* Clone() const override { return new navSHAPE_FIXED_VALUE(*this); }
    bool AssignFrom(const navSHAPE& other) override;
    bool IsOwnKind() const override { return GetKind() == navSHAPE_KIND_FIXED_VALUE; }

private:
    float m_value;
};

class navSHAPE_OBJECT : public navSHAPE {
public:
    explicit navSHAPE_OBJECT(const gsOBJ_PATH& placement);
    // A fixed-matrix placement (kind 2) named `name`.
    navSHAPE_OBJECT(const dsSTRING& name, const m3dMATR& matrix);
    // The kind-2 part of any object shape: a kind-2 shape.
    navSHAPE_OBJECT(const navSHAPE_OBJECT& other) : navSHAPE_OBJECT(navSHAPE_KIND_OBJECT, other) {}
    navSHAPE_OBJECT& operator=(const navSHAPE_OBJECT&) = delete;

    // Own kind, and a placement that needs an instance still has it.
    bool IsValid() const override;
    bool IsObjectBound() const override { return true; }
    bool IsEnabled() const override { return IsValid(); }
    // The placement's name; "TRK_ERR" when it has none to give.
    dsSTRING GetName() const override;
    void SetName(const dsSTRING& name) override { m_name = name; }
    void TransformPoint(const m3dV& local, m3dV& world) const override;
    void GetPosition(m3dV& out) const override;
    // Placements on an instance ignore it; the others take the matrix.
    void SetMatrix(const m3dMATR& matrix) override;
    void SetFixedMatrix(const m3dMATR& matrix) override;
    void CombineMatrix(const m3dMATR& matrix, int mode) override;
    void GetMatrix(m3dMATR& out) const override;
    // The bound entity exists and is locked (a locked object is disabled).
    bool IsBroken() const override;
    bool IsMovable() const override;
    // Keeps the placement, remembers the entity and marks the placement as
    // following the entity's physics.
    void SetEntity(entENTITY* entity) override;
    void Repair() override { m_placement.NormaliseScale(); }
    bool IsAttached() const override { return m_attached != 0; }
    entENTITY* GetEntity() const override { return m_entity.Get(); }
    void AttachEntity(entENTITY* entity) override;
    bool GetAuxFlag() const override { return m_auxFlag != 0; }
    m3dV GetPlaneDirection() const override { return m_planeDirection; }
    void SetPlaneDirection(const m3dV& v) override { m_planeDirection = v; }
    navSHAPE* Clone() const override { return new navSHAPE_OBJECT(*this); }
    bool IsOwnKind() const override { return GetKind() == navSHAPE_KIND_OBJECT; }

    const gsOBJ_PATH& GetPlacement() const { return m_placement; }
    void SetAuxFlag(bool on) { m_auxFlag = on ? 1 : 0; }

protected:
    // The kind-2 part of `other` under another kind.
    navSHAPE_OBJECT(int32_t kind, const navSHAPE_OBJECT& other);

private:
    mutable gsOBJ_PATH m_placement;   // reading resolves the placement
    dsSTRING m_name;                  // given name; the placement's own when empty
    uint8_t m_attached = 0;
    uint8_t m_auxFlag = 0;
    dsWEAK_REF<entENTITY> m_entity;
    m3dV m_planeDirection = {0.0f, 0.0f, 0.0f};
};

class navSHAPE_OBJECT_DIR final : public navSHAPE_OBJECT {
public:
    // The kind-2 part of `base`, direction zero, owner -1, value 0.
    explicit navSHAPE_OBJECT_DIR(const navSHAPE_OBJECT& base);
    navSHAPE_OBJECT_DIR(const navSHAPE_OBJECT_DIR& other);
    navSHAPE_OBJECT_DIR& operator=(const navSHAPE_OBJECT_DIR&) = delete;

    void ResetState() override { m_ownerId = -1; }
    m3dV GetDirection() const override { return m_direction; }
    // Stores v normalised (a near-zero v becomes (0, 1, 0)).
    void SetDirection(const m3dV& v) override;
    int32_t GetOwnerId() const override { return m_ownerId; }
    int32_t SetOwnerId(int32_t id) override { return m_ownerId = id; }
    bool HasValue() const override { return m_value > 1e-6f; }
    float GetValue() const override { return m_value; }
    void SetValue(float value) override { m_value = value; }
    navSHAPE* Clone() const override { return new navSHAPE_OBJECT_DIR(*this); }
    bool IsOwnKind() const override { return GetKind() == navSHAPE_KIND_OBJECT_DIR; }

private:
    m3dV m_direction = {0.0f, 0.0f, 0.0f};
    int32_t m_ownerId = -1;
    float m_value = 0.0f;
};

class navSHAPE_COMPOUND final : public navSHAPE_OBJECT {
public:
    // The kind-2 part of `base`, no members, no graph.
    explicit navSHAPE_COMPOUND(const navSHAPE_OBJECT& base);
    // A copy has the members but no graph.
    navSHAPE_COMPOUND(const navSHAPE_COMPOUND& other);
    navSHAPE_COMPOUND& operator=(const navSHAPE_COMPOUND&) = delete;
    ~navSHAPE_COMPOUND() override;

    bool IsCompound() const override { return !m_members.IsEmpty(); }
    int32_t MemberCount() const override { return m_members.Count(); }
    int32_t MemberId(int32_t i) const override { return i >= 0 && i < m_members.Count() ? m_members[i] : -1; }
    void AddMember(uint16_t id) override { m_members.Push(id); }
    bool HasOwnGraph() const override { return m_graph != nullptr; }
    // A path through the own graph from its first member to the target
    // local index (or, with candidates, to the nearest of them by links);
    // false without a graph or when none is reached.
    bool FindPathInOwnGraph(int32_t target, const dsVECTOR<uint16_t>* candidates, navPATH& out) const override;
    navSHAPE* Clone() const override { return new navSHAPE_COMPOUND(*this); }
    bool IsOwnKind() const override { return GetKind() == navSHAPE_KIND_COMPOUND; }

    // The own graph (null by default); the shape owns what it is given.
    navGRAPH* GetGraph() const { return m_graph; }
    void SetGraph(navGRAPH* graph);
    // The wall link's cached sub-path (nav_wall_link.h), made on first use
    // when `create`; null otherwise. A copy has none.
    navWALL_SUB_PATH* GetSubPath(bool create);

private:
    dsVECTOR<uint16_t> m_members;
    navGRAPH* m_graph = nullptr;
    navWALL_SUB_PATH* m_subPath = nullptr;   // owned
};

// The conversions. Each answers the shape the node must hold (the old one
// deleted when replaced) and sets the node's flag 0x80 when that shape is
// object-bound, else clears it; null in, null out.
navSHAPE* navShapeToFixed(navSHAPE* shape, navNODE& node);
navSHAPE* navShapeToFixedValue(navSHAPE* shape, navNODE& node);
navSHAPE* navShapeToObject(navSHAPE* shape, navNODE& node);
navSHAPE* navShapeToObjectDir(navSHAPE* shape, navNODE& node);
navSHAPE* navShapeToCompound(navSHAPE* shape, navNODE& node);
// Kind 0 becomes kind 1, kind 2 kind 3; others stay.
navSHAPE* navShapeAddValue(navSHAPE* shape, navNODE& node);
// Kind 0 becomes kind 2, kind 1 kind 3; others stay.
navSHAPE* navShapeBindToObject(navSHAPE* shape, navNODE& node);
// Kinds 0, 1 and 2 become kind 3; others stay.
navSHAPE* navShapeUpgradeToDir(navSHAPE* shape, navNODE& node);
// Kinds 0, 1 and 2 become kind 4; others stay.
navSHAPE* navShapeUpgradeToCompound(navSHAPE* shape, navNODE& node);
