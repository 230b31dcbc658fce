// vidPASS_SPARKS: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_sparks.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using SPARKS_OPS = vidPASS_RECORD_OPS<vidPASS_SPARKS_PARAMS>;

// blendMode is stored as a position in this table, "blend" 0 and "add" 1. ReadParams and
// WriteParams both use it, so reordering the names changes what existing records mean.
constexpr const char* kSparksBlendNames[2] = {"blend", "add"};

// The cast is unchecked and the result is a reference, so the caller must rule out null first, as
// WriteParams and CollectResources do.
const vidPASS_SPARKS_PARAMS& SparksRecord(const void* record)
{
    return *static_cast<const vidPASS_SPARKS_PARAMS*>(record);
}

}   // namespace

void* vidPASS_SPARKS::CreateParams() const { return SPARKS_OPS::Create(); }

// Only blendMode and tex can make the read fail. A failed read leaves the record partly filled,
// and the caller still owns it.
bool vidPASS_SPARKS::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_SPARKS_PARAMS& p = *static_cast<vidPASS_SPARKS_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.sparks");
    if (!r.Enum("blendMode", kSparksBlendNames, 2, p.blendMode))
        return false;
    // The results of these reads are ignored: each key is optional, and the last argument is the
    // value used without it.
    r.Float("animParam", p.animParam, 0.0f);
    r.Group("softZ").Float("nearRange", p.softZNearRange, 0.0f);
    // This group's reader is kept because three keys come from it; softZ and instancing supply one
    // key each and use a temporary.
    vidPASS_READER emissive = r.Group("emissive");
    emissive.Float("intensity", p.emissive.intensity, 0.0f);
    emissive.Float("bloomIntensity", p.emissive.bloomIntensity, 0.0f);
    emissive.Bool("explicitBloom", p.emissive.explicitBloom, false);
    r.Bool("particle", p.particle, false);
    r.Bool("useBillboards", p.useBillboards, false);
    r.Float("rotationSpeed", p.rotationSpeed, 0.0f);
    r.Int("numShapeSprites", p.numShapeSprites, 0);
    r.Int("numTrailsConstants", p.numTrailsConstants, 0);
    r.Bool("noCull", p.noCull, false);
    // When this fails, the fields above are already set, while nVertPerInstance below keeps the
    // value it had before the call.
    if (!r.Texture("tex", p.tex, baseName))
        return false;
    r.Group("instancing").Int("nVertPerInstance", p.nVertPerInstance, 0);
    return true;
}

bool vidPASS_SPARKS::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_SPARKS_PARAMS& p = SparksRecord(record);
    vidPASS_WRITER w(section);
    // Each step is joined with &=, which still makes the call after an earlier failure. One failed
    // field therefore turns the result false without keeping the later fields out of the section.
    bool ok = w.Enum("blendMode", kSparksBlendNames, 2, p.blendMode);
    ok &= w.Float("animParam", p.animParam);
    ok &= w.FillGroup("softZ", [&p](vidPASS_WRITER& g) { g.Float("nearRange", p.softZNearRange); });
    ok &= w.FillGroup("emissive", [&p](vidPASS_WRITER& g) {
        g.Float("intensity", p.emissive.intensity);
        g.Float("bloomIntensity", p.emissive.bloomIntensity);
        g.Bool("explicitBloom", p.emissive.explicitBloom != 0);
    });
    ok &= w.Bool("particle", p.particle != 0);
    ok &= w.Bool("useBillboards", p.useBillboards != 0);
    ok &= w.Float("rotationSpeed", p.rotationSpeed);
    ok &= w.Int("numShapeSprites", p.numShapeSprites);
    ok &= w.Int("numTrailsConstants", p.numTrailsConstants);
    ok &= w.Bool("noCull", p.noCull != 0);
    ok &= w.Texture("tex", p.tex);
    ok &= w.FillGroup("instancing", [&p](vidPASS_WRITER& g) { g.Int("nVertPerInstance", p.nVertPerInstance); });
    return ok;
}

void vidPASS_SPARKS::CopyParams(void* destination, const void* source) const { SPARKS_OPS::Copy(destination, source); }

int32_t vidPASS_SPARKS::CompareParams(const void* a, const void* b) const
{
    // Floats must match exactly, so 0.5 and 0.5001 differ and a NaN matches nothing. Textures
    // match by pointer, not by content. A new field must be added here too, or records that differ
    // only in it would count as equal.
    return SPARKS_OPS::Compare(a, b, [](const vidPASS_SPARKS_PARAMS& x, const vidPASS_SPARKS_PARAMS& y) {
        return x.blendMode == y.blendMode && x.animParam == y.animParam && x.softZNearRange == y.softZNearRange &&
               x.emissive.intensity == y.emissive.intensity && x.emissive.bloomIntensity == y.emissive.bloomIntensity &&
               x.emissive.explicitBloom == y.emissive.explicitBloom && x.particle == y.particle &&
               x.useBillboards == y.useBillboards && x.rotationSpeed == y.rotationSpeed &&
               x.numShapeSprites == y.numShapeSprites && x.numTrailsConstants == y.numTrailsConstants &&
               x.noCull == y.noCull && x.tex.Get() == y.tex.Get() && x.nVertPerInstance == y.nVertPerInstance;
    });
}

void vidPASS_SPARKS::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    // The record test must come first, because SparksRecord dereferences its argument. A record
    // without a texture adds nothing to the collector.
    if (record && SparksRecord(record).tex)
        collector.Append(SparksRecord(record).tex.Get());
}

void vidPASS_SPARKS::DestroyParams(void* record) const { SPARKS_OPS::Destroy(record); }
