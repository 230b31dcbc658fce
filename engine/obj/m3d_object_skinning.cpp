// CPU skinning of a node's vertices: positions, normals and wide sets
// blended from bone matrices, those of the owning instance's bone objects
// or a caller's array of 3x4 matrices, or built from a skin binding.
#include <cstring>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// A slot whose weight is below this ends the vertex's slots.
constexpr float kSkinMinWeight = 1e-6f;

// Where a slot's bone matrix comes from: the supplied 3x4 array when there
// is one (bone indices at or past its count have none), else the owning
// instance's bone objects (indices outside its object table have none).
struct SKIN_SOURCE {
    const m3dOBJECT& node;
    const m3dSKIN_MATRIX* matrices;
    int32_t matrixCount;
    m3dSKIN_SLOTS slots = node.GetSkinSlots();

    // v through the slot's bone (with translation for a point) into t;
    // false when the bone has no matrix. The kind is a template argument:
    // this sits in the loop over every vertex and slot.
    template <bool kPoint>
    bool Transform(int32_t bone, const m3dV& v, m3dV& t) const
    {
        if (matrices) {
            if (bone < 0 || bone >= matrixCount)
                return false;
            const float(*r)[4] = matrices[bone].m;
            t = {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                 r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
            if (kPoint)
                t = t + m3dV{r[0][3], r[1][3], r[2][3]};
            return true;
        }
        const m3dOBJECT* object = node.instance ? node.instance->GetObject(bone) : nullptr;
        if (!object)
            return false;
        t = v;
        if (kPoint)
            object->GetWorld().TransformPoint(t);
        else
            object->GetWorld().RotateVector(t);
        return true;
    }
};

// Float weights and 16-bit bones read without checks, for a vertex known
// to be in range.
struct PLAIN_SLOTS {
    const float* weights;
    const uint16_t* indices;

    float Weight(int32_t vertex, int32_t slot) const { return weights[size_t(vertex) * 4 + size_t(slot)]; }
    int32_t Bone(int32_t vertex, int32_t slot) const { return indices[size_t(vertex) * 4 + size_t(slot)]; }
};

// acc = sum over the vertex's slots of weight x (v through the slot's
// bone). Slots stop at the first small weight; a bone without a matrix is
// passed over. SLOTS reads the weights and bones: m3dSKIN_SLOTS for any
// streams, PLAIN_SLOTS for plain ones.
template <bool kPoint, class SLOTS>
m3dV SkinBlend(const SKIN_SOURCE& source, int32_t vertex, const m3dV& v, const SLOTS& slots)
{
    m3dV acc = {0.0f, 0.0f, 0.0f};
    for (int32_t slot = 0; slot < 4; ++slot) {
        const float w = slots.Weight(vertex, slot);
        if (w < kSkinMinWeight)
            break;
        m3dV t;
        if (source.Transform<kPoint>(slots.Bone(vertex, slot), v, t))
            acc = acc + t * w;
    }
    return acc;
}

// The binding's matrices as a source: never null, so an empty binding
// skins to nothing instead of falling back to the instance's bones.
const m3dSKIN_MATRIX* SkinBindingSource(const dsVECTOR<m3dSKIN_MATRIX>& matrices)
{
    static const m3dSKIN_MATRIX kNoBones{};
    return matrices.IsEmpty() ? &kNoBones : matrices.Data();
}

int32_t SkinBatchVertex(int32_t k, int32_t base, const int32_t* list) { return base + (list ? list[k] : k); }

// The 3x4 column form of a row-vector matrix: row r holds output
// coordinate r's factors of (x, y, z, 1).
m3dSKIN_MATRIX SkinMatrixOf(const m3dMATR& m)
{
    m3dSKIN_MATRIX s;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            s.m[r][c] = m.m[c][r];
    return s;
}

// The binding's bone matrices in 3x4 form: bone i is the node of nodeIndex
// i under the binding's root; its world matrix is used as it is with flag
// m3dSKIN_BIND_WORLD, else after bind matrix i. A bone index no node has
// takes the identity world matrix.
dsVECTOR<m3dSKIN_MATRIX> SkinBindingMatrices(const m3dSKIN_BINDING& binding)
{
    dsVECTOR<m3dSKIN_MATRIX> out;
    if (!binding.root || binding.boneCount <= 0)
        return out;
    dsVECTOR<m3dOBJECT*> table;
    m3dOBJECT::BuildIndexTable(binding.root, table);
    out.Resize(binding.boneCount);
    m3dMATR identity;
    identity.SetIdentity();
    for (int32_t i = 0; i < binding.boneCount; ++i) {
        const m3dOBJECT* bone = i < table.Count() ? table[i] : nullptr;
        const m3dMATR& world = bone ? bone->GetWorld() : identity;
        if ((binding.flags & m3dSKIN_BIND_WORLD) || !binding.bindMatrices) {
            out[i] = SkinMatrixOf(world);
        } else {
            m3dMATR m;
            m3dMATR::Mul(binding.bindMatrices[i], world, m);
            out[i] = SkinMatrixOf(m);
        }
    }
    return out;
}

}   // namespace

void m3dOBJECT::SkinPositions(m3dV* out, int32_t n, int32_t base, const int32_t* list, const m3dSKIN_MATRIX* matrices,
                              int32_t matrixCount) const
{
    const SKIN_SOURCE source{*this, matrices, matrixCount};
    const m3dSKIN_SLOTS& slots = source.slots;
    const void* positions = GetStream(m3dSTREAM_POSITIONS);
    if (positions && slots.indices && slots.weights && !slots.byteBones && !slots.byteWeights &&
        !(GetDesc()->format & m3dFMT_QUANT_POSITIONS)) {
        // Plain streams, the usual case: read in place.
        const PLAIN_SLOTS plain{static_cast<const float*>(slots.weights), static_cast<const uint16_t*>(slots.indices)};
        for (int32_t k = 0; k < n; ++k) {
            const int32_t vertex = SkinBatchVertex(k, base, list);
            if (vertex < 0 || vertex >= vertexCount)
                continue;
            m3dV v;
            std::memcpy(&v, static_cast<const char*>(positions) + size_t(vertex) * 12, 12);
            out[k] = SkinBlend<true>(source, vertex, v, plain);
        }
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        const int32_t vertex = SkinBatchVertex(k, base, list);
        m3dV v;
        if (GetVertex(vertex, v))
            out[k] = SkinBlend<true>(source, vertex, v, slots);
    }
}

void m3dOBJECT::SkinNormals(m3dV* out, int32_t n, int32_t base, const int32_t* list, const m3dSKIN_MATRIX* matrices,
                            int32_t matrixCount) const
{
    const SKIN_SOURCE source{*this, matrices, matrixCount};
    for (int32_t k = 0; k < n; ++k) {
        const int32_t vertex = SkinBatchVertex(k, base, list);
        m3dV v;
        if (GetNormal(vertex, v))
            out[k] = SkinBlend<false>(source, vertex, v, source.slots);
    }
}

void m3dOBJECT::SkinVec4Set(float (*out)[4], int32_t set, int32_t n, int32_t base, const int32_t* list,
                            const m3dSKIN_MATRIX* matrices, int32_t matrixCount) const
{
    const SKIN_SOURCE source{*this, matrices, matrixCount};
    for (int32_t k = 0; k < n; ++k) {
        const int32_t vertex = SkinBatchVertex(k, base, list);
        float value[4];
        if (!GetVec4(set, vertex, value))
            continue;
        const m3dV v = SkinBlend<false>(source, vertex, {value[0], value[1], value[2]}, source.slots);
        out[k][0] = v.x;
        out[k][1] = v.y;
        out[k][2] = v.z;
        out[k][3] = value[3];
    }
}

void m3dOBJECT::SkinPositionsBound(const m3dSKIN_BINDING& binding, m3dV* out, int32_t n, int32_t base,
                                   const int32_t* list) const
{
    const dsVECTOR<m3dSKIN_MATRIX> matrices = SkinBindingMatrices(binding);
    SkinPositions(out, n, base, list, SkinBindingSource(matrices), matrices.Count());
}

void m3dOBJECT::SkinNormalsBound(const m3dSKIN_BINDING& binding, m3dV* out, int32_t n, int32_t base,
                                 const int32_t* list) const
{
    const dsVECTOR<m3dSKIN_MATRIX> matrices = SkinBindingMatrices(binding);
    SkinNormals(out, n, base, list, SkinBindingSource(matrices), matrices.Count());
}

void m3dOBJECT::GetPositionsWorld(m3dV* out, int32_t n, int32_t base, const int32_t* list) const
{
    for (int32_t k = 0; k < n; ++k)
        GetVertexWorld(SkinBatchVertex(k, base, list), out[k]);
}
