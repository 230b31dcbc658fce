/*
 * Lays a section's farm keys over the parameters already held, so a later section can refine an
 * earlier one.
 */
#include "engine/mp/mp_farm_params.h"

#include "engine/ps/ps_section.h"

namespace {

// How far beyond the creation radius the destruction radius lies at least.
constexpr float kDestroyMargin = 10.0f;

void ReadBit(const psSECTION& section, const char* key, uint32_t bit, uint32_t& flags)
{
    int value = 0;
    if (section.GetBool(key, value))
        flags = value ? (flags | bit) : (flags & ~bit);
}

}   // namespace

void FARM_PARAMS::Read(const psSECTION& section, FARM_PARAMS& params)
{
    if (section.IsNull())
        return;
    section.GetFloat("radCreate", params.radCreate);
    section.GetFloat("radDestroy", params.radDestroy);
    // A radCreate of 50 with radDestroy still at -1 gives a radDestroy of 60.
    if (params.radCreate >= 0.0f || params.radDestroy >= 0.0f) {
        if (params.radCreate > params.radDestroy)
            params.radDestroy = params.radCreate + kDestroyMargin;
        params.flags |= FARM_DISTANCE | FARM_PVS;
    }
    // Runs after the radii have set FARM_PVS, so an explicit false can still clear it.
    ReadBit(section, "isFarmPVS", FARM_PVS, params.flags);
    ReadBit(section, "isDestroyOnFarm", FARM_DESTROY_ON_FARM, params.flags);
    params.farmGroup = section.GetStrIdDef("farmGroup", params.farmGroup);
    params.flags |= FARM_FROM_SECTION;
}
