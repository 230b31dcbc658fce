// Fuzz target for the object library's block readers. The first input byte
// selects the reader (modulo the number of modes); the rest is its input.
// Nothing may read or write outside a buffer, leak or hang.
//
// Mode 0, compressed face index blocks (objDecodeFaceBlock):
//   bytes 1-2   the index count (little-endian; any value, also ones that
//               are not a multiple of 3)
//   bytes 3-4   the vertex count
//   the rest    the block
// The block is copied into a buffer of the size the geometry code gives it,
// max(1024, 3T/2 + 256) 16-bit entries, or the block's size when that is
// bigger (rounded up to whole entries), allocated alone so that any access
// past it shows; blocks that need more room must be refused. A decoded
// block must give indices below the vertex count.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/obj/obj_face_block.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void FuzzFaceBlock(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    const uint32_t indexCount = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    const uint32_t vertexCount = uint32_t(data[2]) | uint32_t(data[3]) << 8;
    const uint8_t* block = data + 4;
    const size_t blockBytes = size - 4;
    const size_t triangles = indexCount / 3;
    size_t bytes = 2 * std::max<size_t>(1024, triangles * 3 / 2 + 256);
    bytes = std::max(bytes, blockBytes);
    bytes += bytes % 2;
    std::vector<uint16_t> storage(bytes / 2);
    std::memcpy(storage.data(), block, blockBytes);
    uint16_t* buffer = storage.data();
    uint16_t* end = objDecodeFaceBlock(indexCount, buffer, bytes, blockBytes, vertexCount);
    if (!end)
        return;
    Check(end == buffer + indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        Check(buffer[i] < vertexCount);
}

// Modes in the order of their numbers.
void (*const kModes[])(const uint8_t*, size_t) = {FuzzFaceBlock};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t modeCount = sizeof(kModes) / sizeof(kModes[0]);
    kModes[data[0] % modeCount](data + 1, size - 1);
    return 0;
}
