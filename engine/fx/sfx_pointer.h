// The pointer effect "sfx_pointer" (under "sfx_static_streamer" in the
// effect registry; the kind itself makes no effects, its children do): a beam of vertices from its owner to where it
// points, drawn as a streamer of its vertex list (sfx_streamer_draw.cpp).
//
// Keys of its description (sfxPOINTER_DESC): "pathMaxPoints" (2), the most
// vertices the beam keeps; "pathDeltaTime" (0), seconds between two path
// points of a trailing beam; "isShowNoCD" (true), the beam is drawn when it
// meets nothing.
//
// The vertex list is written by the game (UpdateGeometry) and read by the
// renderer's job threads: both hold the global effects lock
// (sfxEffectsLock) while they touch it. While the effect plays, Advance
// runs the per-frame update (UpdateVisibility) each update; the base's
// update only sets the texture coordinates (UpdateTexCoords: u from 0 at
// the first vertex to 1 at the last, v 0). Derived pointers place the
// vertices; the base places none.
//
// Path queries (QueryPath): a deriving pointer hands a path of points and a
// collision filter to the collision world as a deferred item; the world
// traces the path's segments in order later in the frame, keeps the first
// hit, and the completion object hears the result (Run) when the world
// hands it back. The caller never waits. A path handed while one is queued
// takes its place. Without a collision world nothing is queued (collision
// testing is off). The filter and the completion object must outlive the
// query; the query is the pointer's, so it goes with it.
//
// Drawing (Draw with an sfxSTREAMER_PASS, or sfxDrawPointers for every
// running pointer): under the effects lock, nothing while hidden in the
// pass's view or in a pass of the other distortion kind, nothing for fewer
// than two vertices in use or a description whose material draws nothing;
// otherwise the vertices in use as one strand of the description's shape
// built into the render driver's scratch buffers, one batch: vertex i's
// position, u along, v (edge 0) and v + 1 (edge 1) across, the "width"
// curve (none: 0) and the "color" curve (none: opaque white) at i / (n - 1),
// the colour faded by "transpStart"/"transpEnd" there and times the
// vertex's alpha. With TVX_DEBUG_OUTPUT the first draw prints
// "sfx: <owner>: <effect> drawn (<n> points)".
//
// Main thread, except the vertex list (under the lock) and the drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/col/cdt_deferred.h"
#include "engine/col/cdt_result.h"

#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_vector.h"

struct cdtRESULT;
class cdtFILTER;

struct sfxPOINTER_VERTEX {
    m3dV position = {0.0f, 0.0f, 0.0f};
    float u = 0.0f;
    float v = 0.0f;
    // The opacity the vertex is drawn with.
    float alpha = 1.0f;
};

// A point of a pointer's path: a position and a fourth value.
struct sfxPOINTER_PATH_POINT {
    m3dV position = {0.0f, 0.0f, 0.0f};
    float w = 1.0f;
};

// What a path query found: the first hit along the path and the index of
// the path point that ends the segment hit (0: nothing hit).
struct sfxPOINTER_QUERY_RESULT {
    cdtRESULT hit{};
    int32_t hitIndex = 0;
};

// Hears a path query's result.
class sfxPOINTER_QUERY_DONE {
public:
    virtual ~sfxPOINTER_QUERY_DONE() = default;
    virtual void Run(const sfxPOINTER_QUERY_RESULT& result) = 0;
};

// The deferred path query of one pointer (see the top).
class sfxPOINTER_PATH_QUERY final : public cdtDEFERRED_ITEM {
public:
    // Copies the path; false (nothing queued) without a collision world.
    bool Submit(const std::vector<sfxPOINTER_PATH_POINT>& path, cdtFILTER* filter, sfxPOINTER_QUERY_DONE* done);
    bool IsQueued() const { return m_queued; }
    // Traces the copied path.
    void Execute() override;
    // Traces when Execute did not, then hands the result to the completion.
    void Finish() override;
    // The trace of a path with the filter (the collision world's segment casts).
    static sfxPOINTER_QUERY_RESULT Trace(const std::vector<m3dV>& path, cdtFILTER* filter);

private:
    std::vector<m3dV> m_path;
    cdtFILTER* m_filter = nullptr;
    sfxPOINTER_QUERY_DONE* m_done = nullptr;
    sfxPOINTER_QUERY_RESULT m_result{};
    bool m_queued = false;
    bool m_ran = false;
};

class sfxPOINTER_DESC : public sfxSTATIC_STREAMER_DESC {
public:
    // None: the kinds under it make their pointers.
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    int32_t pathMaxPoints = 2;
    float pathDeltaTime = 0.0f;
    bool isShowNoCD = true;
};

class sfxPOINTER : public sfxEFFECT {
public:
    sfxPOINTER(sfxDESC* desc, dsSTRID name);
    ~sfxPOINTER() override;

    // Keeps the owner (the entity the effect belongs to).
    virtual void Init(entENTITY* owner);
    // Until Init ran, the entity's effect list binds the pointer (Init).
    bool WantsOwner() const override { return !m_initialised; }
    void BindOwner(entENTITY* owner) override { Init(owner); }
    void Start() override;
    // Under the effects lock: the base's stop.
    void Stop() override;
    // The flare of the pointer leaves the view; nothing here.
    virtual void HideFlare(int32_t view);
    // The per-frame update: the geometry, then the texture coordinates.
    virtual void UpdateVisibility();
    virtual void UpdateTexCoords();
    // Places the vertices; nothing here.
    virtual void UpdateGeometry();
    // UpdateVisibility (the list updates running, unsuspended effects).
    void Update(entENTITY* owner, float timeStep) override;

    const sfxPOINTER_DESC* PointerDesc() const { return m_pointerDesc; }
    // The description's resources are acquired on its first effect's attach.
    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    // Hidden in all views, or in view 0 or 1 by its flag.
    bool IsHiddenInView(int32_t view) const;
    bool HasDrawWork() const override { return true; }
    // passContext: an sfxSTREAMER_PASS (null draws nothing); see the top.
    void Draw(void* passContext, void* argument, float timeStep) override;
    // The vertices in use into the driver's scratch buffers; the number of
    // batches submitted.
    int32_t BuildAndDraw(const sfxSTREAMER_PASS& pass);
    entENTITY* GetOwner() const { return m_owner.Get(); }
    // A copy of the vertices in use, taken under the lock.
    dsVECTOR<sfxPOINTER_VERTEX> Vertices() const;
    int32_t VertexCount() const;

protected:
    // The segment's first hit with the filter (null: one that refuses the
    // owner's instance); false when it meets nothing.
    bool CastSegment(const m3dV& from, const m3dV& to, cdtRESULT& hit, cdtFILTER* filter = nullptr) const;
    // Queues the path query (see the top); false when collision testing is
    // off.
    bool QueryPath(const std::vector<sfxPOINTER_PATH_POINT>& path, cdtFILTER* filter, sfxPOINTER_QUERY_DONE* done)
    {
        return m_pathQuery.Submit(path, filter, done);
    }

    // Written under sfxEffectsLock.
    dsVECTOR<sfxPOINTER_VERTEX> m_vertices;
    int32_t m_vertexCount = 0;

private:
    dsWEAK_REF<entENTITY> m_owner;
    const sfxPOINTER_DESC* m_pointerDesc = nullptr;
    // The owner's name for the debug line of the first draw.
    dsSTRING m_ownerName;
    bool m_reportedDraw = false;
    bool m_initialised = false;
    sfxPOINTER_PATH_QUERY m_pathQuery;
};

// Every running, unsuspended pointer drawn in the pass, under the effects
// lock (sfxDrawStreamers runs it after the static streamers).
void sfxDrawPointers(const sfxSTREAMER_PASS& pass, float timeStep);

// Registers "sfx_pointer" under "sfx_static_streamer" (made first when
// missing), then "sfx_pointer_trajectory" under it
// (sfx_pointer_trajectory.h); false without the effect registry.
bool sfxRegisterPointer();
