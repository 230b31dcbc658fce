/*
 * Keeps two parallel arrays over the same index: the constant identities and the slots for the
 * pass objects. An installed registrar, run by vidRegisterAllPasses, has its passes stored through
 * vidSetPass; lookups then read the slots, and a name falls back on the identity when the slot is
 * empty. The define registration, key comparison and feature bits work only on what the caller
 * hands in.
 */
#include "engine/video/vid_pass.h"

#include <cmath>

#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_settings.h"

namespace {

// The registry: index order is construction order.
constexpr vidPASS_IDENTITY kIdentities[vidPASS_COUNT] = {
    {"base", true, 32},
    {"decal", true, 40},
    {"distort_postproc", true, 16},
    {"distort", false, 16},
    {"dof", true, 36},
    {"edge_aa", true, 20},
    {"fill", true, 60},
    {"fog", true, 312},
    {"forcefield", false, 96},
    {"glt", false, 228},
    {"glt_tess", false, 44},
    {"grass", true, 5},
    {"hdr", true, 76},
    {"hologram", false, 176},
    {"item_burnout", true, 36},
    {"item_highlight", true, 28},
    {"lava_flow", false, 112},
    {"lava", false, 44},
    {"lightbuffer", true, 24},
    {"motion_blur", true, 2},
    {"particles", true, 24},
    {"radial_blur", true, 40},
    {"rain", true, 40},
    {"scope_effects", true, 24},
    {"sfx", true, 164},
    {"sm_mask", true, 12},
    {"sparks", true, 56},
    {"ssao", true, 32},
    {"stencil_fill", true, 1},
    {"terrain", false, 48},
    {"trail", true, 80},
    {"tree", false, 116},
    {"ui", true, 144},
    {"water", false, 160},
    {"zfill", true, 1},
};

vidPASS* gPasses[vidPASS_COUNT] = {};
vidPASS_REGISTRAR gRegistrar = nullptr;

}   // namespace

const vidPASS_IDENTITY* vidGetPassIdentity(int32_t index)
{
    return index >= 0 && index < vidPASS_COUNT ? &kIdentities[index] : nullptr;
}

bool vidRegisterPassDefine(vidPASS_DEFINES& table, int32_t index, const char* name, int32_t stages)
{
    if (index < 0 || index >= vidPASS_MAX_DEFINES)
        return false;
    // The name pointer is stored as it is, so the string must outlive the table. Bits are only
    // added to the masks below, so registering an index again clears none that an earlier call
    // set.
    table.entries[index] = {name, stages};
    // Index 100 lands in word 100 >> 5 = 3 at bit 100 & 31 = 4.
    const uint32_t bit = 1u << (index & 31);
    if (stages & vidDEFINE_VERTEX)
        table.vertexMask[index >> 5] |= bit;
    if (stages & vidDEFINE_PIXEL)
        table.pixelMask[index >> 5] |= bit;
    return true;
}

bool vidSHADER_KEY::operator==(const vidSHADER_KEY& other) const
{
    for (int32_t w = 0; w < vidPASS_KEY_WORDS; ++w)
        if (words[w] != other.words[w])
            return false;
    return true;
}

vidSHADER_FEATURES vidShaderFeaturesOf(const vidSETTINGS& settings)
{
    vidSHADER_FEATURES features = 0;
    if (settings.parallaxQuality != 0)
        features |= vidFEATURE_PARALLAX;
    if (settings.debugShaders != 0)
        features |= vidFEATURE_DEBUG_SHADERS;
    return features;
}

bool vidNearlyEqual4(const float* a, const float* b, float tolerance)
{
    for (int i = 0; i < 4; ++i) {
        // Written as a negated less-than so that a NaN difference counts as unequal; two equal
        // infinities also subtract to NaN and fail.
        if (!(std::fabs(a[i] - b[i]) < tolerance))
            return false;
    }
    return true;
}

vidPASS* vidGetPass(int32_t index)
{
    if (index < 0 || index >= vidPASS_COUNT)
        return nullptr;
    return gPasses[index];
}

bool vidSetPass(int32_t index, vidPASS* pass)
{
    if (index < 0 || index >= vidPASS_COUNT)
        return false;
    gPasses[index] = pass;
    // Runs even when the slot receives the pointer it already held; a refused index returns
    // earlier and starts no generation.
    vidNewRecordGeneration();
    return true;
}

const char* vidPassName(int32_t index)
{
    if (const vidPASS* pass = vidGetPass(index))
        return pass->GetName();
    // An index outside the table gets null from both lookups, so it needs no range check of its
    // own here.
    const vidPASS_IDENTITY* identity = vidGetPassIdentity(index);
    return identity ? identity->name : nullptr;
}

void vidSetPassRegistrar(vidPASS_REGISTRAR registrar) { gRegistrar = registrar; }

bool vidRegisterAllPasses()
{
    if (!gRegistrar)
        return false;
    gRegistrar();
    return true;
}

void vidClearPasses()
{
    // Taken by reference, since clearing a copy of the pointer would leave the slot filled.
    for (vidPASS*& pass : gPasses)
        pass = nullptr;
    vidNewRecordGeneration();
}
