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

    // --- queries (cdt_world_query.cpp)
    // The front of the current scene's collision queries (objSCENE's
    // collision and sphere queries, obj_scene.h): the physics-side world
    // first, then the scene's instances. Without a scene nothing is hit and
    // nothing collected. A result pointer may be null.
    //
    // The nearest accepted hit within length along the unit direction
    // (CDTQ_FIRST_HIT: the first found); a length below 1e-6 in magnitude
    // hits nothing.
    static bool CastRay(const m3dV& origin, const m3dV& direction, float length, cdtFILTER* filter, cdtRESULT* result);
    // CastRay from from toward to over their distance; points closer than
    // 0.001 hit nothing and query nothing (the result cleared).
    static bool CastSegment(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* result);
    // A sphere moved from from to to (result cleared first; its centre at
    // contact in result.centre); instance sweeps shorter than 0.1 are not
    // made.
    static bool CastSphere(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, cdtSWEEP_RESULT* result);
    // Whether the segment hits nothing: CDTQ_FIRST_HIT is set on the filter
    // for the cast and clear afterwards; Ex fills the result.
    static bool IsSegmentClear(const m3dV& from, const m3dV& to, cdtFILTER* filter);
    static bool IsSegmentClearEx(const m3dV& from, const m3dV& to, cdtFILTER* filter, cdtRESULT* result);
    // objSCENE::FindFloor: a ray straight down from the point raised by
    // raise over maxDrop (at most 10,000); out (optional) = point, on a hit
    // its height the hit's plus lift.
    static bool FindFloor(const m3dV& point, float maxDrop, m3dV* out, float raise, float lift, cdtFILTER* filter,
                          cdtRESULT* result);
    // objSCENE::ClosestPointInSphereClear: the surface point nearest to the
    // centre within radius.
    static bool ClosestPointInSphere(const m3dV& centre, float radius, cdtFILTER* filter, cdtRESULT* result);
    // objSCENE::CollectOnSegment; from == to with a radius collects the
    // instances whose oriented boxes the sphere touches.
    static int32_t CollectOnSegment(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter,
                                    objINSTANCE** out, int32_t capacity, bool shapeTest, bool segmentCells);
    // objSCENE::CollectInBox: the instances (filter optional) whose
    // axis-aligned bounds overlap the box, at most capacity, in the
    // instance grid's order.
    static int32_t CollectInBox(const m3dBOX& box, cdtFILTER* filter, objINSTANCE** out, int32_t capacity);
    // objSCENE::MoveSphere: true at the first contact, to then the resolved
    // position.
    static bool MoveSphere(const m3dV& from, m3dV& to, float radius, cdtFILTER* filter, cdtRESULT* result);
    // out = to; after a sweep that hits, the centre on the line from-to at
    // which the sphere just touches the hit point. False without a hit.
    static bool SphereStopPoint(const m3dV& from, const m3dV& to, float radius, cdtFILTER* filter, m3dV& out);

    // Whether a point entity may stay at the position after its update
    // (false: it removes itself). The least its callers need: every
    // position is accepted.
    virtual bool TestPosition(const m3dV& position) const;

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

// The template's collision test: whether collision queries see the node of
// an instance of the template: every node of a template without collision
// shapes, else the nodes a shape stands for (by node index); never null.
bool cdtTemplateAcceptsObject(const objTEMPLATE* tpl, const m3dOBJECT* node);

// The world of the run; null until start-up creates it.
cdtWORLD* cdtGetWorld();
void cdtSetWorld(cdtWORLD* world);
