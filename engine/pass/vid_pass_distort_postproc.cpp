// vidPASS_DISTORT_POSTPROC: the define table, the record's slots, the shader
// key and the constants of the screen-distortion draw.
#include "engine/pass/vid_pass_distort_postproc.h"

#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_platform.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using DISTORT_POSTPROC_OPS = vidPASS_RECORD_OPS<vidPASS_DISTORT_POSTPROC_PARAMS>;

// The register is named once for two uses: kDistortConstants declares it as "texel" and
// SetConstants loads it, so a change here keeps the declaration and the load on the same register.
constexpr uint32_t kDistortTexelRegister = 20;
constexpr uint32_t kDistortBufferSampler = vidDISTORT_SAMPLER_MAP;
constexpr uint32_t kDistortFrameSampler = vidDISTORT_SAMPLER_FRAME;
constexpr uint32_t kDistortEdgesSampler = vidDISTORT_SAMPLER_EDGES;
// Anisotropy off, point mip filtering.
constexpr uint32_t kDistortSamplingFlags = 3;
constexpr int8_t kDistortPs3Value1 = 8;

const vidPASS_ABI_CONSTANT kDistortConstants[] = {{vidDEFINE_VERTEX, kDistortTexelRegister, 1, "texel"}};
const vidPASS_ABI_SAMPLER kDistortSamplers[] = {
    {kDistortBufferSampler, "distort"}, {kDistortFrameSampler, "frame"}, {kDistortEdgesSampler, "part_edges"}};
// The counts 1 and 3 are literals, so a row added to either table above needs its count raised
// here as well.
const vidPASS_ABI kDistortAbi = {kDistortConstants, 1, kDistortSamplers, 3};

// Gives the untyped record its type. It dereferences at once, so callers test the pointer for null
// first.
const vidPASS_DISTORT_POSTPROC_PARAMS& DistortRecord(const void* record)
{
    return *static_cast<const vidPASS_DISTORT_POSTPROC_PARAMS*>(record);
}

}   // namespace

vidPASS_DISTORT_POSTPROC::vidPASS_DISTORT_POSTPROC()
    : vidPASS_SCREEN_KIND(vidPASS_INDEX_DISTORT_POSTPROC, kDistortAbi, vidSCREEN_QUAD::POSITIONS_TEXCOORDS)
{
    // The edge blur is defined for both shader stages, the buffer view for the pixel stage alone.
    // The numbers registered here are the ones BuildShaderKey sets in the key.
    RegisterOwnDefine(vidDISTORT_POSTPROC_DEF_BLUR_PART_EDGES, "DISTORTION_BLUR_PART_EDGES",
                      vidDEFINE_VERTEX | vidDEFINE_PIXEL);
    RegisterOwnDefine(vidDISTORT_POSTPROC_DEF_SHOW_BUFFER, "DISTORTION_SHOW_BUFFER", vidDEFINE_PIXEL);
}

vidPASS* vidGetPassDistortPost()
{
    // A function-local static is constructed once even when several threads make the first call
    // together. The caller gets a pointer to static storage and must not delete it.
    static vidPASS_DISTORT_POSTPROC pass;
    return &pass;
}

void vidPASS_DISTORT_POSTPROC::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                              const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                              const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                              const void* record, uint8_t renderFlags) const
{
    // The stream mask is filled first because ApplyCommonRules takes it further down.
    GetStreamMask(streams, block, object, platform, record);
    SetScreenStates(state);
    // Set after SetScreenStates, so that nothing that call writes to the state can replace the
    // value.
    if (platform.id == vidPLATFORM_PS3)
        state.platformValue1 = kDistortPs3Value1;
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);
    // Without a record the draw still has its streams, screen states and common defines; just the
    // two optional variants stay off.
    if (!record)
        return;
    const vidPASS_DISTORT_POSTPROC_PARAMS& p = DistortRecord(record);
    if (p.blurPartEdges)
        key.Set(vidDISTORT_POSTPROC_DEF_BLUR_PART_EDGES);
    if (p.showDistortBuffer)
        key.Set(vidDISTORT_POSTPROC_DEF_SHOW_BUFFER);
}

void vidPASS_DISTORT_POSTPROC::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                            const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                            const void* record) const
{
    if (!record)
        return;
    const vidPASS_DISTORT_POSTPROC_PARAMS& p = DistortRecord(record);
    float width = 0.0f;
    float height = 0.0f;
    // The size comes from the distortion buffer, not from the frame copy. A buffer of 640 x 360
    // gives the texel {1, 1, 0.0015625, 0.00277...}; a width or height of 0 gives 0 through
    // vidPassRatio instead of a division by zero.
    vidPassTextureSize(p.texDistort.Get(), width, height);
    const float texel[4] = {1.0f, 1.0f, vidPassRatio(1.0f, width), vidPassRatio(1.0f, height)};
    driver.SetVSConstants(kDistortTexelRegister, texel, 1);
    // Tests the same field that sets the edge-blur define in BuildShaderKey, so the mask is bound
    // exactly when the chosen variant was built to blur edges. Without it this pass leaves the
    // sampler as it was.
    if (p.blurPartEdges)
        txmBindTexture(p.texPartEdges.Get(), driver, kDistortEdgesSampler, kDistortSamplingFlags, -1, true);
    txmBindTexture(p.texDistort.Get(), driver, kDistortBufferSampler, kDistortSamplingFlags, -1, true);
    txmBindTexture(p.texFramebuf.Get(), driver, kDistortFrameSampler, kDistortSamplingFlags, -1, true);
}

// Creation, copying and destruction go through the typed helper because the record holds texture
// references, which a plain byte copy or an untyped delete would not handle as objects.
void* vidPASS_DISTORT_POSTPROC::CreateParams() const { return DISTORT_POSTPROC_OPS::Create(); }

// Fills an existing record from the section; the property overrides and the base name play no
// part. The two bools fall back on false when missing.
bool vidPASS_DISTORT_POSTPROC::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_DISTORT_POSTPROC_PARAMS& p = *static_cast<vidPASS_DISTORT_POSTPROC_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.distort_postproc");
    r.Bool("blurPartEdges", p.blurPartEdges, false);
    r.Bool("showDistortBuffer", p.showDistortBuffer, false);
    // The chain stops at the first texture that fails, so the order here decides what a partly
    // read record holds. The edge mask is required even when blurPartEdges is false.
    return r.Texture("texFramebuf", p.texFramebuf) && r.Texture("texDistort", p.texDistort) &&
           r.Texture("texPartEdges", p.texPartEdges);
}

bool vidPASS_DISTORT_POSTPROC::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_DISTORT_POSTPROC_PARAMS& p = DistortRecord(record);
    vidPASS_WRITER w(section);
    // The results are gathered with &= rather than &&, so a failed write does not keep the later
    // fields from being written; the answer is true when every write succeeded.
    bool ok = w.Bool("blurPartEdges", p.blurPartEdges != 0);
    ok &= w.Bool("showDistortBuffer", p.showDistortBuffer != 0);
    ok &= w.Texture("texFramebuf", p.texFramebuf);
    ok &= w.Texture("texDistort", p.texDistort);
    ok &= w.Texture("texPartEdges", p.texPartEdges);
    return ok;
}

void vidPASS_DISTORT_POSTPROC::CopyParams(void* destination, const void* source) const
{
    DISTORT_POSTPROC_OPS::Copy(destination, source);
}

int32_t vidPASS_DISTORT_POSTPROC::CompareParams(const void* a, const void* b) const
{
    // The lambda answers just whether two records are equal. Textures compare by pointer, so two
    // separate textures with identical contents make the records differ.
    return DISTORT_POSTPROC_OPS::Compare(
        a, b, [](const vidPASS_DISTORT_POSTPROC_PARAMS& x, const vidPASS_DISTORT_POSTPROC_PARAMS& y) {
            return x.blurPartEdges == y.blurPartEdges && x.showDistortBuffer == y.showDistortBuffer &&
                   x.texFramebuf.Get() == y.texFramebuf.Get() && x.texDistort.Get() == y.texDistort.Get() &&
                   x.texPartEdges.Get() == y.texPartEdges.Get();
        });
}

void vidPASS_DISTORT_POSTPROC::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_DISTORT_POSTPROC_PARAMS& p = DistortRecord(record);
    // The edge mask is passed on whatever blurPartEdges says, so the resources collected do not
    // depend on the flags.
    vidPassCollectTextures(collector, {&p.texFramebuf, &p.texDistort, &p.texPartEdges});
}

void vidPASS_DISTORT_POSTPROC::DestroyParams(void* record) const { DISTORT_POSTPROC_OPS::Destroy(record); }
