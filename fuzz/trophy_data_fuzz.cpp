// Fuzz target for the trophy data (the trophy block of "saves.dat"): any
// bytes read into a loaded trophy system of every kind never read past
// them; refused bytes change nothing, and what was read writes back.
#include <cstdint>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/user/stat_trophy.h"
#include "engine/user/stat_trophy_sys.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

constexpr char kTrophies[] = "Version = 3\n"
                             "Trophies = [\n"
                             "  { id = a; unlock = 10 }, { id = b; unlock = 300 }, { id = c; unlock = 70000 },\n"
                             "  { id = d; type = timed_counter; unlock = 3 }, { id = e; type = timer },\n"
                             "  { id = f; type = record_counter },\n"
                             "  { id = g; type = set; set = [ { id = a; type = ref }, { id = e; type = ref } ] },\n"
                             "  { id = h; type = set; levels = [ { id = h1 }, { id = h2; unlock = 2 } ] }\n"
                             "]\n";

psSECTION gFile;

std::vector<uint8_t> Written(const statTROPHY_SYS& system)
{
    fioFILE_MEM file;
    file.OpenWrite(64, fioFLAG_WRITE);
    tvxfuzz::Check(system.WriteData(file));
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + file.GetSize());
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvxfuzz::StartDataSystem();
    dsEVENT_MGR::Create();
    psPARSER parser;
    tvxfuzz::Check(parser.Parse(kTrophies, kTrophies + sizeof kTrophies - 1, gFile));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    statTROPHY_SYS system(0);
    tvxfuzz::Check(system.Load(gFile));
    const std::vector<uint8_t> fresh = Written(system);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    const bool read = system.ReadData(file);
    tvxfuzz::Check(file.GetPosition() <= int32_t(bytes.size()));
    const std::vector<uint8_t> after = Written(system);
    if (!read) {
        tvxfuzz::Check(after == fresh);
        return 0;
    }
    // Whatever was read, every trophy still writes its whole value.
    tvxfuzz::Check(after.size() == fresh.size());
    for (int i = 0; i < system.GetTrophyCount(); ++i)
        system.GetTrophy(i)->GetUIInfo();
    return 0;
}
