/*
 * Supplies the pooled memory of deferred segment queries, their submission and the reading of
 * their hits. Submit constructs a record in a slot from AllocRecord and queues it on the world;
 * deleting the record only sets the slot's free mark again. The Hit readers look at the published
 * answer, so they mean something only once IsFinished is true.
 */
#include "engine/colactor/cdt_deferred_query.h"

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_object.h"
#include "engine/col/cdt_world.h"

namespace {

// One record's storage and, after it, its free mark (1 free, 0 in use).
// The storage comes first, so a record's address is its slot's.
struct DEFERRED_SLOT {
    // Raw bytes, so making a block constructs no records; new and delete of a record do that in
    // place.
    alignas(cdtDEFERRED_QUERY) unsigned char storage[sizeof(cdtDEFERRED_QUERY)];
    uint32_t free = 1;
};

DEFERRED_SLOT* SlotOf(void* record) { return static_cast<DEFERRED_SLOT*>(record); }

}   // namespace

struct cdtDEFERRED_POOL::BLOCK {
    DEFERRED_SLOT records[cdtDEFERRED_BLOCK_RECORDS];
    BLOCK* next = nullptr;
};

cdtDEFERRED_POOL::cdtDEFERRED_POOL() : m_first(new BLOCK), m_current(m_first), m_last(m_first) {}

// Releases memory only: no destructor runs for a record still in use, and its pointer dangles
// afterwards.
cdtDEFERRED_POOL::~cdtDEFERRED_POOL()
{
    for (BLOCK* block = m_first; block;) {
        BLOCK* next = block->next;
        delete block;
        block = next;
    }
}

void* cdtDEFERRED_POOL::AllocRecord()
{
    // The wrap happens on the next request, not when the last slot is handed out. With one block
    // and the cursor at 50, the search returns to slot 0 of that same block.
    if (m_cursor >= cdtDEFERRED_BLOCK_RECORDS) {
        m_cursor = 0;
        m_current = m_current->next ? m_current->next : m_first;
    }
    DEFERRED_SLOT* candidate = &m_current->records[m_cursor];
    // Only the slot under the cursor is examined, which keeps the cost constant. The new block
    // becomes current, so slots left in the old one wait until the cycle comes round.
    if (!candidate->free) {
        BLOCK* block = new BLOCK;
        m_last->next = block;
        m_last = block;
        m_current = block;
        ++m_blocks;
        m_cursor = 0;
        candidate = &block->records[0];
    }
    candidate->free = 0;
    ++m_cursor;
    return candidate->storage;
}

void cdtDEFERRED_POOL::FreeRecord(void* record)
{
    if (record)
        SlotOf(record)->free = 1;
}

int32_t cdtDEFERRED_POOL::InUseCount() const
{
    int32_t count = 0;
    for (const BLOCK* block = m_first; block; block = block->next)
        for (const DEFERRED_SLOT& slot : block->records)
            count += slot.free ? 0 : 1;
    return count;
}

cdtDEFERRED_POOL& cdtGetDeferredPool()
{
    // Held by a pointer that is never deleted, so static destructors running at exit can still
    // return records.
    static cdtDEFERRED_POOL* pool = new cdtDEFERRED_POOL;
    return *pool;
}

void* cdtDEFERRED_QUERY::operator new(size_t size)
{
    (void)size;   // the class is final: always one record
    return cdtGetDeferredPool().AllocRecord();
}

void cdtDEFERRED_QUERY::operator delete(void* record) { cdtDEFERRED_POOL::FreeRecord(record); }

cdtDEFERRED_QUERY* cdtDEFERRED_QUERY::Submit(const cdtDEFERRED_DESC& desc)
{
    auto* record = new cdtDEFERRED_QUERY;
    cdtSEGMENT_REQUEST request;
    request.from = desc.from;
    request.to = desc.to;
    request.filter = desc.filter;
    request.count = desc.count;
    request.instances = desc.instances;
    // With no world the status stays at its initial -1, and IsFinished stays false.
    if (cdtWORLD* world = cdtGetWorld())
        record->QueueRefresh(*world, request);
    return record;
}

entENTITY* cdtDEFERRED_QUERY::HitObject(const cdtDEFERRED_QUERY* record)
{
    if (!record)
        return nullptr;
    const entHIT_INFO& hit = record->GetPublished().hit;
    if (!hit.IsUsable())
        return nullptr;
    entENTITY* entity = hit.GetEntity();
    // The dead flag is read at the time of the call, so a hit published while the entity lived
    // gives null once it is dead.
    return entity && !(entity->GetFlags() & iaFLAG_DEAD) ? entity : nullptr;
}

m3dV cdtDEFERRED_QUERY::HitPoint(const cdtDEFERRED_QUERY* record)
{
    return record ? *record->GetPublished().hit.GetPoint() : m3dV{0.0f, 0.0f, 0.0f};
}

float cdtDEFERRED_QUERY::HitDistance(const cdtDEFERRED_QUERY* record)
{
    // The large value keeps a missing record from comparing as the nearest hit.
    return record ? record->GetPublished().hit.GetDistance() : 2000000.0f;
}
