// CPU skinning of a node's vertices: positions, normals and wide sets
// blended from bone matrices, those of the owning instance's bone objects
// or a caller's array of 3x4 matrices, or built from a skin binding.
#include <xmmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// A slot whose weight is below this ends the vertex's slots.
constexpr float kSkinMinWeight = 1e-6f;

// Where a slot's bone matrix comes from: a caller's 3x4 array (bone
// indices at or past its count have none) or the owning instance's bone
// objects (indices outside its object table have none). Each has
// Blend<kPoint>(vertex, v, slots): the sum over the vertex's slots of
// weight x (v through the slot's bone, with translation for a point).
// Slots stop at the first weight below kSkinMinWeight; a bone without a
// matrix is passed over. SLOTS reads the weights and bones: m3dSKIN_SLOTS
// for any streams, PLAIN_SLOTS for plain ones. The source and the kind are
// template arguments: they sit in the loop over every vertex and slot.

// The array's matrices are turned into columns once per call: a point is
// then three products and three sums of four lanes per slot, in the order
// of the scalar dot products (the same sums, bit for bit). Only the
// matrices a slot can name are turned: a bone index is at most a 16-bit
// base plus a byte.
class SKIN_ARRAY_BONES {
public:
    SKIN_ARRAY_BONES(const m3dSKIN_MATRIX* matrices, int32_t matrixCount)
    {
        constexpr int32_t kNameable = 0x10000 + 0x100;
        m_columns.resize(size_t(std::clamp(matrixCount, 0, kNameable)));
        for (size_t b = 0; b < m_columns.size(); ++b) {
            const float(*r)[4] = matrices[b].m;
            for (int c = 0; c < 4; ++c)
                m_columns[b].c[c] = _mm_setr_ps(r[0][c], r[1][c], r[2][c], 0.0f);
        }
    }

    template <bool kPoint, class SLOTS>
    m3dV Blend(int32_t vertex, const m3dV& v, const SLOTS& slots) const
    {
        const __m128 x = _mm_set1_ps(v.x), y = _mm_set1_ps(v.y), z = _mm_set1_ps(v.z);
        __m128 acc = _mm_setzero_ps();
        for (int32_t slot = 0; slot < 4; ++slot) {
            const float w = slots.Weight(vertex, slot);
            if (w < kSkinMinWeight)
                break;
            const uint32_t bone = uint32_t(slots.Bone(vertex, slot));
            if (bone >= m_columns.size())
                continue;
            const __m128* c = m_columns[bone].c;
            __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], x), _mm_mul_ps(c[1], y)), _mm_mul_ps(c[2], z));
            if (kPoint)
                t = _mm_add_ps(t, c[3]);
            acc = _mm_add_ps(acc, _mm_mul_ps(t, _mm_set1_ps(w)));
        }
        float lanes[4];
        _mm_storeu_ps(lanes, acc);
        return {lanes[0], lanes[1], lanes[2]};
    }

private:
    struct COLUMNS {
        __m128 c[4];   // x, y, z factors and the translation; lane r: output coordinate r
    };
    std::vector<COLUMNS> m_columns;
};

struct SKIN_INSTANCE_BONES {
    const m3dOBJECT& node;

    template <bool kPoint, class SLOTS>
    m3dV Blend(int32_t vertex, const m3dV& v, const SLOTS& slots) const
    {
        m3dV acc = {0.0f, 0.0f, 0.0f};
        for (int32_t slot = 0; slot < 4; ++slot) {
            const float w = slots.Weight(vertex, slot);
            if (w < kSkinMinWeight)
                break;
            const m3dOBJECT* object = node.instance ? node.instance->GetObject(slots.Bone(vertex, slot)) : nullptr;
            if (!object)
                continue;
            m3dV t = v;
            if (kPoint)
                object->GetWorld().TransformPoint(t);
            else
                object->GetWorld().RotateVector(t);
            acc = acc + t * w;
        }
        return acc;
    }
};

// Calls skin(source) with the bones' source: the array when there is one,
// else the node's instance.
template <class SKIN>
void SkinWithBones(const m3dOBJECT& node, const m3dSKIN_MATRIX* matrices, int32_t matrixCount, SKIN skin)
{
    if (matrices)
        skin(SKIN_ARRAY_BONES{matrices, matrixCount});
    else
        skin(SKIN_INSTANCE_BONES{node});
}

// Float weights and 16-bit bones read without checks, for a vertex known
// to be in range.
struct PLAIN_SLOTS {
    const float* weights;
    const uint16_t* indices;

    float Weight(int32_t vertex, int32_t slot) const { return weights[size_t(vertex) * 4 + size_t(slot)]; }
    int32_t Bone(int32_t vertex, int32_t slot) const { return indices[size_t(vertex) * 4 + size_t(slot)]; }
};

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
    const m3dSKIN_SLOTS slots = GetSkinSlots();
    const void* positions = GetStream(m3dSTREAM_POSITIONS);
    SkinWithBones(*this, matrices, matrixCount, [&](const auto& source) {
        if (positions && slots.indices && slots.weights && !slots.byteBones && !slots.byteWeights &&
            !(GetDesc()->format & m3dFMT_QUANT_POSITIONS)) {
            // Plain streams, the usual case: read in place.
            const PLAIN_SLOTS plain{static_cast<const float*>(slots.weights),
                                    static_cast<const uint16_t*>(slots.indices)};
            for (int32_t k = 0; k < n; ++k) {
                const int32_t vertex = SkinBatchVertex(k, base, list);
                if (vertex < 0 || vertex >= vertexCount)
                    continue;
                m3dV v;
                std::memcpy(&v, static_cast<const char*>(positions) + size_t(vertex) * 12, 12);
                out[k] = source.template Blend<true>(vertex, v, plain);
            }
            return;
        }
        for (int32_t k = 0; k < n; ++k) {
            const int32_t vertex = SkinBatchVertex(k, base, list);
            m3dV v;
            if (GetVertex(vertex, v))
                out[k] = source.template Blend<true>(vertex, v, slots);
        }
    });
}

void m3dOBJECT::SkinNormals(m3dV* out, int32_t n, int32_t base, const int32_t* list, const m3dSKIN_MATRIX* matrices,
                            int32_t matrixCount) const
{
    const m3dSKIN_SLOTS slots = GetSkinSlots();
    SkinWithBones(*this, matrices, matrixCount, [&](const auto& source) {
        for (int32_t k = 0; k < n; ++k) {
            const int32_t vertex = SkinBatchVertex(k, base, list);
            m3dV v;
            if (GetNormal(vertex, v))
                out[k] = source.template Blend<false>(vertex, v, slots);
        }
    });
}

void m3dOBJECT::SkinVec4Set(float (*out)[4], int32_t set, int32_t n, int32_t base, const int32_t* list,
                            const m3dSKIN_MATRIX* matrices, int32_t matrixCount) const
{
    const m3dSKIN_SLOTS slots = GetSkinSlots();
    SkinWithBones(*this, matrices, matrixCount, [&](const auto& source) {
        for (int32_t k = 0; k < n; ++k) {
            const int32_t vertex = SkinBatchVertex(k, base, list);
            float value[4];
            if (!GetVec4(set, vertex, value))
                continue;
            const m3dV v = source.template Blend<false>(vertex, {value[0], value[1], value[2]}, slots);
            out[k][0] = v.x;
            out[k][1] = v.y;
            out[k][2] = v.z;
            out[k][3] = value[3];
        }
    });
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
