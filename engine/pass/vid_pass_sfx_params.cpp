// vidPASS_SFX: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_sfx.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using SFX_OPS = vidPASS_RECORD_OPS<vidPASS_SFX_PARAMS>;

constexpr const char* kSfxBlendNames[vidSFX_BLEND_COUNT] = {"blend", "add", "add_smooth"};
constexpr const char* kSfxLayerBlendNames[2] = {"mul", "add"};
constexpr const char* kSfxAlphaSourceNames[2] = {"base_layer_inverse", "one"};

const vidPASS_SFX_PARAMS& SfxRecord(const void* record) { return *static_cast<const vidPASS_SFX_PARAMS*>(record); }

bool EmissiveEqual(const vidSFX_EMISSIVE& a, const vidSFX_EMISSIVE& b)
{
    return a.intensity == b.intensity && a.bloomIntensity == b.bloomIntensity &&
           a.adaptiveIntensity.enable == b.adaptiveIntensity.enable &&
           a.adaptiveIntensity.referenceAvgLum == b.adaptiveIntensity.referenceAvgLum &&
           a.explicitBloom == b.explicitBloom;
}

bool FresnelEqual(const vidSFX_SOFT_FRESNEL& a, const vidSFX_SOFT_FRESNEL& b)
{
    return a.enabled == b.enabled && a.edge == b.edge && a.edgeHighlightIntensity == b.edgeHighlightIntensity &&
           a.power == b.power;
}

bool LayerEqual(const vidSFX_LAYER_SECOND& a, const vidSFX_LAYER_SECOND& b)
{
    return a.speedScale == b.speedScale && a.texture.Get() == b.texture.Get() && a.textureScaleX == b.textureScaleX &&
           a.textureScaleY == b.textureScaleY && a.blendMode == b.blendMode && a.alphaSource == b.alphaSource;
}

bool BackgroundEqual(const vidSFX_DISTORT_BACKGROUND& a, const vidSFX_DISTORT_BACKGROUND& b)
{
    return a.affectedBySelfDistortion == b.affectedBySelfDistortion && a.strength == b.strength &&
           a.texture.Get() == b.texture.Get() && a.textureScaleX == b.textureScaleX &&
           a.textureScaleY == b.textureScaleY && a.textureSpeedScale == b.textureSpeedScale;
}

}   // namespace

void vidSfxReadSoftZ(vidPASS_READER& group, vidSFX_SOFT_Z& softZ)
{
    group.Bool("enabled", softZ.enabled, false);
    group.Float("range", softZ.range, 0.0f);
    group.Bool("nearEnabled", softZ.nearEnabled, false);
    group.Float("nearRange", softZ.nearRange, 0.0f);
}

bool vidSfxReadDistort(vidPASS_READER& group, vidSFX_DISTORT& distort, const char* baseName)
{
    group.Float("speedScale", distort.speedScale, 0.0f);
    if (!group.Texture("distortTexture", distort.distortTexture, baseName, "_nm"))
        return false;
    group.Float("distortTextureScaleX", distort.distortTextureScaleX, 0.0f);
    group.Float("distortTextureScaleY", distort.distortTextureScaleY, 0.0f);
    group.Float("distortionScale", distort.distortionScale, 0.0f);
    return true;
}

bool vidSfxWriteSoftZ(vidPASS_WRITER& writer, const vidSFX_SOFT_Z& softZ)
{
    return writer.FillGroup("softZ", [&softZ](vidPASS_WRITER& g) {
        g.Bool("enabled", softZ.enabled != 0);
        g.Float("range", softZ.range);
        g.Bool("nearEnabled", softZ.nearEnabled != 0);
        g.Float("nearRange", softZ.nearRange);
    });
}

bool vidSfxWriteDistort(vidPASS_WRITER& writer, const vidSFX_DISTORT& distort)
{
    return writer.FillGroup("distort", [&distort](vidPASS_WRITER& g) {
        g.Float("speedScale", distort.speedScale);
        g.Texture("distortTexture", distort.distortTexture);
        g.Float("distortTextureScaleX", distort.distortTextureScaleX);
        g.Float("distortTextureScaleY", distort.distortTextureScaleY);
        g.Float("distortionScale", distort.distortionScale);
    });
}

bool vidSfxSoftZEqual(const vidSFX_SOFT_Z& a, const vidSFX_SOFT_Z& b)
{
    return a.enabled == b.enabled && a.range == b.range && a.nearEnabled == b.nearEnabled && a.nearRange == b.nearRange;
}

bool vidSfxDistortEqual(const vidSFX_DISTORT& a, const vidSFX_DISTORT& b)
{
    return a.speedScale == b.speedScale && a.distortTexture.Get() == b.distortTexture.Get() &&
           a.distortTextureScaleX == b.distortTextureScaleX && a.distortTextureScaleY == b.distortTextureScaleY &&
           a.distortionScale == b.distortionScale;
}

void* vidPASS_SFX::CreateParams() const { return SFX_OPS::Create(); }

bool vidPASS_SFX::ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                             const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_SFX_PARAMS& p = *static_cast<vidPASS_SFX_PARAMS*>(record);
    vidPASS_READER r(section, overrides, "vid.sdr.sfx");
    if (!r.Enum("blendMode", kSfxBlendNames, vidSFX_BLEND_COUNT, p.blendMode))
        return false;

    vidPASS_READER smooth = r.Group("alphaKillSmooth");
    smooth.Bool("enable", p.alphaKillSmooth.enable, false);
    smooth.Float("smoothness", p.alphaKillSmooth.smoothness, 0.0f);
    r.Bool("animationFrameBlend", p.animationFrameBlend, false);

    vidPASS_READER emissive = r.Group("emissive");
    emissive.Float("intensity", p.emissive.intensity, 0.0f);
    emissive.Float("bloomIntensity", p.emissive.bloomIntensity, 0.0f);
    vidPASS_READER adaptive = emissive.Group("adaptiveIntensity");
    adaptive.Bool("enable", p.emissive.adaptiveIntensity.enable, false);
    adaptive.Float("referenceAvgLum", p.emissive.adaptiveIntensity.referenceAvgLum, 0.0f);
    emissive.Bool("explicitBloom", p.emissive.explicitBloom, false);
    r.Colour("tint", p.tint);

    vidPASS_READER softZ = r.Group("softZ");
    vidSfxReadSoftZ(softZ, p.softZ);
    vidPASS_READER fresnel = r.Group("softFreshnel");
    fresnel.Bool("enabled", p.softFreshnel.enabled, false);
    fresnel.Bool("edge", p.softFreshnel.edge, false);
    fresnel.Float("edgeHighlightIntensity", p.softFreshnel.edgeHighlightIntensity, 0.0f);
    fresnel.Float("power", p.softFreshnel.power, 0.0f);
    r.Float("animPeriod", p.animPeriod, 0.0f);
    r.Float("scrollSpeedScale", p.scrollSpeedScale, 0.0f);

    vidPASS_READER layer = r.Group("layerSecond");
    vidSFX_LAYER_SECOND& l = p.layerSecond;
    layer.Float("speedScale", l.speedScale, 0.0f);
    if (!layer.Texture("texture", l.texture))
        return false;
    layer.Float("textureScaleX", l.textureScaleX, 0.0f);
    layer.Float("textureScaleY", l.textureScaleY, 0.0f);
    if (!layer.Enum("blendMode", kSfxLayerBlendNames, 2, l.blendMode) ||
        !layer.Enum("alphaSource", kSfxAlphaSourceNames, 2, l.alphaSource))
        return false;

    vidPASS_READER distort = r.Group("distort");
    if (!vidSfxReadDistort(distort, p.distort, baseName))
        return false;

    vidPASS_READER background = r.Group("distortBackground");
    vidSFX_DISTORT_BACKGROUND& b = p.distortBackground;
    background.Bool("affectedBySelfDistortion", b.affectedBySelfDistortion, false);
    background.Float("strength", b.strength, 0.0f);
    if (!background.Texture("texture", b.texture, baseName, "_nm"))
        return false;
    background.Float("textureScaleX", b.textureScaleX, 0.0f);
    background.Float("textureScaleY", b.textureScaleY, 0.0f);
    background.Float("textureSpeedScale", b.textureSpeedScale, 0.0f);

    r.Bool("zTest", p.zTest, false);
    r.Bool("noCull", p.noCull, false);
    r.Bool("particle", p.particle, false);
    r.Bool("disable_fog", p.disableFog, false);
    if (!r.Texture("tex", p.tex, baseName))
        return false;
    r.Bool("noVertexColor", p.noVertexColor, false);
    return true;
}

bool vidPASS_SFX::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_SFX_PARAMS& p = SfxRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Enum("blendMode", kSfxBlendNames, vidSFX_BLEND_COUNT, p.blendMode);
    ok &= w.FillGroup("alphaKillSmooth", [&p](vidPASS_WRITER& g) {
        g.Bool("enable", p.alphaKillSmooth.enable != 0);
        g.Float("smoothness", p.alphaKillSmooth.smoothness);
    });
    ok &= w.Bool("animationFrameBlend", p.animationFrameBlend != 0);
    ok &= w.FillGroup("emissive", [&p](vidPASS_WRITER& g) {
        const vidSFX_EMISSIVE& e = p.emissive;
        g.Float("intensity", e.intensity);
        g.Float("bloomIntensity", e.bloomIntensity);
        g.FillGroup("adaptiveIntensity", [&e](vidPASS_WRITER& a) {
            a.Bool("enable", e.adaptiveIntensity.enable != 0);
            a.Float("referenceAvgLum", e.adaptiveIntensity.referenceAvgLum);
        });
        g.Bool("explicitBloom", e.explicitBloom != 0);
    });
    ok &= w.Colour("tint", p.tint);
    ok &= vidSfxWriteSoftZ(w, p.softZ);
    ok &= w.FillGroup("softFreshnel", [&p](vidPASS_WRITER& g) {
        g.Bool("enabled", p.softFreshnel.enabled != 0);
        g.Bool("edge", p.softFreshnel.edge != 0);
        g.Float("edgeHighlightIntensity", p.softFreshnel.edgeHighlightIntensity);
        g.Float("power", p.softFreshnel.power);
    });
    ok &= w.Float("animPeriod", p.animPeriod);
    ok &= w.Float("scrollSpeedScale", p.scrollSpeedScale);
    ok &= w.FillGroup("layerSecond", [&p](vidPASS_WRITER& g) {
        const vidSFX_LAYER_SECOND& l = p.layerSecond;
        g.Float("speedScale", l.speedScale);
        g.Texture("texture", l.texture);
        g.Float("textureScaleX", l.textureScaleX);
        g.Float("textureScaleY", l.textureScaleY);
        g.Enum("blendMode", kSfxLayerBlendNames, 2, l.blendMode);
        g.Enum("alphaSource", kSfxAlphaSourceNames, 2, l.alphaSource);
    });
    ok &= vidSfxWriteDistort(w, p.distort);
    ok &= w.FillGroup("distortBackground", [&p](vidPASS_WRITER& g) {
        const vidSFX_DISTORT_BACKGROUND& b = p.distortBackground;
        g.Bool("affectedBySelfDistortion", b.affectedBySelfDistortion != 0);
        g.Float("strength", b.strength);
        g.Texture("texture", b.texture);
        g.Float("textureScaleX", b.textureScaleX);
        g.Float("textureScaleY", b.textureScaleY);
        g.Float("textureSpeedScale", b.textureSpeedScale);
    });
    ok &= w.Bool("zTest", p.zTest != 0);
    ok &= w.Bool("noCull", p.noCull != 0);
    ok &= w.Bool("particle", p.particle != 0);
    ok &= w.Bool("disable_fog", p.disableFog != 0);
    ok &= w.Texture("tex", p.tex);
    ok &= w.Bool("noVertexColor", p.noVertexColor != 0);
    return ok;
}

void vidPASS_SFX::CopyParams(void* destination, const void* source) const { SFX_OPS::Copy(destination, source); }

int32_t vidPASS_SFX::CompareParams(const void* a, const void* b) const
{
    return SFX_OPS::Compare(a, b, [](const vidPASS_SFX_PARAMS& x, const vidPASS_SFX_PARAMS& y) {
        return x.blendMode == y.blendMode && x.alphaKillSmooth.enable == y.alphaKillSmooth.enable &&
               x.alphaKillSmooth.smoothness == y.alphaKillSmooth.smoothness &&
               x.animationFrameBlend == y.animationFrameBlend && EmissiveEqual(x.emissive, y.emissive) &&
               vidNearlyEqual4(x.tint, y.tint, vidCOLOUR_TOLERANCE) && vidSfxSoftZEqual(x.softZ, y.softZ) &&
               FresnelEqual(x.softFreshnel, y.softFreshnel) && x.animPeriod == y.animPeriod &&
               x.scrollSpeedScale == y.scrollSpeedScale && LayerEqual(x.layerSecond, y.layerSecond) &&
               vidSfxDistortEqual(x.distort, y.distort) && BackgroundEqual(x.distortBackground, y.distortBackground) &&
               x.zTest == y.zTest && x.noCull == y.noCull && x.particle == y.particle && x.disableFog == y.disableFog &&
               x.tex.Get() == y.tex.Get() && x.noVertexColor == y.noVertexColor;
    });
}

void vidPASS_SFX::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_SFX_PARAMS& p = SfxRecord(record);
    vidPassCollectTextures(collector,
                           {&p.layerSecond.texture, &p.distort.distortTexture, &p.distortBackground.texture, &p.tex});
}

void vidPASS_SFX::DestroyParams(void* record) const { SFX_OPS::Destroy(record); }
