// Fuzz target for the packer file: the bytes are a whole "packers.dat"
// read into the registry. Nothing may be read outside the bytes; a refused
// entry leaves the statistics signature 0 and the entries before it
// registered.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ds/ds_startup.h"
#include "engine/mp/ds_statistics.h"
#include "engine/mp/mp_packer_file.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_type_id_external.h"
#include "fuzz/fuzz_check.h"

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
    if (size > (1u << 20))
        return 0;
    // A heap block of exactly the file's size.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(bytes, data, size);
    mp::PACKER_REGISTRY& registry = mp::PACKER_REGISTRY::Instance();
    const mp::PACKER_FILE_RESULT read = mp::ReadPackerFile(bytes, int32_t(size), registry);
    std::free(bytes);
    tvxfuzz::Check(read.read >= 0 && (read.read <= read.entries || read.entries < 0));
    tvxfuzz::Check(read.error.Length() == 0 || registry.GetStatisticsSignature() == 0);
    registry.ReleaseKeyedPackers();
    return 0;
}
