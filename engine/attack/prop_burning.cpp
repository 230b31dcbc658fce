/*
 * Runs the heating, cooling and damage of a burning entity and binds its script call and events.
 * SendDamageBurning refills the heating time; Update spends it frame by frame, moves the
 * temperature, raises an event when the threshold is crossed and deals damage on a timer. Rates
 * and limits come from the description, while temperature and timers belong to each property.
 */
#include "engine/attack/prop_burning.h"

#include <algorithm>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/damage/dsp_params.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

// "SendDamageBurning": the burning of the calling entity's tree
// (OWNER_TREE), else of the property object itself; nothing without one.
template <bool OWNER_TREE>
void SendDamageBurningNative(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (auto* burning = propNativeTarget<propBURNING, OWNER_TREE>(self, propBURNING_DESC::s_classMask))
        burning->SendDamageBurning(count >= 1 && arguments ? arguments[0].AsFloat() : 0.0f);
}

void FillBurningNatives(sslNATIVE_LIST& list)
{
    sslAddNative(list, &SendDamageBurningNative<true>, &SendDamageBurningNative<false>, 0,
                 "SendDamageBurning(damage : float = 0)");
    // These two entries have no native function; RaiseOwnerEvent looks the handlers up by the same
    // names.
    sslAddNative(list, nullptr, nullptr, 0, "OnBurningStart()");
    sslAddNative(list, nullptr, nullptr, 0, "OnBurningEnd()");
}

constinit sslNATIVE_LIST gBurningNatives{&FillBurningNatives};

}   // namespace

dsCLASS_MASK propBURNING_DESC::s_classMask;

const dsCLASS_MASK& propBURNING_DESC::GetClassMask() const { return s_classMask; }

void propBURNING_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    section.GetFloat("tMax", tMax);
    section.GetFloat("tBurning", tBurning);
    section.GetFloat("speedWarming", speedWarming);
    section.GetFloat("speedCooling", speedCooling);
    section.GetFloat("dmgDelay", dmgDelay);
    damage.Read(section, "damage");
}

sslNATIVE_LIST& propBURNING_DESC::Natives() const { return gBurningNatives; }

// Assigned, not added, so calls do not stack: a second call 0.2 s after the first makes heating
// end about 0.7 s after the first.
void propBURNING::StartHeating(float) { m_heating = propBURNING_DESC::HEATING_TIME; }

void propBURNING::SendDamageBurning(float amount) { StartHeating(amount); }

void propBURNING::Update()
{
    propENT::Update();
    const auto* desc = dynamic_cast<const propBURNING_DESC*>(GetDesc());
    if (!desc)
        return;
    const float dt = gsFRAME_STATE::GetFrameTime();
    // Must be taken before the temperature moves, since both crossing tests compare the two.
    m_previous = m_temperature;
    // The last heating frame warms for its full dt: with 0.01 s left and a dt of 0.03, the time
    // ends at -0.02 and cooling starts on the next Update.
    if (m_heating > 0.0f) {
        m_temperature += desc->speedWarming * dt;
        m_heating -= dt;
    } else {
        m_temperature -= desc->speedCooling * dt;
    }
    m_temperature = m_temperature <= 0.0f ? 0.0f : std::min(m_temperature, desc->tMax);
    // With tBurning at 50, going from 49 to 50 raises the start event, yet damage needs more than
    // 50. Staying above raises nothing further.
    if (m_temperature >= desc->tBurning && desc->tBurning > m_previous)
        RaiseOwnerEvent("OnBurningStart");
    if (desc->tBurning > m_temperature && m_previous >= desc->tBurning)
        RaiseOwnerEvent("OnBurningEnd");
    if (m_temperature > desc->tBurning) {
        m_damageTimer += dt;
        if (m_damageTimer > desc->dmgDelay) {
            // Set to zero without carrying the excess over, so one Update deals damage at most
            // once. The count is kept while the entity is too cool to burn.
            m_damageTimer = 0.0f;
            DealDamage(*desc);
        }
    }
}

void propBURNING::RaiseOwnerEvent(const char* name) const
{
    const iaIACTOR* owner = GetOwner();
    if (!owner || !owner->GetSslObj())
        return;
    const sslOBJ_REF object = owner->GetSslObj();
    // A negative index means the owner's script class has no such handler, and the event is
    // skipped.
    if (const int index = object.GetClass().FindMember(dsSTRID(name)); index >= 0)
        object.HandleEvent(index, 0, nullptr);
}

void propBURNING::DealDamage(const propBURNING_DESC& desc)
{
    dspPARAMS params;
    auto* entity = dynamic_cast<entENTITY*>(GetOwner());
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    m3dOBJECT* root = instance ? instance->GetRootObject() : nullptr;
    m3dMATR world;
    // Without an entity, instance or root matrix this block is skipped, but the dispatchers still
    // run.
    if (root && root->GetWorldMatrix(instance, &world)) {
        params.origin = m3dV{world.m[3][0], world.m[3][1], world.m[3][2]};
        instance->GetDir(params.direction);
    }
    params.shooter.Set(entity);
    params.Clear();
    params.SetPoint(params.origin);
    params.radius = 1.0f;
    desc.damage.DispatchAll(params);
}

bool burningRegister()
{
    BRAND_KIND* brand = propGetBrand();
    // A missing registry gives true, but a registry without the parent gives false, so "prop_ent"
    // must be registered first.
    if (!brand || !brand->FindDesc("prop_ent"))
        return !brand;
    if (brand->FindDesc("prop_burning"))
        return true;
    return RegisterKindClass<propBURNING_DESC, propBURNING>(
               "prop_burning", "prop_ent", brand, propBURNING_DESC::s_classMask, &propENT_DESC::s_classMask) != nullptr;
}
