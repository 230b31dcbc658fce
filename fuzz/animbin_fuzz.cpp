// Fuzz target for the "SceneAnimbin" reader: the input is the block. Its
// "fsm_" entries are read by a stand-in store that takes a 4-byte length
// and that many bytes, bounded by the bytes left. Nothing may touch memory
// outside the buffer, leak or hang; the reading never counts more entries
// than the block holds names.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/app/ws_scene_animbin.h"
#include "engine/fio/fio_file_mem.h"
#include "fuzz/fuzz_check.h"

namespace {

bool ReadSizedData(const char*, fioFILE& stream, void*)
{
    uint32_t length = 0;
    if (stream.Read(&length, 4, 4) != 4 || length > uint32_t(stream.GetBytesLeft()))
        return false;
    std::vector<uint8_t> data(length);
    return stream.Read(data.data(), int32_t(length)) == int32_t(length);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    int32_t entries = 0;
    // The first byte picks whether a store reads the "fsm_" entries.
    wsReadSceneAnimbin(file, data[0] & 1 ? ReadSizedData : nullptr, nullptr, &entries);
    tvxfuzz::Check(entries >= 0 && uint64_t(entries) * 4 <= bytes.size());
    return 0;
}
