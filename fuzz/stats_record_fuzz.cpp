// Fuzz target for statistics records: the bytes are read as records
// through mp::STATISTICS_READER::ReadRecord into an empty statistics
// registry, until one fails or the bytes end. Every object read is then
// written back as a record and read again into a second empty registry: it
// must read back with the same type and entry count. Nothing may be read
// outside the bytes (a heap copy of exactly their size).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/mp/ds_statistics_io.h"
#include "engine/mp/mp_type_id_external.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        dsDataRuntimeInit();
        mpBuildExternalTypeIdMap();
        dsSTATISTICS_REGISTRY::Instance().RegisterAll();
        return true;
    }();
    (void)ready;
    dsSTATISTICS_REGISTRY& registry = dsSTATISTICS_REGISTRY::Instance();
    uint8_t* contents = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    std::memcpy(contents, data, size);
    fioFILE_MEM in;
    in.OpenBuffer(contents, int32_t(size), fioFLAG_READ);
    mp::STATISTICS_READER reader(&in);
    for (int round = 0; round < 64 && !in.IsEof(); ++round) {
        dsSTATISTICS_ID id;
        if (!reader.ReadRecord(id))
            break;
    }
    in.Close();

    // Written back, one record per object.
    struct READ_BACK {
        std::string id;
        std::string type;
        int count;
    };
    std::vector<READ_BACK> seen;
    fioFILE_MEM out;
    out.OpenWrite(256, fioFLAG_WRITE);
    mp::STATISTICS_WRITER writer(&out);
    registry.ForEach([&](dsSTATISTICS_ID id, dsSTATISTICS_BASE& statistics) {
        if (writer.WriteRecord(id, statistics))
            seen.push_back({id.GetStr(), statistics.GetTypeName().GetStr(), statistics.GetCount()});
    });
    std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    out.Close();
    registry.DestroyAll();
    registry.RegisterAll();

    fioFILE_MEM again;
    again.OpenBuffer(written.data(), int32_t(written.size()), fioFLAG_READ);
    mp::STATISTICS_READER rereader(&again);
    for (const READ_BACK& expected : seen) {
        dsSTATISTICS_ID id;
        tvxfuzz::Check(rereader.ReadRecord(id));
        const dsSTATISTICS_BASE* back = registry.Find(id);
        tvxfuzz::Check(back != nullptr && expected.type == back->GetTypeName().GetStr() &&
                       back->GetCount() == expected.count);
    }
    again.Close();
    registry.DestroyAll();
    registry.RegisterAll();
    std::free(contents);
    return 0;
}
