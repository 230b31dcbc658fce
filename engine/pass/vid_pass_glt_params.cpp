// vidPASS_GLT: the parameter record's slots (create, read, write, copy,
// compare, collect, destroy).
#include <cstring>

#include "engine/pass/vid_pass_glt.h"
#include "engine/pass/vid_pass_params.h"
#include "engine/video/vid_resource_collector.h"

namespace {

using GLT_OPS = vidPASS_RECORD_OPS<vidPASS_GLT_PARAMS>;

// The position of a name stands for the stored blend mode, which also picks the row in the key
// builder's blend table: "add" is 2. Reading and writing share these arrays, so changing a string
// changes the data format, and reordering changes the meaning of stored values.
constexpr const char* kGltBlendNames[] = {"none", "blend", "add", "blend_zero_alpha"};
constexpr const char* kGltDiffuseNames[] = {"lambert", "minnaert"};
constexpr const char* kGltSpecularNames[] = {"phong", "aniso"};
constexpr const char* kGltSourceNames[] = {"automatic", "custom"};
// The explicit size makes a surplus name a compile error, but a missing one would leave a null
// pointer at the end.
constexpr const char* kGltCombinerNames[vidGLT_COMBINERS] = {"combiner_0", "combiner_1", "combiner_2", "combiner_3",
                                                             "combiner_4", "combiner_5", "combiner_6", "combiner_7",
                                                             "combiner_8", "combiner_9"};

// The texture keys in set order, with the suffix of the default texture of
// the first seven.
struct GLT_TEXTURE_KEY {
    // Name of the entry inside the "tex" group, used for both reading and writing.
    const char* key;
    // Null means there is no default name, so the texture is looked up by its key alone.
    const char* suffix;
};
// Row i describes p.tex[i], so the rows must keep the order of the vidGLT_TEX_ indices. With a
// base name of "wall", the default for "NM" is "wall_nm".
constexpr GLT_TEXTURE_KEY kGltTextureKeys[vidGLT_TEX_COUNT] = {
    {"NM", "_nm"},
    {"specular", "_spec"},
    {"det", "_det"},
    {"refCube", "_cube"},
    {"heightDetMask", "_hdetm"},
    {"brightRefMask", "_br"},
    {"mpMask", "_mpmask"},
    {"refCubeAuto", nullptr},
    {"detailDiffuse", nullptr},
    {"diffOverride", nullptr},
    {"layerOverride", nullptr},
    {"dirt0Override", nullptr},
};

// The length is deduced from the array type, so it follows the table when names are added, and
// passing a plain pointer does not compile. For the blend names it gives 4.
template <size_t N>
constexpr int32_t GltNameCount(const char* const (&)[N])
{
    return int32_t(N);
}

// An unchecked cast; the methods below that accept a null record test for it before coming here.
const vidPASS_GLT_PARAMS& ParRecord(const void* record) { return *static_cast<const vidPASS_GLT_PARAMS*>(record); }

// Both pointers must refer to four floats. Colours are matched within a tolerance, unlike the
// other numbers in the record, which are compared exactly.
bool GltColoursEqual(const float* a, const float* b) { return vidNearlyEqual4(a, b, vidCOLOUR_TOLERANCE); }

}   // namespace

// Only the tint has slack. The remaining floats use ==, so the smallest change in power or
// roughness makes two records differ, and a NaN intensity makes a record unequal even to itself.
bool vidGLT_SPECULAR::operator==(const vidGLT_SPECULAR& o) const
{
    return model == o.model && intensity == o.intensity && GltColoursEqual(tint, o.tint) &&
           useDiffuseColor == o.useDiffuseColor && power == o.power && fadeAlpha == o.fadeAlpha &&
           anisoAngle == o.anisoAngle && anisoRoughnessX == o.anisoRoughnessX && anisoRoughnessY == o.anisoRoughnessY;
}

// Follows the same scheme as the specular group: tolerant for the tint, exact for everything else.
bool vidGLT_FRESNEL::operator==(const vidGLT_FRESNEL& o) const
{
    return intensity == o.intensity && power == o.power && GltColoursEqual(tint, o.tint) && bias == o.bias &&
           inverted == o.inverted;
}

// The record comes back untyped and belongs to the caller, who must give it back through
// DestroyParams of this same pass so that its texture references are released.
void* vidPASS_GLT::CreateParams() const { return GLT_OPS::Create(); }

// Fills an existing record from a section, group by group. Only the enums and the textures can
// make it fail; the results of the other reads are not tested. Failure stops at once and undoes
// nothing: with a bad specular model, the tint, blend mode and diffuse group have already been
// replaced. After false, the caller should treat the record as partly filled.
bool vidPASS_GLT::ReadParams(void* record, const psSECTION& section, objPROP_TEXT* overrides,
                             const char* baseName) const
{
    if (!record)
        return false;
    vidPASS_GLT_PARAMS& p = *static_cast<vidPASS_GLT_PARAMS*>(record);
    // The group readers below are all derived from this one, which carries the overrides.
    vidPASS_READER r(section, overrides, "vid.sdr.glt");
    r.Colour("tint", p.tint);
    r.Bool("z_func_less", p.z_func_less, false);
    // An enum ends the read on failure because its value later selects table rows and shader bits.
    if (!r.Enum("blendMode", kGltBlendNames, GltNameCount(kGltBlendNames), p.blendMode))
        return false;
    r.Bool("takeFogFromBackground", p.takeFogFromBackground, false);

    // Each group has its own reader, which keeps equal key names apart: "model" and "intensity"
    // occur under both diffuse and specular.
    vidPASS_READER diffuse = r.Group("diffuse");
    if (!diffuse.Enum("model", kGltDiffuseNames, GltNameCount(kGltDiffuseNames), p.diffuse.model))
        return false;
    diffuse.Float("intensity", p.diffuse.intensity, 0.0f);
    diffuse.Float("minnCoeff", p.diffuse.minnCoeff, 0.0f);

    vidPASS_READER specular = r.Group("specular");
    if (!specular.Enum("model", kGltSpecularNames, GltNameCount(kGltSpecularNames), p.specular.model))
        return false;
    specular.Float("intensity", p.specular.intensity, 0.0f);
    specular.Colour("tint", p.specular.tint);
    specular.Bool("useDiffuseColor", p.specular.useDiffuseColor, false);
    specular.Int("power", p.specular.power, 0);
    specular.Bool("fadeAlpha", p.specular.fadeAlpha, false);
    specular.Float("anisoAngle", p.specular.anisoAngle, 0.0f);
    specular.Float("anisoRoughnessX", p.specular.anisoRoughnessX, 0.0f);
    specular.Float("anisoRoughnessY", p.specular.anisoRoughnessY, 0.0f);

    // Groups with a single value use a temporary reader that lives only for this statement.
    r.Group("ambient").Float("intensity", p.ambient.intensity, 0.0f);
    r.Group("emissive").Float("intensity", p.emissive.intensity, 0.0f);

    vidPASS_READER detail = r.Group("detail");
    detail.Float("density", p.detail.density, 0.0f);
    detail.Float("scale", p.detail.scale, 0.0f);

    vidPASS_READER detailDiffuse = r.Group("detailDiffuse");
    detailDiffuse.Float("density", p.detailDiffuse.density, 0.0f);
    detailDiffuse.Float("scale", p.detailDiffuse.scale, 0.0f);
    detailDiffuse.Bool("useDetailMask", p.detailDiffuse.useDetailMask, false);

    vidPASS_READER reflection = r.Group("reflection");
    if (!reflection.Enum("source", kGltSourceNames, GltNameCount(kGltSourceNames), p.reflection.source))
        return false;
    reflection.Float("intensity", p.reflection.intensity, 0.0f);
    reflection.Float("fadeStart", p.reflection.fadeStart, 0.0f);
    reflection.Float("fadeEnd", p.reflection.fadeEnd, 0.0f);
    reflection.Bool("fadeAlpha", p.reflection.fadeAlpha, false);
    reflection.Bool("overrideReflectionMaskWithWhite", p.reflection.overrideReflectionMaskWithWhite, false);
    reflection.Bool("maskFromLayerAlpha", p.reflection.maskFromLayerAlpha, false);
    reflection.Bool("maskFromDiffuseAlpha", p.reflection.maskFromDiffuseAlpha, false);

    vidPASS_READER fresnel = r.Group("fresnel");
    fresnel.Float("intensity", p.fresnel.intensity, 0.0f);
    fresnel.Float("power", p.fresnel.power, 0.0f);
    fresnel.Colour("tint", p.fresnel.tint);
    fresnel.Float("bias", p.fresnel.bias, 0.0f);
    fresnel.Bool("inverted", p.fresnel.inverted, false);

    vidPASS_READER parallax = r.Group("parallax");
    parallax.Float("scale", p.parallax.scale, 0.0f);
    parallax.Bool("shadow", p.parallax.shadow, false);

    r.Group("fakeLight").Float("intensity", p.fakeLight.intensity, 0.0f);

    // The count passed here is the declared array size, the same limit the key builder checks
    // before it sets a combiner bit.
    if (!r.Enum("finalCombiner", kGltCombinerNames, vidGLT_COMBINERS, p.finalCombiner))
        return false;
    r.Float("nmScale", p.nmScale, 0.0f);

    // Every texture key is required; the first seven fall back to the base
    // texture's name with their suffix.
    vidPASS_READER tex = r.Group("tex");
    // Textures come last, so a section with a bad enum fails before any texture is requested.
    for (int32_t i = 0; i < vidGLT_TEX_COUNT; ++i) {
        const GLT_TEXTURE_KEY& k = kGltTextureKeys[i];
        // The two overloads matter: only the one with baseName and suffix can fall back to a
        // default name.
        const bool ok = k.suffix ? tex.Texture(k.key, p.tex[i], baseName, k.suffix) : tex.Texture(k.key, p.tex[i]);
        // One failing texture fails the whole record; slots before i keep what they were just
        // given.
        if (!ok)
            return false;
    }
    return true;
}

// The counterpart of ReadParams: it must use the same group names, keys and name tables, or a
// written section cannot be read back.
bool vidPASS_GLT::WriteParams(psSECTION& section, const void* record) const
{
    if (!record)
        return false;
    const vidPASS_GLT_PARAMS& p = ParRecord(record);
    vidPASS_WRITER w(section);
    // Results are gathered with &=, which does not short-circuit the way && does, so later entries
    // are still written after one has failed and the section may be partly filled when this
    // returns false.
    bool ok = w.Colour("tint", p.tint);
    // The flag is stored as a number; the comparison writes any non-zero value as true.
    ok &= w.Bool("z_func_less", p.z_func_less != 0);
    ok &= w.Enum("blendMode", kGltBlendNames, GltNameCount(kGltBlendNames), p.blendMode);
    ok &= w.Bool("takeFogFromBackground", p.takeFogFromBackground != 0);
    // The lambda returns nothing, so ok receives the result of FillGroup itself. Capturing p by
    // reference is fine as long as FillGroup runs the lambda during the call.
    ok &= w.FillGroup("diffuse", [&p](vidPASS_WRITER& g) {
        g.Enum("model", kGltDiffuseNames, GltNameCount(kGltDiffuseNames), p.diffuse.model);
        g.Float("intensity", p.diffuse.intensity);
        g.Float("minnCoeff", p.diffuse.minnCoeff);
    });
    ok &= w.FillGroup("specular", [&p](vidPASS_WRITER& g) {
        g.Enum("model", kGltSpecularNames, GltNameCount(kGltSpecularNames), p.specular.model);
        g.Float("intensity", p.specular.intensity);
        g.Colour("tint", p.specular.tint);
        g.Bool("useDiffuseColor", p.specular.useDiffuseColor != 0);
        g.Int("power", p.specular.power);
        g.Bool("fadeAlpha", p.specular.fadeAlpha != 0);
        g.Float("anisoAngle", p.specular.anisoAngle);
        g.Float("anisoRoughnessX", p.specular.anisoRoughnessX);
        g.Float("anisoRoughnessY", p.specular.anisoRoughnessY);
    });
    ok &= w.FillGroup("ambient", [&p](vidPASS_WRITER& g) { g.Float("intensity", p.ambient.intensity); });
    ok &= w.FillGroup("emissive", [&p](vidPASS_WRITER& g) { g.Float("intensity", p.emissive.intensity); });
    ok &= w.FillGroup("detail", [&p](vidPASS_WRITER& g) {
        g.Float("density", p.detail.density);
        g.Float("scale", p.detail.scale);
    });
    ok &= w.FillGroup("detailDiffuse", [&p](vidPASS_WRITER& g) {
        g.Float("density", p.detailDiffuse.density);
        g.Float("scale", p.detailDiffuse.scale);
        g.Bool("useDetailMask", p.detailDiffuse.useDetailMask != 0);
    });
    ok &= w.FillGroup("reflection", [&p](vidPASS_WRITER& g) {
        g.Enum("source", kGltSourceNames, GltNameCount(kGltSourceNames), p.reflection.source);
        g.Float("intensity", p.reflection.intensity);
        g.Float("fadeStart", p.reflection.fadeStart);
        g.Float("fadeEnd", p.reflection.fadeEnd);
        g.Bool("fadeAlpha", p.reflection.fadeAlpha != 0);
        g.Bool("overrideReflectionMaskWithWhite", p.reflection.overrideReflectionMaskWithWhite != 0);
        g.Bool("maskFromLayerAlpha", p.reflection.maskFromLayerAlpha != 0);
        g.Bool("maskFromDiffuseAlpha", p.reflection.maskFromDiffuseAlpha != 0);
    });
    ok &= w.FillGroup("fresnel", [&p](vidPASS_WRITER& g) {
        g.Float("intensity", p.fresnel.intensity);
        g.Float("power", p.fresnel.power);
        g.Colour("tint", p.fresnel.tint);
        g.Float("bias", p.fresnel.bias);
        g.Bool("inverted", p.fresnel.inverted != 0);
    });
    ok &= w.FillGroup("parallax", [&p](vidPASS_WRITER& g) {
        g.Float("scale", p.parallax.scale);
        g.Bool("shadow", p.parallax.shadow != 0);
    });
    ok &= w.FillGroup("fakeLight", [&p](vidPASS_WRITER& g) { g.Float("intensity", p.fakeLight.intensity); });
    ok &= w.Enum("finalCombiner", kGltCombinerNames, vidGLT_COMBINERS, p.finalCombiner);
    ok &= w.Float("nmScale", p.nmScale);
    // Every slot is passed on, including empty ones, because reading requires each key. The
    // suffixes play no part in writing.
    ok &= w.FillGroup("tex", [&p](vidPASS_WRITER& g) {
        for (int32_t i = 0; i < vidGLT_TEX_COUNT; ++i)
            g.Texture(kGltTextureKeys[i].key, p.tex[i]);
    });
    return ok;
}

void vidPASS_GLT::CopyParams(void* destination, const void* source) const { GLT_OPS::Copy(destination, source); }

// The lambda only answers whether two records are equal; GLT_OPS::Compare turns that into the
// returned number. A new parameter has to be added here as well as to reading and writing,
// otherwise records that differ only in that field count as the same.
int32_t vidPASS_GLT::CompareParams(const void* a, const void* b) const
{
    return GLT_OPS::Compare(a, b, [](const vidPASS_GLT_PARAMS& x, const vidPASS_GLT_PARAMS& y) {
        // The colour tolerance means equality does not carry over: a may match b and b match c
        // while a and c differ. Do not rely on it to form strict groups.
        if (!GltColoursEqual(x.tint, y.tint) || x.z_func_less != y.z_func_less || x.blendMode != y.blendMode ||
            x.takeFogFromBackground != y.takeFogFromBackground || !(x.diffuse == y.diffuse) ||
            !(x.specular == y.specular) || !(x.ambient == y.ambient) || !(x.emissive == y.emissive) ||
            !(x.detail == y.detail) || !(x.detailDiffuse == y.detailDiffuse) || !(x.reflection == y.reflection) ||
            !(x.fresnel == y.fresnel) || !(x.parallax == y.parallax) || !(x.fakeLight == y.fakeLight) ||
            x.finalCombiner != y.finalCombiner || x.nmScale != y.nmScale)
            return false;
        // Textures are compared by address, not by content or name, so two empty slots match,
        // while two separate texture objects with identical pixels do not.
        for (int32_t i = 0; i < vidGLT_TEX_COUNT; ++i)
            if (x.tex[i].Get() != y.tex[i].Get())
                return false;
        return true;
    });
}

// Reports the textures the record refers to without changing the record. A null record adds
// nothing.
void vidPASS_GLT::CollectResources(vidRESOURCE_COLLECTOR& collector, const void* record) const
{
    if (!record)
        return;
    // Empty slots are skipped. A texture used in two slots is appended twice, since nothing here
    // filters duplicates. The collector receives plain pointers, while the references stay in the
    // record.
    for (const txmTEXTURE_REF& texture : ParRecord(record).tex)
        if (texture)
            collector.Append(texture.Get());
}

// The references go last to first: the array's members are destroyed in
// reverse order.
void vidPASS_GLT::DestroyParams(void* record) const { GLT_OPS::Destroy(record); }
