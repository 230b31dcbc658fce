// Fuzz target for the readers of the event domain's records. Any bytes must
// be read without touching memory outside them; a read that fails leaves
// the record default and no structure open; a record read is written back
// and reads again as itself.
//
// Input layout: byte 0 picks one of the nine readers (its top bit sets the
// stream's byte swap); the rest is the stream, copied into a heap block of
// exactly that size so that the address sanitizer sees any access past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_startup.h"
#include "engine/mp/mp_event_domain_records.h"
#include "engine/mp/mp_packer_registry.h"
#include "fuzz/fuzz_check.h"

namespace {

using tvxfuzz::Check;

template <class T>
void ReadRecord(ds::BIT_STREAM& in, bool swap)
{
    T record;
    if (!record.Read(in)) {
        Check(record == T());
        Check(mp::PACKER_REGISTRY::GetReadDepth() == 0);
        return;
    }
    Check(mp::PACKER_REGISTRY::GetReadDepth() == 0);
    ds::BIT_STREAM out(256u);
    out.SetByteSwap(swap);
    record.Write(out);
    ds::BIT_STREAM again(out.GetData(), out.GetByteSize());
    again.SetByteSwap(swap);
    T back;
    Check(back.Read(again));
    Check(back == record);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        dsDataRuntimeInit();
        mp::PACKER_REGISTRY::Instance().Init();
        mpRegisterEventDomainRecords();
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
    const bool swap = (pick & 0x80) != 0;
    in.SetByteSwap(swap);
    switch ((pick & 0x7F) % kEventDomainRecordCount) {
    case 0: ReadRecord<CLIENT_REF_MSG>(in, swap); break;
    case 1: ReadRecord<MIGRATE_MSG>(in, swap); break;
    case 2: ReadRecord<EXEC_ID_REF>(in, swap); break;
    case 3: ReadRecord<SYNC_START_MSG>(in, swap); break;
    case 4: ReadRecord<DOMAIN_MSG>(in, swap); break;
    case 5: ReadRecord<DOMAIN_EVENT>(in, swap); break;
    case 6: ReadRecord<HOST_REQ>(in, swap); break;
    case 7: ReadRecord<CLIENT_ONLINE_STATE>(in, swap); break;
    default: ReadRecord<MIGRATION_STATE>(in, swap); break;
    }
    std::free(bytes);
    return 0;
}
