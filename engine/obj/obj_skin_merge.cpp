// Merged skin level-of-detail chains: the skin sources of a template (the
// objects with the property block "compound_skin_old_skmrg") become one
// merged skin per level of detail, and objects bound to themselves become
// skins (m3dOBJECT::MakeSelfSkin).
#include <algorithm>
#include <cstring>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_skin_utils.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_log_output.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr const char* kSourceBlock = "compound_skin_old_skmrg";
constexpr const char* kMergedSourceText = "compound_skin_old_skmrgd";
constexpr const char* kLodRootBlock = "lod_system_root";
constexpr const char* kMergedPrefix = "merged:";

bool HasBlock(const m3dOBJECT* o, const char* block)
{
    if (o->properties.Length() == 0)
        return false;
    objPROP_TEXT text(o->properties);
    return text.SelectBlock(block, false);
}

bool SameText(const dsSTRING& a, const dsSTRING& b)
{
    return a.Length() == b.Length() && std::memcmp(a.CStr(), b.CStr(), size_t(a.Length())) == 0;
}

struct SKIN_SOURCE {
    m3dOBJECT* object = nullptr;
    bool skinned = false;         // when the merge began
    int32_t ownLevels = 0;        // chain entries before the padding
    dsVECTOR<m3dOBJECT*> chain;   // one object per level
};

// The template's objects in ascending node index (equal indices in tree
// pre-order).
void CollectByIndex(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out)
{
    m3dOBJECT::CollectTree(root, out);
    std::stable_sort(out.begin(), out.end(),
                     [](const m3dOBJECT* a, const m3dOBJECT* b) { return a->nodeIndex < b->nodeIndex; });
}

// Gives each object of order its position as node index and moves every
// stored object index along: skin bone indices (and the part palettes made
// from them), parts' compound indices, the LOD list and the matrix table
// (newBoneCount entries); the lookup lists are built again when they were.
void RenumberObjects(objTEMPLATE& tpl, const dsVECTOR<m3dOBJECT*>& order, int32_t newBoneCount)
{
    int32_t size = tpl.matrixTable ? tpl.matrixTable->GetMatrixCount() : 0;
    for (const m3dOBJECT* o : order)
        size = std::max(size, o->nodeIndex + 1);
    dsVECTOR<int32_t> oldToNew;
    oldToNew.Resize(size);
    std::fill(oldToNew.begin(), oldToNew.end(), -1);
    for (int32_t i = 0; i < order.Count(); ++i) {
        const int32_t old = order[i]->nodeIndex;
        if (old >= 0 && oldToNew[old] < 0)
            oldToNew[old] = i;
    }
    auto mapped = [&](int32_t index) {
        return index >= 0 && index < oldToNew.Count() && oldToNew[index] >= 0 ? oldToNew[index] : index;
    };

    if (tpl.matrixTable)
        tpl.matrixTable->Remap(oldToNew.Data(), newBoneCount);
    for (m3dOBJECT* o : order) {
        o->RemapPartCompounds(oldToNew.Data(), oldToNew.Count());
        if (!o->HasSkinData())
            continue;
        const bool compressed = o->HasAnyFlag64(m3dFMT_BYTE_BONES);
        o->RemapBoneIndices(oldToNew.Data(), oldToNew.Count());
        if (compressed)
            o->CompressBoneIndices();
        o->UpdatePartPalettes();
    }
    for (int32_t i = 0; i < order.Count(); ++i)
        order[i]->nodeIndex = int16_t(i);
    for (objLOD_ITEM& item : tpl.lodList)
        item.objIndex = uint16_t(mapped(item.objIndex));
    if (tpl.matrixTable && (tpl.matrixTable->GetFlags() & objMTX_LOOKUPS))
        tpl.matrixTable->BuildLookups(tpl);
}

void Report(objSKIN_MERGE_REPORT* report, const dsSTRING& location, const dsSTRING& message)
{
    if (!report)
        return;
    report->location = location;
    report->message = message;
}

// A copy of the object that owns everything it holds; the original keeps
// its lending flag as it was (the copy borrows nothing).
m3dOBJECT* OwnCopy(m3dOBJECT* original)
{
    const uint32_t lends = original->flags & m3dOBJ_LENDS;
    m3dOBJECT* copy = original->Clone(false);
    original->flags = (original->flags & ~m3dOBJ_LENDS) | lends;
    return copy;
}

}   // namespace

void m3dOBJECT::MakeSelfSkin()
{
    flags |= m3dOBJ_SKIN;
    if (!geom || vertexCount <= 0)
        return;
    FreeStream(m3dSTREAM_WEIGHTS);
    FreeStream(m3dSTREAM_INDICES);
    ClearFormatFlags(m3dFMT_BYTE_BONES | m3dFMT_BYTE_WEIGHTS);
    SetBoneRange(0, 0);
    if (!ResizeSkinStreams(vertexCount))
        return;
    for (int32_t v = 0; v < vertexCount; ++v)
        for (int32_t s = 0; s < 4; ++s) {
            SetBoneIndex(v, s, nodeIndex);
            SetBoneWeight(v, s, s == 0 ? 1.0f : 0.0f);
        }
}

int objTEMPLATE::MergeSkinSources(objSKIN_MERGE_REPORT* report)
{
    if (!root)
        return 1;
    dsVECTOR<m3dOBJECT*> objects;
    CollectByIndex(root, objects);
    dsVECTOR<SKIN_SOURCE> sources;
    for (m3dOBJECT* o : objects) {
        if (!HasBlock(o, kSourceBlock))
            continue;
        SKIN_SOURCE& source = sources.PushDefault();
        source.object = o;
        source.skinned = o->IsSkinned();
        if (!source.skinned)
            m3dOBJECT::SetFlagsTree(o, m3dOBJ_BONE);
    }
    if (sources.Count() < 2)
        return 1;

    // Bones first: the objects below the old bone count, then the marked
    // ones, then the rest.
    const int32_t oldBoneCount = matrixTable ? matrixTable->GetMatrixCount() : 0;
    objSortObjectsForBones(objects, oldBoneCount);
    int32_t boneCount = objects.Count();
    for (int32_t i = oldBoneCount; i < objects.Count(); ++i)
        if (!(objects[i]->flags & m3dOBJ_BONE)) {
            boneCount = i;
            break;
        }
    RenumberObjects(*this, objects, boneCount);

    int32_t levels = 0;
    for (SKIN_SOURCE& source : sources) {
        source.chain.Push(source.object);
        if (HasBlock(source.object, kLodRootBlock))
            for (m3dOBJECT_ITER it(source.object); it.Next(), it.Current();)
                source.chain.Push(it.Current());
        source.ownLevels = source.chain.Count();
        levels = std::max(levels, source.chain.Count());
    }
    for (SKIN_SOURCE& source : sources)
        while (source.chain.Count() < levels)
            source.chain.Push(source.chain.Last());

    // Every level both chains have of their own holds objects of equal
    // property text; a repeated last object stands in for a level its
    // chain lacks and is not compared again.
    const SKIN_SOURCE& first = sources[0];
    for (int32_t l = 0; l < levels; ++l)
        for (int32_t m = 1; m < sources.Count(); ++m) {
            const SKIN_SOURCE& other = sources[m];
            if (l >= first.ownLevels || l >= other.ownLevels)
                continue;
            const m3dOBJECT* a = first.chain[l];
            const m3dOBJECT* b = other.chain[l];
            if (SameText(a->properties, b->properties))
                continue;
            Report(report,
                   dsStrFormat("%s (%s), %s (%s)", a->GetName(), first.object->GetName(), b->GetName(),
                               other.object->GetName()),
                   dsStrFormat("Lod objects %s (%s), %s (%s) have different affixes: %s and %s", a->GetName(),
                               first.object->GetName(), b->GetName(), other.object->GetName(), a->properties.CStr(),
                               b->properties.CStr()));
            return 0;
        }
    for (const SKIN_SOURCE& source : sources)
        for (const m3dOBJECT* o : source.chain) {
            if (o->IsSkinned() == source.skinned)
                continue;
            Report(report, dsStrFormat("%s , %s", source.object->GetName(), o->GetName()),
                   dsStrFormat("Lod object %s in %s have no skinning", o->GetName(), source.object->GetName()));
            return 0;
        }

    for (SKIN_SOURCE& source : sources)
        for (m3dOBJECT* o : source.chain)
            if (!o->IsSkinned())
                o->MakeSelfSkin();

    const int32_t treeCount = m3dOBJECT::CountNodes(root);
    dsVECTOR<m3dOBJECT*> merged;
    for (int32_t d = 0; d < levels; ++d) {
        m3dOBJECT* copy = OwnCopy(first.chain[d]);
        copy->AllocLocalMatrix().SetIdentity();
        copy->nodeIndex = int16_t(treeCount + d);
        // A skin numbered after the bones: no skin names it.
        copy->flags &= ~m3dOBJ_BONE;
        dsSTRING mergedName(kMergedPrefix);
        mergedName.Append(first.chain[d]->GetName());
        for (int32_t m = 1; m < sources.Count(); ++m) {
            m3dOBJECT* part = sources[m].chain[d];
            if (!copy->MergeObject(part))
                osLogOutput("objTEMPLATE::MergeSkinSources: the geometry of \"%s\" could not be merged into \"%s\"\n",
                            part->GetName(), mergedName.CStr());
            mergedName.AppendChar(',');
            mergedName.Append(part->GetName());
        }
        copy->SetName(mergedName.CStr());
        merged.Push(copy);
    }
    for (int32_t d = 1; d < merged.Count(); ++d) {
        m3dOBJECT::LinkToParent(merged[d], merged[0]);
        merged[d]->AllocLocalMatrix().SetIdentity();
    }

    // The sources' sections outlive the clearing below through these handles.
    dsVECTOR<psSECTION> sections;
    for (const SKIN_SOURCE& source : sources)
        sections.Push(source.object->params);
    for (const SKIN_SOURCE& source : sources)
        m3dOBJECT::Walk(source.object, [&](m3dOBJECT* o) {
            const dsSTRING kept(o->GetName());
            o->ClearContents();
            o->SetName(kept.Length() ? kept.CStr() : nullptr);
            if (!source.skinned)
                o->properties = dsSTRING(kMergedSourceText);
            return true;
        });

    // The template's root has no parent: the merged skin then goes under
    // the first source itself, which stays in the tree as a bare node.
    m3dOBJECT* parent = first.object->parent ? first.object->parent : first.object;
    m3dOBJECT::LinkToParent(merged[0], parent);
    // Every source's section stays reachable, the first source's consulted
    // first (the last linked is searched first).
    psSECTION params;
    params.Create();
    for (int32_t i = sections.Count() - 1; i >= 0; --i)
        params.LinkSection(sections[i]);
    merged[0]->params = params;

    if (matrixTable)
        matrixTable->SetCount(boneCount);
    else
        ReplaceMatrixTable(boneCount, 0);
    return 1;
}
