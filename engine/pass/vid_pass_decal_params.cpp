// vidPASS_DECAL: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include "engine/pass/vid_pass_decal.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using DECAL_OPS = vidPASS_RECORD_OPS<vidPASS_DECAL_PARAMS>;

// The position is the vidDECAL_BLEND value, "opaque" at 2; a new order would change what stored
// names mean.
constexpr const char* kDecalBlendNames[] = {"blend", "add", "opaque", "mul"};
constexpr int32_t kDecalBlendCount = int32_t(sizeof kDecalBlendNames / sizeof kDecalBlendNames[0]);

const vidPASS_DECAL_PARAMS& DecalRecord(const void* record)
{
    return *static_cast<const vidPASS_DECAL_PARAMS*>(record);
}

}   // namespace

void* vidPASS_DECAL::CreateParams() const { return DECAL_OPS::Create(); }

// No property-text overrides; lightData is never read. "tex", its six
// keys and "blendMode" are required.
bool vidPASS_DECAL::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_DECAL_PARAMS& p = *static_cast<vidPASS_DECAL_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.decal");
    psSECTION texSection;
    // Only tests that the group is there; the values are read through the group reader below.
    if (!section.ReadSection("tex", texSection))
        return false;
    vidPASS_READER tex = r.Group("tex");
    // Stops at the first texture that fails, so a failed read leaves the earlier ones already
    // stored in the record. Only nm is given baseName and the "_nm" suffix.
    if (!tex.Texture("dif", p.dif) || !tex.Texture("base", p.base) || !tex.Texture("nm", p.nm, baseName, "_nm") ||
        !tex.Texture("detnm", p.detnm) || !tex.Texture("hm", p.hm) || !tex.Texture("cube", p.cube))
        return false;
    // This float and glowIntensity are optional: their results are not tested.
    r.Float("squaredDistToCam", p.squaredDistToCam, 0.0f);
    if (!r.Enum("blendMode", kDecalBlendNames, kDecalBlendCount, p.blendMode))
        return false;
    r.Float("glowIntensity", p.glowIntensity, 0.0f);
    return true;
}

bool vidPASS_DECAL::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_DECAL_PARAMS& p = DecalRecord(record);
    vidPASS_WRITER w(section);
    // Carries the textures' result out of the lambda. It starts false, so a group whose lambda
    // never runs counts as a failure.
    bool texturesOk = false;
    bool ok = w.FillGroup("tex", [&p, &texturesOk](vidPASS_WRITER& g) {
        texturesOk = g.Texture("dif", p.dif);
        // Using &= and not && makes each write run even after one has failed; the lines after the
        // group do the same.
        texturesOk &= g.Texture("base", p.base);
        texturesOk &= g.Texture("nm", p.nm);
        texturesOk &= g.Texture("detnm", p.detnm);
        texturesOk &= g.Texture("hm", p.hm);
        texturesOk &= g.Texture("cube", p.cube);
    });
    ok &= texturesOk;
    ok &= w.Float("squaredDistToCam", p.squaredDistToCam);
    ok &= w.Enum("blendMode", kDecalBlendNames, kDecalBlendCount, p.blendMode);
    ok &= w.Float("glowIntensity", p.glowIntensity);
    return ok;
}

void vidPASS_DECAL::CopyParams(void* destination, const void* source) const { DECAL_OPS::Copy(destination, source); }

int32_t vidPASS_DECAL::CompareParams(const void* a, const void* b) const
{
    // Textures match by pointer, not by content. Floats match exactly, so two records with a NaN
    // in the same field count as different.
    return DECAL_OPS::Compare(a, b, [](const vidPASS_DECAL_PARAMS& x, const vidPASS_DECAL_PARAMS& y) {
        return x.dif.Get() == y.dif.Get() && x.base.Get() == y.base.Get() && x.nm.Get() == y.nm.Get() &&
               x.detnm.Get() == y.detnm.Get() && x.hm.Get() == y.hm.Get() && x.cube.Get() == y.cube.Get() &&
               x.squaredDistToCam == y.squaredDistToCam && x.blendMode == y.blendMode &&
               x.glowIntensity == y.glowIntensity;
    });
}

void vidPASS_DECAL::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_DECAL_PARAMS& p = DecalRecord(record);
    // A new texture field has to be added here as well as in the read, write and compare methods.
    vidPassCollectTextures(collector, {&p.dif, &p.base, &p.nm, &p.detnm, &p.hm, &p.cube});
}

void vidPASS_DECAL::DestroyParams(void* record) const { DECAL_OPS::Destroy(record); }
