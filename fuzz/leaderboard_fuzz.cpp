// Fuzz target for the store layer's leaderboard file: the bytes go through
// the reader, which must never read past them, and either refuse them with
// no boards or answer boards that pack back to exactly the same bytes.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/plt_store_leaderboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<pltLEADERBOARD> boards;
    if (!pltLeaderboardParse(bytes.data(), bytes.size(), boards)) {
        tvxfuzz::Check(boards.empty());
        return 0;
    }
    tvxfuzz::Check(pltLeaderboardPack(boards) == bytes);
    return 0;
}
