#include "engine/postproc/gsr_postproc.h"

namespace {

bool InStore(int32_t slot, gsrPP_KIND kind)
{
    return slot >= 0 && slot < gsrPOSTPROC::SLOT_COUNT && kind >= 0 && kind < gsrPP_KIND_COUNT;
}

}   // namespace

bool gsrPOSTPROC::SetEffect(int32_t slot, const gsrPP_RECORD& record)
{
    if (!InStore(slot, record.kind))
        return false;
    dsLOCK_GUARD guard(&m_lock);
    m_slots[slot].records[record.kind] = record;
    m_slots[slot].stored[record.kind] = true;
    m_dirty |= 1u << record.kind;
    return true;
}

bool gsrPOSTPROC::GetEffect(int32_t slot, gsrPP_KIND kind, gsrPP_RECORD& out)
{
    if (!InStore(slot, kind))
        return false;
    dsLOCK_GUARD guard(&m_lock);
    if (!m_slots[slot].stored[kind])
        return false;
    out = m_slots[slot].records[kind];
    return true;
}

uint32_t gsrPOSTPROC::TakeDirty()
{
    dsLOCK_GUARD guard(&m_lock);
    const uint32_t dirty = m_dirty;
    m_dirty = 0;
    return dirty;
}

uint32_t* gsrPOSTPROC::StateWord(int32_t slot, gsrPP_KIND kind)
{
    if (!InStore(slot, kind))
        return nullptr;
    if (kind == gsrPP_MOTION_BLUR)
        return &m_slots[slot].blurState;
    if (kind == gsrPP_SCOPE_DISTORT)
        return &m_slots[slot].distortState;
    return nullptr;
}

uint32_t gsrPOSTPROC::GetState(int32_t slot, gsrPP_KIND kind)
{
    dsLOCK_GUARD guard(&m_lock);
    const uint32_t* word = StateWord(slot, kind);
    return word ? *word : 0;
}

bool gsrPOSTPROC::SetState(int32_t slot, gsrPP_KIND kind, uint32_t state)
{
    dsLOCK_GUARD guard(&m_lock);
    uint32_t* word = StateWord(slot, kind);
    if (!word)
        return false;
    *word = state;
    return true;
}

bool gsrPOSTPROC::RequestStop(int32_t slot, gsrPP_KIND kind)
{
    dsLOCK_GUARD guard(&m_lock);
    uint32_t* word = StateWord(slot, kind);
    if (!word)
        return false;
    *word = (*word & ~gsrPP_RUNNING) | gsrPP_STOP;
    return true;
}

void gsrPOSTPROC::Clear()
{
    dsLOCK_GUARD guard(&m_lock);
    for (SLOT& slot : m_slots)
        slot = SLOT();
    m_dirty = 0;
}

gsrPOSTPROC& gsrGetPostProc()
{
    static gsrPOSTPROC store;
    return store;
}
