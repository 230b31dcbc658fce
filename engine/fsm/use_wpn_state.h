// The weapon as the usables' weapon condition and trigger read it
// ("wpn_even_reload_count", "wpn_set_flags", engine/smart): the ammunition
// state of its first attack and the flag it gives its user's use processor.
//
// The weapon item lives above this library: its module installs the source
// that fills the record (useSetWeaponStateSource). Without a source, or for
// a property the source does not know as a weapon, nothing is read and the
// readers answer false.
//
// Main thread only.
#pragma once

#include <cstdint>

class propBASE;

struct useWPN_STATE {
    // Ammunition in the first attack's clip, and in the reserve it reloads
    // from (0 without one).
    float clip = 0.0f;
    float reserve = 0.0f;
    // The clip holds as much as it can.
    bool isClipFull = false;
    // A reload or another change of the clip is under way.
    bool isBusy = false;
    // The weapon fires straight from its reserve (no clip of its own).
    bool isDrawingOnReserve = false;
    // How often the clip was reloaded.
    int32_t reloads = 0;
    // The flag the weapon sets in its user's weapon flag set; -1 none.
    int32_t flagNumber = -1;
};

// Fills `out` for the weapon property; false when it is none.
using useWPN_STATE_SOURCE = bool (*)(propBASE* weapon, useWPN_STATE& out);

// Replaces the source (null: none).
void useSetWeaponStateSource(useWPN_STATE_SOURCE source);
// The state of the weapon through the source; false without a source, for
// a null property or one the source does not answer for.
bool useGetWeaponState(propBASE* weapon, useWPN_STATE& out);
