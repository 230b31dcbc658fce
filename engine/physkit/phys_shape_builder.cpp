/*
 * Filters collision objects, records them as mesh parts and turns a list of those records into a
 * shape in two steps, first a mesh without a tree, then one with it. The records and the codes
 * hold bare pointers into the objects' streams and the caller's bytes, so these must outlive the
 * calls that build from them. The build methods work on their arguments alone; the one state kept
 * here is the list of aligned buffers, which the caller fills with tree bytes and which lasts
 * until it is released.
 */
#include "engine/physkit/phys_shape_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/obj/m3d_object.h"

namespace {

constexpr size_t kCodeAlignment = 16;

// Rounded to the nearest whole number, halves away from zero.
m3dBOX Rounded(const m3dBOX& box)
{
    return {{std::round(box.min.x), std::round(box.min.y), std::round(box.min.z)},
            {std::round(box.max.x), std::round(box.max.y), std::round(box.max.z)}};
}

// Closed intervals on the three axes: boxes that share just a face, edge or corner meet.
bool Meet(const m3dBOX& a, const m3dBOX& b)
{
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
           b.min.z <= a.max.z;
}

void PutWord(dsVECTOR<uint8_t>& out, uint32_t value)
{
    // Low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.Push(uint8_t(value >> (8 * i)));
}

}   // namespace

physSHAPE_BUILDER::~physSHAPE_BUILDER() = default;

// The buffers come from std::aligned_alloc, whose memory must go back through free, not delete.
void physSHAPE_BUILDER::FREE_ALIGNED::operator()(uint8_t* p) const { std::free(p); }

bool physSHAPE_BUILDER::AcceptObject(const m3dOBJECT& object, const m3dBOX* box, int32_t* rejected)
{
    bool accept = (object.hideFlags & m3dHIDE_COLLISION_OFF) == 0;
    // The box restricts level objects only; others pass whatever their position. Rounding can
    // close a gap or open one: an object ending at x = 9.6 meets a box starting at 10.4 (both 10),
    // while one ending at 10.4 misses a box starting at 10.5 (10 against 11).
    if (accept && box && (object.flags & m3dOBJ_LEVEL_OBJECT) != 0) {
        m3dBOX own;
        object.GetLocalBox(own);
        accept = Meet(Rounded(own), Rounded(*box));
    }
    if (!accept && rejected)
        *rejected += object.faceCount;
    return accept;
}

// On failure the list is left untouched. The index sum takes faceCount single indices, not three
// per face: with 4 faces it adds the three corners of face 0 and the first corner of face 1.
bool physSHAPE_BUILDER::DescribeObject(const m3dOBJECT& object, std::vector<physMESH_PART>& list, uint32_t flag,
                                       const physMESH_MATERIALS* materials)
{
    const void* positions = object.GetStream(m3dSTREAM_POSITIONS);
    const void* faces = object.GetStream(m3dSTREAM_FACES);
    if (!positions || !faces || object.vertexCount < 1 || object.faceCount < 1)
        return false;
    physMESH_PART part;
    part.flag = flag;
    part.object = &object;
    part.vertexData = positions;
    part.components = (object.GetFormat() & m3dFMT_QUANT_POSITIONS4) != 0 ? 4 : 3;
    part.vertexCount = object.vertexCount;
    part.indexData = faces;
    part.triangleCount = object.faceCount;
    if (materials) {
        part.materialIndices = materials->indices;
        part.materialData = materials->data;
        part.materialCount = materials->count;
    }
    m3dV v;
    for (int32_t i = 0; i < object.vertexCount; ++i) {
        if (!object.GetVertex(i, v))
            continue;
        // Summed in double, so that many vertices lose little precision. A NaN coordinate spoils
        // this sum but not the largest coordinate, since fmax returns its other argument.
        part.vertexSum += double(v.x) + double(v.y) + double(v.z);
        part.largestCoordinate =
            std::fmax(part.largestCoordinate, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
    }
    // The first triangle-count index values, as the kit reads them three
    // to a triangle.
    for (int32_t i = 0; i < object.faceCount; ++i)
        part.indexSum += object.GetFaceVertexIndex(i / 3, i % 3);
    list.push_back(part);
    return true;
}

bool physSHAPE_BUILDER::AddObject(const m3dOBJECT& object, const m3dBOX* box, int32_t* rejected,
                                  std::vector<physMESH_PART>& list, uint32_t flag, const physMESH_MATERIALS* materials)
{
    // An object turned away by the first test is counted in rejected; one that passes it but has
    // no usable mesh also gives false, yet is not counted.
    return AcceptObject(object, box, rejected) && DescribeObject(object, list, flag, materials);
}

std::unique_ptr<physSHAPE> physSHAPE_BUILDER::BuildMeshShape(const std::vector<physMESH_PART>& list,
                                                             const std::vector<uint16_t>* ids)
{
    if (list.size() > size_t(physSHAPE::physSHAPE_MAX_PARTS))
        return nullptr;
    // Only the object and the material fields go on to the shape, which reads the geometry from
    // the object itself; changing vertexData or the counts in a record does not change the mesh.
    std::vector<physSHAPE_PART> parts(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        parts[i].object = list[i].object;
        parts[i].id = ids && i < ids->size() ? (*ids)[i] : uint16_t(i);
        parts[i].materialIndices = list[i].materialIndices;
        parts[i].materials = list[i].materialData;
        parts[i].materialCount = list[i].materialCount;
    }
    return physSHAPE::CreateMeshWithoutTree(parts.data(), int32_t(parts.size()));
}

std::unique_ptr<physSHAPE> physSHAPE_BUILDER::BuildBodyShape(const std::vector<physMESH_PART>& list,
                                                             const physMOPP_CODE* code, bool& usedCode)
{
    // Set before any return, so the caller reads a defined value even when no mesh comes back.
    usedCode = false;
    std::unique_ptr<physSHAPE> mesh = BuildMeshShape(list);
    return mesh ? BuildMopp(mesh, code, usedCode) : nullptr;
}

std::unique_ptr<physSHAPE> physSHAPE_BUILDER::BuildMopp(std::unique_ptr<physSHAPE>& shape, const physMOPP_CODE* code,
                                                        bool& usedCode)
{
    usedCode = false;
    if (!shape || shape->GetKind() != physSHAPE_MESH)
        return nullptr;
    // The parts are copied out because the tree shape is made anew from their objects, not
    // converted from the old shape.
    std::vector<physSHAPE_PART> parts(size_t(shape->CountParts()));
    for (int32_t i = 0; i < shape->CountParts(); ++i)
        parts[size_t(i)] = shape->GetPart(i);
    const uint8_t* bytes = code ? code->bytes : nullptr;
    const int32_t size = code ? code->size : 0;
    std::unique_ptr<physSHAPE> tree = physSHAPE::CreateMesh(parts.data(), int32_t(parts.size()), bytes, size, usedCode);
    // The input is released even when the tree shape could not be made, so the caller cannot retry
    // with it.
    shape.reset();
    return tree;
}

void physSHAPE_BUILDER::DumpMeshPart(dsVECTOR<uint8_t>& out, const physMESH_PART& part) const
{
    PutWord(out, uint32_t(part.vertexCount));
    PutWord(out, 0);
    PutWord(out, uint32_t(part.triangleCount));
    PutWord(out, 0);
    // Without material data the count is written as 0, and a negative count becomes 0, so the
    // count always matches the bytes that follow.
    const int32_t count = part.materialData ? std::max(part.materialCount, 0) : 0;
    PutWord(out, uint32_t(count));
    const auto* materials = static_cast<const uint8_t*>(part.materialData);
    for (int32_t i = 0; i < count; ++i)
        out.Push(materials[i]);
}

std::unique_ptr<physMOPP_CODE> physSHAPE_BUILDER::MoppCodeFromData(const float info[4], int32_t size,
                                                                   const uint8_t* bytes) const
{
    if (!bytes || size < 1)
        return nullptr;
    // The four floats stay zero when info is null. The bytes are not copied.
    auto code = std::make_unique<physMOPP_CODE>();
    if (info)
        std::memcpy(code->info, info, sizeof code->info);
    code->bytes = bytes;
    code->size = size;
    return code;
}

uint8_t* physSHAPE_BUILDER::AllocateCodeBuffer(int32_t size)
{
    if (size < 1)
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment: 20 bytes become (20 + 15) /
    // 16 * 16 = 32.
    const size_t rounded = (size_t(size) + kCodeAlignment - 1) / kCodeAlignment * kCodeAlignment;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(kCodeAlignment, rounded));
    if (!p)
        return nullptr;
    m_buffers.emplace_back(p);
    return p;
}

// Any code still pointing into one of these buffers dangles afterwards.
void physSHAPE_BUILDER::ReleasePageBuffers() { m_buffers.clear(); }
