// vidPASS_TERRAIN: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include "engine/pass/vid_pass_params.h"
#include "engine/pass/vid_pass_terrain.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using TERRAIN_OPS = vidPASS_RECORD_OPS<vidPASS_TERRAIN_PARAMS>;

// ReadParams and WriteParams share this table, so a name that is written is one that can be read
// back. The order of the names has to follow the vidTERRAIN_NM_ numbers.
constexpr const char* kTerrainNmSourceNames[vidTERRAIN_NM_SOURCE_COUNT] = {"baseonly", "blend"};

// The record must not be null; the callers test it first.
const vidPASS_TERRAIN_PARAMS& TerrainRecord(const void* record)
{
    return *static_cast<const vidPASS_TERRAIN_PARAMS*>(record);
}

}   // namespace

void* vidPASS_TERRAIN::CreateParams() const { return TERRAIN_OPS::Create(); }

// The record is filled in place, so a read that returns false can leave it partly changed.
bool vidPASS_TERRAIN::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_TERRAIN_PARAMS& p = *static_cast<vidPASS_TERRAIN_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.terrain");
    // An enum that fails ends the read before any other field is touched.
    if (!r.Enum("normal_map_source", kTerrainNmSourceNames, vidTERRAIN_NM_SOURCE_COUNT, p.normal_map_source))
        return false;
    // The results of the colour and the numbers are not looked at; the enum and the four textures
    // alone decide whether the read succeeds.
    r.Colour("tint", p.tint);
    r.Group("diffuse").Float("intensity", p.diffuse.intensity, 0.0f);
    vidPASS_READER specular = r.Group("specular");
    specular.Float("intensity", p.specular.intensity, 0.0f);
    specular.Int("power", p.specular.power, 0);
    // Each texture is required; one that names nothing falls back to the
    // base name with the texture's suffix.
    vidPASS_READER tex = r.Group("tex");
    // The chain stops at the first texture that fails: if "det" fails, "ref" is not read, while NM
    // and the specular map are already in the record. With the base name "rock", an unnamed NM
    // becomes "rock_nm".
    return tex.Texture("NM", p.NM, baseName, "_nm") && tex.Texture("specular", p.specularMap, baseName, "_spec") &&
           tex.Texture("det", p.det, baseName, "_det") && tex.Texture("ref", p.ref, baseName, "_cube");
}

bool vidPASS_TERRAIN::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_TERRAIN_PARAMS& p = TerrainRecord(record);
    vidPASS_WRITER w(section);
    // The results are gathered with &= and not &&, so a failed write doesn't stop the later ones
    // and the section still gets the rest. Keys and group names have to stay the same as in
    // ReadParams.
    bool ok = w.Enum("normal_map_source", kTerrainNmSourceNames, vidTERRAIN_NM_SOURCE_COUNT, p.normal_map_source);
    ok &= w.Colour("tint", p.tint);
    ok &= w.FillGroup("diffuse", [&p](vidPASS_WRITER& g) { g.Float("intensity", p.diffuse.intensity); });
    ok &= w.FillGroup("specular", [&p](vidPASS_WRITER& g) {
        g.Float("intensity", p.specular.intensity);
        g.Int("power", p.specular.power);
    });
    ok &= w.FillGroup("tex", [&p](vidPASS_WRITER& g) {
        g.Texture("NM", p.NM);
        g.Texture("specular", p.specularMap);
        g.Texture("det", p.det);
        g.Texture("ref", p.ref);
    });
    return ok;
}

void vidPASS_TERRAIN::CopyParams(void* destination, const void* source) const
{
    TERRAIN_OPS::Copy(destination, source);
}

int32_t vidPASS_TERRAIN::CompareParams(const void* a, const void* b) const
{
    // The tint alone has a tolerance; the other numbers must match exactly. Textures compare by
    // pointer, so two texture objects with the same picture count as different. A field added to
    // the record has to be added here, or records that differ in it compare as equal.
    return TERRAIN_OPS::Compare(a, b, [](const vidPASS_TERRAIN_PARAMS& x, const vidPASS_TERRAIN_PARAMS& y) {
        return x.normal_map_source == y.normal_map_source && vidNearlyEqual4(x.tint, y.tint, vidCOLOUR_TOLERANCE) &&
               x.diffuse.intensity == y.diffuse.intensity && x.specular.intensity == y.specular.intensity &&
               x.specular.power == y.specular.power && x.NM.Get() == y.NM.Get() &&
               x.specularMap.Get() == y.specularMap.Get() && x.det.Get() == y.det.Get() && x.ref.Get() == y.ref.Get();
    });
}

void vidPASS_TERRAIN::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_TERRAIN_PARAMS& p = TerrainRecord(record);
    // All four textures are reported, though SetConstants binds just NM from the record and takes
    // the base's detail and reflection textures from the object's material.
    vidPassCollectTextures(collector, {&p.NM, &p.specularMap, &p.det, &p.ref});
}

void vidPASS_TERRAIN::DestroyParams(void* record) const { TERRAIN_OPS::Destroy(record); }
