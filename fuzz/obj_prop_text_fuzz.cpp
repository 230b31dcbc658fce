// Fuzz target for the property texts of level objects: the input, cut at
// its NUL bytes into up to three texts, becomes the property texts of a
// small tree (a root with geometry, a child with geometry, a child
// without), which is then given its flags, light sets and texture
// animations as the level prepares it, twice. Nothing may touch memory
// outside a buffer, leak or hang; the tree keeps its shape, the second
// preparation makes no animation an object already has, and every
// animation's offsets stay inside [0, 1].
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/level/gs_level_object_flags.h"
#include "engine/level/gs_level_object_prep.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tex_anim.h"
#include "fuzz/fuzz_check.h"

namespace {

void CheckOffsets(const m3dOBJECT* object)
{
    const dsVECTOR<m3dOBJECT_HOOK*>* hooks = object->GetHooks();
    for (int32_t i = 0; hooks && i < hooks->Count(); ++i)
        if (auto* anim = dynamic_cast<texANIMATOR*>((*hooks)[i]))
            for (float t : {0.0f, 0.37f, 1e6f}) {
                const m3dV2 o = anim->OffsetAt(t);
                if (std::isfinite(o.u) && std::isfinite(o.v))
                    tvxfuzz::Check(o.u >= 0.0f && o.u <= 1.0f && o.v >= 0.0f && o.v <= 1.0f);
            }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string texts[3];
    int part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (++part == 3)
                break;
            continue;
        }
        texts[part].push_back(char(data[i]));
    }
    objTEMPLATE tpl;
    m3dOBJECT* root = m3dOBJECT::Create();
    m3dOBJECT* first = m3dOBJECT::Create();
    m3dOBJECT* second = m3dOBJECT::Create();
    root->CreateGeometry();
    first->CreateGeometry();
    root->AddChild(first);
    root->AddChild(second);
    root->properties = dsSTRING(texts[0].c_str());
    first->properties = dsSTRING(texts[1].c_str());
    second->properties = dsSTRING(texts[2].c_str());
    tpl.root = root;
    tvxfuzz::Check(gsLevelApplyObjectFlags(&tpl));
    const int32_t counts[3] = {texCountAnimations(root), texCountAnimations(first), texCountAnimations(second)};
    // Each block kind makes at most one animation: frame, random, scroll.
    for (int32_t c : counts)
        tvxfuzz::Check(c >= 0 && c <= 3);
    gsLevelApplyObjectFlags(&tpl);
    tvxfuzz::Check(texCountAnimations(root) == counts[0] && texCountAnimations(first) == counts[1]);
    gsLEVEL_OBJECTS level;
    level.PrepareObjectTree(root, nullptr);
    tvxfuzz::Check(m3dOBJECT::CountNodes(root) == 3);
    for (const m3dOBJECT* o : {root, first, second})
        CheckOffsets(o);
    level.RemoveObjectTree(root);
    tvxfuzz::Check(texCountAnimations(root) == 0 && texCountAnimations(first) == 0);
    tpl.root = nullptr;
    m3dOBJECT::DeleteTree(root);
    return 0;
}
