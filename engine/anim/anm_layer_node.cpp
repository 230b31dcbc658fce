// The layer node and the node-finish step.
#include "engine/anim/anm_layer_node.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <xmmintrin.h>

#include "engine/obj/m3d_object.h"

animLAYER_BLEND_NODE::animLAYER_BLEND_NODE(int32_t argument, const animLAYER_NODES& nodes, objBODY_PART& layer)
    : m_argument(argument), m_nodes(nodes), m_layer(layer)
{
    m_slots.Resize(animLAYER_SLOTS);
}

void animLAYER_BLEND_NODE::GetTransform(const animPASS_CONTEXT& context, m3dXFORM& out) const
{
    if (!context.object)
        return;
    const int32_t channel = context.object->nodeId;
    if (channel >= 0 && channel < animLAYER_SLOTS)
        out = m_slots[channel];
}

animLAYER_BLEND_NODE* animCreateLayerNode(int32_t argument, const animLAYER_NODES& nodes, objBODY_PART& layer)
{
    return new (std::nothrow) animLAYER_BLEND_NODE(argument, nodes, layer);
}

m3dXFORM animXformFromLocal(m3dOBJECT& object, uint32_t parts)
{
    m3dXFORM record;
    record.FromMatrix(object.AllocLocalMatrix(), parts);
    record.weight = 1.0f;
    return record;
}

namespace {

bool SameMatrix(const m3dMATR& a, const m3dMATR& b)
{
    __m128 same = _mm_cmpeq_ps(_mm_loadu_ps(a.m[0]), _mm_loadu_ps(b.m[0]));
    for (int r = 1; r < 4; ++r)
        same = _mm_and_ps(same, _mm_cmpeq_ps(_mm_loadu_ps(a.m[r]), _mm_loadu_ps(b.m[r])));
    return _mm_movemask_ps(same) == 0xF;
}

// Blends of unit rotations stay within rounding of unit length, which is
// what taking the matrix apart would give; others are made so.
m3dQUAT UnitRotation(const m3dQUAT& rot, float n)
{
    if (std::fabs(n - 1.0f) <= 1e-6f)
        return rot;
    const float unit = 1.0f / std::sqrt(n);
    return {rot.w * unit, rot.x * unit, rot.y * unit, rot.z * unit};
}

float LengthSq(const m3dQUAT& q) { return q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z; }

// Whether a matrix built from rot and scale can be read back through the memo.
bool Rememberable(float n, const m3dV& scale) { return n > 0.0f && scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f; }

// Builds the entry's waiting matrix into its object.
void BuildPending(animPOSE_MEMO::ENTRY& e)
{
    m3dXFORM::BuildMatrix(m3dXFORM_FULL, e.pos, e.rot, e.scale, e.pending->AllocLocalMatrix());
    e.pending = nullptr;
}

}   // namespace

void animRememberLocal(animPOSE_MEMO& memo, const m3dOBJECT& object, const m3dQUAT& rot, const m3dV& scale)
{
    const int32_t index = object.nodeIndex;
    const float n = LengthSq(rot);
    if (index < 0 || index >= animLAYER_SLOTS || !object.localMatrix || !Rememberable(n, scale))
        return;
    animPOSE_MEMO::ENTRY& e = memo.entries[index];
    const m3dMATR& local = *object.localMatrix;
    e.matrix = local;
    e.pos = {local.m[3][0], local.m[3][1], local.m[3][2]};
    e.scale = scale;
    e.rot = UnitRotation(rot, n);
    e.serial = memo.serial;
}

void animXformFromLocal(m3dOBJECT& object, m3dV& scale, const animPOSE_MEMO* memo, m3dXFORM& out)
{
    // Every field is stored into out itself: a record built on the stack and
    // copied would be read back wider than it was written, which stalls
    // the pass that reads its bones.
    out.weight = 1.0f;
    out.scale = {0.0f, 0.0f, 0.0f};
    out.flags = m3dXFORM_POS | m3dXFORM_ROT;
    const int32_t index = object.nodeIndex;
    if (memo && index >= 0 && index < animLAYER_SLOTS) {
        const animPOSE_MEMO::ENTRY& e = memo->entries[index];
        if (e.pending == &object) {
            out.pos = e.pos;
            out.rot = UnitRotation(e.rot, LengthSq(e.rot));
            scale = e.scale;
            return;
        }
        if (e.serial == memo->serial && object.localMatrix && SameMatrix(e.matrix, *object.localMatrix)) {
            out.pos = e.pos;
            out.rot = e.rot;
            scale = e.scale;
            return;
        }
    }
    const m3dMATR& local = object.AllocLocalMatrix();
    local.GetScale(scale.x, scale.y, scale.z);
    out.rot.SetFromMatrix(local, scale);
    out.pos = {local.m[3][0], local.m[3][1], local.m[3][2]};
}

m3dXFORM animXformFromLocal(m3dOBJECT& object, m3dV& scale, const animPOSE_MEMO* memo)
{
    m3dXFORM record;
    animXformFromLocal(object, scale, memo, record);
    return record;
}

namespace {

// What animXformToLocal writes: the record's parts, the rest the object's
// own (its waiting entry's, else its matrix's; the scale not again when it
// was read before), built into the matrix.
m3dV WriteLocal(m3dOBJECT& object, const m3dXFORM& record, const m3dV* scale, animPOSE_MEMO::ENTRY* waiting)
{
    m3dMATR& local = object.AllocLocalMatrix();
    uint32_t missing = m3dXFORM_FULL & ~record.flags;
    m3dXFORM own;
    if (scale && (missing & m3dXFORM_SCALE)) {
        own.scale = *scale;
        missing &= ~m3dXFORM_SCALE;
    }
    if (waiting) {
        own.pos = waiting->pos;
        own.rot = waiting->rot;
        if (missing & m3dXFORM_SCALE)
            own.scale = waiting->scale;
        waiting->pending = nullptr;
    } else {
        own.FromMatrix(local, missing);
    }
    const m3dV& pos = record.Has(m3dXFORM_POS) ? record.pos : own.pos;
    const m3dQUAT& rot = record.Has(m3dXFORM_ROT) ? record.rot : own.rot;
    const m3dV& kept = record.Has(m3dXFORM_SCALE) ? record.scale : own.scale;
    m3dXFORM::BuildMatrix(m3dXFORM_FULL, pos, rot, kept, local);
    return kept;
}

}   // namespace

m3dV animXformToLocal(m3dOBJECT& object, const m3dXFORM& record, const m3dV* scale, animPOSE_MEMO* memo)
{
    return WriteLocal(object, record, scale, memo ? memo->Pending(object, object.nodeIndex) : nullptr);
}

m3dV animXformToLocal(m3dOBJECT& object, const m3dXFORM& record, const m3dV* scale)
{
    return WriteLocal(object, record, scale, nullptr);
}

m3dV animDeferLocal(animPOSE_MEMO& memo, m3dOBJECT& object, const m3dXFORM& record, const m3dV* scale)
{
    const int32_t index = object.nodeIndex;
    if (index < 0 || index >= animLAYER_SLOTS)
        return WriteLocal(object, record, scale, nullptr);
    animPOSE_MEMO::ENTRY& e = memo.entries[index];
    const bool waiting = e.pending == &object;
    if (!waiting) {
        // Another object's matrix waiting here (a set's pass begun inside
        // another's) is built before the entry is taken.
        if (e.pending)
            BuildPending(e);
        if (!e.listed) {
            e.listed = true;
            memo.pendingList[memo.pendingCount++] = int16_t(index);
        }
    }
    // The entry takes the record's parts; what the record lacks stays as
    // the entry waits with it, else comes from the matrix.
    uint32_t fromMatrix = 0;
    if (record.Has(m3dXFORM_POS))
        e.pos = record.pos;
    else if (!waiting)
        fromMatrix |= m3dXFORM_POS;
    if (record.Has(m3dXFORM_ROT))
        e.rot = record.rot;
    else if (!waiting)
        fromMatrix |= m3dXFORM_ROT;
    if (record.Has(m3dXFORM_SCALE))
        e.scale = record.scale;
    else if (scale)
        e.scale = *scale;
    else if (!waiting)
        fromMatrix |= m3dXFORM_SCALE;
    if (fromMatrix) {
        m3dXFORM own;
        own.FromMatrix(object.AllocLocalMatrix(), fromMatrix);
        if (fromMatrix & m3dXFORM_POS)
            e.pos = own.pos;
        if (fromMatrix & m3dXFORM_ROT)
            e.rot = own.rot;
        if (fromMatrix & m3dXFORM_SCALE)
            e.scale = own.scale;
    }
    // What the entry was told of a built matrix no longer holds.
    e.serial = 0;
    e.pending = &object;
    return e.scale;
}

void animFlushPending(animPOSE_MEMO& memo, bool keep)
{
    for (int32_t i = 0; i < memo.pendingCount; ++i) {
        animPOSE_MEMO::ENTRY& e = memo.entries[memo.pendingList[i]];
        e.listed = false;
        if (!e.pending)
            continue;
        m3dOBJECT& object = *e.pending;
        BuildPending(e);
        if (keep) {
            // animRememberLocal reads the position back from the matrix.
            const m3dQUAT rot = e.rot;
            const m3dV scale = e.scale;
            e.serial = 0;
            animRememberLocal(memo, object, rot, scale);
        }
    }
    memo.pendingCount = 0;
}

void animFlushPending(animPOSE_MEMO& memo, const m3dOBJECT& object)
{
    if (animPOSE_MEMO::ENTRY* e = memo.Pending(object, object.nodeIndex))
        BuildPending(*e);
}

void animApplyVisibility(m3dOBJECT& object, float v)
{
    // Not a number counts as hidden.
    const float clamped = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    int32_t alpha = int32_t(clamped * 255.0f);
    if (alpha == 254 && std::fabs(1.0f - v) < 0.002f)
        alpha = 255;
    object.SetOpacity(alpha >= 1 && alpha <= 254 ? uint8_t(alpha) : uint8_t(255));
    if (alpha > 0)
        object.hideFlags &= ~m3dHIDE_NODE;
    else
        object.hideFlags |= m3dHIDE_NODE;
}

bool animNodeEndsSubtree(const m3dOBJECT& object)
{
    const bool skinned = (object.flags & (m3dOBJ_SKIN | m3dOBJ_SKIN_ALT | m3dOBJ_LENDS)) != 0 &&
                         (object.flags & m3dOBJ_PARENT_MATRIX) == 0;
    return (object.flags & animOBJ_NO_LAYERS) || skinned;
}

bool animNodeFinish(m3dOBJECT& object, const m3dXFORM& record)
{
    if (record.Has(m3dXFORM_VIS))
        animApplyVisibility(object, record.weight);
    object.flags &= ~animOBJ_SUBTREE_DONE;
    if (record.Has(m3dXFORM_DEFAULT) || animNodeEndsSubtree(object)) {
        object.flags |= animOBJ_SUBTREE_DONE;
        return true;
    }
    return false;
}
