// Record packing: 1,000 sync records (a network entity id, a string id,
// three floats, two ints and a bool) written and read field by field under
// their keys, in one structure per record, through the packer registry;
// beside a plain memcpy of the same records as C structs, the floor of what
// moving them can cost. The ratio says what keys, packers and bits cost.
// The same records through a record plan (their fields resolved once, all
// 1,000 in one call), and the same for 1,000 event-domain events of one increment (the sender's
// own, the shortest form) beside a memcpy of their fields as a C struct.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_pack_plan.h"
#include "engine/mp/mp_packer_registry.h"

namespace {

// Builds fixed sets of records and events once, then times moving them through bit streams and
// through memcpy. Keys() sets up the runtime and the packer registry, and the packing benchmarks
// reach it before they touch a stream. WriteAll(), the field-by-field reader and MakePlan()
// describe one layout in the same field order, so a change to one must be made in all three. The
// unpacking benchmarks fill their stream once before the loop and time reading only. Rates count
// records or events, which makes the rows comparable.
constexpr int kRecords = 1000;

// The in-memory form of a record. The memcpy row copies it whole, padding included, while the
// packers handle its members one at a time.
struct SYNC_RECORD {
    int32_t netId;
    dsSTRID name;
    float x, y, z;
    int32_t health;
    int32_t ammo;
    bool alive;
};

// One key for the structure and one for each keyed field. netId has none, because the entity id is
// written by its own function, without a key.
struct KEYS {
    dsSTRID record = mp::PackerKey("BENCH_SYNC_REC", "mp_record_pack_bench");
    dsSTRID name = mp::PackerKey("BENCH_SYNC_REC::name", "mp_record_pack_bench");
    dsSTRID x = mp::PackerKey("BENCH_SYNC_REC::x", "mp_record_pack_bench");
    dsSTRID y = mp::PackerKey("BENCH_SYNC_REC::y", "mp_record_pack_bench");
    dsSTRID z = mp::PackerKey("BENCH_SYNC_REC::z", "mp_record_pack_bench");
    dsSTRID health = mp::PackerKey("BENCH_SYNC_REC::health", "mp_record_pack_bench");
    dsSTRID ammo = mp::PackerKey("BENCH_SYNC_REC::ammo", "mp_record_pack_bench");
    dsSTRID alive = mp::PackerKey("BENCH_SYNC_REC::alive", "mp_record_pack_bench");
};

const KEYS& Keys()
{
    static const KEYS keys = [] {
        // The member initialisers of KEYS call PackerKey, so the runtime and the registry are
        // initialised before the KEYS object is made.
        dsDataRuntimeInit();
        mp::PACKER_REGISTRY::Instance().Init();
        return KEYS();
    }();
    return keys;
}

const std::vector<SYNC_RECORD>& Records()
{
    static const std::vector<SYNC_RECORD> records = [] {
        const dsSTRID names[4] = {dsSTRID("crate"), dsSTRID("walker"), dsSTRID("lamp"), dsSTRID("barrel")};
        std::vector<SYNC_RECORD> made(kRecords);
        // Values vary by index so that fields do not all repeat. Record 5 gets netId 65541 (65536
        // + 5), "walker", the position 5, 2.5, -5, health 95, ammo 5 and alive true. The index
        // stays below 65536, so it never touches the bit set above it. Health runs from 1 to 100,
        // ammo from 0 to 29, and every seventh record, starting with the first, is not alive.
        for (int i = 0; i < kRecords; ++i)
            made[size_t(i)] = SYNC_RECORD{(1 << 16) | i, names[i % 4],  float(i), float(i) * 0.5f,
                                          -float(i),     100 - i % 100, i % 30,   i % 7 != 0};
        return made;
    }();
    return records;
}

// Appends the records to the stream one after another, each between a begin and an end call under
// the same structure key. It does not reset the stream; the caller does that.
void WriteAll(ds::BIT_STREAM& out, const KEYS& k, const std::vector<SYNC_RECORD>& records)
{
    using mp::PACKER_REGISTRY;
    for (const SYNC_RECORD& r : records) {
        PACKER_REGISTRY::BeginWriteStruct(k.record, out);
        mpWriteEntityId(out, r.netId);
        PACKER_REGISTRY::PackStrId(k.name, out, r.name);
        mpPackFloatField(r.x, out, k.x);
        mpPackFloatField(r.y, out, k.y);
        mpPackFloatField(r.z, out, k.z);
        PACKER_REGISTRY::PackIntField(k.health, out, r.health);
        PACKER_REGISTRY::PackIntField(k.ammo, out, r.ammo);
        PACKER_REGISTRY::PackBoolField(k.alive, out, r.alive);
        PACKER_REGISTRY::EndWriteStruct(k.record, out);
    }
}

void BM_RecordPack(benchmark::State& state)
{
    const KEYS& k = Keys();
    const std::vector<SYNC_RECORD>& records = Records();
    ds::BIT_STREAM out(64 * 1024);
    for (auto _ : state) {
        // Resets the stream for each pass, so that a pass writes the 1,000 records afresh and does
        // not add to those of the pass before.
        out.ResetForWrite(64 * 1024);
        WriteAll(out, k, records);
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordPack);

// Reads back what WriteAll() wrote. The calls must mirror it in order and in keys, since a reader
// that skipped or swapped a field would take the following bits for the wrong one.
void BM_RecordUnpack(benchmark::State& state)
{
    using mp::PACKER_REGISTRY;
    const KEYS& k = Keys();
    const std::vector<SYNC_RECORD>& records = Records();
    ds::BIT_STREAM out(64 * 1024);
    WriteAll(out, k, records);
    std::vector<SYNC_RECORD> back(kRecords);
    for (auto _ : state) {
        // A new reader over the same bytes starts each pass at the first record. Its construction
        // is part of the timed work, once per 1,000 records.
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        for (SYNC_RECORD& r : back) {
            PACKER_REGISTRY::BeginReadStruct(k.record, in);
            mpReadEntityId(in, r.netId);
            PACKER_REGISTRY::UnpackStrId(k.name, in, r.name);
            mpUnpackFloatField(in, k.x, r.x);
            mpUnpackFloatField(in, k.y, r.y);
            mpUnpackFloatField(in, k.z, r.z);
            PACKER_REGISTRY::UnpackIntField(k.health, in, r.health);
            PACKER_REGISTRY::UnpackIntField(k.ammo, in, r.ammo);
            PACKER_REGISTRY::UnpackBoolField(k.alive, in, r.alive);
            PACKER_REGISTRY::EndReadStruct(k.record, in);
        }
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordUnpack);

// This and the next function adapt the entity id calls to the plan's callback form, which takes
// the stream and the whole record.
void PlanWriteEntityId(ds::BIT_STREAM& s, const SYNC_RECORD& r) { mpWriteEntityId(s, r.netId); }
bool PlanReadEntityId(ds::BIT_STREAM& s, SYNC_RECORD& r) { return mpReadEntityId(s, r.netId); }

// Describes the record for the plan in the order WriteAll() uses. The entity id has no key, so it
// goes in as a pair of write and read callbacks ahead of the keyed fields.
mp::PACK_PLAN<SYNC_RECORD> MakePlan(const KEYS& k)
{
    mp::PACK_PLAN<SYNC_RECORD> plan(k.record);
    plan.Bits(&PlanWriteEntityId, &PlanReadEntityId)
        .Field(&SYNC_RECORD::name, k.name)
        .Field(&SYNC_RECORD::x, k.x)
        .Field(&SYNC_RECORD::y, k.y)
        .Field(&SYNC_RECORD::z, k.z)
        .Field(&SYNC_RECORD::health, k.health)
        .Field(&SYNC_RECORD::ammo, k.ammo)
        .Field(&SYNC_RECORD::alive, k.alive);
    return plan;
}

void BM_RecordPackPlan(benchmark::State& state)
{
    const KEYS& k = Keys();
    const std::vector<SYNC_RECORD>& records = Records();
    // Made before the loop, so the cost of building the plan is not in the measured time.
    mp::PACK_PLAN<SYNC_RECORD> plan = MakePlan(k);
    ds::BIT_STREAM out(64 * 1024);
    for (auto _ : state) {
        out.ResetForWrite(64 * 1024);
        plan.WriteAll(out, records.data(), records.size());
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordPackPlan);

void BM_RecordUnpackPlan(benchmark::State& state)
{
    const KEYS& k = Keys();
    const std::vector<SYNC_RECORD>& records = Records();
    mp::PACK_PLAN<SYNC_RECORD> plan = MakePlan(k);
    ds::BIT_STREAM out(64 * 1024);
    plan.WriteAll(out, records.data(), records.size());
    std::vector<SYNC_RECORD> back(kRecords);
    for (auto _ : state) {
        ds::BIT_STREAM in(out.GetData(), out.GetByteSize());
        // The destination already has its full 1,000 elements, as ReadAll gets only a pointer and
        // a count. Using the result keeps the compiler from treating it as unneeded.
        benchmark::DoNotOptimize(plan.ReadAll(in, back.data(), back.size()));
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordUnpackPlan);

// The floor: the same records as C structs, copied out and back in.
void BM_RecordMemcpy(benchmark::State& state)
{
    const std::vector<SYNC_RECORD>& records = Records();
    std::vector<uint8_t> wire(sizeof(SYNC_RECORD) * kRecords);
    for (auto _ : state) {
        // One copy per pass, from the structs to the byte buffer. The two calls after it make the
        // compiler assume the buffer is read, so it cannot drop the copy.
        std::memcpy(wire.data(), records.data(), wire.size());
        benchmark::DoNotOptimize(wire.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordMemcpy);

// An event's fields as a C struct: listener, id, the data's type and word,
// sender and the 32 increments.
struct DOMAIN_EVENT_FIELDS {
    int32_t listenerId;
    const char* id;
    // The event's data value is flattened to a type pointer and one word, so copying it moves
    // plain bytes and follows no pointer.
    const void* dataType;
    uintptr_t dataWord;
    int32_t sender;
    uint16_t increments[kDomainEventClients];
};

const std::vector<DOMAIN_EVENT>& DomainEvents()
{
    static const std::vector<DOMAIN_EVENT> events = [] {
        (void)Keys();
        // Runs after Keys(), which is called just above for its set-up alone and its result
        // discarded.
        mpRegisterEventDomainRecords();
        std::vector<DOMAIN_EVENT> made(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            DOMAIN_EVENT& e = made[size_t(i)];
            // Event 37 gets listener 1, data 37 and sender 5, and its increments[5] becomes 1. The
            // sender is also the index into the increments, so it must stay below
            // kDomainEventClients.
            e.listenerId = i % 4;
            e.id = mpEventDomainIds().msgEvent;
            e.data = dsDATA(i);
            e.sender = i % 32;
            e.increments[e.sender] = 1;
        }
        return made;
    }();
    return events;
}

void BM_DomainEventPack(benchmark::State& state)
{
    const std::vector<DOMAIN_EVENT>& events = DomainEvents();
    ds::BIT_STREAM out(64 * 1024);
    for (auto _ : state) {
        out.ResetForWrite(64 * 1024);
        for (const DOMAIN_EVENT& e : events)
            e.Write(out);
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DomainEventPack);

// Flattens the events into plain structs before the timing, so the loop measures the copy alone.
void BM_DomainEventMemcpy(benchmark::State& state)
{
    const std::vector<DOMAIN_EVENT>& events = DomainEvents();
    std::vector<DOMAIN_EVENT_FIELDS> fields(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const DOMAIN_EVENT& e = events[size_t(i)];
        DOMAIN_EVENT_FIELDS& f = fields[size_t(i)];
        f = DOMAIN_EVENT_FIELDS{e.listenerId, e.id.GetStr(), e.data.GetType(), e.data.PlainWord(), e.sender, {}};
        // The braces above leave the increments zeroed; this fills them. sizeof takes the whole
        // array here, because increments is an array member and not a pointer.
        std::memcpy(f.increments, e.increments, sizeof f.increments);
    }
    std::vector<uint8_t> wire(sizeof(DOMAIN_EVENT_FIELDS) * kRecords);
    for (auto _ : state) {
        std::memcpy(wire.data(), fields.data(), wire.size());
        benchmark::DoNotOptimize(wire.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DomainEventMemcpy);

}   // namespace
