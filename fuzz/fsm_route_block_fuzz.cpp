// Fuzz target for the state machines' route blocks: the first byte picks
// the reader of the rest, a lone block read into the route cache (odd) or a
// "SceneAnimbin" block whose "fsm_" entries go to the cache (even), as the
// level's package brings them. Nothing may touch memory outside the buffer,
// leak or hang; every list the cache keeps fits the bytes it came from and
// fills a table of its own length.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/app/ws_scene_animbin.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/fsm/fsm_trans_cache.h"
#include "fuzz/fuzz_check.h"

namespace {

bool ReadRouteBlock(const char* name, fioFILE& stream, void* context)
{
    return static_cast<fsmTRANS_CACHE*>(context)->ReadBlock(dsSTRID(name), stream);
}

// Each kept list: at most one entry per 8 bytes read (a name length and an
// item count), items within the bytes; Apply fills a table of its length.
void CheckLists(const fsmTRANS_CACHE& cache, dsSTRID name, size_t bytes)
{
    const std::vector<fsmTRANS_ENTRY>* entries = cache.Find(name);
    if (!entries)
        return;
    size_t items = 0;
    for (const fsmTRANS_ENTRY& entry : *entries)
        items += entry.items.size();
    tvxfuzz::Check(entries->size() * 8 <= bytes && items * 3 <= bytes);
    std::vector<fsmSTATE_ENTRY> states(entries->size());
    tvxfuzz::Check(cache.Apply(name, states.data(), int(states.size())));
    if (!states.empty())
        tvxfuzz::Check(!cache.Apply(name, states.data(), int(states.size()) - 1));
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    fsmTRANS_CACHE cache;
    if (data[0] & 1) {
        const dsSTRID name("fsm_fuzz");
        cache.ReadBlock(name, file);
        tvxfuzz::Check(cache.Count() <= 1);
        CheckLists(cache, name, bytes.size());
    } else {
        int32_t entries = 0;
        wsReadSceneAnimbin(file, &ReadRouteBlock, &cache, &entries);
        tvxfuzz::Check(entries >= 0 && uint64_t(entries) * 4 <= bytes.size());
        tvxfuzz::Check(cache.Count() <= entries);
    }
    return 0;
}
