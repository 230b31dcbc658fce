// Fuzz target for the object file chunk readers: any input becomes an
// object file read through the object record reader, the texture-coordinate
// set and parts reader and the skin reader, in either byte order, with or
// without chunk sizes. Nothing may touch memory outside a buffer, leak or
// hang; a tree that reads must be whole (every node reachable from its
// root, rings closed).
//
// Input layout:
//   byte 0      bit 0 byte-swapped file, bit 1 no chunk sizes, bits 2-3 the
//               reader: 0 object record, 1 sets and parts, 2 skin, 3 all three in turn
//   byte 1      the reading node's vertex count and face count (0-255)
//   byte 2      bits 0-6 the reading node's format flags 0x10, 0x20, 0x40,
//               0x100, 0x200, 0x800, 0x80 in that order
//   the rest    the file
#include <cstdint>
#include <cstdlib>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_chunks.h"
#include "engine/obj/obj_object_record.h"
#include "fuzz/fuzz_check.h"

namespace {

// Every child's parent is its parent and every ring is closed.
void CheckTree(m3dOBJECT* root)
{
    dsVECTOR<m3dOBJECT*> nodes;
    m3dOBJECT::CollectTree(root, nodes);
    for (m3dOBJECT* node : nodes) {
        int32_t n = 0;
        for (m3dOBJECT* c = node->firstChild; c; c = node->NextChild(c)) {
            tvxfuzz::Check(c->parent == node);
            tvxfuzz::Check(c->nextSibling->prevSibling == c);
            tvxfuzz::Check(++n <= nodes.Count());
        }
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint32_t flags = ((data[0] & 1) ? fioFLAG_SWAP : 0) | ((data[0] & 2) ? fioFLAG_SIZELESS_CHUNKS : 0);
    const int reader = (data[0] >> 2) & 3;
    const uint64_t formatBits[7] = {0x10, 0x20, 0x40, 0x100, 0x200, 0x800, 0x80};
    uint64_t format = 0;
    for (int i = 0; i < 7; ++i)
        if (data[2] & (1 << i))
            format |= formatBits[i];

    fioFILE_MEM file;
    file.OpenBuffer(const_cast<uint8_t*>(data + 3), int32_t(size - 3), fioFLAG_READ | flags);

    if (reader == 0 || reader == 3) {
        m3dOBJECT* root = objReadObject(file, objOBJECT_READ_ARGS{});
        if (root) {
            CheckTree(root);
            m3dOBJECT::DeleteTree(root);
        }
    }
    if (reader == 1 || reader == 3) {
        m3dOBJECT node;
        node.vertexCount = data[1];
        node.faceCount = data[1];   // parts are split per face and merged below
        node.SetFormatFlags(format);
        uint64_t sharing = 0;
        m3dOBJECT::ReadTexCoordsAndParts(file, &node, sharing);
        node.MergeParts(true);
        node.SplitPartsPerFace();
    }
    if (reader == 2 || reader == 3) {
        m3dOBJECT node;
        node.vertexCount = data[1];
        node.SetFormatFlags(format);
        m3dOBJECT::ReadSkin(file, &node);
    }
    return 0;
}
