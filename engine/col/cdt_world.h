// The collision world and its deferred work.
//
// cdtWORLD is the object every subsystem uses for collision queries; one
// exists for the whole run, reached through cdtGetWorld. Gameplay code that
// does not need an answer at once hands the work over as a deferred item
// (cdtDEFERRED_ITEM): AddDeferred packs items into small jobs, the frame runs
// them with RunDeferred after "process_frame", hands the results back with
// CollectDeferred after its final wait, and clears the counters with
// ResetCounters at the end of the frame.
//
// The implementation is cdtDELAY_WORLD (col/cdt_delay.h), owned by the
// delay actor that start-up creates.
//
// Items may be added from any thread (under the list lock); RunDeferred,
// CollectDeferred and ResetCounters run on the main thread, and so do every
// item's Execute and Finish.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_vector.h"

class cdtCONTEXT;
class cdtFILTER;
struct cdtRESULT;
struct cdtSWEEP_RESULT;
class m3dOBJECT;
class objTEMPLATE;
struct m3dV;
class cdtDEFERRED_ITEM;
class jbmJOB;
class objINSTANCE;
struct m3dBOX;

// Bits of the world's state byte.
enum : uint8_t {
    cdtSTATE_LOW_BITS = 0x3,         // cleared by each frame's pre-process step
    cdtSTATE_QUERIES_QUEUED = 0x1,   // a cached segment query queued a refresh
    cdtSTATE_COLLECTED = 0x2         // the deferred results were collected
};

class cdtWORLD {
public:
    explicit cdtWORLD(cdtCONTEXT* context) : m_context(context) {}
    virtual ~cdtWORLD() = default;
    cdtWORLD(const cdtWORLD&) = delete;
    cdtWORLD& operator=(const cdtWORLD&) = delete;

    // Hands the current jobs over and runs every pending job inline.
    virtual void RunDeferred() = 0;
    // Sets the queued and processed counters to 0.
    virtual void ResetCounters() = 0;
    // Finishes every item of the jobs, then tells the listeners.
    virtual void CollectDeferred() = 0;
    // Adds the item to the first ("delay_mng_ppu") or second
    // ("delay_mng_Spu") list.
    virtual void AddDeferred(cdtDEFERRED_ITEM* item, bool firstList) = 0;

    // --- queries (cdt_world_query.cpp) ---
    // The front of the current scene's collision queries (objSCENE's
    // collision and sphere queries, obj_scene.h): the physics-side world
    // first, then the scene's instances. Without a scene nothing is hit and
    // nothing collected.
    //
    // The nearest accepted hit within length along the unit direction
    // (CDTQ_FIRST_HIT: the first found); a length below 1e-6 in magnitude
    // hits nothing.
    static bool CastRay(const m3dV& origin, const m3dV& direction, float length, cdtFILTER* filter, cdtRESULT* result);
    // A sphere moved from from to to (result cleared first; its centre at
    // contact in result.centre); instance sweeps shorter than 0.1 are not
    // made.
    static bool CastSphere(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, cdtSWEEP_RESULT* result);
    // Whether the segment hits nothing: CDTQ_FIRST_HIT is set on the filter
    // for the cast and clear afterwards; Ex fills the result.
    static bool IsSegmentClear(const m3dV& from, const m3dV& to, cdtFILTER* filter);
    static bool IsSegmentClearEx(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* result);
    // objSCENE::CollectOnSegment.
    static int32_t CollectOnSegment(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter,
                                    objINSTANCE** out, int32_t capacity, bool shapeTest, bool segmentCells);
    // objSCENE::MoveSphere: true at the first contact, to then the resolved
    // position.
    static bool MoveSphere(const m3dV& from, m3dV& to, float radius, cdtFILTER* filter, cdtRESULT* result);
    // out = to; after a sweep that hits, the centre on the line from-to at
    // which the sphere just touches the hit point. False without a hit.
    static bool SphereStopPoint(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, m3dV& out);

    // The instances of the current scene whose axis-aligned boxes overlap
    // the box, at most `capacity`, in the scene's order; hidden and disabled
    // instances are left out. The number found (0 without a scene).
    static int32_t CollectInBox(const m3dBOX& box, objINSTANCE** out, int32_t capacity);
    // The same with a filter: only instances it accepts are collected.
    static int32_t CollectInBox(const m3dBOX& box, cdtFILTER* filter, objINSTANCE** out, int32_t capacity);
    // The instances whose axis-aligned boxes come within `radius` of the
    // centre, filtered likewise.
    static int32_t CollectInSphere(const m3dV& centre, float radius, cdtFILTER* filter, objINSTANCE** out,
                                   int32_t capacity);

    // Probes over the triangles of the scene's visible, enabled instances
    // (those the filter accepts; none with CDTQ_NO_INSTANCES) and of its
    // static objects (none with CDTQ_NO_PHYSICS_WORLD) (cdt_world_probe.cpp).
    //
    // out = point; a ray straight down from the point raised by startHeight,
    // over maxDistance (at most 10,000). On a hit out's height becomes the
    // hit's plus addedHeight; false without one (out stays the point).
    static bool DropToFloor(const m3dV& point, float maxDistance, m3dV& out, float startHeight, float addedHeight,
                            cdtFILTER* filter, cdtRESULT* result);
    // Whether a triangle lies within radius of the centre; result (optional)
    // names the first one found with its closest point.
    static bool TouchSphere(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result);
    // The nearest triangle along the unit direction within length (nothing
    // for a length under 1e-6), both faces; result (optional) names it.
    static bool CastRayDir(const m3dV& origin, const m3dV& direction, float length, cdtFILTER* filter,
                           cdtRESULT* result);
    // The segment query of the place checker and the gameplay probes: the
    // nearest instance the segment from start to end meets, accepted by the
    // filter (any instance without one), written to `result` when given.
    // Non-zero for a hit; a segment shorter than 0.001 hits nothing. The two
    // trailing words are reserved (callers pass 0).
    static int32_t CastSegment(const m3dV& start, const m3dV& end, cdtFILTER* filter, cdtRESULT* result,
                               int32_t reserved0, int32_t reserved1);

    uint8_t GetState() const { return m_state.load(std::memory_order_relaxed); }
    void SetStateBits(uint8_t bits) { m_state.fetch_or(bits, std::memory_order_relaxed); }
    void ClearStateBits(uint8_t bits) { m_state.fetch_and(uint8_t(~bits), std::memory_order_relaxed); }
    cdtCONTEXT* GetContext() const { return m_context; }

protected:
    // Jobs handed over for the next RunDeferred.
    dsVECTOR<jbmJOB*> m_pendingJobs;

private:
    std::atomic<uint8_t> m_state{0};
    cdtCONTEXT* m_context;
};

// The segment and swept-sphere queries against the collision geometry:
// fill `result` with the nearest hit accepted by the filter and answer
// whether there is one. A segment shorter than 0.001 hits nothing. The
// segment query is cdtWORLD::CastSegment.
bool cdtCastSegment(const m3dV& start, const m3dV& end, cdtFILTER* filter, cdtRESULT* result);
bool cdtSweepSphere(const m3dV& start, const m3dV& end, float radius, cdtFILTER* filter, cdtRESULT* result);
// The template's collision test: whether collision queries see the node of
// an instance of the template: every node of a template without collision
// shapes, else the nodes a shape stands for (by node index); never null.
bool cdtTemplateAcceptsObject(const objTEMPLATE* tpl, const m3dOBJECT* node);

// The world of the run; null until start-up creates it.
cdtWORLD* cdtGetWorld();
void cdtSetWorld(cdtWORLD* world);
