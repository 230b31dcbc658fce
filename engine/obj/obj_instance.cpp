/*
 * Tears an instance down, ties it to its object tree and moves its state into and out of creation
 * records. The part list and the node table hold plain pointers into the tree: BuildPartList and
 * BuildObjectTable fill them from root, and RemoveObject takes one object out of both without
 * deleting it. CaptureCreateParams and ApplyCreateParams mirror each other, both keeping rotation
 * and position in a matrix of unit axes and the size in a separate scale.
 */
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light_sample.h"

#include <cmath>
#include <cstring>

#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_anim_side.h"
#include "engine/obj/obj_attach.h"
#include "engine/obj/obj_cdt_items.h"
#include "engine/obj/obj_instance_side.h"
#include "engine/obj/obj_lod.h"
#include "engine/obj/obj_prim_list.h"
#include "engine/obj/obj_template.h"

namespace {

constexpr int32_t kMaxInstanceName = 127;

dsSTRING TextOrEmpty(const char* text) { return text && text[0] ? dsSTRING(text) : dsSTRING(); }

}   // namespace

objINSTANCE::objINSTANCE()
{
    m_matrix.SetIdentity();
    // Publishes the identity, so that GetPos and GetMatrix find a whole matrix before any setter
    // has run.
    EndPublish();
}

objINSTANCE::~objINSTANCE()
{
    // Weak holders stop seeing the instance before anything of it goes.
    Destroy();
    // What other systems keep for the instance goes first, while the
    // instance is whole: their objects may still look at it. The animation
    // side is one of them, so nothing reaches it while it is deleted.
    if (m_sideTables) {
        m_animSide = nullptr;
        objForgetInstanceSides(this, m_sideTables);
    }
    // A link still registered here must not reach back into a freed instance.
    if (m_attach)
        m_attach->SetOwner(nullptr);
    FreeLod();
    // A sample that objects still hold outlives the instance without it.
    if (m_lightSample) {
        // Cleared before the release, which may free the sample.
        m_lightSample->ownerInstance = nullptr;
        m_lightSample->Release();
    }
    delete m_primList;
    delete m_cdtItems;
    // A tree that was not adopted is left alone; only the pointer to it goes.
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
    // Adopting the tree already held deletes nothing and keeps the part list; it only makes the
    // instance its owner. Null deletes an owned tree and ends the ownership.
    if (m_ownsTree && root != tree)
        m3dOBJECT::DeleteTree(root);
    if (root != tree)
        m_parts.Clear();
    root = tree;
    m_ownsTree = tree != nullptr;
}

void objINSTANCE::SetPrimList(objPRIM_LIST* list)
{
    if (list != m_primList)
        delete m_primList;
    m_primList = list;
}

void objINSTANCE::SetCollisionItems(cdtINSTANCE_ITEMS* items)
{
    if (items != m_cdtItems)
        delete m_cdtItems;
    m_cdtItems = items;
}

cdtINSTANCE_ITEMS* objINSTANCE::BuildCollisionItems()
{
    // The first items found are kept for later calls. While neither source gives any, the pointer
    // stays null and each call looks again.
    if (!m_cdtItems)
        m_cdtItems = cdtINSTANCE_ITEMS::FromParams(m_params, *this);
    if (!m_cdtItems && tpl)
        m_cdtItems = cdtINSTANCE_ITEMS::FromParams(tpl->script, *this);
    return m_cdtItems;
}

void objINSTANCE::BuildPartList()
{
    m_parts.Clear();
    m3dOBJECT::Walk(root, [this](m3dOBJECT* o) {
        // A node left out does not end the walk, so the children of a hidden node are still listed
        // when they pass the test themselves.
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
        if (!(o->flags & (m3dOBJ_NO_MATRIX | m3dOBJ_SKIN))) {
            o->AllocWorldMatrix();
            if (!(o->flags & m3dOBJ_PARENT_MATRIX))
                o->AllocLocalMatrix();
        }
        return true;
    });
}

void objINSTANCE::BuildObjectTable(bool useTemplateRoot)
{
    // The template's tree may have more nodes than the instance's. With 5 nodes there and indices
    // 0, 1 and 3 here, the table gets 5 slots, of which 2 and 4 stay null.
    int32_t count = m3dOBJECT::CountNodes(useTemplateRoot && tpl ? tpl->root : root);
    if (count == 0)
        return;
    m_objects.Resize(count);
    for (m3dOBJECT*& slot : m_objects)
        slot = nullptr;
    m_objectViewMasks.Resize(count);
    for (uint64_t& mask : m_objectViewMasks)
        mask = 0;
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
    // The slot is cleared only when it holds this very object, as another one may have the same
    // index.
    if (object->nodeIndex >= 0 && object->nodeIndex < m_objects.Count() && m_objects[object->nodeIndex] == object)
        m_objects[object->nodeIndex] = nullptr;
    // Backwards, so that an erase does not disturb the entries still to be checked; an object
    // listed twice goes twice.
    for (int32_t i = m_parts.Count() - 1; i >= 0; --i)
        if (m_parts[i] == object)
            m_parts.Erase(i);
    if (!object->parent && root == object)
        root = nullptr;
}

psSECTION objINSTANCE::GetParamSection() const
{
    if (!m_params.IsNull() && m_params.Count() > 0)
        return m_params;
    return tpl ? tpl->script : psSECTION();
}

m3dOBJECT* objINSTANCE::FindObject(const char* objectName) const { return m3dOBJECT::FindByName(root, objectName); }

// --- creation records -----------------------------------------------------------

void objINSTANCE::CaptureCreateParams(objINST_PARAMS& record)
{
    record.Reset();
    int32_t part = -1;
    float time = 0.0f;
    bool loops = false;
    // The answer goes to locals first: when there is no current part, the record keeps its reset
    // values, and part -1 leaves the animation alone on applying.
    if (m_animSide && m_animSide->GetPartCount() > 0 && m_animSide->GetCurrentPart(part, time, loops)) {
        record.bodyPart = part;
        record.animTime = time;
        record.animFlag = loops ? 1 : 0;
    }
    // With a placement link the stored matrix may be out of date, so it is settled before it is
    // copied.
    Update(objDIRTY_MATRIX);
    Lock();
    record.matrix = m_matrix;
    float sx, sy, sz;
    record.matrix.GetScale(sx, sy, sz);
    record.matrix.RemoveScale();
    // The lengths were read before RemoveScale made them 1. An axis of length 2 under a scale of 3
    // is recorded as 6 beside a unit axis.
    record.scale = {sx * m_scale.x, sy * m_scale.y, sz * m_scale.z};
    Unlock();
    record.section = m_params;
    record.paramsPresent = true;
    record.propertyText = m_propertyText;
    record.name = name.Length() > kMaxInstanceName ? dsSTRING(name.CStr(), kMaxInstanceName) : name;
    record.flags = GetFlags() & objINST_CREATE_KEPT;
}

void objINSTANCE::ApplyBodyPart(const objINST_PARAMS& record)
{
    if (!m_animSide || record.bodyPart < 0 || record.bodyPart >= m_animSide->GetPartCount())
        return;
    m_animSide->SelectPart(record.bodyPart, record.animTime, record.animFlag != 0);
}

void objINSTANCE::ClearBodyParts()
{
    if (m_animSide)
        m_animSide->ClearParts();
}

void objINSTANCE::ApplyCreateParams(const objINST_PARAMS& record)
{
    // Works on a copy, since the record is const and its matrix may carry axis lengths of its own;
    // these move into the scale below.
    m3dMATR unit = record.matrix;
    float sx, sy, sz;
    unit.GetScale(sx, sy, sz);
    unit.RemoveScale();
    SetMatrix(unit, 0);
    ApplyBodyPart(record);
    m_params = record.section;
    if (!record.propertyText.IsEmpty())
        m_propertyText = record.propertyText;
    else if (tpl)
        m_propertyText = tpl->propertyText;
    // The kept bits are replaced, not added: flags 0x200010 with a record of 0x1 become 0x200001,
    // so a kept bit that is clear in the record is cleared here too.
    const uint32_t flags = (GetFlags() & ~objINST_CREATE_KEPT) | (record.flags & objINST_CREATE_KEPT);
    m_instFlags.store(flags, std::memory_order_relaxed);
    // Comes after the property text is in place, because it reads the marks in that text, and
    // after the flags, so that the record's bits do not replace what it sets.
    ApplyCreateNames();
    Lock();
    m_scale = {record.scale.x * sx, record.scale.y * sy, record.scale.z * sz};
    Unlock();
    // SetMatrix marked the matrix before the new scale was stored, and a reader may have updated
    // in between; marking again makes the derived data follow the new scale.
    SetDirty(objDIRTY_MATRIX, true);
    if (!record.name.IsEmpty())
        name = record.name;
}
