// The template information dump (objTEMPLATE::DumpInfo) and what it reads:
// template-space matrices and the exact collision test.
#include <atomic>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/os/dbg_debug.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

std::atomic<objEXACT_COLLISION_TEST> gExactCollisionTest{nullptr};

// Objects whose template-space matrix is the identity: skins (their
// vertices are placed by their bones) and objects taking their parent's
// matrix.
constexpr uint32_t kIdentityKinds = m3dOBJ_SKIN | m3dOBJ_PARENT_MATRIX;

// Second flag word: the bone's parts are left out of rendering.
constexpr uint32_t kExcludedFromRendering = 0x400000;

dsSTRING Properties(const m3dOBJECT* object) { return objPROP_TEXT(object->properties).FormatOneLine(); }

const char* NameOf(const m3dOBJECT* object) { return object && object->name ? object->name : ""; }

const objLOD_ITEM* LodItemOf(const objTEMPLATE& tpl, int32_t index)
{
    for (const objLOD_ITEM& item : tpl.lodList)
        if (item.objIndex == index)
            return &item;
    return nullptr;
}

void PrintNotes(const objTEMPLATE& tpl, const m3dOBJECT* object, const m3dMATR* matrix, bool exact)
{
    const char* lead = "\t//";
    const auto note = [&](const char* text) {
        dbgPrint("%s%s", lead, text);
        lead = "";
    };
    if (exact && tpl.UsesExactCollision(object, matrix))
        note(" CDT");
    const uint64_t format = object->geom && object->geom->desc ? object->geom->desc->format : 0;
    if (format & m3dFMT_QUANT_POSITIONS)
        note(" COMPR_VERT");
    if (format & m3dFMT_SECOND_PARTS)
        note(" COMPR_FACE");
    if (!*lead)
        dbgPrint("\n");
}

void PrintCompoundBone(const m3dOBJECT* object)
{
    dbgPrint("\tSC Bone: '%s'\n", NameOf(object));
    dbgPrint("\t\tID: %d\n", object->nodeIndex);
    dbgPrint("\t\tAffixes: %s\n", Properties(object).CStr());
    dbgPrint("\t\t%s\n", (object->flags64[1] & kExcludedFromRendering) ? "EXCL_RND" : "INCL_RND");
    if (const m3dGEOM_PARTS* parts = object->geom && object->geom->desc ? object->geom->desc->parts : nullptr)
        for (int32_t i = 0; i < parts->count; ++i)
            dbgPrint("\t\tSCID[%d] = %d\n", i, parts->items[i]->index);
    if (const m3dOBJECT* host = object->geom ? object->geom->source : nullptr)
        dbgPrint("\t\tHost: %s%s\n", NameOf(host), (host->flags & m3dOBJ_SKIN_ALT) ? " [SC]" : "");
}

void PrintCompoundSkin(const objTEMPLATE& tpl, m3dOBJECT* root, const m3dOBJECT* object,
                       const dsVECTOR<m3dMATR>& matrices, bool exact)
{
    dbgPrint("\tSC: '%s'\n", NameOf(object));
    dbgPrint("\t\tID: %d\n", object->nodeIndex);
    dbgPrint("\t\tAffixes: %s\n", Properties(object).CStr());
    dsVECTOR<int32_t> bones;
    object->CollectBoneIndices(bones, -1, -1);
    for (int32_t k = 0; k < bones.Count(); ++k) {
        const m3dOBJECT* bone = m3dOBJECT::FindByIndex(root, bones[k]);
        const m3dMATR* matrix = bones[k] >= 0 && bones[k] < matrices.Count() ? &matrices[bones[k]] : nullptr;
        const bool cdt = exact && bone && tpl.UsesExactCollision(bone, matrix);
        const bool noGeometry = !bone || bone->faceCount <= 0;
        dbgPrint("\t\t[%2d] %4d '%s'\t%s%s\n", k, bones[k], NameOf(bone), cdt ? "CDT " : "",
                 noGeometry ? "NOGEOM " : "");
        if (bone && !bone->HasPartInCompound(object->nodeIndex)) {
            dbgPrint("\t\t\tSCID MISMATCH! ");
            if (const m3dGEOM_PARTS* parts = bone->geom && bone->geom->desc ? bone->geom->desc->parts : nullptr)
                for (int32_t i = 0; i < parts->count; ++i)
                    dbgPrint("%d ", parts->items[i]->index);
            dbgPrint("\n");
        }
    }
}

}   // namespace

void objSetExactCollisionTest(objEXACT_COLLISION_TEST test) { gExactCollisionTest.store(test); }

bool objTEMPLATE::UsesExactCollision(const m3dOBJECT* object, const m3dMATR* matrix) const
{
    objEXACT_COLLISION_TEST test = gExactCollisionTest.load();
    return test && test(*this, object, matrix);
}

void objTEMPLATE::ComputeTemplateMatrices(dsVECTOR<m3dMATR>& out) const
{
    out.Clear();
    dsVECTOR<m3dOBJECT*> objects;
    m3dOBJECT::CollectTree(root, objects);
    int32_t count = 0;
    for (const m3dOBJECT* o : objects)
        count = o->nodeIndex >= count ? o->nodeIndex + 1 : count;
    m3dMATR identity;
    identity.SetIdentity();
    out.Resize(count, identity);
    // Pre-order: a parent's matrix is ready before its children's.
    for (const m3dOBJECT* o : objects) {
        if (o->nodeIndex < 0 || (o->flags & kIdentityKinds))
            continue;
        const m3dOBJECT* p = o->parent;
        const bool parentKnown = p && p != o && p->nodeIndex >= 0 && p->nodeIndex < count;
        if (parentKnown)
            m3dMATR::Mul(o->GetLocal(), out[p->nodeIndex], out[o->nodeIndex]);
        else
            out[o->nodeIndex] = o->GetLocal();
    }
}

void objTEMPLATE::DumpInfo()
{
    dbgPrint("-------------- TPL INFO --------------\n");
    dbgPrint("Template: %s\n", name.CStr());
    MarkSkinBones();
    const bool exact = UsesExactCollision(nullptr, nullptr);
    dsVECTOR<m3dMATR> matrices;
    ComputeTemplateMatrices(matrices);
    dsVECTOR<m3dOBJECT*> objects;
    m3dOBJECT::CollectTree(root, objects);
    for (const m3dOBJECT* object : objects) {
        const int32_t index = object->nodeIndex;
        if (const objLOD_ITEM* lod = LodItemOf(*this, index))
            dbgPrint("\t// LOD %d%s\n", lod->level, lod->persists ? " last" : "");
        const m3dMATR* matrix = index >= 0 && index < matrices.Count() ? &matrices[index] : nullptr;
        PrintNotes(*this, object, matrix, exact);
        const uint32_t kind = object->flags;
        if ((kind & m3dOBJ_BONE) && !(kind & m3dOBJ_PARTS_IN_COMPOUNDS))
            dbgPrint("\tBone: [%3d] '%s' (aff: %s)\n", index, NameOf(object), Properties(object).CStr());
        else if (kind & m3dOBJ_BONE)
            PrintCompoundBone(object);
        else if (kind & m3dOBJ_SKIN_ALT)
            PrintCompoundSkin(*this, root, object, matrices, exact);
        else if (kind & m3dOBJ_SKIN)
            dbgPrint("\tSkin: [%3d] '%s' (aff: %s)\n", index, NameOf(object), Properties(object).CStr());
        else
            dbgPrint("\tOBJ%s: [%3d] '%s' (aff: %s)\n", object->faceCount > 0 ? "" : " *NOGEOM*", index, NameOf(object),
                     Properties(object).CStr());
    }
}
