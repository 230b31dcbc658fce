#include "engine/col/cdt_world.h"

#include "engine/col/cdt_result.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/os/os_stand_in.h"

// Read by any thread that queues deferred work; set once during start-up.
static std::atomic<cdtWORLD*> g_world{nullptr};

cdtWORLD* cdtGetWorld() { return g_world.load(std::memory_order_acquire); }
void cdtSetWorld(cdtWORLD* world) { g_world.store(world, std::memory_order_release); }

bool cdtCastSegment(const m3dV& start, const m3dV& end, cdtFILTER* filter, cdtRESULT* result)
{
    return cdtWORLD::CastSegment(start, end, filter, result, 0, 0) != 0;
}

TVX_STAND_IN("cdtSweepSphere", "the swept-sphere query: the segment query, the radius left out");
bool cdtSweepSphere(const m3dV& start, const m3dV& end, float radius, cdtFILTER* filter, cdtRESULT* result)
{
    (void)radius;
    return cdtCastSegment(start, end, filter, result);
}

bool cdtTemplateAcceptsObject(const objTEMPLATE* tpl, const m3dOBJECT* node)
{
    if (!node)
        return false;
    // Without exact shapes every node is seen; with them only the nodes
    // that have one.
    if (!tpl || tpl->shapes.IsEmpty())
        return true;
    for (const cdtTPL_SHAPE* shape : tpl->shapes)
        if (shape && shape->GetNodeIndex() == node->nodeIndex)
            return true;
    return false;
}
