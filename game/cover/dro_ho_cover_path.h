// droHO_COVER_PATH: the game's cover path, a hideout path (hoPATH) that
// follows two units: a mover heading into cover near a target. Before each
// use (Refresh), unless the path is fixed (hoPATH_FIXED) and only while it
// is active (hoPATH_ACTIVE) with both units still there, it asks the hideout
// system for the hideouts between them (its two values and its refresh
// switch passed on) and takes the one nearest its own position: strictly
// nearer than the one before, the first of equals kept, 2,000,000 as the
// farthest squared distance. That hideout's data replace the path's and the
// path counts as picked; when the system names none, hoPATH_NO_HIDEOUT is
// set and the data stay.
//
// The hideout-use component of the game's AI builds one a melee point
// (game/ai dro_ho_user.h, MeleePaths).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_path.h"
#include "engine/ds/ds_ref.h"

class entENTITY;
class hideout_sys;

// The farthest squared distance a picked hideout may lie from the path.
inline constexpr float droCOVER_PATH_FARTHEST_SQ = 2000000.0f;

class droHO_COVER_PATH : public hoPATH {
public:
    // A copy of the path, with its units and values.
    droHO_COVER_PATH(const hoPATH& path, entENTITY* mover, entENTITY* target, int32_t first, int32_t second);

    // The system asked; null: the running game's hideout system.
    void SetSystem(hideout_sys* system) { m_system = system; }
    void Refresh() override;
    // Whether a refresh picked a hideout since the last call; clears it.
    bool TakePicked();

    entENTITY* Mover() const;
    entENTITY* Target() const;
    int32_t First() const { return m_first; }
    int32_t Second() const { return m_second; }
    bool refresh = true;

private:
    dsWEAK_REF<entENTITY> m_mover;
    dsWEAK_REF<entENTITY> m_target;
    int32_t m_first = 0;
    int32_t m_second = 0;
    bool m_picked = false;
    hideout_sys* m_system = nullptr;
};
