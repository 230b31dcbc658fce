// vidPASS_LAVA_FLOW: the parameter record's slots (create, read, write,
// copy, compare, collect, destroy).
#include "engine/pass/vid_pass_lava_flow.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using LAVA_FLOW_OPS = vidPASS_RECORD_OPS<vidPASS_LAVA_FLOW_PARAMS>;

// Indexed by the vidLAVA_FLOW_BLEND_ values, so the order must follow that enum. The same table
// serves reading and writing, which keeps a written blend mode readable.
constexpr const char* kLavaFlowBlendNames[vidLAVA_FLOW_BLEND_COUNT] = {"add", "multiply", "inverse_multiply"};

// Does no null check; WriteParams and CollectResources test the record before they call it.
const vidPASS_LAVA_FLOW_PARAMS& LavaFlowRecord(const void* record)
{
    return *static_cast<const vidPASS_LAVA_FLOW_PARAMS*>(record);
}

// A distortion group's fields; false when its texture key is missing.
bool LavaFlowReadDistortion(vidPASS_READER r, vidPASS_LAVA_FLOW_DISTORTION& d, const char* baseName)
{
    // The last argument is the value for a missing key. It replaces the struct's own default: a
    // group without "tileX" ends up with 0, not the 1 that a fresh record holds.
    r.Float("strength", d.strength, 0.0f);
    r.Float("tileX", d.tileX, 0.0f);
    r.Float("tileY", d.tileY, 0.0f);
    r.Float("speedScale", d.speedScale, 0.0f);
    // Read last, so the four floats are already stored when a missing texture makes the group
    // fail.
    return r.Texture("texture", d.texture, baseName, "_nm");
}

bool LavaFlowWriteDistortion(vidPASS_WRITER& w, const vidPASS_LAVA_FLOW_DISTORTION& d)
{
    // The keys must match those in LavaFlowReadDistortion letter for letter. A float written under
    // another name would come back as 0, and a texture would make the whole read fail.
    return w.FillGroup("distortion", [&d](vidPASS_WRITER& g) {
        g.Float("strength", d.strength);
        g.Float("tileX", d.tileX);
        g.Float("tileY", d.tileY);
        g.Float("speedScale", d.speedScale);
        g.Texture("texture", d.texture);
    });
}

bool LavaFlowWriteShading(vidPASS_WRITER& w, const vidLAVA_FLOW_SHADING& s)
{
    return w.FillGroup("shading", [&s](vidPASS_WRITER& g) {
        g.Float("bumpNess", s.bumpNess);
        g.Float("specularPower", s.specularPower);
        g.Float("specularIntensity", s.specularIntensity);
        g.Float("intensity", s.intensity);
        // The blend mode sits in a group of its own inside "shading", the same nesting that
        // ReadParams walks down.
        g.FillGroup("secondLayer", [&s](vidPASS_WRITER& second) {
            second.Enum("blendMode", kLavaFlowBlendNames, vidLAVA_FLOW_BLEND_COUNT, s.secondLayer.blendMode);
        });
    });
}

bool LavaFlowWriteBase(vidPASS_WRITER& w, const vidLAVA_FLOW_BASE_LAYER& b)
{
    return w.FillGroup("layer_base", [&b](vidPASS_WRITER& g) {
        g.Texture("tex", b.tex);
        g.Texture("texNM", b.texNM);
        g.Texture("texColGrad", b.texColGrad);
        g.Texture("texSpecGrad", b.texSpecGrad);
        g.Float("tileX", b.tileX);
        g.Float("tileY", b.tileY);
        g.Float("speedScale", b.speedScale);
        // The nested groups are written through g, the writer of "layer_base", and not through w;
        // with w they would land beside the layer instead of inside it.
        LavaFlowWriteShading(g, b.shading);
        LavaFlowWriteDistortion(g, b.distortion);
    });
}

bool LavaFlowWriteDark(vidPASS_WRITER& w, const vidLAVA_FLOW_DARK_LAYER& d)
{
    // Every field is written whether or not the layer is enabled. ReadParams needs the dark
    // texture keys in either case, and the settings of a layer that is switched off are kept.
    return w.FillGroup("layer_dark", [&d](vidPASS_WRITER& g) {
        g.Bool("enabled", d.enabled != 0);
        g.Texture("tex", d.tex);
        g.Texture("texNM", d.texNM);
        g.Float("tileX", d.tileX);
        g.Float("tileY", d.tileY);
        g.Float("speedScale", d.speedScale);
        LavaFlowWriteDistortion(g, d.distortion);
    });
}

// Floats exactly (a NaN never matches), textures by identity.
bool DistortionEqual(const vidPASS_LAVA_FLOW_DISTORTION& a, const vidPASS_LAVA_FLOW_DISTORTION& b)
{
    return a.strength == b.strength && a.tileX == b.tileX && a.tileY == b.tileY && a.speedScale == b.speedScale &&
           a.texture.Get() == b.texture.Get();
}

// Every field of the layer has to appear here: one left out would let two different records pass
// as equal. The textures are compared by pointer, so two separate texture objects with the same
// content count as different.
bool BaseLayerEqual(const vidLAVA_FLOW_BASE_LAYER& a, const vidLAVA_FLOW_BASE_LAYER& b)
{
    const vidLAVA_FLOW_SHADING& s = a.shading;
    const vidLAVA_FLOW_SHADING& t = b.shading;
    return a.tex.Get() == b.tex.Get() && a.texNM.Get() == b.texNM.Get() && a.texColGrad.Get() == b.texColGrad.Get() &&
           a.texSpecGrad.Get() == b.texSpecGrad.Get() && a.tileX == b.tileX && a.tileY == b.tileY &&
           a.speedScale == b.speedScale && s.bumpNess == t.bumpNess && s.specularPower == t.specularPower &&
           s.specularIntensity == t.specularIntensity && s.intensity == t.intensity &&
           s.secondLayer.blendMode == t.secondLayer.blendMode && DistortionEqual(a.distortion, b.distortion);
}

// The fields count even when both layers are disabled, so two records that draw alike can still
// differ here.
bool DarkLayerEqual(const vidLAVA_FLOW_DARK_LAYER& a, const vidLAVA_FLOW_DARK_LAYER& b)
{
    return a.enabled == b.enabled && a.tex.Get() == b.tex.Get() && a.texNM.Get() == b.texNM.Get() &&
           a.tileX == b.tileX && a.tileY == b.tileY && a.speedScale == b.speedScale &&
           DistortionEqual(a.distortion, b.distortion);
}

}   // namespace

void* vidPASS_LAVA_FLOW::CreateParams() const { return LAVA_FLOW_OPS::Create(); }

bool vidPASS_LAVA_FLOW::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_LAVA_FLOW_PARAMS& p = *static_cast<vidPASS_LAVA_FLOW_PARAMS*>(record);
    // The null stands where the property text would go, so only the section supplies values.
    vidPASS_READER r(section, nullptr, "vid.sdr.lava_flow");

    vidPASS_READER base = r.Group("layer_base");
    vidLAVA_FLOW_BASE_LAYER& b = p.layer_base;
    // The tests stop at the first failure and the read ends there. What was stored before stays in
    // the record, and later fields keep the values they had. The two gradients are read without
    // the base name.
    if (!base.Texture("tex", b.tex, baseName) || !base.Texture("texNM", b.texNM, baseName, "_nm") ||
        !base.Texture("texColGrad", b.texColGrad) || !base.Texture("texSpecGrad", b.texSpecGrad))
        return false;
    base.Float("tileX", b.tileX, 0.0f);
    base.Float("tileY", b.tileY, 0.0f);
    base.Float("speedScale", b.speedScale, 0.0f);
    vidPASS_READER shading = base.Group("shading");
    shading.Float("bumpNess", b.shading.bumpNess, 0.0f);
    shading.Float("specularPower", b.shading.specularPower, 0.0f);
    shading.Float("specularIntensity", b.shading.specularIntensity, 0.0f);
    shading.Float("intensity", b.shading.intensity, 0.0f);
    // The blend mode has no fallback: without a usable "blendMode" the read fails, though the
    // shading floats above are already stored.
    if (!shading.Group("secondLayer")
             .Enum("blendMode", kLavaFlowBlendNames, vidLAVA_FLOW_BLEND_COUNT, b.shading.secondLayer.blendMode))
        return false;
    if (!LavaFlowReadDistortion(base.Group("distortion"), b.distortion, baseName))
        return false;

    vidPASS_READER dark = r.Group("layer_dark");
    vidLAVA_FLOW_DARK_LAYER& d = p.layer_dark;
    // A missing "enabled" turns the layer off, but its texture keys are still required below.
    dark.Bool("enabled", d.enabled, false);
    if (!dark.Texture("tex", d.tex, baseName) || !dark.Texture("texNM", d.texNM, baseName, "_nm"))
        return false;
    dark.Float("tileX", d.tileX, 0.0f);
    dark.Float("tileY", d.tileY, 0.0f);
    dark.Float("speedScale", d.speedScale, 0.0f);
    // The last group decides the result: true here means that every required key of both layers
    // was found.
    return LavaFlowReadDistortion(dark.Group("distortion"), d.distortion, baseName);
}

bool vidPASS_LAVA_FLOW::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_LAVA_FLOW_PARAMS& p = LavaFlowRecord(record);
    vidPASS_WRITER w(section);
    bool ok = LavaFlowWriteBase(w, p.layer_base);
    // With &= the dark layer is written even when the base layer failed; && would skip it. The
    // result is true only if both succeeded.
    ok &= LavaFlowWriteDark(w, p.layer_dark);
    return ok;
}

void vidPASS_LAVA_FLOW::CopyParams(void* destination, const void* source) const
{
    LAVA_FLOW_OPS::Copy(destination, source);
}

int32_t vidPASS_LAVA_FLOW::CompareParams(const void* a, const void* b) const
{
    // The lambda answers only whether two records are equal, layer by layer;
    // LAVA_FLOW_OPS::Compare makes the integer result from it.
    return LAVA_FLOW_OPS::Compare(a, b, [](const vidPASS_LAVA_FLOW_PARAMS& x, const vidPASS_LAVA_FLOW_PARAMS& y) {
        return BaseLayerEqual(x.layer_base, y.layer_base) && DarkLayerEqual(x.layer_dark, y.layer_dark);
    });
}

void vidPASS_LAVA_FLOW::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_LAVA_FLOW_PARAMS& p = LavaFlowRecord(record);
    const vidLAVA_FLOW_BASE_LAYER& b = p.layer_base;
    const vidLAVA_FLOW_DARK_LAYER& d = p.layer_dark;
    // The list holds pointers to the record's own references. A texture field added to the record
    // must be added here as well as to the read, write and compare functions.
    vidPassCollectTextures(collector, {&b.tex, &b.texNM, &b.texColGrad, &b.texSpecGrad, &b.distortion.texture, &d.tex,
                                       &d.texNM, &d.distortion.texture});
}

void vidPASS_LAVA_FLOW::DestroyParams(void* record) const { LAVA_FLOW_OPS::Destroy(record); }
