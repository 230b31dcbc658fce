// Fuzz target for the user storage files' container ("user.dat",
// "saves.dat"): the bytes go through the reader, which must never read
// past them nor reserve more than the payload cap, and must answer either
// a payload that packs back to the same bytes' meaning or damaged with an
// empty payload.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/user/sys_user_storage.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    fioFILE_MEM payload;
    const int32_t result = sysUnpackUserStorage(bytes.data(), int32_t(bytes.size()), payload);
    tvxfuzz::Check(payload.GetCapacity() <= sysUSER_STORAGE_MAX_PAYLOAD + 1);
    if (result != sysUSER_STORAGE_OK) {
        tvxfuzz::Check(result == sysUSER_STORAGE_DAMAGED && payload.GetSize() == 0);
        return 0;
    }
    // What loaded packs again into a file that loads to the same payload.
    dsVECTOR<uint8_t> packed;
    tvxfuzz::Check(sysPackUserStorage(payload.GetBuffer(), payload.GetSize(), packed));
    fioFILE_MEM again;
    tvxfuzz::Check(sysUnpackUserStorage(packed.Data(), packed.Count(), again) == sysUSER_STORAGE_OK);
    tvxfuzz::Check(again.GetSize() == payload.GetSize());
    tvxfuzz::Check(payload.GetSize() == 0 ||
                   std::memcmp(again.GetBuffer(), payload.GetBuffer(), size_t(payload.GetSize())) == 0);
    return 0;
}
