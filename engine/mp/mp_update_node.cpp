/*
 * Keeps live nodes in a doubly linked list with file-level head and tail pointers, and runs a
 * client's pass over it in two stages. The first walks the list and copies qualifying nodes, with
 * their sort value, into a local vector. The second sorts that vector and calls SendUpdate down it
 * until the byte budget runs low. While sending, gPass points at the vector, which lets the
 * destructor reach it and turns away a nested pass.
 */
#include "engine/mp/mp_update_node.h"

#include <algorithm>
#include <vector>

#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_sync_state.h"
#include "engine/os/ds_stopwatch.h"

namespace {

mpUPDATE_NODE* gFirstNode = nullptr;
mpUPDATE_NODE* gLastNode = nullptr;
int32_t gNodeCount = 0;

struct CANDIDATE {
    mpUPDATE_NODE* node;
    float order;
};
// The candidates of the pass running now; a node that dies meanwhile
// clears its entry.
std::vector<CANDIDATE>* gPass = nullptr;

}   // namespace

mpUPDATE_NODE::mpUPDATE_NODE()
{
    m_prev = gLastNode;
    if (gLastNode)
        gLastNode->m_next = this;
    else
        gFirstNode = this;
    gLastNode = this;
    ++gNodeCount;
}

mpUPDATE_NODE::~mpUPDATE_NODE()
{
    if (m_prev)
        m_prev->m_next = m_next;
    else
        gFirstNode = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    else
        gLastNode = m_prev;
    --gNodeCount;
    // A SendUpdate may destroy nodes while the serving loop walks this vector, so entries are
    // blanked, not erased: erasing would shift elements under the loop.
    if (gPass)
        for (CANDIDATE& candidate : *gPass)
            if (candidate.node == this)
                candidate.node = nullptr;
}

bool mpUPDATE_NODE::GetPosition(int32_t /*client*/, m3dV& /*position*/, float& /*extra*/) { return false; }

float mpUPDATE_NODE::GetPriority(int32_t /*client*/) { return 1.0f; }

mpSYNC_RECORD* mpUPDATE_NODE::GetSyncRecord() { return nullptr; }

bool mpUPDATE_NODE::IsActive() const { return true; }

dsSTRING mpUPDATE_NODE::GetName() const { return dsSTRING("unknown"); }

void mpUPDATE_NODE::SetUserFlag(bool /*on*/) {}

mpUPDATE_NODE* mpUPDATE_NODE::GetFirst() { return gFirstNode; }

int32_t mpUPDATE_NODE::GetCount() { return gNodeCount; }

bool mpIsNodeScheduled(mpUPDATE_NODE& node)
{
    if (!node.GetInterface() || !node.IsActive())
        return false;
    const mpSYNC_RECORD* record = node.GetSyncRecord();
    if (!record || record->netId == mpENTITY_ID_NONE)
        return false;
    return !record->state || (record->state->GetStateBits() & (mpSYNC_JUST_CREATED | mpSYNC_TERM_CALLED)) == 0;
}

int32_t mpSendNodeUpdates(int32_t client, uint32_t budgetBytes, uint32_t nowMs)
{
    // Passes do not nest: a node that starts one from its SendUpdate gets
    // nothing.
    if (gPass)
        return 0;
    std::vector<CANDIDATE> candidates;
    for (mpUPDATE_NODE* node = gFirstNode; node; node = node->GetNext()) {
        if (!mpIsNodeScheduled(*node))
            continue;
        const float priority = node->GetPriority(client);
        if (priority < 0.0f)
            continue;
        const uint32_t age = nowMs - node->GetLastSendTime();
        // Priority 2 at an age of 500 ms gives 1.0 and goes ahead of priority 1 at 900 ms, which
        // gives 0.9.
        candidates.push_back({node, priority * float(age) * 0.001f});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CANDIDATE& a, const CANDIDATE& b) { return a.order > b.order; });

    gPass = &candidates;
    const mpDISPATCHER& dispatcher = mpDISPATCHER::Instance();
    const uint64_t start = dispatcher.GetSentBytes();
    int32_t served = 0;
    for (const CANDIDATE& candidate : candidates) {
        const uint64_t spent = dispatcher.GetSentBytes() - start;
        // The first test keeps the unsigned subtraction from wrapping. With a budget of 200, 149
        // bytes spent leave 51 and the pass goes on; 150 leave 50 and it stops.
        if (spent >= budgetBytes || budgetBytes - spent <= mpUPDATE_MIN_BUDGET)
            break;
        if (!candidate.node)
            continue;
        // Stamped before the send, because the node may be destroyed inside its own SendUpdate.
        candidate.node->SetLastSendTime(nowMs);
        candidate.node->SendUpdate(client);
        ++served;
    }
    gPass = nullptr;
    return served;
}

int32_t mpSendNodeUpdates(int32_t client) { return mpSendNodeUpdates(client, UINT32_MAX, dsGetTimeMs()); }
