// AI spawn domains: the spawn domain kind "ai" (class "dom_ai", derived from
// "dom_spawn") with its domain system "dom_ai_sys", the system's cache of
// spawn points, and the generation of validated spawn points in a volume.
//
// A "dom_ai" domain needs spawn points: spots inside its volume where a
// unit fits. When its volume is built (at level start, or at its start
// while a level runs) it takes its points from the system's cache by its
// exact name; without a cache entry it marks the cache stale and builds
// them (gsBuildSpawnPoints): its scene node and the nodes below it (at most
// 100, pre-order) give the areas (one per sub-node, named after it unless
// the name is empty or holds a '.') and the sampled nodes (the sub-nodes,
// or the node itself when it has none). Each sampled node is built into the
// one shared gsAI_SPAWN_VOLUME (a spawn-point box, cdtSPAWN_BOX, released
// before each node), which draws random points on the node's faces and
// keeps those its placer accepts.
//
// The placer (gsAI_SPAWN_VALIDATOR, the domain kind of cdtSPAWN_PLACER)
// places a point on the floor below it (within 29 units, lifted 1.0) and
// accepts it when it stands over a floor whose template lacks flag
// 0x20000, has a clear sphere of the placer's radius around it, and none
// of its six axis probes meets the back of a face (the point is not inside
// solid geometry).
//
// The node's parameter subsection "AI_SPAWN" gives "nPoint" (points wanted;
// default min(10, int(area / (4 r r)) + 1) for the radius r),
// "isValidate" and "isFloorPlace" (false turns the check or the floor
// placement off).
//
// The cache is filled only by LoadCache (nothing calls it yet), consumed at
// level start and cleared by message 1016 once the level has started.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_spawn_cache.h"
#include "engine/ai/ai_spawn_rules.h"
#include "engine/col/cdt_domain_volume.h"
#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_vector.h"
#include "engine/mpgame/dom_spawn.h"
#include "engine/ps/ps_section.h"

class entENTITY;
class fioFILE;
struct m3dRAND;

// The update priority a "dom_ai_sys" is constructed with; creation applies
// its description's (82 unless the class gives one).
inline constexpr int32_t gsDOMAIN_AI_SYS_CTOR_PRIORITY = 83;
// The hide bit (m3dOBJECT::hideFlags) set on sampled nodes and their subtrees.
inline constexpr uint32_t gsSPAWN_NODE_FLAG = 0x8;
// A floor whose template has this flag takes no spawn point.
inline constexpr uint32_t gsNO_SPAWN_TEMPLATE_FLAG = 0x20000;
// The most nodes a domain's build looks at.
inline constexpr int32_t gsSPAWN_MAX_NODES = 100;

// The placer of a spawn-point box: it puts a drawn point on the floor and
// tests the free space around it. Its numbers at creation:
//   heightOffset 0.0  added by the domain kind to a point's height after
//                     its drop
//   floorLift    0.5  the plain kind raises the point by it while it probes
//                     the floor below (and lowers it again after)
//   probeLength  1.5  the length of that probe
//   radius       0.7  the free-space sphere; also the default point count
//   height       1.1  the domain kind's free-space probes (six axes)
//   validate     1    when set, a placed point must pass the test
//   floorPlace   1    when clear, no floor placement or floor check
// The object's "AI_SPAWN" section: "isValidate" false clears validate,
// "isFloorPlace" false clears floorPlace and sets floorLift to 0.
class cdtSPAWN_PLACER {
public:
    virtual ~cdtSPAWN_PLACER() = default;
    // Place (whose answer is not used), then Check when validate is set;
    // true otherwise.
    virtual bool Accept(m3dV& point);
    // The free-space test: nothing within radius.
    virtual bool Check(const m3dV& point) { return CheckClearance(point); }
    // The plain kind: with floorPlace, the point moves down onto a floor
    // found within probeLength below the point raised by floorLift; false
    // when none is found (the point stays).
    virtual bool Place(m3dV& point);
    bool CheckClearance(const m3dV& point);

    float heightOffset = 0.0f;
    float floorLift = 0.5f;
    float probeLength = 1.5f;
    float radius = 0.7f;
    float height = 1.1f;
    int32_t validate = 1;
    int32_t floorPlace = 1;

protected:
    // The filter of every query of the placers: flags 2, groups
    // 0xFFFF9673, types 2 and 0, no instance ignored.
    cdtFILTER m_filter{2, 0xFFFF9673u, 2, nullptr};
};

// The domain kind of placer, the one the "dom_ai" domains' box uses. Its
// own numbers, apart from the placer's: the drop looks for a floor from
// gsSPAWN_DROP_RAISE above the point down to gsSPAWN_DROP_REACH below that
// (29 below the point) and stands the point gsSPAWN_DROP_LIFT above it;
// the floor check below a placed point uses the same ray.
inline constexpr float gsSPAWN_DROP_REACH = 30.0f;
inline constexpr float gsSPAWN_DROP_RAISE = 1.0f;
inline constexpr float gsSPAWN_DROP_LIFT = 1.0f;

class gsAI_SPAWN_VALIDATOR : public cdtSPAWN_PLACER {
public:
    // With floorPlace: the drop onto the floor (above), then heightOffset.
    bool Place(m3dV& point) override;
    // With floorPlace, a floor below whose template lacks flag 0x20000; the
    // free-space sphere of radius; then none of the six axis probes of
    // length height meets the back of a face.
    bool Check(const m3dV& point) override;
};

// Whether any of the six axis probes of the length from the point meets the
// back of a face: the point lies inside solid geometry.
bool gsSpawnProbeAxes(const m3dV& point, float length, cdtFILTER* filter);

// The spawn-point box: a domain volume built from a spawn area object that
// owns its placer and the points generated on the object's faces.
//
// Build: false, nothing touched, when the object has no faces or the volume
// does not build; otherwise the placer (made by CreatePlacer when the box
// has none), the points (below), flag gsSPAWN_NODE_FLAG set on the object
// and its subtree; true, also when every draw was refused (0 points).
//
// The points: wanted = min(10, int(face area / (4 radius^2)) + 1), or the
// integer "AI_SPAWN" / "nPoint" of the object's parameters; the section's
// flags go onto the placer; then a random place on a random face is drawn
// until wanted points are accepted or 10 x wanted draws are made.
//
// Release: the placer destroyed and the points freed, then the volume's own
// release. Release the box before each object: a placer made afresh takes
// its numbers at creation, so one object's "AI_SPAWN" flags never carry to
// the next. Clear does the same.
class cdtSPAWN_BOX : public cdtDOMAIN_VOLUME {
public:
    cdtSPAWN_BOX() = default;
    ~cdtSPAWN_BOX() override;
    cdtSPAWN_BOX(const cdtSPAWN_BOX&) = delete;
    cdtSPAWN_BOX& operator=(const cdtSPAWN_BOX&) = delete;

    bool Build() override;
    virtual void Release();
    void Clear() override { Release(); }
    // The plain kind of placer.
    virtual cdtSPAWN_PLACER* CreatePlacer();

    // The number of points wanted for the object (see above).
    int32_t ComputePointCount() const;
    // The object's "AI_SPAWN" flags onto the placer.
    void ApplySpawnParams();
    void GeneratePoints();

    // The generator the sampling draws from (null: the engine's own).
    void SetRandom(m3dRAND* random) { m_random = random; }
    const dsVECTOR<gsSPAWN_POINT>& GetPoints() const { return m_points; }
    int32_t GetPointCount() const { return m_points.Count(); }
    cdtSPAWN_PLACER* GetPlacer() const { return m_placer; }

private:
    dsVECTOR<gsSPAWN_POINT> m_points;
    cdtSPAWN_PLACER* m_placer = nullptr;   // owned
    m3dRAND* m_random = nullptr;
};

// The spawn domain's box: its placer is the domain kind.
class gsAI_SPAWN_VOLUME : public cdtSPAWN_BOX {
public:
    cdtSPAWN_PLACER* CreatePlacer() override { return new gsAI_SPAWN_VALIDATOR(); }
    virtual bool IsSpawnVolume() const { return true; }
};

// The one shared spawn volume of the program.
gsAI_SPAWN_VOLUME& gsGetAiSpawnVolume();

class gsDOMAIN_AI_DESC : public gsDOMAIN_SPAWN_DESC {
public:
    // The spawn parameters (dom_spawn.h), then "AI_SPAWN" / "nSpawnFirst"
    // and the section "OPP_PS"; a missing one keeps the value it had.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The domain's members, then once a script class of its own.
    bool RegisterScriptMethods() override;

    // How many units the first spawn creates (1 by default).
    int32_t GetSpawnFirst() const { return m_spawnFirst; }
    // The parameter section of every unit the domain creates: "OPP_PS",
    // else the spawn parameters ("SPAWN_PS"); null without either.
    const psSECTION& GetUnitParams() const { return m_params.IsNull() ? GetSpawnParams() : m_params; }
    // What the spawning rules take.
    gsAI_SPAWN_PARAMS MakeRulesParams() const;

private:
    uint8_t m_nativesBound = 0;
    int32_t m_spawnFirst = 1;
    psSECTION m_params;
};

class gsDOMAIN_AI_SYS;

// "dom_ai": the AI spawn domain actor: its points, its spawning and the
// deaths of its units. It listens for messages 1252 (an AI unit died) and
// 1001 from construction.
//
// Its start activates it: the rules take the description's parameters (the
// class picker, the refill threshold at most the alive limit) and a domain
// no system made is listed by "dom_ai_sys". Each update, after the domain's
// own, a domain with classes and points advances the rules' timers and
// spawns while they allow (gsAI_SPAWN_RULES::MaySpawn, the alive count the
// units it created that exist and are not dead). A spawn draws the next wait
// and creates the first batch ("nSpawnFirst"), later one unit. A unit is
// created only where the event variable "IsHost" holds (gsDOMAIN_NET): a
// class picked by the rules, at the point gsChooseSpawnPoint picks among the
// AI units and players, facing the nearest player (gsAiSpawnFacing), named
// "%s__%s_spwn_%d" (cut to 63 characters in the instance parameters), with
// the unit parameters (gsDOMAIN_AI_DESC::GetUnitParams), by entCreateEntity
// in the current scene on the class's template (its "nameTpl", else the
// description's "tpl"); an AI unit made so learns this domain and the
// point's area. Each unit made is written to the debug output: "ai: domain
// DOMAIN spawned UNIT at (X, Y, Z), D from the nearest player" ("no player"
// without one).
class gsDOMAIN_AI : public gsDOMAIN_SPAWN {
public:
    gsDOMAIN_AI();
    ~gsDOMAIN_AI() override;
    gsDOMAIN_AI(const gsDOMAIN_AI&) = delete;
    gsDOMAIN_AI& operator=(const gsDOMAIN_AI&) = delete;

    // The domain's start, then the activation (above).
    bool Init(intptr_t data) override;
    // The domain's update, then the spawning (above).
    void Update() override;
    // The rules take the description's parameters.
    void Activate();
    // One step of the spawning with the frame time.
    void StepSpawning(float dt);
    // The next wait, then the batch; refill mode off once the alive limit is
    // reached.
    void Spawn();
    // One unit (above); null when none is created.
    entENTITY* SpawnOne();
    // The placement of the next unit: the chosen point (its area becomes the
    // chosen area), the facing and the domain's up vector; false without a
    // point.
    bool ChoosePlacement(m3dV& position, m3dV& forward, m3dV& up);
    // The units it created that exist and are not dead (the others are
    // forgotten): the AI manager's count of its units attached to the
    // domain, and those it made that are not the manager's agents.
    int32_t CountAlive();
    // What it created, as far as it still knows them (CountAlive forgets
    // the dead and the removed).
    const dsVECTOR<dsWEAK_REF<iaIACTOR>>& GetUnits() const { return m_units; }
    // Spawned count 0, not completed, refill mode off; the first spawn
    // creates the first batch again.
    void Restart();
    int32_t GetChosenArea() const { return m_chosenArea; }
    // The generator the spawning draws from (null: the engine's own).
    void SetRandom(m3dRAND* random) { m_random = random; }

    // After the volume is built at level start (a domain started while a
    // level runs is sent the level start too): the points. Message 1252
    // from a unit this domain spawned counts a kill (OnUnitKilled).
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The kill counted; reaching "nKillComplete" while not complete sets
    // the complete state (0x400) and raises the event bit 0x800.
    void OnUnitKilled();
    gsAI_SPAWN_RULES& GetRules() { return m_rules; }
    // From the system's cache, else built (the cache then marked stale).
    void AcquirePoints();

    dsVECTOR<gsSPAWN_POINT>& GetSpawnPoints() { return m_points; }

private:
    m3dRAND& Random() const;

    dsVECTOR<gsSPAWN_POINT> m_points;
    gsAI_SPAWN_RULES m_rules;
    dsVECTOR<dsWEAK_REF<iaIACTOR>> m_units;   // what it created
    m3dRAND* m_random = nullptr;
    int32_t m_chosenArea = -1;
    float m_chosenPlayerDistance = -1.0f;   // from the chosen point; -1 without players
};

class gsDOMAIN_AI_SYS : public gsDOMAIN_SYS {
public:
    gsDOMAIN_AI_SYS();
    ~gsDOMAIN_AI_SYS() override;

    // 1013 clears the loaded flag, 1015 sets the stale flag, 1016 clears the
    // cache; then the domain system's handling.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    void OnStarted() override { ClearCache(); }

    // Each occupied, unlocked domain not yet complete whose spawn maximum is
    // 0 or less or not reached becomes complete (state 0x400, event 0x800).
    virtual void CompleteOccupied();
    virtual void MarkStale() { m_stale = 1; }

    void ClearCache();
    // The first entry whose name equals the text byte for byte; null none.
    gsSPAWN_CACHE_ENTRY* FindCacheEntry(const char* name);
    // The domain's points exchanged with its cache entry's (which keeps its
    // name and no points); false without an entry.
    bool TakeCachedPoints(gsDOMAIN_AI& domain);
    // False when the cache already holds entries or the file is not a whole
    // cache file (the entries read are kept); the loaded flag on success.
    bool LoadCache(fioFILE& file);

    dsVECTOR<gsSPAWN_CACHE_ENTRY>& GetCache() { return m_cache; }
    int32_t IsStale() const { return m_stale; }
    int32_t IsLoaded() const { return m_loaded; }

private:
    dsVECTOR<gsSPAWN_CACHE_ENTRY> m_cache;
    int32_t m_stale = 0;
    int32_t m_loaded = 0;
};

// Builds the domain's areas and points from its node (see above); the
// points replace those the domain held.
void gsBuildSpawnPoints(gsDOMAIN_AI& domain);

// Registers "dom_ai" on "dom_spawn" with the kind "ai" and its system, which
// is started and remembered; false when either cannot be made. Needs the
// standard domain kinds (gsDomainRegisterAll) first.
bool gsDomainAiRegister();
// Removes the remembered system and forgets it.
void gsDomainAiShutdown();
// The remembered system; null when none.
gsDOMAIN_AI_SYS* gsGetDomainAiSystem();
