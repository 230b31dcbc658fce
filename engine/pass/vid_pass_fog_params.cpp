// vidPASS_FOG: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include "engine/pass/vid_pass_fog.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using FOG_OPS = vidPASS_RECORD_OPS<vidPASS_FOG_PARAMS>;

// Indexed by the pass value, so the order must match the sub-pass enum, as kFogPassDefines in the
// key file must too. The names are what a saved section holds: renaming one stops ReadParams from
// recognising sections written before.
constexpr const char* kFogPassNames[vidFOG_PASS_COUNT] = {"sky",   "dist_mask", "volume_mask", "volume_inside_mask",
                                                          "apply", "dist_apply"};

// Casts without a check, so callers test for null first.
const vidPASS_FOG_PARAMS& FogRecord(const void* record) { return *static_cast<const vidPASS_FOG_PARAMS*>(record); }

// Used for axes, centres and directions as well as colours, so a very small move of a volume still
// compares equal.
bool FogVectorsEqual(const float* a, const float* b) { return vidNearlyEqual4(a, b, vidCOLOUR_TOLERANCE); }

}   // namespace

// Vectors compare within the tolerance, intensities and sizes exactly. A NaN in one of those
// floats makes a flare unequal even to itself.
bool vidFOG_SUN_FLARE::operator==(const vidFOG_SUN_FLARE& o) const
{
    return FogVectorsEqual(discColor, o.discColor) && discIntens == o.discIntens && discSize == o.discSize &&
           FogVectorsEqual(flareColor, o.flareColor) && flareIntens == o.flareIntens && flareSize == o.flareSize;
}

// localColor counts because BuildShaderKey picks the red or the green mask channel by it.
bool vidFOG_VOLUME::operator==(const vidFOG_VOLUME& o) const
{
    return FogVectorsEqual(vx, o.vx) && FogVectorsEqual(vy, o.vy) && FogVectorsEqual(vz, o.vz) &&
           density == o.density && densityOffset == o.densityOffset && FogVectorsEqual(center, o.center) &&
           FogVectorsEqual(divHalfSize, o.divHalfSize) && FogVectorsEqual(densityScale, o.densityScale) &&
           localColor == o.localColor;
}

// A record made here is given back through DestroyParams, which uses the same record operations.
void* vidPASS_FOG::CreateParams() const { return FOG_OPS::Create(); }

// Fills an existing record in place. The property text and base name are ignored. skyOnFarPlane,
// skyUnderScene and backShare have no key here and keep what the record already held, though
// CompareParams looks at them.
bool vidPASS_FOG::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char*) const
{
    if (!record)
        return false;
    vidPASS_FOG_PARAMS& p = *static_cast<vidPASS_FOG_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.fog");
    // An unreadable pass ends the read before another field is touched. The flags, numbers and
    // vectors below have no say in the result; just the pass and the textures do.
    if (!r.Enum("pass", kFogPassNames, vidFOG_PASS_COUNT, p.pass))
        return false;
    r.Bool("skyOutscatterFromFog", p.skyOutscatterFromFog, false);
    r.Bool("fogInscatterFromSky", p.fogInscatterFromSky, false);
    r.Bool("fogUseVolFog", p.fogUseVolFog, false);
    r.Bool("skyShaderFilter", p.skyShaderFilter, false);
    r.Bool("volumeOverImage", p.volumeOverImage, false);
    r.Float("fogMaskScale", p.fogMaskScale, 0.0f);

    vidPASS_READER flare = r.Group("sunFlare");
    vidFOG_SUN_FLARE& f = p.sunFlare;
    flare.Colour("discColor", f.discColor);
    flare.Float("discIntens", f.discIntens, 0.0f);
    flare.Float("discSize", f.discSize, 0.0f);
    flare.Colour("flareColor", f.flareColor);
    flare.Float("flareIntens", f.flareIntens, 0.0f);
    flare.Float("flareSize", f.flareSize, 0.0f);

    vidPASS_READER volume = r.Group("fogVolume");
    vidFOG_VOLUME& v = p.fogVolume;
    // Colour serves here as the reader for four-float vectors. The axes' fourth value matters too,
    // as FogVolumeConstants loads it with the rows.
    volume.Colour("vx", v.vx);
    volume.Colour("vy", v.vy);
    volume.Colour("vz", v.vz);
    volume.Float("density", v.density, 0.0f);
    volume.Float("densityOffset", v.densityOffset, 0.0f);
    volume.Colour("center", v.center);
    volume.Colour("divHalfSize", v.divHalfSize);
    volume.Colour("densityScale", v.densityScale);
    volume.Bool("localColor", v.localColor, false);

    r.Colour("fogColor", p.fogColor);
    r.Colour("fogColor2", p.fogColor2);
    r.Colour("fogParams", p.fogParams);
    r.Colour("skySunDir", p.skySunDir);
    r.Colour("skyRayleighFactor", p.skyRayleighFactor);
    r.Colour("skyRayleighFactor2", p.skyRayleighFactor2);
    r.Colour("skyMieFactor", p.skyMieFactor);
    r.Colour("skyMiePhase", p.skyMiePhase);
    r.Float("skyTextureIntensity", p.skyTextureIntensity, 0.0f);

    // Stops at the first texture that fails: if tex1 does, tex2 and tex3 are not read. The caller
    // then gets false with the other fields already overwritten.
    return r.Texture("tex1", p.tex1) && r.Texture("tex2", p.tex2) && r.Texture("tex3", p.tex3);
}

// Key and group names must stay the same as in ReadParams, or a written section does not read
// back.
bool vidPASS_FOG::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_FOG_PARAMS& p = FogRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Enum("pass", kFogPassNames, vidFOG_PASS_COUNT, p.pass);
    // The &= still makes the call after an earlier failure, where && would skip it. So the
    // remaining fields are written and one failure is enough to return false.
    ok &= w.Bool("skyOutscatterFromFog", p.skyOutscatterFromFog != 0);
    ok &= w.Bool("fogInscatterFromSky", p.fogInscatterFromSky != 0);
    ok &= w.Bool("fogUseVolFog", p.fogUseVolFog != 0);
    ok &= w.Bool("skyShaderFilter", p.skyShaderFilter != 0);
    ok &= w.Bool("volumeOverImage", p.volumeOverImage != 0);
    ok &= w.Float("fogMaskScale", p.fogMaskScale);
    // The lambda returns nothing, so ok sees a failed field inside the group just as far as
    // FillGroup reports it.
    ok &= w.FillGroup("sunFlare", [&p](vidPASS_WRITER& g) {
        const vidFOG_SUN_FLARE& f = p.sunFlare;
        g.Colour("discColor", f.discColor);
        g.Float("discIntens", f.discIntens);
        g.Float("discSize", f.discSize);
        g.Colour("flareColor", f.flareColor);
        g.Float("flareIntens", f.flareIntens);
        g.Float("flareSize", f.flareSize);
    });
    ok &= w.FillGroup("fogVolume", [&p](vidPASS_WRITER& g) {
        const vidFOG_VOLUME& v = p.fogVolume;
        g.Colour("vx", v.vx);
        g.Colour("vy", v.vy);
        g.Colour("vz", v.vz);
        g.Float("density", v.density);
        g.Float("densityOffset", v.densityOffset);
        g.Colour("center", v.center);
        g.Colour("divHalfSize", v.divHalfSize);
        g.Colour("densityScale", v.densityScale);
        g.Bool("localColor", v.localColor != 0);
    });
    ok &= w.Colour("fogColor", p.fogColor);
    ok &= w.Colour("fogColor2", p.fogColor2);
    ok &= w.Colour("fogParams", p.fogParams);
    ok &= w.Colour("skySunDir", p.skySunDir);
    ok &= w.Colour("skyRayleighFactor", p.skyRayleighFactor);
    ok &= w.Colour("skyRayleighFactor2", p.skyRayleighFactor2);
    ok &= w.Colour("skyMieFactor", p.skyMieFactor);
    ok &= w.Colour("skyMiePhase", p.skyMiePhase);
    ok &= w.Float("skyTextureIntensity", p.skyTextureIntensity);
    ok &= w.Texture("tex1", p.tex1);
    ok &= w.Texture("tex2", p.tex2);
    ok &= w.Texture("tex3", p.tex3);
    return ok;
}

void vidPASS_FOG::CopyParams(void* destination, const void* source) const { FOG_OPS::Copy(destination, source); }

// A field added to the record needs a term here, otherwise two records that differ in it alone
// count as equal. Four-float vectors compare within the tolerance, while plain floats, backShare
// included, must match exactly.
int32_t vidPASS_FOG::CompareParams(const void* a, const void* b) const
{
    return FOG_OPS::Compare(a, b, [](const vidPASS_FOG_PARAMS& x, const vidPASS_FOG_PARAMS& y) {
        return x.pass == y.pass && x.skyOutscatterFromFog == y.skyOutscatterFromFog &&
               x.fogInscatterFromSky == y.fogInscatterFromSky && x.fogUseVolFog == y.fogUseVolFog &&
               x.skyShaderFilter == y.skyShaderFilter && x.volumeOverImage == y.volumeOverImage &&
               x.skyOnFarPlane == y.skyOnFarPlane && x.skyUnderScene == y.skyUnderScene &&
               x.backShare[0] == y.backShare[0] && x.backShare[1] == y.backShare[1] &&
               x.fogMaskScale == y.fogMaskScale && x.sunFlare == y.sunFlare && x.fogVolume == y.fogVolume &&
               FogVectorsEqual(x.fogColor, y.fogColor) && FogVectorsEqual(x.fogColor2, y.fogColor2) &&
               FogVectorsEqual(x.fogParams, y.fogParams) && FogVectorsEqual(x.skySunDir, y.skySunDir) &&
               FogVectorsEqual(x.skyRayleighFactor, y.skyRayleighFactor) &&
               FogVectorsEqual(x.skyRayleighFactor2, y.skyRayleighFactor2) &&
               FogVectorsEqual(x.skyMieFactor, y.skyMieFactor) && FogVectorsEqual(x.skyMiePhase, y.skyMiePhase) &&
               x.skyTextureIntensity == y.skyTextureIntensity && x.tex1.Get() == y.tex1.Get() &&
               x.tex2.Get() == y.tex2.Get() && x.tex3.Get() == y.tex3.Get();
    });
}

// Hands over the three texture slots whatever the sub-pass. The built-in noise and black textures
// that SetConstants binds are not in the record and so are not reported here.
void vidPASS_FOG::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_FOG_PARAMS& p = FogRecord(record);
    vidPassCollectTextures(collector, {&p.tex1, &p.tex2, &p.tex3});
}

void vidPASS_FOG::DestroyParams(void* record) const { FOG_OPS::Destroy(record); }
