#include "game/fx/dro_sfx_ray.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_startup.h"
#include "engine/actor/prop_base.h"
#include "engine/colactor/ent_hit_info.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "game/fx/dro_fx_registration.h"

dsCLASS_MASK droSFX_RAY::s_classMask;

namespace {

// The node's world matrix while its entity lives; false otherwise.
bool SfxRayNodeMatrix(const dsWEAK_REF<entENTITY>& entity, objINSTANCE* instance, m3dOBJECT* node, m3dMATR& out)
{
    return node && entity.Get() && entity.Get()->GetInstance() == instance && node->GetWorldMatrix(instance, &out);
}

}   // namespace

void droSFX_RAY::SetTarget(propBASE* source, const entHIT_INFO& hit, m3dOBJECT* node)
{
    m_source.Set(source);
    m_point = *hit.GetPoint();
    entENTITY* entity = hit.IsValid() && !hit.IsEntityDead() ? hit.GetEntity() : nullptr;
    m_targetEntity.Set(entity);
    m_targetInstance = entity ? entity->GetInstance() : nullptr;
    m_targetNode = m_targetInstance ? node : nullptr;
    m_lastWorld = m_point;
    m3dMATR world;
    m3dMATR inverse;
    if (SfxRayNodeMatrix(m_targetEntity, m_targetInstance, m_targetNode, world) && world.Invert(inverse)) {
        inverse.TransformPoint(m_point);
        return;
    }
    m_targetNode = nullptr;
}

void droSFX_RAY::MoveTarget(const m3dV& offset)
{
    m3dMATR world;
    m3dMATR inverse;
    if (SfxRayNodeMatrix(m_targetEntity, m_targetInstance, m_targetNode, world) && world.Invert(inverse)) {
        m3dV end = m_point;
        world.TransformPoint(end);
        end = end + offset;
        m_lastWorld = end;
        inverse.TransformPoint(end);
        m_point = end;
        return;
    }
    m_targetNode = nullptr;
    m_point = m_lastWorld + offset;
    m_lastWorld = m_point;
}

m3dV droSFX_RAY::GetTargetPoint() const
{
    m3dMATR world;
    if (!SfxRayNodeMatrix(m_targetEntity, m_targetInstance, m_targetNode, world))
        return m_lastWorld;
    m3dV end = m_point;
    world.TransformPoint(end);
    m_lastWorld = end;
    return end;
}

m3dOBJECT* droSFX_RAY::GetTargetNode() const
{
    m3dMATR world;
    return SfxRayNodeMatrix(m_targetEntity, m_targetInstance, m_targetNode, world) ? m_targetNode : nullptr;
}

bool droRegisterSfxRay()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    if (!entRegisterEntityClasses())
        return false;
    if (!brand->FindDesc(droSFX_RAY_CLASS))
        BrandRegisterKindClass(brand, droSFX_RAY_CLASS, "entity", &BrandCreateDesc<entity>, &BrandCopyDesc<entity>,
                               &iaCreateActorObject<droSFX_RAY>, droSFX_RAY::s_classMask, &entity::ClassMask());
    return brand->FindDesc(droSFX_RAY_CLASS) != nullptr;
}
