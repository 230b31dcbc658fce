// The face compression pass of a template over a subtree, and the hook
// through which geometry processing compresses one object's faces.
#include "engine/obj/obj_compress_faces.h"

#include <cstdint>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

// Compresses the faces of a subtree's objects, leaving out those that exact collision uses and the
// compounds that hold their parts. The template's pass indexes the tree by nodeIndex, walks the
// subtree once to mark those compounds, then walks it again and hands the remaining objects to
// m3dOBJECT::CompressFaces. That method forwards to the process-wide pointer below, which starts
// null, so until objSetFaceCompressor installs a function the pass compresses nothing.
objFACE_COMPRESSOR gFaceCompressor = nullptr;

// The objects of a tree by node index (the first of an index wins).
void CollectFaceObjectsByIndex(m3dOBJECT* root, dsVECTOR<m3dOBJECT*>& out)
{
    dsVECTOR<m3dOBJECT*> all;
    m3dOBJECT::CollectTree(root, all);
    // One more than the highest nodeIndex: indices 0, 2 and 5 give size 6, with slots 1, 3 and 4
    // left null, so readers must test the entry as well as the range.
    int32_t size = 0;
    for (const m3dOBJECT* o : all)
        if (o->nodeIndex + 1 > size)
            size = o->nodeIndex + 1;
    out.Clear();
    out.Resize(size);
    for (m3dOBJECT* o : all)
        if (o->nodeIndex >= 0 && !out[o->nodeIndex])
            out[o->nodeIndex] = o;
}

}   // namespace

// Returns the replaced hook so that a caller can put it back; null turns compression off.
objFACE_COMPRESSOR objSetFaceCompressor(objFACE_COMPRESSOR compressor)
{
    objFACE_COMPRESSOR previous = gFaceCompressor;
    gFaceCompressor = compressor;
    return previous;
}

void m3dOBJECT::CompressFaces()
{
    if (gFaceCompressor)
        gFaceCompressor(this);
}

void objTEMPLATE::CompressFaces(m3dOBJECT* start)
{
    const bool exact = UsesExactCollision(nullptr, nullptr);
    if (!start || name.Contains("grass") || affixes.Contains("export_no_face_compression"))
        return;
    dsVECTOR<m3dOBJECT*> byIndex;
    // Indexed from the root when there is one, because a part's index may name an object outside
    // the subtree at start.
    CollectFaceObjectsByIndex(root ? root : start, byIndex);
    dsVECTOR<m3dMATR> matrices;
    if (exact)
        ComputeTemplateMatrices(matrices);
    auto usedByCollision = [&](const m3dOBJECT* o) {
        if (!exact)
            return false;
        const m3dMATR* matrix =
            o->nodeIndex >= 0 && o->nodeIndex < matrices.Count() ? &matrices[o->nodeIndex] : nullptr;
        return UsesExactCollision(o, matrix);
    };

    // Compounds holding parts of objects the collision data uses keep their
    // faces (1); other compounds met below are entered with 0.
    dsHASH_MAP<const m3dOBJECT*, uint8_t> protectedCompounds;
    // This walk must finish before the next one, since a compound can be visited before the object
    // whose parts mark it.
    m3dOBJECT::Walk(start, [&](m3dOBJECT* o) {
        if (!(o->flags & m3dOBJ_PARTS_IN_COMPOUNDS) || !usedByCollision(o))
            return true;
        if (const m3dGEOM_PARTS* parts = o->GetParts())
            for (int32_t i = 0; i < parts->count; ++i) {
                const m3dGEOM_PART* part = parts->items[i];
                if (part && part->index >= 0 && part->index < byIndex.Count() && byIndex[part->index])
                    protectedCompounds.Insert(byIndex[part->index], 1);
            }
        return true;
    });

    m3dOBJECT::Walk(start, [&](m3dOBJECT* o) {
        if (usedByCollision(o))
            return true;
        if (o->flags & m3dOBJ_SKIN_ALT) {
            const uint8_t* keep = protectedCompounds.FindValue(o);
            // Only a stored 1 skips the object; a missing or 0 entry goes on to the property
            // tests.
            if (!keep)
                protectedCompounds.Insert(o, 0);
            else if (*keep == 1)
                return true;
        }
        if (!dsTestNameAgainstString(o->properties, "domain", false) &&
            !dsTestNameAgainstString(o->properties, "anim_object_billboard", false))
            o->CompressFaces();
        return true;
    });
}
