// The decal manager: every decal of the level, the marks that impacts,
// explosions, blood and feet leave on surfaces.
//
// Decals on the level's static geometry live in the cells of a grid over
// the level (fx_decal_grid.h, built when the level's objects exist), each
// cell with its batches (fx_decal_batch.h) and records; decals on moving
// objects live in one list with a batch per render key and owner object.
// Both kinds count their geometry bytes against a limit of their own
// ("memMaxUsedForStatMax", "memMaxSUsedForDynMax").
//
// Once a rendered frame (UpdateDecalViews) each cell is measured against
// the views (distance to its box, visible to view i when within the draw
// distance "voxDistOff" and in the view's frustum: bit i of its mask), the
// decals that outlived their type's colour curve go (a type without one
// never expires; the curve's row and blend at the decal's age go into
// bytes 46 and 47 of its vertices), and the dynamic batches follow their
// objects. Every third frame one eviction runs, dynamic and static in turn:
//   - static: decals without the keep flag in batches over 2,560 vertices;
//     then, while over the limit, rounds over the cells in grid order
//     removing each qualifying cell's oldest decal: first cells no view sees
//     whose nearer view is at least the draw distance away, then cells no
//     view sees, then every cell;
//   - dynamic: decals in batches over 2,560 vertices; then, while over the
//     limit, decals on objects not drawn lately; then the oldest.
// Once a game frame (Farm) a cell measured farther than "voxDistFarm" from
// every view is farmed: its primary decals become compact requests in its
// farm store and its geometry goes; a farmed cell nearer than
// "voxDistUnfarm" is rebuilt, oldest first, within a budget (1,000 decals
// after a local player moved more than 10 units or the players changed,
// else at least 5 a frame).
//
// Adding (AddDecal) runs the filter (a surface hit, an alias in the type's
// list, and with low violence half of "BLOOD" and no "FOOTPRINT"), collects
// the faces under the mark (fx_decal_collect.h; a poor fit switches to the
// type's alternative), cuts the grass under a grass-killing mark, builds
// the static pieces' geometry into the cell of
// the hit point (at most 20 records an add) and the moving pieces' into
// their owner's batch (fx_decal_clip.h), then repeats the geometry for each
// linked type of the "next" chain with that type's textures.
// RemoveCoveredDecals answers whether a new mark's spot is already covered,
// and otherwise removes the old decals the new one replaces.
//
// Every public operation takes the decal lock (recursive), so a tool or the
// render thread may call them; the decal types and the texture sets are the
// main thread's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/fx/fx_decal_batch.h"
#include "engine/fx/fx_decal_collect.h"
#include "engine/fx/fx_decal_grid.h"
#include "engine/fx/scr_base.h"
#include "engine/m3d/m3d_box.h"
#include "engine/os/os_lock.h"

class m3dCAMERA;
class psSECTION;

inline constexpr int32_t fxDECAL_BATCH_TRIM_VERTICES = 2560;
inline constexpr int32_t fxDECAL_MAX_STATIC_RECORDS = 20;
inline constexpr int32_t fxDECAL_MAX_VIEWS = 2;
inline constexpr float fxDECAL_NOT_MEASURED = 2000000.0f;
inline constexpr float fxDECAL_DYNAMIC_DRAW_DISTANCE = 50.0f;
inline constexpr int32_t fxDECAL_UNFARM_BUDGET_MOVED = 1000;
inline constexpr int32_t fxDECAL_UNFARM_BUDGET_STILL = 5;

struct DecalManagerSettings {
    float distOff = 160.0f;
    float distFarm = 200.0f;
    float distUnfarm = 120.0f;
    int32_t staticLimit = 262144;
    int32_t dynamicLimit = 131072;
};

// The textures and atlas rectangle a decal type names by its alias.
struct DecalTextureSet {
    txmTEXTURE_REF cube, colour, normal, detailNormal, height;
    float posU = 0.0f, posV = 0.0f, sizeU = 1.0f, sizeV = 1.0f;
    float parallaxX = 0.0f, parallaxY = 0.0f;
};

// What every add starts from.
struct DecalRequest {
    dsSTRING typeName;
    cdtRESULT hit;
    float created = 0.0f;
    float size = 0.0f;
    float rotation = 0.0f;
    int32_t alias = -1;
    m3dV direction{0.0f, 1.0f, 0.0f};
    // The end effects of the attack that made the mark (null: none) and the
    // counted object that owns them, held as long as the decal is.
    const eeSET* endEffects = nullptr;
    dsREF_PTR<dsREF_COUNT> endEffectsOwner;
    uint8_t keep = 0;
};

// A primary static decal of a farmed cell, rebuilt when the cell comes
// back into reach.
struct FarmedDecal {
    float rotation = 0.0f;
    float size = 0.0f;
    dsREF_PTR<scrBASE> type;
    int32_t alias = -1;
    uint8_t keep = 0;
    m3dV point{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 1.0f, 0.0f};
    float created = 0.0f;
    int32_t objectIndex = 0;
    const eeSET* endEffects = nullptr;
    dsREF_PTR<dsREF_COUNT> endEffectsOwner;
    int32_t face = 0;
};

// The fields a static and a dynamic record share.
struct DecalRecord {
    dsREF_PTR<scrBASE> type;
    dsSTRID typeId;
    float size = 0.0f;
    float rotation = 0.0f;
    float created = 0.0f;
    m3dV direction{0.0f, 1.0f, 0.0f};
    // World space for static records, the owner's space for dynamic ones.
    m3dV point{0.0f, 0.0f, 0.0f};
    const eeSET* endEffects = nullptr;
    dsREF_PTR<dsREF_COUNT> endEffectsOwner;
    int32_t objectIndex = 0;
    int32_t face = 0;
    bool primary = false;
    uint8_t keep = 0;
    int32_t alias = -1;
    int32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;

    int32_t Bytes() const { return vertexCount * fxDECAL_VERTEX_BYTES + indexCount * fxDECAL_INDEX_BYTES; }
};

struct StaticDecal : DecalRecord {
    // Index of its batch in the cell.
    int32_t batch = 0;
};

struct DynamicDecal : DecalRecord {
    int32_t next = -1;
    DecalBatch* batch = nullptr;
};

struct DecalCell {
    std::vector<std::unique_ptr<DecalBatch>> batches;
    std::vector<StaticDecal> decals;
    m3dBOX box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    float distance[fxDECAL_MAX_VIEWS] = {fxDECAL_NOT_MEASURED, fxDECAL_NOT_MEASURED};
    uint8_t visible = 0;
    // The farm store; the last pushed is taken first.
    std::vector<FarmedDecal> farmed;

    float NearerDistance() const { return distance[0] < distance[1] ? distance[0] : distance[1]; }
};

// A view of the frame: its position and, for the frustum test, its camera
// (null: every box passes).
struct DecalView {
    m3dV position{0.0f, 0.0f, 0.0f};
    const m3dCAMERA* camera = nullptr;
};

class DecalManager {
public:
    DecalManager();
    ~DecalManager();
    DecalManager(const DecalManager&) = delete;
    DecalManager& operator=(const DecalManager&) = delete;

    void SetSettings(const DecalManagerSettings& settings);
    const DecalManagerSettings& GetSettings() const { return m_settings; }

    // Texture sets by alias name; a set of that name is replaced.
    void SetTextureSet(dsSTRID name, std::unique_ptr<DecalTextureSet> set);
    const DecalTextureSet* FindTextureSet(dsSTRID name) const;
    void ClearTextureSets();
    // Each key of the record whose value is a section becomes a texture
    // set of that name ("texCubeName", "texName" and its "_nm" and "_hdetm",
    // "posUV", "sizeU", "sizeV", "parallaxOffsetX", "parallaxOffsetY";
    // missing textures leave empty slots).
    void ReadTextureSets(const psSECTION& record);

    // Everything dropped, then the grid built over the level's box.
    void BuildGrid(const m3dBOX& level);
    const DecalGrid& GetGrid() const { return m_grid; }
    // Every batch, record and farm store emptied (the level ended).
    void Clear();

    // The add; false when nothing was made.
    bool AddDecal(const DecalRequest& request, const scrBASE& type);
    bool RemoveCoveredDecals(dsSTRID typeId, const m3dV& centre, float radius, float reach);
    // A compact request back as a static decal.
    bool ReAddFarmedDecal(const FarmedDecal& farmed);
    // The pre-placed decals in the list's bytes (fx_decal_scr.h): each swept
    // onto the surface below it and added; `findType` names the types.
    // Answers the decals added.
    int32_t AddPlacedDecals(const uint8_t* data, size_t size, const char* name,
                            dsREF_PTR<scrBASE> (*findType)(const char* typeName));

    // The frame's cell visibility, lifetimes, dynamic refresh and, every
    // third frame, an eviction; `frame` counts rendered frames, `now` is the
    // game clock.
    void UpdateDecalViews(const DecalView* views, int32_t count, uint32_t frame, float now);
    // The batches view `view` draws in stage `pass` (0 or 2): static batches
    // of cells visible to the view, then visible dynamic batches within 50
    // units of it. Each gets its squared distance.
    void CollectDraws(int32_t view, const m3dV& viewPosition, int32_t pass, std::vector<DecalBatch*>& out);
    // The farming step of a game frame: the local players' positions.
    void Farm(const m3dV* players, int32_t count);
    // The entity's dynamic batches lose their object.
    void DetachEntity(const iaIACTOR* entity);

    // What the tests and the statistics read.
    int32_t StaticBytes() const { return m_staticBytes; }
    int32_t DynamicBytes() const { return m_dynamicBytes; }
    int32_t StaticCount() const;
    int32_t DynamicCount() const;
    int32_t UnfarmBudget() const { return m_unfarmBudget; }
    const std::vector<DecalCell>& GetCells() const { return m_cells; }
    std::vector<DecalCell>& Cells() { return m_cells; }
    const std::vector<std::unique_ptr<DecalBatch>>& DynamicBatches() const { return m_dynamicBatches; }
    // The dynamic records from the oldest.
    std::vector<const DynamicDecal*> DynamicDecals() const;
    // Whether an object counts as drawn lately (its instance and it drawn
    // in the last two frames, not hidden); tests replace it.
    using SEEN_TEST = bool (*)(const m3dOBJECT& object);
    void SetSeenTest(SEEN_TEST test) { m_seen = test; }
    // How an add collects its surfaces (FillProjectionContext by default),
    // and how a pre-placed decal finds the surface under it (by default a
    // sphere of radius 0.02 swept through the level's own geometry, hidden
    // objects and instances refused; only static world faces count); tools
    // and tests name their own.
    using COLLECTOR = void (*)(DecalProjectionContext& context, const cdtRESULT& hit, float size);
    void SetCollector(COLLECTOR collector) { m_collect = collector ? collector : &FillProjectionContext; }
    using SURFACE_FINDER = bool (*)(const m3dV& from, const m3dV& direction, float length, cdtRESULT& hit);
    void SetSurfaceFinder(SURFACE_FINDER finder);
    // How a static add cuts the grass under its mark (not while replaying,
    // never for "BLOOD"; for types with isKillGrass, or for every mark
    // while the game's cut-everywhere switch is on): at the hit point within
    // the request's size, `all` the switch (every grass batch, not only the
    // active ones). By default grsSYSTEM::Cut (the grass entity's queued
    // cut; nothing without grass); tests name their own.
    using GRASS_CUTTER = void (*)(const m3dV& at, float radius, bool all);
    void SetGrassCutter(GRASS_CUTTER cutter);
    // The game's cut-everywhere switch; off until the game sets it.
    void SetCutGrassEverywhere(bool on) { m_cutGrassEverywhere = on; }
    // Set while farmed decals are being re-added.
    bool Replaying() const { return m_replaying; }
    // Adds in progress.
    int32_t AddsInProgress() const { return m_adding.load(); }

    // The eviction steps (also run by UpdateDecalViews).
    void EvictStatic();
    void EvictDynamic();
    void RemoveStaticDecal(int32_t cell, int32_t index);
    void RemoveDynamicDecal(int32_t index);
    void FarmCell(int32_t cell);
    void UnfarmCell(int32_t cell);

    osCRITICAL_SECTION& Lock() { return m_lock; }

private:
    struct PREPARED;
    bool Prepare(const DecalRequest& request, const scrBASE& type, PREPARED& out);
    void PlaceStatic(const DecalRequest& request, PREPARED& prepared);
    void PlaceDynamic(const DecalRequest& request, PREPARED& prepared);
    // Calls visit(type, texture set, alias) for each layer the "next" chain
    // of `type` links, in order: at most the link limit, stopping where the
    // chain comes back to a type it passed; a layer without a texture set
    // is skipped.
    template <typename VISIT>
    void ForEachLinkedLayer(const scrBASE& type, VISIT&& visit);
    // The cell's static batch of the key, made (empty, its pass from the
    // key) when there is none; its index.
    int32_t StaticBatchFor(DecalCell& cell, const DecalRenderKey& key);
    // The dynamic batch of the key, made when there is none (isNew: the
    // caller names its object and entity).
    DecalBatch* DynamicBatchFor(const DecalRenderKey& key, bool& isNew);
    void LinkStaticLayers(const scrBASE& type, int32_t cell, size_t firstRecord, const DecalTextureSet& source);
    void LinkDynamicLayers(const scrBASE& type, int32_t firstRecord, const DecalTextureSet& source);
    bool Expired(const DecalRecord& decal, DecalBatch& batch, float now) const;
    void VisibilityStep(const DecalView* views, int32_t count, float now);
    void DynamicRefresh(float now);
    int32_t LinkDynamic(DynamicDecal&& decal);
    bool ObjectSeen(const m3dOBJECT& object) const;

    mutable osCRITICAL_SECTION m_lock;
    std::atomic<int32_t> m_adding{0};
    DecalManagerSettings m_settings;
    std::vector<std::pair<dsSTRID, std::unique_ptr<DecalTextureSet>>> m_textureSets;
    DecalGrid m_grid;
    std::vector<DecalCell> m_cells;
    std::vector<DynamicDecal> m_dynamic;
    int32_t m_head = -1, m_tail = -1, m_free = -1;
    std::vector<std::unique_ptr<DecalBatch>> m_dynamicBatches;
    std::unique_ptr<DecalProjectionContext> m_context;
    int32_t m_unfarmBudget = 0;
    bool m_replaying = false;
    int32_t m_staticBytes = 0;
    int32_t m_dynamicBytes = 0;
    bool m_framesSeen = false;
    uint32_t m_lastFrame = 0;
    bool m_evictedOnce = false;
    uint32_t m_lastEviction = 0;
    bool m_staticNext = false;
    std::vector<m3dV> m_players;
    SEEN_TEST m_seen = nullptr;
    COLLECTOR m_collect = &FillProjectionContext;
    SURFACE_FINDER m_findSurface = nullptr;
    GRASS_CUTTER m_cutGrass = nullptr;
    bool m_cutGrassEverywhere = false;
};
