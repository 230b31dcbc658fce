// The grass entity: the class "grass" (parent "entity"), the one entity that
// owns a level's grass. The game's class "dro_grass" (game/env) extends it.
//
// At most one grass entity lives at a time (the grass singleton, a second
// one's Init fails). Its level's life:
//
//   level started   the instance is named "Grass" and hidden; on a reload
//                   of the level that is loaded nothing changes
//   message 1014    the build: the level's "grs" block read with the
//                   class's "grsVersion", else the grass generated and the
//                   block written (grs_level.h); every batch gets its coarse
//                   sphere, the class's "lod" values when it kept the
//                   defaults (0, 1, 1), a render object named "grs_%d"
//                   (hidden until a camera comes near, registered with the
//                   visibility domains of its mask), its render state and
//                   its constant block; grass areas of the scene are hidden
//   frames          the distance fading and the draw list (grs_entity_fade.cpp)
//   level ended     everything released, unless the same level is loaded
//                   again: then the grass, and the cuts made in it, stay
//
// Cuts and restores are queued (grsCutGrass, grsRestoreGrass) and applied
// once a frame, before drawing (ApplyRequests): a cut takes the visible bit
// (grsSTATE_VISIBLE) from every instance strictly inside its sphere, in the
// active batches only unless it asks for all; a restore gives it back to
// every instance.
//
// Class description "grass" (after the entity's keys): "grsVersion" (int,
// 24), the sub-section "lod" with "mul" (0), "add" (1) and "pow" (1); update
// priority 43 unless the section gives "priority".
//
// Each frame (grs_entity_fade.cpp): Update measures how far the cameras
// moved and evaluates the distance and fade of some batches (all when a
// camera jumped); the renderer then calls grsUpdateActive after its
// visibility pass, which keeps the active list (the batches within a
// camera's fade range and not hidden by the visibility system), and the
// frame callback before drawing, which applies the requests and the wind
// states, refreshes the constant blocks of the active batches and hands
// the draw list and the rows to the grass pass (grs_system.h).
//
// Constant block of a batch (vertex registers from c20 on): R0 = (fadeStart,
// fadeEnd - fadeStart, 0, 0), R1 = the quantisation box's minimum, R2 its
// maximum, then FillAnimConstants's registers; c19 = (instance count, 0, 0,
// 0).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_vector.h"
#include "engine/env/grass/grs_batch.h"
#include "engine/env/grass/grs_draw.h"
#include "engine/m3d/m3d_vector.h"

struct vidPASS_GRASS_PARAMS;

inline constexpr const char* grsGRASS_CLASS = "grass";
inline constexpr const char* grsGRASS_ANIM_CLASS = "grass_anim";
inline constexpr int32_t grsGRASS_PRIORITY = 43;
// Rows of a constant block: the three fixed ones and at most 8 of animation.
inline constexpr int32_t grsMAX_CONSTANT_ROWS = 11;
inline constexpr int32_t grsFIXED_CONSTANT_ROWS = 3;
// The distance of a batch no camera's fade range reaches.
inline constexpr float grsFAR_DISTANCE = 2000000.0f;
// Where every previous camera position goes when the number of cameras
// changes.
inline constexpr float grsCAMERA_RESET = 1000.0f;

using grsROWS = float[grsMAX_CONSTANT_ROWS][4];

class grsGRASS_DESC : public entity {
public:
    grsGRASS_DESC();
    grsGRASS_DESC(const grsGRASS_DESC&) = default;
    grsGRASS_DESC& operator=(const grsGRASS_DESC&) = default;
    ~grsGRASS_DESC() override;

    int32_t GetVersion() const { return m_version; }
    float GetLodMul() const { return m_lodMul; }
    float GetLodAdd() const { return m_lodAdd; }
    float GetLodPow() const { return m_lodPow; }

protected:
    // The entity keys, then "grsVersion" and "lod" (each with the current
    // value as its default) and the priority 43 unless the section has one.
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    int32_t m_version = 24;
    float m_lodMul = 0.0f;
    float m_lodAdd = 1.0f;
    float m_lodPow = 1.0f;
};

// The oriented box of a batch: corner (origin.x, minY, origin.z), axes
// edgeA and edgeB normalised in the horizontal plane and world up, extents
// |edgeA|, maxY - minY, |edgeB|.
struct grsORIENTED_BOX {
    m3dV corner = {0.0f, 0.0f, 0.0f};
    float axisA[2] = {};
    float axisB[2] = {};
    float extent[3] = {};
};
// A queued cut or restore.
struct grsREQUEST {
    float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
    bool all = false;
    bool restore = false;
};

// A render object and its batch, kept in address order.
struct grsOBJECT_ENTRY {
    const m3dOBJECT* object = nullptr;
    int32_t batch = -1;
};

// A batch's vertex constants and the frame they were last written in.
struct grsCONSTANT_BLOCK {
    int32_t count = 0;
    int32_t frameStamp = -1;
    grsROWS rows = {};
};

class grsGRASS : public entENTITY {
public:
    grsGRASS();
    ~grsGRASS() override;

    // --- actor operations ---
    // False when a grass singleton exists; otherwise the entity becomes it.
    bool Init(intptr_t data) override;
    // Releases everything and stops being the singleton.
    void Term() override;
    // The level start of the file comment (message 1012).
    bool LevelStart() override;
    // The level end of the file comment (message 1013).
    void LevelEnd() override;
    // Message 1014: Build.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // Clock, the grass switch and the distance evaluations (see the file
    // comment); nothing without batches.
    void Update() override;

    // --- the grass's own operations ---
    // Applies the queued requests (then empties the queue), then the wind
    // states of the active batches; previous clock = clock.
    virtual void ApplyRequests();
    // Writes the batch's animation registers (at most grsMAX_CONSTANT_ROWS
    // - grsFIXED_CONSTANT_ROWS) and answers their number: 4, A0 = (0, 0, 0,
    // w) with w the previous clock for a volume batch, the wind speed times
    // the game clock for a wind batch, else 0; A1, A2 the wind's scales and
    // falloff for a wind batch (else (1, 0, 0, 0) and (0, 1, 0, 0)); A3 =
    // (0, 0, 1, 0).
    virtual int32_t FillAnimConstants(const grsBATCH& batch, float (*out)[4]);
    // Message 1014's work (see the file comment).
    virtual void Build();

    // Takes the batches as the level's (what Build does after reading or
    // generating them): coarse spheres, "lod" defaults, render objects,
    // render states, constants, visibility registration; built is set and
    // every batch waits to be evaluated.
    void AdoptBatches(grsBATCH_LIST&& batches);
    grsBATCH_LIST& GetBatches() { return m_batches; }
    const grsBATCH_LIST& GetBatches() const { return m_batches; }
    bool IsBuilt() const { return m_built; }

    void QueueRequest(const grsREQUEST& request) { m_requests.Push(request); }
    int32_t GetRequestCount() const { return m_requests.Count(); }

    // --- fading and drawing (grs_entity_fade.cpp) ---
    // The update's own work: the clock, the grass switch, how far the
    // cameras moved and the distances of the batches it evaluates.
    void UpdateDistances();
    // The distance and fade of batch `index` from the cameras.
    void EvaluateBatch(int32_t index, const m3dV* cameras, int32_t cameraCount);
    // The active list from the batches' fade flags and the render objects'
    // visibility bytes.
    void UpdateActive();
    // Requests, wind states, the draw list with refreshed constants, handed
    // to the grass pass.
    void FrameCallback();
    // The constant rows of a batch's render object, refreshed first when
    // their frame stamp is not the frame counter; null (count 0) for an
    // object that is no batch's render object.
    const float* GetConstants(const m3dOBJECT* object, int32_t& count);
    // The instances of the render object's stream; 0 for another object.
    int32_t GetInstanceCount(const m3dOBJECT* object) const;
    // The active batches, most recently activated first.
    int32_t GetActiveCount() const { return m_activeCount; }
    int32_t GetFirstActive() const { return m_activeHead; }
    // The draw list handed over by the last frame callback.
    const dsVECTOR<m3dOBJECT*>& GetDrawList() const { return m_drawLists[m_drawList]; }
    const grsCONSTANT_BLOCK& GetConstantBlock(int32_t index) const { return m_constants[index]; }
    // The batch whose render object the object is; null for another.
    const grsBATCH* GetBatchOf(const m3dOBJECT* object) const;
    // The vertex list of the level mesh `type` (grs_draw.h); null past the
    // level's meshes.
    const grsDRAW_MESH* GetDrawMesh(int32_t type) const;
    float GetClock() const { return m_clock; }
    float GetPreviousClock() const { return m_previousClock; }

protected:
    // The batch whose render object is the object; -1 for none.
    int32_t FindBatch(const m3dOBJECT* object) const;
    // Points the batch at the render state that differs from its own in
    // the byte (0 interactive, 1 wind active) and marks its object changed;
    // nothing when the byte holds the value already.
    static void SwitchRenderState(grsBATCH& batch, int32_t byte, bool on);

private:
    void ApplyRequest(const grsREQUEST& request);
    void RefreshConstants(int32_t index);
    void LinkActive(int32_t index);
    void UnlinkActive(int32_t index);
    void ReleaseBatches();
    void UnregisterObjects();

    grsBATCH_LIST m_batches;
    int32_t m_activeHead = -1;
    int32_t m_activeCount = 0;
    int32_t m_roundRobin = 0;
    dsVECTOR<grsREQUEST> m_requests;
    dsVECTOR<grsOBJECT_ENTRY> m_objectMap;
    dsVECTOR<grsCONSTANT_BLOCK> m_constants;
    dsVECTOR<grsORIENTED_BOX> m_boxes;     // one per batch, for the distances
    dsVECTOR<grsDRAW_MESH> m_drawMeshes;   // one per level mesh, for the draws
    float m_clock = 0.0f;
    float m_previousClock = 0.0f;
    bool m_loaded = false;
    bool m_built = false;
    bool m_forceAll = true;
    dsVECTOR<m3dV> m_cameraPositions;
    dsVECTOR<m3dOBJECT*> m_drawLists[2];
    int32_t m_drawList = 0;
    bool m_reportPending = false;   // the first draw list after a build is reported
};

grsORIENTED_BOX grsBatchBox(const grsBATCH& batch);
// The distance from the point to the box: 0 inside; a value above limit
// when it lies farther.
float grsBoxDistance(const grsORIENTED_BOX& box, const m3dV& point, float limit);

// The grass singleton; null when no grass entity lives.
grsGRASS* grsGetGrass();
// Queues a cut of the grass within the radius of the point (active batches
// only unless all); nothing without a grass singleton.
void grsCutGrass(float x, float y, float z, float radius, bool all);
// Queues a restore of every cut instance; nothing without a singleton.
void grsRestoreGrass();
// The active list from the fade flags (the renderer, after its visibility
// pass); nothing without a singleton.
void grsUpdateActive();
// The frame callback (the renderer, before drawing); nothing without a
// singleton.
void grsFrameCallback();
// grsGRASS::GetConstants and GetInstanceCount of the singleton (none
// without one).
const float* grsGetConstants(const m3dOBJECT* object, int32_t& count);
int32_t grsGetInstanceCount(const m3dOBJECT* object);

// The grass render state of the five bytes {interactive, wind active,
// volume, double-sided, ambient occlusion}: one shared entry per value,
// which lives as long as the program.
const vidPASS_GRASS_PARAMS* grsFindRenderState(const vidPASS_GRASS_PARAMS& value);

// The shared registration: "grass" under "entity" when "dro_grass" is not
// registered yet, "grass_anim" under "entity" as a plain entity class, the
// grass texture list and types, and the renderer's grass steps. False when
// a class cannot be registered.
bool grassRegister();
// Registers "grass" (under "entity") when missing; the game registration
// calls it before its own class. False without the entity class.
bool grsRegisterGrassClass();
