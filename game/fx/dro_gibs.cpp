#include "game/fx/dro_gibs.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/phys/phys_cmd.h"
#include "game/gravity/dro_prop_gravity_base.h"
#include "game/gravity/grav_body.h"

// The gib's gravity takes the body's, once the physics world may be
// touched; nothing when either property is gone by then.
class droGIBS::GRAVITY_HANDOVER final : public physCMD {
public:
    GRAVITY_HANDOVER(propGRAVITY* gib, propGRAVITY* body) : m_gib(gib), m_body(body) {}
    void Apply() override
    {
        propGRAVITY* gib = m_gib.Get();
        propGRAVITY* body = m_body.Get();
        if (!gib || !body)
            return;
        gravBODY* to = gib->GetBody0();
        gravBODY* from = body->GetBody0();
        if (to && from && to != from)
            to->CopyStateFrom(*from, true);
    }

private:
    dsWEAK_REF<propGRAVITY> m_gib;
    dsWEAK_REF<propGRAVITY> m_body;
};

droGIBS::~droGIBS() = default;

entENTITY* droGIBS::SpawnGib(const wsGIB_RECORD& record, const dmgSIMPLE_DAMAGE& damage)
{
    entENTITY* gib = wsGIBS::SpawnGib(record, damage);
    if (!gib)
        return nullptr;
    // Without a gravity property on either side there is nothing to hand
    // over.
    propGRAVITY* bodyGravity = droFindGravityProperty(GetOwner());
    propGRAVITY* gibGravity = droFindGravityProperty(gib);
    if (bodyGravity && gibGravity)
        physCMD::SubmitNoTarget(new GRAVITY_HANDOVER(gibGravity, bodyGravity));
    return gib;
}

void droGIBS::OnEndEffectCreated(entENTITY* effect)
{
    propGRAVITY* gravity = droFindGravityProperty(GetOwner());
    if (!effect || !gravity)
        return;
    effect->SetNamedFlag(dsSTRID(gravity->AreAllBodiesWeightless() ? droGIBS_START_ZEROG : droGIBS_START_NORMAL), true);
}

bool droRegisterGibs()
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return true;
    if (!wsRegisterGibs())
        return false;
    if (!brand->FindDesc("gibs"))
        return false;
    if (!brand->FindDesc(droGIBS_CLASS))
        RegisterKindClass<wsGIBS_DESC, droGIBS>(droGIBS_CLASS, "gibs", brand, propGetKindMask(propKIND_GIBS),
                                                &propGetKindMask(propKIND_GIBS));
    return brand->FindDesc(droGIBS_CLASS) != nullptr;
}
