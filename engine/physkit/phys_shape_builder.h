// physSHAPE_BUILDER: turns lists of collision objects into kit shapes: a
// triangle mesh with one subpart per object (kind 3, physSHAPE_MESH), then
// its acceleration tree (kind 4, physSHAPE_MESH_TREE), built afresh or
// read from tree bytes a cache kept (physMOPP_CODE). The static collision
// groups describe their members with it and build their shapes; it keeps
// the buffers that hold tree bytes read from a cache until the world is
// destroyed (ReleasePageBuffers).
//
// One exists while the kit runs (physSYSTEM_HK makes it at InitKit and
// deletes it at ShutdownKit). Its flags: physSHAPE_BUILDER_RELEASING while
// the loaded templates release their physics shapes,
// physSHAPE_BUILDER_WORLD once the world exists. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/physkit/phys_shape.h"

class m3dOBJECT;

// The shape builder's flags.
enum : unsigned {
    physSHAPE_BUILDER_RELEASING = 0x01,   // the templates release their physics shapes
    physSHAPE_BUILDER_WORLD = 0x02,       // the world exists: shapes may be built
};

// The description of one collision object in a list the builder makes
// shapes of.
struct physMESH_PART {
    uint32_t flag = 0;
    const m3dOBJECT* object = nullptr;
    const void* vertexData = nullptr;
    // 3, or 4 for positions kept in four 16-bit components.
    int32_t components = 3;
    int32_t vertexCount = 0;
    // Three indices per triangle, 16-bit (32-bit for an object with wide faces).
    const void* indexData = nullptr;
    int32_t triangleCount = 0;
    // One byte per triangle into materialCount 4-byte materials.
    const uint8_t* materialIndices = nullptr;
    const void* materialData = nullptr;
    int32_t materialCount = 0;
    // x + y + z over every vertex; the largest absolute coordinate; the sum
    // of the first triangleCount index values.
    double vertexSum = 0.0;
    float largestCoordinate = 0.0f;
    int64_t indexSum = 0;
};

// Material data a caller hands DescribeObject.
struct physMESH_MATERIALS {
    const uint8_t* indices = nullptr;
    const void* data = nullptr;
    int32_t count = 0;
};

// Tree bytes over external storage (not owned) and the four code
// information floats that came with them.
struct physMOPP_CODE {
    float info[4] = {};
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
};

struct physSHAPE_BUILDER {
    physSHAPE_BUILDER() = default;
    physSHAPE_BUILDER(const physSHAPE_BUILDER&) = delete;
    physSHAPE_BUILDER& operator=(const physSHAPE_BUILDER&) = delete;
    virtual ~physSHAPE_BUILDER();

    // False, adding the object's triangle count to *rejected (when given),
    // for an object with collision switched off; with a box and a level
    // object, false also when the object's box and the box, each rounded
    // to whole numbers (halves away from zero), do not meet (touching
    // meets).
    virtual bool AcceptObject(const m3dOBJECT& object, const m3dBOX* box, int32_t* rejected);
    // Appends the object's mesh part to list, flag and materials (may be
    // null) from the caller; false for an object without positions or faces.
    virtual bool DescribeObject(const m3dOBJECT& object, std::vector<physMESH_PART>& list, uint32_t flag,
                                const physMESH_MATERIALS* materials);
    // AcceptObject, then DescribeObject when it accepts.
    bool AddObject(const m3dOBJECT& object, const m3dBOX* box, int32_t* rejected, std::vector<physMESH_PART>& list,
                   uint32_t flag, const physMESH_MATERIALS* materials);
    // A kind-3 mesh with one subpart per entry, its id ids[i] (its index
    // without ids, or for a shorter list); none for more than
    // physSHAPE::physSHAPE_MAX_PARTS entries or an entry the mesh cannot
    // take.
    virtual std::unique_ptr<physSHAPE> BuildMeshShape(const std::vector<physMESH_PART>& list,
                                                      const std::vector<uint16_t>* ids = nullptr);
    // BuildMeshShape, then BuildMopp with the code (may be null). Never
    // adds a body to the world.
    virtual std::unique_ptr<physSHAPE> BuildBodyShape(const std::vector<physMESH_PART>& list, const physMOPP_CODE* code,
                                                      bool& usedCode);
    // A kind-3 shape becomes its kind-4 shape with the tree read from the
    // code when the code was made for this mesh as it is now (usedCode),
    // else built; shape is consumed. Any other kind: none, shape left
    // alone.
    virtual std::unique_ptr<physSHAPE> BuildMopp(std::unique_ptr<physSHAPE>& shape, const physMOPP_CODE* code,
                                                 bool& usedCode);
    // Appends as 32-bit little-endian values the vertex count, 0 (the
    // index data's address), the triangle count, 0 (the material indices'
    // address) and the material count, then that many bytes from the start
    // of the material data.
    void DumpMeshPart(dsVECTOR<uint8_t>& out, const physMESH_PART& part) const;
    // A code over the bytes (kept by the caller) and the four floats; none
    // for no bytes or a size below 1.
    std::unique_ptr<physMOPP_CODE> MoppCodeFromData(const float info[4], int32_t size, const uint8_t* bytes) const;

    // A 16-byte aligned buffer of size bytes (null for none or under 1),
    // kept until ReleasePageBuffers.
    uint8_t* AllocateCodeBuffer(int32_t size);
    // Frees every buffer AllocateCodeBuffer handed out.
    void ReleasePageBuffers();
    int32_t CountCodeBuffers() const { return int32_t(m_buffers.size()); }

    unsigned flags = 0;

private:
    struct FREE_ALIGNED {
        void operator()(uint8_t* p) const;
    };
    std::vector<std::unique_ptr<uint8_t, FREE_ALIGNED>> m_buffers;
};
