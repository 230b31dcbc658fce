// objPRIM_LIST: the collision primitives of a character instance, bound to
// its skeleton nodes, that stand in for its template's collision.
//
// Each primitive (objPRIM, written by the appearance code and not owned by
// the list) names a node of the instance by node index, one collision item
// of the template and a box in the node's space, and carries a zone name
// ("head", "belly", ...). The list is built from a list of node indices and
// a table of primitives sorted by node index, then attached to the
// instance, which owns it from then on (objINSTANCE::SetPrimList). Entries
// are linked into a forest that follows the node hierarchy: an entry's
// parent is the entry of its nearest bound ancestor node.
//
// A node counts as disabled while its hideFlags has a bit of
// objPRIM_DISABLED_NODE; node world matrices are read as they stand (the
// identity for a node without one).
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

class cdtFILTER;
class m3dOBJECT;
class objINSTANCE;
class objTEMPLATE;
struct cdtRESULT;
struct cdtSWEEP_RESULT;
struct cdtTRIANGLE;

inline constexpr uint32_t objPRIM_DISABLED_NODE = 0x041100FF;
// Search start of NearestPrim: the squared distance no node beats (about
// 1414 units), so that a point far from every node gives entry 0.
inline constexpr float objPRIM_NEAREST_START = 2000000.0f;

struct objPRIM {
    dsSTRID zoneName;    // "head", "belly", ...
    uint32_t tag = 0;    // the appearance code's value
    int16_t node = -1;   // index into the instance's node table
    int32_t item = -1;   // index into the template's collision items
    dsSTRID label;
    m3dBOX box{};   // in the node's space
    uint8_t option = 0;

    // The instance's node at `node`; null when out of range.
    m3dOBJECT* GetNode(const objINSTANCE& instance) const;
    // The translation row of the node's world matrix; false, out
    // untouched, without the node.
    bool GetNodePosition(m3dV& out, const objINSTANCE& instance) const;
    // The unit vector from the parent node's world position to the node's;
    // (0, 1, 0) without a parent (or node) and for coincident positions.
    void GetBoneDirection(const objINSTANCE& instance, m3dV& out) const;

    // --- from the template and queries (obj_prim_query.cpp) ---
    // Fills the primitive from the first shape of the template's shape list
    // whose description lists nodeObject's nodeIndex: item = that shape's
    // position, box = the local bounds of its source object, the other
    // fields as given. False, nothing changed, without such a shape.
    bool InitFromTemplate(const objTEMPLATE& tpl, const m3dOBJECT& nodeObject, int16_t nodeIndex, uint32_t tagValue,
                          uint8_t optionValue, const dsSTRID& zone, const char* labelText);
    // The source object of the result's instance's template shape `item`;
    // null without an instance or such a shape.
    m3dOBJECT* GetTemplateObject(const cdtRESULT& result) const;
    // Each test works in the node's space (the query through the inverse of
    // the node's world matrix) against the body of template shape `item`,
    // bound to its source object, and moves the hit back: true on a hit,
    // the result filled (index = the source object's nodeIndex, dist the
    // world distance, instance set). A disabled node, a node or shape out
    // of range and a singular node matrix miss; the sphere and sweep tests
    // also miss when the node's x scale is below 1e-6 (the radius is divided
    // by it).
    bool RayTest(objINSTANCE& instance, const m3dV& origin, const m3dV& dir, float length, cdtFILTER* filter,
                 cdtRESULT& result) const;
    bool SphereTest(objINSTANCE& instance, const m3dV& centre, float radius, cdtFILTER* filter,
                    cdtRESULT& result) const;
    bool SweepTest(objINSTANCE& instance, const m3dV& origin, float radius, const m3dV& dir, float length,
                   cdtFILTER* filter, cdtSWEEP_RESULT& result) const;
    // The sphere cast against the primitive's box placed by the node's world
    // matrix (the physics layer's cast): point and centre = the point
    // touched, dist from the origin. Index, instance and flags are the
    // list query's.
    bool BoxSweepTest(objINSTANCE& instance, const m3dV& origin, float radius, const m3dV& dir, float length,
                      cdtSWEEP_RESULT& result) const;
};

// One entry of the sorted primitive table a list is built from.
struct objPRIM_TABLE_ENTRY {
    int16_t node = 0;   // the sort key
    const objPRIM* prim = nullptr;
    uint32_t word = 0;
};

struct objPRIM_ENTRY {
    const objPRIM* prim = nullptr;
    int32_t index = 0;                      // the entry's own position
    objPRIM_ENTRY* parentEntry = nullptr;   // entry of the nearest bound ancestor
    dsVECTOR<objPRIM_ENTRY*> children;
};

class objPRIM_LIST {
public:
    objPRIM_LIST() = default;
    ~objPRIM_LIST();
    objPRIM_LIST(const objPRIM_LIST&) = delete;
    objPRIM_LIST& operator=(const objPRIM_LIST&) = delete;

    // A new list with one entry per node index of `nodes` (in that order,
    // a repeated index giving one entry each time) that the table, sorted
    // by node ascending, holds (bisection); null when none matched. The
    // caller owns the list.
    static objPRIM_LIST* Build(const int16_t* nodes, int32_t nodeCount, const objPRIM_TABLE_ENTRY* table,
                               int32_t tableCount);
    // Appends an entry for prim; the new entry's index.
    int32_t Add(const objPRIM* prim);
    // Links parents, marks every entry's node and its ancestors with
    // m3dOBJ_ANIMATED, sets objINST_PRIM_LIST and the group
    // cdtGROUP_PRIMITIVES alone, puts the instance back into collision and
    // hands the list to it (replacing and deleting the one it had).
    void Attach(objINSTANCE& instance);
    // Each entry whose node exists gets as parent the first entry bound to
    // its nearest ancestor (ancestors nearest first, entries in list order;
    // the instance's top node never matches), and joins its children;
    // without one its parent is null. Entries without a node keep theirs.
    void LinkParents(const objINSTANCE& instance);
    // Marks each listed node of the instance and its ancestors with
    // m3dOBJ_ANIMATED (indices out of range are passed over).
    static void MarkNodes(const int16_t* nodes, int32_t nodeCount, objINSTANCE& instance);

    // False for an empty list; else out is the world box around the
    // primitives' boxes on enabled nodes (the empty box when every node is
    // disabled or missing); true.
    bool ComputeBounds(const objINSTANCE& instance, m3dBOX& out) const;
    // The primitive of the entry whose node's world position is nearest to
    // point (the first of equal ones); entry 0's when no node is nearer
    // than objPRIM_NEAREST_START allows; null for an empty list.
    const objPRIM* NearestPrim(const objINSTANCE& instance, const m3dV& point) const;
    // Appends every entry whose primitive has the zone, in list order.
    void CollectByZone(const dsSTRID& zone, dsVECTOR<const objPRIM_ENTRY*>& out) const;
    // The first entry's primitive with the zone and its position; null and
    // the count when none has it.
    const objPRIM* FindPrimByZone(const dsSTRID& zone, int32_t& position) const;
    // Null out of range.
    const objPRIM* GetPrim(int32_t index) const;
    const objPRIM_ENTRY* GetEntry(int32_t index) const;
    int32_t GetCount() const { return m_entries.Count(); }

    // --- queries (obj_prim_query.cpp) ---
    // Each answers false at once while disabled, the result untouched. The
    // nearest hit over the entries wins (the query shortened to each hit);
    // CDTQ_FIRST_HIT in the filter stops at the first (not for the sphere
    // query). A hit is marked: instance, cdtHIT, and a face kind becomes
    // cdtKIND_PRIMITIVE | cdtKIND_PRIM_FACE, a local one cdtKIND_PRIMITIVE,
    // both with index = the entry's index. boxGate: the query must touch the
    // instance's oriented box first (always for the sphere query). The ray,
    // sphere and sweep queries hold the instance's lock over the entries.
    // A radius below 0.001 makes a sweep the ray query.
    bool RayTest(objINSTANCE& instance, const m3dV& origin, const m3dV& dir, float length, cdtFILTER* filter,
                 cdtRESULT* result, bool boxGate) const;
    bool SphereTest(objINSTANCE& instance, const m3dV& centre, float radius, cdtFILTER* filter,
                    cdtRESULT* result) const;
    bool SweepTest(objINSTANCE& instance, const m3dV& origin, float radius, const m3dV& dir, float length,
                   cdtFILTER* filter, cdtSWEEP_RESULT* result, bool boxGate) const;
    // The box sweep keeps hits strictly nearer than the length and marks
    // the best exactly cdtHIT | cdtKIND_PRIMITIVE; only the filter's first-hit
    // flag is read.
    bool BoxSweepTest(objINSTANCE& instance, const m3dV& origin, float radius, const m3dV& dir, float length,
                      cdtFILTER* filter, cdtSWEEP_RESULT* result, bool boxGate) const;

    // Hit resolution for the result getters: a face hit (cdtKIND_FACE) names
    // the instance node at index, a primitive hit the source object of its
    // primitive's template shape; null otherwise.
    static m3dOBJECT* ResolveHitObject(const cdtRESULT& result);
    static bool IsHitFaceValid(const cdtRESULT& result);
    // The face's world normal (through the primitive's node matrix; (0, 1, 0)
    // when too short) and world triangle; false when no object resolves.
    static bool GetHitNormal(const cdtRESULT& result, m3dV& normal);
    static bool GetHitTriangle(const cdtRESULT& result, cdtTRIANGLE& triangle);

    int32_t disabled = 0;   // non-zero switches every query off

private:
    dsVECTOR<objPRIM_ENTRY*> m_entries;   // owned
};
