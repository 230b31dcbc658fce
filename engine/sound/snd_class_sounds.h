// An actor class's sound table, the play record the actor sound
// operations take, and the sound level names.
//
// The least the rule kinds and the actors need until the sound system's
// class sound sets exist: a class's table holds sound names, each with a
// handle (its position plus one; sndNO_SOUND for none) that the actor's
// sound record plays and mutes. A table copied from a parent class starts
// with the parent's sounds.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

// The null sound handle.
constexpr int32_t sndNO_SOUND = 0;

class sndCLASS_SOUNDS {
public:
    // The sound's handle, adding the name when missing; sndNO_SOUND for the
    // null id.
    int32_t Add(dsSTRID name);
    // The handle of the sound of that name; sndNO_SOUND when none.
    int32_t Find(dsSTRID name) const;
    // The name of a handle; the null id for one outside the table.
    dsSTRID NameOf(int32_t handle) const;
    int32_t Count() const { return m_names.Count(); }

private:
    dsVECTOR<dsSTRID> m_names;
};

// A play request: {locator id, index, position, volume}.
struct sndPLAY_PARAMS {
    dsSTRID id;
    int32_t index = -1;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float volume = 1.0f;

    // The default record: null id, index -1, zero position, volume 1.0.
    void Init() { *this = sndPLAY_PARAMS(); }
};

// Sound levels of an actor.
enum : int32_t { sndLEVEL_NONE = -1, sndLEVEL_LOW = 0, sndLEVEL_MEDIUM = 1, sndLEVEL_HIGH = 2 };

// 0 "low", 1 "medium", 2 "high" (case-sensitive); -1 for anything else
// and for null.
int32_t sndLevelOfText(const char* text);
