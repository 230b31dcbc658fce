// Fuzz target for the static collision cache reader: any input is read as
// a cache file of a level of up to 256 objects. Nothing may touch memory
// outside a buffer, leak or hang; a cache that reads must write back to
// the same bytes it was read from (up to the chunk's end), and each of its
// groups' tree bytes is handed to the shape builder as the code of a small
// mesh, whose tree must then answer a ray whether the bytes were taken or
// the tree was built.
//
// Input layout:
//   byte 0      bit 7 clear: the level's object count (bits 0-6), and the
//               rest is the file; bit 7 set: the rest is tree bytes
//               handed straight to the builder as the square's code (the
//               file's checksum would keep mutations from the tree reader)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ds/ds_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/physkit/phys_shape_builder.h"
#include "engine/physkit/phys_static_collision.h"
#include "fuzz/fuzz_check.h"

namespace {

// One flat square of two triangles in y = 0 over [0, 1] x [0, 1].
void Square(m3dOBJECT& object)
{
    object.CreateGeometry();
    object.ResizePositions(4);
    const m3dV corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    for (int32_t i = 0; i < 4; ++i)
        object.SetVertex(i, corners[i]);
    object.ResizeFaces(2);
    const int32_t faces[2][3] = {{0, 2, 1}, {1, 2, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t k = 0; k < 3; ++k)
            object.SetFaceVertexIndex(f, k, faces[f][k]);
}

// The square's tree built with code of these bytes, answering a ray.
void BuildWithCode(physSHAPE_BUILDER& builder, const float info[4], const uint8_t* bytes, size_t size)
{
    static m3dOBJECT square;
    static bool made = false;
    if (!made) {
        Square(square);
        made = true;
    }
    std::vector<physMESH_PART> parts;
    tvxfuzz::Check(builder.DescribeObject(square, parts, 1, nullptr));
    uint8_t* buffer = builder.AllocateCodeBuffer(int32_t(size));
    tvxfuzz::Check(buffer != nullptr);
    std::memcpy(buffer, bytes, size);
    auto code = builder.MoppCodeFromData(info, int32_t(size), buffer);
    bool used = false;
    auto tree = builder.BuildBodyShape(parts, code.get(), used);
    tvxfuzz::Check(tree != nullptr);
    tree->CountRayHits(m3dV{0.3f, 1, 0.2f}, m3dV{0.3f, -1, 0.2f});
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    physSHAPE_BUILDER builder;
    if ((data[0] & 0x80) != 0) {
        const float info[4] = {};
        if (size > 1)
            BuildWithCode(builder, info, data + 1, size - 1);
        return 0;
    }
    const int32_t objects = data[0];
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    physSTATIC_CACHE cache;
    std::string problem;
    if (!physReadStaticCache(file, fileSize, objects, cache, &problem)) {
        tvxfuzz::Check(!problem.empty());
        return 0;
    }
    for (const physSTATIC_CACHE::GROUP& group : cache.groups)
        for (const physSTATIC_CACHE::MEMBER& m : group.members)
            tvxfuzz::Check(int32_t(m.id) < objects);
    dsVECTOR<uint8_t> written;
    physWriteStaticCache(cache, written);
    const uint32_t end = uint32_t(file[2]) | uint32_t(file[3]) << 8 | uint32_t(file[4]) << 16 | uint32_t(file[5]) << 24;
    // Bytes after the last group inside the chunk are not kept.
    tvxfuzz::Check(size_t(written.Count()) <= end &&
                   std::memcmp(written.Data() + 6, file + 6, size_t(written.Count()) - 6) == 0);

    for (const physSTATIC_CACHE::GROUP& group : cache.groups)
        if (!group.code.empty())
            BuildWithCode(builder, group.info, group.code.data(), group.code.size());
    builder.ReleasePageBuffers();
    return 0;
}
