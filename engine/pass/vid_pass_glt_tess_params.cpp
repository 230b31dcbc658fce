// vidPASS_GLT_TESS: the parameter record's slots (create, read, write,
// copy, compare, collect, destroy).
#include "engine/pass/vid_pass_glt_tess.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using GLT_TESS_OPS = vidPASS_RECORD_OPS<vidPASS_GLT_TESS_PARAMS>;

// Callers must have ruled out a null record before they get here.
const vidPASS_GLT_TESS_PARAMS& TessRecord(const void* record)
{
    return *static_cast<const vidPASS_GLT_TESS_PARAMS*>(record);
}

}   // namespace

// The caller holds an untyped pointer and gives it back through DestroyParams, which uses the same
// record operations.
void* vidPASS_GLT_TESS::CreateParams() const { return GLT_TESS_OPS::Create(); }

bool vidPASS_GLT_TESS::ReadParams(void* record, const psSECTION& section, objPROP_TEXT*, const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_GLT_TESS_PARAMS& p = *static_cast<vidPASS_GLT_TESS_PARAMS*>(record);
    vidPASS_READER r(section, nullptr, "vid.sdr.glt_tess");
    r.Colour("tint", p.tint);
    r.Group("diffuse").Float("intensity", p.diffuseIntensity, 0.0f);
    // The group's reader is kept in a variable because two values are read from it; "diffuse" has
    // a single value and needs none.
    vidPASS_READER specular = r.Group("specular");
    specular.Float("intensity", p.specularIntensity, 0.0f);
    specular.Float("power", p.specularPower, 0.0f);
    r.Float("height_scale", p.heightScale, 0.0f);
    vidPASS_READER tex = r.Group("tex");
    // Only the textures decide the result. The chain stops at the first one that fails, so a
    // failed "NM" leaves "specular" and "hdetm" unread. With the base name "rock" the fallbacks
    // are "rock_nm", "rock_spec" and "rock_hdetm".
    return tex.Texture("NM", p.tex.nm, baseName, "_nm") &&
           tex.Texture("specular", p.tex.specularMap, baseName, "_spec") &&
           tex.Texture("hdetm", p.tex.hdetm, baseName, "_hdetm");
}

bool vidPASS_GLT_TESS::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_GLT_TESS_PARAMS& p = TessRecord(record);
    vidPASS_WRITER w(section);
    bool ok = w.Colour("tint", p.tint);
    // The results are joined with &= and not &&, so a failed write does not keep the later ones
    // from running; one failure still makes the final result false.
    ok &= w.FillGroup("diffuse", [&p](vidPASS_WRITER& g) { g.Float("intensity", p.diffuseIntensity); });
    ok &= w.FillGroup("specular", [&p](vidPASS_WRITER& g) {
        g.Float("intensity", p.specularIntensity);
        g.Float("power", p.specularPower);
    });
    ok &= w.Float("height_scale", p.heightScale);
    // Group and value names have to match those in ReadParams, or a written record would not read
    // back.
    ok &= w.FillGroup("tex", [&p](vidPASS_WRITER& g) {
        g.Texture("NM", p.tex.nm);
        g.Texture("specular", p.tex.specularMap);
        g.Texture("hdetm", p.tex.hdetm);
    });
    return ok;
}

void vidPASS_GLT_TESS::CopyParams(void* destination, const void* source) const
{
    GLT_TESS_OPS::Copy(destination, source);
}

int32_t vidPASS_GLT_TESS::CompareParams(const void* a, const void* b) const
{
    // The lambda only answers whether two records count as equal. Because the tint has a
    // tolerance, equality does not carry over: tints at 0, 0.8 and 1.6 tolerances match pairwise
    // as neighbours, yet the first and last differ.
    return GLT_TESS_OPS::Compare(a, b, [](const vidPASS_GLT_TESS_PARAMS& x, const vidPASS_GLT_TESS_PARAMS& y) {
        return vidNearlyEqual4(x.tint, y.tint, vidCOLOUR_TOLERANCE) && x.diffuseIntensity == y.diffuseIntensity &&
               x.specularIntensity == y.specularIntensity && x.specularPower == y.specularPower &&
               x.heightScale == y.heightScale && x.tex.nm.Get() == y.tex.nm.Get() &&
               x.tex.specularMap.Get() == y.tex.specularMap.Get() && x.tex.hdetm.Get() == y.tex.hdetm.Get();
    });
}

void vidPASS_GLT_TESS::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    const vidPASS_GLT_TESS_PARAMS& p = TessRecord(record);
    // The collector gets the addresses of the three references, including those that hold no
    // texture.
    vidPassCollectTextures(collector, {&p.tex.nm, &p.tex.specularMap, &p.tex.hdetm});
}

void vidPASS_GLT_TESS::DestroyParams(void* record) const { GLT_TESS_OPS::Destroy(record); }
