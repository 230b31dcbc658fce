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
// one shared gsAI_SPAWN_VOLUME, which draws random points on the node's
// faces and keeps those its validator accepts.
//
// The validator (gsAI_SPAWN_VALIDATOR) places a point on the floor below it
// (within 29 units, lifted 1.0) and accepts it when it stands over a floor
// whose template lacks flag 0x20000, has a clear sphere of the spacing
// radius around it, and none of its six axis probes meets the back of a
// face (the point is not inside solid geometry).
//
// The node's parameter subsection "AI_SPAWN" gives "nPoint" (points wanted;
// default min(10, int(area / (4 r r)) + 1) for spacing radius r),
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

class gsSPAWN_VALIDATOR {
public:
    virtual ~gsSPAWN_VALIDATOR() = default;
    // The placement (which may move the point), then the check when the
    // validate flag is set; true otherwise.
    virtual bool Validate(m3dV& point);
    virtual bool Check(const m3dV& point) { return CheckClearance(point); }
    virtual bool Place(m3dV& point)
    {
        (void)point;
        return true;
    }
    // Nothing within the spacing radius.
    bool CheckClearance(const m3dV& point);

    float floorLift = 0.0f;
    float spacing = 0.7f;
    float probeLength = 1.1f;
    int32_t validate = 1;
    int32_t floorPlace = 1;

protected:
    // The filter of every query of the validators: flags 2, groups
    // 0xFFFF9673, types 2 and 0, no instance ignored.
    cdtFILTER m_filter{2, 0xFFFF9673u, 2, nullptr};
};

class gsAI_SPAWN_VALIDATOR : public gsSPAWN_VALIDATOR {
public:
    // Floor placement (when on) within 29 units below, lifted 1.0, then the
    // floor lift.
    bool Place(m3dV& point) override;
    // A floor without flag 0x20000 below (when floor placement is on), the
    // clearance, the axis probes.
    bool Check(const m3dV& point) override;
};

// Whether any of the six axis probes of the length from the point meets the
// back of a face: the point lies inside solid geometry.
bool gsSpawnProbeAxes(const m3dV& point, float length, cdtFILTER* filter);

class gsAI_SPAWN_VOLUME : public cdtDOMAIN_VOLUME {
public:
    gsAI_SPAWN_VOLUME() = default;
    ~gsAI_SPAWN_VOLUME() override;
    gsAI_SPAWN_VOLUME(const gsAI_SPAWN_VOLUME&) = delete;
    gsAI_SPAWN_VOLUME& operator=(const gsAI_SPAWN_VOLUME&) = delete;

    // False without a node or faces, or when the volume does not build;
    // otherwise the validator (made on first use), the points, and the
    // node's subtree flagged.
    bool Build() override;
    // Deletes the validator and the points, then releases the volume.
    void Clear() override;
    virtual bool IsSpawnVolume() const { return true; }
    virtual gsSPAWN_VALIDATOR* CreateValidator();

    // The number of points wanted for the node (AI_SPAWN / nPoint, else by
    // area and spacing).
    int32_t ComputePointCount() const;
    // The node's "AI_SPAWN" flags onto the validator.
    void ApplySpawnParams();
    void GeneratePoints();

    // The generator the sampling draws from (null: the engine's own).
    void SetRandom(m3dRAND* random) { m_random = random; }
    const dsVECTOR<gsSPAWN_POINT>& GetPoints() const { return m_points; }
    int32_t GetPointCount() const { return m_points.Count(); }
    gsSPAWN_VALIDATOR* GetValidator() const { return m_validator; }

private:
    dsVECTOR<gsSPAWN_POINT> m_points;
    gsSPAWN_VALIDATOR* m_validator = nullptr;   // owned
    m3dRAND* m_random = nullptr;
};

// The one shared spawn volume of the program.
gsAI_SPAWN_VOLUME& gsGetAiSpawnVolume();

class gsDOMAIN_AI_DESC : public gsDOMAIN_SPAWN_DESC {
public:
    // The domain's members, then once a script class of its own.
    bool RegisterScriptMethods() override;

private:
    uint8_t m_nativesBound = 0;
    psSECTION m_params;
};

class gsDOMAIN_AI_SYS;

// "dom_ai": the AI spawn domain actor: its points and the deaths of its
// units. It listens for message 1252 (an AI unit died) from construction.
class gsDOMAIN_AI : public gsDOMAIN_SPAWN {
public:
    gsDOMAIN_AI();
    ~gsDOMAIN_AI() override;
    gsDOMAIN_AI(const gsDOMAIN_AI&) = delete;
    gsDOMAIN_AI& operator=(const gsDOMAIN_AI&) = delete;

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
    dsVECTOR<gsSPAWN_POINT> m_points;
    gsAI_SPAWN_RULES m_rules;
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
