/*
 * Maps collision group bits to names and back through one table, which the reverse lookup reaches
 * by asking cdtGroupName about each bit in turn.
 */
#include "engine/colgeom/cdt_flags.h"

#include <cstring>

namespace {

struct GROUP_NAME {
    uint32_t bit;
    const char* name;
};

constexpr GROUP_NAME kGroupNames[] = {
    {cdtGROUP_PHYS_REGULAR, "phys_regular"},
    {cdtGROUP_PHYS_DEBRIS, "phys_debris"},
    {cdtGROUP_BIPED_CHAR, "biped_char"},
    {cdtGROUP_MESH_CHAR, "mesh_char"},
    {cdtGROUP_CHAR_ITEM, "char_item"},
    {cdtGROUP_WEAPON, "weapon"},
    {cdtGROUP_BIPED_CHAR_DEAD, "biped_char_dead"},
    {cdtGROUP_PHYS_PROPS, "phys_props"},
};

}   // namespace

const char* cdtGroupName(uint32_t group)
{
    // Compares whole values, so 0x84 (two named bits) finds no row.
    for (const GROUP_NAME& g : kGroupNames)
        if (g.bit == group)
            return g.name;
    return "";
}

uint32_t cdtGroupFromName(const char* text)
{
    if (!text)
        return 0;
    for (int bit = 0; bit < 32; ++bit) {
        // For example, "weapon" matches at bit 13, giving 0x2000.
        const uint32_t group = 1u << bit;
        if (std::strcmp(cdtGroupName(group), text) == 0)
            return group;
    }
    return 0;
}
