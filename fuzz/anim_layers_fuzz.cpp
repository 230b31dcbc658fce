// Fuzz target for the binary form of animation layer descriptions: the
// input after its first byte is read as one description, in the byte order
// the first byte's low bit picks. Nothing may touch memory outside a
// buffer, leak or hang; a description that reads, written again and
// re-read, must come back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/anim/anm_layer_desc.h"
#include "engine/fio/fio_file_mem.h"
#include "fuzz/fuzz_check.h"

namespace {

std::vector<uint8_t> Written(const animLAYER_DESC& desc, uint32_t swap)
{
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | swap);
    animWriteLayerDescFile(out, desc);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t swap = (data[0] & 1) ? fioFLAG_SWAP : 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | swap);
    std::unique_ptr<animLAYER_DESC> desc(animReadLayerDescFile(file));
    if (!desc)
        return 0;
    std::vector<uint8_t> first = Written(*desc, swap);
    fioFILE_MEM again;
    again.OpenBuffer(first.data(), int32_t(first.size()), fioFLAG_READ | swap);
    std::unique_ptr<animLAYER_DESC> reread(animReadLayerDescFile(again));
    tvxfuzz::Check(reread != nullptr);
    tvxfuzz::Check(Written(*reread, swap) == first);
    return 0;
}
