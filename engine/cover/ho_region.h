// hoHIDEOUT_REGION: a named region of the level that the hideout system
// keeps (hideout_sys::Regions) for the AI: a unit on a wall waypoint inside
// one uses the navigation system named after it ("NAME_NS", the game AI
// manager's hideout navigation systems, game/ai dro_kv_ai.h).
//
// A region has a box and, optionally, a containment test of its own shape;
// without one the box is its shape. Its side offset places it off its
// wall's middle; the AI takes only regions at the middle (within
// hoREGION_MIDDLE).
//
// Main thread only.
#pragma once

#include <functional>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"

// The side offset that still counts as the wall's middle.
inline constexpr float hoREGION_MIDDLE = 1e-6f;

struct hoHIDEOUT_REGION {
    dsSTRING name;
    float sideOffset = 0.0f;
    m3dBOX box;
    // Whether a point lies in the region's own shape; empty: the box.
    std::function<bool(const m3dV& point)> contains;

    // The containment test, or the box without one.
    bool Contains(const m3dV& point) const;
    // |side offset| at most hoREGION_MIDDLE.
    bool AtMiddle() const;
};
