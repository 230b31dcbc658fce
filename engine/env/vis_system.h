// visSYSTEM: the visibility system of the scene environment, which the
// entity farm asks whether a point can be seen.
//
// The level's visibility domains divide the world into areas that see each
// other or not; a point outside every active domain is visible. The flag
// visFLAG_CHANGED is set in a frame in which what is visible changed (the
// farm then sweeps again).
//
// The least the farm needs: no visibility domains, so every point is
// visible and nothing ever changes. The scene environment builds the
// domains in place.
//
// Main thread only.
#pragma once

#include <cstdint>

struct m3dV;

// Flag bits of the visibility system.
enum : uint32_t {
    visFLAG_CHANGED = 0x800,   // what is visible changed this frame
};

class visSYSTEM {
public:
    visSYSTEM() = default;
    visSYSTEM(const visSYSTEM&) = delete;
    visSYSTEM& operator=(const visSYSTEM&) = delete;
    virtual ~visSYSTEM() = default;

    uint32_t GetFlags() const { return m_flags; }
    bool HasChanged() const { return (m_flags & visFLAG_CHANGED) != 0; }
    // The number of visibility domains active now; 0.
    virtual int32_t GetActiveDomainCount() const;
    // Whether the point can be seen from the current view; true for every
    // point.
    virtual bool IsVisible(const m3dV& point) const;

protected:
    uint32_t m_flags = 0;
};

// The program-wide visibility system (built on first use).
visSYSTEM& visGetSystem();
// The program-wide visibility system once it was built (start-up makes it
// in gsInitVisibilityDomains); null before.
visSYSTEM* visFindSystem();
