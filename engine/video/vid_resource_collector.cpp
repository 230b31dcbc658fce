/*
 * Lists counted texture references; a null texture or an index outside the list is tolerated.
 */
#include "engine/video/vid_resource_collector.h"

void vidRESOURCE_COLLECTOR::Append(txmTEXTURE* texture)
{
    if (texture)
        m_textures.PushDefault().Assign(texture);
}

txmTEXTURE* vidRESOURCE_COLLECTOR::Get(int32_t index) const
{
    return index >= 0 && index < m_textures.Count() ? m_textures[index].Get() : nullptr;
}
