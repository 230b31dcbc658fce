// vidPASS_TREE: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_tree.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using TREE_OPS = vidPASS_RECORD_OPS<vidPASS_TREE_PARAMS>;

// This makes no null test, so a caller must rule out a null record first, as WriteParams and
// CollectResources do. The reference points into the caller's record and lasts only as long as it
// does.
const vidPASS_TREE_PARAMS& TreeRecord(const void* record) { return *static_cast<const vidPASS_TREE_PARAMS*>(record); }

// Both pointers must address four floats. The two tints go through this tolerance, while the
// scalar fields in the helpers below are compared exactly.
bool TreeColoursEqual(const float* a, const float* b) { return vidNearlyEqual4(a, b, vidCOLOUR_TOLERANCE); }

// This covers the double-sided, ambient, diffuse and specular groups for CompareParams. Apart from
// the back-light tint the tests are exact, so intensities of 0.5 and 0.51 make two records differ.
// A field added to one of these groups must be added here too, or records that differ only in it
// compare as equal.
bool TreeLightingEqual(const vidPASS_TREE_PARAMS& x, const vidPASS_TREE_PARAMS& y)
{
    const vidTREE_DOUBLE_SIDE_LIGHTING& a = x.doubleSideLighting;
    const vidTREE_DOUBLE_SIDE_LIGHTING& b = y.doubleSideLighting;
    return a.use == b.use && a.translucencyAmount == b.translucencyAmount &&
           TreeColoursEqual(a.backLightTint, b.backLightTint) && a.viewDependence == b.viewDependence &&
           x.ambient.intensity == y.ambient.intensity &&
           x.ambient.vertexAmbientOcclusion == y.ambient.vertexAmbientOcclusion &&
           x.ambient.occlusionAmount == y.ambient.occlusionAmount && x.diffuse.intensity == y.diffuse.intensity &&
           x.specular.intensity == y.specular.intensity && x.specular.power == y.specular.power;
}

// The settings count even when the animation is off: two records with enable 0 but bending speeds
// of 1 and 2 are unequal.
bool TreeAnimationEqual(const vidTREE_ANIMATION& a, const vidTREE_ANIMATION& b)
{
    return a.enable == b.enable && a.bending.centerOffsetY == b.bending.centerOffsetY &&
           a.bending.amplitude == b.bending.amplitude && a.bending.speed == b.bending.speed &&
           a.noise.amplitude == b.noise.amplitude && a.noise.speed == b.noise.speed;
}

// Textures are compared by the pointer each reference holds. Two separate texture objects with the
// same contents are therefore different, and two empty slots are equal.
bool TreeTexturesEqual(const vidTREE_TEX& a, const vidTREE_TEX& b)
{
    return a.base.Get() == b.base.Get() && a.NM.Get() == b.NM.Get() && a.specularMap.Get() == b.specularMap.Get() &&
           a.translucencyMask.Get() == b.translucencyMask.Get() && a.heightMap.Get() == b.heightMap.Get();
}

}   // namespace

void* vidPASS_TREE::CreateParams() const { return TREE_OPS::Create(); }

// The property text is ignored: its parameter has no name and the reader gets null in its place.
// False means a null record or a texture that could not be read. By the time a texture fails, the
// scalar groups have already been stored in the record.
bool vidPASS_TREE::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_TREE_PARAMS& p = *static_cast<vidPASS_TREE_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.tree");

    // A group's reader looks up keys inside that group, which lets short keys such as "intensity"
    // recur in several groups without clashing.
    vidPASS_READER sides = r.Group("doubleSideLighting");
    vidTREE_DOUBLE_SIDE_LIGHTING& d = p.doubleSideLighting;
    sides.Bool("use", d.use, false);
    sides.Float("translucencyAmount", d.translucencyAmount, 0.0f);
    sides.Colour("backLightTint", d.backLightTint);
    sides.Float("viewDependence", d.viewDependence, 0.0f);

    vidPASS_READER animation = r.Group("animation");
    animation.Bool("enable", p.animation.enable, false);
    // Both nested groups must be opened from the animation reader, not from the root. "amplitude"
    // and "speed" occur in each, and only the group tells them apart.
    vidPASS_READER bending = animation.Group("bending");
    bending.Float("centerOffsetY", p.animation.bending.centerOffsetY, 0.0f);
    bending.Float("amplitude", p.animation.bending.amplitude, 0.0f);
    bending.Float("speed", p.animation.bending.speed, 0.0f);
    vidPASS_READER noise = animation.Group("noise");
    noise.Float("amplitude", p.animation.noise.amplitude, 0.0f);
    noise.Float("speed", p.animation.noise.speed, 0.0f);

    r.Bool("sprite", p.sprite, false);
    r.Colour("tint", p.tint);

    vidPASS_READER ambient = r.Group("ambient");
    ambient.Float("intensity", p.ambient.intensity, 0.0f);
    ambient.Bool("vertexAmbientOcclusion", p.ambient.vertexAmbientOcclusion, false);
    ambient.Float("occlusionAmount", p.ambient.occlusionAmount, 0.0f);
    // The group holds a single value, so its reader is used once as a temporary.
    r.Group("diffuse").Float("intensity", p.diffuse.intensity, 0.0f);
    vidPASS_READER specular = r.Group("specular");
    specular.Float("intensity", p.specular.intensity, 0.0f);
    specular.Float("power", p.specular.power, 0.0f);

    // Each texture is required; one that names nothing falls back to the
    // base name (alone for "base", with the texture's suffix otherwise).
    vidPASS_READER tex = r.Group("tex");
    // The reads below are chained with &&, so the first texture that fails ends the chain and
    // leaves the later slots unread. With the base name "oak", an NM entry that names nothing
    // falls back to "oak_nm".
    vidTREE_TEX& t = p.tex;
    return tex.Texture("base", t.base, baseName, "") && tex.Texture("NM", t.NM, baseName, "_nm") &&
           tex.Texture("specular", t.specularMap, baseName, "_spec") &&
           tex.Texture("translucencyMask", t.translucencyMask, baseName, "_br") &&
           tex.Texture("heightMap", t.heightMap, baseName, "_hdetm");
}

// Group and key names must match those in ReadParams, or a written section would not read back
// into the same fields. Note that the field specularMap is stored under the key "specular" inside
// "tex", apart from the top-level "specular" group.
bool vidPASS_TREE::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_TREE_PARAMS& p = TreeRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.FillGroup("doubleSideLighting", [&p](vidPASS_WRITER& g) {
        const vidTREE_DOUBLE_SIDE_LIGHTING& d = p.doubleSideLighting;
        g.Bool("use", d.use != 0);
        g.Float("translucencyAmount", d.translucencyAmount);
        g.Colour("backLightTint", d.backLightTint);
        g.Float("viewDependence", d.viewDependence);
    });
    // The &= does not short-circuit, so the remaining groups are still written after one fails,
    // and the result stays false.
    ok &= w.FillGroup("animation", [&p](vidPASS_WRITER& g) {
        const vidTREE_ANIMATION& a = p.animation;
        g.Bool("enable", a.enable != 0);
        g.FillGroup("bending", [&a](vidPASS_WRITER& b) {
            b.Float("centerOffsetY", a.bending.centerOffsetY);
            b.Float("amplitude", a.bending.amplitude);
            b.Float("speed", a.bending.speed);
        });
        g.FillGroup("noise", [&a](vidPASS_WRITER& n) {
            n.Float("amplitude", a.noise.amplitude);
            n.Float("speed", a.noise.speed);
        });
    });
    ok &= w.Bool("sprite", p.sprite != 0);
    ok &= w.Colour("tint", p.tint);
    ok &= w.FillGroup("ambient", [&p](vidPASS_WRITER& g) {
        g.Float("intensity", p.ambient.intensity);
        g.Bool("vertexAmbientOcclusion", p.ambient.vertexAmbientOcclusion != 0);
        g.Float("occlusionAmount", p.ambient.occlusionAmount);
    });
    ok &= w.FillGroup("diffuse", [&p](vidPASS_WRITER& g) { g.Float("intensity", p.diffuse.intensity); });
    ok &= w.FillGroup("specular", [&p](vidPASS_WRITER& g) {
        g.Float("intensity", p.specular.intensity);
        g.Float("power", p.specular.power);
    });
    ok &= w.FillGroup("tex", [&p](vidPASS_WRITER& g) {
        g.Texture("base", p.tex.base);
        g.Texture("NM", p.tex.NM);
        g.Texture("specular", p.tex.specularMap);
        g.Texture("translucencyMask", p.tex.translucencyMask);
        g.Texture("heightMap", p.tex.heightMap);
    });
    return ok;
}

void vidPASS_TREE::CopyParams(void* destination, const void* source) const { TREE_OPS::Copy(destination, source); }

// The lambda sees typed records; the raw pointers, null ones included, are left to
// TREE_OPS::Compare. Its && chain stops at the first part that differs.
int32_t vidPASS_TREE::CompareParams(const void* a, const void* b) const
{
    return TREE_OPS::Compare(a, b, [](const vidPASS_TREE_PARAMS& x, const vidPASS_TREE_PARAMS& y) {
        return TreeLightingEqual(x, y) && TreeAnimationEqual(x.animation, y.animation) && x.sprite == y.sprite &&
               TreeColoursEqual(x.tint, y.tint) && TreeTexturesEqual(x.tex, y.tex);
    });
}

void vidPASS_TREE::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    // The collector receives the addresses of the record's own references. A texture added to
    // vidTREE_TEX also needs an entry in this list, in ReadParams, in WriteParams and in
    // TreeTexturesEqual.
    const vidTREE_TEX& t = TreeRecord(record).tex;
    vidPassCollectTextures(collector, {&t.base, &t.NM, &t.specularMap, &t.translucencyMask, &t.heightMap});
}

void vidPASS_TREE::DestroyParams(void* record) const { TREE_OPS::Destroy(record); }
