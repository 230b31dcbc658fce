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
// The level's domain list as other systems use it: each domain's
// description flags (visDOM_INCLUDE_STAT: it takes the static objects, and
// the static shadow casters, that lie in it), the box around its volume,
// and the objects other systems registered with it (RegisterObject, by the
// domain's position in the list). The visibility domains append themselves
// when they are built; none is made yet, so in the game the list is empty.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"

class m3dOBJECT;
struct m3dV;

// Flag bits of the visibility system.
enum : uint32_t {
    visFLAG_CHANGED = 0x800,   // what is visible changed this frame
};

// Description flags of a visibility domain (its class keys).
enum : uint32_t {
    visDOM_UNHIDE_BY_CAMERA = 0x10,   // "isUnhideByCamera"
    visDOM_INCLUDE_STAT = 0x20,       // "isIncludeStat": takes the static objects inside it
    visDOM_INCLUDE_ANIM = 0x40,       // "isIncludeAnim"
    visDOM_INCLUDE_DOM = 0x80,        // "isIncludeDom"
};
// A domain whose description sets none of the keys has all four.
inline constexpr uint32_t visDOM_DEFAULT_FLAGS = 0xF0;

// One domain of the level's domain list.
struct visDOMAIN {
    uint32_t descFlags = visDOM_DEFAULT_FLAGS;
    m3dBOX box = {};                   // around the domain's volume
    dsVECTOR<m3dOBJECT*> registered;   // not owned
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

    // --- the level's domain list ---
    // Appends a domain; answers its position.
    int32_t AddDomain(uint32_t descFlags, const m3dBOX& box);
    // Empties the list and the registered objects (the level ends).
    void ClearDomains();
    int32_t GetDomainCount() const { return m_domains.Count(); }
    // The domain at the position; null outside the list.
    const visDOMAIN* GetDomain(int32_t position) const;
    // Appends the object to the domain's registered list (once) and to the
    // system's registered objects (ascending addresses, no duplicates);
    // answers its place there. A null object or a position outside the list
    // registers nothing: -1.
    int32_t RegisterObject(m3dOBJECT* object, int32_t position);
    // Takes the object out of every domain and of the registered objects
    // (before it is destroyed).
    void UnregisterObject(const m3dOBJECT* object);
    const dsVECTOR<m3dOBJECT*>& GetRegisteredObjects() const { return m_registered; }

protected:
    uint32_t m_flags = 0;

private:
    dsVECTOR<visDOMAIN> m_domains;
    dsVECTOR<m3dOBJECT*> m_registered;   // ascending addresses, not owned
};

// The program-wide visibility system (built on first use).
visSYSTEM& visGetSystem();
// The program-wide visibility system once it was built (start-up makes it
// in gsInitVisibilityDomains); null before.
visSYSTEM* visFindSystem();
