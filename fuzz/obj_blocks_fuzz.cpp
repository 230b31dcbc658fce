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
//
// Mode 2, the face block encoder (objEDGE::EncodeFaceBlock):
//   the rest    16-bit indices (little-endian), as many whole triangles as
//               there are
// The block must decode, in a buffer of the size the encoder reports, to the
// same indices.
//
// Mode 3, compressed parts of an object (objEDGE::ExpandFaces,
// DecompressFaces):
//   bytes 1-2   the part's vertex count, 3-4 the index count, 5-6 the bias,
//               7-8 the compressed scratch size of its record
//   the rest    the object's face bytes (whole 6-byte faces), all the part's
// Expansion into PlainFaceSize triangles must stay inside them and give
// indices inside the part; a refused part leaves the object unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/geom/obj_edge.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_box_hull.h"
#include "engine/obj/obj_face_block.h"
#include "fuzz/fuzz_check.h"

namespace {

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
    tvxfuzz::Check(end == buffer + indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        tvxfuzz::Check(buffer[i] < vertexCount);
}

// Loads bytes into set; checks what a loaded or refused set must satisfy.
bool LoadHullSet(objBOX_HULL_SET& set, std::vector<uint8_t>& bytes, uint32_t swap)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ | swap);
    if (!set.Load(file)) {
        tvxfuzz::Check(set.GetBoxCount() == 0 && set.GetObjectCount() == 0);
        return false;
    }
    const dsVECTOR<int32_t>& starts = set.GetStartTable();
    tvxfuzz::Check(starts.IsEmpty() ? set.GetBoxCount() == 0 : starts[0] >= 0 && starts.Last() == set.GetBoxCount());
    const m3dQOBOX* first = set.GetBoxes().Data();
    for (int32_t i = 0; i < set.GetObjectCount(); ++i) {
        objBOX_HULL_QUERY query;
        tvxfuzz::Check(set.Lookup(i, query));
        tvxfuzz::Check(query.count >= 0);
        tvxfuzz::Check(query.count == 0 ||
                       (query.boxes >= first && query.boxes + query.count <= first + set.GetBoxCount()));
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
    tvxfuzz::Check(set.Save(out));
    std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    objBOX_HULL_SET again;
    tvxfuzz::Check(LoadHullSet(again, written, swap));
    tvxfuzz::Check(std::memcmp(&again.GetBounds(), &set.GetBounds(), sizeof(m3dBOX)) == 0);
    const int32_t boxes = set.GetBoxCount(), starts = set.GetStartTable().Count();
    tvxfuzz::Check(again.GetBoxCount() == boxes && again.GetStartTable().Count() == starts);
    tvxfuzz::Check(boxes == 0 ||
                   std::memcmp(again.GetBoxes().Data(), set.GetBoxes().Data(), sizeof(m3dQOBOX) * size_t(boxes)) == 0);
    tvxfuzz::Check(starts == 0 || std::memcmp(again.GetStartTable().Data(), set.GetStartTable().Data(),
                                              sizeof(int32_t) * size_t(starts)) == 0);
}

void FuzzFaceBlockEncoder(const uint8_t* data, size_t size)
{
    std::vector<uint16_t> indices(size / 6 * 3);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
    std::vector<uint8_t> block;
    const uint32_t scratch = objEDGE::EncodeFaceBlock(indices.data(), uint32_t(indices.size()), block);
    if (scratch == 0) {
        tvxfuzz::Check(block.empty());
        return;
    }
    std::vector<uint16_t> work((std::max<size_t>(scratch, block.size()) + 1) / 2);
    std::memcpy(work.data(), block.data(), block.size());
    uint16_t* end = objDecodeFaceBlock(uint32_t(indices.size()), work.data(), work.size() * 2, block.size(), 65536);
    tvxfuzz::Check(end == work.data() + indices.size());
    tvxfuzz::Check(std::equal(indices.begin(), indices.end(), work.begin()));
}

uint16_t FuzzWord(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

void FuzzCompressedPart(const uint8_t* data, size_t size)
{
    if (size < 8)
        return;
    const size_t faces = std::min<size_t>((size - 8) / 6, 0xFFFF);
    m3dOBJECT* o = m3dOBJECT::Create();
    o->CreateGeometry();
    o->ResizePositions(FuzzWord(data));
    o->ResizeFaces(int32_t(faces));
    if (faces)
        std::memcpy(o->GetStream(m3dSTREAM_FACES), data + 8, faces * 6);
    m3dGEOM_PARTS* parts = o->NewParts();
    parts->Resize(1);
    m3dGEOM_PART& part = *parts->items[0];
    part.faceCount = uint16_t(faces);
    part.vertexCount = FuzzWord(data);
    m3dGEOM_PART_EXTRA& e = part.Extra();
    e.x[0] = objEDGE_PART_COMPRESSED;
    e.w1 = FuzzWord(data + 2);
    e.w2 = FuzzWord(data + 4);
    e.w3 = FuzzWord(data + 6);
    o->SetFormatFlags(m3dFMT_SECOND_PARTS);

    const int32_t capacity = objEDGE::PlainFaceSize(o);
    std::vector<uint16_t> out(size_t(capacity) * 3);
    const int32_t n = objEDGE::ExpandFaces(o, out.data(), capacity);
    tvxfuzz::Check(n <= capacity);
    for (int32_t i = 0; i < n * 3; ++i)
        tvxfuzz::Check(out[size_t(i)] < part.vertexCount);
    const std::vector<uint8_t> before(data + 8, data + 8 + faces * 6);
    if (!objEDGE::DecompressFaces(o)) {
        tvxfuzz::Check(n < 0 && o->faceCount == int32_t(faces));
        tvxfuzz::Check(faces == 0 || std::memcmp(o->GetStream(m3dSTREAM_FACES), before.data(), before.size()) == 0);
    } else {
        tvxfuzz::Check(n >= 0 && o->faceCount == n);
    }
    m3dOBJECT::Destroy(o);
}

// Modes in the order of their numbers.
void (*const kModes[])(const uint8_t*, size_t) = {FuzzFaceBlock, FuzzHullCache, FuzzFaceBlockEncoder,
                                                  FuzzCompressedPart};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t modeCount = sizeof(kModes) / sizeof(kModes[0]);
    kModes[data[0] % modeCount](data + 1, size - 1);
    return 0;
}
