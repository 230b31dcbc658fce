// The root interface of the physics system: the operations the object
// library and the level loader call (the three query batches, the
// template-loaded notification, the progress hook), all doing nothing here.
//
// Header only, so that its callers reach physics without linking it: the
// physics system (phys_system.h) derives from it, and while one exists it is
// the global interface (physGetInterface). The kit-based system answers the
// queries; every system loads a loaded template's physics data.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_vector.h"

struct m3dOBOX;
class objINSTANCE;
class objTEMPLATE;
class cdtFILTER;
struct cdtRESULT;

class physINTERFACE;

// The storage of the global interface (one physics system at a time).
inline physINTERFACE*& physInterfaceSlot()
{
    static physINTERFACE* current = nullptr;
    return current;
}

// The current interface; null when no physics system exists.
inline physINTERFACE* physGetInterface() { return physInterfaceSlot(); }

class physINTERFACE {
public:
    physINTERFACE() { physInterfaceSlot() = this; }
    physINTERFACE(const physINTERFACE&) = delete;
    physINTERFACE& operator=(const physINTERFACE&) = delete;
    virtual ~physINTERFACE()
    {
        if (physInterfaceSlot() == this)
            physInterfaceSlot() = nullptr;
    }

    // The sphere swept along direction for length against an oriented box;
    // 1 with the first touching point in hitPoint, else 0.
    virtual int SweepSphereBox(const m3dV& start, float radius, const m3dV& direction, float length, const m3dOBOX& box,
                               m3dV& hitPoint)
    {
        (void)start, (void)radius, (void)direction, (void)length, (void)box, (void)hitPoint;
        return 0;
    }
    // The ray batch: queues a ray from start to end against the level and
    // the given instances; 1 when queued. The filter is the query's own
    // until the flush (queries change a filter's flags while they run).
    virtual int QueueRayTest(int32_t objectCount, objINSTANCE* const* objects, const m3dV& start, const m3dV& end,
                             cdtFILTER* filter, cdtRESULT* hit, int ignoreStatics)
    {
        (void)objectCount, (void)objects, (void)start, (void)end, (void)filter, (void)hit, (void)ignoreStatics;
        return 0;
    }
    virtual void FlushRayTests() {}
    // The linear-cast batch: a sphere from start to end against the level.
    virtual int QueueLinearCast(int32_t ignored0, int32_t ignored1, const m3dV& start, const m3dV& end, float radius,
                                int32_t ignored2, cdtRESULT* hit, int32_t ignored3)
    {
        (void)ignored0, (void)ignored1, (void)start, (void)end, (void)radius, (void)ignored2, (void)hit, (void)ignored3;
        return 0;
    }
    virtual void FlushLinearCasts() {}
    // The box batch: box holds minimum x, y, z and maximum x, y, z.
    virtual int QueueBoxQuery(const float* box, cdtRESULT* caller)
    {
        (void)box, (void)caller;
        return 0;
    }
    virtual void FlushBoxQueries() {}
    // Told after a template was loaded (its physics data); nothing here.
    virtual void OnTemplateLoaded(objTEMPLATE* tpl) { (void)tpl; }
    // Called between the steps of start-up and world creation; 0.
    virtual int ReportProgress() { return 0; }
};
