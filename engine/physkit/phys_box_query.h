// The box query of a mesh shape: which triangles of which collision
// objects an oriented box touches, grouped by object into a table the
// caller owns (physMESH_HIT_TABLE), and the collector that fills it
// (physMESH_HIT_COLLECTOR; the mesh shapes' gathering fills the table
// through it too).
//
// Each triangle of the shape within the box's bounds is tested against the
// box with the kit's GJK pair detector; a touching one is reported to the
// collector, which keeps it when the filter accepts its object and the
// table has room: at most maxObjects objects, at most capacity /
// maxObjects triangles each. Triangle indices are 32-bit, so triangles
// past 65535 keep their index.
#pragma once

#include <cstdint>

class cdtFILTER;
class m3dOBJECT;
class physSHAPE;
struct m3dOBOX;

// The caller's arrays: objectIds and triangleCounts of maxObjects entries,
// triangles of capacity entries (block i, of capacity / maxObjects
// entries, holds object i's triangles; a gathering with a caller's object
// uses them as one flat list of flatCount entries).
struct physMESH_HIT_TABLE {
    int32_t objectCount = 0;
    uint16_t* objectIds = nullptr;
    uint16_t* triangleCounts = nullptr;
    int32_t flatCount = 0;
    uint32_t* triangles = nullptr;
    int32_t maxObjects = 0;
    int32_t capacity = 0;

    // capacity / maxObjects; 0 without room.
    int32_t PerObjectCapacity() const;
    // Stores triangle under object id: false (nothing stored) when the
    // object is new and the table full, or the object's block is full.
    bool AddGrouped(uint16_t id, uint32_t triangle);
    // Appends triangle to the flat list unless it is full.
    bool AddFlat(uint32_t triangle);
    // Triangle i of object slot o; 0 out of range.
    uint32_t GetTriangle(int32_t o, int32_t i) const;
};

class physMESH_HIT_COLLECTOR {
public:
    // filter: null accepts every object.
    physMESH_HIT_COLLECTOR(cdtFILTER* filter, physMESH_HIT_TABLE& table) : m_filter(filter), m_table(table) {}
    // One touched triangle of object (id): kept as the table allows when
    // the filter accepts the object.
    void ReportHit(const m3dOBJECT* object, uint16_t id, uint32_t triangle);

private:
    cdtFILTER* m_filter;
    physMESH_HIT_TABLE& m_table;
};

// The box against mesh (kind 4; other kinds touch nothing) into table.
void physCollectBoxMeshHits(const physSHAPE& mesh, const m3dOBOX& box, physMESH_HIT_TABLE& table, cdtFILTER* filter);
