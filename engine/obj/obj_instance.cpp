#include "engine/obj/obj_instance.h"

#include <cmath>
#include <cstring>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_attach.h"
#include "engine/obj/obj_lod.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"

namespace {

constexpr float kMinScale = 0.001f;
constexpr int32_t kMaxInstanceName = 127;

struct BIT_RULE {
    uint32_t bit;
    uint32_t plain;
    uint32_t withPrimitives;
};

// clang-format off
constexpr BIT_RULE kClosure[] = {
    {objDIRTY_TREE,      0x2001,   0x2101},
    {objDIRTY_POSE,      0x3103,   0x3103},
    {objDIRTY_MODIFIERS, 0x20,     0x20},
    {objDIRTY_BOUNDS,    0x100,    0x100},
    {objDIRTY_MATRIX,    0x2901,   0x2901},
    {objDIRTY_SKELETON,  0x3100,   0x3100},
    {objDIRTY_ANIMATED,  0x2000,   0x2100},
    {objDIRTY_HIDE_BITS, 0x200000, 0x200000},
};
constexpr BIT_RULE kPrerequisites[] = {
    {objDIRTY_TREE,      0x803,    0x803},
    {objDIRTY_POSE,      0x2,      0x2},
    {objDIRTY_MODIFIERS, 0x20,     0x20},
    {objDIRTY_BOUNDS,    0x900,    0x3900},
    {objDIRTY_MATRIX,    0x800,    0x800},
    {objDIRTY_SKELETON,  0x1002,   0x1000},
    {objDIRTY_ANIMATED,  0x3803,   0x3800},
    {objDIRTY_HIDE_BITS, 0x200000, 0x200000},
};
// clang-format on

template <size_t N>
uint32_t ApplyRules(const BIT_RULE (&rules)[N], uint32_t bits, bool hasPrimitiveList)
{
    uint32_t out = 0;
    for (const BIT_RULE& r : rules)
        if (bits & r.bit)
            out |= hasPrimitiveList ? r.withPrimitives : r.plain;
    return out;
}

dsSTRING TextOrEmpty(const char* text) { return text && text[0] ? dsSTRING(text) : dsSTRING(); }

m3dV InstRow(const m3dMATR& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

float ClampScale(float s)
{
    if (std::fabs(s) >= kMinScale)
        return s;
    return s < 0.0f ? -kMinScale : kMinScale;
}

}   // namespace

objINSTANCE::objINSTANCE() { m_matrix.SetIdentity(); }

objINSTANCE::~objINSTANCE()
{
    // A link still registered here must not reach back into a freed instance.
    if (m_attach)
        m_attach->SetOwner(nullptr);
    FreeLod();
    if (m_ownsTree)
        m3dOBJECT::DeleteTree(root);
    root = nullptr;
}

void objINSTANCE::SetName(const char* text) { name = TextOrEmpty(text); }
void objINSTANCE::SetAltName(const char* text) { m_altName = TextOrEmpty(text); }
void objINSTANCE::SetTemplateName(const char* text) { m_templateName = TextOrEmpty(text); }

void objINSTANCE::SetEntity(entENTITY* entity)
{
    m_entity = entity;
    if (entity)
        m_instFlags |= objINST_ENTITY_BOUND;
    else
        m_instFlags &= ~objINST_ENTITY_BOUND;
}

// --- object tree ----------------------------------------------------------------

void objINSTANCE::AdoptTree(m3dOBJECT* tree)
{
    if (m_ownsTree && root != tree)
        m3dOBJECT::DeleteTree(root);
    if (root != tree)
        m_parts.Clear();
    root = tree;
    m_ownsTree = tree != nullptr;
}

void objINSTANCE::BuildPartList()
{
    m_parts.Clear();
    m3dOBJECT::Walk(root, [this](m3dOBJECT* o) {
        if (o->geom && !(o->hideFlags & objLOD_HIDDEN))
            m_parts.Push(o);
        return true;
    });
}

void objINSTANCE::SetParts(m3dOBJECT* const* parts, int32_t count)
{
    m_parts.Clear();
    for (int32_t i = 0; i < count; ++i)
        m_parts.Push(parts[i]);
}

void objINSTANCE::BindObjectTree()
{
    m3dOBJECT::Walk(root, [this](m3dOBJECT* o) {
        o->instance = this;
        return true;
    });
}

void objINSTANCE::BuildObjectTable(bool useTemplateRoot)
{
    int32_t count = m3dOBJECT::CountNodes(useTemplateRoot && tpl ? tpl->root : root);
    if (count == 0)
        return;
    m_objects.Resize(count);
    for (m3dOBJECT*& slot : m_objects)
        slot = nullptr;
    // Filled by node index; the walk stops at the first index out of range.
    m3dOBJECT::Walk(root, [this](m3dOBJECT* o) {
        if (o->nodeIndex < 0 || o->nodeIndex >= m_objects.Count())
            return false;
        m_objects[o->nodeIndex] = o;
        return true;
    });
}

void objINSTANCE::RemoveObject(m3dOBJECT* object)
{
    if (!object)
        return;
    if (object->nodeIndex >= 0 && object->nodeIndex < m_objects.Count() && m_objects[object->nodeIndex] == object)
        m_objects[object->nodeIndex] = nullptr;
    for (int32_t i = m_parts.Count() - 1; i >= 0; --i)
        if (m_parts[i] == object)
            m_parts.Erase(i);
    if (!object->parent && root == object)
        root = nullptr;
}

m3dOBJECT* objINSTANCE::FindObject(const char* objectName) const { return m3dOBJECT::FindByName(root, objectName); }

// --- creation records -----------------------------------------------------------

void objINSTANCE::CaptureCreateParams(objINST_PARAMS& record)
{
    record = objINST_PARAMS();
    Update(objDIRTY_MATRIX);
    Lock();
    record.matrix = m_matrix;
    float sx, sy, sz;
    record.matrix.GetScale(sx, sy, sz);
    record.matrix.RemoveScale();
    record.scale = {sx * m_scale.x, sy * m_scale.y, sz * m_scale.z};
    Unlock();
    record.propertyText = m_propertyText;
    record.name = name.Length() > kMaxInstanceName ? dsSTRING(name.CStr(), kMaxInstanceName) : name;
    record.flags = m_instFlags & objINST_CREATE_KEPT;
}

void objINSTANCE::ApplyCreateParams(const objINST_PARAMS& record)
{
    m3dMATR unit = record.matrix;
    float sx, sy, sz;
    unit.GetScale(sx, sy, sz);
    unit.RemoveScale();
    SetMatrix(unit, 0);
    m_params = record.section;
    if (!record.propertyText.IsEmpty())
        m_propertyText = record.propertyText;
    else if (tpl)
        m_propertyText = tpl->propertyText;
    m_instFlags = (m_instFlags & ~objINST_CREATE_KEPT) | (record.flags & objINST_CREATE_KEPT);
    Lock();
    m_scale = {record.scale.x * sx, record.scale.y * sy, record.scale.z * sz};
    Unlock();
    SetDirty(objDIRTY_MATRIX, true);
    if (!record.name.IsEmpty())
        name = record.name;
}

// --- deferred update ------------------------------------------------------------

uint32_t objINSTANCE::DirtyClosure(uint32_t bits, bool hasPrimitiveList)
{
    return ApplyRules(kClosure, bits, hasPrimitiveList);
}

uint32_t objINSTANCE::UpdatePrerequisites(uint32_t bits, bool hasPrimitiveList)
{
    return ApplyRules(kPrerequisites, bits, hasPrimitiveList);
}

void objINSTANCE::SetDirty(uint32_t bits, bool)
{
    if ((m_dirty & bits) == bits || (m_instFlags2 & objINST2_FROZEN))
        return;
    Lock();
    m_dirty |= DirtyClosure(bits);
    Unlock();
}

void objINSTANCE::Update(uint32_t bits)
{
    if (!(m_dirty & bits))
        return;
    Lock();
    uint32_t need = UpdatePrerequisites(bits);
    m_dirty &= ~objDIRTY_MODIFIERS;
    // The bit is cleared before the link is read, so that a link that
    // leads back here reads the matrix as it stands instead of recursing.
    if (need & objDIRTY_MATRIX) {
        m_dirty &= ~objDIRTY_MATRIX;
        if (m_attach)
            m_attach->GetMatrix(m_matrix);
    }
    // No body set animates the tree: that stage only comes up to date.
    if (need & (objDIRTY_POSE | objDIRTY_SKELETON))
        m_dirty &= ~(need & (objDIRTY_POSE | objDIRTY_SKELETON));
    if ((need & objDIRTY_TREE) && (m_dirty & objDIRTY_TREE)) {
        if (!(m_instFlags2 & objINST2_NO_TREE_UPDATE) && root) {
            // Every object's world matrix is its local matrix times its
            // parent's world, the root's parent being the scaled placement.
            m3dMATR placement = m_matrix;
            placement.Scale(m_scale.x, m_scale.y, m_scale.z, 1);
            struct ITEM {
                m3dOBJECT* object;
                m3dMATR parent;
            };
            dsVECTOR<ITEM> stack;
            stack.Push({root, placement});
            for (int32_t visited = 0; !stack.IsEmpty() && visited < 1000000; ++visited) {
                ITEM item = stack.Last();
                stack.Pop();
                m3dMATR& world = item.object->AllocWorldMatrix();
                m3dMATR::Mul(item.object->GetLocal(), item.parent, world);
                for (m3dOBJECT* c = item.object->firstChild; c; c = item.object->NextChild(c))
                    stack.Push({c, world});
            }
        }
        m_dirty &= ~(objDIRTY_TREE | objDIRTY_ANIMATED);
    } else if (need & objDIRTY_ANIMATED) {
        m_dirty &= ~objDIRTY_ANIMATED;
    }
    // The bounds bit stays set: every refreshing read recomputes them.
    if (need & objDIRTY_BOUNDS)
        RecomputeBounds();
    if (need & objDIRTY_HIDE_BITS)
        m_dirty &= ~objDIRTY_HIDE_BITS;
    Unlock();
}

void objINSTANCE::RecomputeBounds()
{
    if (!(m_instFlags2 & objINST2_BOUNDS_FROZEN)) {
        // The unscaled frame: orthonormal rows from the forward and up rows.
        m3dV forward = InstRow(m_matrix, 2);
        m3dV up = InstRow(m_matrix, 1);
        forward.NormalizeOrUp();
        m3dV side = m3dV::Cross(up, forward);
        if (!side.Normalize())
            side = {1.0f, 0.0f, 0.0f};
        up = m3dV::Cross(forward, side);

        m3dBOX box = tpl ? tpl->bounds : m3dBOX{};
        const float s[3] = {ClampScale(m_scale.x), ClampScale(m_scale.y), ClampScale(m_scale.z)};
        float* lo[3] = {&box.min.x, &box.min.y, &box.min.z};
        float* hi[3] = {&box.max.x, &box.max.y, &box.max.z};
        for (int a = 0; a < 3; ++a) {
            float l = *lo[a] * s[a], h = *hi[a] * s[a];
            *lo[a] = l < h ? l : h;
            *hi[a] = l < h ? h : l;
        }

        const m3dV axes[3] = {side, up, forward};
        const m3dV position = InstRow(m_matrix, 3);
        m_obox.corner = position + side * (box.min.x - m_boundsMargin) + up * (box.min.y - m_boundsMargin) +
                        forward * (box.min.z - m_boundsMargin);
        for (int a = 0; a < 3; ++a) {
            m_obox.axis[a] = axes[a];
            m_obox.size[a] = *hi[a] - *lo[a] + 2.0f * m_boundsMargin;
        }
        m_box.Reset();
        for (int corner = 0; corner < 8; ++corner) {
            m3dV p = m_obox.corner;
            for (int a = 0; a < 3; ++a)
                if (corner & (1 << a))
                    p += m_obox.axis[a] * m_obox.size[a];
            m_box.AddPoint(p);
        }
    }
    const float r =
        std::sqrt(m_obox.size[0] * m_obox.size[0] + m_obox.size[1] * m_obox.size[1] + m_obox.size[2] * m_obox.size[2]);
    m_sizeMetric = std::sqrt(200.0f * r * r * r);
}

// --- transform ------------------------------------------------------------------

void objINSTANCE::SetAttach(objATTACH* record)
{
    Lock();
    Update(objDIRTY_MATRIX);
    m_attach = record;
    Unlock();
}

void objINSTANCE::ClearAttach(const objATTACH* record)
{
    Lock();
    if (record && m_attach == record) {
        Update(objDIRTY_MATRIX);
        m_attach = nullptr;
    }
    Unlock();
}

void objINSTANCE::GetMatrix(m3dMATR& out, bool noRefresh)
{
    if (!noRefresh)
        Update(objDIRTY_MATRIX);
    out = m_matrix;
}

void objINSTANCE::GetScaledMatrix(m3dMATR& out)
{
    Update(objDIRTY_MATRIX);
    Lock();
    out = m_matrix;
    out.Scale(m_scale.x, m_scale.y, m_scale.z, 1);
    Unlock();
}

void objINSTANCE::GetScale(float& x, float& y, float& z)
{
    Lock();
    x = m_scale.x;
    y = m_scale.y;
    z = m_scale.z;
    Unlock();
}

m3dV objINSTANCE::GetScale()
{
    m3dV s;
    GetScale(s.x, s.y, s.z);
    return s;
}

void objINSTANCE::GetPos(m3dV& out)
{
    Lock();
    out = InstRow(m_matrix, 3);
    Unlock();
}

void objINSTANCE::GetDir(m3dV& out)
{
    Lock();
    out = InstRow(m_matrix, 2);
    Unlock();
}

void objINSTANCE::GetUp(m3dV& out)
{
    Lock();
    out = InstRow(m_matrix, 1);
    Unlock();
}

void objINSTANCE::GetLeft(m3dV& out)
{
    Lock();
    out = -InstRow(m_matrix, 0);
    Unlock();
}

bool objINSTANCE::HasNonUnitScale()
{
    Lock();
    bool result = std::fabs(m_scale.x - 1.0f) >= 0.000001f;
    Unlock();
    return result;
}

void objINSTANCE::CollisionOff()
{
    m_instFlags |= objINST_HIDDEN;
    if (m_scene)
        m_scene->UpdateInstanceGrid(this, true);
}

void objINSTANCE::CollisionOn()
{
    m_instFlags &= ~objINST_HIDDEN;
    if (m_scene)
        m_scene->UpdateInstanceGrid(this, false);
}

void objINSTANCE::NoteMoved()
{
    if (m_scene && !IsHidden())
        m_scene->UpdateInstanceGrid(this, false);
}

void objINSTANCE::SetMatrix(const m3dMATR& matrix, int mode)
{
    Lock();
    m_matrix.Combine(matrix, mode);
    Unlock();
    SetDirty(objDIRTY_MATRIX, true);
    NoteMoved();
}

void objINSTANCE::SetPosition(const m3dV& position) { Translate(position.x, position.y, position.z, 0); }

void objINSTANCE::Translate(float x, float y, float z, int mode)
{
    Lock();
    m_matrix.Translate(x, y, z, mode);
    Unlock();
    SetDirty(objDIRTY_MATRIX, true);
    NoteMoved();
}

void objINSTANCE::SetScale(float x, float y, float z, bool multiply)
{
    Lock();
    if (multiply)
        m_scale = {m_scale.x * x, m_scale.y * y, m_scale.z * z};
    else
        m_scale = {x, y, z};
    Unlock();
    SetDirty(objDIRTY_MATRIX, true);
    NoteMoved();
}

// --- bounds ---------------------------------------------------------------------

const m3dBOX& objINSTANCE::GetBox(bool noRefresh)
{
    if (!noRefresh)
        Update(objDIRTY_BOUNDS);
    return m_box;
}

const m3dOBOX& objINSTANCE::GetOBox(bool noRefresh)
{
    if (!noRefresh)
        Update(objDIRTY_BOUNDS);
    return m_obox;
}

void objINSTANCE::GetCenter(m3dV& out, bool noRefresh)
{
    const m3dOBOX& box = GetOBox(noRefresh);
    out = box.corner;
    for (int a = 0; a < 3; ++a)
        out += box.axis[a] * (0.5f * box.size[a]);
}
