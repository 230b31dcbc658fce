#include "engine/mp/mp_update_node.h"

namespace {

mpUPDATE_NODE* gFirstNode = nullptr;
mpUPDATE_NODE* gLastNode = nullptr;
int32_t gNodeCount = 0;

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
}

float mpUPDATE_NODE::GetPriority(int32_t /*client*/) { return 1.0f; }

mpUPDATE_NODE* mpUPDATE_NODE::GetFirst() { return gFirstNode; }

int32_t mpUPDATE_NODE::GetCount() { return gNodeCount; }

int32_t mpSendNodeUpdates(int32_t client)
{
    int32_t sent = 0;
    for (mpUPDATE_NODE* node = gFirstNode; node;) {
        mpUPDATE_NODE* next = node->GetNext();
        if (node->GetInterface()) {
            node->SendUpdate(client);
            ++sent;
        }
        node = next;
    }
    return sent;
}
