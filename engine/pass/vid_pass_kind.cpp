/*
 * Answers a kind's name, cache and record-size queries by looking its index up in the registry on
 * each call, so the object stores only the index and its ABI. Construction puts the common block
 * into the define table, and derived constructors then add entries below it. The screen-quad half
 * gives fixed answers that ignore object, block and record; only the quad choice changes its
 * streams.
 */
#include "engine/pass/vid_pass_kind.h"

#include "engine/pass/vid_pass_common.h"
#include "engine/video/vid_driver_interface.h"

vidPASS_KIND::vidPASS_KIND(int32_t index, const vidPASS_ABI& abi) : m_index(index), m_abi(abi)
{
    vidPassRegisterCommonDefines(Defines(), index);
}

const char* vidPASS_KIND::GetName() const
{
    const vidPASS_IDENTITY* identity = vidGetPassIdentity(m_index);
    // An index without an identity yields an empty string, not null, so the result can be used as
    // text unchecked.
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
    // The upper bound is exclusive: an index equal to vidPASS_COMMON_FIRST is refused, as it would
    // land in the block the constructor registered.
    if (index < 0 || index >= vidPASS_COMMON_FIRST)
        return false;
    return vidRegisterPassDefine(Defines(), index, name, stages);
}

// --- vidPASS_SCREEN_KIND ---------------------------------------------------------------------

void vidPASS_SCREEN_KIND::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const { flags = 0; }

void vidPASS_SCREEN_KIND::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                        const vidPASS_PLATFORM&, const void*) const
{
    // Both words are assigned, not or-ed, so streams already in the caller's mask are dropped.
    streams.words[0] = m_quad == vidSCREEN_QUAD::POSITIONS_TEXCOORDS ? 0x1 : 0x0;
    streams.words[1] = 0x10;
}

void vidPASS_SCREEN_KIND::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                        const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_SCREEN_KIND::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                               const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                               const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                               const void* record) const
{
    // The call is virtual and reaches the derived kind's own SetConstants.
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_SCREEN_KIND::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                               const void*) const
{
}

void vidPASS_SCREEN_KIND::SetScreenStates(vidRENDER_STATE& state)
{
    // Blending and the remaining states keep the caller's values.
    state.zWrite = 0;
    state.zTest = 0;
    state.cull = 0;
}
