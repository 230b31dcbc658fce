// The bone mark of a template's objects.
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_bone_palette.h"
#include "engine/obj/obj_template.h"

// Clears the bone flag across the template's tree, then sets it on the objects that skins name by
// bone index. Indices outside the table or without an object are skipped.
void objTEMPLATE::MarkSkinBones()
{
    if (!root)
        return;
    dsVECTOR<m3dOBJECT*> table;
    objCollectObjectsById(root, table);
    m3dOBJECT::ClearFlagsTree(root, m3dOBJ_BONE);
    dsVECTOR<int32_t> bones;
    m3dOBJECT::Walk(root, [&](m3dOBJECT* o) {
        if (!o->HasSkinData())
            return true;
        o->CollectBoneIndices(bones, -1, -1);
        for (int32_t bone : bones)
            if (bone >= 0 && bone < table.Count() && table[bone])
                table[bone]->flags |= m3dOBJ_BONE;
        return true;
    });
}
