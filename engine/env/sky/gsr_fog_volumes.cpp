/*
 * Keeps the fog volumes in one shared set and turns them into per-camera constants. The set's
 * volumes and sections run in parallel, while order holds volume indices and is sorted again for
 * each camera. gsrPrepareFogVolumes finds the visible volumes, sorts them and mixes the local fog
 * colour; gsrFogVolumeConstants then packs the nearest ones into blocks, relying on the order and
 * count left by the first. Reading works on a copy, so a section that fails leaves the record as
 * it was.
 */
#include "engine/env/sky/gsr_fog_volumes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/env/sky/env_linear_colour.h"
#include "engine/env/sky/fog_params.h"
#include "engine/env/sky/gsr_fog_consts.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/m3d_object.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"

namespace {

constexpr char kIntegralName[] = "__GS_REND_FOG_INTEGRAL__";
constexpr uint32_t kIntegralFlags = txmFLAG_GENERATED | txmFLAG_KEPT;
constexpr int32_t kIntegralFormat = 0;   // four bytes a texel
// 1 / 2.2, which undoes envLinearColour's power when a stored colour goes back to the 0-255 scale.
constexpr float kGammaBack = 0.45454544f;
constexpr float kUnitTolerance = 1e-3f;
constexpr uint8_t kHiddenForEveryCamera = 0x1;   // of an object's visibility byte

gsrFOG_VOLUMES gVolumes;

// A density function's code by name, as the axis accepts it; -1 for a
// name not in its table.
int32_t DensityFunction(const dsSTRING& name, bool vertical)
{
    if (name == "1-x2")
        return gsrFOG_DENSITY_QUADRATIC;
    if (name == "const")
        return gsrFOG_DENSITY_CONST;
    if (vertical && name == "exp")
        return gsrFOG_DENSITY_EXP;
    return -1;
}

bool IsUnit(const m3dV& v) { return std::fabs(v.Length() - 1.0f) <= kUnitTolerance; }

// The neutral block of an empty slot: no density anywhere.
void NeutralBlock(float* out)
{
    // Laid out as VolumeBlock writes it: unit axes with scale 1, half sizes of 1 and a density of
    // 0.
    static const float kNeutral[gsrFOG_VOLUME_BLOCK_FLOATS] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1,
                                                               1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    std::copy(kNeutral, kNeutral + gsrFOG_VOLUME_BLOCK_FLOATS, out);
}

void VolumeBlock(const gsrFOG_VOLUME& v, const m3dV& eye, const fogPARAMS& fog, float* out)
{
    m3dV centre;
    v.box.GetCenter(centre);
    const m3dV d = eye - centre;
    float* o = out;
    // Four floats an axis, the fourth the inverse scale: a scale of 4 is stored as 0.25.
    for (int a = 0; a < 3; ++a) {
        const m3dV& axis = v.box.axis[a];
        *o++ = axis.x;
        *o++ = axis.y;
        *o++ = axis.z;
        *o++ = 1.0f / v.densityScale[a];
    }
    // The eye is given twice, both times relative to the box's centre: first in world axes, then
    // as its projections on the box's own axes.
    const float rest[16] = {d.x,
                            d.y,
                            d.z,
                            1.0f,
                            v.box.size[0] * 0.5f,
                            v.box.size[1] * 0.5f,
                            v.box.size[2] * 0.5f,
                            v.density,
                            0.0f,
                            0.0f,
                            0.0f,
                            1.0f,
                            m3dV::Dot(v.box.axis[0], d),
                            m3dV::Dot(v.box.axis[1], d),
                            m3dV::Dot(v.box.axis[2], d),
                            fog.volumeDensityOffset};
    std::copy(rest, rest + 16, o);
    std::fill(o + 16, o + 20, 0.0f);
}

}   // namespace

gsrFOG_VOLUMES& gsrGetFogVolumes() { return gVolumes; }

uint8_t gsrFogIntegralTexel(int32_t column, int32_t row)
{
    const float step = 0.031746034f;   // 2 / 63
    const float third = 0.33333334f;
    const float a = float(column) * step - 1.0f;
    const float c = float(row) * step - 1.0f;
    // Mean of 1 - x * x between a and c, both in -1 to 1; swapping them changes nothing. Equal
    // ends would divide 0 by 0, so the value at that point is used. For column 0 and row 63 the
    // mean is about 0.667, stored as about 170.
    const float mean = column == row ? 1.0f - a * a : (c - a - (c * c * c - a * a * a) * third) / (c - a);
    return uint8_t(std::clamp(255.0f * mean, 0.0f, 255.0f));
}

void gsrBuildFogIntegralTable()
{
    txmMANAGER* textures = txmGetManager();
    // The pointer is set only at the end of a successful build, so a failed attempt leaves it null
    // and a later call tries again.
    if (gVolumes.integral || !textures)
        return;
    txmTEXTURE* table = textures->GetTexture(kIntegralName, kIntegralFlags);
    if (!table)
        return;
    table->SetAddressModes(1, 1);
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(kIntegralFormat, gsrFOG_INTEGRAL_SIDE, gsrFOG_INTEGRAL_SIDE);
    if (!table->Create(gsrFOG_INTEGRAL_SIDE, gsrFOG_INTEGRAL_SIDE, 1, kIntegralFormat, 1, 1) || !picture) {
        pctPICTURE::Delete(picture);
        textures->DestroyTexture(table);
        return;
    }
    for (int32_t i = 0; i < gsrFOG_INTEGRAL_SIDE; ++i)
        for (int32_t j = 0; j < gsrFOG_INTEGRAL_SIDE; ++j) {
            const uint8_t m = gsrFogIntegralTexel(j, i);
            pctPICTURE::SetPixel(picture, j, i, 0, pctCOLOR{m, m, m, m});
        }
    table->Upload(picture, false);
    pctPICTURE::Delete(picture);
    gVolumes.integral = table;
}

void gsrLoadFogVolumeDescription()
{
    if (psLOADER* loader = psLOADER::Get())
        gVolumes.description = loader->LoadPakRecord("fogvol_con_desc.ps", "", "");
    gsrBuildFogIntegralTable();
}

void gsrClearFogVolumes()
{
    gVolumes.visibleCount = 0;
    std::fill(gVolumes.localColour, gVolumes.localColour + 4, 0.0f);
    // volumes, order and sections must empty together, as order holds indices into volumes and
    // sections shares them.
    gVolumes.volumes.Clear();
    gVolumes.order.Clear();
    gVolumes.sections.Clear();
}

void gsrReleaseFogVolumes()
{
    gsrClearFogVolumes();
    if (txmMANAGER* textures = txmGetManager(); textures && gVolumes.integral)
        textures->DestroyTexture(gVolumes.integral);
    gVolumes.integral = nullptr;
    gVolumes.description = psSECTION();
}

bool gsrReadFogVolumeParams(gsrFOG_VOLUME& record, const psSECTION& section, dsSTRING& error)
{
    const psSECTION s = section.IsNull() ? psSECTION() : section.GetSectionDef("fogvolume");
    // A missing section is a success that changes nothing.
    if (s.IsNull())
        return true;
    gsrFOG_VOLUME v = record;
    v.density = s.GetFloatDef("density", v.density);
    // The default goes back through the inverse curve because envLinearColour is applied to
    // whatever the key yields: a stored 0.218 becomes about 127.5 and returns to 0.218, so a
    // missing key keeps the colour up to rounding.
    const m3dCOLOR back = {std::pow(v.colour[0], kGammaBack) * 255.0f, std::pow(v.colour[1], kGammaBack) * 255.0f,
                           std::pow(v.colour[2], kGammaBack) * 255.0f, std::pow(v.colour[3], kGammaBack) * 255.0f};
    envLinearColour(s.GetVector4Def("color", back), v.colour);
    v.colourMultiplier = s.GetFloatDef("color_multiplier", v.colourMultiplier);
    v.localColour = s.GetBoolDef("local_color", v.localColour) ? 1 : 0;
    static const char* const kScales[3] = {"dens_scale_x", "dens_scale_y", "dens_scale_z"};
    static const char* const kFunctions[3] = {"dens_fun_x", "dens_fun_y", "dens_fun_z"};
    for (int a = 0; a < 3; ++a) {
        v.densityScale[a] = s.GetFloatDef(kScales[a], v.densityScale[a]);
        // The shader divides by the scale.
        if (!(v.densityScale[a] > 0.0f)) {
            error = dsStrFormat("%s is %g, not above 0", kScales[a], double(v.densityScale[a]));
            return false;
        }
        dsSTRING name;
        // A missing name keeps the function the record had; an unknown one is an error.
        if (!s.GetString(kFunctions[a], name))
            continue;
        const int32_t code = DensityFunction(name, a == 1);
        if (code < 0) {
            error = dsStrFormat("%s \"%s\" is none of %s", kFunctions[a], name.CStr(),
                                a == 1 ? "\"1-x2\", \"exp\", \"const\"" : "\"1-x2\", \"const\"");
            return false;
        }
        v.densityFunction[a] = code;
    }
    record = v;
    return true;
}

bool gsrReadFogVolume(gsrFOG_VOLUME& record, const psSECTION& section, dsSTRING& error)
{
    const psSECTION s = section.IsNull() ? psSECTION() : section.GetSectionDef("fogvolume");
    if (s.IsNull()) {
        error = "no \"fogvolume\" section";
        return false;
    }
    // Starts from the defaults, not from the record, so keys left out do not inherit old values. A
    // missing size or axis reads as zero and fails the checks below.
    gsrFOG_VOLUME v;
    const m3dV zero = {0.0f, 0.0f, 0.0f};
    v.box.Set(s.GetVectorDef("position", zero), s.GetVectorDef("v1", zero), s.GetVectorDef("v2", zero),
              s.GetVectorDef("v3", zero), s.GetVectorDef("size", zero));
    for (int a = 0; a < 3; ++a) {
        if (!(v.box.size[a] > 0.0f)) {
            error = dsStrFormat("its size along axis %d is %g, not above 0", a + 1, double(v.box.size[a]));
            return false;
        }
        if (!IsUnit(v.box.axis[a])) {
            error = dsStrFormat("its axis v%d is no unit vector", a + 1);
            return false;
        }
    }
    if (!gsrReadFogVolumeParams(v, section, error))
        return false;
    // The record keeps its name (both buffers are 64 bytes, the last a 0).
    std::memcpy(v.name, record.name, sizeof v.name);
    v.name[sizeof v.name - 1] = '\0';
    record = v;
    return true;
}

void gsrAddFogVolume(const gsrFOG_VOLUME& record)
{
    // Pushed before the volume, so that the count is the new volume's index.
    gVolumes.order.Push(int32_t(gVolumes.volumes.Count()));
    gVolumes.volumes.Push(record);
    gVolumes.sections.Push(gsrFogVolumeDescription(record));
}

psSECTION gsrFogVolumeDescription(const gsrFOG_VOLUME& v)
{
    static const char* const kFunctionNames[3] = {"1-x2", "exp", "const"};
    static const char* const kAxes = "xyz";
    const auto vector = [](const m3dV& a) { return dsStrFormat("[%.9g %.9g %.9g]", a.x, a.y, a.z); };
    dsSTRING text = "fogvolume = {\n";
    text += dsStrFormat("  position = %s;\n  size = %s;\n", vector(v.box.corner).CStr(),
                        vector(m3dV{v.box.size[0], v.box.size[1], v.box.size[2]}).CStr());
    for (int a = 0; a < 3; ++a)
        text += dsStrFormat("  v%d = %s;\n", a + 1, vector(v.box.axis[a]).CStr());
    // The colour as written: gamma-encoded 0-255, its fourth component first.
    float c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = std::pow(v.colour[i], kGammaBack) * 255.0f;
    text += dsStrFormat("  density = %.9g;\n  color = [%.9g %.9g %.9g %.9g];\n  color_multiplier = %.9g;\n", v.density,
                        c[3], c[0], c[1], c[2], v.colourMultiplier);
    text += dsStrFormat("  local_color = %s;\n", v.localColour ? "true" : "false");
    for (int a = 0; a < 3; ++a) {
        const int32_t code = v.densityFunction[a];
        // Only codes that gsrReadFogVolumeParams would accept for this axis are written, so "exp"
        // appears for y alone.
        if (code >= 0 && code <= 2 && (code != gsrFOG_DENSITY_EXP || a == 1))
            text += dsStrFormat("  dens_fun_%c = \"%s\";\n", kAxes[a], kFunctionNames[code]);
        text += dsStrFormat("  dens_scale_%c = %.9g;\n", kAxes[a], v.densityScale[a]);
    }
    text += "}\n";
    psLOADER loader;
    return loader.ParseText(text, "fogvolume", "", "mem");
}

bool gsrReplaceFogVolume(const psSECTION& section, int32_t index, dsSTRING& error)
{
    // Only the low eight bits of the index count, so 256 means volume 0.
    const int32_t at = index & 255;
    if (at >= gVolumes.volumes.Count()) {
        error = dsStrFormat("no volume %d", int(at));
        return false;
    }
    gsrFOG_VOLUME& volume = gVolumes.volumes[at];
    gsrFOG_VOLUME read = volume;
    if (!gsrReadFogVolume(read, section, error))
        return false;
    // gsrReadFogVolume builds a fresh record that keeps only the name, so the object and the two
    // flags are carried over by hand.
    read.object = volume.object;
    read.enabled = volume.enabled;
    read.visible = volume.visible;
    volume = read;
    gVolumes.sections[at] = section;
    return true;
}

void gsrUpdateFogVolumeEnables()
{
    // A volume without an object keeps the flag it has.
    for (gsrFOG_VOLUME& v : gVolumes.volumes)
        if (v.object)
            v.enabled = (v.object->byte & kHiddenForEveryCamera) == 0;
}

// Needs the fog constants of the same camera, so gsrPrepareFogConstants must run before it, and
// gsrPrepareLocalFogColor after it to pick up the result.
void gsrPrepareFogVolumes(const m3dCAMERA& camera, const m3dV& eye, const fogPARAMS& fog)
{
    gsrFOG_VOLUMES& set = gVolumes;
    const int32_t count = int32_t(set.order.Count());
    // Indexed by volume, not by place in order; entries of volumes out of view are not filled in,
    // and nearer does not read them.
    dsVECTOR<float> distance;
    distance.Resize(set.volumes.Count());
    set.visibleCount = 0;
    for (int32_t i = 0; i < int32_t(set.volumes.Count()); ++i) {
        gsrFOG_VOLUME& v = set.volumes[i];
        v.visible = v.enabled && camera.TestOBox(v.box) != 1;
        if (!v.visible)
            continue;
        ++set.visibleCount;
        m3dV centre;
        v.box.GetCenter(centre);
        distance[i] = (centre - eye).Length();
    }
    // Nearest first, the volumes out of view after the visible ones.
    auto nearer = [&](int32_t a, int32_t b) {
        const bool va = set.volumes[a].visible != 0;
        const bool vb = set.volumes[b].visible != 0;
        if (va != vb)
            return va;
        return va && distance[a] < distance[b];
    };
    // Stable, so that volumes at equal distance keep their order from the previous sort.
    std::stable_sort(set.order.begin(), set.order.begin() + count, nearer);

    const gsrFOG_VOLUME* local = nullptr;
    // The first local-colour volume in the sorted order is the one whose centre is nearest; the
    // others do not contribute.
    for (int32_t i = 0; i < set.visibleCount && !local; ++i)
        if (set.volumes[set.order[i]].localColour)
            local = &set.volumes[set.order[i]];
    if (!local)
        return;
    float colour[4];
    for (int c = 0; c < 4; ++c)
        colour[c] = local->colour[c] * local->colourMultiplier;
    m3dV nearest = eye;
    float ignored = 0.0f;
    int side = 0;
    local->box.SphereTest(eye, 10000.0f, &nearest, &ignored, &side);
    // Inside the box the path has no length, so with an artist offset of 0 the transmittance is 1
    // and the volume's own colour is taken whole.
    if (local->box.Contains(eye))
        nearest = eye;
    float params[4];
    gsrFogParamsAt(fog, eye.y, params);
    const float t = gsrFogTransmittance(params, nearest, eye).a;
    m3dV centre;
    local->box.GetCenter(centre);
    const m3dCOLOR a = gsrAtmosphereColor(gsrGetFogConstants(), centre - eye);
    const float atmosphere[4] = {a.r, a.g, a.b, a.a};
    // With t = 0.25 a quarter comes from the volume's colour and three quarters from the
    // atmosphere's.
    for (int c = 0; c < 4; ++c)
        set.localColour[c] = atmosphere[c] * (1.0f - t) + colour[c] * t;
}

void gsrFogVolumeConstants(const m3dV& eye, const fogPARAMS& fog,
                           float out[gsrFOG_VOLUME_SLOTS * gsrFOG_VOLUME_BLOCK_FLOATS])
{
    const gsrFOG_VOLUMES& set = gVolumes;
    int32_t slot = 0;
    // The first two slots are for volumes without a local colour, those after for volumes with
    // one. Visible volumes stand first in order, so visibleCount bounds the search. With local L
    // nearest, then A, B and C, the slots become A, B, L and C is dropped; with L and A alone they
    // become A, neutral, L.
    for (int32_t i = 0; i < set.visibleCount && slot < 2; ++i) {
        const gsrFOG_VOLUME& v = set.volumes[set.order[i] & 255];
        if (v.visible && !v.localColour)
            VolumeBlock(v, eye, fog, out + gsrFOG_VOLUME_BLOCK_FLOATS * slot++);
    }
    for (; slot < 2; ++slot)
        NeutralBlock(out + gsrFOG_VOLUME_BLOCK_FLOATS * slot);
    for (int32_t i = 0; i < set.visibleCount && slot < gsrFOG_VOLUME_SLOTS; ++i) {
        const gsrFOG_VOLUME& v = set.volumes[set.order[i] & 255];
        if (v.visible && v.localColour)
            VolumeBlock(v, eye, fog, out + gsrFOG_VOLUME_BLOCK_FLOATS * slot++);
    }
    if (slot < gsrFOG_VOLUME_SLOTS)
        NeutralBlock(out + gsrFOG_VOLUME_BLOCK_FLOATS * slot);
}

bool gsrIsCameraInFogVolume(const m3dCAMERA& camera, const gsrFOG_VOLUME& volume)
{
    const m3dV eye = camera.GetPosition();
    const m3dV forward = camera.GetDirection();
    for (int i = 0; i < 4; ++i) {
        m3dV ray;
        camera.GetCornerDir(i, ray);
        // Dividing by the part of the ray along the view direction puts the point on the near
        // plane: near 0.1 and along 0.5 scale the ray by 0.2. The camera thus counts as inside
        // once a near-plane corner is, even if the eye is still outside.
        const float along = m3dV::Dot(ray, forward);
        if (along > 0.0f && volume.box.Contains(eye + ray * (camera.GetNear() / along)))
            return true;
    }
    return false;
}
