// vidPASS_FORCEFIELD: the parameter record's slots (create, read, write,
// copy, compare, collect, destroy).
#include "engine/pass/vid_pass_forcefield.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using FFIELD_OPS = vidPASS_RECORD_OPS<vidPASS_FORCEFIELD_PARAMS>;

// ReadParams and WriteParams both pass this table with a literal count of 2, so another mode has
// to change the array and both counts.
constexpr const char* kFfieldBlendNames[2] = {"blend", "add"};

const vidPASS_FORCEFIELD_PARAMS& FfieldRecord(const void* record)
{
    return *static_cast<const vidPASS_FORCEFIELD_PARAMS*>(record);
}

}   // namespace

// The record comes from the shared record operations and has to go back through DestroyParams,
// which uses the same ones.
void* vidPASS_FORCEFIELD::CreateParams() const { return FFIELD_OPS::Create(); }

// Fields are filled in place, in order, and only blendMode, the distort group and tex can stop the
// read. A failure does not roll back: if tex fails, everything before it has already been read and
// noVertexColor has not. The property text argument is ignored.
bool vidPASS_FORCEFIELD::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_FORCEFIELD_PARAMS& p = *static_cast<vidPASS_FORCEFIELD_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.forcefield");
    if (!r.Enum("blendMode", kFfieldBlendNames, 2, p.blendMode))
        return false;
    vidPASS_READER emissive = r.Group("emissive");
    // Results of the plain value reads are discarded, here and below, so a problem with one of
    // them does not make the whole read fail.
    emissive.Float("intensity", p.emissive.intensity, 0.0f);
    emissive.Float("bloomIntensity", p.emissive.bloomIntensity, 0.0f);
    emissive.Bool("explicitBloom", p.emissive.explicitBloom, false);
    r.Colour("tint", p.tint);
    vidPASS_READER softZ = r.Group("softZ");
    vidSfxReadSoftZ(softZ, p.softZ);
    vidPASS_READER fresnel = r.Group("softFreshnel");
    fresnel.Bool("enabled", p.softFreshnel.enabled, false);
    fresnel.Bool("edge", p.softFreshnel.edge, false);
    fresnel.Float("power", p.softFreshnel.power, 0.0f);
    r.Float("animPeriod", p.animPeriod, 0.0f);
    r.Float("scrollSpeedScale", p.scrollSpeedScale, 0.0f);
    vidPASS_READER distort = r.Group("distort");
    // The base name goes to the two reads that involve textures, this one and tex.
    if (!vidSfxReadDistort(distort, p.distort, baseName))
        return false;
    r.Bool("zTest", p.zTest, false);
    r.Bool("noCull", p.noCull, false);
    r.Bool("particle", p.particle, false);
    if (!r.Texture("tex", p.tex, baseName))
        return false;
    r.Bool("noVertexColor", p.noVertexColor, false);
    return true;
}

bool vidPASS_FORCEFIELD::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_FORCEFIELD_PARAMS& p = FfieldRecord(record);
    vidPASS_WRITER w(section);
    // Results are gathered with &=, which does not short-circuit, so a failed entry does not stop
    // the later ones from being written. The return value is true only if every gathered step
    // succeeded.
    bool ok = w.Enum("blendMode", kFfieldBlendNames, 2, p.blendMode);
    // Inside the group the single writes are not checked; only the result of FillGroup counts.
    ok &= w.FillGroup("emissive", [&p](vidPASS_WRITER& g) {
        g.Float("intensity", p.emissive.intensity);
        g.Float("bloomIntensity", p.emissive.bloomIntensity);
        g.Bool("explicitBloom", p.emissive.explicitBloom != 0);
    });
    ok &= w.Colour("tint", p.tint);
    // The soft-Z and distort writers take the outer writer, whereas their readers are handed a
    // group that ReadParams has already opened.
    ok &= vidSfxWriteSoftZ(w, p.softZ);
    ok &= w.FillGroup("softFreshnel", [&p](vidPASS_WRITER& g) {
        g.Bool("enabled", p.softFreshnel.enabled != 0);
        g.Bool("edge", p.softFreshnel.edge != 0);
        g.Float("power", p.softFreshnel.power);
    });
    ok &= w.Float("animPeriod", p.animPeriod);
    ok &= w.Float("scrollSpeedScale", p.scrollSpeedScale);
    ok &= vidSfxWriteDistort(w, p.distort);
    ok &= w.Bool("zTest", p.zTest != 0);
    ok &= w.Bool("noCull", p.noCull != 0);
    ok &= w.Bool("particle", p.particle != 0);
    ok &= w.Texture("tex", p.tex);
    ok &= w.Bool("noVertexColor", p.noVertexColor != 0);
    return ok;
}

void vidPASS_FORCEFIELD::CopyParams(void* destination, const void* source) const
{
    FFIELD_OPS::Copy(destination, source);
}

int32_t vidPASS_FORCEFIELD::CompareParams(const void* a, const void* b) const
{
    // The lambda decides equality only. Floats compare exactly, so an animPeriod of 1.0 differs
    // from 1.001, while the tint is allowed a tolerance. Textures compare by pointer: two separate
    // texture objects with the same content count as different. A new field has to be added here,
    // or records that differ only in it will compare equal.
    return FFIELD_OPS::Compare(a, b, [](const vidPASS_FORCEFIELD_PARAMS& x, const vidPASS_FORCEFIELD_PARAMS& y) {
        return x.blendMode == y.blendMode && x.emissive.intensity == y.emissive.intensity &&
               x.emissive.bloomIntensity == y.emissive.bloomIntensity &&
               x.emissive.explicitBloom == y.emissive.explicitBloom &&
               vidNearlyEqual4(x.tint, y.tint, vidCOLOUR_TOLERANCE) && vidSfxSoftZEqual(x.softZ, y.softZ) &&
               x.softFreshnel.enabled == y.softFreshnel.enabled && x.softFreshnel.edge == y.softFreshnel.edge &&
               x.softFreshnel.power == y.softFreshnel.power && x.animPeriod == y.animPeriod &&
               x.scrollSpeedScale == y.scrollSpeedScale && vidSfxDistortEqual(x.distort, y.distort) &&
               x.zTest == y.zTest && x.noCull == y.noCull && x.particle == y.particle && x.tex.Get() == y.tex.Get() &&
               x.noVertexColor == y.noVertexColor;
    });
}

void vidPASS_FORCEFIELD::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_FORCEFIELD_PARAMS& p = FfieldRecord(record);
    // The list holds the addresses of the record's own references, including the one nested in the
    // distort group. A texture field added to the record must be listed here too, or the collector
    // will not be told of it. A null record contributes nothing.
    vidPassCollectTextures(collector, {&p.distort.distortTexture, &p.tex});
}

// Ends the life of a record made by CreateParams; the pointer must not be used afterwards.
void vidPASS_FORCEFIELD::DestroyParams(void* record) const { FFIELD_OPS::Destroy(record); }
