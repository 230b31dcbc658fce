// The game's domain kinds, registered together by gsDomainKindsRegister in
// the system "domain_sys":
//
//   dom_tpt    ("tpt")        a teleport target: at level start it copies the
//                             world matrix of the instance named by
//                             "teleport.nameAnchor"; "isDelayed" is kept as
//                             an option for whoever reads the target.
//   dom_reload ("reload")     a level exit: while unlocked and occupied it
//                             asks the level control once to change the level
//                             (message 1249 to its listeners, then 1003 to the
//                             level control with a gsLEVEL_CHANGE_REC).
//   dom_kill   ("kill")       a damage volume: every update it hands its
//                             damage records, per second of game time, to
//                             the AI units and the players inside.
//   dom_event  ("dom_event")  an entity trigger: every unlocked update it
//                             finds the flagged entities inside and calls
//                             "OnIn" for those new and "OnOut" for those gone.
//   dom_sfx    ("sfx")        an effect spawner: in bursts it creates entities
//                             of a named class at random points of its
//                             volume, in groups, alternating spawning and
//                             pausing phases (dom_kinds_fx.cpp).
//   dom_ffield ("force_field") a force field: every unlocked update it hands
//                             its two speeds to the flagged entities inside
//                             (dom_kinds_fx.cpp).
//
// Each kind is a domain (dom_domain.h) with a few operations replaced.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class gsDOMAIN_SYS;

// Kind-specific option of the domain options: isDelayed (dom_tpt),
// isMapComplete (dom_reload).
enum : uint32_t { gsDOM_KIND_OPTION = 0x10 };

// State bit of a domain: dom_reload has requested its level change;
// dom_kill damages the players.
enum : uint32_t { gsDOM_KIND_STATE = 0x200 };

// The most instances an entity kind considers per update.
inline constexpr int32_t gsDOM_COLLECT_CAPACITY = 100;

class cdtFILTER;
class objINSTANCE;
// Collects up to gsDOM_COLLECT_CAPACITY instances the filter accepts near
// the volume: in its box when the volume is aligned with the world, else in
// the sphere around that box.
int32_t gsDomainCollectNear(const cdtDOMAIN_VOLUME& volume, cdtFILTER& filter, objINSTANCE** out);
// The same for the instances whose entity may raise domain events (entity
// flag 0x10000): the entity trigger's and the capture point's candidates.
int32_t gsDomainCollectEventEntities(const cdtDOMAIN_VOLUME& volume, objINSTANCE** out);

// The message a level exit sends every listener before the level control
// gets its change; the data is the gsLEVEL_CHANGE_REC.
inline constexpr int32_t gsMSG_LEVEL_EXIT = 1249;

// --- dom_tpt --------------------------------------------------------------------------------

class gsDOMAIN_TPT_DESC : public gsDOMAIN_DESC {
public:
    // The domain's keys, then "teleport" { isDelayed, nameAnchor }.
    void DeclareFields(const psSECTION& section, const char* context) override;
    const dsSTRING& GetAnchorName() const { return m_anchorName; }

private:
    dsSTRING m_anchorName;
};

class gsDOMAIN_TPT : public gsDOMAIN {
public:
    // iaMSG_LEVEL_STARTED: after the volume, the anchor's world matrix.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The anchor's world matrix at level start; all zero when the level
    // scene has no instance of that name.
    const m3dMATR& GetAnchorMatrix() const { return m_anchor; }
    bool IsDelayed() const { return (GetOptions() & gsDOM_KIND_OPTION) != 0; }

private:
    m3dMATR m_anchor = {};
};

// --- dom_reload -----------------------------------------------------------------------------

class gsDOMAIN_RELOAD_DESC : public gsDOMAIN_DESC {
public:
    // The domain's keys, then "reload" { isMapComplete, nameAnchor,
    // nameScene }.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The domain's members, then "Reload()".
    bool RegisterScriptMethods() override;
    const dsSTRING& GetAnchorName() const { return m_anchorName; }
    const dsSTRING& GetSceneName() const { return m_sceneName; }

private:
    dsSTRING m_anchorName;
    dsSTRING m_sceneName;
    uint8_t m_reloadBound = 0;
    int m_reloadIndex = -1;
};

class gsDOMAIN_RELOAD : public gsDOMAIN {
public:
    ~gsDOMAIN_RELOAD() override;
    // iaMSG_LEVEL_STARTED: after the volume, the exit volume from the first
    // child of the node; iaMSG_TERM: the exit volume is deleted.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The volumes follow; then, unlocked and occupied, Reload.
    void UpdateVolumes() override;
    bool KeepsStaticNode() const override { return true; }
    // Requests the level change once: nothing in "cinematic" mode or once
    // requested. The exit volume goes with the request to the level
    // control; the domain keeps it when no level control takes it.
    virtual void Reload();

    bool IsMapComplete() const { return (GetOptions() & gsDOM_KIND_OPTION) != 0; }
    const cdtDOMAIN_VOLUME* GetExitVolume() const { return m_exitVolume; }

private:
    void DropExitVolume();

    cdtDOMAIN_VOLUME* m_exitVolume = nullptr;   // owned
};

// --- dom_kill -------------------------------------------------------------------------------

// Kill flags of dom_kill.
enum : uint32_t { gsDOM_KILL_NO_PLAYER = 0x1, gsDOM_KILL_NO_AI = 0x2 };

// The amount of the record a damage volume makes when its class names none.
inline constexpr float gsDOM_KILL_DEFAULT_AMOUNT = 5000.0f;

// One damage record of a damage volume: the damage type's name (the
// registry's default type when it names none) and the amount per second.
struct gsDOM_KILL_DAMAGE {
    dsSTRING typeName;
    float amount = 0.0f;
};

class gsDOMAIN_KILL_DESC : public gsDOMAIN_DESC {
public:
    // The domain's keys, then "DOM_KILL" { isNoPlr, isNoAI, damage[] }, each
    // element of "damage" { amount (per second, 0), dmgType ("instant") }:
    // one record per element, of the type of that name (the default type
    // when unknown, which the empty name asks for). With no record, one of
    // the default type and gsDOM_KILL_DEFAULT_AMOUNT. Every hit points up.
    void DeclareFields(const psSECTION& section, const char* context) override;
    void GetClassMask(dsCLASS_MASK& out) const override;

    uint32_t GetKillFlags() const { return m_killFlags; }
    const dsVECTOR<gsDOM_KILL_DAMAGE>& GetDamages() const { return m_damages; }

    // The mask of dom_kill and its derived classes.
    static dsCLASS_MASK& ClassMask();

private:
    uint32_t m_killFlags = 0;
    dsVECTOR<gsDOM_KILL_DAMAGE> m_damages;
};

class gsDOMAIN_KILL : public gsDOMAIN {
public:
    // iaMSG_LEVEL_STARTED: the factor becomes 1; the domain damages the
    // players (state bit gsDOM_KIND_STATE) unless isNoPlr.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The domain update; then, unlocked: the live AI units inside (unless
    // isNoAI) and, with gsDOM_KIND_STATE, the players inside whose health
    // is neither dying nor dead get this frame's share of every record.
    void Update() override;
    // With isNoAI it concerns only players and may sleep.
    bool UsesActivationGrid() const override;

    // ApplyDamage when the volume contains the entity's instance position.
    virtual void DamageIfInside(entENTITY* entity);
    // Each record, its amount times the frame time and the factor, to the
    // entity's health property (or the entity itself when it takes damage);
    // nothing without one.
    virtual void ApplyDamage(entENTITY* entity);

    float GetFactor() const { return m_factor; }
    void SetFactor(float factor) { m_factor = factor; }
    uint32_t GetKillFlags() const;

private:
    float m_factor = 1.0f;
};

// --- dom_event ------------------------------------------------------------------------------

// The script members of dom_event, in binding order.
enum gsDOM_EVENT_MEMBER : int { gsDOM_EVENT_MEMBER_ON_IN, gsDOM_EVENT_MEMBER_ON_OUT, gsDOM_EVENT_MEMBER_COUNT };

// Entities with this flag are what an entity trigger looks for.
inline constexpr uint32_t gsDOM_EVENT_ENTITY_FLAG = 0x10000;

class gsDOMAIN_EVENT_DESC : public gsDOMAIN_DESC {
public:
    // The domain's members, then the events "OnIn" and "OnOut".
    bool RegisterScriptMethods() override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    int GetEventMemberIndex(gsDOM_EVENT_MEMBER member) const { return m_members[member]; }

    // The mask of dom_event and its derived classes.
    static dsCLASS_MASK& ClassMask();

private:
    uint8_t m_eventBound = 0;
    int m_members[gsDOM_EVENT_MEMBER_COUNT] = {-1, -1};
};

class gsDOMAIN_EVENT : public gsDOMAIN {
public:
    // The domain update; then, unlocked, the flagged entities inside are
    // compared with those of the last update.
    void Update() override;
    bool UsesActivationGrid() const override { return false; }

    // The entities inside as of the last unlocked update.
    const dsVECTOR<dsWEAK_REF<entENTITY>>& GetEntitiesInside() const { return m_now; }

private:
    void CallEvent(gsDOM_EVENT_MEMBER member, entENTITY* entity);

    dsVECTOR<dsWEAK_REF<entENTITY>> m_now;
    dsVECTOR<dsWEAK_REF<entENTITY>> m_before;
};

// --- dom_sfx --------------------------------------------------------------------------------

// A range {const, rand}: const plus, with rand above 0, a random value from
// 0 up to rand of the engine's random generator.
struct gsDOM_SFX_RANGE {
    float constant = 0.0f;
    float random = 0.0f;
};
float gsDomainSfxRangeValue(const gsDOM_SFX_RANGE& range);
// Reads the range `name` from the subsection of `sfx` named `subsection`:
// keys name + "_const" and name + "_rand"; a missing subsection or key
// gives defaultConst and 0.
void gsDomainSfxReadRange(const psSECTION& sfx, const char* subsection, const char* name, float defaultConst,
                          gsDOM_SFX_RANGE& out);

// The ranges of an effect spawner, in order.
enum gsDOM_SFX_RANGE_ID : int {
    gsDOM_SFX_FRAME_SPAWN,   // groups per burst
    gsDOM_SFX_FRAME_DELAY,   // seconds between bursts
    gsDOM_SFX_CYCLE_SPAWN,   // seconds of a spawning phase
    gsDOM_SFX_CYCLE_DELAY,   // seconds of a pause
    gsDOM_SFX_GROUP_SPAWN,   // entities per group
    gsDOM_SFX_GROUP_RAD,     // spread of a group
    gsDOM_SFX_RANGE_COUNT
};

class gsDOMAIN_SFX_DESC : public gsDOMAIN_DESC {
public:
    gsDOMAIN_SFX_DESC();
    // The domain's keys, then, when present, "DOM_SFX" { sfx_name, and each
    // range from its own subsection }.
    void DeclareFields(const psSECTION& section, const char* context) override;

    const dsSTRING& GetClassName() const { return m_className; }
    const gsDOM_SFX_RANGE& GetRange(gsDOM_SFX_RANGE_ID id) const { return m_ranges[id]; }

private:
    dsSTRING m_className;
    gsDOM_SFX_RANGE m_ranges[gsDOM_SFX_RANGE_COUNT];
};

class gsDOMAIN_SFX : public gsDOMAIN {
public:
    // iaMSG_LEVEL_STARTED: after the volume, the class name and ranges from
    // the description, phase 0 with the burst due, cycling when cycle_spawn
    // can be above 0.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The domain update; then, spawning, Spawn with the frame time; then,
    // cycling, the phase countdown (locks and candidates play no part).
    void Update() override;
    // Counts the burst down by dt; when it runs out a burst creates its
    // groups and the countdown starts again from frame_delay.
    virtual void Spawn(float dt);

    int32_t GetPhase() const { return m_phase; }
    bool IsCycling() const { return m_cycling; }

private:
    dsSTRING m_className;
    gsDOM_SFX_RANGE m_ranges[gsDOM_SFX_RANGE_COUNT];
    bool m_cycling = false;
    int32_t m_phase = 0;   // 0 spawning, 1 pausing
    float m_burstCountdown = 0.0f;
    float m_phaseCountdown = 0.0f;
};

// --- dom_ffield -----------------------------------------------------------------------------

// How far above its position an entity is tested (not a dead AI unit or a
// phys_chain: those at their own).
inline constexpr float gsDOM_FFIELD_LIFT = 0.7f;

class gsDOMAIN_FFIELD_DESC : public gsDOMAIN_DESC {
public:
    // The domain's keys, then "FORCE_FIELD" { speedApply (kept when absent),
    // speedApply2Physics (the speed when absent), ventActor, windActor }.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The domain's members, then "SetSpeed(x, y, z)".
    bool RegisterScriptMethods() override;

    const m3dV& GetSpeed() const { return m_speed; }
    const m3dV& GetPhysicsSpeed() const { return m_physicsSpeed; }
    const dsSTRING& GetVentName() const { return m_ventName; }
    const dsSTRING& GetWindName() const { return m_windName; }

private:
    uint8_t m_fieldBound = 0;
    int m_setSpeedIndex = -1;
    m3dV m_speed = {0.0f, 0.0f, 0.0f};
    m3dV m_physicsSpeed = {0.0f, 0.0f, 0.0f};
    dsSTRING m_ventName;
    dsSTRING m_windName;
};

class gsDOMAIN_FFIELD : public gsDOMAIN {
public:
    // iaMSG_LEVEL_STARTED: after the volume, both speeds from the
    // description and the vent and wind entities by instance name.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The volumes follow; then, unlocked, the wind entity is told when its
    // instance is gone, and every entity of the actor manager is pushed.
    void UpdateVolumes() override;
    // Sets the speed; the physics speed stays.
    virtual void SetSpeed(float x, float y, float z);
    // An entity with entFLAG_FORCE_FIELD whose (raised) position the
    // volume contains gets both speeds.
    void PushEntity(entENTITY* entity);

    const m3dV& GetSpeed() const { return m_speed; }
    const m3dV& GetPhysicsSpeed() const { return m_physicsSpeed; }
    // The vent and wind entities; null when absent or gone.
    entENTITY* GetVent() const;
    entENTITY* GetWind() const;

private:
    m3dV m_speed = {0.0f, 0.0f, 0.0f};
    m3dV m_physicsSpeed = {0.0f, 0.0f, 0.0f};
    dsWEAK_REF<entENTITY> m_vent;
    dsWEAK_REF<entENTITY> m_wind;
};

// Registers the kinds in "domain_sys" (which must be registered and live):
// dom_tpt, dom_reload, dom_ffield, dom_kill, dom_sfx and dom_event. False when one of them could not be
// registered.
bool gsDomainKindsRegister();
