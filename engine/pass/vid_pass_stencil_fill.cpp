// vidPASS_STENCIL_FILL: the record's slots, the key, render state and
// streams of a stencil-marking draw.
#include "engine/pass/vid_pass_stencil_fill.h"

#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_driver_interface.h"

namespace {

using STENCIL_FILL_OPS = vidPASS_RECORD_OPS<vidPASS_STENCIL_FILL_PARAMS>;

// The pass loads no constants and binds no texture.
const vidPASS_ABI kStencilFillAbi = {};

}   // namespace

// The empty table matches the empty SetConstants. No define of the pass's own is registered
// either, so its variants differ only by what the common rules add.
vidPASS_STENCIL_FILL::vidPASS_STENCIL_FILL() : vidPASS_KIND(vidPASS_INDEX_STENCIL_FILL, kStencilFillAbi) {}

vidPASS* vidGetPassStencilFill()
{
    // Built once, on the first call, even when threads race for it; callers share the object and
    // must not delete it.
    static vidPASS_STENCIL_FILL pass;
    return &pass;
}

// A record is still made although its byte is never read, and it must go back through
// DestroyParams.
void* vidPASS_STENCIL_FILL::CreateParams() const { return STENCIL_FILL_OPS::Create(); }

// Succeeds even for a null record, unlike the passes whose records hold data.
bool vidPASS_STENCIL_FILL::ReadParams(void*, const psSECTION&, objPROP_TEXT*, const char*) const { return true; }

bool vidPASS_STENCIL_FILL::WriteParams(psSECTION&, const void*) const { return true; }

void vidPASS_STENCIL_FILL::CopyParams(void*, const void*) const {}

// 1 means equal. The arguments are never looked at, so null pointers compare equal as well.
int32_t vidPASS_STENCIL_FILL::CompareParams(const void*, const void*) const { return 1; }

void vidPASS_STENCIL_FILL::CollectResources(vidRESOURCE_COLLECTOR&, const void*) const {}

void vidPASS_STENCIL_FILL::DestroyParams(void* record) const { STENCIL_FILL_OPS::Destroy(record); }

void vidPASS_STENCIL_FILL::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const { flags = 0; }

void vidPASS_STENCIL_FILL::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                         const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_STENCIL_FILL::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                         const vidPASS_PLATFORM&, const void*) const
{
    // Both words are assigned, not merged, so bits the caller left in the mask are cleared and
    // only bit 0 of the first word remains.
    streams.words[0] = 0x1;
    streams.words[1] = 0x0;
}

void vidPASS_STENCIL_FILL::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                          const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                          const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                          const void* record, uint8_t renderFlags) const
{
    // Must run before ApplyCommonRules, which takes the mask filled here; the other way round,
    // this assignment would wipe out any stream the rules had added.
    GetStreamMask(streams, block, object, platform, record);
    // With colour, alpha and depth writes off, the draw leaves the image and the depth buffer as
    // they were, and the depth test still decides which pixels pass. No stencil field is set here,
    // as that state belongs to the caller.
    state.zWrite = 0;
    state.zTest = 1;
    state.colorWrite = 0;
    state.writeAlpha = 0;
    state.cull = 0;
    state.platformShaderFlag = 1;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
}

void vidPASS_STENCIL_FILL::SetConstants(vidDRIVER_INTERFACE&, const m3dOBJECT*, const vidSHADER_KEY&,
                                        const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                        const void*) const
{
}

void vidPASS_STENCIL_FILL::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                                const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                                const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                                const void* record) const
{
    // Forwards to SetConstants, so a constant added there would reach instanced draws too.
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_STENCIL_FILL::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                                const void*) const
{
}
