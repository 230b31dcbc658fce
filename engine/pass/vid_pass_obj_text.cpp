// The text form of the object record (vidPASS_OBJ::Write, vidPASS_OBJ::Read,
// declared in engine/video/vid_pass_obj.h) on the parameter-record
// mechanics of vid_pass_params.h, overrides under "vid.sdr.vidPASS_OBJ.".
#include <cstdint>

#include "engine/pass/vid_pass_params.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Each group adds its key to this prefix, so the override of the base group's tint is looked up as
// "vid.sdr.vidPASS_OBJ.mtl.base.tint".
constexpr const char* kObjPrefix = "vid.sdr.vidPASS_OBJ";

// The geom flags' keys in bit order.
constexpr const char* kGeomKeys[] = {
    "tex0",  "tex1",  "tex2", "tex3", "tex4", "norm",       "norm_in_vert4", "tang0",      "tang1",
    "tang2", "tang3", "col0", "col1", "col2", "compr_vert", "compr_tex",     "compr_tang", "compr_norm",
};
// 18 keys, so the flags take bits 0-17 of the geom word: "tex0" is bit 0, "norm" bit 5,
// "compr_norm" bit 17. A key put anywhere but at the end would shift the bits of those after it.
constexpr int32_t kGeomKeyCount = int32_t(sizeof kGeomKeys / sizeof kGeomKeys[0]);

// In these four tables the position of a name is the value kept in the record, so "vertex" as a
// light-map source is 2. The counts below are written by hand and must grow with the tables.
const char* const kLmSourceNames[] = {"none", "tex", "vertex"};
const char* const kMaskNames[] = {"vertex", "tex_mul_vertex", "mask_mul_vertex"};
const char* const kMaskCompNames[] = {"alpha", "red", "green", "blue"};
const char* const kBlendNames[] = {"none", "blend", "mul", "add"};
constexpr int32_t kLmSourceCount = 3;
constexpr int32_t kMaskCount = 3;
constexpr int32_t kMaskCompCount = 4;
constexpr int32_t kBlendCount = 4;

// --- writing ------------------------------------------------------------------------------------

// A colour word as the 32-bit integer of its bits.
int32_t WordAsInt(uint32_t word) { return static_cast<int32_t>(word); }

// Keys and selectors are parallel arrays of `count` entries. The selectors are written to a
// section of their own, which becomes the "streams" group of the caller's section only if all of
// them were written.
bool WriteStreams(vidPASS_WRITER& group, const char* const* keys, const int8_t* selectors, int32_t count)
{
    psSECTION streams;
    streams.Create();
    vidPASS_WRITER writer(streams);
    bool ok = true;
    // The write stands before `&& ok`, so a failed selector does not keep the later ones from
    // being tried.
    for (int32_t i = 0; i < count; ++i)
        ok = writer.Int(keys[i], selectors[i]) && ok;
    return ok && group.Group("streams", streams);
}

bool WriteBase(const vidPASS_OBJ_BASE& base, psSECTION& section)
{
    vidPASS_WRITER w(section);
    const char* keys[] = {"color0", "tex0"};
    const int8_t selectors[] = {base.streams.color0, base.streams.tex0};
    // The chain stops at the first failed write and leaves the section half filled. WriteGroup
    // then drops that section instead of storing it.
    return w.Int("tint", WordAsInt(base.tint)) && w.Texture("tex", base.tex) && w.Texture("texDet", base.texDet) &&
           w.Texture("texRef", base.texRef) && w.Float("detailDens_RefIntens", base.detailDens_RefIntens) &&
           w.Float("texDensityU", base.texDensityU) && w.Float("texDensityV", base.texDensityV) &&
           WriteStreams(w, keys, selectors, 2);
}

bool WriteLm(const vidPASS_OBJ_LM& lm, psSECTION& section)
{
    vidPASS_WRITER w(section);
    const char* keys[] = {"color0", "color1", "tex0"};
    // The order must match the keys above, since WriteStreams pairs the two arrays by index, and
    // the count passed to it must be the length of both.
    const int8_t selectors[] = {lm.streams.color0, lm.streams.color1, lm.streams.tex0};
    return w.Texture("texDif", lm.texDif) && w.Texture("texDir", lm.texDir) &&
           w.Float("maxIntensity", lm.maxIntensity) && w.Enum("source", kLmSourceNames, kLmSourceCount, lm.source) &&
           WriteStreams(w, keys, selectors, 3);
}

bool WriteLayer(const vidPASS_OBJ_LAYER& layer, psSECTION& section)
{
    vidPASS_WRITER w(section);
    const char* keys[] = {"color0", "tex0", "tang0"};
    const int8_t selectors[] = {layer.streams.color0, layer.streams.tex0, layer.streams.tang0};
    return w.Int("tint", WordAsInt(layer.tint)) && w.Float("detailDens_RefIntens", layer.detailDens_RefIntens) &&
           w.Float("texDensityU", layer.texDensityU) && w.Float("texDensityV", layer.texDensityV) &&
           w.Texture("texDiff", layer.texDiff) && w.Texture("texNM", layer.texNM) &&
           w.Texture("texSpec", layer.texSpec) && w.Texture("texDet", layer.texDet) &&
           w.Texture("texRef", layer.texRef) && w.Enum("mask", kMaskNames, kMaskCount, layer.mask) &&
           w.Enum("vcMaskComp", kMaskCompNames, kMaskCompCount, layer.vcMaskComp) &&
           w.Enum("blend", kBlendNames, kBlendCount, layer.blend) && WriteStreams(w, keys, selectors, 3);
}

// A group into a new section stored under its key in `mtl`.
template <class GROUP, class WRITE>
bool WriteGroup(vidPASS_WRITER& mtl, const char* key, const GROUP& group, WRITE write)
{
    psSECTION section;
    section.Create();
    // The group is filled before it is stored, and stored only when `write` succeeded, so the
    // parent never receives a partly written group.
    return write(group, section) && mtl.Group(key, section);
}

// --- reading ------------------------------------------------------------------------------------

// A selector's integer, its low byte kept as a signed value.
void ReadStream(vidPASS_READER& streams, const char* key, int8_t& out)
{
    int32_t value = 0;
    streams.Int(key, value, 0);
    // 255 becomes -1 and 300 becomes 44. A negative selector is written as a plain negative
    // integer and comes back unchanged.
    out = static_cast<int8_t>(value);
}

// A colour word's integer (0 when missing).
void ReadWord(vidPASS_READER& group, const char* key, uint32_t& out)
{
    int32_t value = 0;
    group.Int(key, value, 0);
    // The reverse of WordAsInt: 0xFFFFFFFF is written as -1 and read back as 0xFFFFFFFF. An
    // override has to use the signed form too, because the text is clamped to 32 signed bits:
    // "4294967295" would give 0x7FFFFFFF.
    out = static_cast<uint32_t>(value);
}

// The reader is taken by value, so the temporary that Group returns can be passed straight in. The
// three texture keys are required; the numbers and selectors fall back to 0.
bool ReadBase(vidPASS_READER r, vidPASS_OBJ_BASE& base)
{
    ReadWord(r, "tint", base.tint);
    // This fails only when a key has neither an override nor a text in the section. A name that
    // finds no texture is no failure.
    if (!r.Texture("tex", base.tex) || !r.Texture("texDet", base.texDet) || !r.Texture("texRef", base.texRef))
        return false;
    r.Float("detailDens_RefIntens", base.detailDens_RefIntens, 0.0f);
    r.Float("texDensityU", base.texDensityU, 0.0f);
    r.Float("texDensityV", base.texDensityV, 0.0f);
    vidPASS_READER streams = r.Group("streams");
    ReadStream(streams, "color0", base.streams.color0);
    ReadStream(streams, "tex0", base.streams.tex0);
    return true;
}

bool ReadLm(vidPASS_READER r, vidPASS_OBJ_LM& lm)
{
    if (!r.Texture("texDif", lm.texDif) || !r.Texture("texDir", lm.texDir))
        return false;
    r.Float("maxIntensity", lm.maxIntensity, 0.0f);
    // "source" has no default: a missing text fails the whole record, unlike the intensity above,
    // which becomes 0.
    if (!r.Enum("source", kLmSourceNames, kLmSourceCount, lm.source))
        return false;
    vidPASS_READER streams = r.Group("streams");
    ReadStream(streams, "color0", lm.streams.color0);
    ReadStream(streams, "color1", lm.streams.color1);
    ReadStream(streams, "tex0", lm.streams.tex0);
    return true;
}

// As in ReadBase, textures are required and numbers default to 0; the three enum texts are
// required as well. Values read before a failure stay in the layer.
bool ReadLayer(vidPASS_READER r, vidPASS_OBJ_LAYER& layer)
{
    ReadWord(r, "tint", layer.tint);
    r.Float("detailDens_RefIntens", layer.detailDens_RefIntens, 0.0f);
    r.Float("texDensityU", layer.texDensityU, 0.0f);
    r.Float("texDensityV", layer.texDensityV, 0.0f);
    if (!r.Texture("texDiff", layer.texDiff) || !r.Texture("texNM", layer.texNM) ||
        !r.Texture("texSpec", layer.texSpec) || !r.Texture("texDet", layer.texDet) ||
        !r.Texture("texRef", layer.texRef))
        return false;
    if (!r.Enum("mask", kMaskNames, kMaskCount, layer.mask) ||
        !r.Enum("vcMaskComp", kMaskCompNames, kMaskCompCount, layer.vcMaskComp) ||
        !r.Enum("blend", kBlendNames, kBlendCount, layer.blend))
        return false;
    vidPASS_READER streams = r.Group("streams");
    ReadStream(streams, "color0", layer.streams.color0);
    ReadStream(streams, "tex0", layer.streams.tex0);
    ReadStream(streams, "tang0", layer.streams.tang0);
    return true;
}

// One key for each entry of mtl.layer; the loops in Write and Read run over the same three.
constexpr const char* kLayerKeys[3] = {"layer0", "layer1", "layer2"};

}   // namespace

// Failures are handled in two ways. A failed scalar or geom flag only clears ok and the writing
// goes on, while a failed material group returns at once, with the scalars and "geom" already in
// the section but "mtl" not stored.
bool vidPASS_OBJ::Write(psSECTION& section) const
{
    vidPASS_WRITER w(section);
    bool ok = w.Enum("coordSpace", vidOBJ_COORD_SPACE_NAMES, vidOBJ_COORD_SPACE_COUNT, coordSpace);
    ok = w.Enum("skinType", vidOBJ_SKIN_TYPE_NAMES, vidOBJ_SKIN_TYPE_COUNT, skinType) && ok;
    ok = w.Enum("billboard", vidOBJ_BILLBOARD_NAMES, vidOBJ_BILLBOARD_COUNT, billboard) && ok;
    ok = w.Float("z_bias", z_bias) && ok;
    ok = w.Float("z_bias_ss", z_bias_ss) && ok;
    ok = w.Float("scale", scale) && ok;
    ok = w.Bool("decal", decal != 0) && ok;

    psSECTION geomSection;
    geomSection.Create();
    vidPASS_WRITER g(geomSection);
    // Every flag is written, set or not: a geom word of 0x21 gives true for "tex0" and "norm" and
    // false for the other 16. Bits above the table are not written and so are lost in a round
    // trip.
    for (int32_t i = 0; i < kGeomKeyCount; ++i)
        ok = g.Bool(kGeomKeys[i], (geom >> i) & 1u) && ok;
    ok = w.Group("geom", geomSection) && ok;

    psSECTION mtlSection;
    mtlSection.Create();
    vidPASS_WRITER m(mtlSection);
    if (!WriteGroup(m, "base", mtl.base, WriteBase) || !WriteGroup(m, "lm", mtl.lm, WriteLm))
        return false;
    for (int32_t i = 0; i < 3; ++i)
        if (!WriteGroup(m, kLayerKeys[i], mtl.layer[i], WriteLayer))
            return false;
    // Group is called before ok is looked at, so the material is stored even when an earlier
    // scalar failed and the result is false.
    return w.Group("mtl", mtlSection) && ok;
}

// The members are overwritten as the reading goes along, with no rollback. After false the record
// mixes new and former values, so a caller that needs the former ones must read into a separate
// object.
bool vidPASS_OBJ::Read(const psSECTION& section, objPROP_TEXT* overrides)
{
    vidPASS_READER r(section, overrides, kObjPrefix);
    if (!r.Enum("coordSpace", vidOBJ_COORD_SPACE_NAMES, vidOBJ_COORD_SPACE_COUNT, coordSpace) ||
        !r.Enum("skinType", vidOBJ_SKIN_TYPE_NAMES, vidOBJ_SKIN_TYPE_COUNT, skinType) ||
        !r.Enum("billboard", vidOBJ_BILLBOARD_NAMES, vidOBJ_BILLBOARD_COUNT, billboard))
        return false;
    r.Float("z_bias", z_bias, 0.0f);
    r.Float("z_bias_ss", z_bias_ss, 0.0f);
    r.Float("scale", scale, 0.0f);
    r.Bool("decal", decal, false);

    // The geom flags have no overrides.
    psSECTION geomSection;
    // Read from the section itself, not through the reader, which would look for overrides. The
    // group is required, whereas a single flag missing from it counts as false.
    if (!section.ReadSection("geom", geomSection))
        return false;
    // The word is built from zero and assigned whole, so flags set earlier in the object do not
    // survive the read.
    uint32_t flags = 0;
    for (int32_t i = 0; i < kGeomKeyCount; ++i)
        if (geomSection.GetBoolDef(kGeomKeys[i], 0))
            flags |= 1u << i;
    geom = flags;

    vidPASS_READER m = r.Group("mtl");
    if (!ReadBase(m.Group("base"), mtl.base) || !ReadLm(m.Group("lm"), mtl.lm))
        return false;
    // All three layers must be readable, even those an object leaves unused, because each one's
    // texture and enum texts are required.
    for (int32_t i = 0; i < 3; ++i)
        if (!ReadLayer(m.Group(kLayerKeys[i]), mtl.layer[i]))
            return false;
    return true;
}
