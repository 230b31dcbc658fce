// The particle emitter record: one emitter at run time, with its place and
// motion, its emission state, its live particles (partPARTICLE by value in
// a ring), its emission surface, its children and its distance factors.
//
// Records are reference counted; the constructor takes a slot of the
// program-wide emitter table (sfx_emitter_table.h), which holds one
// reference, and a record that finds every slot taken keeps slot -1 and
// only its maker's reference. The emitter description (DParticles,
// part_desc.h) binds itself to a record; the particle effect (sfx_part.h)
// starts and stops it; the particle update walks the table.
//
// Threads: records are made, bound, started and stopped on the main thread;
// the update job's workers update whole records, never one record on two
// threads. A record's own fields belong to whoever updates it; what other
// records read of it (the density rule) is its settled snapshot, published
// once per update (SettlePosition), never its live fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/col/cdt_result.h"
#include "engine/ds/ds_strid.h"
#include "engine/fx/part_lights.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"

class DParticles;
class m3dCAMERA;
class m3dOBJECT;
class sfxPART;

// Bits of partPARTICLE::flags.
enum : uint8_t {
    partPARTICLE_STUCK = 0x01,         // no longer moves
    partPARTICLE_DIED_CHILD0 = 0x02,   // the on-death child of index 0 has fired (then 0x04, 0x08, 0x10)
    partPARTICLE_COLLIDES = 0x40,      // takes part in collisions
};

// An age at or above this marks a particle killed (a live one is 0..1).
inline constexpr float partAGE_KILLED = 10.0f;

// The fields the step reads and writes every frame come first, in the
// order its loads take them: the position with the age after it, the
// velocity with the inverse life after it, and the time factor, the query
// index and the flags as one word.
struct partPARTICLE {
    m3dV position{0.0f, 0.0f, 0.0f};   // world, or the record's local frame in local space
    float age = 0.0f;                  // 0 at birth, dead past 1, partAGE_KILLED when killed
    m3dV velocity{0.0f, 0.0f, 0.0f};   // units per second
    float inverseLife = 1.0f;          // 1 / life time in seconds
    float angle = 0.0f;
    float rotationSpeed = 0.0f;   // per second
    float timeFactor = 1.0f;      // multiplies the frame time of this particle
    uint16_t queryIndex = 0;      // 1 + pending world collision query, 0 when none
    uint8_t flags = 0;
    uint8_t collisionCount = 0;
    float frame = 0.0f;                 // texture animation frame
    m3dV direction{0.0f, 1.0f, 0.0f};   // unit, for oriented particles
    float size = 0.0f;                  // negative: drawn mirrored
    uint32_t color = 0;                 // A, R, G, B, 8 bits each
};

// The live particles in birth order: a ring over `items` (its size is the
// allocated capacity; `capacity` is the count the record may hold).
struct partPARTICLE_RING {
    std::vector<partPARTICLE> items;
    int32_t capacity = 0;
    int32_t head = 0;   // oldest
    int32_t tail = 0;   // one past the newest
    int32_t count = 0;

    // Room for `n` particles; the live ones keep their order. False when
    // the storage cannot be had (nothing changes).
    bool Reserve(int32_t n);
    // The i-th oldest live particle (0 <= i < count).
    partPARTICLE& At(int32_t i) { return items[size_t((head + i) % int32_t(items.size()))]; }
    const partPARTICLE& At(int32_t i) const { return items[size_t((head + i) % int32_t(items.size()))]; }
    // Appends a particle, the storage grown by half (at least to 8) when
    // full; null when it cannot grow.
    partPARTICLE* Push();
    void Clear() { head = tail = count = 0; }
};

// Told at the end of every update of the record it listens to.
class partLISTENER {
public:
    virtual ~partLISTENER() = default;
    virtual void Notify(const partPARTICLE_RING& particles, int32_t emitted) = 0;
};

// The record's draw storage, made by the binding of a visible
// description: whether the record stands in each view's draw lists
// (part_draw_lists.h).
struct partDRAW_DATA {
    bool inDrawList[2] = {false, false};
};

struct partPLANE {
    m3dV point{0.0f, 0.0f, 0.0f};
    m3dV normal{0.0f, 1.0f, 0.0f};
};

struct partTRIANGLE {
    m3dV v[3];
};

// The cameras whose distance fades a record in one update (at most two).
struct partCAMERA_SET {
    const m3dCAMERA* cameras[2] = {nullptr, nullptr};
    int32_t count = 0;
};

// A record's world position and whether it was active, as its last update
// left them: one writer (the record's update), any number of readers.
class partSETTLED_POSITION {
public:
    void Publish(const m3dV& position, bool active);
    // The last published values (zero and inactive before the first).
    void Read(m3dV& position, bool& active) const;

private:
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<float> m_xyz[3] = {0.0f, 0.0f, 0.0f};
    std::atomic<bool> m_active{false};
};

// An end effect (a scorch mark) left where a particle struck.
struct partEND_EFFECT_REQUEST {
    const char* name = nullptr;   // the description's "cdtScorchName"
    cdtRESULT hit;
    float angle = 0.0f;   // degrees, 0 to 360
    m3dV normal{0.0f, 1.0f, 0.0f};
};

// Receives every request, one at a time under the end-effect lock (null:
// none are delivered).
typedef void (*partEND_EFFECT_HOOK)(const partEND_EFFECT_REQUEST& request);
void partSetEndEffectHook(partEND_EFFECT_HOOK hook);

// Record flags (partEMITTER::flags).
enum : uint16_t {
    partFLAG_ACTIVE = 0x0001,
    partFLAG_JUST_STARTED = 0x0002,      // the first emission is not interpolated
    partFLAG_EMITTED = 0x0004,           // emitted in the last update
    partFLAG_SURFACE_CHANGED = 0x0008,   // the distribution is to be rebuilt
    partFLAG_COLLISIONS = 0x0010,
    partFLAG_INITIAL_0020 = 0x0020,   // set at construction, read by nothing
    partFLAG_SURFACE_BUILT = 0x0040,
    partFLAG_MOVED = 0x0080,   // the position changed by 0.001 or more on an axis
    partFLAG_PAUSED = 0x0100,
    partFLAG_REPOSITION = 0x0200,   // reposition at the next update
    partFLAG_POSITIONED = 0x0400,   // set by every reposition; the gravity is worked out again
};

// Record flags2 (partEMITTER::flags2).
enum : uint16_t {
    partFLAG2_CHILD = 0x0001,   // updated by its parent, not by the table walk
    partFLAG2_COLLIDES = 0x0002,
    partFLAG2_KILL_ON_CDT = 0x0004,
    partFLAG2_PLANES_COUNT_ONLY = 0x0008,
    partFLAG2_WORLD_QUERIES = 0x0010,
    partFLAG2_DROP_ALL = 0x0020,   // drop every particle at the next update
    partFLAG2_HAS_CHILDREN = 0x0040,
    partFLAG2_RELEASE = 0x0080,   // the table drops the record at its next pass
    partFLAG2_DEATH_CHILD = 0x0100,
    partFLAG2_LOCAL_SPACE = 0x0200,
    partFLAG2_MOVED_FAR = 0x0400,   // moved by more than 0.2 in one step
    partFLAG2_HIDDEN_VIEW0 = 0x0800,
    partFLAG2_HIDDEN_VIEW1 = 0x1000,
};

// The kinds of partEMITTER::AttachChild.
enum partCHILD_KIND : int32_t {
    partCHILD_FLIGHT = 0,
    partCHILD_COLLISION = 1,
    partCHILD_DEATH = 2,
    partCHILD_LINKED = 3,
};

inline constexpr int32_t partMAX_CHILDREN = 4;
inline constexpr int32_t partMAX_PLANES = 4;
// The most particles a ring makes room for ahead of need.
inline constexpr int32_t partMAX_RING_ESTIMATE = 1 << 16;
// Records of one filter index within this distance of a starting one thin it.
inline constexpr float partDENSITY_RADIUS = 10.0f;
inline constexpr float partDENSITY_THINNED = 0.03f;
// The most triangles an emission surface stores; a larger surface is refused.
inline constexpr int32_t partMAX_SURFACE_TRIANGLES = 1 << 20;
inline constexpr m3dMATR partIDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The frame's constants of one record's particle loop (part_update.cpp).
struct partSTEP;

class partEMITTER {
public:
    // A record with the initial values and a slot of the emitter table
    // (slot -1 when every slot is taken); its count is 1, the maker's.
    partEMITTER();
    partEMITTER(const partEMITTER&) = delete;
    partEMITTER& operator=(const partEMITTER&) = delete;

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one tears the record down (Destroy)
    // and frees it.
    void Release();
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

    int32_t GetSlotIndex() const { return m_slotIndex; }
    void SetSlotIndex(int32_t index) { m_slotIndex = index; }

    // --- emission state -------------------------------------------------------------
    // Active, reposition and collisions on, just started unless it emitted
    // in the last update, not paused; the emitter time restarts.
    void Start();
    // Not active; the carried fraction of a particle goes.
    void Stop();
    // As Stop, and paused.
    void Pause();
    // Only when paused: active again with collisions on.
    void Resume();
    // Start unless the description's "probability" draw or "maxTotalNoStart"
    // (against the larger per-view drawn count of the table) refuses; the
    // density rule first. True when started.
    bool StartGated();
    // With a filter index other than -1 and an attachment object: density
    // scale partDENSITY_THINNED when another active record of the same
    // filter index settled within partDENSITY_RADIUS of the attachment's
    // world position (never raised again).
    void ApplyDensityRule();

    // --- placement ------------------------------------------------------------------
    // Each argument may be null. A position 0.001 or more off on an axis
    // sets partFLAG_MOVED, one farther than 0.2 partFLAG2_MOVED_FAR; a
    // direction within 1e-6 of zero is stored as (0, 1, 0), any other
    // normalised.
    void SetPlacement(const m3dV* position, const m3dV* direction, const m3dV* velocity);
    m3dV GetWorldPosition() const;
    m3dV GetWorldDirection() const;
    void SetGravityDirection(const m3dV& direction) { gravityDir = direction; }
    // The emitter matrix; the draw matrix scales by the description's
    // "scaleCS" along the emitter matrix's axes (along the local axes in
    // local space).
    void SetEmitterMatrix(const m3dMATR& matrix);
    // Plane `index` (0..3) and the plane count; false for another index.
    bool SetPlane(int32_t index, const partPLANE& plane, int32_t count);
    // Publishes the world position and active state other records read;
    // the end of the record's update calls it.
    void SettlePosition();
    void ReadSettled(m3dV& position, bool& active) const { m_settled.Read(position, active); }

    // --- the emission surface -------------------------------------------------------
    // The object's triangles (world space, or the local frame in local
    // space) become the surface and the record is placed at its centre;
    // nothing while the attachment's instance is inactive and no
    // reposition is asked. False (the surface cleared, the reason on the
    // error output) when the triangle store cannot be had.
    bool BuildSurface(m3dOBJECT* object);
    // Triangle i of a surface of `count` (the arrays resized when the count
    // changes); its previous triangle is `triangle` itself unless
    // keepPrevious. False when the arrays cannot be had: the surface is
    // cleared then, never left half-sized.
    bool SetSurfaceTriangle(int32_t count, int32_t index, const partTRIANGLE& triangle, bool keepPrevious);
    void ClearSurface();
    // The cumulative area of the triangles, count + 1 keys from 0 to
    // exactly 1 (the total becomes the surface area); what the emission does
    // when partFLAG_SURFACE_CHANGED is set.
    void RebuildDistribution();

    // --- colour ---------------------------------------------------------------------
    // The colour scale: the brightest channel the tint and the
    // description's colour (value and spread, or its curve) can reach,
    // over 255; 1 when that is below 1e-6.
    void ComputeColorScale();

    // --- children -------------------------------------------------------------------
    // A flight, collision or death child (at most partMAX_CHILDREN of each
    // list: false past that) with `count` particles per event, or the
    // linked emitter (the previous one released). Marks both as having
    // children and the child as a child.
    bool AttachChild(partEMITTER* child, partCHILD_KIND kind, int32_t count);
    // Drops the references this record holds on its collision, death,
    // flight and linked children and forgets them (it no longer has
    // children). Links may form loops (two emitters of one effect naming
    // each other), so a record let go by its effect drops its children
    // before the table lets it go: otherwise the loop keeps every record
    // of it alive. The emitter table calls it between updates.
    void ReleaseChildren();
    int32_t GetFlightChildCount() const { return int32_t(flightChildren.size()); }
    int32_t GetEventChildCount() const { return int32_t(eventChildren.size()); }

    // --- attachment -----------------------------------------------------------------
    // The first update after a start: positioned, then placed at the
    // attachment point (or its surface rebuilt); with "isUseScaleCS" the
    // emitter matrix looks along the attachment's "dir" axis.
    void Reposition();
    // Every update while active or holding particles: with "isUpdatePos"
    // the attachment point, with "isUpdateDir" its "dir" axis.
    void Follow();
    void AddListener(partLISTENER* listener);
    void RemoveListener(partLISTENER* listener);
    const std::vector<partLISTENER*>& GetListeners() const { return m_listeners; }

    // --- simulation (part_update.cpp) ----------------------------------------------
    // One frame of a top-level record: placement, degradation and ageing
    // (children included), compaction, emission, the linked emitter and
    // the listeners. Every random number comes from the record's own
    // generator, so an update gives the same particles on any thread.
    void Update(const partCAMERA_SET& cameras, float dt);
    // The distance factors, the burst timing, the two clocks and the
    // particle update; the children's first.
    void UpdateDegradation(const partCAMERA_SET& cameras, float dt);
    // Kills the live particles past "maxParticles" (oldest first) and trims
    // the dead ones at the oldest end of the ring.
    void Compact();
    // The particles to emit over dt: the rate (its curve averaged over the
    // frame) times the factors, the fraction carried ("isDetermIntensity")
    // or drawn.
    int32_t CountToEmit(float dt);
    // Spawns n particles with births spread over the frame; false when the
    // ring could not grow (fewer were born).
    bool Emit(int32_t n, float dt, float sourceSize);
    // Ages, turns, animates, moves and collides the particles, and fires
    // the flight and on-death children.
    void UpdateParticles(float dt);
    // A child event: the child placed at the point, then n particles.
    // dt spreads the births as Emit does (0: all at once).
    void EmitAt(int32_t n, const m3dV& at, const m3dV& dir, const m3dV& speed, float dt = 0.0f,
                float sourceSize = 1.0f);
    // The particle's collision over its last step from `from` (h seconds):
    // the planes at once, or the world's answer to last frame's question
    // while this frame's is queued. True when it collided.
    bool Collide(partPARTICLE& particle, const m3dV& from, float h);
    bool CollideWorld(partPARTICLE& particle, const m3dV& from, float h);

    bool HasParticles() const { return particles.count > 0; }
    // Whether the drawing skips the record: false when its attachment's
    // instance exists and is not disabled and, with "isUseInstVisibility",
    // is neither hidden from views nor, while views are computed for it,
    // out of the renderer's set; true otherwise (also without an
    // attachment).
    bool IsDrawSuppressed() const;
    int32_t GetFilterIndex() const { return filterIndex; }

    // --- fields, in the order the simulation and the drawing use them ------------
    std::unique_ptr<partDRAW_DATA> drawData;
    m3dOBJECT* attachment = nullptr;
    m3dOBJECT* localFrame = nullptr;
    partPARTICLE_RING particles;
    float drag = 0.0f;
    float scale = 1.0f;
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float colorScale = 1.0f;
    uint16_t flags2 = 0;
    sfxPART* owner = nullptr;
    const DParticles* desc = nullptr;
    dsSTRID name;
    int32_t lastUpdateFrame = -1;
    m3dV force{0.0f, 0.0f, 0.0f};
    m3dV gravityDir{0.0f, 0.0f, 0.0f};
    m3dBOX box;
    uint16_t flags = partFLAG_MOVED | partFLAG_INITIAL_0020 | partFLAG_COLLISIONS;
    float emitterTime = 0.0f;
    float totalTime = 0.0f;
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 1.0f, 0.0f};
    m3dV velocity{0.0f, 0.0f, 0.0f};
    m3dV previousPosition{0.0f, 0.0f, 0.0f};
    m3dV previousVelocity{0.0f, 0.0f, 0.0f};
    float timeScale = 1.0f;
    int32_t planeCount = 0;
    partPLANE planes[partMAX_PLANES];
    float rate = 0.0f;
    float rateSpread = 0.0f;
    std::unique_ptr<m3dSPL_LINEAR1D> rateCurve;
    int32_t burstCount = 0;
    float emissionRemainder = 0.0f;
    int32_t peakCount = 0;
    float densityScale = 1.0f;
    int32_t filterIndex = -1;
    m3dMATR localMatrix = partIDENTITY;
    m3dMATR emitterMatrix = partIDENTITY;
    int32_t surfaceCount = 0;
    std::unique_ptr<partTRIANGLE[]> surface;
    std::unique_ptr<partTRIANGLE[]> previousSurface;
    std::unique_ptr<m3dV[]> surfaceNormals;
    std::unique_ptr<float[]> surfaceDistribution;   // surfaceCount + 1 keys
    float surfaceArea = 0.0f;
    int32_t eventChildParts[partMAX_CHILDREN] = {};
    std::vector<partEMITTER*> eventChildren;    // one reference each
    std::vector<partEMITTER*> flightChildren;   // one reference each
    partEMITTER* linked = nullptr;              // one reference
    float sizeDegradation = 1.0f;
    float intensityDegradation = 1.0f;
    float nearDegradation = 1.0f;
    m3dMATR drawMatrix = partIDENTITY;
    // The record's own random sequence, seeded from its slot when made.
    m3dRAND random;
    // Plane and world collisions so far (the tool's figures).
    int32_t collisionTotal = 0;
    // With a description that sets "useDynamic": the record's registration
    // with the views' dynamic lights (part_lights.h); made and dropped by
    // the binding.
    std::unique_ptr<partLIGHT_RECORD> lightRecord;

protected:
    // Teardown (Release calls it before freeing): the children stop and are
    // marked for release, the owned storage goes, the draw lists forget the
    // record, the children's references drop.
    void Destroy();
    virtual ~partEMITTER();

private:
    void PlaceAtAttachment();
    m3dV AttachmentAxis() const;
    void UpdateLinked(float dt, int32_t emitted);
    // The particle's on-death children once it has died (each once), and
    // while it lives its flight children.
    void FireParticleChildren(partPARTICLE& particle, float dt);
    // The particle loop over the ring's storage slots [first, end) with
    // the frame's constants, its bounds kept in low and high; specialised
    // on the description's rarely-set options and on whether the record
    // has particle children, so that the common particle takes no branch
    // on them.
    template <bool kFriction, bool kAnimated, bool kUpdateDir, bool kChildren>
    void StepParticles(const partSTEP& step, int32_t first, int32_t end, m3dV& low, m3dV& high);
    void FireCollisionChildren(const partPARTICLE& particle);
    void LeaveScorch(const m3dV& at, const cdtRESULT* hit);
    void StopParticle(partPARTICLE& particle);

    std::atomic<int32_t> m_refCount{1};
    std::vector<partLISTENER*> m_listeners;
    int32_t m_slotIndex = -1;
    partSETTLED_POSITION m_settled;
};
