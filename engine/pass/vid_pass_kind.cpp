#include "engine/pass/vid_pass_kind.h"

#include "engine/pass/vid_pass_common.h"

vidPASS_KIND::vidPASS_KIND(int32_t index, const vidPASS_ABI& abi) : m_index(index), m_abi(abi)
{
    vidPassRegisterCommonDefines(Defines(), index);
}

const char* vidPASS_KIND::GetName() const
{
    const vidPASS_IDENTITY* identity = vidGetPassIdentity(m_index);
    return identity ? identity->name : "";
}

bool vidPASS_KIND::UsesCommonCache() const
{
    const vidPASS_IDENTITY* identity = vidGetPassIdentity(m_index);
    return identity && identity->commonCache;
}

uint32_t vidPASS_KIND::GetParamsSize() const
{
    const vidPASS_IDENTITY* identity = vidGetPassIdentity(m_index);
    return identity ? identity->paramsSize : 0;
}

bool vidPASS_KIND::RegisterOwnDefine(int32_t index, const char* name, int32_t stages)
{
    if (index < 0 || index >= vidPASS_COMMON_FIRST)
        return false;
    return vidRegisterPassDefine(Defines(), index, name, stages);
}
