#include "engine/col/cdt_world.h"

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_tpl_shape.h"
#include "engine/os/os_stand_in.h"

// Read by any thread that queues deferred work; set once during start-up.
static std::atomic<cdtWORLD*> g_world{nullptr};

cdtWORLD* cdtGetWorld() { return g_world.load(std::memory_order_acquire); }
void cdtSetWorld(cdtWORLD* world) { g_world.store(world, std::memory_order_release); }

TVX_STAND_IN("cdtWORLD::TestPosition", "refuses the positions a point entity may not stay at");
bool cdtWORLD::TestPosition(const m3dV& position) const
{
    (void)position;
    return true;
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
