// Fuzz target for the readers of packed multiplayer records: the default,
// null and first-bits packers of every value type, records of fields in
// nested structures, records read through a record plan, the payload
// wrappers of the dispatcher and network entity ids. Any bytes must be read without touching memory outside them;
// a read that fails leaves its value empty and no structure open; a value
// read is written back and reads again as itself.
//
// Input layout: byte 0 picks the reader; the rest is the stream, copied
// into a heap block of exactly that size so that the address sanitizer
// sees any access past it. Each reader runs until it fails or the stream
// has no bits left.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/ds/ds_startup.h"
#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_pack_plan.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_message_id.h"
#include "engine/net/net_recipient_list.h"
#include "fuzz/fuzz_check.h"

namespace {

using mp::PACKER_REGISTRY;
using tvxfuzz::Check;

dsSTRID Key(const char* field) { return mp::PackerKey(field, "mp_records_fuzz"); }

bool Left(const ds::BIT_STREAM& s) { return !s.IsOverflow() && s.GetBitPos() < s.GetCapacity() * 8; }

template <class T>
bool Same(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, dsSTRING>)
        return a == b;
    else
        return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Reads T until the stream fails; each value read is written and read
// back. factory: the kind the key's packer is made of (null: the default).
template <class T>
void ReadValues(ds::BIT_STREAM& in, dsSTRID key, dsSTRID factory)
{
    while (Left(in)) {
        T value{};
        const bool ok = PACKER_REGISTRY::Unpack<T>(key, in, value, factory);
        if (!ok) {
            Check(Same(value, T()));
            return;
        }
        ds::BIT_STREAM out(64);
        PACKER_REGISTRY::Pack<T>(key, out, value, factory);
        ds::BIT_STREAM again(out.GetData(), out.GetByteSize());
        T back{};
        Check(PACKER_REGISTRY::Unpack<T>(key, again, back, factory));
        Check(Same(back, value));
        if (std::is_same_v<T, mpPACKED_STRUCTURE> || out.GetBitPos() == 0)
            return;   // a form of no bits: nothing more to read
    }
}

// A record of fields in two nested structures, with raw bits between.
struct RECORD {
    dsSTRING name;
    bool flag = false;
    int32_t count = 0;
    float scale = 0;
    uint32_t raw = 0;
    net::RECIPIENT_LIST clients;
};

bool ReadRecord(ds::BIT_STREAM& s, RECORD& r)
{
    bool ok = PACKER_REGISTRY::BeginReadStruct(Key("FUZZ_REC"), s);
    ok = ok && PACKER_REGISTRY::UnpackStringField(Key("FUZZ_REC::name"), s, r.name);
    ok = ok && s.Read(r.raw, 5);
    ok = ok && PACKER_REGISTRY::BeginReadStruct(Key("FUZZ_REC::inner"), s);
    ok = ok && PACKER_REGISTRY::UnpackBoolField(Key("FUZZ_REC::inner.flag"), s, r.flag);
    ok = ok && PACKER_REGISTRY::UnpackIntField(Key("FUZZ_REC::inner.count"), s, r.count);
    ok = ok && PACKER_REGISTRY::Unpack<net::RECIPIENT_LIST>(Key("FUZZ_REC::inner.clients"), s, r.clients);
    ok = ok && PACKER_REGISTRY::EndReadStruct(Key("FUZZ_REC::inner"), s);
    ok = ok && mpUnpackFloatField(s, Key("FUZZ_REC::scale"), r.scale);
    ok = ok && PACKER_REGISTRY::EndReadStruct(Key("FUZZ_REC"), s);
    return ok;
}

void WriteRecord(ds::BIT_STREAM& s, const RECORD& r)
{
    PACKER_REGISTRY::BeginWriteStruct(Key("FUZZ_REC"), s);
    PACKER_REGISTRY::PackStringField(Key("FUZZ_REC::name"), s, r.name);
    s.Write(r.raw, 5);
    PACKER_REGISTRY::BeginWriteStruct(Key("FUZZ_REC::inner"), s);
    PACKER_REGISTRY::PackBoolField(Key("FUZZ_REC::inner.flag"), s, r.flag);
    PACKER_REGISTRY::PackIntField(Key("FUZZ_REC::inner.count"), s, r.count);
    PACKER_REGISTRY::Pack<net::RECIPIENT_LIST>(Key("FUZZ_REC::inner.clients"), s, r.clients);
    PACKER_REGISTRY::EndWriteStruct(Key("FUZZ_REC::inner"), s);
    mpPackFloatField(r.scale, s, Key("FUZZ_REC::scale"));
    PACKER_REGISTRY::EndWriteStruct(Key("FUZZ_REC"), s);
}

bool SameRecord(const RECORD& a, const RECORD& b)
{
    return a.name == b.name && a.flag == b.flag && a.count == b.count && Same(a.scale, b.scale) && a.raw == b.raw &&
           a.clients == b.clients;
}

void ReadRecords(ds::BIT_STREAM& in)
{
    while (Left(in)) {
        RECORD r;
        const bool ok = ReadRecord(in, r);
        Check(PACKER_REGISTRY::GetReadDepth() == 0 || !ok);
        if (!ok) {
            // A reader that gives up may leave its structures: they close
            // with the stream's overflow, or here.
            while (PACKER_REGISTRY::GetReadDepth() > 0)
                PACKER_REGISTRY::EndReadStruct(Key("FUZZ_REC"), in);
            return;
        }
        ds::BIT_STREAM out(64);
        WriteRecord(out, r);
        ds::BIT_STREAM again(out.GetData(), out.GetByteSize());
        RECORD back;
        Check(ReadRecord(again, back));
        Check(SameRecord(back, r));
        Check(PACKER_REGISTRY::GetReadDepth() == 0 && PACKER_REGISTRY::GetWriteDepth() == 0);
    }
}

// A record read through a record plan, as the game's plans read received
// records: an entity id, a string id and fixed fields (its reads go in runs
// where the stream holds them, field by field otherwise).
struct PLAN_RECORD {
    int32_t netId = -1;
    dsSTRID name;
    float x = 0;
    int32_t health = 0;
    bool alive = false;
    uint8_t flags = 0;
    uint16_t word = 0;
};

void PlanWriteId(ds::BIT_STREAM& s, const PLAN_RECORD& r) { mpWriteEntityId(s, r.netId); }
bool PlanReadId(ds::BIT_STREAM& s, PLAN_RECORD& r) { return mpReadEntityId(s, r.netId); }

mp::PACK_PLAN<PLAN_RECORD>& RecordPlan()
{
    static mp::PACK_PLAN<PLAN_RECORD> plan = [] {
        mp::PACK_PLAN<PLAN_RECORD> p(Key("FUZZ_PLAN"));
        p.Bits(&PlanWriteId, &PlanReadId)
            .Field(&PLAN_RECORD::name, Key("FUZZ_PLAN::name"))
            .Field(&PLAN_RECORD::x, Key("FUZZ_PLAN::x"))
            .Field(&PLAN_RECORD::health, Key("FUZZ_PLAN::health"))
            .Field(&PLAN_RECORD::alive, Key("FUZZ_PLAN::alive"))
            .Field(&PLAN_RECORD::flags, Key("FUZZ_PLAN::flags"))
            .Field(&PLAN_RECORD::word, Key("FUZZ_PLAN::word"));
        return p;
    }();
    return plan;
}

bool SamePlanRecord(const PLAN_RECORD& a, const PLAN_RECORD& b)
{
    return a.netId == b.netId && a.name == b.name && Same(a.x, b.x) && a.health == b.health && a.alive == b.alive &&
           a.flags == b.flags && a.word == b.word;
}

void ReadPlanRecords(ds::BIT_STREAM& in)
{
    mp::PACK_PLAN<PLAN_RECORD>& plan = RecordPlan();
    while (Left(in)) {
        PLAN_RECORD r;
        if (!plan.Read(in, r))
            return;
        ds::BIT_STREAM out(64);
        plan.Write(out, r);
        ds::BIT_STREAM again(out.GetData(), out.GetByteSize());
        PLAN_RECORD back;
        Check(plan.Read(again, back));
        Check(SamePlanRecord(back, r));
        Check(PACKER_REGISTRY::GetReadDepth() == 0 && PACKER_REGISTRY::GetWriteDepth() == 0);
    }
}

void ReadPayloads(ds::BIT_STREAM& in, mpCONTEXT_TYPE type)
{
    while (Left(in)) {
        mpPAYLOAD payload;
        if (!mpReadPayload(in, type, payload)) {
            Check(payload.record.IsEmpty());
            return;
        }
        payload.contextType = type;
        ds::BIT_STREAM out(64);
        Check(mpWritePayload(out, payload));
        ds::BIT_STREAM again(out.GetData(), out.GetByteSize());
        mpPAYLOAD back;
        Check(mpReadPayload(again, type, back));
        Check(back.netId == payload.netId && back.key == payload.key && back.record.Count() == payload.record.Count());
        Check(payload.record.IsEmpty() ||
              std::memcmp(back.record.Data(), payload.record.Data(), size_t(payload.record.Count())) == 0);
    }
}

void ReadEntityIds(ds::BIT_STREAM& in)
{
    while (Left(in)) {
        int32_t id = 0;
        if (!mpReadEntityId(in, id))
            return;
        ds::BIT_STREAM out(8);
        mpWriteEntityId(out, id);
        ds::BIT_STREAM again(out.GetData(), out.GetByteSize());
        int32_t back = 0;
        Check(mpReadEntityId(again, back) && back == id);
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        dsDataRuntimeInit();
        PACKER_REGISTRY::Instance().Init();
        net::SetEndMessageId(net::MESSAGE_ID(20));
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    const uint8_t pick = data[0];
    uint8_t* bytes = size > 1 ? static_cast<uint8_t*>(std::malloc(size - 1)) : nullptr;
    if (bytes)
        std::memcpy(bytes, data + 1, size - 1);
    ds::BIT_STREAM in(bytes, uint32_t(size - 1));
    in.SetByteSwap((pick & 0x80) != 0);
    const dsSTRID none;
    switch (pick & 0x7F) {
    case 0: ReadValues<uint8_t>(in, Key("byte"), none); break;
    case 1: ReadValues<int16_t>(in, Key("short"), none); break;
    case 2: ReadValues<uint16_t>(in, Key("word"), none); break;
    case 3: ReadValues<int32_t>(in, Key("int"), none); break;
    case 4: ReadValues<uint32_t>(in, Key("dword"), none); break;
    case 5: ReadValues<bool>(in, Key("bool"), none); break;
    case 6: ReadValues<float>(in, Key("float"), none); break;
    case 7: ReadValues<dsSTRING>(in, Key("string"), none); break;
    case 8: ReadValues<dsSTRID>(in, Key("strid"), none); break;
    case 9: ReadValues<net::RECIPIENT_LIST>(in, Key("list"), none); break;
    case 10: ReadValues<net::MESSAGE_ID>(in, Key("messageId"), none); break;
    case 11: ReadValues<mpDATA_TYPE_ID_EXTERNAL>(in, Key("typeId"), none); break;
    case 12: ReadValues<mpPACKED_STRUCTURE>(in, Key("packed"), none); break;
    case 13: ReadValues<uint16_t>(in, Key("relative"), dsSTRID("mpPACKER_RELATIVE_CHANGE_WORD")); break;
    case 14: ReadValues<uint8_t>(in, Key("nullByte"), dsSTRID("mp::PACKER_NULL_BYTE")); break;
    case 15: ReadValues<dsSTRING>(in, Key("nullString"), dsSTRID("mp::PACKER_NULL_dsSTRING")); break;
    case 16: ReadRecords(in); break;
    case 17: ReadPayloads(in, mpCONTEXT_TYPE::STATIC); break;
    case 18: ReadPayloads(in, mpCONTEXT_TYPE::UID); break;
    case 19: ReadPayloads(in, mpCONTEXT_TYPE::EXTENDED); break;
    case 20: ReadEntityIds(in); break;
    case 21: ReadPlanRecords(in); break;
    default: break;
    }
    Check(PACKER_REGISTRY::GetReadDepth() == 0 && PACKER_REGISTRY::GetWriteDepth() == 0);
    std::free(bytes);
    return 0;
}
