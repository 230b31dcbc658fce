/*
 * Supplies points and matrices either from a stored value or from a live binding. The bound
 * sources read their target anew on every call: the object if there is one, else the instance,
 * else a fallback of their own. Constructing a binding also flags the object's branch and the
 * instance through MarkBinding.
 */
#include "engine/obj/obj_bound_source.h"

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"

namespace {

// The climb stops at the first object already flagged, which relies on a flagged object having
// flagged ancestors. Without an instance nothing is marked.
void MarkBinding(objINSTANCE* instance, m3dOBJECT* object)
{
    if (instance && object)
        for (m3dOBJECT* o = object; o && !(o->flags & m3dOBJ_ANIMATED); o = o->parent)
            o->flags |= m3dOBJ_ANIMATED;
    if (instance)
        instance->SetFlagsOn(objINST_REFRESH_TREE);
}

m3dV UnitRow(const m3dMATR& m, int row)
{
    m3dV v = {m.m[row][0], m.m[row][1], m.m[row][2]};
    v.NormalizeOrUp();
    return v;
}

}   // namespace

objPOINT_SOURCE::objPOINT_SOURCE()
{
    m_duration = 1.0f;
    m_flags = m3dVALUE_CTRL_RUNNING;
}

void objPOINT_SOURCE::GetPoint(m3dV& out) { out = m_point; }

objMATRIX_SOURCE::objMATRIX_SOURCE()
{
    m_duration = 1.0f;
    m_flags = m3dVALUE_CTRL_RUNNING;
    m_matrix.SetIdentity();
}

void objMATRIX_SOURCE::GetMatrix(m3dMATR& out) { out = m_matrix; }

objBOUND_POINT::objBOUND_POINT(objINSTANCE* instance, m3dOBJECT* object, const m3dV* offset)
    : m_instance(instance), m_object(object), m_offset(offset ? *offset : m3dV{0, 0, 0})
{
    m_kind = objSOURCE_BOUND_POINT;
    MarkBinding(instance, object);
}

void objBOUND_POINT::Bind(objINSTANCE* instance, m3dOBJECT* object, const m3dV* offset)
{
    // An object given without an instance brings its own. A null offset keeps the present one,
    // whereas the constructor takes it as zero.
    m_instance = object && !instance ? object->instance : instance;
    m_object = object;
    if (offset)
        m_offset = *offset;
}

void objBOUND_POINT::GetPoint(m3dV& out)
{
    if (m_object) {
        m3dMATR m;
        m_object->CopyWorldMatrix(m);
        out = {m.m[3][0], m.m[3][1], m.m[3][2]};
        const m3dV& o = m_offset;
        // The squared length is compared, so offsets shorter than 1e-6 are ignored. The unit rows
        // keep scale out: an unrotated object at (5, 0, 0) scaled by 3 with offset (0, 2, 0) gives
        // (5, 2, 0).
        if (o.x * o.x + o.y * o.y + o.z * o.z >= 1e-12f) {
            const m3dV x = UnitRow(m, 0), y = UnitRow(m, 1), z = UnitRow(m, 2);
            out.x += o.x * x.x + o.y * y.x + o.z * z.x;
            out.y += o.x * x.y + o.y * y.y + o.z * z.y;
            out.z += o.x * x.z + o.y * y.z + o.z * z.z;
        }
        return;
    }
    if (m_instance) {
        m_instance->GetPos(out);
        return;
    }
    // With nothing bound, the offset itself is the point; an instance alone gives its position
    // without the offset.
    out = m_offset;
}

objBOUND_MATRIX::objBOUND_MATRIX(objINSTANCE* instance, m3dOBJECT* object) : m_instance(instance), m_object(object)
{
    m_kind = objSOURCE_BOUND_MATRIX;
    MarkBinding(instance, object);
}

void objBOUND_MATRIX::GetMatrix(m3dMATR& out)
{
    if (m_object) {
        m_object->CopyWorldMatrix(out);
        return;
    }
    if (m_instance) {
        // An attached instance is updated first, so that the matrix read next is not a stale one.
        if (m_instance->GetAttach())
            m_instance->Update(objDIRTY_MATRIX);
        m_instance->GetMatrix(out, true);
        return;
    }
    out.SetIdentity();
}
