// The spawn domain "dom_spawn": a domain that counts what it spawned, with
// its description (the most it spawns, "nSpawn") and its named areas (the
// AI spawn domains fill them from their sub-nodes). Its spawning and areas
// come with the multiplayer spawn services; here are what the domain
// registration gives for it: its description and domain classes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class gsDOMAIN_SPAWN_DESC : public gsDOMAIN_DESC {
public:
    // The domain keys, then "nSpawn" (int; absent keeps the inherited value).
    void DeclareFields(const psSECTION& section, const char* context) override;
    int32_t GetSpawnMax() const { return m_spawnMax; }

private:
    int32_t m_spawnMax = 0;
};

// State bit of a spawn domain that has spawned all it may.
inline constexpr uint32_t gsDOM_SPAWN_COMPLETE = 0x400;

// A named area of a spawn domain (a sub-node of its scene node).
struct gsSPAWN_AREA {
    dsSTRING name;
    uint8_t flag = 1;   // set when the record is made
    int32_t counter = 0;
    int32_t pointCount = 0;
};

class gsDOMAIN_SPAWN : public gsDOMAIN {
public:
    int32_t GetSpawnedCount() const { return m_spawned; }
    void SetSpawnedCount(int32_t count) { m_spawned = count; }
    dsVECTOR<gsSPAWN_AREA>& GetAreas() { return m_areas; }
    const dsVECTOR<gsSPAWN_AREA>& GetAreas() const { return m_areas; }

private:
    int32_t m_spawned = 0;
    dsVECTOR<gsSPAWN_AREA> m_areas;
};

// What gsDomainRegisterInAncestorSystem needs for "dom_spawn".
gsDOMAIN_KIND_FACTORIES gsDomainSpawnFactories();
