// vidPASS_PARTICLES: the define table, the record's slots, the shader key,
// render state and streams, and the texture binds of each sub-pass.
#include "engine/pass/vid_pass_particles.h"

#include "engine/pass/vid_pass_params.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_platform.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using PARTICLES_OPS = vidPASS_RECORD_OPS<vidPASS_PARTICLES_PARAMS>;

// Stage masks for the define table. A name marked for both stages reaches the vertex and the pixel
// shader, one marked for the pixel stage leaves the vertex shader as it is.
constexpr int32_t kPartBoth = vidDEFINE_VERTEX | vidDEFINE_PIXEL;
constexpr int32_t kPartPixel = vidDEFINE_PIXEL;

// Ties each bit that BuildShaderKey sets to the macro name the shader sees. A new define needs its
// enum value, a row here and a set() call in BuildShaderKey.
constexpr vidPASS_OWN_DEFINE kPartDefines[] = {
    {vidPARTICLES_DEF_PASS_PARTICLE, "PASS_PARTICLE", kPartBoth},
    {vidPARTICLES_DEF_DISTORTION, "PARTICLE_DISTORTION", kPartBoth},
    {vidPARTICLES_DEF_AKILL, "PARTICLE_AKILL", kPartBoth},
    {vidPARTICLES_DEF_PALETTE, "PALETTE_PARTICLES", kPartPixel},
    {vidPARTICLES_DEF_ACLIP, "ACLIP_PARTICLES", kPartPixel},
    {vidPARTICLES_DEF_SOFT, "SOFT_PARTICLES", kPartBoth},
    {vidPARTICLES_DEF_HDR, "HDR_PARTICLES", kPartPixel},
    {vidPARTICLES_DEF_PASS_COMPRESS_FP16, "PASS_COMPRESS_FP16", kPartBoth},
    {vidPARTICLES_DEF_PASS_DETECT_EDGES, "PASS_DETECT_EDGES", kPartBoth},
    {vidPARTICLES_DEF_PASS_MERGE, "PASS_MERGE", kPartBoth},
    {vidPARTICLES_DEF_BLUR_EDGES, "BLUR_PARTICLES_EDGES", kPartPixel},
    {vidPARTICLES_DEF_ADD, "ADD_PARTICLES", kPartPixel},
    {vidPARTICLES_DEF_MERGE_IN_PLACE, "PARTICLES_MERGE_IN_PLACE", kPartPixel},
};

// The position of a name is the value stored in the record's pass, so the order must follow the
// vidPARTICLES_PASS_ values: "detect_edges" stands at 2, which is vidPARTICLES_PASS_DETECT_EDGES.
// ReadParams and WriteParams share the list, so a reordering changes both.
constexpr const char* kPartPassNames[] = {"particle", "compress_fp16", "detect_edges", "merge"};
constexpr int32_t kPartPassCount = int32_t(sizeof kPartPassNames / sizeof kPartPassNames[0]);

// Sampling flags: 3 anisotropy off and point mip filter, 7 also point
// minification and magnification.
constexpr uint32_t kPartNoAnisoPointMip = 3;
constexpr uint32_t kPartPointAll = 7;

// The blend codes of the render state.
constexpr uint8_t kPartBlendOpaque = 2;
constexpr uint8_t kPartBlendPremultiplied = 7;
constexpr int8_t kPartPlatformValue = 32;

// The streams: "particle" reads position, bone indices, the first tangent,
// both colours and two texture-coordinate sets; the screen quads position,
// the first colour and the first set.
constexpr vidSTREAM_MASK kPartParticleStreams = {{0xC0010801u, 0x30u}};
// Each bit here is also in the particle mask, so the quads read a subset of the particles'
// streams.
constexpr vidSTREAM_MASK kPartQuadStreams = {{0x40000001u, 0x10u}};

// The pass's shader ABI: the emitter registers the particle drawing sets;
// the samplers the sub-passes bind.
const vidPASS_ABI_CONSTANT kPartConstants[] = {
    {vidDEFINE_VERTEX, vidPARTICLES_VC_EMITTERS, vidPARTICLES_VC_EMITTERS_COUNT, "emitters"},
};
// SetConstants binds with the plain numbers 3 to 6, so a change to one of these sampler constants
// has to be repeated there.
const vidPASS_ABI_SAMPLER kPartSamplers[] = {
    {vidPARTICLES_SAMPLER_BACK_BUFFER, "back_buffer"},
    {vidPARTICLES_SAMPLER_PART_BUFFER, "part_buffer"},
    {vidPARTICLES_SAMPLER_PART_EDGES, "part_edges"},
    {vidPARTICLES_SAMPLER_DEPTH, "depth"},
};
// The constant count is written by hand and counts entries, not registers: the single entry spans
// 9 * 19 = 171 registers, 40 to 210. The sampler count follows its array by itself.
const vidPASS_ABI kPartAbi = {kPartConstants, 1, kPartSamplers,
                              int32_t(sizeof kPartSamplers / sizeof kPartSamplers[0])};

// A plain cast without a null test: callers check the record first.
const vidPASS_PARTICLES_PARAMS& PartRecord(const void* record)
{
    return *static_cast<const vidPASS_PARTICLES_PARAMS*>(record);
}

// Keeps the last two bind arguments the same for all sub-passes, so a caller picks just the
// texture, sampler and flags. An empty reference is passed on as a null texture.
void PartBind(vidDRIVER_INTERFACE& driver, const txmTEXTURE_REF& texture, uint32_t sampler, uint32_t flags)
{
    txmBindTexture(texture.Get(), driver, sampler, flags, -1, true);
}

}   // namespace

vidPASS_PARTICLES::vidPASS_PARTICLES() : vidPASS_KIND(vidPASS_INDEX_PARTICLES, kPartAbi)
{
    RegisterOwnDefines(kPartDefines);
}

vidPASS* vidGetPassParticles()
{
    // The language runs this construction once, even when several threads make the first call
    // together. The caller gets a pointer to a static object and must not delete it.
    static vidPASS_PARTICLES pass;
    return &pass;
}

// --- the record -------------------------------------------------------------------------------

void* vidPASS_PARTICLES::CreateParams() const { return PARTICLES_OPS::Create(); }

// The property text and the base name are ignored: the reader gets null overrides, so values come
// from the section alone. On false the record may be partly filled, since fields are stored as
// they are read.
bool vidPASS_PARTICLES::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_PARTICLES_PARAMS& p = *static_cast<vidPASS_PARTICLES_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.particles");
    // Without this key nothing else is read. A name that is not in the list reads as 0, which is
    // "particle".
    if (!r.Enum("pass", kPartPassNames, kPartPassCount, p.pass))
        return false;
    // A missing flag key stores false instead of keeping the old value, so reading into a used
    // record clears flags the section does not mention.
    r.Bool("soft", p.soft, false);
    r.Bool("blurEdges", p.blurEdges, false);
    r.Bool("inPlace", p.inPlace, false);
    r.Bool("akill", p.akill, false);
    r.Bool("aclip", p.aclip, false);
    r.Bool("distortion", p.distortion, false);
    r.Bool("hdr", p.hdr, false);
    r.Bool("palette", p.palette, false);
    r.Bool("add", p.add, false);
    // All four keys must be present, even for a sub-pass that uses fewer textures; an empty name
    // is enough and gives null. The chain stops at the first missing key, leaving the later
    // textures as they were.
    return r.Texture("texPartBuffer", p.texPartBuffer) && r.Texture("texPartEdges", p.texPartEdges) &&
           r.Texture("texDepth", p.texDepth) && r.Texture("texBackBuffer", p.texBackBuffer);
}

// The &= does not short-circuit, so the remaining fields are still written after one fails, and
// the result tells whether all succeeded. Textures that are not set are written as "", which lets
// ReadParams find their keys again.
bool vidPASS_PARTICLES::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_PARTICLES_PARAMS& p = PartRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Enum("pass", kPartPassNames, kPartPassCount, p.pass);
    ok &= w.Bool("soft", p.soft != 0);
    ok &= w.Bool("blurEdges", p.blurEdges != 0);
    ok &= w.Bool("inPlace", p.inPlace != 0);
    ok &= w.Bool("akill", p.akill != 0);
    ok &= w.Bool("aclip", p.aclip != 0);
    ok &= w.Bool("distortion", p.distortion != 0);
    ok &= w.Bool("hdr", p.hdr != 0);
    ok &= w.Bool("palette", p.palette != 0);
    ok &= w.Bool("add", p.add != 0);
    ok &= w.Texture("texPartBuffer", p.texPartBuffer);
    ok &= w.Texture("texPartEdges", p.texPartEdges);
    ok &= w.Texture("texDepth", p.texDepth);
    ok &= w.Texture("texBackBuffer", p.texBackBuffer);
    return ok;
}

// A null on either side, or a record copied onto itself, changes nothing.
void vidPASS_PARTICLES::CopyParams(void* destination, const void* source) const
{
    PARTICLES_OPS::Copy(destination, source);
}

int32_t vidPASS_PARTICLES::CompareParams(const void* a, const void* b) const
{
    // Textures are compared by pointer, not by name or content, and flags as raw bytes, so 1 and 2
    // differ though both count as set. A field left out here would let differing records pass as
    // equal.
    return PARTICLES_OPS::Compare(a, b, [](const vidPASS_PARTICLES_PARAMS& x, const vidPASS_PARTICLES_PARAMS& y) {
        return x.pass == y.pass && x.soft == y.soft && x.blurEdges == y.blurEdges && x.inPlace == y.inPlace &&
               x.akill == y.akill && x.aclip == y.aclip && x.distortion == y.distortion && x.hdr == y.hdr &&
               x.palette == y.palette && x.add == y.add && x.texPartBuffer.Get() == y.texPartBuffer.Get() &&
               x.texPartEdges.Get() == y.texPartEdges.Get() && x.texDepth.Get() == y.texDepth.Get() &&
               x.texBackBuffer.Get() == y.texBackBuffer.Get();
    });
}

void vidPASS_PARTICLES::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_PARTICLES_PARAMS& p = PartRecord(record);
    // Hands over every texture that is set, whichever sub-pass the record selects, in the order of
    // the record's members.
    vidPassCollectTextures(collector, {&p.texPartBuffer, &p.texPartEdges, &p.texDepth, &p.texBackBuffer});
}

// The members go in reverse order: texBackBuffer first, texPartBuffer last.
void vidPASS_PARTICLES::DestroyParams(void* record) const { PARTICLES_OPS::Destroy(record); }

// --- the draw ---------------------------------------------------------------------------------

void vidPASS_PARTICLES::GetRenderFlags(uint8_t& flags, const vidPASS_OBJ&, const void*) const { flags = 0; }

void vidPASS_PARTICLES::GetExtraFlags(uint8_t& flags, const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                      const vidPASS_PLATFORM&, const void*) const
{
    flags = 0;
}

void vidPASS_PARTICLES::GetStreamMask(vidSTREAM_MASK& streams, const vidRENDER_BLOCK&, const vidPASS_OBJ&,
                                      const vidPASS_PLATFORM&, const void* record) const
{
    // The null test comes first and guards the dereference; a null record gets the particle
    // streams.
    const bool particle = !record || PartRecord(record).pass == vidPARTICLES_PASS_PARTICLE;
    streams = particle ? kPartParticleStreams : kPartQuadStreams;
}

// Turns the record and the block into render state and define bits. With a null record it returns
// before touching key, state or streams.
void vidPASS_PARTICLES::BuildShaderKey(vidSHADER_KEY& key, vidRENDER_STATE& state, vidSTREAM_MASK& streams,
                                       const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                       const vidRENDER_BLOCK& block, const vidPASS_PLATFORM& platform,
                                       const void* record, uint8_t renderFlags) const
{
    if (!record)
        return;
    const vidPASS_PARTICLES_PARAMS& p = PartRecord(record);
    GetStreamMask(streams, block, object, platform, record);

    const bool particle = p.pass == vidPARTICLES_PASS_PARTICLE;
    // The depth block writes colour only where the platform has z_sample_float; elsewhere it sets
    // zWrite to 1 with colour and alpha writes at 0.
    const bool writes = block.block == vidBLOCK_MAIN || block.block == vidBLOCK_DUDV ||
                        (block.block == vidBLOCK_DEPTH && platform.z_sample_float);
    // Only particles are depth tested, not the screen quads. Outside the depth block they test
    // without writing depth, so overlapping translucent particles do not hide one another.
    state.zTest = particle ? 1 : 0;
    state.zWrite = block.block == vidBLOCK_DEPTH ? 1 : 0;
    state.colorWrite = writes ? 1 : 0;
    state.writeAlpha = writes ? 1 : 0;
    state.cull = 0;
    // Particles blend premultiplied unless akill is set. Akill particles and the composition quads
    // start opaque, and the in-place merge changes that below.
    const bool premultiplied = particle && !p.akill;
    state.blend = premultiplied ? kPartBlendPremultiplied : kPartBlendOpaque;
    state.alphaBlend = premultiplied ? (p.distortion ? 1 : 6) : 2;
    // The flag counts only for "merge"; in another sub-pass it has no effect.
    const bool inPlace = p.pass == vidPARTICLES_PASS_MERGE && p.inPlace;
    if (inPlace) {
        // Over the target itself: its colour fades by the buffer's cover
        // and gains the buffer's light; its alpha stays.
        state.blend = kPartBlendPremultiplied;
        // Must follow the assignment from the block above, which would otherwise turn alpha
        // writing back on in the main block.
        state.writeAlpha = 0;
    }
    state.platformValue0 = kPartPlatformValue;

    // Runs once the stream mask is filled, since it takes the mask as an argument; the pass's own
    // bits are added afterwards.
    ApplyCommonRules(key, streams, object, features, block, platform, renderFlags);

    // Only ever sets: a false condition leaves the bit as it was. Distortion and akill shut each
    // other out, so with both on neither bit is set, and either one drops soft, aclip and add. A
    // particle record with soft and distortion thus gets PASS_PARTICLE and PARTICLE_DISTORTION
    // alone. The hdr bit does not depend on the sub-pass: a "merge" with hdr set and distortion
    // clear gets it too.
    const auto set = [&key](int32_t bit, bool on) {
        if (on)
            key.Set(bit);
    };
    // The particle flags count only for "particle"; the composition passes
    // ignore them.
    const bool plain = particle && !p.akill && !p.distortion;
    set(vidPARTICLES_DEF_PASS_PARTICLE, particle);
    set(vidPARTICLES_DEF_DISTORTION, particle && p.distortion && !p.akill);
    set(vidPARTICLES_DEF_AKILL, particle && p.akill && !p.distortion);
    set(vidPARTICLES_DEF_PALETTE, particle && p.palette && !p.distortion);
    set(vidPARTICLES_DEF_ACLIP, plain && p.aclip);
    set(vidPARTICLES_DEF_SOFT, plain && p.soft);
    set(vidPARTICLES_DEF_HDR, p.hdr && !p.distortion);
    set(vidPARTICLES_DEF_PASS_COMPRESS_FP16, p.pass == vidPARTICLES_PASS_COMPRESS_FP16);
    set(vidPARTICLES_DEF_PASS_DETECT_EDGES, p.pass == vidPARTICLES_PASS_DETECT_EDGES);
    set(vidPARTICLES_DEF_PASS_MERGE, p.pass == vidPARTICLES_PASS_MERGE);
    set(vidPARTICLES_DEF_BLUR_EDGES, p.pass == vidPARTICLES_PASS_MERGE && p.blurEdges);
    set(vidPARTICLES_DEF_ADD, plain && p.add);
    set(vidPARTICLES_DEF_MERGE_IN_PLACE, inPlace);
}

void vidPASS_PARTICLES::SetConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT*, const vidSHADER_KEY&,
                                     const vidRENDER_BLOCK&, const vidPASS_OBJ&, vidSHADER_FEATURES,
                                     const void* record) const
{
    if (!record)
        return;
    const vidPASS_PARTICLES_PARAMS& p = PartRecord(record);
    // The conditions here go with the define bits of BuildShaderKey, which decide what the shader
    // samples; change the two together.
    switch (p.pass) {
    case vidPARTICLES_PASS_COMPRESS_FP16: PartBind(driver, p.texPartBuffer, 4, kPartPointAll); break;
    case vidPARTICLES_PASS_DETECT_EDGES:
        PartBind(driver, p.texPartBuffer, 4, kPartNoAnisoPointMip);
        // Point sampling returns stored depths; filtering would mix near and far values across an
        // outline.
        PartBind(driver, p.texDepth, 6, kPartPointAll);
        break;
    case vidPARTICLES_PASS_MERGE:
        PartBind(driver, p.texPartBuffer, 4, kPartNoAnisoPointMip);
        // Same condition as BLUR_PARTICLES_EDGES, the variant that uses the edges.
        if (p.blurEdges)
            PartBind(driver, p.texPartEdges, 5, kPartPointAll);
        // In place, the blend unit combines with the target, so no copy of the image has to be
        // bound.
        if (!p.inPlace)
            PartBind(driver, p.texBackBuffer, 3, kPartPointAll);
        break;
    default:   // "particle": the particles' texture, and the scene depth of soft ones
        // Flags 0 force neither the anisotropy nor a filter.
        PartBind(driver, p.texBackBuffer, 3, 0);
        // Tests soft alone, so an akill or distortion draw with soft set also gets the depth
        // bound, though its key lacks SOFT_PARTICLES.
        if (p.soft)
            PartBind(driver, p.texDepth, 6, kPartPointAll);
        break;
    }
}

void vidPASS_PARTICLES::SetInstanceConstants(vidDRIVER_INTERFACE& driver, const m3dOBJECT* instance,
                                             const vidSHADER_KEY& key, const vidRENDER_BLOCK& block,
                                             const vidPASS_OBJ& object, vidSHADER_FEATURES features,
                                             const void* record) const
{
    // Binds the same textures as a plain draw; nothing here depends on the instance.
    SetConstants(driver, instance, key, block, object, features, record);
}

// Empty because the record's textures are already bound by SetConstants and nothing varies by
// material.
void vidPASS_PARTICLES::SetMaterialConstants(vidDRIVER_INTERFACE&, const vidSHADER_KEY&, uint8_t, vidSHADER_FEATURES,
                                             const void*) const
{
}
