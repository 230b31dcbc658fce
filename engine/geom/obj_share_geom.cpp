/*
 * Packs small objects of like storage into common vertex and face buffers, and leaves each member
 * as a view of its own slice. Control starts in objShareGeometry, which collects candidates, sorts
 * them so that objects able to share lie side by side, and cuts the sorted run into groups under
 * the vertex limit. objBuildSharingObject then checks a group again, lays out the slices, copies
 * the streams and rebinds the members, in that order, because the members' own streams are the
 * source of the copy. The stream key and the storage comparison serve both the sorting and the
 * checking, so the two stages agree on what fits together. The one piece of shared state is the
 * hook pointer.
 */
#include "engine/geom/obj_share_geom.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/ds/ds_string.h"
#include "engine/geom/obj_edge.h"
#include "engine/geom/obj_export.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_render_hooks.h"
#include "engine/obj/obj_small_sort.h"

namespace {

objSHARING_OBJECT_HOOK gSharingObjectHook = nullptr;

// The format bits that decide how a stream is stored; members of one group
// must agree on them.
constexpr uint64_t kShareStorageFormat = m3dFMT_QUANT_POSITIONS | m3dFMT_QUANT_POSITIONS4 | m3dFMT_PACKED_NORMALS |
                                         m3dFMT_NORMAL_IN_POSITION | m3dFMT_SECOND_PARTS | m3dFMT_FACES32 |
                                         (0x1Full * m3dFMT_PACKED_TEXCOORD0) | (0x1Full * m3dFMT_PACKED_VEC4_SET0);
// Faces are three 16-bit indices.
constexpr int32_t kShareFaceBytes = 6;
// 16-bit part counts saturate here.
constexpr int32_t kSharePartCountLimit = 0x10000;

// The vertex count rounded up until count x stride is a multiple of 16.
int32_t ShareAlignVertices(int32_t count, int32_t stride)
{
    // Stops after 15 steps at most, since a count divisible by 16 fits whole strides of any size.
    // With 5 vertices of 12 bytes, 60, 72 and 84 fail and 96 passes, so the result is 8. The
    // product is 64-bit so that a large count cannot overflow it.
    while ((int64_t(count) * stride) % 16 != 0)
        ++count;
    return count;
}

// The face count rounded up until count x 6 is a multiple of 16.
int32_t ShareAlignFaces(int32_t count) { return (count + 7) & ~7; }

// Three-way comparison of the storage forms (see the file comment).
int ShareStorageCompare(const m3dOBJECT* a, const m3dOBJECT* b)
{
    const uint64_t fa = a->GetFormat() & kShareStorageFormat;
    const uint64_t fb = b->GetFormat() & kShareStorageFormat;
    // Different format bits settle the order here, so below this point the bits in fa hold for
    // both objects.
    if (fa != fb)
        return fa < fb ? -1 : 1;
    const m3dGEOM_DESC* da = a->GetDesc();
    const m3dGEOM_DESC* db = b->GetDesc();
    // The box frame counts only for compact positions; plain ones may differ in it and still
    // share. Values are compared exactly, because the members will be decoded with a single frame.
    if (fa & m3dFMT_QUANT_POSITIONS) {
        for (int i = 0; i < 3; ++i) {
            if (da->quant.centre[i] != db->quant.centre[i])
                return da->quant.centre[i] < db->quant.centre[i] ? -1 : 1;
        }
        for (int i = 0; i < 3; ++i) {
            if (da->quant.extent[i] != db->quant.extent[i])
                return da->quant.extent[i] < db->quant.extent[i] ? -1 : 1;
        }
    }
    for (int i = 0; i < 5; ++i)
        if ((fa & (m3dFMT_PACKED_TEXCOORD0 << i)) && da->texRange[i] != db->texRange[i])
            return da->texRange[i] < db->texRange[i] ? -1 : 1;
    return 0;
}

// Whether the object's buffers may go into a sharing object: its own plain
// streams, no buffers lent or borrowed, no interleaved or raw buffer, no
// skin streams (they are not carried over), 16-bit faces.
bool ShareBarred(const m3dOBJECT* o)
{
    const m3dGEOM_DESC* d = o->GetDesc();
    // The null test has to come first, as later terms read through d. An object that passes
    // therefore has a description, which the storage comparison relies on.
    return !d || o->GetGeometrySource() || (o->flags & (m3dOBJ_LENDS | m3dOBJ_SKIN | m3dOBJ_SKIN_ALT)) ||
           o->borrowFlags != 0 || d->interleaved || d->raw || (d->format & m3dFMT_FACES32) ||
           o->GetStream(m3dSTREAM_INDICES) || o->GetStream(m3dSTREAM_WEIGHTS);
}

// The stream kinds copied per vertex besides the positions.
void ShareVertexKinds(const m3dOBJECT* first, std::vector<int32_t>& kinds)
{
    // Looking at one object is enough, because the members of a group have equal stream keys and
    // so the same streams. The positions are left out here and put in front by the caller.
    kinds.clear();
    if (first->GetStream(m3dSTREAM_NORMALS))
        kinds.push_back(m3dSTREAM_NORMALS);
    for (int32_t i = 0; i < 5; ++i) {
        if (first->GetStream(m3dSTREAM_TEXCOORD0 + i))
            kinds.push_back(m3dSTREAM_TEXCOORD0 + i);
        if (first->GetStream(m3dSTREAM_VEC4_SET0 + i))
            kinds.push_back(m3dSTREAM_VEC4_SET0 + i);
    }
    for (int32_t j = 0; j < 3; ++j)
        if (first->GetStream(m3dSTREAM_INT_SET0 + j))
            kinds.push_back(m3dSTREAM_INT_SET0 + j);
}

// Gives up the member's render data so that it is prepared again from the
// sharing object's buffers.
void ShareReleaseDeviceBuffers(m3dOBJECT* o)
{
    // The pointer is cleared after Destroy so that nothing reaches the old render data through the
    // geometry.
    if (o->geom && o->geom->ord) {
        o->geom->ord->Destroy();
        o->geom->ord = nullptr;
    }
    m3dOBJECT::ClearRenderFlagsTree(o);
}

}   // namespace

uint64_t objShareStreamKey(const m3dOBJECT* o)
{
    if (!o || !o->GetDesc())
        return 0;
    uint64_t key = 0;
    // Positions set one of two bits, so compact and plain objects never get the same key. Plain
    // positions with normals and the first texture coordinate set give 0x1 | 0x4 | 0x40 = 0x45.
    if (o->GetStream(m3dSTREAM_POSITIONS))
        key |= (o->GetFormat() & m3dFMT_QUANT_POSITIONS) ? objSHARE_QUANT_POSITIONS : objSHARE_POSITIONS;
    if (o->GetStream(m3dSTREAM_NORMALS))
        key |= objSHARE_NORMALS;
    for (int32_t j = 0; j < 3; ++j)
        if (o->GetStream(m3dSTREAM_INT_SET0 + j))
            key |= objSHARE_COLOR0 << j;
    for (int32_t i = 0; i < 5; ++i) {
        if (o->GetStream(m3dSTREAM_TEXCOORD0 + i))
            key |= objSHARE_TEXCOORD0 << i;
        if (o->GetStream(m3dSTREAM_VEC4_SET0 + i))
            key |= objSHARE_VEC4_SET0 << i;
    }
    return key;
}

int32_t objSharePositionStride(const m3dOBJECT* o) { return o ? o->GetStreamElementSize(m3dSTREAM_POSITIONS) : 12; }

void objCollectShareCandidates(m3dOBJECT* root, const objEXPORT_OPTIONS& options,
                               dsVECTOR<objSHARE_CANDIDATE>& candidates)
{
    candidates.Clear();
    dsVECTOR<m3dOBJECT*> all;
    m3dOBJECT::CollectTree(root, all);
    const objEXPORT_FILTER filter(nullptr, objEXPORT_FILTER::DOMAIN);
    // Without a volume list the count is 0, the masks are empty, and visibility has no say in the
    // order.
    const int32_t volumes = options.split.volumes ? std::max(options.split.volumeCount, 0) : 0;
    for (m3dOBJECT* o : all) {
        if (o == root || o->faceCount <= 0 || !o->geom || filter.IsExcluded(o) || ShareBarred(o))
            continue;
        // Compression comes before the parts are fetched, so the part count tested below is the
        // one it leaves behind. It also touches objects that the next test then turns away.
        if (options.split.splitByBatch)
            objEDGE::CompressFaces(o);
        const m3dGEOM_PARTS* parts = o->GetParts();
        if (!(o->flags & m3dOBJ_NO_MATRIX) || !parts || parts->count != 1)
            continue;
        objSHARE_CANDIDATE candidate;
        candidate.streamKey = objShareStreamKey(o);
        candidate.object = o;
        candidate.mask.Resize(volumes);
        candidate.mask.ClearAll();
        for (int32_t l = 0; l < volumes; ++l) {
            const objSPLIT_VOLUME* volume = options.split.volumes[l];
            // One vertex inside is enough to set the bit. A null volume skips the loop and leaves
            // its bit clear. Points are tested as GetVertex returns them, with no transform
            // applied here.
            for (int32_t v = 0; volume && v < o->vertexCount; ++v) {
                m3dV p;
                if (o->GetVertex(v, p) && volume->Contains(p)) {
                    candidate.mask.SetBit(l);
                    break;
                }
            }
        }
        candidates.Push(candidate);
    }
}

int objCompareShareCandidates(const objSHARE_CANDIDATE& a, const objSHARE_CANDIDATE& b)
{
    // Stream key and storage form must stay the first two criteria: objShareGeometry walks the
    // sorted list once and finds its runs only if compatible objects are adjacent. The later
    // criteria merely arrange objects within a run.
    if (a.streamKey != b.streamKey)
        return a.streamKey < b.streamKey ? -1 : 1;
    const int storage = ShareStorageCompare(a.object, b.object);
    if (storage != 0)
        return storage;
    // Reading items[0] needs an object with at least one part, which collection guarantees by
    // accepting exactly one.
    const objEXPORT_ENTRY ea{a.object, a.object->GetParts()->items[0]};
    const objEXPORT_ENTRY eb{b.object, b.object->GetParts()->items[0]};
    const int order = objExportEntryOrder(ea, eb);
    if (order != 0)
        return order;
    const int mask = a.mask.Compare(b.mask);
    if (mask != 0)
        return mask < 0 ? -1 : 1;
    if (a.object->vertexCount != b.object->vertexCount)
        return a.object->vertexCount < b.object->vertexCount ? -1 : 1;
    return 0;
}

m3dOBJECT* objBuildSharingObject(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& group)
{
    if (!root || group.Count() < 2)
        return nullptr;
    // The whole group is checked before any object is altered. The first pass tests group[0]
    // itself, so the comparisons against it in later passes have a valid partner.
    for (m3dOBJECT* member : group)
        if (!member || ShareBarred(member) || !member->GetParts() || member->GetParts()->count < 1 ||
            objShareStreamKey(member) != objShareStreamKey(group[0]) || ShareStorageCompare(member, group[0]) != 0)
            return nullptr;

    // Compact positions: ordered by their box frame.
    if (group[0]->GetFormat() & m3dFMT_QUANT_POSITIONS)
        std::stable_sort(group.begin(), group.end(), [](const m3dOBJECT* a, const m3dOBJECT* b) {
            const m3dQBOX& qa = a->GetDesc()->quant;
            const m3dQBOX& qb = b->GetDesc()->quant;
            for (int i = 0; i < 3; ++i)
                if (qa.centre[i] != qb.centre[i])
                    return qa.centre[i] < qb.centre[i];
            for (int i = 0; i < 3; ++i)
                if (qa.extent[i] != qb.extent[i])
                    return qa.extent[i] < qb.extent[i];
            return false;
        });
    m3dOBJECT* first = group[0];
    const int32_t stride = objSharePositionStride(first);

    std::vector<int32_t> vertexStart(size_t(group.Count()));
    std::vector<int32_t> faceStart(size_t(group.Count()));
    int64_t vertices = 0;
    int64_t faces = 0;
    // Padding goes between members but not after the last. With 12-byte positions, members of 5
    // and 3 vertices start at 0 and 8 and total 11; with 10 and 4 faces they start at 0 and 16 and
    // total 20.
    for (int32_t m = 0; m < group.Count(); ++m) {
        vertexStart[size_t(m)] = int32_t(vertices);
        faceStart[size_t(m)] = int32_t(faces);
        vertices += group[m]->vertexCount;
        faces += group[m]->faceCount;
        if (m + 1 < group.Count()) {
            vertices = ShareAlignVertices(int32_t(vertices), stride);
            faces = ShareAlignFaces(int32_t(faces));
        }
        // The face bound keeps the byte size, 6 per face, within a signed 32-bit value. Both
        // limits are tested before the sharing object exists, so a refusal here has nothing to
        // undo.
        if (vertices > objSHARE_GROUP_VERTEX_LIMIT || faces > INT32_MAX / kShareFaceBytes)
            return nullptr;
    }

    m3dOBJECT* sharing = m3dOBJECT::Create();
    dsSTRING name;
    name.Format("sharingObj@%s", first->GetName());
    sharing->SetName(name.CStr());
    sharing->CreateGeometry();
    for (m3dOBJECT* member : group)
        ShareReleaseDeviceBuffers(member);
    m3dGEOM_DESC* desc = sharing->GetDesc();
    // Taking the first member's format and box frame is valid for the group because the check
    // above demanded equal storage forms.
    desc->format = first->GetFormat();
    desc->quant = first->GetDesc()->quant;
    // Packed sets have equal ranges across the group already. Unpacked sets may differ, and for
    // them the largest range is kept.
    for (m3dOBJECT* member : group)
        for (int i = 0; i < 5; ++i)
            desc->texRange[i] = std::max(desc->texRange[i], member->GetDesc()->texRange[i]);

    std::vector<int32_t> kinds;
    ShareVertexKinds(first, kinds);
    kinds.insert(kinds.begin(), m3dSTREAM_POSITIONS);
    for (int32_t kind : kinds) {
        sharing->ResizeStream(kind, int32_t(vertices));
        // The gaps between members stay zero (4-byte sets start as 0xFF).
        std::memset(sharing->GetStream(kind), 0, size_t(vertices) * size_t(sharing->GetStreamElementSize(kind)));
    }
    sharing->ResizeFaces(int32_t(faces));
    // A face left at zero in a gap is the triangle 0, 0, 0, which has no area.
    std::memset(sharing->GetStream(m3dSTREAM_FACES), 0, size_t(faces) * kShareFaceBytes);

    // Starts are counted in elements, so each is multiplied by the element size of the stream at
    // hand: vertex start 8 is byte 96 for 12-byte positions.
    for (int32_t m = 0; m < group.Count(); ++m) {
        m3dOBJECT* member = group[m];
        for (int32_t kind : kinds) {
            const size_t size = size_t(member->GetStreamElementSize(kind));
            const void* from = member->GetStream(kind);
            if (from && member->vertexCount > 0)
                std::memcpy(static_cast<uint8_t*>(sharing->GetStream(kind)) + size_t(vertexStart[size_t(m)]) * size,
                            from, size * size_t(member->vertexCount));
        }
        // Indices are copied unchanged and still count from the member's own first vertex. They
        // are right only together with the vertex start given to ShareVertexRange below.
        if (member->faceCount > 0)
            std::memcpy(static_cast<uint8_t*>(sharing->GetStream(m3dSTREAM_FACES)) +
                            size_t(faceStart[size_t(m)]) * kShareFaceBytes,
                        member->GetStream(m3dSTREAM_FACES), size_t(member->faceCount) * kShareFaceBytes);
    }

    m3dGEOM_PARTS* parts = sharing->NewParts();
    parts->Resize(1);
    m3dGEOM_PART& part = *parts->items[0];
    part.Assign(*first->GetParts()->items[0]);
    part.firstFace = 0;
    part.firstVertex = 0;
    // A total of 70000 is stored as 65535, so these two fields are not the true size of a large
    // sharing object.
    part.faceCount = uint16_t(faces >= kSharePartCountLimit ? 0xFFFF : faces);
    part.vertexCount = uint16_t(vertices >= kSharePartCountLimit ? 0xFFFF : vertices);

    m3dOBJECT::LinkToParent(sharing, root);
    sharing->flags |= objSHARING_OBJECT_FLAGS;
    sharing->hideFlags |= objSHARING_OBJECT_STATE;
    // At this point the hook sees filled streams, one part and a parent, but the group members are
    // not yet children of the object.
    if (gSharingObjectHook)
        gSharingObjectHook(sharing);

    for (int32_t m = 0; m < group.Count(); ++m) {
        m3dOBJECT* member = group[m];
        member->ShareVertexRange(sharing, vertexStart[size_t(m)]);
        // The offset is in faces, not bytes. The member leaves its old parent before it is linked
        // under the sharing object, so its place in the tree changes.
        member->geom->faceOffset = faceStart[size_t(m)];
        member->Unlink();
        m3dOBJECT::LinkToParent(member, sharing);
    }
    return sharing;
}

int32_t objShareGeometry(objEXPORT_CONTEXT& context, const objEXPORT_OPTIONS& options)
{
    if (!options.split.shareGeometry || !context.root)
        return 0;
    dsVECTOR<objSHARE_CANDIDATE> candidates;
    objCollectShareCandidates(context.root, options, candidates);
    // Indices are sorted in place of the candidates, which keeps the candidates and their bit
    // masks where they are and gives the comparison a collection position to break ties with.
    std::vector<int32_t> order(size_t(candidates.Count()));
    for (int32_t i = 0; i < candidates.Count(); ++i)
        order[size_t(i)] = i;
    // A total order: equal candidates keep their collection order.
    objSmallSort(order.data(), order.size(), [&candidates](int32_t a, int32_t b) {
        const int c = objCompareShareCandidates(candidates[a], candidates[b]);
        return c != 0 ? c < 0 : a < b;
    });

    int32_t built = 0;
    dsVECTOR<m3dOBJECT*> group;
    int32_t total = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const objSHARE_CANDIDATE& c = candidates[order[i]];
        const int32_t stride = objSharePositionStride(c.object);
        group.Push(c.object);
        // Pads after each member just as the builder does between members, so the running total is
        // the start the next member would get.
        total = ShareAlignVertices(total + c.object->vertexCount, stride);
        const objSHARE_CANDIDATE* next = i + 1 < order.size() ? &candidates[order[i + 1]] : nullptr;
        // A run holds one stream key and one storage form.
        const bool lastOfRun =
            !next || next->streamKey != c.streamKey || ShareStorageCompare(next->object, c.object) != 0;
        // When lastOfRun is false, next is not null, so the second term may read it. The limit is
        // 1048574: at a total of 1048560, a next object of 20 vertices would reach 1048580, so the
        // group closes and that object opens a new one.
        if (lastOfRun || total + next->object->vertexCount > objSHARE_GROUP_VERTEX_LIMIT) {
            // A group of one is left as it was. A group the builder refuses is not counted, and
            // its objects are not tried again in another grouping.
            if (group.Count() > 1 && objBuildSharingObject(context.root, group))
                ++built;
            group.Clear();
            total = 0;
        }
    }
    return built;
}

// One hook is held at a time; setting another replaces it, and it applies to sharing objects built
// from then on.
void objSetSharingObjectHook(objSHARING_OBJECT_HOOK hook) { gSharingObjectHook = hook; }
