// Fuzz target for the object library's block readers and the box hull
// cache. The first input byte selects the reader (modulo the number of
// modes); the rest is its input.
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
//
// Mode 1, the box hull cache file (objBOX_HULL_SET::Load):
//   byte 1      bit 0: the file is byte-swapped
//   the rest    the file
// A set that loads must have a start table ascending from 0 or above to its
// box count, every object's query must stay within the boxes, and the set
// saved and loaded again must come back the same. A refused file leaves the
// set empty.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_box_hull.h"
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

// Loads bytes into set; checks what a loaded or refused set must satisfy.
bool LoadHullSet(objBOX_HULL_SET& set, std::vector<uint8_t>& bytes, uint32_t swap)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | swap);
    if (!set.Load(file)) {
        Check(set.GetBoxCount() == 0 && set.GetObjectCount() == 0);
        return false;
    }
    const dsVECTOR<int32_t>& starts = set.GetStartTable();
    Check(starts.IsEmpty() ? set.GetBoxCount() == 0 : starts[0] >= 0 && starts.Last() == set.GetBoxCount());
    const m3dQOBOX* first = set.GetBoxes().Data();
    for (int32_t i = 0; i < set.GetObjectCount(); ++i) {
        objBOX_HULL_QUERY query;
        Check(set.Lookup(i, query));
        Check(query.count >= 0);
        Check(query.count == 0 || (query.boxes >= first && query.boxes + query.count <= first + set.GetBoxCount()));
        query.MinDistance({0, 0, 0});
    }
    return true;
}

void FuzzHullCache(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const uint32_t swap = (data[0] & 1) ? fioFLAG_SWAP : 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    objBOX_HULL_SET set;
    if (!LoadHullSet(set, bytes, swap))
        return;

    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | swap);
    Check(set.Save(out));
    std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    objBOX_HULL_SET again;
    Check(LoadHullSet(again, written, swap));
    Check(std::memcmp(&again.GetBounds(), &set.GetBounds(), sizeof(m3dBOX)) == 0);
    const int32_t boxes = set.GetBoxCount(), starts = set.GetStartTable().Count();
    Check(again.GetBoxCount() == boxes && again.GetStartTable().Count() == starts);
    Check(boxes == 0 ||
          std::memcmp(again.GetBoxes().Data(), set.GetBoxes().Data(), sizeof(m3dQOBOX) * size_t(boxes)) == 0);
    Check(starts == 0 ||
          std::memcmp(again.GetStartTable().Data(), set.GetStartTable().Data(), sizeof(int32_t) * size_t(starts)) == 0);
}

// Modes in the order of their numbers.
void (*const kModes[])(const uint8_t*, size_t) = {FuzzFaceBlock, FuzzHullCache};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t modeCount = sizeof(kModes) / sizeof(kModes[0]);
    kModes[data[0] % modeCount](data + 1, size - 1);
    return 0;
}
