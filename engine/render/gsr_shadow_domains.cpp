/*
 * Turns a box into a bit mask over the visibility domains, then uses such masks to enter loaded
 * shadow casters into those domains and to take them out again. Joining reads the masks stored
 * beside the casters. Leaving ignores the masks and goes by the object alone. Both passes cover
 * the opaque and the transhole list of every record.
 */
#include "engine/render/gsr_shadow_domains.h"

#include "engine/env/vis_system.h"
#include "engine/m3d/m3d_box.h"

namespace {

constexpr int32_t kMaskBits = int32_t(sizeof(gsSM_DOMAIN_MASK::words) * 8);

// Bit 37, for example, is bit 5 of word 1. The index must lie in 0 to kMaskBits - 1, which the
// capped count of the calling loop ensures.
bool MaskHas(const gsSM_DOMAIN_MASK& mask, int32_t bit) { return (mask.words[bit / 32] >> (bit % 32) & 1u) != 0; }

}   // namespace

gsSM_DOMAIN_MASK gsSmDomainMaskOfBox(const visSYSTEM& system, const m3dBOX& box)
{
    gsSM_DOMAIN_MASK mask;
    const int32_t count = system.GetDomainCount() < kMaskBits ? system.GetDomainCount() : kMaskBits;
    for (int32_t j = 0; j < count; ++j) {
        if (system.GetDomain(j)->GetBox().Intersects(box))
            mask.words[j / 32] |= 1u << (j % 32);
    }
    return mask;
}

gsSM_DOMAIN_MASK gsSmLevelDomainsOf(const m3dBOX& box, void* context)
{
    return context ? gsSmDomainMaskOfBox(*static_cast<const visSYSTEM*>(context), box) : gsSM_DOMAIN_MASK{};
}

int32_t gsSmJoinDomains(visSYSTEM& system, const dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    int32_t joined = 0;
    const int32_t count = system.GetDomainCount() < kMaskBits ? system.GetDomainCount() : kMaskBits;
    for (const gsSM_STATIC_LIGHT* record : records) {
        for (const gsSM_CASTER_LIST* list : {&record->opaque, &record->transhole}) {
            // Stopping at the shorter of the two parallel lists leaves a caster without a mask
            // unregistered.
            for (int32_t i = 0; i < list->objects.Count() && i < list->domains.Count(); ++i) {
                for (int32_t j = 0; j < count; ++j) {
                    if (MaskHas(list->domains[i], j) &&
                        (system.GetDomain(j)->GetDescFlags() & visDOM_INCLUDE_STAT) != 0 &&
                        system.RegisterObject(list->objects[i], j) >= 0)
                        ++joined;
                }
            }
        }
    }
    return joined;
}

void gsSmLeaveDomains(visSYSTEM& system, const dsVECTOR<gsSM_STATIC_LIGHT*>& records)
{
    for (const gsSM_STATIC_LIGHT* record : records) {
        for (const gsSM_CASTER_LIST* list : {&record->opaque, &record->transhole}) {
            for (const m3dOBJECT* object : list->objects)
                system.UnregisterObject(object);
        }
    }
}
