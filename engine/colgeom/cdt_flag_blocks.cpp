/*
 * Turns property text into a 64-bit set of collision types by matching each block's name against
 * one table of on/off name pairs. Both public functions run the same pass and differ only in which
 * name of a pair they compare, so a new row serves both. Nothing is kept between calls, and a
 * repeated block merely sets the same bit again.
 */
#include "engine/colgeom/cdt_flag_blocks.h"

#include <cstring>

#include "engine/colgeom/cdt_flags.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

struct TYPE_BLOCK {
    const char* on;
    const char* off;
    uint64_t bits;
};

// Widens before shifting, since shifting a 32-bit value by 32 is undefined: 0x40 becomes bit 38.
constexpr uint64_t High(uint32_t bits) { return uint64_t(bits) << 32; }

// Two rows share cdtTYPE_AI_LOOK, so a low-resolution block and an AI look block give the same
// result.
constexpr TYPE_BLOCK kTypeBlocks[] = {
    {"cdt_on_plr_move", "cdt_off_plr_move", cdtTYPE_PLR_MOVE},
    {"cdt_on_ai_move", "cdt_off_ai_move", cdtTYPE_AI_MOVE},
    {"cdt_on_phys_move", "cdt_off_phys_move", cdtTYPE_PHYS_MOVE},
    {"cdt_on_vhc_move", "cdt_off_vhc_move", cdtTYPE_VHC_MOVE},
    {"cdt_on_ai_look", "cdt_off_ai_look", cdtTYPE_AI_LOOK},
    {"cdt_low_res_geometry", "cdt_high_res_geometry", cdtTYPE_AI_LOOK},
    {"cdt_on_wpn_bullet", "cdt_off_wpn_bullet", cdtTYPE_WPN_BULLET},
    {"cdt_on_light", "cdt_off_light", cdtTYPE_LIGHT},
    {"cdt_on_scorch", "cdt_off_scorch", cdtTYPE_SCORCH},
    {"cdt_on_rain", "cdt_off_rain", cdtTYPE_RAIN},
    {"cdt_on_ai_fly", "cdt_off_ai_fly", cdtTYPE_AI_FLY},
    {"cdt_on_wpn_sfx", "cdt_off_wpn_sfx", cdtTYPE_WPN_SFX},
    {"cdt_on_camera", "cdt_off_camera", cdtTYPE_CAMERA},
    {"cdt_on_team1_move", "cdt_off_team1_move", High(cdtTYPE_HIGH_TEAM1_MOVE)},
    {"cdt_on_team2_move", "cdt_off_team2_move", High(cdtTYPE_HIGH_TEAM2_MOVE)},
    {"cdt_on_wpn_rocket", "cdt_off_wpn_rocket", 0},
};

bool SameName(const char* line, int length, const char* name)
{
    // The length test comes first, so memcmp stays inside both names and a mere prefix does not
    // match.
    return int(std::strlen(name)) == length && std::memcmp(line, name, size_t(length)) == 0;
}

// One pass over the text's blocks: the union of the bits whose on names
// (on set) or off names present name.
uint64_t BlockBits(const dsSTRING& propertyText, bool levelObject, bool on)
{
    if (propertyText.IsEmpty())
        return 0;
    objPROP_TEXT text(propertyText);
    uint64_t bits = 0;
    while (text.NextBlock()) {
        const char* line = text.GetBlockName();
        const int length = text.GetBlockNameLength();
        for (const TYPE_BLOCK& b : kTypeBlocks) {
            if (!SameName(line, length, on ? b.on : b.off))
                continue;
            if (b.bits == cdtTYPE_RAIN && !levelObject)
                continue;
            bits |= b.bits;
        }
    }
    return bits;
}

}   // namespace

uint64_t cdtGetOnBits(const dsSTRING& propertyText, bool levelObject)
{
    return BlockBits(propertyText, levelObject, true);
}

uint64_t cdtGetOffBits(const dsSTRING& propertyText, bool levelObject)
{
    return BlockBits(propertyText, levelObject, false);
}
