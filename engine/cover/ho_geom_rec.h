// hoGEOM_REC: the hideout-geometry record of one collision object and one
// hideout kind: its edges (sides of the object's triangles that may give
// cover), its flags and its owner.
//
// A record is attached to its object (and, for an entity's object, to the
// owning entity through a weak world-interface handle); building it
// extracts the edges, runs the kind's Build and reads the object's
// property block "cdt_hideout_geometry". A record from the cache is
// attached without a build and gets its edges from the stream.
//
// Extraction: every side of every triangle (two distinct vertices, a
// triangle with finite corners and an area) becomes an edge; sides whose end
// points lie within 0.1 on each axis are found through a grid of 0.1
// cells. The same segment on another triangle is the edge's twin when the
// two normals differ by more than 60 degrees; otherwise both sides are an
// inner line of a flat surface and go. Each end is linked to every other
// kept side (not the twin) sharing that end point, in triangle order.
//
// The reference count starts at 1; edge references raise and lower it
// while the database's reference flag is set (ho_edge.h).
//
// Main thread only (the reference count is interlocked).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_vector.h"

class entENTITY;
class hoEDGE;
class m3dOBJECT;
struct gsENTITY_REF;
struct gsPARAM_TABLE;

// Hideout kinds, a byte wherever a record is stored or a query names one.
inline constexpr uint8_t hoKIND_INVALID = 0;
inline constexpr uint8_t hoKIND_NORMAL = 1;
inline constexpr uint8_t hoKIND_WLN = 2;

// Record flags (hoGEOM_REC::flags).
inline constexpr uint8_t hoREC_MARKED = 0x01;               // touched by an edge marker
inline constexpr uint8_t hoREC_DISABLE_FOR_PLAYER = 0x02;   // "disableForPlayer"
inline constexpr uint8_t hoREC_SPLINTER = 0x04;             // "isSplinter"
inline constexpr uint8_t hoREC_NO_ZERO_G_LEAVE = 0x08;      // leaving into zero gravity disabled
inline constexpr uint8_t hoREC_EXIT = 0x10;                 // exit geometry

// The property block of hideout geometry and of its markers.
inline constexpr const char* hoGEOMETRY_BLOCK = "cdt_hideout_geometry";
inline constexpr const char* hoMARKER_BLOCK = "cdt_hideout_geometry_marker";

// The tolerance on each axis within which two end points are one.
inline constexpr float hoEND_POINT_TOLERANCE = 0.1f;

class hoGEOM_REC {
public:
    // Reference count 1, flags 0, protection 1.0, object index -1, a new
    // world-interface handle, no owner, enabled, no edges.
    hoGEOM_REC();
    hoGEOM_REC(const hoGEOM_REC&) = delete;
    hoGEOM_REC& operator=(const hoGEOM_REC&) = delete;
    // Deletes the edges and gives the handle back.
    virtual ~hoGEOM_REC();

    // A new, empty record of the same kind; the caller owns it.
    virtual hoGEOM_REC* Clone() const;
    // A copy for a placed instance, without extraction or probes: the same
    // kind, flags, protection, object index, enabled state and edges (in
    // the same order: the same edge ids, local frames computed), twins and
    // neighbours inside the record pointing at the copies; links into other
    // records are left out (splinter groups link them anew). The copy is
    // attached to the owner and the object without a build; with no owner it
    // is a template-level copy, still marked as having one (so it is never
    // usable by itself). The caller owns it.
    hoGEOM_REC* CloneForInstance(entENTITY* owner, m3dOBJECT* object) const;
    // "disableForPlayer" = "yes" sets 0x02, "isSplinter" = "yes" 0x04,
    // "height" = "high" or "low" the height of every edge (compared
    // exactly: "Low" leaves it to the build), "protection" (default 1.0).
    virtual void ReadProperties();
    virtual uint8_t Kind() const { return hoKIND_NORMAL; }
    // The kind's build over the extracted edges; the normal kind's is the
    // floor cover build of ho_geom_classify.h (validation, corners, links,
    // the invalid edges pruned, the side probes).
    virtual void Build();
    // A new edge of the record's kind; the record owns it.
    virtual hoEDGE* CreateEdge(int32_t a, int32_t b, int32_t triangleIndex);

    // has-owner = an owner is given; the object index is the object's
    // index in its model (-1 without one); with build: ExtractEdges, Build,
    // ReadProperties.
    void Attach(entENTITY* owner, m3dOBJECT* object, bool build);
    void ExtractEdges();
    // Deletes every edge whose flags share no bit with the mask (unlinked
    // from the others first); then an end left without neighbours loses its
    // connected and outer-corner flags.
    void Prune(uint16_t mask);
    // False for object index -1; with an owner, true while it exists.
    bool IsValid() const;
    // Deletes every edge.
    void DeleteEdges();

    // The collision object the record was made from; null without one.
    m3dOBJECT* Object() const { return m_object; }
    // For a record read from the cache.
    void SetObject(m3dOBJECT* object) { m_object = object; }
    // The owning entity while it exists; null otherwise or without one.
    entENTITY* OwnerEntity() const;
    int32_t EdgeCount() const { return edges.Count(); }
    // The position of an edge in the edge table; -1 when not there.
    int32_t IndexOfEdge(const hoEDGE* edge) const;

    std::atomic<int32_t> refCount{1};
    uint8_t flags = 0;
    float protection = 1.0f;
    int16_t objectIndex = -1;
    uint8_t hasOwner = 0;
    uint8_t enabled = 1;
    dsVECTOR<hoEDGE*> edges;

protected:
    // The object's property text with "cdt_hideout_geometry" selected;
    // null when the object has no such block. Close with CloseProperties.
    gsPARAM_TABLE* OpenGeometryBlock() const;
    static void CloseProperties(gsPARAM_TABLE* table);
    // The key of the selected block has exactly the value.
    static bool IsValue(gsPARAM_TABLE* table, const char* key, const char* value);

private:
    gsENTITY_REF* m_ownerHandle = nullptr;
    m3dOBJECT* m_object = nullptr;
};
