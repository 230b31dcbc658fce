// The spawn domain "dom_spawn": a domain that counts what it spawned, with
// its description (the most it spawns, "nSpawn"). Its spawning and areas
// come with the multiplayer spawn services; here are what the domain
// registration gives for it: its description and domain classes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"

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

class gsDOMAIN_SPAWN : public gsDOMAIN {
public:
    int32_t GetSpawnedCount() const { return m_spawned; }
    void SetSpawnedCount(int32_t count) { m_spawned = count; }

private:
    int32_t m_spawned = 0;
};

// What gsDomainRegisterInAncestorSystem needs for "dom_spawn".
gsDOMAIN_KIND_FACTORIES gsDomainSpawnFactories();
