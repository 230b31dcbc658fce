// vidPASS_FILL: the define table, the key, render state and streams, and
// the textures and constants of each job.
#include "engine/pass/vid_pass_fill.h"

#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"

namespace {

// Runs small full-screen jobs chosen by the record's `pass`, which serves as the index for nearly
// everything: the shader define, the row of kFillJobs and the PS3 value. BuildShaderKey derives
// state and defines from the record, and SetConstants walks the job's row to bind textures and
// load the colour. The two treat a null record differently: the key falls back to a default
// record, while the constants are skipped. A `pass` outside the job range must be stopped before
// it indexes a table, and both methods check for that.
constexpr int32_t kFillBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kFillPixel = vidDEFINE_PIXEL;

// Indices 0 to 10 equal the job numbers, because BuildShaderKey passes the job straight to
// key.Set. Job 7, the constant fill, has no row. Renumbering a job or a define alone would select
// the wrong shader.
constexpr vidPASS_OWN_DEFINE kFillDefines[] = {
    {vidFILL_GAMMA, "GAMMA", kFillPixel},
    {vidFILL_GAMMA_BICUBIC0, "GAMMA_BICUBIC0", kFillBoth},
    {vidFILL_GAMMA_BICUBIC1, "GAMMA_BICUBIC1", kFillBoth},
    {vidFILL_MSAA_RESOLVE, "MSAA_RESOLVE", kFillPixel},
    {vidFILL_MSAA_REMAP, "MSAA_REMAP", kFillBoth},
    {vidFILL_MSAA_RESOLVE_AND_REMAP, "MSAA_RESOLVE_AND_REMAP", kFillBoth},
    {vidFILL_DEPTH_DOWNSAMPLE, "DEPTH_DOWNSAMPLE", kFillBoth},
    {vidFILL_FILL_MAX_Z, "FILL_MAX_Z", kFillPixel},
    {vidFILL_FILL_CONV_Z, "FILL_CONV_Z", kFillBoth},
    {vidFILL_RESTORE_HIGH_Z, "RESTORE_HIGH_Z", kFillPixel},
    {vidFILL_WRITE_COLOR, "WRITE_COLOR", kFillPixel},
    {vidFILL_WRITE_DEPTH, "WRITE_DEPTH", kFillPixel},
    {vidFILL_MSAA_RESOLVE_MIN_DEPTH, "MSAA_RESOLVE_MIN_DEPTH", kFillPixel},
    {vidFILL_MSAA_RESOLVE_MAX_DEPTH, "MSAA_RESOLVE_MAX_DEPTH", kFillPixel},
    {vidFILL_MSAA_RESOLVE_TWO_X, "MSAA_RESOLVE_TWO_X", kFillPixel},
    {vidFILL_MSAA_RESOLVE_FOUR_X, "MSAA_RESOLVE_FOUR_X", kFillPixel},
    {vidFILL_DEPTH_DOWNSAMPLE_MIN_DEPTH, "DEPTH_DOWNSAMPLE_MIN_DEPTH", kFillPixel},
    {vidFILL_DEPTH_DOWNSAMPLE_NORMALS, "DEPTH_DOWNSAMPLE_NORMALS", kFillPixel},
};

// Every bind: point filtering, no mip filtering, anisotropy off.
constexpr uint32_t kFillSamplingFlags = 7;
constexpr uint32_t kFillGammaRegister = 40;
constexpr uint32_t kFillColourRegister = 37;

// What each job binds and loads: the textures of samplers 3, 4 and 5 (-1
// none) in bind order, and the pixel register of the colour (0 none).
struct FILL_JOB {
    // One texture bind: a sampler number and an index into the record's tex array. A -1 in either
    // makes FillBind skip the entry.
    struct BIND {
        int32_t sampler;
        int32_t texture;
    } binds[2];
    int32_t gamma;   // the texture of sampler 5, -1 none
    // Zero stands for no constant, so register 0 itself cannot be named here.
    uint32_t colourRegister;
};
// Rows are in job order and are indexed directly by `pass`. Pass 7, for example, binds tex[0] to
// sampler 3 and tex[2] to sampler 4, then loads colorConst into c37; pass 3 binds and loads
// nothing.
constexpr FILL_JOB kFillJobs[vidFILL_JOB_COUNT] = {
    {{{3, vidFILL_TEX_COLOR}, {-1, -1}}, vidFILL_TEX_GAMMA, kFillGammaRegister},
    {{{3, vidFILL_TEX_COLOR}, {-1, -1}}, vidFILL_TEX_GAMMA, kFillGammaRegister},
    {{{3, vidFILL_TEX_COLOR}, {-1, -1}}, vidFILL_TEX_GAMMA, kFillGammaRegister},
    {{{-1, -1}, {-1, -1}}, -1, 0},
    {{{3, vidFILL_TEX_COLOR}, {4, vidFILL_TEX_DEPTH}}, -1, 0},
    {{{3, vidFILL_TEX_COLOR}, {4, vidFILL_TEX_COLOR1}}, -1, 0},
    {{{4, vidFILL_TEX_DEPTH}, {3, vidFILL_TEX_COLOR}}, -1, 0},   // sampler 4 first
    {{{3, vidFILL_TEX_COLOR}, {4, vidFILL_TEX_DEPTH}}, -1, kFillColourRegister},
    {{{3, vidFILL_TEX_COLOR}, {4, vidFILL_TEX_DEPTH}}, -1, 0},
    {{{3, vidFILL_TEX_COLOR}, {4, vidFILL_TEX_DEPTH}}, -1, 0},
    {{{3, vidFILL_TEX_COLOR}, {4, vidFILL_TEX_DEPTH}}, -1, 0},
};

// The platform value of the jobs that carry one on "PS3" (0: none).
constexpr int8_t kFillPs3Values[vidFILL_JOB_COUNT] = {0, 0, 0, 12, 0, 0, 14, 0, 0, 13, 0};

const vidPASS_ABI_CONSTANT kFillConstants[] = {
    {vidDEFINE_PIXEL, kFillColourRegister, 1, "color_const"},
    {vidDEFINE_PIXEL, kFillGammaRegister, 1, "gamma_const"},
};
const vidPASS_ABI_SAMPLER kFillSamplers[] = {{3, "color"}, {4, "depth"}, {5, "gamma"}};
// The 2 and 3 are the lengths of the two arrays above, kept by hand.
const vidPASS_ABI kFillAbi = {kFillConstants, 2, kFillSamplers, 3};

// Gives a null record the defaults: job 0, with colour and depth writes off. The default object is
// shared and const, so callers can only read it.
const vidPASS_FILL_PARAMS& FillKeyRecord(const void* record)
{
    static const vidPASS_FILL_PARAMS kDefault;
    return record ? *static_cast<const vidPASS_FILL_PARAMS*>(record) : kDefault;
}

void FillBind(vidDRIVER_INTERFACE& driver, const vidPASS_FILL_PARAMS& p, int32_t sampler, int32_t texture)
{
    // The test comes before the array access, as -1 would index outside tex. A null texture in a
    // valid slot is not skipped: its null pointer goes on to the bind.
    if (sampler >= 0 && texture >= 0)
        txmBindTexture(p.tex[texture].Get(), driver, uint32_t(sampler), kFillSamplingFlags, -1, true);
}

}   // namespace

vidPASS_FILL::vidPASS_FILL() : vidPASS_KIND(vidPASS_INDEX_FILL, kFillAbi) { RegisterOwnDefines(kFillDefines); }

vidPASS* vidGetPassFill()
{
    static vidPASS_FILL pass;
    return &pass;
}

void vidPASS_FILL::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const { flags = 0; }

void vidPASS_FILL::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                 const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

// Assigns both words outright and ignores its arguments, so every job uses the same vertex
// streams.
void vidPASS_FILL::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                 const vidPASS_PLATFORM&, const void*) const
{
    streams.words[0] = 0x1;
    streams.words[1] = 0x10;
}

void vidPASS_FILL::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                  const vidPASS_OBJ& object, vidSHADER_FEATURES features, const vidRENDER_BLOCK& block,
                                  const vidPASS_PLATFORM& platform, const void* record, uint8_t renderFlags) const
{
    const vidPASS_FILL_PARAMS& p = FillKeyRecord(record);
    GetStreamMask(streams, block, object, platform, record);
    const uint8_t job = p.pass;

    state.zWrite = p.writeDepth ? 1 : 0;
    // Only jobs 8 and 10 test depth. Depth writing is separate and follows the record's writeDepth
    // whatever the job.
    state.zTest = job == vidFILL_FILL_MAX_Z || job == vidFILL_RESTORE_HIGH_Z ? 1 : 0;
    // Normals are a colour output, so asking for them opens colour and alpha writes even when
    // writeColor is 0. The WRITE_COLOR define below still follows writeColor alone.
    const bool colour = p.writeColor || p.depthDownsampleNormals;
    state.colorWrite = colour ? 1 : 0;
    state.writeAlpha = colour ? 1 : 0;
    // Without colour output the blend field is left as the caller passed it.
    if (colour)
        state.blend = 2;
    state.cull = 0;
    // True for jobs 0, 1, 2 and 6, which turn gammaWrite off; the first comparison relies on the
    // gamma jobs being numbered lowest.
    const bool linear = job <= vidFILL_GAMMA_BICUBIC1 || job == vidFILL_DEPTH_DOWNSAMPLE;
    state.gammaWrite = linear ? 0 : 1;
    // The range test must precede the lookup. Only jobs 3, 6 and 9 have a non-zero entry; for the
    // others platformValue1 is not touched.
    if (platform.id == vidPLATFORM_PS3 && job < vidFILL_JOB_COUNT && kFillPs3Values[job])
        state.platformValue1 = kFillPs3Values[job];

    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);

    // Without the range test a `pass` of 11 would set define 11, which is WRITE_COLOR. A default
    // record sets define 0 here and define 13 below, since its resolve flags of 0 mean minimum
    // depth.
    if (job < vidFILL_JOB_COUNT && job != vidFILL_FILL)
        key.Set(job);
    if (p.writeColor)
        key.Set(vidFILL_WRITE_COLOR);
    if (p.writeDepth)
        key.Set(vidFILL_WRITE_DEPTH);
    // The resolve's defines follow its fields whatever the job.
    if (p.xenonMSAAResolveFlags == vidFILL_MIN_DEPTH)
        key.Set(vidFILL_MSAA_RESOLVE_MIN_DEPTH);
    else if (p.xenonMSAAResolveFlags == vidFILL_MAX_DEPTH)
        key.Set(vidFILL_MSAA_RESOLVE_MAX_DEPTH);
    // One sample per pixel is the case with neither define set.
    if (p.xenonMSAAResolveType == vidFILL_RESOLVE_TWO_X)
        key.Set(vidFILL_MSAA_RESOLVE_TWO_X);
    else if (p.xenonMSAAResolveType == vidFILL_RESOLVE_FOUR_X)
        key.Set(vidFILL_MSAA_RESOLVE_FOUR_X);
    if (job == vidFILL_DEPTH_DOWNSAMPLE) {
        // Maximum depth has no define; it is what the shader gets when this one is absent.
        if (p.depthDownsampleFlags == vidFILL_MIN_DEPTH)
            key.Set(vidFILL_DEPTH_DOWNSAMPLE_MIN_DEPTH);
        if (p.depthDownsampleNormals)
            key.Set(vidFILL_DEPTH_DOWNSAMPLE_NORMALS);
    }
}

void vidPASS_FILL::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                const void* record) const
{
    if (!record)
        return;
    const vidPASS_FILL_PARAMS& p = FillKeyRecord(record);
    // kFillJobs has 11 rows, so a larger `pass` must leave before the lookup.
    if (p.pass >= vidFILL_JOB_COUNT)
        return;
    const FILL_JOB& job = kFillJobs[p.pass];
    // Binds go out in row order, which for job 6 means sampler 4 before sampler 3. Sampler 5
    // follows for the gamma jobs.
    for (const FILL_JOB::BIND& b : job.binds)
        FillBind(driver, p, b.sampler, b.texture);
    FillBind(driver, p, 5, job.gamma);
    if (job.colourRegister)
        driver.SetPSConstants(job.colourRegister, p.colorConst, 1);
}

// Forwards everything, so the job gets the same binds and constant through either entry point.
void vidPASS_FILL::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                        const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                        const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                        const void* record) const
{
    SetConstants(driver, instance, key, block, object, features, record);
}

void vidPASS_FILL::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                        const void*) const
{
}
