#include "engine/fsm/fsm_event_id.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/fsm/fsm_event_map.h"

namespace {

using RECORD = fsmEVENT_RECORD;

// An open hash of records by the address of their name, at most half full.
// Each slot keeps the name's address beside the record, so that a probe
// compares without reaching the record. Readers probe it without a lock, so
// a table once published is never changed but by filling a free slot
// (the record first, then the address that publishes it), and never freed
// (the registry keeps every table it made: the doubling keeps them to the
// size of the last).
struct TABLE {
    struct SLOT {
        std::atomic<const char*> name{nullptr};
        std::atomic<const RECORD*> record{nullptr};
    };

    explicit TABLE(int tableBits) : bits(tableBits), slots(new SLOT[size_t(1) << tableBits]) {}

    size_t Size() const { return size_t(1) << bits; }
    size_t Home(const char* name) const
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    }
    const RECORD* Find(dsSTRID id) const
    {
        const char* name = id.GetStr();
        const size_t mask = Size() - 1;
        for (size_t i = Home(name);; i = (i + 1) & mask) {
            const char* at = slots[i].name.load(std::memory_order_acquire);
            if (at == name)
                return slots[i].record.load(std::memory_order_relaxed);
            if (!at)
                return nullptr;
        }
    }
    void Place(const RECORD* record)
    {
        const char* name = record->id.GetStr();
        const size_t mask = Size() - 1;
        size_t i = Home(name);
        while (slots[i].name.load(std::memory_order_relaxed))
            i = (i + 1) & mask;
        slots[i].record.store(record, std::memory_order_relaxed);
        slots[i].name.store(name, std::memory_order_release);
    }

    const int bits;
    const std::unique_ptr<SLOT[]> slots;
};

class REGISTRY {
public:
    REGISTRY() { m_current.store(m_tables.emplace_back(std::make_unique<TABLE>(9)).get()); }

    const RECORD* Intern(dsSTRID id)
    {
        if (const RECORD* found = m_current.load(std::memory_order_acquire)->Find(id))
            return found;
        return Add(id);
    }

    // Intern's lock-taking half, kept out of its common path.
    [[gnu::noinline]] const RECORD* Add(dsSTRID id)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        TABLE* table = m_current.load(std::memory_order_relaxed);
        if (const RECORD* found = table->Find(id))
            return found;
        if ((m_records.size() + 1) * 2 > table->Size()) {
            auto grown = std::make_unique<TABLE>(table->bits + 1);
            for (const RECORD& record : m_records)
                grown->Place(&record);
            table = m_tables.emplace_back(std::move(grown)).get();
            m_current.store(table, std::memory_order_release);
        }
        const RECORD* record = &m_records.emplace_back(id);
        table->Place(record);
        return record;
    }

    // Answers the number; `grew` tells whether the place count doubled.
    uint32_t TakeNumber(const RECORD& record, bool& grew)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        grew = false;
        uint32_t number = record.number.load(std::memory_order_relaxed);
        if (number == fsmEVENT_ID::NO_NUMBER) {
            number = m_numbers++;
            // The first place is that of no number.
            uint32_t places = gFsmEventPlaceCount.load(std::memory_order_relaxed);
            while (number + 1 >= places) {
                places *= 2;
                grew = true;
            }
            gFsmEventPlaceCount.store(places, std::memory_order_relaxed);
            record.placeOffset.store((number + 1) * fsmEVENT_PLACE_SIZE, std::memory_order_relaxed);
            record.number.store(number, std::memory_order_relaxed);
        }
        return number;
    }

    uint32_t NumberCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_numbers;
    }

private:
    std::mutex m_lock;
    std::atomic<TABLE*> m_current{nullptr};
    std::vector<std::unique_ptr<TABLE>> m_tables;
    std::deque<RECORD> m_records;   // a deque: records never move
    uint32_t m_numbers = 0;
};

// Made on first use and never destroyed: ids outlive static destructors.
REGISTRY& Registry()
{
    static REGISTRY* const registry = new REGISTRY();
    return *registry;
}

}   // namespace

fsmEVENT_ID::fsmEVENT_ID(dsSTRID id) : m_record(id.IsValid() ? Registry().Intern(id) : &gFsmNullEventRecord) {}

uint32_t fsmEVENT_ID::TakeNumber() const
{
    if (m_record == &gFsmNullEventRecord)
        return NO_NUMBER;
    const uint32_t number = Number();
    if (number != NO_NUMBER)
        return number;
    bool grew = false;
    const uint32_t taken = Registry().TakeNumber(*m_record, grew);
    // Outside the registry's lock: the kept tables are now too short.
    if (grew)
        fsmEventPlacesGrew();
    return taken;
}

uint32_t fsmEventNumberCount() { return Registry().NumberCount(); }

constinit std::atomic<uint32_t> gFsmEventPlaceCount{64};
