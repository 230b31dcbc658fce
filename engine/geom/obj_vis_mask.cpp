/*
 * Marks which split volumes each face touches, lends a neighbour's mask to faces that touch none,
 * and cuts oversized geometry into smaller objects. The two halves are independent and keep no
 * state between calls. In the first, ComputeVisibilityMasks validates the indices and may then run
 * ReassignNullMasks, which relies on that check. In the second, SubdivideObjects copies an
 * object's part into an accumulator and hands it to SubdivideFaces, which peels off one compact
 * group of faces per pass and has objEDGE::SubdivideMesh turn each group into objects.
 */
#include "engine/geom/obj_vis_mask.h"

#include <algorithm>
#include <vector>

#include "engine/colgeom/cgm_pass_timer.h"
#include "engine/geom/obj_edge.h"
#include "engine/geom/obj_geom_accum.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/dbg_debug.h"

namespace {

// The unnormalised directions along which null faces look for a neighbour.
constexpr m3dV kVisMaskSweeps[4] = {{1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, -1}};
// Farther than any neighbour a null face takes.
constexpr float kVisMaskFarDistance = 2000000.0f;

bool VisMaskIsNull(const dsBIT_ARRAY& mask)
{
    // A mask without words counts as null, so with no volumes there is nothing to lend or borrow.
    for (int i = 0; i < mask.GetWordCount(); ++i)
        if (*mask.GetWord(i) != 0)
            return false;
    return true;
}

float VisMaskDot(const m3dV& a, const m3dV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float VisMaskDistance(const m3dV& a, const m3dV& b)
{
    const m3dV d = {a.x - b.x, a.y - b.y, a.z - b.z};
    return d.Length();
}

// The x + y + z of the per-axis maximum of the face's corners.
float SubdivFaceKey(const objGEOM_ACCUM& a, int32_t face)
{
    const m3dV& p0 = a.positions[a.indices[3 * face]];
    const m3dV& p1 = a.positions[a.indices[3 * face + 1]];
    const m3dV& p2 = a.positions[a.indices[3 * face + 2]];
    // The maxima may come from different corners: (0,0,0), (2,0,1), (1,3,0) give 2 + 3 + 1 = 6.
    // Sorting by this key starts a group at the low corner of the geometry and grows it outwards.
    return std::max({p0.x, p1.x, p2.x}) + std::max({p0.y, p1.y, p2.y}) + std::max({p0.z, p1.z, p2.z});
}

float SubdivLargestExtent(const m3dBOX& box)
{
    return std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
}

}   // namespace

bool ComputeVisibilityMasks(const m3dV* positions, int32_t vertexCount, const int32_t* indices, int32_t faceCount,
                            const objSPLIT_VOLUME* const* volumes, int32_t volumeCount, bool mergeGroups,
                            dsVECTOR<dsBIT_ARRAY>& masks, cgmPASS_TIMER* nullMaskTimer)
{
    masks.Clear();
    faceCount = std::max(faceCount, 0);
    volumeCount = volumes ? std::max(volumeCount, 0) : 0;
    // All indices are checked before masks is sized, so a failure leaves it empty and the loops
    // below can index positions freely.
    for (int32_t i = 0; i < 3 * faceCount; ++i)
        if (indices[i] < 0 || indices[i] >= vertexCount)
            return false;

    masks.Resize(faceCount, dsBIT_ARRAY(volumeCount));
    for (int32_t v = 0; v < volumeCount; ++v) {
        const objSPLIT_VOLUME* volume = volumes[v];
        // A null volume still uses up its bit number, which keeps bit v tied to volumes[v].
        if (!volume)
            continue;
        for (int32_t f = 0; f < faceCount; ++f)
            for (int32_t c = 0; c < 3; ++c)
                if (volume->Contains(positions[indices[3 * f + c]])) {
                    masks[f].SetBit(v);
                    break;
                }
    }
    if (mergeGroups)
        ReassignNullMasks(positions, masks, indices, nullMaskTimer);
    return true;
}

void ReassignNullMasks(const m3dV* positions, dsVECTOR<dsBIT_ARRAY>& masks, const int32_t* indices,
                       cgmPASS_TIMER* nullMaskTimer)
{
    const int32_t faceCount = masks.Count();
    // Face numbers by ascending mask: the null masks come first.
    std::vector<int32_t> order(static_cast<size_t>(faceCount));
    for (int32_t f = 0; f < faceCount; ++f)
        order[size_t(f)] = f;
    // This relies on Compare ranking a mask without bits lowest; the count below stops at the
    // first mask that has one.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return masks[a].Compare(masks[b]) < 0; });
    int32_t nullCount = 0;
    while (nullCount < faceCount && VisMaskIsNull(masks[order[size_t(nullCount)]]))
        ++nullCount;
    // With no null mask there is nothing to fill, and with only null masks there is no donor.
    // Returning before the timer starts keeps these cases out of the timing.
    if (nullCount == 0 || nullCount == faceCount)
        return;

    cgmSCOPED_PASS_TIMER timer(nullMaskTimer);
    std::vector<m3dV> centroids(static_cast<size_t>(faceCount));
    for (int32_t f = 0; f < faceCount; ++f) {
        const m3dV& a = positions[indices[3 * f]];
        const m3dV& b = positions[indices[3 * f + 1]];
        const m3dV& c = positions[indices[3 * f + 2]];
        const float third = 0.33333334f;
        centroids[size_t(f)] = {(a.x + b.x + c.x) * third, (a.y + b.y + c.y) * third, (a.z + b.z + c.z) * third};
    }

    // Per direction, the non-null faces by ascending projection.
    const int32_t candidateCount = faceCount - nullCount;
    std::vector<int32_t> sweeps[4];
    for (int32_t d = 0; d < 4; ++d) {
        sweeps[d].assign(order.begin() + nullCount, order.end());
        const m3dV& dir = kVisMaskSweeps[d];
        // Only projections on the same direction are compared, so its length does not matter. No
        // direction has a y part, so height counts only in the distance test further down.
        std::stable_sort(sweeps[d].begin(), sweeps[d].end(), [&](int32_t a, int32_t b) {
            return VisMaskDot(centroids[size_t(a)], dir) < VisMaskDot(centroids[size_t(b)], dir);
        });
    }

    // Donors come from the faces that had a bit at the start, never from a face filled here, so
    // the result does not depend on the order of this loop.
    for (int32_t n = 0; n < nullCount; ++n) {
        const int32_t face = order[size_t(n)];
        const m3dV& centre = centroids[size_t(face)];
        float best = kVisMaskFarDistance;
        int32_t chosen = -1;
        for (int32_t d = 0; d < 4; ++d) {
            const std::vector<int32_t>& list = sweeps[d];
            const m3dV& dir = kVisMaskSweeps[d];
            const float projection = VisMaskDot(centre, dir);
            int32_t mid = 0;
            int32_t hi = candidateCount - 1;
            // With one or two candidates, mid and hi already cover the whole list; a single one is
            // measured twice, harmlessly.
            if (candidateCount >= 3) {
                int32_t lo = 0;
                // Bisects until mid and hi are adjacent entries around the projection. For sorted
                // projections 0, 10, 20, 30, 40 and a face at 12, the first step gives the bracket
                // 0..2 and the second 1..2, so the entries at 10 and 20 are measured. A projection
                // beyond either end yields the two entries at that end.
                for (;;) {
                    mid = (lo + hi) / 2;
                    if (projection < VisMaskDot(centroids[size_t(list[size_t(mid)])], dir)) {
                        hi = mid;
                        mid = lo;
                    }
                    if (hi - mid <= 1)
                        break;
                    lo = mid;
                }
            }
            // Two probes in each of four directions make at most eight distance tests per null
            // face, instead of one per candidate. The strict comparison lets the first one found
            // win a tie.
            for (const int32_t candidate : {list[size_t(mid)], list[size_t(hi)]}) {
                const float distance = VisMaskDistance(centre, centroids[size_t(candidate)]);
                if (distance < best) {
                    best = distance;
                    chosen = candidate;
                }
            }
        }
        if (chosen >= 0)
            masks[face] = masks[chosen];
    }
}

bool SubdivideFaces(dsVECTOR<int32_t>& faceList, const objGEOM_ACCUM& accumulator, dsVECTOR<m3dOBJECT*>& outObjects,
                    float sizeLimit)
{
    const int32_t faceCount = accumulator.indices.Count() / 3;
    const int32_t vertexCount = accumulator.positions.Count();
    // The whole list is checked before any group is built, so a bad index fails with nothing
    // appended.
    for (const int32_t face : faceList) {
        if (face < 0 || face >= faceCount)
            return false;
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = accumulator.indices[3 * face + c];
            if (v < 0 || v >= vertexCount)
                return false;
        }
    }

    std::vector<std::pair<float, int32_t>> keyed;
    dsVECTOR<int32_t> taken;
    dsVECTOR<int32_t> putBack;
    objGEOM_ACCUM group;
    // Each pass removes at least one face from faceList, which is what ends the loop.
    while (faceList.Count() > 0) {
        keyed.clear();
        for (const int32_t face : faceList)
            keyed.push_back({SubdivFaceKey(accumulator, face), face});
        const auto byKey = [](const std::pair<float, int32_t>& a, const std::pair<float, int32_t>& b) {
            return a.first < b.first;
        };
        // Faces put back keep their key order, so later passes normally find the list sorted
        // already.
        if (!std::is_sorted(keyed.begin(), keyed.end(), byKey))
            std::stable_sort(keyed.begin(), keyed.end(), byKey);

        m3dBOX box;
        box.Reset();
        taken.Clear();
        putBack.Clear();
        for (const auto& entry : keyed) {
            const int32_t face = entry.second;
            m3dBOX grown = box;
            for (int32_t c = 0; c < 3; ++c)
                grown.AddPoint(accumulator.positions[accumulator.indices[3 * face + c]]);
            // Greedy: a face that would overgrow the box is put back, but later faces are still
            // tried. With a limit of 10 and flat faces spanning x 0-4, 5-9 and 12-16, the first
            // two share a box 9 wide and the third waits for the next pass. An oversized face met
            // while the box is empty is put back too, so it cannot seed a group.
            if (sizeLimit > 0.0f && SubdivLargestExtent(grown) > sizeLimit) {
                putBack.Push(face);
            } else {
                box = grown;
                taken.Push(face);
            }
        }
        // Nothing was taken, so each remaining face exceeds the limit by itself. They all go out
        // as one group; otherwise the same list would come round forever.
        if (taken.Count() == 0) {
            std::swap(taken, putBack);
            putBack.Clear();
        }
        // The leftovers become the next pass's input before the group is built, so after a failure
        // below faceList no longer holds the failed group.
        std::swap(faceList, putBack);

        if (!accumulator.CopyFaces(taken, group))
            return false;
        for (int32_t& tag : group.faceTags)
            tag = 0;
        if (!objEDGE::SubdivideMesh(group, outObjects))
            return false;
    }
    return true;
}

int32_t SubdivideObjects(dsVECTOR<m3dOBJECT*>& objects, int32_t first, float sizeLimit)
{
    dsVECTOR<m3dOBJECT*> made;
    dsVECTOR<m3dOBJECT*> replaced;
    dsVECTOR<m3dOBJECT*> pieces;
    dsVECTOR<int32_t> faces;
    objGEOM_ACCUM accumulator;
    int32_t i = std::max(first, 0);
    while (i < objects.Count()) {
        m3dOBJECT* object = objects[i];
        m3dGEOM_PARTS* parts = object ? object->GetParts() : nullptr;
        // Only the first material part is cut: an object with faces outside
        // it would lose them, so it stays whole.
        if (!object || object->vertexCount <= 0 || object->faceCount <= 0 || !parts || parts->count != 1 ||
            parts->items[0]->faceCount != object->faceCount) {
            ++i;
            continue;
        }
        m3dBOX box;
        box.Reset();
        for (int32_t v = 0; v < object->vertexCount; ++v) {
            m3dV p;
            object->GetVertex(v, p);
            box.AddPoint(p);
        }
        if (SubdivLargestExtent(box) <= sizeLimit) {
            ++i;
            continue;
        }

        // The first material part, cut into pieces; an object that cannot
        // be cut stays whole.
        accumulator.Clear();
        pieces.Clear();
        bool cut = accumulator.AppendPart(object, *parts->items[0], 0);
        if (cut) {
            faces.Clear();
            for (int32_t f = 0; f < accumulator.FaceCount(); ++f)
                faces.Push(f);
            cut = SubdivideFaces(faces, accumulator, pieces, sizeLimit);
        }
        accumulator.Clear();
        // SubdivideFaces may have appended pieces of earlier groups before failing. They are
        // destroyed here, as the whole object stays in the list and would otherwise be there
        // twice.
        if (!cut) {
            for (m3dOBJECT* piece : pieces)
                m3dOBJECT::Destroy(piece);
            ++i;
            continue;
        }
        // Pieces wait in made until the scan is over. One holding an oversized face is still above
        // the limit and, if pushed now, could be cut again without end.
        for (m3dOBJECT* piece : pieces)
            made.Push(piece);
        replaced.Push(object);
        // The last object fills the gap and i stays put, so the moved object is examined next.
        // This changes the order of the list.
        objects[i] = objects.Last();
        objects.Pop();
    }
    if (replaced.Count() == 0)
        return 0;

    dbgPrint("[DBG] SUBD %d -> %d\n", int(replaced.Count()), int(made.Count()));
    for (m3dOBJECT* piece : made)
        objects.Push(piece);
    for (int32_t r = replaced.Count() - 1; r >= 0; --r)
        m3dOBJECT::Destroy(replaced[r]);
    return replaced.Count();
}
