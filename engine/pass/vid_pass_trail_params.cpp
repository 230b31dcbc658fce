// vidPASS_TRAIL: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_trail.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using TRAIL_OPS = vidPASS_RECORD_OPS<vidPASS_TRAIL_PARAMS>;

// Moves a trail pass's parameter record between its typed form and a section's text, and gives the
// untyped pass interface its create, copy, compare, collect and destroy steps. ReadParams and
// WriteParams use the same keys, groups and name arrays, so a field added to one needs its twin in
// the other, and a line in CompareParams as well. Records travel as void pointers and regain their
// type here, through TRAIL_OPS or a cast. No state is kept between calls.
constexpr const char* kTrailRgbNames[] = {"tex", "tex_mul_vert"};
constexpr const char* kTrailAlphaNames[] = {"tex", "tex_mul_vert", "tex_add_vert"};
constexpr const char* kTrailBlendNames[] = {"blend", "add"};
constexpr const char* kTrailShaderNames[] = {"base", "sfx", "distort"};
constexpr const char* kTrailGeometryNames[] = {"flat", "volumetric", "billboards"};

// Takes the array by reference, so N comes from its declaration: kTrailAlphaNames gives 3,
// kTrailRgbNames 2. A name added to an array needs no count changed elsewhere, and a plain pointer
// does not compile.
template <size_t N>
constexpr int32_t TrailCount(const char* const (&)[N])
{
    return int32_t(N);
}

// The cast is unchecked and the result is a reference, so callers test for null first.
const vidPASS_TRAIL_PARAMS& TrailRecord(const void* record)
{
    return *static_cast<const vidPASS_TRAIL_PARAMS*>(record);
}

bool DegradationEqual(const vidTRAIL_DEGRADATION& a, const vidTRAIL_DEGRADATION& b)
{
    return a.radStart == b.radStart && a.radEnd == b.radEnd && a.scaleSize == b.scaleSize;
}

// The group comes by value so that the temporary returned by Group can be passed straight in.
void ReadDegradation(vidPASS_READER group, vidTRAIL_DEGRADATION& d)
{
    group.Float("radStart", d.radStart, 0.0f);
    group.Float("radEnd", d.radEnd, 0.0f);
    group.Float("scaleSize", d.scaleSize, 0.0f);
}

bool WriteDegradation(vidPASS_WRITER& writer, const char* key, const vidTRAIL_DEGRADATION& d)
{
    return writer.FillGroup(key, [&d](vidPASS_WRITER& g) {
        g.Float("radStart", d.radStart);
        g.Float("radEnd", d.radEnd);
        g.Float("scaleSize", d.scaleSize);
    });
}

}   // namespace

// Creation and destruction both go through TRAIL_OPS because a void pointer alone does not carry
// the type whose members, the texture reference among them, must be built and released.
void* vidPASS_TRAIL::CreateParams() const { return TRAIL_OPS::Create(); }

// No property-text overrides. The floats and the int of the groups read
// with default 0 (a section without "emissive" gives intensity 0), the
// bools with default false; the enums and "tex" are required.
bool vidPASS_TRAIL::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_TRAIL_PARAMS& p = *static_cast<vidPASS_TRAIL_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.trail");
    // The chain stops at the first enum that fails. With a bad "alphaSrc", "blendMode" and
    // everything after it are never read, so after a false result the record may be only partly
    // filled.
    if (!r.Enum("rgbSrc", kTrailRgbNames, TrailCount(kTrailRgbNames), p.rgbSrc) ||
        !r.Enum("alphaSrc", kTrailAlphaNames, TrailCount(kTrailAlphaNames), p.alphaSrc) ||
        !r.Enum("blendMode", kTrailBlendNames, TrailCount(kTrailBlendNames), p.blendMode))
        return false;
    vidPASS_READER emissive = r.Group("emissive");
    emissive.Float("intensity", p.emissive.intensity, 0.0f);
    emissive.Float("bloomIntensity", p.emissive.bloomIntensity, 0.0f);
    r.Group("instancing").Int("nVertPerInstance", p.nVertPerInstance, 0);
    vidPASS_READER mapping = r.Group("mapping");
    mapping.Float("tcDensityV", p.mapping.tcDensityV, 0.0f);
    mapping.Float("tcOffsetV", p.mapping.tcOffsetV, 0.0f);
    ReadDegradation(r.Group("degNear"), p.degNear);
    ReadDegradation(r.Group("degFar"), p.degFar);
    r.Group("colorFadeoff").Float("degradationRadius_2", p.degradationRadius_2, 0.0f);
    // The result is not tested, so the tint alone cannot make the read fail.
    r.Colour("tint", p.tint);
    r.Bool("zTest", p.zTest, false);
    r.Bool("noCull", p.noCull, false);
    r.Bool("particle", p.particle, false);
    // By now the groups, tint and bools have been read into the record; a failure here does not
    // undo them.
    if (!r.Enum("shaderType", kTrailShaderNames, TrailCount(kTrailShaderNames), p.shaderType) ||
        !r.Enum("geometryType", kTrailGeometryNames, TrailCount(kTrailGeometryNames), p.geometryType))
        return false;
    // A name that gives no texture falls back to the base texture's own name.
    return r.Texture("tex", p.tex, baseName, "");
}

bool vidPASS_TRAIL::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_TRAIL_PARAMS& p = TrailRecord(record);
    vidPASS_WRITER w(section);
    // The results are joined with &=, which does not short-circuit: if "rgbSrc" fails, ok stays
    // false to the end, yet each later key is still attempted.
    bool ok = w.Enum("rgbSrc", kTrailRgbNames, TrailCount(kTrailRgbNames), p.rgbSrc);
    ok &= w.Enum("alphaSrc", kTrailAlphaNames, TrailCount(kTrailAlphaNames), p.alphaSrc);
    ok &= w.Enum("blendMode", kTrailBlendNames, TrailCount(kTrailBlendNames), p.blendMode);
    ok &= w.FillGroup("emissive", [&p](vidPASS_WRITER& g) {
        g.Float("intensity", p.emissive.intensity);
        g.Float("bloomIntensity", p.emissive.bloomIntensity);
    });
    ok &= w.FillGroup("instancing", [&p](vidPASS_WRITER& g) { g.Int("nVertPerInstance", p.nVertPerInstance); });
    ok &= w.FillGroup("mapping", [&p](vidPASS_WRITER& g) {
        g.Float("tcDensityV", p.mapping.tcDensityV);
        g.Float("tcOffsetV", p.mapping.tcOffsetV);
    });
    ok &= WriteDegradation(w, "degNear", p.degNear);
    ok &= WriteDegradation(w, "degFar", p.degFar);
    ok &=
        w.FillGroup("colorFadeoff", [&p](vidPASS_WRITER& g) { g.Float("degradationRadius_2", p.degradationRadius_2); });
    ok &= w.Colour("tint", p.tint);
    // Any nonzero value is written as true, whereas CompareParams compares the stored values
    // themselves.
    ok &= w.Bool("zTest", p.zTest != 0);
    ok &= w.Bool("noCull", p.noCull != 0);
    ok &= w.Bool("particle", p.particle != 0);
    ok &= w.Enum("shaderType", kTrailShaderNames, TrailCount(kTrailShaderNames), p.shaderType);
    ok &= w.Enum("geometryType", kTrailGeometryNames, TrailCount(kTrailGeometryNames), p.geometryType);
    ok &= w.Texture("tex", p.tex);
    return ok;
}

void vidPASS_TRAIL::CopyParams(void* destination, const void* source) const { TRAIL_OPS::Copy(destination, source); }

int32_t vidPASS_TRAIL::CompareParams(const void* a, const void* b) const
{
    // The textures compare by address, so two texture objects with identical content count as
    // different. Because the tint has a tolerance, two records that each match a third need not
    // match each other.
    return TRAIL_OPS::Compare(a, b, [](const vidPASS_TRAIL_PARAMS& x, const vidPASS_TRAIL_PARAMS& y) {
        // Floats as numbers: 0 equals -0 and a NaN equals nothing (the tint's
        // tolerance test fails on a NaN too).
        return x.rgbSrc == y.rgbSrc && x.alphaSrc == y.alphaSrc && x.blendMode == y.blendMode &&
               x.emissive.intensity == y.emissive.intensity && x.emissive.bloomIntensity == y.emissive.bloomIntensity &&
               x.nVertPerInstance == y.nVertPerInstance && x.mapping.tcDensityV == y.mapping.tcDensityV &&
               x.mapping.tcOffsetV == y.mapping.tcOffsetV && DegradationEqual(x.degNear, y.degNear) &&
               DegradationEqual(x.degFar, y.degFar) && x.degradationRadius_2 == y.degradationRadius_2 &&
               vidNearlyEqual4(x.tint, y.tint, vidCOLOUR_TOLERANCE) && x.zTest == y.zTest && x.noCull == y.noCull &&
               x.particle == y.particle && x.shaderType == y.shaderType && x.geometryType == y.geometryType &&
               x.tex.Get() == y.tex.Get();
    });
}

void vidPASS_TRAIL::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    // The null test must come first, since TrailRecord dereferences the pointer. A null record or
    // an empty texture reference appends nothing.
    if (record && TrailRecord(record).tex)
        collector.Append(TrailRecord(record).tex.Get());
}

void vidPASS_TRAIL::DestroyParams(void* record) const { TRAIL_OPS::Destroy(record); }
