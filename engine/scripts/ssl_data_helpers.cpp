/*
 * Lookup and storage helpers for script code: string access, sorted int arrays and the table of
 * running-script slots. Both sorted-array functions rest on one lower-bound search, so they need
 * ascending input, and insertion keeps it ascending. In the slot table, Take and Free work on a
 * free list threaded through the slots by id, and pages are added only when that list is empty.
 * Get turns an id into its slot.
 */
#include "engine/scripts/ssl_data_helpers.h"

#include <new>

dsSTRING sslLowerCopy(const dsSTRING& text)
{
    dsSTRING copy(text.CStr(), text.Length());
    copy.MakeLower();
    return copy;
}

char sslCharAt(const dsSTRING& text, int index)
{
    if (index < 0 || index >= text.Length())
        return 0;
    return text[index];
}

namespace {

// First index whose value is not below `value`.
int32_t LowerBound(const dsVECTOR<int32_t>& values, int32_t value)
{
    // The answer stays within low..high. For 5 in {2, 5, 5, 9} high drops to 2, then 1, then low
    // rises to 1: the first 5. A value above all entries gives Count(), so callers check the index
    // before reading.
    int32_t low = 0;
    int32_t high = values.Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (values[middle] < value)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}   // namespace

int32_t sslSortedIntSearch(const dsVECTOR<int32_t>& values, int32_t value)
{
    const int32_t at = LowerBound(values, value);
    return at < values.Count() && values[at] == value ? at : -1;
}

int32_t sslSortedIntInsert(dsVECTOR<int32_t>& values, int32_t value, int mode)
{
    const int32_t at = LowerBound(values, value);
    if (at >= values.Count() || values[at] != value) {
        values.Insert(at, value);
        return at;
    }
    switch (mode) {
    case sslINSERT_OVERWRITE: values[at] = value; return at;
    case sslINSERT_KEEP: return at;
    case sslINSERT_DUPLICATE: values.Insert(at, value); return at;
    default: return -1;
    }
}

// --- sslSCRIPT_SLOTS -------------------------------------------------------------

bool sslSCRIPT_SLOTS::AddPage()
{
    if (m_pageCount >= kMaxPages)
        return false;
    // Each page is its own array and does not move when others are added, so a SLOT pointer holds
    // until FreePages.
    SLOT* page = new SLOT[kPageSize];
    const int32_t first = m_pageCount * kPageSize;
    // Chains the new ids in ascending order: on the second page first is 512, so slot 0 links to
    // 513, and the last slot, id 1023, takes the old head.
    for (int32_t i = 0; i < kPageSize - 1; ++i)
        page[i].nextFree = first + i + 1;
    page[kPageSize - 1].nextFree = m_freeHead;
    m_pages[m_pageCount++] = page;
    m_freeHead = first;
    return true;
}

int32_t sslSCRIPT_SLOTS::Take()
{
    if (m_freeHead < 0 && !AddPage())
        return -1;
    const int32_t id = m_freeHead;
    SLOT* slot = Get(id);
    m_freeHead = slot->nextFree;
    slot->nextFree = -1;
    slot->name = dsSTRING();
    slot->file = dsSTRING();
    slot->text = dsSTRING();
    slot->instance = nullptr;
    // Counts from 1 and is not restarted by FreePages, so a reused id gets a new serial. The 0 of
    // a fresh message matches no taken slot until the 32-bit counter wraps.
    slot->serial = ++m_nextSerial;
    slot->terminating = false;
    return id;
}

void sslSCRIPT_SLOTS::Free(int32_t id)
{
    SLOT* slot = Get(id);
    if (!slot)
        return;
    slot->name = dsSTRING();
    slot->file = dsSTRING();
    slot->text = dsSTRING();
    slot->instance = nullptr;
    slot->terminating = false;
    // The serial is left as it was; the next Take of this id replaces it.
    slot->nextFree = m_freeHead;
    m_freeHead = id;
}

sslSCRIPT_SLOTS::SLOT* sslSCRIPT_SLOTS::Get(int32_t id)
{
    if (id < 0 || id >= m_pageCount * kPageSize)
        return nullptr;
    // Id 1000 is slot 488 of page 1.
    return &m_pages[id / kPageSize][id % kPageSize];
}

const sslSCRIPT_SLOTS::SLOT* sslSCRIPT_SLOTS::Get(int32_t id) const
{
    return const_cast<sslSCRIPT_SLOTS*>(this)->Get(id);
}

void sslSCRIPT_SLOTS::FreePages()
{
    for (int32_t p = 0; p < m_pageCount; ++p) {
        delete[] m_pages[p];
        m_pages[p] = nullptr;
    }
    m_pageCount = 0;
    m_freeHead = -1;
}

sslSCRIPT_MSG sslInitScriptMsg()
{
    // The braces zero the whole record, including header fields not set below.
    sslSCRIPT_MSG record{};
    record.header.tag = iaMSG_DATA_TAG;
    record.header.size = static_cast<uint16_t>(sizeof(sslSCRIPT_MSG));
    record.id = -1;
    record.serial = 0;
    return record;
}
