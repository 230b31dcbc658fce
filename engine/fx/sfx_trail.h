// The trail effect "sfx_trail" (under "sfx_streamer"): a ribbon left behind
// the effect's node, or behind every particle of a particle effect of the
// same entity ("sfxName" names the effect, "emitName" its emitter). Points
// are sampled into strands, aged over "timeLifeSeg" seconds (0: 1 s),
// faded at both ends and drawn by instancing a small cross-section mesh
// (the streamer's "shape") along the points.
//
// Keys (after the streamer's; "segSubdivs" defaults to 2):
// "addFirstPointOnStart", "maxSegLength" (a longer jump is cut into steps
// of this length, at most 16; 0 or below: every move of 0.06 or more adds
// a point), "angleMin" (degrees: a sharper bend starts a segment),
// "timeLifeSeg", "speedTex", "distTranspMax" (the back fade: a fraction of
// the length clamped into [0, 1], or metres with
// "distTranspMax_useMeters"), "distTranspFront" (metres), "degradationRadius",
// "speed" (a drift of every point, per second), "sfxName", "emitName",
// "color" (a colour curve over the age, 0-255), "width" (a curve over the
// age), "degNear" and "degFar". Additive descriptions ("blend" "add")
// fade by darkening, the others by transparency.
//
// Strands hold at most sfxTRAIL_MAX_POINTS points and then overwrite the
// oldest. Trails take a slot of a registry of sfxTRAIL_SLOTS entries when
// attached (slot -1 when all are taken: never updated nor drawn).
//
// Threads: sfxTrailUpdateAll is the frame job "push_trail" and may run on
// several threads at once (slots are handed out by an atomic counter,
// sfxTrailResetCounter before the job is queued); each trail is touched by
// one of them. Its points are changed under the trail's own lock, so the
// particle update (OnParticles) may reach it from another thread. The
// drawing (sfxTrailRender, in the render job) runs beside the main thread's
// actor update, which starts, hides, releases and feeds trails: it draws
// only the copy of its points each trail's "push_trail" update left (none
// when hidden or released then), so what a frame shows is what the game
// had when the frame was fed, however the two threads fall. Listener
// registration with an emitter and the deletion of released trails happen
// in sfxTrailPurge, on the main thread before the frame's jobs, when no
// particle update can walk the emitter's listeners and no drawing runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_degradation.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"

class vidREND_DRIVER;

inline constexpr int32_t sfxTRAIL_SLOTS = 2048;
inline constexpr int32_t sfxTRAIL_MAX_POINTS = 256;
// A jump is cut into at most this many steps.
inline constexpr int32_t sfxTRAIL_MAX_STEPS = 16;
// Moves shorter than this only drag the last point.
inline constexpr float sfxTRAIL_MIN_MOVE = 0.06f;
// An age above this is a dead point.
inline constexpr float sfxTRAIL_DEAD_AGE = 0.999999f;

// One point of a strand (28 bytes, the layout a point stream uses).
struct sfxTRAIL_POINT {
    m3dV position{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;   // along the trail from its first point ever
    float width = 0.0f;      // the width curve at the age (1 without one)
    float age = 0.0f;        // 0 at birth, 1 at death; -1 for the drawn end points
    uint32_t colour = 0;     // packed ARGB
};
static_assert(sizeof(sfxTRAIL_POINT) == 28);

// A ring of points, the oldest first; grows by doubling up to
// sfxTRAIL_MAX_POINTS and then overwrites its oldest point.
class sfxTRAIL_STRAND {
public:
    int32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    sfxTRAIL_POINT& At(int32_t i) { return m_items[size_t((m_head + i) % int32_t(m_items.size()))]; }
    const sfxTRAIL_POINT& At(int32_t i) const { return m_items[size_t((m_head + i) % int32_t(m_items.size()))]; }
    sfxTRAIL_POINT& Last() { return At(m_count - 1); }
    const sfxTRAIL_POINT& Last() const { return At(m_count - 1); }
    // A new point at the end: distance from the last point, the rest 0.
    void Append(const m3dV& position);
    void DropFirst();
    void Clear() { m_head = m_count = 0; }
    int32_t Capacity() const { return int32_t(m_items.size()); }

private:
    std::vector<sfxTRAIL_POINT> m_items;
    int32_t m_head = 0;
    int32_t m_count = 0;
};

// What a trail description's drawing uses, built by PrepareRender from the
// material the streamer keys resolved.
struct sfxTRAIL_RENDER_RECORD {
    uint8_t blendEnable = 1;
    uint8_t blendKind = 1;   // 0 none, 1 blend, 2 the material's second kind
    uint8_t additive = 0;
    float colorIntensity = 1.0f;
    float factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t states[3] = {1, 1, 0};
    uint8_t passKind = 1;      // 1 ordinary, 2 distortion
    uint8_t vertexClass = 1;   // 1 {a, x, y, v}, 2 parts {x, y, u, v}, 0 billboard {a, y}
    float texScale = 0.0f;
    float degNear[3] = {0.0f, 0.0f, 1.0f};   // 1 / (radStart - radEnd), radEnd, scaleSize
    float degFar[3] = {0.0f, 0.0f, 1.0f};    // radStart, 1 / (radEnd - radStart), scaleSize
    float degradationRadius2 = 0.0f;
};

class sfxTRAIL_DESC : public sfxSTREAMER_DESC {
public:
    sfxTRAIL_DESC();
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    // The streamer's resources, then PrepareRender.
    void AcquireResources() override;
    // The mesh template of the shape and the render record.
    void PrepareRender();
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    bool IsAdditive() const { return blend == sfxBLEND_ADD; }

    bool addFirstPointOnStart = false;
    float maxSegLength = 0.0f;
    float angleMin = 0.0f;
    float lifeRate = 1.0f;   // 1 / "timeLifeSeg"
    float speedTex = 0.0f;
    float distTranspMax = 0.0f;
    bool distTranspMaxInMeters = false;
    float distTranspFront = 0.0f;
    float degradationRadius2 = 0.0f;
    m3dV speed{0.0f, 0.0f, 0.0f};
    dsSTRING sfxName;
    dsSTRING emitName;
    dsREF_COUNT_PTR<m3dSPL_COLOR> color;
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> width;
    sfxDEGRADATION degNear;
    sfxDEGRADATION degFar;
    sfxTRAIL_RENDER_RECORD record;
    int32_t templateIndex = -1;
};

class sfx_trail : public sfxEFFECT, private partLISTENER {
public:
    sfx_trail(sfxTRAIL_DESC* desc, dsSTRID name);
    ~sfx_trail() override;

    // Marks the trail released: the next purge deletes it.
    void Release() override;
    // Claims a registry slot.
    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    // The first point when asked; the followed emitter is looked up again.
    void OnStart() override;
    void OnStop() override;
    // The trail keeps its points while suspended and takes no new ones.
    void OnSuspend() override;
    void OnResume() override;
    void Hide(int32_t view) override;
    void Show(int32_t view) override;
    bool IsEmpty() const override;

    // One frame of the trail (what "push_trail" does for its slot), then
    // the copy of the points the frame draws (empty while hidden or
    // released); false when it has nothing to draw.
    bool UpdateFrame(float dt);
    // A point at `position` on strand k (only while running).
    void AddPoint(int32_t k, const m3dV& position);
    // The strands in use, and the frame their points are in (the followed
    // emitter's local frame, else identity); copies under the trail's lock.
    std::vector<sfxTRAIL_STRAND> Strands(m3dMATR* frame = nullptr) const;
    // What the frame draws: the strands and their frame as the last
    // UpdateFrame left them (a copy, under the trail's lock).
    std::vector<sfxTRAIL_STRAND> DrawnStrands(m3dMATR* frame = nullptr) const;
    int32_t StrandCount() const;
    // The vertices its points stream this frame (points + 2 per strand
    // with more than one point).
    int32_t StreamVertexCount() const;

    const sfxTRAIL_DESC* TrailDesc() const { return m_desc; }
    int32_t GetSlot() const { return m_slot; }
    bool IsReleased() const { return m_released.load(std::memory_order_acquire); }
    partEMITTER* GetFollowed() const { return m_followed; }
    float GetTexturePhase() const { return m_phase; }
    entENTITY* GetOwner() const { return m_owner; }
    bool IsHidden() const { return m_hidden.load(std::memory_order_acquire); }

    // The particles of the followed emitter (a test may call it).
    void Notify(const partPARTICLE_RING& particles, int32_t emitted) override;
    // What the purge does for a trail: listener changes it asked for.
    void ApplyListenerChanges();

private:
    void Resolve();
    void Follow(partEMITTER* emitter);
    void Unfollow();
    void EnsureOneStrand();
    void AgeAndFade(float dt);
    // UpdateFrame's work before the drawn copy is taken.
    bool Advance(float dt);
    void AddPointLocked(int32_t k, const m3dV& position);

    sfxTRAIL_DESC* m_desc;
    entENTITY* m_owner = nullptr;
    std::atomic<bool> m_released{false};
    bool m_reResolve = false;
    std::atomic<bool> m_hidden{false};
    // Running and suspended as the main thread last set them (the particle
    // update reads them on its thread).
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_suspended{false};
    dsSTRING m_ownerName;
    bool m_reportedStart = false;
    partEMITTER* m_followed = nullptr;         // one reference
    partEMITTER* m_registeredWith = nullptr;   // the emitter our listener is in (one reference)
    m3dMATR m_pointFrame;
    mutable std::mutex m_lock;
    std::vector<sfxTRAIL_STRAND> m_strands;   // the dead particles' first, then one per live particle
    std::vector<sfxTRAIL_STRAND> m_drawn;     // what the frame draws (UpdateFrame's copy)
    m3dMATR m_drawnFrame;
    int32_t m_deadStrands = 0;
    float m_phase = 0.0f;
    int32_t m_slot = -1;
};

// --- the registry and the frame ------------------------------------------------

// The trail in the slot; null when free.
sfx_trail* sfxTrailAt(int32_t slot);
// Slots in use.
int32_t sfxTrailCount();
// The shared slot counter back to 0 (before the job is queued), and the
// next slot from it (sfxTRAIL_SLOTS and above: none left).
void sfxTrailResetCounter();
int32_t sfxTrailClaimNext();
// The body of "push_trail": takes slots from the counter until none is
// left and updates each trail (dt 0 while the game is paused); the
// vertices to stream raise the templates' maxima.
void sfxTrailUpdateAll(float dt);
// Main thread, before the frame's jobs: released trails are deleted and
// listener registrations are applied.
void sfxTrailPurge();
// Every trail of the distortion class whose points its last update left to
// draw (sfx_trail::DrawnStrands), into the driver's scratch buffers; the
// number of batches submitted.
int32_t sfxTrailRender(const sfxSTREAMER_PASS& pass);

// --- mesh templates ------------------------------------------------------------

// One cross-section mesh: vertices {a, x, y, v} (parts: {x, y, u, v};
// bb: {a, y, 0, 0}) and 16-bit indices.
struct sfxTRAIL_TEMPLATE {
    int32_t shape = 0;
    int32_t subdivs = 0;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    std::vector<float> vertices;   // 4 floats a vertex
    std::vector<uint16_t> indices;
    // The largest vertex stream of a trail of this template this frame.
    int32_t maxOrdinary = 0;
    int32_t maxDistortion = 0;
};
// The template of (shape, subdivisions) (subdivisions only for the
// cylinder, at least 1), made once; its index.
int32_t sfxTrailTemplateFor(int32_t shape, int32_t subdivs);
// A copy of the template at the index (empty outside the table).
sfxTRAIL_TEMPLATE sfxTrailTemplate(int32_t index);
// The templates' maxima back to 0.
void sfxTrailClearMaxima();

// Registers "sfx_trail" under "sfx_streamer"; false without the registry.
bool sfxRegisterTrail();
