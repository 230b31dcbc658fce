// vidPASS_WATER: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_water.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using WATER_OPS = vidPASS_RECORD_OPS<vidPASS_WATER_PARAMS>;

// Indexed by the animationType value: "river" is at 1, as vidWATER_ANIMATION_RIVER is. ReadParams
// and WriteParams share the table, so a new type needs its name at the matching index and a higher
// vidWATER_ANIMATION_COUNT.
constexpr const char* kWaterAnimationNames[vidWATER_ANIMATION_COUNT] = {"ocean", "river"};

// The record must not be null: both callers return early in that case.
const vidPASS_WATER_PARAMS& WaterRecord(const void* record)
{
    return *static_cast<const vidPASS_WATER_PARAMS*>(record);
}

// Colours are stored divided by 255, so 128 becomes about 0.50196, and a trip through text may
// change the last digits. The tolerance keeps such records equal. The fourth component counts too.
bool WaterColoursEqual(const float* a, const float* b) { return vidNearlyEqual4(a, b, vidCOLOUR_TOLERANCE); }

// Exact comparison: a NaN in a float makes a record differ even from itself, and the flag bytes
// are compared as numbers, so 1 and 2 differ though both mean on.
bool UvsEqual(const vidWATER_UVS& a, const vidWATER_UVS& b)
{
    return a.uvScale == b.uvScale && a.scrollSpeedScale == b.scrollSpeedScale && a.generateByXZ == b.generateByXZ &&
           a.originX == b.originX && a.originZ == b.originZ && a.animationType == b.animationType &&
           a.animationSpeed == b.animationSpeed;
}

// The tint is compared by the texture object its reference yields, not by a name.
bool DiffuseEqual(const vidWATER_DIFFUSE& a, const vidWATER_DIFFUSE& b)
{
    return WaterColoursEqual(a.waterColorShallow, b.waterColorShallow) &&
           WaterColoursEqual(a.waterColorDeep, b.waterColorDeep) &&
           a.globalColor.texTint.Get() == b.globalColor.texTint.Get() &&
           a.globalColor.texSize == b.globalColor.texSize && a.waterDensity == b.waterDensity &&
           a.minOpacity == b.minOpacity && a.softClipping == b.softClipping;
}

// Takes in the nested fresnel group, so one call covers the whole reflections sub-section.
bool ReflectionsEqual(const vidWATER_REFLECTIONS& a, const vidWATER_REFLECTIONS& b)
{
    return a.texCube.Get() == b.texCube.Get() && a.multiplier == b.multiplier && a.isHDR == b.isHDR &&
           a.fresnel.bias == b.fresnel.bias && a.fresnel.multiplier == b.fresnel.multiplier &&
           a.fresnel.power == b.fresnel.power;
}

}   // namespace

// The record comes from the same helper type that DestroyParams hands it back to, so the two
// belong together.
void* vidPASS_WATER::CreateParams() const { return WATER_OPS::Create(); }

// Fills the record group by group, directly in place. The animation type and the three textures
// can end the read with false; what was read before that point stays in the record, and what
// follows keeps its earlier value.
bool vidPASS_WATER::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_WATER_PARAMS& p = *static_cast<vidPASS_WATER_PARAMS*>(record);
    // The null stands in for the property overrides, so values come from the section alone.
    vidPASS_READER r(section, nullptr, "vid.sdr.water");

    // Group and key names here have to match those in WriteParams, or a written material would not
    // read back the same.
    vidPASS_READER uvs = r.Group("uvs");
    uvs.Float("uvScale", p.uvs.uvScale, 0.0f);
    uvs.Float("scrollSpeedScale", p.uvs.scrollSpeedScale, 0.0f);
    uvs.Bool("generateByXZ", p.uvs.generateByXZ, false);
    uvs.Float("originX", p.uvs.originX, 0.0f);
    uvs.Float("originZ", p.uvs.originZ, 0.0f);
    // The first read that can fail: at this point the five values above are already in the record.
    if (!uvs.Enum("animationType", kWaterAnimationNames, vidWATER_ANIMATION_COUNT, p.uvs.animationType))
        return false;
    uvs.Float("animationSpeed", p.uvs.animationSpeed, 0.0f);

    vidPASS_READER normalMap = r.Group("normalMap");
    if (!normalMap.Texture("texWaves", p.normalMap.texWaves, baseName, "_nm"))
        return false;
    normalMap.Float("scale", p.normalMap.scale, 0.0f);

    // An intensity of exactly 0 does more than darken the highlight: GetRenderFlags then adds the
    // distortion block and BuildShaderKey changes the blend.
    vidPASS_READER sun = r.Group("sunSpecular");
    sun.Float("intensity", p.sunSpecular.intensity, 0.0f);
    sun.Colour("color", p.sunSpecular.color);

    vidPASS_READER distortion = r.Group("distortion");
    distortion.Float("multiplier", p.distortion.multiplier, 0.0f);
    distortion.Float("fadeDistance", p.distortion.fadeDistance, 0.0f);

    vidPASS_READER diffuse = r.Group("diffuse");
    // A reference into the record, so the reads below write straight to it.
    vidWATER_DIFFUSE& d = p.diffuse;
    diffuse.Colour("waterColorShallow", d.waterColorShallow);
    diffuse.Colour("waterColorDeep", d.waterColorDeep);
    vidPASS_READER global = diffuse.Group("globalColor");
    // The tint is read without the base name and suffix that the wave map and the cube are given.
    if (!global.Texture("texTint", d.globalColor.texTint))
        return false;
    // 0 also selects a shader variant: BuildShaderKey then sets the define that takes the tint's
    // coordinates from the mesh.
    global.Float("texSize", d.globalColor.texSize, 0.0f);
    // Density and opacity get no range check in this function; WaterPixelRegisters limits them
    // when it sends them.
    diffuse.Float("waterDensity", d.waterDensity, 0.0f);
    diffuse.Float("minOpacity", d.minOpacity, 0.0f);
    diffuse.Bool("softClipping", d.softClipping, false);

    vidPASS_READER reflections = r.Group("reflections");
    vidWATER_REFLECTIONS& f = p.reflections;
    // A failure here leaves the rest of the reflections, the vertex waves and the four switches
    // below unread.
    if (!reflections.Texture("texCube", f.texCube, baseName, "_cube"))
        return false;
    reflections.Float("multiplier", f.multiplier, 0.0f);
    reflections.Bool("isHDR", f.isHDR, false);
    vidPASS_READER fresnel = reflections.Group("fresnel");
    fresnel.Float("bias", f.fresnel.bias, 0.0f);
    fresnel.Float("multiplier", f.fresnel.multiplier, 0.0f);
    fresnel.Float("power", f.fresnel.power, 0.0f);

    vidPASS_READER waves = r.Group("vertexAnimation");
    waves.Float("magnitudeY", p.vertexAnimation.magnitudeY, 0.0f);
    waves.Float("magnitudeXZ", p.vertexAnimation.magnitudeXZ, 0.0f);
    waves.Float("speed", p.vertexAnimation.speed, 0.0f);
    waves.Float("frequency", p.vertexAnimation.frequency, 0.0f);

    // These four sit directly in the "water" section, not in a group, and WriteParams puts them at
    // the same level.
    r.Bool("useVertexColor", p.useVertexColor, false);
    r.Bool("useFog", p.useFog, false);
    r.Bool("showFresnel", p.showFresnel, false);
    r.Bool("showDiffuse", p.showDiffuse, false);
    return true;
}

// Mirrors ReadParams group by group.
bool vidPASS_WATER::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_WATER_PARAMS& p = WaterRecord(record);
    vidPASS_WRITER w(section);
    // Each lambda fills one group through the writer it is handed, not through w, which would put
    // the keys one level too high.
    bool ok = w.FillGroup("uvs", [&p](vidPASS_WRITER& g) {
        g.Float("uvScale", p.uvs.uvScale);
        g.Float("scrollSpeedScale", p.uvs.scrollSpeedScale);
        g.Bool("generateByXZ", p.uvs.generateByXZ != 0);
        g.Float("originX", p.uvs.originX);
        g.Float("originZ", p.uvs.originZ);
        g.Enum("animationType", kWaterAnimationNames, vidWATER_ANIMATION_COUNT, p.uvs.animationType);
        g.Float("animationSpeed", p.uvs.animationSpeed);
    });
    // The &= operator does not short-circuit, so the remaining groups are still written after one
    // fails, and the result is false if any of these calls reported a failure.
    ok &= w.FillGroup("normalMap", [&p](vidPASS_WRITER& g) {
        g.Texture("texWaves", p.normalMap.texWaves);
        g.Float("scale", p.normalMap.scale);
    });
    ok &= w.FillGroup("sunSpecular", [&p](vidPASS_WRITER& g) {
        g.Float("intensity", p.sunSpecular.intensity);
        g.Colour("color", p.sunSpecular.color);
    });
    ok &= w.FillGroup("distortion", [&p](vidPASS_WRITER& g) {
        g.Float("multiplier", p.distortion.multiplier);
        g.Float("fadeDistance", p.distortion.fadeDistance);
    });
    ok &= w.FillGroup("diffuse", [&p](vidPASS_WRITER& g) {
        const vidWATER_DIFFUSE& d = p.diffuse;
        g.Colour("waterColorShallow", d.waterColorShallow);
        g.Colour("waterColorDeep", d.waterColorDeep);
        // Nested under "diffuse" through g, matching diffuse.Group in ReadParams.
        g.FillGroup("globalColor", [&d](vidPASS_WRITER& t) {
            t.Texture("texTint", d.globalColor.texTint);
            t.Float("texSize", d.globalColor.texSize);
        });
        g.Float("waterDensity", d.waterDensity);
        g.Float("minOpacity", d.minOpacity);
        g.Bool("softClipping", d.softClipping != 0);
    });
    ok &= w.FillGroup("reflections", [&p](vidPASS_WRITER& g) {
        const vidWATER_REFLECTIONS& f = p.reflections;
        g.Texture("texCube", f.texCube);
        g.Float("multiplier", f.multiplier);
        g.Bool("isHDR", f.isHDR != 0);
        g.FillGroup("fresnel", [&f](vidPASS_WRITER& t) {
            t.Float("bias", f.fresnel.bias);
            t.Float("multiplier", f.fresnel.multiplier);
            t.Float("power", f.fresnel.power);
        });
    });
    ok &= w.FillGroup("vertexAnimation", [&p](vidPASS_WRITER& g) {
        g.Float("magnitudeY", p.vertexAnimation.magnitudeY);
        g.Float("magnitudeXZ", p.vertexAnimation.magnitudeXZ);
        g.Float("speed", p.vertexAnimation.speed);
        g.Float("frequency", p.vertexAnimation.frequency);
    });
    // The flag bytes are turned into a real bool here, so any non-zero value is written as on.
    ok &= w.Bool("useVertexColor", p.useVertexColor != 0);
    ok &= w.Bool("useFog", p.useFog != 0);
    ok &= w.Bool("showFresnel", p.showFresnel != 0);
    ok &= w.Bool("showDiffuse", p.showDiffuse != 0);
    return ok;
}

void vidPASS_WATER::CopyParams(void* destination, const void* source) const { WATER_OPS::Copy(destination, source); }

int32_t vidPASS_WATER::CompareParams(const void* a, const void* b) const
{
    // The comparison lists the fields one by one. A field added to the record must be added here
    // too, or two materials that differ only in it would count as equal.
    return WATER_OPS::Compare(a, b, [](const vidPASS_WATER_PARAMS& x, const vidPASS_WATER_PARAMS& y) {
        const vidWATER_VERTEX_ANIMATION& va = x.vertexAnimation;
        const vidWATER_VERTEX_ANIMATION& vb = y.vertexAnimation;
        return UvsEqual(x.uvs, y.uvs) && x.normalMap.texWaves.Get() == y.normalMap.texWaves.Get() &&
               x.normalMap.scale == y.normalMap.scale && x.sunSpecular.intensity == y.sunSpecular.intensity &&
               WaterColoursEqual(x.sunSpecular.color, y.sunSpecular.color) &&
               x.distortion.multiplier == y.distortion.multiplier &&
               x.distortion.fadeDistance == y.distortion.fadeDistance && DiffuseEqual(x.diffuse, y.diffuse) &&
               ReflectionsEqual(x.reflections, y.reflections) && va.magnitudeY == vb.magnitudeY &&
               va.magnitudeXZ == vb.magnitudeXZ && va.speed == vb.speed && va.frequency == vb.frequency &&
               x.useVertexColor == y.useVertexColor && x.useFog == y.useFog && x.showFresnel == y.showFresnel &&
               x.showDiffuse == y.showDiffuse;
    });
}

void vidPASS_WATER::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_WATER_PARAMS& p = WaterRecord(record);
    // These are the three textures that SetConstants binds from the record. The depth and light
    // buffers it also binds come from the driver's settings and are not the material's to collect.
    // A new texture field has to join this list.
    vidPassCollectTextures(collector, {&p.normalMap.texWaves, &p.diffuse.globalColor.texTint, &p.reflections.texCube});
}

void vidPASS_WATER::DestroyParams(void* record) const { WATER_OPS::Destroy(record); }
