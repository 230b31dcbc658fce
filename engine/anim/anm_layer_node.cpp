// The layer node and the node-finish step.
#include "engine/anim/anm_layer_node.h"

#include <algorithm>
#include <new>

#include "engine/obj/m3d_object.h"

animLAYER_BLEND_NODE::animLAYER_BLEND_NODE(int32_t argument, const animLAYER_NODES& nodes, objBODY_PART& layer)
    : m_argument(argument), m_nodes(nodes), m_layer(layer)
{
    m_slots.Resize(animLAYER_SLOTS);
}

void animLAYER_BLEND_NODE::GetTransform(const animPASS_CONTEXT& context, m3dXFORM& out) const
{
    if (!context.object)
        return;
    const int32_t channel = context.object->nodeId;
    if (channel >= 0 && channel < animLAYER_SLOTS)
        out = m_slots[channel];
}

animLAYER_BLEND_NODE* animCreateLayerNode(int32_t argument, const animLAYER_NODES& nodes, objBODY_PART& layer)
{
    return new (std::nothrow) animLAYER_BLEND_NODE(argument, nodes, layer);
}

bool animNodeFinish(m3dOBJECT& object, const m3dXFORM& record)
{
    if (record.Has(m3dXFORM_VIS))
        object.SetOpacity(uint8_t(std::clamp(record.weight, 0.0f, 1.0f) * 255.0f + 0.5f));
    object.flags &= ~animOBJ_SUBTREE_DONE;
    const bool skinned = (object.flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT | m3dOBJ_LENDS)) != 0 &&
                         (object.flags & m3dOBJ_PARENT_MATRIX) == 0;
    if (record.Has(m3dXFORM_DEFAULT) || (object.flags & animOBJ_NO_LAYERS) || skinned) {
        object.flags |= animOBJ_SUBTREE_DONE;
        return true;
    }
    return false;
}
