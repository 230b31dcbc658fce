// hoPATH: a hideout path, where a move into cover goes: its path data (the
// hideout's name and point) and its flags. The game's cover path (game/cover
// dro_ho_cover_path.h) derives from it and may pick its hideout again
// before each use (Refresh); the engine's keeps its data as given.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

// Path flags.
enum : uint32_t {
    hoPATH_ACTIVE = 0x2,       // the path is in use: a refresh may pick again
    hoPATH_NO_HIDEOUT = 0x8,   // a refresh found no hideout (kept once set)
    hoPATH_FIXED = 0x10,       // the data stay as they are: no refresh
};

// Where the path leads.
struct hoPATH_DATA {
    dsSTRING hideout;
    m3dV point = {0.0f, 0.0f, 0.0f};
};

class hoPATH {
public:
    hoPATH() = default;
    explicit hoPATH(const hoPATH_DATA& pathData) : data(pathData) {}
    virtual ~hoPATH() = default;
    hoPATH(const hoPATH&) = default;
    hoPATH& operator=(const hoPATH&) = default;

    hoPATH_DATA data;
    uint32_t flags = 0;

    // Brings the data up to date before a use; nothing in the engine.
    virtual void Refresh() {}
    const m3dV& Position() const { return data.point; }
};
