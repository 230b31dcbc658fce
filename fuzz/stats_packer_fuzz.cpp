// Fuzz target for packer blocks: byte 0 picks a statistics-driven packer
// kind, the rest is read as that packer's block of the packer file (its
// ImportParams) inside a one-entry packer file. The packer must be
// refused or registered without reading outside the bytes; a registered
// one is written back and must read back to the same kind and state.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ds/ds_startup.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_stat_packer.h"
#include "engine/mp/mp_type_id_external.h"
#include "fuzz/fuzz_check.h"

namespace {

void StatsPackerAppendInt(std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

void StatsPackerAppendText(std::vector<uint8_t>& out, const char* text)
{
    StatsPackerAppendInt(out, int32_t(std::strlen(text)));
    out.insert(out.end(), text, text + std::strlen(text));
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        dsDataRuntimeInit();
        mpBuildExternalTypeIdMap();
        dsSTATISTICS_REGISTRY::Instance().RegisterAll();
        mp::PACKER_REGISTRY::Instance().Init();
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    const char* kind = mp::kStatisticsFactoryIds[data[0] % mp::kStatisticsFactoryCount];
    std::vector<uint8_t> file;
    StatsPackerAppendInt(file, mp::kPackerFileVersion);
    StatsPackerAppendInt(file, 1);
    StatsPackerAppendText(file, "FUZZ::key_stats_packer");
    StatsPackerAppendText(file, kind);
    file.insert(file.end(), data + 1, data + size);
    StatsPackerAppendInt(file, 0);
    // A heap block of exactly the file's size.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(file.size()));
    std::memcpy(bytes, file.data(), file.size());
    mp::PACKER_REGISTRY& registry = mp::PACKER_REGISTRY::Instance();
    const mp::PACKER_FILE_RESULT read = mp::ReadPackerFile(bytes, int32_t(file.size()), registry);
    std::free(bytes);
    tvxfuzz::Check(read.read == int32_t(read.packers.size()) && read.read <= 1);
    if (read.read == 1) {
        mp::PACKER& packer = *read.packers[0];
        const mp::STATISTICS_PACKER_STATE state = mp::GetStatisticsPackerState(packer);
        const bool readyBefore = packer.HasStatistics();
        mp::PACKER_FILE_WRITER writer;
        tvxfuzz::Check(writer.Add(packer.GetName(), packer));
        const std::vector<uint8_t> again = writer.Finish();
        const mp::PACKER_FILE_RESULT reread = mp::ReadPackerFile(again.data(), int32_t(again.size()), registry);
        tvxfuzz::Check(reread.read == 1 && reread.checksumOk);
        mp::PACKER& back = *reread.packers[0];
        tvxfuzz::Check(back.FactoryId() == packer.FactoryId());
        tvxfuzz::Check(mp::GetStatisticsPackerState(back).overflow == state.overflow);
        tvxfuzz::Check(back.HasStatistics() == readyBefore);
    }
    registry.ReleaseKeyedPackers();
    dsSTATISTICS_REGISTRY::Instance().DestroyAll();
    dsSTATISTICS_REGISTRY::Instance().RegisterAll();
    return 0;
}
