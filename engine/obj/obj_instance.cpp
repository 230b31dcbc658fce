#include "engine/obj/obj_instance.h"

#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_object.h"

namespace {
constexpr int32_t kMaxNodes = 1000000;
}

void objINSTANCE::Update(uint32_t)
{
    if (!m_dirty)
        return;
    m_dirty = false;
    struct ITEM {
        m3dOBJECT* object;
        const m3dMATR* parent;
    };
    dsVECTOR<ITEM> stack;
    if (root)
        stack.Push({root, &placement});
    for (int32_t visited = 0; !stack.IsEmpty() && visited < kMaxNodes; ++visited) {
        ITEM item = stack.Last();
        stack.Pop();
        m3dMATR::Mul(item.object->local, *item.parent, item.object->world);
        for (m3dOBJECT* c = item.object->firstChild; c; c = c->nextSibling)
            stack.Push({c, &item.object->world});
    }
}
