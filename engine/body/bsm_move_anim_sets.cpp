/*
 * Keeps one fixed table of animation names and turns it into keys for a given animation set.
 * Resolve has to run first, because Get and PairedStop only read the keys it stored;
 * bfsmMoveAnimName reads the names and needs no preparation. Rows follow the order of the set enum
 * and columns the eight positions, so a new set needs its row at the matching place.
 */
#include "engine/body/bsm_move_anim_sets.h"

#include "engine/anim/anm_body_set.h"

namespace {

using ROW = const char* [bfsmMOVE_POSITIONS];

// clang-format off
constexpr ROW kNames[bfsmMOVE_SET_COUNT] = {
    {"RUN_AIM", "BACK_RUN_AIM", "STRAFE_RUN_LEFT_AIM", "STRAFE_RUN_RIGHT_AIM",
     "STOP_RUN_AIM", "STOP_BACK_RUN_AIM", "STOP_STRAFE_RUN_LEFT_AIM", "STOP_STRAFE_RUN_RIGHT_AIM"},
    {"RUN", "BACK_RUN", "STRAFE_RUN_LEFT", "STRAFE_RUN_RIGHT",
     "STOP_RUN", "STOP_BACK_RUN", "STOP_STRAFE_RUN_LEFT", "STOP_STRAFE_RUN_RIGHT"},
    {"WALK_AIM", "BACK_WALK_AIM", "STRAFE_WALK_LEFT_AIM", "STRAFE_WALK_RIGHT_AIM",
     "STOP_WALK_AIM", "STOP_BACK_WALK_AIM", "STOP_STRAFE_WALK_LEFT_AIM", "STOP_STRAFE_WALK_RIGHT_AIM"},
    {"WALK_AIM_PLR", "BACK_WALK_AIM_PLR", "STRAFE_WALK_LEFT_AIM_PLR", "STRAFE_WALK_RIGHT_AIM_PLR",
     "STOP_WALK_AIM", "STOP_BACK_WALK_AIM", "STOP_STRAFE_WALK_LEFT_AIM", "STOP_STRAFE_WALK_RIGHT_AIM"},
    {"WALK_BL_AIM", "BACK_WALK_BL_AIM", "STRAFE_WALK_LEFT_BL_AIM", "STRAFE_WALK_RIGHT_BL_AIM",
     "STOP_WALK_AIM", "STOP_BACK_WALK_AIM", "STOP_STRAFE_WALK_LEFT_AIM", "STOP_STRAFE_WALK_RIGHT_AIM"},
    {"WALK", "BACK_WALK", "STRAFE_WALK_LEFT", "STRAFE_WALK_RIGHT", "STOP_WALK", "", "", ""},
    {"RUN_SPRINT", "RUN_SPRINT", "RUN_SPRINT", "RUN_SPRINT", "STOP_SPRINT", "", "", ""},
    // The stop of running back holstered is a start: the data names it so.
    {"RUN_HOLSTER", "BACK_RUN_HOLSTER", "STRAFE_RUN_LEFT_HOLSTER", "STRAFE_RUN_RIGHT_HOLSTER",
     "STOP_RUN_HOLSTER", "START_BACK_RUN_HOLSTER", "STOP_STRAFE_RUN_LEFT_HOLSTER", "STOP_STRAFE_RUN_RIGHT_HOLSTER"},
    {"WALK_HOLSTER", "BACK_WALK_HOLSTER", "STRAFE_WALK_LEFT_HOLSTER", "STRAFE_WALK_RIGHT_HOLSTER",
     "STOP_WALK_HOLSTER", "STOP_BACK_WALK_HOLSTER", "STOP_STRAFE_WALK_LEFT_HOLSTER", "STOP_STRAFE_WALK_RIGHT_HOLSTER"},
    {"RUN_GRAPP_HOLSTER", "BACK_RUN_GRAPP_HOLSTER", "STRAFE_RUN_LEFT_GRAPP_HOLSTER", "STRAFE_RUN_RIGHT_GRAPP_HOLSTER",
     "", "", "", ""},
    {"WALK_GRAPP_HOLSTER", "BACK_WALK_GRAPP_HOLSTER", "STRAFE_WALK_LEFT_GRAPP_HOLSTER",
     "STRAFE_WALK_RIGHT_GRAPP_HOLSTER", "", "", "", ""},
    {"GRENADE_RUN_FRONT", "GRENADE_RUN_BACK", "GRENADE_RUN_STRAFE_LEFT", "GRENADE_RUN_STRAFE_RIGHT", "", "", "", ""},
    {"GRENADE_WALK", "GRENADE_BACK_WALK", "GRENADE_STRAFE_WALK_LEFT", "GRENADE_STRAFE_WALK_RIGHT", "", "", "", ""},
    {"GRENADE_GRAP_WALK", "GRENADE_GRAP_BACK_WALK", "GRENADE_GRAP_STRAFE_WALK_LEFT",
     "GRENADE_GRAP_STRAFE_WALK_RIGHT", "", "", "", ""},
    {"HOLSTER_WOUNDED_RUN", "HOLSTER_WOUNDED_BACK_RUN", "HOLSTER_WOUNDED_STRAFE_RUN_LEFT",
     "HOLSTER_WOUNDED_STRAFE_RUN_RIGHT", "", "", "", ""},
    {"HOLSTER_WOUNDED_WALK", "HOLSTER_WOUNDED_BACK_WALK", "HOLSTER_WOUNDED_STRAFE_WALK_LEFT",
     "HOLSTER_WOUNDED_STRAFE_WALK_RIGHT", "", "", "", ""},
};
// clang-format on

bool Inside(int32_t set, int32_t position)
{
    // Both upper limits are exclusive: with 16 sets of 8 positions, (15, 7) is the last pair
    // accepted and (16, 0) is refused. The indices are signed, so negatives need their own test.
    return set >= 0 && set < bfsmMOVE_SET_COUNT && position >= 0 && position < bfsmMOVE_POSITIONS;
}

bool IsNone(const objBODY_KEY& key) { return key.index < 0; }

}   // namespace

const char* bfsmMoveAnimName(int32_t set, int32_t position)
{
    return Inside(set, position) ? kNames[set][position] : "";
}

void bfsmMOVE_SET_KEYS::Resolve(const objBODY_SET& set)
{
    // Each cell is written, empty ones included, so resolving again against another set leaves no
    // key of the former one behind.
    for (int32_t s = 0; s < bfsmMOVE_SET_COUNT; ++s)
        for (int32_t p = 0; p < bfsmMOVE_POSITIONS; ++p)
            keys[s][p] = kNames[s][p][0] != '\0' ? set.FindKeyByName(kNames[s][p]) : objBODY_KEY();
}

objBODY_KEY bfsmMOVE_SET_KEYS::Get(int32_t set, int32_t position) const
{
    return Inside(set, position) ? keys[set][position] : objBODY_KEY();
}

objBODY_KEY bfsmMOVE_SET_KEYS::PairedStop(const objBODY_KEY& playing) const
{
    // Cells without an animation hold a none key too, so a none key let into the scan could match
    // one of them and yield an unrelated stop.
    if (IsNone(playing))
        return {};
    // Sprint has one name for all four directions: the scan meets it at position 0 and returns
    // position 4, STOP_SPRINT, before the directions whose stops are empty. BACK_WALK at position
    // 1 leads to the empty position 5, hence the none key.
    for (int32_t s = 0; s < bfsmMOVE_SET_COUNT; ++s)
        for (int32_t p = 0; p < bfsmMOVE_STOP_OFFSET; ++p)
            if (keys[s][p] == playing)
                return keys[s][p + bfsmMOVE_STOP_OFFSET];
    return {};
}
