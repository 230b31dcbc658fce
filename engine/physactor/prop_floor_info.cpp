/*
 * Keeps a record of the floor under an entity, written by collision hits and worked through once a
 * frame. Hits enter through StoreAndUpdateFromHit or UpdateFromHit; an accepted one replaces
 * floorHit, raises floorChanged and recomputes relativePos. Update empties the record once either
 * stored hit is invalid, and PostUpdate turns a raised floorChanged into a fresh material list.
 * The owner is held by a weak reference set in Init, so methods reading that reference test it for
 * null.
 */
#include "engine/physactor/prop_floor_info.h"

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_object.h"
#include "engine/actor/prop_find.h"
#include "engine/col/cdt_filter.h"
#include "engine/col/cdt_world.h"
#include "engine/env/mat_database.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mpactor/mp_sync_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"

namespace {

// The floor queries: strictly hidden objects left out, the groups and
// collision types a floor may have.
constexpr uint32_t kFloorQueryFlags = CDTQ_STRICT_HIDDEN;
constexpr uint32_t kFloorGroups = 0xFFFF9777u;
constexpr uint64_t kFloorDropTypes = cdtTYPE_MASK_ALL;
constexpr uint64_t kFloorHitTypes = 0x100;
// The farthest the drop at Init looks below the top of the entity's box.
constexpr float kFloorDropReach = 50.0f;
// Objects with any of these hide bits are no floor.
constexpr uint32_t kFloorHiddenBits = 0x41100DFu;
// Node flag-byte bits of static nodes, whose frame is the world's.
constexpr uint8_t kFloorStaticNodeBits = 0x1 | 0x4;

}   // namespace

dsCLASS_MASK propFLOOR_INFO_DESC::s_classMask;

const dsCLASS_MASK& propFLOOR_INFO_DESC::GetClassMask() const { return s_classMask; }

const dsCLASS_MASK& propFLOOR_INFO_DESC::GetOwnerMask() const { return iaGetEntityClassMask(); }

void propFLOOR_INFO_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propSYNCABLE_DESC::ReadParams(section, context);
    int updateable = 0;
    if (!section.IsNull() && section.GetBool("isUpdateable", updateable))
        m_updateable = updateable != 0;
}

propFLOOR_INFO::propFLOOR_INFO() = default;

propFLOOR_INFO::~propFLOOR_INFO()
{
    entENTITY* entity = m_entity.Get();
    // The owner may point at a different floor property by now, and that pointer must stay.
    if (entity && entity->GetFloorInfo() == this)
        entity->SetFloorInfo(nullptr);
}

bool propFLOOR_INFO::Init()
{
    auto* owner = dynamic_cast<entENTITY*>(GetOwner());
    // Without an entity owner m_entity stays unset, which the later methods treat as having no
    // position to work from.
    if (!owner)
        return true;
    owner->SetFloorInfo(this);
    m_entity.Set(owner);
    const entity* desc = owner->GetDesc();
    objINSTANCE* instance = owner->GetInstance();
    if (!desc || !instance || !(desc->GetFlags() & entDESC_FLOOR_PLACE))
        return true;
    cdtRESULT result;
    // The drop comes first because the alignment needs the normal of the floor it found; without a
    // floor the entity keeps its placement and rotation.
    if (!DropToFloor(*owner, result) || !(desc->GetFlags() & entDESC_ALIGN_NORMAL))
        return true;
    m3dV normal;
    if (!result.GetNormal(normal))
        return true;
    m3dV position;
    // Read only after DropToFloor has moved the instance; an earlier position would put the entity
    // back where it was before the drop.
    instance->GetPos(position);
    // The new frame replaces the placement: composing it onto the current
    // one would move the entity as well as turn it.
    m3dMATR matrix;
    matrix.BuildBasis(position, normal);
    instance->SetMatrix(matrix, 0);
    return true;
}

bool propFLOOR_INFO::DropToFloor(entENTITY& entity, cdtRESULT& result)
{
    objINSTANCE* instance = entity.GetInstance();
    cdtFILTER filter(kFloorQueryFlags, kFloorGroups, kFloorDropTypes, instance);
    m3dV position;
    instance->GetPos(position);
    // From the top of the instance's box, so that a floor inside the box is found.
    const float raise = instance->GetBox().max.y - position.y;
    // position goes in as the start and comes back as the floor point. With the box top at y 12
    // and the entity at y 10, raise is 2 and the search begins at y 12.
    if (!cdtWORLD::FindFloor(position, kFloorDropReach, &position, raise, 0.0f, &filter, &result))
        return false;
    instance->SetPosition(position);
    // The instance has to be moved first, since relativePos is computed from its current position.
    StoreAndUpdateFromHit(result);
    return true;
}

void propFLOOR_INFO::UpdateFromHit(const cdtRESULT& result)
{
    // A miss leaves floorHit alone, so the relative position is still measured against the last
    // accepted floor.
    if (!result.IsHit()) {
        UpdateRelativePos();
        return;
    }
    entENTITY* entity = m_entity.Get();
    if (objINSTANCE* hitInstance = result.GetInstance()) {
        cdtFILTER filter(kFloorQueryFlags, kFloorGroups, kFloorHitTypes, entity ? entity->GetInstance() : nullptr);
        if (!filter.AcceptInstance(hitInstance))
            return;
    }
    const m3dOBJECT* object = result.GetObject();
    if (!object || (object->hideFlags & kFloorHiddenBits))
        return;
    // The mark stays up until PostUpdate, so several accepted hits before it cost one material
    // lookup, made for the last of them.
    m_record.floorChanged = 1;
    m_record.floorHit.SetFromResult(result);
    UpdateRelativePos();
}

void propFLOOR_INFO::StoreAndUpdateFromHit(const cdtRESULT& result)
{
    // Stored before any test, so queryHit may be a miss or a refused hit while floorHit still
    // holds an older floor. A stored miss makes the next Update reset the whole record.
    m_record.queryHit.SetFromResult(result);
    UpdateFromHit(result);
}

void propFLOOR_INFO::UpdateRelativePos()
{
    entENTITY* entity = m_entity.Get();
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    if (!instance)
        return;
    m3dV position;
    instance->GetPos(position);
    // The world position is the fallback for each early return below and for a matrix that cannot
    // be had or inverted. For a static node it is also the right answer.
    m_record.relativePos = position;
    m3dOBJECT* node = m_record.floorHit.GetObject();
    if (!m_record.floorHit.IsValid() || !node || !node->instance || (node->byte & kFloorStaticNodeBits))
        return;
    m3dMATR world;
    m3dMATR inverse;
    // For a node moved to (10, 0, 0) without rotation, an entity at (12, 1, 0) gets the relative
    // position (2, 1, 0).
    if (node->GetWorldMatrix(node->instance, &world) && world.Invert(inverse))
        inverse.TransformPointTo(position, m_record.relativePos);
}

void propFLOOR_INFO::Update()
{
    if (!m_record.queryHit.IsValid() || !m_record.floorHit.IsValid())
        Reset();
}

void propFLOOR_INFO::PostUpdate()
{
    if (!m_record.floorChanged)
        return;
    cdtRESULT hit;
    m_record.floorHit.ToResult(hit);
    matDATABASE::GetMaterialsAtHit(hit, m_record.materials);
    m_record.floorChanged = 0;
}

void propFLOOR_INFO::Term()
{
    propSYNCABLE::Term();
    entENTITY* entity = m_entity.Get();
    // When the property ends but its owner is not terminating, the record keeps its last contents.
    if (entity && (entity->GetFlags() & iaFLAG_TERMINATING))
        Reset();
}

void propFLOOR_INFO::Reset()
{
    m_record.relativePos = m3dV{0.0f, 0.0f, 0.0f};
    m_record.floorChanged = 0;
    m_record.queryHit.Clear();
    m_record.floorHit.Clear();
    m_record.materials.Clear();
}

bool propRegisterFloorInfo()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    // The parent's class bit must exist before a bit is made under it.
    if (!brand->FindDesc("prop_syncable"))
        propRegisterSyncable();
    RegisterKindClass<propFLOOR_INFO_DESC, propFLOOR_INFO>("prop_floor_info", "prop_syncable", brand,
                                                           propFLOOR_INFO_DESC::s_classMask,
                                                           &propGetKindMask(propKIND_SYNCABLE));
    return true;
}
