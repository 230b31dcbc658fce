// The spawn domain "dom_spawn": a domain that counts what it spawned, with
// its description (the spawn parameters) and its named areas (the AI spawn
// domains fill them from their sub-nodes). Its own spawning and script
// functions come with the multiplayer spawn services; here are what the
// domain registration gives for it and the reader of its parameters, which
// the domain classes built on it use.
//
// The reader (gsDOMAIN_SPAWN_DESC::DeclareFields), after the domain keys:
//   section "DOM_SPAWN": "class", "tpl" (strings), "timeAfterSpawn",
//     "timeAfterReadySpawn" (floats), "nSpawnMax" into nSpawn and
//     "nMaxSimultSameClassTpl" into nSameType;
//   section "AI_SPAWN" (a sibling of "DOM_SPAWN"): "charClass" (an array of
//     class names; a non-empty one replaces the class list, empty names
//     left out), "nSpawn", "nKillComplete" (default: nSpawn when above 1,
//     else 1), "nKillSpawn", "nSameType", "nSameDom", "isIgnorePlayers",
//     "isFullRandom", "spawnDelay" ([min, max] seconds; one element gives
//     both; missing, empty or unreadable elements 0.5) and the subsection
//     "SPAWN_PS" (the parameters handed to each created character).
// A missing key keeps the value the description had (its parent's). The
// class list is then resolved: each class's template ("nameTpl"), "" for an
// empty or unknown class.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

// The most classes a spawn domain's class list holds; later names are left
// out.
inline constexpr int32_t gsSPAWN_MAX_CLASSES = 20;
// The delay a "spawnDelay" bound has when it is not given or not readable.
inline constexpr float gsSPAWN_DEFAULT_DELAY = 0.5f;

class gsDOMAIN_SPAWN_DESC : public gsDOMAIN_DESC {
public:
    // The domain keys, then the spawn parameters (see above).
    void DeclareFields(const psSECTION& section, const char* context) override;

    // The class list replaced by the names of the line (cut at commas and
    // spaces; empty pieces left out), then resolved.
    void SetClasses(const char* line);
    // Each class's template ("" for an empty or unknown class).
    void ResolveClasses();

    // How many characters the domain creates in all ("nSpawn").
    int32_t GetSpawnMax() const { return m_spawnMax; }
    void SetSpawnMax(int32_t count) { m_spawnMax = count; }
    const dsVECTOR<dsSTRING>& GetClasses() const { return m_classes; }
    // The template of each class of the list, in the same order.
    const dsVECTOR<dsSTRING>& GetClassTemplates() const { return m_templates; }
    const dsSTRING& GetClassName() const { return m_className; }
    const dsSTRING& GetTemplateName() const { return m_templateName; }
    float GetTimeAfterSpawn() const { return m_timeAfterSpawn; }
    float GetTimeAfterReadySpawn() const { return m_timeAfterReadySpawn; }
    float GetDelayMin() const { return m_delayMin; }
    float GetDelayMax() const { return m_delayMax; }
    int32_t GetKillComplete() const { return m_killComplete; }
    int32_t GetKillSpawn() const { return m_killSpawn; }
    int32_t GetSameType() const { return m_sameType; }
    int32_t GetSameDom() const { return m_sameDom; }
    bool IgnoresPlayers() const { return m_ignorePlayers != 0; }
    bool IsFullRandom() const { return m_fullRandom != 0; }
    // "SPAWN_PS"; null when the class gives none.
    const psSECTION& GetSpawnParams() const { return m_spawnParams; }

private:
    dsSTRING m_templateName;
    dsSTRING m_className;
    dsVECTOR<dsSTRING> m_templates;
    dsVECTOR<dsSTRING> m_classes;
    float m_timeAfterSpawn = 0.1f;
    float m_timeAfterReadySpawn = 0.5f;
    float m_delayMin = gsSPAWN_DEFAULT_DELAY;
    float m_delayMax = gsSPAWN_DEFAULT_DELAY;
    int32_t m_spawnMax = 2147483647;
    int32_t m_killComplete = 1;
    int32_t m_killSpawn = 1;
    int32_t m_sameType = -1;
    int32_t m_sameDom = -1;
    int m_ignorePlayers = 0;
    int m_fullRandom = 0;
    psSECTION m_spawnParams;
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
    // The description as a spawn domain's; null without one.
    const gsDOMAIN_SPAWN_DESC* GetSpawnDesc() const;

private:
    int32_t m_spawned = 0;
    dsVECTOR<gsSPAWN_AREA> m_areas;
};

// What gsDomainRegisterInAncestorSystem needs for "dom_spawn".
gsDOMAIN_KIND_FACTORIES gsDomainSpawnFactories();
