/*
 * Turns the level's static objects into small welded shadow meshes for each static light. Objects
 * first become sources, world-space triangle lists with one source per texture; for each light,
 * the triangles in reach are dealt into batches by transparency and cube face, split to a size
 * limit, pooled where small, and made into caster objects on the light's record. Throughout, a
 * batch holds three corners and one source index per triangle, in the same order. Those indices
 * point into the builder's source list, so that list must keep its order while records are built.
 */
#include "engine/render/gsr_shadow_builder.h"

#include "engine/colgeom/cgm_search.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_light.h"
#include "engine/render/gsr_shadow_clusters.h"
#include "engine/render/gsr_shadow_maps.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

m3dBOX TriangleBox(const m3dV* corner)
{
    m3dBOX box;
    // Starts from a real corner, so nothing a new box holds can widen the result.
    box.min = box.max = corner[0];
    box.AddPoint(corner[1]);
    box.AddPoint(corner[2]);
    return box;
}

m3dV Centre(const m3dV* corner)
{
    return {(corner[0].x + corner[1].x + corner[2].x) / 3.0f, (corner[0].y + corner[1].y + corner[2].y) / 3.0f,
            (corner[0].z + corner[1].z + corner[2].z) / 3.0f};
}

// The cube face a point lies towards from the light.
int32_t CubeFace(const m3dV& d)
{
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    // On a tie x wins over y and y over z: (-4, 4, 1) goes to face 1, (2, -5, 3) to face 3, and a
    // zero vector to face 0.
    if (ax >= ay && ax >= az)
        return d.x >= 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y >= 0.0f ? 2 : 3;
    return d.z >= 0.0f ? 4 : 5;
}

float Axis(const m3dV& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void ShadowBuilderAppend(gsSM_BATCH& to, const gsSM_BATCH& from)
{
    for (const m3dV& c : from.corners)
        to.corners.Push(c);
    for (int32_t s : from.sources)
        to.sources.Push(s);
}

}   // namespace

// A count of -1 takes the faces from the first to the last.
bool gsSM_BUILD_SOURCE::FromObject(m3dOBJECT* source) { return FromFaces(source, 0, -1); }

// Collects the world-space corners of a face range, three per face without sharing, and their box.
// A negative count runs to the last face and a count past the end is cut: with 10 faces, first 8
// and count 5 give faces 8 and 9, six corners. On false the corner list is empty, but the box is
// not updated.
bool gsSM_BUILD_SOURCE::FromFaces(m3dOBJECT* source, int32_t firstFace, int32_t faceCount)
{
    object = source;
    corners.Clear();
    const int32_t faces = source->GetStreamCount(m3dSTREAM_FACES);
    const int32_t vertices = source->GetStreamCount(m3dSTREAM_POSITIONS);
    if (faces <= 0 || vertices <= 0 || firstFace < 0 || firstFace >= faces)
        return false;
    const int32_t end = faceCount < 0 ? faces : std::min(faces, firstFace + faceCount);
    std::vector<m3dV> world(size_t(vertices), m3dV{0, 0, 0});
    source->GetPositionsWorld(world.data(), vertices, 0, nullptr);
    corners.Reserve((end - firstFace) * 3);
    for (int32_t f = firstFace; f < end; ++f) {
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = source->GetFaceVertexIndex(f, c);
            // One bad index rejects the whole range, so a caller never gets part of a mesh.
            if (v < 0 || v >= vertices) {
                corners.Clear();
                return false;
            }
            corners.Push(world[size_t(v)]);
        }
    }
    // Reached with no corners when the count is 0; the box below needs a first corner.
    if (corners.IsEmpty())
        return false;
    box.min = box.max = corners[0];
    for (const m3dV& c : corners)
        box.AddPoint(c);
    return true;
}

namespace {

// The texture a part is drawn with: its base layer's first texture.
const txmTEXTURE* BaseTexture(const m3dGEOM_PART& part)
{
    const int32_t base = part.layers.FindIndexByKind(vidMTL_BASE, 0, false);
    // Parts without a base layer give null, and so do parts whose base layer has no first texture;
    // they all end up in one group.
    return base >= 0 ? part.layers[base].texture[0] : nullptr;
}

}   // namespace

// Appends the object's sources to out, leaving what is there, and returns how many were added. An
// object without geometry adds none.
int32_t gsSmSourcesOfObject(m3dOBJECT* object, bool transhole, dsVECTOR<gsSM_BUILD_SOURCE>& out)
{
    if (!object || !object->geom)
        return 0;
    const uint8_t alphaTest = transhole ? object->geom->alphaRefIncrement : 0;
    // Carried on every source of the object; the builder then keeps its small leaves out of the
    // shared pools.
    const bool keepAlone = (object->stateFlags & 0x10) != 0;
    const m3dGEOM_PARTS* parts = object->GetParts();
    int32_t made = 0;
    auto add = [&](gsSM_BUILD_SOURCE& source, const txmTEXTURE* texture) {
        source.transhole = transhole;
        source.keepAlone = keepAlone;
        source.alphaTest = alphaTest;
        // Only transhole sources get a texture name here, so opaque sources are not kept apart by
        // texture when small leaves are pooled.
        if (transhole && texture)
            source.texture = texture->GetName();
        out.Push(source);
        ++made;
    };
    // An object without parts becomes a single source of all its faces, with no texture name.
    if (!parts || parts->count == 0) {
        gsSM_BUILD_SOURCE source;
        if (source.FromObject(object))
            add(source, nullptr);
        return made;
    }
    // One source per texture: the parts drawn with one texture share it.
    std::vector<bool> taken(parts->count, false);
    for (int32_t p = 0; p < parts->count; ++p) {
        if (taken[size_t(p)] || !parts->items[p])
            continue;
        const txmTEXTURE* texture = BaseTexture(*parts->items[p]);
        gsSM_BUILD_SOURCE group;
        // Starting at p is enough, since earlier parts are either taken or null. With textures A,
        // B, A the first pass joins parts 0 and 2, and the second takes part 1.
        for (int32_t q = p; q < parts->count; ++q) {
            const m3dGEOM_PART* part = parts->items[q];
            if (taken[size_t(q)] || !part || BaseTexture(*part) != texture)
                continue;
            // Marked before the faces are read, so a part that yields nothing is not tried again.
            taken[size_t(q)] = true;
            gsSM_BUILD_SOURCE piece;
            if (part->faceCount == 0 || !piece.FromFaces(object, part->firstFace, part->faceCount))
                continue;
            if (group.corners.IsEmpty())
                group.box = piece.box;
            else
                group.box.AddBox(piece.box);
            for (const m3dV& c : piece.corners)
                group.corners.Push(c);
        }
        if (group.corners.IsEmpty())
            continue;
        // The group is filled from pieces and never through FromFaces, so its object has to be set
        // by hand.
        group.object = object;
        add(group, texture);
    }
    return made;
}

gsSM_CACHE_BUILDER::gsSM_CACHE_BUILDER(const dsVECTOR<gsSM_BUILD_SOURCE>& sources, DOMAINS_OF domainsOf, void* context)
    : m_sources(sources), m_domainsOf(domainsOf), m_context(context)
{
}

// Sorts the triangles that can matter to the record into out[0] (opaque) and out[1] (transhole),
// six face batches each. Earlier content of out is cleared first.
void gsSM_CACHE_BUILDER::Gather(const gsSM_STATIC_LIGHT& record, const gsSM_CLUSTER* cluster,
                                gsSM_BATCH (&out)[2][6]) const
{
    for (auto& lists : out) {
        for (int32_t f = 0; f < 6; ++f) {
            lists[f].corners.Clear();
            lists[f].sources.Clear();
            lists[f].face = f;
        }
    }
    // A directional light has no reach to test against, so only the cluster can narrow its
    // sources.
    const bool bounded = record.kind != gsSM_KIND_DIRECTIONAL;
    m3dBOX volume;
    volume.min = volume.max = record.position;
    if (bounded)
        volume.AddSphere(record.position, record.range);
    const bool byFace = record.HasFaces();
    for (int32_t s = 0; s < m_sources.Count(); ++s) {
        const gsSM_BUILD_SOURCE& source = m_sources[s];
        // Whole sources are dropped first, which saves testing their triangles. The cluster is
        // tested here only: a source that touches it brings in all its triangles, subject to the
        // light's volume.
        if ((bounded && !source.box.Intersects(volume)) || (cluster && !source.box.Intersects(cluster->box)))
            continue;
        const int32_t list = source.transhole ? 1 : 0;
        // Corners come in threes; an incomplete last group would be skipped.
        for (int32_t t = 0; t + 2 < source.corners.Count(); t += 3) {
            const m3dV* corner = &source.corners[t];
            if (bounded && !TriangleBox(corner).Intersects(volume))
                continue;
            // Records without cube faces keep all their triangles in batch 0, and the other five
            // stay empty.
            int32_t face = 0;
            if (byFace) {
                // The centre alone decides, so each triangle lands in exactly one face batch and
                // is not duplicated across faces.
                const m3dV c = Centre(corner);
                face = CubeFace({c.x - record.position.x, c.y - record.position.y, c.z - record.position.z});
            }
            gsSM_BATCH& batch = out[list][face];
            batch.corners.Push(corner[0]);
            batch.corners.Push(corner[1]);
            batch.corners.Push(corner[2]);
            // Because sources are walked in order, equal indices end up next to each other, which
            // Build relies on to find runs.
            batch.sources.Push(s);
        }
    }
}

// Halves the batch recursively until each piece is below the corner limit, and appends the pieces
// to leaves. Five triangles over the limit would become two and three. Empty batches add nothing,
// so every leaf has a first source to read.
void gsSM_CACHE_BUILDER::SplitBatch(gsSM_BATCH& batch, dsVECTOR<gsSM_BATCH>& leaves)
{
    const int32_t n = batch.TriangleCount();
    if (batch.corners.Count() < gsSM_BATCH_CORNERS) {
        if (n > 0)
            leaves.Push(batch);
        return;
    }
    std::vector<m3dV> centres(size_t(n), m3dV{0, 0, 0});
    m3dBOX bounds;
    for (int32_t t = 0; t < n; ++t) {
        centres[size_t(t)] = Centre(&batch.corners[t * 3]);
        if (t == 0)
            bounds.min = bounds.max = centres[0];
        bounds.AddPoint(centres[size_t(t)]);
    }
    const m3dV extent = {bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z};
    // Cuts across the longest side of the box around the centres; on a tie x goes first, then y.
    // Extents (2, 6, 6) pick y.
    const int32_t axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t t = 0; t < n; ++t)
        order[size_t(t)] = t;
    // The median by position and then by index: halves of equal size even
    // when every centre coincides, so the split always ends.
    const size_t half = size_t(n / 2);
    std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(half), order.end(), [&](int32_t a, int32_t b) {
        const float pa = Axis(centres[size_t(a)], axis), pb = Axis(centres[size_t(b)], axis);
        return pa < pb || (!(pb < pa) && a < b);
    });
    gsSM_BATCH parts[2];
    for (size_t i = 0; i < order.size(); ++i) {
        gsSM_BATCH& part = parts[i < half ? 0 : 1];
        // Corners and source index move together, so a triangle keeps its source after the
        // reorder.
        const int32_t t = order[i];
        part.corners.Push(batch.corners[t * 3]);
        part.corners.Push(batch.corners[t * 3 + 1]);
        part.corners.Push(batch.corners[t * 3 + 2]);
        part.sources.Push(batch.sources[t]);
    }
    for (gsSM_BATCH& part : parts) {
        // The face must be passed on by hand, as the new halves know nothing of the batch they
        // came from.
        part.face = batch.face;
        SplitBatch(part, leaves);
    }
}

// Welds the leaf's corners into shared vertices and builds a mesh object from them. Returns null
// when welding fails, when too many vertices remain, or when the object cannot be set up; an
// object already created is then deleted with its tree.
m3dOBJECT* gsSM_CACHE_BUILDER::MakeCaster(const gsSM_BATCH& leaf, bool transhole)
{
    const int32_t cornerCount = leaf.corners.Count();
    cgmSEARCH_VLIST search(0, 3);
    std::vector<int32_t> cluster(size_t(cornerCount), 0);
    int32_t vertexCount = 0;
    if (search.Build(cornerCount, int32_t(sizeof(m3dV)), leaf.corners.Data(), nullptr))
        vertexCount = search.Weld(cluster.data());
    if (vertexCount <= 0 || vertexCount > gsSM_BATCH_CORNERS)
        return nullptr;

    m3dOBJECT* object = m3dOBJECT::Create();
    char name[48];
    // Opaque and transhole casters are numbered separately, and a number is used up even if a
    // later step fails, so names can have gaps.
    if (transhole)
        std::snprintf(name, sizeof name, "sm_static_transhole_%d", m_transholeMade++);
    else
        std::snprintf(name, sizeof name, "sm_static_%d", m_opaqueMade++);
    if (!object->SetName(name) || !object->CreateGeometry() || !object->ResizePositions(vertexCount) ||
        !object->ResizeFaces(leaf.TriangleCount())) {
        m3dOBJECT::DeleteTree(object);
        return nullptr;
    }
    // A cluster is numbered by its seed, the first corner that has it.
    std::vector<bool> placed(size_t(vertexCount), false);
    for (int32_t c = 0; c < cornerCount; ++c) {
        const int32_t v = cluster[size_t(c)];
        if (v < 0 || v >= vertexCount) {
            m3dOBJECT::DeleteTree(object);
            return nullptr;
        }
        // Corners welded together share one vertex, and the first of them sets its position.
        if (!placed[size_t(v)]) {
            object->SetVertex(v, leaf.corners[c]);
            placed[size_t(v)] = true;
        }
        // Corner 7 is face 2, slot 1, so the faces keep the leaf's triangle order.
        object->SetFaceVertexIndex(c / 3, c % 3, v);
    }
    m3dBOX box;
    box.min = box.max = leaf.corners[0];
    for (const m3dV& p : leaf.corners)
        box.AddPoint(p);
    // AddLeaf reads its box and domains from these bounds, so they must be set before the object
    // is returned.
    object->geom->desc->bounds = box;
    return object;
}

// Appends one caster to the parallel lists of casters, where one index means the same caster in
// each. Faces are filled only for records with cube faces, textures only for transhole casters.
void gsSM_CACHE_BUILDER::AddLeaf(gsSM_STATIC_LIGHT& record, gsSM_CASTER_LIST& list, const gsSM_BATCH& leaf,
                                 bool transhole)
{
    m3dOBJECT* object = MakeCaster(leaf, transhole);
    // Leaving before the first push keeps the lists in step when no object could be made.
    if (!object)
        return;
    gsSmRegisterCaster(object);
    list.objects.Push(object);
    list.boxes.Push(object->geom->desc->bounds);
    list.domains.Push(m_domainsOf ? m_domainsOf(object->geom->desc->bounds, m_context) : gsSM_DOMAIN_MASK{});
    if (record.HasFaces())
        list.faces.Push(uint8_t(leaf.face));
    if (transhole) {
        // Pools hold one texture each, so the first source's name holds for the whole leaf. The
        // alpha test value is also read from that source.
        const gsSM_BUILD_SOURCE& first = m_sources[leaf.sources[0]];
        list.textures.Push(first.texture);
        object->geom->alphaRefIncrement = first.alphaTest;
    }
}

void gsSM_CACHE_BUILDER::Build(gsSM_STATIC_LIGHT& record, const gsSM_CLUSTER* cluster)
{
    // Old casters go first, so building a record again replaces its lists instead of adding to
    // them.
    record.DestroyCasters();
    gsSM_BATCH gathered[2][6];
    Gather(record, cluster, gathered);
    for (int32_t list = 0; list < 2; ++list) {
        gsSM_CASTER_LIST& casters = list == 0 ? record.opaque : record.transhole;
        for (gsSM_BATCH& batch : gathered[list]) {
            // Each source's triangles (consecutive in the batch) split on
            // their own, so that a large object keeps its own casters.
            dsVECTOR<gsSM_BATCH> leaves;
            // The inner loop moves t on, so sources 2, 2, 2, 5, 5 give one run of three triangles
            // and one of two.
            for (int32_t t = 0; t < batch.TriangleCount();) {
                gsSM_BATCH run;
                run.face = batch.face;
                const int32_t source = batch.sources[t];
                for (; t < batch.TriangleCount() && batch.sources[t] == source; ++t) {
                    for (int32_t c = 0; c < 3; ++c)
                        run.corners.Push(batch.corners[t * 3 + c]);
                    run.sources.Push(source);
                }
                SplitBatch(run, leaves);
            }
            // Small leaves (each of one source) merge into a pool per face
            // and texture, split again once gathered.
            dsVECTOR<gsSM_BATCH> pools;
            for (const gsSM_BATCH& leaf : leaves) {
                const int32_t first = leaf.sources[0];
                // Large leaves and those of objects marked to stay alone become casters directly;
                // the rest wait in a pool.
                if (leaf.TriangleCount() < gsSM_SMALL_BATCH_TRIANGLES && !m_sources[first].keepAlone) {
                    gsSM_BATCH* pool = nullptr;
                    // At most one pool can match, since a new one is made only when none has the
                    // texture.
                    for (gsSM_BATCH& p : pools) {
                        if (m_sources[p.sources[0]].texture == m_sources[first].texture)
                            pool = &p;
                    }
                    if (!pool) {
                        pools.Push(gsSM_BATCH{});
                        // Taken after the push, because growing the list may move its elements.
                        pool = &pools[pools.Count() - 1];
                        pool->face = leaf.face;
                    }
                    ShadowBuilderAppend(*pool, leaf);
                    continue;
                }
                AddLeaf(record, casters, leaf, list == 1);
            }
            for (gsSM_BATCH& pool : pools) {
                dsVECTOR<gsSM_BATCH> merged;
                // A pool may have grown past the corner limit, so it goes through the same split
                // before casters are made.
                SplitBatch(pool, merged);
                for (const gsSM_BATCH& leaf : merged)
                    AddLeaf(record, casters, leaf, list == 1);
            }
        }
    }
}

// Adds a record for each static light that has none yet, then builds the casters of every record
// in the list, including those present before the call.
int32_t gsSmBuildStaticRecords(dsVECTOR<gsSM_STATIC_LIGHT*>& records, const dsVECTOR<const objLIGHT_DESC*>& lights,
                               const dsVECTOR<m3dOBJECT*>& opaqueCasters, const dsVECTOR<m3dOBJECT*>& alphaCasters,
                               const dsVECTOR<gsSM_CLUSTER>& clusters, gsSM_CACHE_BUILDER::DOMAINS_OF domainsOf,
                               void* context)
{
    for (const objLIGHT_DESC* desc : lights) {
        if (!desc || desc->kind != objLIGHTD_STATIC)
            continue;
        gsSM_LIGHT light;
        light.FromLight(*desc);
        // Also catches a light listed twice, since records added earlier in this loop are searched
        // too.
        if (gsSmFindStaticLight(records, light) >= 0)
            continue;
        auto* record = new gsSM_STATIC_LIGHT();
        record->DescribeFrom(light);
        records.Push(record);
    }
    dsVECTOR<gsSM_BUILD_SOURCE> sources;
    for (int32_t list = 0; list < 2; ++list) {
        // Opaque sources come before the alpha ones, and all records are built from this one list,
        // so each object is read only once per caster list it appears in.
        for (m3dOBJECT* object : list == 0 ? opaqueCasters : alphaCasters)
            gsSmSourcesOfObject(object, list == 1, sources);
    }
    gsSM_CACHE_BUILDER builder(sources, domainsOf, context);
    for (gsSM_STATIC_LIGHT* record : records)
        builder.Build(*record, gsSmFindCluster(clusters, record->name));
    return builder.GetOpaqueMade() + builder.GetTransholeMade();
}
