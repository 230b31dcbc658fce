// The time map: the one actor "gs_time_map" (class "gs_time_map", parent
// "iactor", update priority 20: after the level timer and input, before the
// script actors and the entities) that combines the answers of its time
// providers. Each query runs over the providers in the order added:
//   GetFactorA, GetFactorB, GetPairFactor  the smallest answer, at most 1
//   IsClaimed                              whether any provider claims it
//   GetPairValue                           0 for a claimed object, else the
//                                          largest answer, at least -1 (an
//                                          answer just below 0, above
//                                          -1e-6, counts as 0)
//   HasOffset, GetOffset                   false, the zero vector
// The list does not own the providers. This game registers none, so every
// query answers its neutral value: 1, 1, 1, false, -1, false, zero.
//
// With TVX_DEBUG_OUTPUT the map prints "time map: N providers" when a
// level starts.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

// The class and actor name, and the update priority.
inline constexpr const char* gsTIME_MAP_CLASS = "gs_time_map";
inline constexpr int32_t gsTIME_MAP_PRIORITY = 20;

// What the map asks of a provider, and answers itself.
class gsTIME_MAP_IFACE {
public:
    virtual ~gsTIME_MAP_IFACE() = default;
    virtual float GetFactorA(const void* object) = 0;
    virtual float GetFactorB(const void* object) = 0;
    virtual float GetPairFactor(const void* object, const void* other) = 0;
    virtual bool IsClaimed(const void* object) = 0;
    virtual float GetPairValue(const void* object, const void* other) = 0;
    virtual bool HasOffset() { return false; }
    virtual void GetOffset(m3dV& out) { out = m3dV{0.0f, 0.0f, 0.0f}; }
};

class gsTIME_MAP : public iaIACTOR, public gsTIME_MAP_IFACE {
public:
    // Makes, names and starts the map (a second call keeps the first);
    // false without the actor registry or when it cannot be started.
    static bool Create();
    // Removes the map from the actor manager; nothing without one.
    static void Destroy();
    // The running map; null before Create and after Destroy.
    static gsTIME_MAP* Get();

    // The provider list emptied, then the actor's start.
    bool Init(intptr_t data) override;
    // The line of the file comment, then the actor's handling.
    bool LevelStart() override;

    // Appended; the caller keeps it alive until it is removed.
    void AddProvider(gsTIME_MAP_IFACE* provider);
    // The first occurrence removed, the others' order kept.
    void RemoveProvider(gsTIME_MAP_IFACE* provider);
    int32_t GetProviderCount() const { return m_providers.Count(); }

    float GetFactorA(const void* object) override;
    float GetFactorB(const void* object) override;
    float GetPairFactor(const void* object, const void* other) override;
    bool IsClaimed(const void* object) override;
    float GetPairValue(const void* object, const void* other) override;

private:
    dsVECTOR<gsTIME_MAP_IFACE*> m_providers;
};
