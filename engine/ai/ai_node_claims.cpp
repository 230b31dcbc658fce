/*
 * Decides who may hold a navigation node and records it in the owner id of the node's shape. The
 * tests look at a simple node directly and at a compound node through its members, and occupying
 * relies on the same held test before and after the claim.
 */
#include "engine/ai/ai_node_claims.h"

#include "engine/ai/ai_nav_agent.h"
#include "engine/ai/ai_unit.h"
#include "engine/nav/nav_link.h"
#include "engine/nav/nav_node.h"
#include "engine/nav/nav_shape.h"

namespace {

// A simple node usable under the flags and free or held by the id.
bool FreeFor(const navNODE& node, int32_t id, uint32_t flags)
{
    const int32_t owner = node.GetShape()->GetOwnerId();
    return node.IsUsable(flags) && (owner == -1 || owner == id);
}

}   // namespace

int32_t aiNodeClaimId(const aiUNIT& unit) { return unit.navAgent ? unit.navAgent->ownerId : -1; }

bool aiMayOccupyNode(const navNODE& node, int32_t id, uint32_t flags)
{
    // For a compound node this tests the node itself; its members are tested one by one below.
    if (!navIsNodeReachable(node) || !node.IsUsable(flags))
        return false;
    if (!node.IsCompound())
        return FreeFor(node, id, flags);
    return node.AnyMemberPasses([id, flags](const navNODE& member) { return FreeFor(member, id, flags); });
}

bool aiNodeHeldBy(const navNODE& node, int32_t id)
{
    // A free shape reports owner -1, so without this test the id -1 would seem to hold every free
    // node.
    if (id < 0)
        return false;
    const auto held = [id](const navNODE& n) { return n.GetShape()->GetOwnerId() == id; };
    return node.IsCompound() ? node.AnyMemberPasses(held) : held(node);
}

bool aiOccupyNode(int32_t node, int32_t id)
{
    navNODE* record = navGetNodeById(node);
    if (!record || id < 0 || aiNodeHeldBy(*record, id))
        return false;
    record->ClaimFor(id);
    // Reading the owner back shows whether the claim took effect.
    return aiNodeHeldBy(*record, id);
}

void aiReleaseNode(int32_t node, int32_t id)
{
    if (navNODE* record = navGetNodeById(node); record && id >= 0)
        record->ReleaseFrom(id);
}
