/*
 * Renumbers a template's bones and cuts skinned parts that need too many of them. OrderBones
 * builds one old-to-new map, applies it to everything that stores an index, and on request
 * compresses the indices and runs SplitPalettes on each skin. SplitPalettes limits the palette
 * length, holes included, while objSKIN_PALETTE_SPLITTER limits the number of distinct bones. Both
 * produce a list of SUB_PART entries, which InstallSubParts turns into the node's new parts table
 * and face order. A single face above the limit is still placed, so a limit can be exceeded by a
 * sub-part of one face.
 */
#include "engine/obj/obj_bone_palette.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_order.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"

namespace {

std::atomic<objMATERIAL_CLASSIFIER> gMaterialClassifier{nullptr};

// A weight below this counts as no influence.
constexpr float kNoWeight = 1e-6f;
// Bone indices read back: a 16-bit base plus a byte at most.
constexpr int32_t kBoneValues = 0x10000 + 0x100;

// A part of the new parts table: the old part it copies and its faces in the
// order taken.
struct SUB_PART {
    // Index into the parts table being replaced; `faces` likewise holds face numbers from before
    // the rewrite.
    int32_t oldPart = 0;
    dsVECTOR<int32_t> faces;
};

bool IsSkinNode(const m3dOBJECT* o) { return o && o->HasSkinData(); }

// Replaces the node's parts and faces by the sub-parts, each a copy of its
// old part with its own run of faces; then vertex ranges and palettes.
void InstallSubParts(m3dOBJECT* node, const dsVECTOR<SUB_PART>& subParts)
{
    const m3dGEOM_PARTS* old = node->GetParts();
    // All corners are read out first, because the loop at the end overwrites the same face list in
    // a different order.
    dsVECTOR<int32_t> corners;
    for (const SUB_PART& s : subParts)
        for (int32_t f : s.faces)
            for (int32_t c = 0; c < 3; ++c)
                corners.Push(node->GetFaceVertexIndex(f, c));

    m3dGEOM_PARTS* table = new m3dGEOM_PARTS();
    table->Resize(subParts.Count());
    int32_t faceBase = 0;
    for (int32_t i = 0; i < subParts.Count(); ++i) {
        m3dGEOM_PART& part = *table->items[i];
        // The copy brings over the old part's settings, and the face run is then replaced.
        // Sub-parts lie back to back: with 10 and 6 faces, the second starts at face 10.
        part.Assign(*old->items[subParts[i].oldPart]);
        part.firstFace = uint16_t(faceBase);
        part.faceCount = uint16_t(subParts[i].faces.Count());
        faceBase += subParts[i].faces.Count();
    }
    node->SetParts(table);
    node->UnshareFaces();
    for (int32_t f = 0; f < corners.Count() / 3; ++f)
        for (int32_t c = 0; c < 3; ++c)
            node->SetFaceVertexIndex(f, c, corners[f * 3 + c]);
    // Faces have changed places, so the vertex ranges are worked out again before the palettes.
    node->UpdatePartVertexRanges();
    node->UpdatePartPalettes();
}

// The faces of a part, cut to the node's face count.
void PartFaces(const m3dOBJECT* node, const m3dGEOM_PART& part, dsVECTOR<int32_t>& out)
{
    out.Clear();
    // A part with firstFace 90 and faceCount 20 in a node of 100 faces yields 90 to 99; one that
    // starts past the end yields nothing.
    const int32_t end = std::min<int32_t>(part.firstFace + part.faceCount, node->faceCount);
    for (int32_t f = part.firstFace; f < end; ++f)
        out.Push(f);
}

int32_t PaletteSize(const dsVECTOR<int32_t>& bones)
{
    // objBonePalette sorts and thins out its argument, so it is given a copy.
    dsVECTOR<int32_t> copy = bones;
    return objBonePalette(copy).Size();
}

void InsertSorted(dsVECTOR<int32_t>& set, int32_t bone)
{
    auto at = std::lower_bound(set.begin(), set.end(), bone);
    if (at != set.end() && *at == bone)
        return;
    // Kept as an index, which stays good even if Push moves the storage. Inserting 7 into {2, 5,
    // 9} gives position 2; the push makes {2, 5, 9, 7} and the rotation {2, 5, 7, 9}.
    const int32_t position = int32_t(at - set.begin());
    set.Push(bone);
    std::rotate(set.begin() + position, set.end() - 1, set.end());
}

bool Contains(const dsVECTOR<int32_t>& set, int32_t bone) { return std::binary_search(set.begin(), set.end(), bone); }

// One sub-part of SplitPalettes: walks the waiting faces once, taking each
// whose newly covered vertices keep the palette within the limit.
void TakeSubPart(m3dOBJECT* node, const dsVECTOR<int32_t>& faces, dsVECTOR<uint8_t>& placed, int32_t limit,
                 SUB_PART& out)
{
    // With m3dOBJ_SKIN_ALT set, only slot 0 of each vertex is read for bones.
    const int32_t slots = (node->flags & m3dOBJ_SKIN_ALT) ? 1 : 4;
    dsVECTOR<int32_t> set, added, candidate;
    // Bones already gathered for the current face: seen[bone] == stamp.
    dsVECTOR<uint32_t> seen;
    seen.Resize(kBoneValues, 0u);
    uint32_t stamp = 0;
    // The vertex range covered so far. A part's bones are collected over a whole vertex range, so
    // vertices in between that no taken face uses count too.
    int32_t spanStart = 0, spanEnd = 0;   // empty while spanEnd <= spanStart
    for (int32_t k = 0; k < faces.Count(); ++k) {
        if (placed[k])
            continue;
        const int32_t f = faces[k];
        int32_t low = INT32_MAX, high = -1;
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = node->GetFaceVertexIndex(f, c);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // The start is rounded down to a multiple of four, so a lowest vertex of 7 counts from 4.
        low = std::max(low, 0) & ~3;
        const bool empty = spanEnd <= spanStart;
        const int32_t newStart = empty ? low : std::min(spanStart, low);
        const int32_t newEnd = empty ? high + 1 : std::max(spanEnd, high + 1);
        added.Clear();
        // A new stamp empties `seen` without touching its entries. They start at 0 and the first
        // stamp is 1, so none matches by accident.
        ++stamp;
        // A palette holds at least its distinct bones: once those pass the
        // limit the face cannot join (unless the sub-part is empty), and the
        // rest of a long newly covered range need not be read.
        const bool mayStop = !out.faces.IsEmpty();
        auto gather = [&](int32_t from, int32_t to) {
            for (int32_t v = from; v < to; ++v) {
                if (mayStop && set.Count() + added.Count() > limit)
                    return;
                for (int32_t s = 0; s < slots; ++s) {
                    const int32_t bone = node->GetBoneIndex(v, s);
                    if (bone >= 0 && seen[bone] != stamp && !Contains(set, bone)) {
                        seen[bone] = stamp;
                        added.Push(bone);
                    }
                }
            }
        };
        if (empty) {
            gather(newStart, newEnd);
        } else {
            // Only vertices outside the old span are read, since `set` already holds the bones of
            // the rest. With span [8, 20) and a face using vertices 5 to 22, these calls read [4,
            // 8) and [20, 23).
            gather(newStart, spanStart);
            gather(spanEnd, newEnd);
        }
        // This also catches a gather that stopped early, as it stops only once the count has
        // passed the limit.
        if (mayStop && set.Count() + added.Count() > limit)
            continue;
        // Built apart from `set`, so that a face turned away leaves the sub-part untouched.
        candidate = set;
        for (int32_t bone : added)
            candidate.Push(bone);
        std::sort(candidate.begin(), candidate.end());
        // The bone count alone is not enough, because holes take palette entries: bones 0, 1, 20
        // and 40 are four, yet their best two ranges have lengths 21 and 1, a palette of 22.
        const int32_t size = PaletteSize(candidate);
        if (size > limit && !out.faces.IsEmpty())
            continue;
        if (size > limit)
            osLogOutput("m3dOBJECT::SplitPalettes: face %d of \"%s\" alone needs a palette of %d bones, above the "
                        "limit %d: it gets a part of its own\n",
                        f, node->GetName(), size, limit);
        // `candidate` is sorted, so `set` stays fit for the binary search in Contains.
        std::swap(set, candidate);
        spanStart = newStart;
        spanEnd = newEnd;
        placed[k] = 1;
        out.faces.Push(f);
    }
}

}   // namespace

objMATERIAL_CLASSIFIER objSetMaterialClassifier(objMATERIAL_CLASSIFIER classifier)
{
    return gMaterialClassifier.exchange(classifier);
}

objMATERIAL_CLASS objMaterialClassifier(const m3dOBJECT* object, const m3dGEOM_PART* part)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the classifier in between.
    const objMATERIAL_CLASSIFIER classifier = gMaterialClassifier.load();
    return classifier ? classifier(object, part) : objMATERIAL_CLASS{};
}

void objCollectObjectsById(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& table)
{
    table.Clear();
    dsVECTOR<m3dOBJECT*> all;
    m3dOBJECT::CollectTree(root, all);
    // The table reaches up to the highest node index: indices 0, 2, 2 give three entries, with
    // entry 1 null. Negative indices get no entry.
    int32_t size = 0;
    for (m3dOBJECT* o : all)
        size = std::max(size, o->nodeIndex + 1);
    table.Resize(size);
    std::fill(table.begin(), table.end(), nullptr);
    for (m3dOBJECT* o : all)
        if (o->nodeIndex >= 0 && !table[o->nodeIndex])
            table[o->nodeIndex] = o;
}

// --- SplitPalettes -----------------------------------------------------------------------------

void m3dOBJECT::SplitPalettes()
{
    if (!HasSkinData() || faceCount <= 0 || !GetParts())
        return;
    const int32_t limit = GetPaletteLimit();
    const m3dGEOM_PARTS* parts = GetParts();
    dsVECTOR<int32_t> bones;
    bool over = false;
    // One part above the limit is enough to send the whole node through the cut; otherwise parts
    // and faces stay as they are.
    for (int32_t p = 0; p < parts->count && !over; ++p) {
        CollectBoneIndices(bones, parts->items[p]->firstVertex, parts->items[p]->vertexCount);
        over = objBonePalette(bones).Size() > limit;
    }
    if (!over)
        return;

    dsVECTOR<SUB_PART> subParts;
    dsVECTOR<int32_t> faces;
    dsVECTOR<uint8_t> placed;
    for (int32_t p = 0; p < parts->count; ++p) {
        PartFaces(this, *parts->items[p], faces);
        placed.Resize(faces.Count());
        std::fill(placed.begin(), placed.end(), uint8_t(0));
        int32_t waiting = faces.Count();
        // The body runs once even for a part without faces, which keeps its entry in the table. An
        // empty sub-part accepts the first waiting face whatever its size, so every round places
        // at least one face and the loop ends.
        do {
            SUB_PART& sub = subParts.PushDefault();
            sub.oldPart = p;
            TakeSubPart(this, faces, placed, limit, sub);
            waiting -= sub.faces.Count();
        } while (waiting > 0);
    }
    InstallSubParts(this, subParts);
}

// --- the greedy splitter ----------------------------------------------------------------------

void objSKIN_PALETTE_SPLITTER::FaceBones(const m3dOBJECT* node, int32_t face, dsVECTOR<int32_t>& out)
{
    out.Clear();
    const bool skin = (node->flags & m3dOBJ_SKIN) && node->GetStream(m3dSTREAM_WEIGHTS);
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t v = node->GetFaceVertexIndex(face, c);
        for (int32_t s = 0; s < (skin ? 4 : 1); ++s) {
            // With weights 0.6, 0.4, 0, 0 only the first two slots are read. Breaking rather than
            // skipping relies on the used slots coming first.
            if (skin && std::fabs(node->GetBoneWeight(v, s)) < kNoWeight)
                break;
            const int32_t bone = node->GetBoneIndex(v, s);
            if (bone >= 0)
                InsertSorted(out, bone);
        }
    }
}

bool objSKIN_PALETTE_SPLITTER::Split(m3dOBJECT* node)
{
    if (!node || !node->GetStream(m3dSTREAM_INDICES) || node->faceCount <= 0 || !node->GetParts())
        return false;
    const m3dGEOM_PARTS* parts = node->GetParts();
    dsVECTOR<SUB_PART> subParts;
    dsVECTOR<int32_t> faces, set;
    dsVECTOR<dsVECTOR<int32_t>> faceBones;
    dsVECTOR<uint8_t> placed;
    for (int32_t p = 0; p < parts->count; ++p) {
        PartFaces(node, *parts->items[p], faces);
        // Gathered once per part, because the search below looks at the waiting faces again for
        // every face it takes.
        faceBones.Resize(faces.Count());
        for (int32_t k = 0; k < faces.Count(); ++k)
            FaceBones(node, faces[k], faceBones[k]);
        placed.Resize(faces.Count());
        std::fill(placed.begin(), placed.end(), uint8_t(0));
        // A part without faces stays, so that later parts keep their places.
        int32_t waiting = faces.Count();
        do {
            SUB_PART& sub = subParts.PushDefault();
            sub.oldPart = p;
            set.Clear();
            for (;;) {
                int32_t best = -1, bestAdds = INT32_MAX;
                // A face that adds no bone cannot be beaten, so the search stops at the first one.
                for (int32_t k = 0; k < faces.Count() && bestAdds > 0; ++k) {
                    if (placed[k])
                        continue;
                    // With set {1, 2, 3} and limit 4, a face using {2, 3, 4} adds one bone and
                    // fits, while one using {5, 6} would make five and waits.
                    int32_t adds = 0;
                    for (int32_t bone : faceBones[k])
                        adds += Contains(set, bone) ? 0 : 1;
                    // Faces above the limit wait, except in an empty sub-part.
                    if (set.Count() + adds > m_limit && !sub.faces.IsEmpty())
                        continue;
                    if (adds < bestAdds) {
                        best = k;
                        bestAdds = adds;
                    }
                }
                // Either no face is waiting or none fits, so this sub-part is closed.
                if (best < 0)
                    break;
                // Only the first face of a sub-part can get here. The set is then empty, so
                // bestAdds is the face's full bone count, and as the smallest was picked, every
                // waiting face is above the limit.
                if (set.Count() + bestAdds > m_limit)
                    osLogOutput("objSKIN_PALETTE_SPLITTER: face %d of \"%s\" alone names %d bones, above the limit "
                                "%d: it gets a part of its own\n",
                                faces[best], node->GetName(), bestAdds, m_limit);
                for (int32_t bone : faceBones[best])
                    InsertSorted(set, bone);
                placed[best] = 1;
                sub.faces.Push(faces[best]);
                --waiting;
                // A set above the limit would turn away all further faces anyway; leaving here
                // saves a useless search.
                if (set.Count() > m_limit)
                    break;
            }
        } while (waiting > 0);
    }
    InstallSubParts(node, subParts);
    // Also true when no part was cut; the faces may still have changed order, since they are
    // stored in the order they were picked.
    return true;
}

void m3dOBJECT::SplitPalettesTree(m3dOBJECT* root, int32_t limit)
{
    objSKIN_PALETTE_SPLITTER splitter(limit);
    Walk(root, [&](m3dOBJECT* o) {
        if ((o->flags & m3dOBJ_SKIN) && o->GetStream(m3dSTREAM_INDICES))
            splitter.Split(o);
        return true;
    });
}

// --- OrderBones --------------------------------------------------------------------------------

void objTEMPLATE::OrderBones(bool splitPalettes)
{
    if (!root)
        return;
    // Comes before the loops below, which read m3dOBJ_BONE to judge and to divide the objects.
    MarkSkinBones();
    dsVECTOR<m3dOBJECT*> table;
    objCollectObjectsById(root, table);
    // Taken from the table, so an object with a negative index, or one whose index an earlier
    // object holds, is not treated as a skin here.
    dsVECTOR<m3dOBJECT*> skins;
    for (m3dOBJECT* o : table)
        if (IsSkinNode(o))
            skins.Push(o);

    // The present numbering is kept only on the splitting road, and only if the indices have no
    // holes, no bone directly follows a non-bone, and every skin has m3dFMT_BYTE_BONES. Bone,
    // bone, other, bone fails at index 3.
    bool reorder = !splitPalettes;
    bool seenEmpty = false;
    for (int32_t i = 0; i < table.Count() && !reorder; ++i) {
        const m3dOBJECT* o = table[i];
        if (!o) {
            seenEmpty = true;
            continue;
        }
        const m3dOBJECT* previous = i > 0 ? table[i - 1] : nullptr;
        reorder = seenEmpty || (previous && !(previous->flags & m3dOBJ_BONE) && (o->flags & m3dOBJ_BONE));
    }
    for (const m3dOBJECT* o : skins)
        reorder = reorder || !o->HasAnyFlag64(m3dFMT_BYTE_BONES);

    if (reorder) {
        // Slots without weight take slot 0's bone, so that they name no
        // bone the part does not really use.
        for (m3dOBJECT* o : skins) {
            // Indices are expanded before any is rewritten, and compressed again only at the end
            // when splitPalettes is set.
            o->ExpandBoneIndices();
            if ((o->flags & m3dOBJ_SKIN) && o->GetStream(m3dSTREAM_WEIGHTS))
                for (int32_t v = 0; v < o->vertexCount; ++v)
                    for (int32_t s = 1; s < 4; ++s)
                        if (std::fabs(o->GetBoneWeight(v, s)) < kNoWeight)
                            o->SetBoneIndex(v, s, o->GetBoneIndex(v, 0));
            // The bones of each part are collected over these ranges further down, so they must be
            // current by then.
            o->UpdatePartVertexRanges();
        }
        objBONE_ORDER::ORDER order;
        dsVECTOR<m3dOBJECT*> others;
        // Table positions are the old node indices, so `order` holds old indices and Optimise only
        // permutes them.
        for (int32_t i = 0; i < table.Count(); ++i) {
            if (!table[i])
                continue;
            if (table[i]->flags & m3dOBJ_BONE)
                order.Push(i);
            else
                others.Push(table[i]);
        }
        objBONE_ORDER::PARTS parts;
        for (const m3dOBJECT* o : skins) {
            const m3dGEOM_PARTS* p = o->GetParts();
            for (int32_t k = 0; p && k < p->count; ++k) {
                objBONE_PART& part = parts.PushDefault();
                o->CollectBoneIndices(part.bones, p->items[k]->firstVertex, p->items[k]->vertexCount);
            }
        }
        objBONE_ORDER::Optimise(order, parts);

        // Old index -> new: the bones in their new order, then the others.
        dsVECTOR<int32_t> oldToNew;
        // The map must cover matrix table entries beyond the last object too. Entries left at -1
        // have no new number, and `mapped` gives those indices back unchanged.
        const int32_t matrices = matrixTable ? matrixTable->GetMatrixCount() : 0;
        oldToNew.Resize(std::max(table.Count(), matrices));
        std::fill(oldToNew.begin(), oldToNew.end(), -1);
        const int32_t boneCount = order.Count();
        // If bones 0 and 3 come out as {3, 0} and objects 1 and 2 are no bones, the map is 3 to 0,
        // 0 to 1, 1 to 2 and 2 to 3. Holes in the old numbering close up.
        for (int32_t i = 0; i < boneCount; ++i)
            oldToNew[order[i]] = i;
        for (int32_t i = 0; i < others.Count(); ++i)
            oldToNew[others[i]->nodeIndex] = boneCount + i;
        auto mapped = [&](int32_t index) {
            return index >= 0 && index < oldToNew.Count() && oldToNew[index] >= 0 ? oldToNew[index] : index;
        };

        // The map is keyed by old indices, so each stored index must pass through it exactly once.
        // Node indices change only after the map is complete, as building it reads them.
        if (matrixTable)
            matrixTable->Remap(oldToNew.Data(), boneCount);
        for (m3dOBJECT* o : table)
            if (o)
                o->RemapPartCompounds(oldToNew.Data(), oldToNew.Count());
        for (m3dOBJECT* o : skins)
            o->RemapBoneIndices(oldToNew.Data(), oldToNew.Count());
        for (m3dOBJECT* o : table)
            if (o)
                o->nodeIndex = int16_t(mapped(o->nodeIndex));
        for (objLOD_ITEM& item : lodList)
            item.objIndex = uint16_t(mapped(item.objIndex));
    }

    // Runs whether or not the bones were renumbered. The cut comes last, so it measures palettes
    // on the final indices.
    if (splitPalettes)
        for (m3dOBJECT* o : skins) {
            o->CompressBoneIndices();
            o->UpdatePartPalettes();
            o->SplitPalettes();
        }
}
