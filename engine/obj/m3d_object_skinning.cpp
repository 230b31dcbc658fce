// CPU skinning of a node's vertices: positions, normals and wide sets
// blended from the world matrices of the owning instance's bone objects.
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// A slot whose weight is below this ends the vertex's slots.
constexpr float kSkinMinWeight = 1e-6f;

// acc = sum over the vertex's slots of weight x (v through the bone's world
// matrix, with translation when point). Slots stop at the first small
// weight; a bone the instance lacks is passed over.
m3dV SkinBlend(const m3dOBJECT& node, int32_t vertex, const m3dV& v, bool point)
{
    m3dV acc = {0.0f, 0.0f, 0.0f};
    for (int32_t slot = 0; slot < 4; ++slot) {
        const float w = node.GetBoneWeight(vertex, slot);
        if (w < kSkinMinWeight)
            break;
        const m3dOBJECT* bone = node.instance ? node.instance->GetObject(node.GetBoneIndex(vertex, slot)) : nullptr;
        if (!bone)
            continue;
        m3dV t = v;
        if (point)
            bone->GetWorld().TransformPoint(t);
        else
            bone->GetWorld().RotateVector(t);
        acc = acc + t * w;
    }
    return acc;
}

int32_t SkinBatchVertex(int32_t k, int32_t base, const int32_t* list) { return base + (list ? list[k] : k); }

}   // namespace

void m3dOBJECT::SkinPositions(m3dV* out, int32_t n, int32_t base, const int32_t* list) const
{
    for (int32_t k = 0; k < n; ++k) {
        const int32_t vertex = SkinBatchVertex(k, base, list);
        m3dV v;
        if (GetVertex(vertex, v))
            out[k] = SkinBlend(*this, vertex, v, true);
    }
}

void m3dOBJECT::SkinNormals(m3dV* out, int32_t n, int32_t base, const int32_t* list) const
{
    for (int32_t k = 0; k < n; ++k) {
        const int32_t vertex = SkinBatchVertex(k, base, list);
        m3dV v;
        if (GetNormal(vertex, v))
            out[k] = SkinBlend(*this, vertex, v, false);
    }
}

void m3dOBJECT::SkinVec4Set(float (*out)[4], int32_t set, int32_t n, int32_t base, const int32_t* list) const
{
    for (int32_t k = 0; k < n; ++k) {
        const int32_t vertex = SkinBatchVertex(k, base, list);
        float value[4];
        if (!GetVec4(set, vertex, value))
            continue;
        const m3dV v = SkinBlend(*this, vertex, {value[0], value[1], value[2]}, false);
        out[k][0] = v.x;
        out[k][1] = v.y;
        out[k][2] = v.z;
        out[k][3] = value[3];
    }
}
