#include "engine/ds/ds_event_index.h"

#include "engine/ds/ds_event.h"

namespace {

// The index kept in `kept` when it was taken in the current manager;
// otherwise `lookUp`'s answer, kept when found.
template <class LOOK_UP>
int32_t KeptIndex(std::atomic<uint64_t>& kept, LOOK_UP lookUp)
{
    const uint32_t generation = dsEventGeneration();
    if (generation == 0)
        return -1;
    const uint64_t k = kept.load(std::memory_order_relaxed);
    if (static_cast<uint32_t>(k >> 32) == generation)
        return static_cast<int32_t>(static_cast<uint32_t>(k));
    const int32_t index = lookUp();
    if (index >= 0)
        kept.store(uint64_t{generation} << 32 | static_cast<uint32_t>(index), std::memory_order_relaxed);
    return index;
}

}   // namespace

int32_t dsEVENT_INDEX::Get() const
{
    return KeptIndex(m_kept, [this] { return dsEVENT_MGR::RegisterEventByText(m_name); });
}

int32_t dsVAR_INDEX::Get() const
{
    return KeptIndex(m_kept, [this] { return dsEVENT_MGR::RegisterVarByText(m_name, m_changeEvent); });
}
