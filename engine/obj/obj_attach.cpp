/*
 * Records what a placement follows and works out its matrix on demand. The setters clear the
 * record through Reset, store a kind with the fields that kind uses, and then announce it to the
 * owner, so the owner is handed a filled record. GetMatrix switches on the kind, reads the
 * followed node, instance or matrix, and applies the local offset, scale removal and extra matrix
 * in that order. Followed instances, nodes and external matrices are held as plain pointers and
 * not freed here; only the extra matrix is owned.
 */
#include "engine/obj/obj_attach.h"

#include <cmath>
#include <cstring>

#include "engine/ds/ds_string.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"

namespace {

m3dV Row(const m3dMATR& matrix, int row) { return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]}; }

// A scale this close to 1 needs no removal; one this close to 0 cannot be
// divided out.
constexpr float kScaleEpsilon = 0.000001f;

}   // namespace

objATTACH::~objATTACH()
{
    Withdraw();
    delete m_extra;
    m_extra = nullptr;
}

// Overwrites the pointers without freeing or withdrawing anything, since the constructor calls it
// on uninitialised fields. On a live record the extra matrix must be deleted and the owner's slot
// cleared first, as Reset does.
void objATTACH::Init()
{
    m_instance = nullptr;
    m_object = nullptr;
    m_external = nullptr;
    m_kind = KIND_NONE;
    m_local.SetIdentity();
    m_extra = nullptr;
    m_owner = nullptr;
}

void objATTACH::Announce()
{
    if (m_owner)
        m_owner->SetAttach(this);
}

void objATTACH::Withdraw()
{
    if (m_owner)
        m_owner->ClearAttach(this);
}

void objATTACH::Reset()
{
    Withdraw();
    delete m_extra;
    // Init clears the owner too, so it is carried across; without this the Announce that follows
    // in a setter would do nothing.
    objINSTANCE* owner = m_owner;
    Init();
    m_owner = owner;
}

// --- setters ------------------------------------------------------------------------

int objATTACH::SetPosition(const m3dV& point)
{
    Reset();
    m_kind = KIND_POSITION;
    m_local.SetTranslation(point.x, point.y, point.z);
    Announce();
    return 1;
}

int objATTACH::SetMatrix(const m3dMATR& matrix)
{
    // Reset sets m_local to identity before the argument is copied, so the argument must not refer
    // to this record's own local or extra matrix. The offset setters share this rule.
    Reset();
    m_kind = KIND_MATRIX;
    m_local = matrix;
    Announce();
    return 1;
}

int objATTACH::SetInstance(objINSTANCE* instance)
{
    // Comes before the null check, so a null instance still drops the earlier target and leaves
    // the record unannounced. SetToNamedObject differs: it returns on null before touching
    // anything.
    Reset();
    if (!instance)
        return 0;
    m_kind = KIND_INSTANCE;
    m_instance = instance;
    Announce();
    return 1;
}

int objATTACH::Set(objINSTANCE* instance, m3dOBJECT* object)
{
    if (!object)
        return SetInstance(instance);
    if (!instance) {
        // Nothing to follow the node through: its placement of now stays.
        SetMatrix(object->GetWorld());
        return 0;
    }
    Reset();
    m_kind = KIND_OBJECT;
    m_instance = instance;
    m_object = object;
    Announce();
    return 1;
}

int objATTACH::SetInstanceOffset(objINSTANCE* instance, const m3dMATR& offset)
{
    Reset();
    m_kind = KIND_INSTANCE_OFFSET;
    m_instance = instance;
    m_local = offset;
    Announce();
    return 1;
}

int objATTACH::SetExternalMatrix(const m3dMATR* matrix)
{
    Reset();
    m_kind = KIND_EXTERNAL;
    m_external = matrix;
    Announce();
    return 1;
}

int objATTACH::SetInstanceObjectOffset(objINSTANCE* instance, m3dOBJECT* object, const m3dMATR& offset)
{
    Reset();
    m_kind = KIND_OBJECT_OFFSET;
    m_instance = instance;
    m_object = object;
    m_local = offset;
    Announce();
    return 1;
}

int objATTACH::SetToNamedObject(objINSTANCE* instance, const char* name)
{
    if (!instance)
        return 0;
    const char* wanted = name && name[0] ? name : instance->GetName().CStr();
    // A name that is not found arrives in Set as a null object, which falls back to following the
    // whole instance and still returns 1.
    return Set(instance, m3dOBJECT::FindByName(instance->GetRootObject(), wanted));
}

// The backslash is searched for over the whole text before a slash is considered: "a/b\c" gives
// "a/b" and "c", while "a/b/c" gives "a" and "b/c". A trailing separator gives an empty tail,
// which SetToPath resolves by the instance's own name. Null counts as empty text.
void objATTACH::SplitPath(const char* text, dsSTRING& head, dsSTRING& tail)
{
    if (!text)
        text = "";
    const char* cut = std::strchr(text, '\\');
    if (!cut)
        cut = std::strchr(text, '/');
    if (!cut) {
        head = dsSTRING(text);
        tail = head;
        return;
    }
    head = dsSTRING(text, static_cast<int32_t>(cut - text));
    tail = dsSTRING(cut + 1);
}

int objATTACH::SetToPath(const char* text)
{
    dsSTRING head, tail;
    SplitPath(text, head, tail);
    objSCENE* scene = objGetScene();
    objINSTANCE* instance = scene ? scene->FindInstance(head.CStr()) : nullptr;
    if (!instance)
        return 0;
    // Without a separator the text names the instance itself: its root
    // object carries the instance's name.
    if (tail == head)
        tail = dsSTRING();
    Announce();
    return SetToNamedObject(instance, tail.CStr());
}

int objATTACH::SetToPathKey(const psSECTION& section, const char* key)
{
    dsSTRING text;
    if (section.IsNull() || !section.GetString(key, text) || text.IsEmpty())
        return 0;
    return SetToPath(text.CStr());
}

int objATTACH::SetToInstanceObject(const char* instanceName, const char* objectName)
{
    objSCENE* scene = objGetScene();
    objINSTANCE* instance = scene ? scene->FindInstance(instanceName) : nullptr;
    if (!instance)
        return 0;
    return SetToNamedObject(instance, objectName);
}

// Changes the kind in place instead of going through Reset, so the instance, object and extra
// matrix stay as they were.
void objATTACH::MakePositionOnly()
{
    if (m_kind == KIND_INSTANCE)
        m_kind = KIND_INSTANCE_UP;
    else if (m_kind == KIND_OBJECT)
        m_kind = KIND_OBJECT_UP;
    else
        return;
    Announce();
}

void objATTACH::SetExtraMatrix(const m3dMATR& matrix)
{
    if (!m_extra)
        m_extra = new m3dMATR;
    *m_extra = matrix;
}

void objATTACH::ClearExtraMatrix()
{
    delete m_extra;
    m_extra = nullptr;
}

// --- reading --------------------------------------------------------------------------

void objATTACH::UpBasis(objINSTANCE* instance, const m3dV& position, m3dMATR& out)
{
    m3dMATR placement;
    instance->GetMatrix(placement);
    out.BuildBasis(position, Row(placement, 1));
}

int objATTACH::GetMatrix(m3dMATR& out, bool skipUpdate) const
{
    // Identity is the fallback for what follows: a kind in range whose pointer is null still
    // returns 1, with identity as its starting matrix.
    out.SetIdentity();
    if (m_kind < KIND_POSITION || m_kind > KIND_OBJECT_UP)
        return 0;
    switch (m_kind) {
    case KIND_OBJECT:
    case KIND_OBJECT_OFFSET:
        // A node takes precedence over its instance. Without a node these two kinds fall through
        // and use the instance's placement instead.
        if (m_object) {
            if (!skipUpdate && m_instance)
                m_object->GetWorldMatrix(m_instance, &out);
            else
                out = m_object->GetWorld();
            break;
        }
        [[fallthrough]];
    case KIND_INSTANCE:
    case KIND_INSTANCE_OFFSET:
        // The placement the instance's tree is placed by (scaled); the
        // scale goes below, a mirroring one keeping its flipped axis.
        if (m_instance)
            m_instance->GetPlacementMatrix(out);
        break;
    case KIND_EXTERNAL:
        if (m_external) {
            out = *m_external;
            // The flip is made on the copy in out, so the external matrix itself stays unchanged.
            out.Scale(-1.0f, 1.0f, 1.0f, 1);
        }
        break;
    case KIND_INSTANCE_UP:
        if (m_instance) {
            m3dV position;
            m_instance->GetPos(position);
            UpBasis(m_instance, position, out);
        }
        break;
    case KIND_OBJECT_UP:
        if (m_instance && m_object) {
            m3dMATR node;
            if (!skipUpdate)
                m_object->GetWorldMatrix(m_instance, &node);
            else
                node = m_object->GetWorld();
            UpBasis(m_instance, Row(node, 3), out);
        }
        break;
    default: out = m_local; break;
    }
    // The local matrix is the first factor, so the offset is expressed in the followed frame and
    // moves and turns with it.
    if (m_kind == KIND_INSTANCE_OFFSET || m_kind == KIND_OBJECT_OFFSET)
        m3dMATR::Mul(m_local, out, out);
    out.RemoveScale();
    // Runs after RemoveScale, so a scale held in the extra matrix survives in the result.
    if (m_extra)
        out.Combine(*m_extra, 1);
    return 1;
}

m3dV objATTACH::GetPosition() const
{
    m3dMATR matrix;
    GetMatrix(matrix);
    return Row(matrix, 3);
}

m3dV objATTACH::GetXAxis() const
{
    m3dMATR matrix;
    GetMatrix(matrix);
    return Row(matrix, 0);
}

m3dV objATTACH::GetZAxis() const
{
    m3dMATR matrix;
    GetMatrix(matrix);
    return Row(matrix, 2);
}

bool objATTACH::HasLocal() const
{
    return m_kind == KIND_POSITION || m_kind == KIND_MATRIX || m_kind == KIND_INSTANCE_OFFSET ||
           m_kind == KIND_OBJECT_OFFSET;
}

// The current result already includes the extra matrix, and the Reset inside SetMatrix frees that
// matrix, so it is not applied a second time. The owner is kept.
void objATTACH::Freeze()
{
    if (!m_instance)
        return;
    m3dMATR matrix;
    GetMatrix(matrix);
    SetMatrix(matrix);
}

// Works as the reverse of GetMatrix's offset step: the offset is the world placement times the
// inverse of the instance's frame, so multiplying by that frame leads back to the same place. As
// in Freeze, an extra matrix is absorbed into the offset.
void objATTACH::Reparent(objINSTANCE* instance)
{
    if (!instance || m_instance)
        return;
    m3dMATR world, frame, offset;
    GetMatrix(world);
    instance->GetMatrix(frame);
    m3dMATR::MulInverse(world, frame, offset);
    SetInstanceOffset(instance, offset);
}

void objATTACH::TransformLocal(const m3dMATR& matrix, int mode)
{
    if (HasLocal())
        m_local.Combine(matrix, mode);
}

void objATTACH::MoveLocal(const m3dV& position)
{
    if (HasLocal())
        m_local.TranslateV(position, 0);
}

void objATTACH::RemoveScale()
{
    m3dMATR world;
    GetMatrix(world);
    float s[3];
    world.GetScale(s[0], s[1], s[2]);
    // Both flags need all three axes to agree: one axis off 1 is enough to go on, and one axis
    // near 0 rules out division for all, as 1 / s would blow up.
    bool unit = true, divisible = true;
    for (float f : s) {
        unit = unit && std::fabs(f - 1.0f) <= kScaleEpsilon;
        divisible = divisible && std::fabs(f) >= kScaleEpsilon;
    }
    if (unit || (m_kind != KIND_POSITION && m_kind != KIND_MATRIX))
        return;
    if (divisible)
        m_local.Scale(1.0f / s[0], 1.0f / s[1], 1.0f / s[2], 1);
    else
        m_local.SetTranslation(world.m[3][0], world.m[3][1], world.m[3][2]);
}
