// vidPASS_HOLOGRAM: the parameter record's slots (create, read, write,
// copy, compare, collect, destroy).
#include "engine/pass/vid_pass_hologram.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using HOLOGRAM_OPS = vidPASS_RECORD_OPS<vidPASS_HOLOGRAM_PARAMS>;

// A name's position in its table is the value stored in the record, so each table must keep the
// order of its enum. The same word can stand for different values: "add" is 0 for the pass's own
// blendMode but 1 for a layer's.
constexpr const char* kHologramBlendNames[] = {"add", "blend"};
constexpr const char* kHologramUvNames[] = {"object", "screen"};
constexpr const char* kHologramLayerBlendNames[] = {"mul", "add"};
// Both alpha tables hold the base's alpha at 0 and the layer's own at 1; only the second name
// differs. Reading and writing a layer must pick the same table, or the name written would not be
// found again.
constexpr const char* kHologramAlpha1Names[] = {"layer_base", "layer1"};
constexpr const char* kHologramAlpha2Names[] = {"layer_base", "layer2"};

// The cast is unchecked and a reference cannot be null, so callers test the pointer first and pass
// only records of this pass's type.
const vidPASS_HOLOGRAM_PARAMS& HologramParamsRecord(const void* record)
{
    return *static_cast<const vidPASS_HOLOGRAM_PARAMS*>(record);
}

bool HologramReadBase(vidPASS_READER r, vidHOLOGRAM_LAYER_BASE& b, const char* baseName)
{
    // With the textures first, a failure here leaves the group's floats and tint untouched. Only
    // the normal map is given the base name and the "_nm" suffix, so a diffuse texture has no such
    // fallback.
    if (!r.Texture("tex_diffuse", b.tex_diffuse) || !r.Texture("tex_normalmap", b.tex_normalmap, baseName, "_nm"))
        return false;
    // The last argument is what a missing key gives, not the initialiser in the struct: a section
    // without "specular_power" leaves 0, although a fresh record holds 50.
    r.Float("fake_light_contrast", b.fake_light_contrast, 0.0f);
    r.Float("specular_intensity", b.specular_intensity, 0.0f);
    r.Float("specular_power", b.specular_power, 0.0f);
    r.Float("emissive", b.emissive, 0.0f);
    r.Float("add_bloom", b.add_bloom, 0.0f);
    r.Colour("tint", b.tint);
    r.Float("uv_scroll_speed_x", b.uv_scroll_speed_x, 0.0f);
    r.Float("uv_scroll_speed_y", b.uv_scroll_speed_y, 0.0f);
    return true;
}

// A mixed layer in its table order; `first` reads layer1's embossment.
bool HologramReadLayer(vidPASS_READER r, vidHOLOGRAM_LAYER& l, bool first)
{
    if (!r.Texture("texture", l.texture))
        return false;
    r.Float("emissive", l.emissive, 0.0f);
    r.Float("add_bloom", l.add_bloom, 0.0f);
    r.Colour("tint", l.tint);
    if (first) {
        r.Bool("enable_embossment", l.enable_embossment, false);
        r.Float("embossment_depth", l.embossment_depth, 0.0f);
    }
    // An unknown or missing name stops the read here, when the texture, glow and tint of the layer
    // already hold their new values.
    if (!r.Enum("uv_source", kHologramUvNames, 2, l.uv_source))
        return false;
    r.Float("uv_scroll_speed_x", l.uv_scroll_speed_x, 0.0f);
    r.Float("uv_scroll_speed_y", l.uv_scroll_speed_y, 0.0f);
    r.Float("uv_scale_x", l.uv_scale_x, 0.0f);
    r.Float("uv_scale_y", l.uv_scale_y, 0.0f);
    if (!r.Enum("blendMode", kHologramLayerBlendNames, 2, l.blendMode))
        return false;
    return r.Enum("alphaSource", first ? kHologramAlpha1Names : kHologramAlpha2Names, 2, l.alphaSource);
}

bool HologramWriteBase(vidPASS_WRITER& w, const vidHOLOGRAM_LAYER_BASE& b)
{
    return w.FillGroup("layerBase", [&b](vidPASS_WRITER& g) {
        g.Texture("tex_diffuse", b.tex_diffuse);
        g.Texture("tex_normalmap", b.tex_normalmap);
        g.Float("fake_light_contrast", b.fake_light_contrast);
        g.Float("specular_intensity", b.specular_intensity);
        g.Float("specular_power", b.specular_power);
        g.Float("emissive", b.emissive);
        g.Float("add_bloom", b.add_bloom);
        g.Colour("tint", b.tint);
        g.Float("uv_scroll_speed_x", b.uv_scroll_speed_x);
        g.Float("uv_scroll_speed_y", b.uv_scroll_speed_y);
    });
}

// `key` and `first` belong together: "layer1" goes with true, "layer2" with false. Besides the
// embossment, the flag picks the alpha names, so a layer2 written with true would carry "layer1"
// as its alpha source, which reading layer2 does not know.
bool HologramWriteLayer(vidPASS_WRITER& w, const char* key, const vidHOLOGRAM_LAYER& l, bool first)
{
    return w.FillGroup(key, [&l, first](vidPASS_WRITER& g) {
        g.Texture("texture", l.texture);
        g.Float("emissive", l.emissive);
        g.Float("add_bloom", l.add_bloom);
        g.Colour("tint", l.tint);
        if (first) {
            g.Bool("enable_embossment", l.enable_embossment != 0);
            g.Float("embossment_depth", l.embossment_depth);
        }
        g.Enum("uv_source", kHologramUvNames, 2, l.uv_source);
        g.Float("uv_scroll_speed_x", l.uv_scroll_speed_x);
        g.Float("uv_scroll_speed_y", l.uv_scroll_speed_y);
        g.Float("uv_scale_x", l.uv_scale_x);
        g.Float("uv_scale_y", l.uv_scale_y);
        g.Enum("blendMode", kHologramLayerBlendNames, 2, l.blendMode);
        g.Enum("alphaSource", first ? kHologramAlpha1Names : kHologramAlpha2Names, 2, l.alphaSource);
    });
}

bool HologramBaseEqual(const vidHOLOGRAM_LAYER_BASE& a, const vidHOLOGRAM_LAYER_BASE& b)
{
    // Comparing the pointers makes two null textures equal, and two textures with the same content
    // but different objects unequal. The exact float tests also mean that a not-a-number value
    // makes the result false even against itself.
    return a.tex_diffuse.Get() == b.tex_diffuse.Get() && a.tex_normalmap.Get() == b.tex_normalmap.Get() &&
           a.fake_light_contrast == b.fake_light_contrast && a.specular_intensity == b.specular_intensity &&
           a.specular_power == b.specular_power && a.emissive == b.emissive && a.add_bloom == b.add_bloom &&
           vidNearlyEqual4(a.tint, b.tint, vidCOLOUR_TOLERANCE) && a.uv_scroll_speed_x == b.uv_scroll_speed_x &&
           a.uv_scroll_speed_y == b.uv_scroll_speed_y;
}

bool HologramLayerEqual(const vidHOLOGRAM_LAYER& a, const vidHOLOGRAM_LAYER& b, bool first)
{
    // Without the `first` test, values left in layer2's unused embossment fields could make two
    // records differ that draw and save alike.
    if (first && (a.enable_embossment != b.enable_embossment || a.embossment_depth != b.embossment_depth))
        return false;
    return a.texture.Get() == b.texture.Get() && a.emissive == b.emissive && a.add_bloom == b.add_bloom &&
           vidNearlyEqual4(a.tint, b.tint, vidCOLOUR_TOLERANCE) && a.uv_source == b.uv_source &&
           a.uv_scroll_speed_x == b.uv_scroll_speed_x && a.uv_scroll_speed_y == b.uv_scroll_speed_y &&
           a.uv_scale_x == b.uv_scale_x && a.uv_scale_y == b.uv_scale_y && a.blendMode == b.blendMode &&
           a.alphaSource == b.alphaSource;
}

}   // namespace

void* vidPASS_HOLOGRAM::CreateParams() const { return HOLOGRAM_OPS::Create(); }

// Fills the record in place and stops at the first required key that fails. The fields read up to
// then keep their new values and the later ones their old, so a record is complete only when the
// result is true.
bool vidPASS_HOLOGRAM::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_HOLOGRAM_PARAMS& p = *static_cast<vidPASS_HOLOGRAM_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.hologram");
    r.Bool("depthPath", p.depthPath, false);
    if (!r.Enum("blendMode", kHologramBlendNames, 2, p.blendMode))
        return false;
    r.Bool("useHDR", p.useHDR, false);
    r.Float("fresnel_power", p.fresnel_power, 0.0f);
    r.Float("fresnel_intensity", p.fresnel_intensity, 0.0f);
    // A missing group reads as an empty one, whose required texture stops
    // the read.
    return HologramReadBase(r.Group("layerBase"), p.layerBase, baseName) &&
           HologramReadLayer(r.Group("layer1"), p.layer1, true) &&
           HologramReadLayer(r.Group("layer2"), p.layer2, false);
}

bool vidPASS_HOLOGRAM::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_HOLOGRAM_PARAMS& p = HologramParamsRecord(record);
    // The results are gathered with &=, which does not short-circuit: every key and group is still
    // attempted after one fails, and a single failure is enough to make the result false.
    vidPASS_WRITER w(section);
    bool ok = w.Bool("depthPath", p.depthPath != 0);
    ok &= w.Enum("blendMode", kHologramBlendNames, 2, p.blendMode);
    ok &= w.Bool("useHDR", p.useHDR != 0);
    ok &= w.Float("fresnel_power", p.fresnel_power);
    ok &= w.Float("fresnel_intensity", p.fresnel_intensity);
    ok &= HologramWriteBase(w, p.layerBase);
    ok &= HologramWriteLayer(w, "layer1", p.layer1, true);
    ok &= HologramWriteLayer(w, "layer2", p.layer2, false);
    return ok;
}

void vidPASS_HOLOGRAM::CopyParams(void* destination, const void* source) const
{
    HOLOGRAM_OPS::Copy(destination, source);
}

int32_t vidPASS_HOLOGRAM::CompareParams(const void* a, const void* b) const
{
    // The lambda supplies only the test for equality. It stops at the first difference, with the
    // pass's own plain values tested before the three groups. A field added to the record must be
    // added here too, or a change to it goes unnoticed.
    return HOLOGRAM_OPS::Compare(a, b, [](const vidPASS_HOLOGRAM_PARAMS& x, const vidPASS_HOLOGRAM_PARAMS& y) {
        return x.depthPath == y.depthPath && x.blendMode == y.blendMode && x.useHDR == y.useHDR &&
               x.fresnel_power == y.fresnel_power && x.fresnel_intensity == y.fresnel_intensity &&
               HologramBaseEqual(x.layerBase, y.layerBase) && HologramLayerEqual(x.layer1, y.layer1, true) &&
               HologramLayerEqual(x.layer2, y.layer2, false);
    });
}

void vidPASS_HOLOGRAM::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_HOLOGRAM_PARAMS& p = HologramParamsRecord(record);
    // The four references are all passed by address, null ones included; a texture added to the
    // record must join this list to be collected.
    vidPassCollectTextures(
        collector, {&p.layerBase.tex_diffuse, &p.layerBase.tex_normalmap, &p.layer1.texture, &p.layer2.texture});
}

void vidPASS_HOLOGRAM::DestroyParams(void* record) const { HOLOGRAM_OPS::Destroy(record); }
