// The static shadow cache builder's geometry work: the triangles of static
// objects that can cast into a light's volume, split in space into batches
// whose vertices index in 16 bits, welded and made into caster objects of
// a static light record.
//
// Which triangles can cast: those of sources whose box meets the light's
// volume (and its cluster's box when the light has a cluster), and of those
// each triangle whose box meets the volume. A directional light's volume is
// the whole level; a point or spot light's the box of its range sphere.
// Back faces are kept: a closed caster casts through either side. A point
// light whose dynamic flag is clear works face by face of its cube: a
// triangle goes to the face its centre lies towards (0 +x, 1 -x, 2 +y,
// 3 -y, 4 +z, 5 -z), and each caster records its face.
//
// Each source's triangles split on their own; a leaf of fewer than 130
// triangles whose source is not kept alone joins a pool of small leaves
// (per face and texture) that is split and made into casters at the end.
//
// Casters are named "sm_static_N" (opaque) and "sm_static_transhole_N",
// N counting up over one build from 0.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/render/gsr_shadow_light.h"

class m3dOBJECT;
struct gsSM_CLUSTER;
struct objLIGHT_DESC;

// The batch limit: a leaf holds fewer than this many corners.
constexpr int32_t gsSM_BATCH_CORNERS = 65535;
// A leaf below this many triangles from one source goes to the small pool.
constexpr int32_t gsSM_SMALL_BATCH_TRIANGLES = 130;

// One static object's triangles in world space, three corners each.
struct gsSM_BUILD_SOURCE {
    m3dOBJECT* object = nullptr;   // borrowed; null in tests
    m3dBOX box = {{0, 0, 0}, {0, 0, 0}};
    bool transhole = false;
    bool keepAlone = false;   // render flag 0x10: its small leaves stay objects of their own
    dsVECTOR<m3dV> corners;
    dsSTRING texture;   // transhole sources: the texture the caster is drawn with
    uint8_t alphaTest = 0;

    // The corners and box of an object's faces in world space; false for
    // an object without positions or faces.
    bool FromObject(m3dOBJECT* source);
    // The same for faceCount faces from firstFace (-1: to the last),
    // limited to the faces the object has; false when none is left.
    bool FromFaces(m3dOBJECT* source, int32_t firstFace, int32_t faceCount);
};

// The sources of one static object, appended to out: one per texture its
// material parts are drawn with (the parts of one base texture share a
// source; an object without parts is one source). Alpha-tested (transhole)
// sources carry that texture's name and the geometry's alpha-test byte;
// render flag 0x10 keeps their small leaves apart. Answers how many.
int32_t gsSmSourcesOfObject(m3dOBJECT* object, bool transhole, dsVECTOR<gsSM_BUILD_SOURCE>& out);

struct gsSM_BATCH {
    dsVECTOR<m3dV> corners;
    dsVECTOR<int32_t> sources;   // the source of each triangle
    int32_t face = 0;

    int32_t TriangleCount() const { return corners.Count() / 3; }
};

class gsSM_CACHE_BUILDER {
public:
    // Optional: the level's domains a caster's box lies in.
    using DOMAINS_OF = gsSM_DOMAIN_MASK (*)(const m3dBOX& box, void* context);

    gsSM_CACHE_BUILDER(const dsVECTOR<gsSM_BUILD_SOURCE>& sources, DOMAINS_OF domainsOf, void* context);

    // Fills the record's caster lists (emptied first) from the sources.
    void Build(gsSM_STATIC_LIGHT& record, const gsSM_CLUSTER* cluster);

    // The triangles of the sources that can cast into the light's volume,
    // per list (0 opaque, 1 transhole) and face.
    void Gather(const gsSM_STATIC_LIGHT& record, const gsSM_CLUSTER* cluster, gsSM_BATCH (&out)[2][6]) const;
    // Splits a batch at the median of its triangle centres along the widest
    // axis until each part holds fewer than gsSM_BATCH_CORNERS corners.
    static void SplitBatch(gsSM_BATCH& batch, dsVECTOR<gsSM_BATCH>& leaves);
    // A caster object from a leaf: corners welded (identical positions
    // become one vertex), 16-bit faces, the next name.
    m3dOBJECT* MakeCaster(const gsSM_BATCH& leaf, bool transhole);

    int32_t GetOpaqueMade() const { return m_opaqueMade; }
    int32_t GetTransholeMade() const { return m_transholeMade; }

private:
    void AddLeaf(gsSM_STATIC_LIGHT& record, gsSM_CASTER_LIST& list, const gsSM_BATCH& leaf, bool transhole);

    const dsVECTOR<gsSM_BUILD_SOURCE>& m_sources;
    DOMAINS_OF m_domainsOf;
    void* m_context;
    int32_t m_opaqueMade = 0;
    int32_t m_transholeMade = 0;
};

// The static light records of a level: for each light with the static mark
// (not the dynamic one) a record unless one already matches it, then every
// record's casters built from the level's static casters (alphaCasters:
// those drawn alpha-tested) over the light's cluster of the same name.
// Answers how many casters were made; records holds the caller's.
int32_t gsSmBuildStaticRecords(dsVECTOR<gsSM_STATIC_LIGHT*>& records, const dsVECTOR<const objLIGHT_DESC*>& lights,
                               const dsVECTOR<m3dOBJECT*>& opaqueCasters, const dsVECTOR<m3dOBJECT*>& alphaCasters,
                               const dsVECTOR<gsSM_CLUSTER>& clusters, gsSM_CACHE_BUILDER::DOMAINS_OF domainsOf,
                               void* context);
