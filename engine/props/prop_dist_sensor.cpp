/*
 * Watches the distance between one player and the owning entity and turns changes of a
 * three-valued state into script events. Init takes the radii and the player from the description,
 * and script can change them later through the natives listed here. Each setter drops the state to
 * undefined, so the next Update judges the player afresh. Update follows the owner, picks the
 * state and raises an event only when it differs from the held one.
 */
#include "engine/props/prop_dist_sensor.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_instance_of.h"
#include "engine/obj/obj_instance.h"
#include "engine/online/gs_player_list.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_native_list.h"

namespace {

template <bool OWNER_TREE>
propDIST_SENSOR* SensorOf(const sslOBJ_REF& self)
{
    return propNativeTarget<propDIST_SENSOR, OWNER_TREE>(self, propDIST_SENSOR_DESC::s_classMask);
}

// The getter is a template argument, so one body serves both radii. Without a sensor the script
// reads 0.
template <bool E, float (propDIST_SENSOR::*F)() const>
void GetFloat(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propDIST_SENSOR* sensor = SensorOf<E>(self);
    if (result)
        result->AssignFloat(sensor ? (sensor->*F)() : 0.0f);
}

template <bool E>
void GetPlayerId(int, dsDATA*, sslOBJ_REF self, dsDATA* result, sslOBJ_REF)
{
    const propDIST_SENSOR* sensor = SensorOf<E>(self);
    if (result)
        result->AssignInt(sensor ? sensor->GetPlayerId() : 0);
}

template <bool E, void (propDIST_SENSOR::*F)(float)>
void SetFloat(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propDIST_SENSOR* sensor = SensorOf<E>(self); sensor && count >= 1 && arguments)
        (sensor->*F)(arguments[0].AsFloat());
}

template <bool E>
void SetPlayerId(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA*, sslOBJ_REF)
{
    if (propDIST_SENSOR* sensor = SensorOf<E>(self); sensor && count >= 1 && arguments)
        sensor->SetPlayerId(arguments[0].AsInt());
}

void FillSensorNatives(sslNATIVE_LIST& list)
{
    using S = propDIST_SENSOR;
    sslAddNative(list, &GetFloat<true, &S::GetRadiusIn>, &GetFloat<false, &S::GetRadiusIn>, 0, "GetRadiusIn() : float");
    sslAddNative(list, &GetFloat<true, &S::GetRadiusOut>, &GetFloat<false, &S::GetRadiusOut>, 0,
                 "GetRadiusOut() : float");
    sslAddNative(list, &GetPlayerId<true>, &GetPlayerId<false>, 0, "GetPlayerId() : int");
    sslAddNative(list, &SetFloat<true, &S::SetRadiusIn>, &SetFloat<false, &S::SetRadiusIn>, 0,
                 "SetRadiusIn(radius : float)");
    sslAddNative(list, &SetFloat<true, &S::SetRadiusOut>, &SetFloat<false, &S::SetRadiusOut>, 0,
                 "SetRadiusOut(radius : float)");
    sslAddNative(list, &SetPlayerId<true>, &SetPlayerId<false>, 0, "SetPlayerId(playerId : int)");
    // The three events are listed by signature only, with no function behind them; Update raises
    // them by name.
    sslAddNative(list, nullptr, nullptr, 0, "OnEnter()");
    sslAddNative(list, nullptr, nullptr, 0, "OnLeave()");
    sslAddNative(list, nullptr, nullptr, 0, "OnUndef()");
}

constinit sslNATIVE_LIST gSensorNatives{&FillSensorNatives};

bool InSphere(const m3dV& point, const m3dV& centre, float radius)
{
    // Comparing squares needs no root, and a point exactly on the sphere counts as inside:
    // distance 3 with radius 3 gives 9 <= 9.
    return (point - centre).LengthSq() <= radius * radius;
}

}   // namespace

dsCLASS_MASK propDIST_SENSOR_DESC::s_classMask;

const dsCLASS_MASK& propDIST_SENSOR_DESC::GetClassMask() const { return s_classMask; }

void propDIST_SENSOR_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propENT_DESC::ReadParams(section, context);
    if (section.IsNull())
        return;
    section.GetFloat("radiusIn", radiusIn);
    section.GetFloat("radiusOut", radiusOut);
    section.GetInt("plrId", plrId);
}

sslNATIVE_LIST& propDIST_SENSOR_DESC::Natives() const { return gSensorNatives; }

bool propDIST_SENSOR::Init()
{
    if (const auto* desc = dynamic_cast<const propDIST_SENSOR_DESC*>(GetDesc())) {
        m_radiusIn = desc->radiusIn;
        m_radiusOut = desc->radiusOut;
        // This goes through the setter, not straight to the field, because the owner's visibility
        // has to be set as well.
        SetPlayerId(desc->plrId);
    }
    return propENT::Init();
}

void propDIST_SENSOR::SetPlayerId(int32_t playerId)
{
    // Script counts players from 1: id 1 becomes index 0, while id 0 becomes -1, which Update
    // takes as no player.
    m_player = playerId - 1;
    m_state = STATE_UNDEFINED;
    if (auto* entity = dynamic_cast<entENTITY*>(GetOwner())) {
        // Both views are hidden first, so that the previous player's view does not keep showing
        // the entity after a change.
        entity->HideFromCamera(0);
        entity->HideFromCamera(1);
        if (m_player == 0 || m_player == 1)
            entity->ShowToCamera(m_player);
    }
}

void propDIST_SENSOR::SetRadiusIn(float radius)
{
    m_radiusIn = radius;
    // With the state undefined, a player already inside the inner sphere raises "OnEnter" again at
    // the next Update; one between the spheres raises nothing.
    m_state = STATE_UNDEFINED;
}

void propDIST_SENSOR::SetRadiusOut(float radius)
{
    m_radiusOut = radius;
    m_state = STATE_UNDEFINED;
}

void propDIST_SENSOR::Update()
{
    propENT::Update();
    iaIACTOR* owner = GetOwner();
    // The centre is refreshed before any early return; without an instance it keeps its last
    // position.
    if (objINSTANCE* instance = entInstanceOf(owner))
        instance->GetPos(m_centre);
    const bool locked = owner && owner->GetLockCount() > 0;
    const gsPLAYER* player = m_player >= 0 ? gsGetPlayerList().GetPlayer(m_player) : nullptr;
    if (!player)
        return;
    m3dV at{0.0f, 0.0f, 0.0f};
    if (objINSTANCE* instance = entInstanceOf(player->entity))
        instance->GetPos(at);
    // Starting from the held state gives the gap between the spheres its hysteresis. With radii 2
    // and 5, a player who entered and now stands at 3 stays entered, and leaves only beyond 5. The
    // lock is tested first and so overrides both spheres.
    int32_t state = m_state;
    if (locked)
        state = STATE_UNDEFINED;
    else if (InSphere(at, m_centre, m_radiusIn))
        state = STATE_ENTERED;
    else if (!InSphere(at, m_centre, m_radiusOut))
        state = STATE_LEFT;
    if (state == m_state)
        return;
    // The state is stored before the event goes out, so a handler that calls a setter has its
    // reset kept. It is also stored when there is no script object to tell.
    m_state = state;
    if (!owner || !owner->GetSslObj())
        return;
    static const dsSTRID kEnter("OnEnter");
    static const dsSTRID kLeave("OnLeave");
    static const dsSTRID kUndef("OnUndef");
    owner->GetSslObj().HandleEventByName(state == STATE_ENTERED ? kEnter
                                         : state == STATE_LEFT  ? kLeave
                                                                : kUndef,
                                         0, nullptr);
}

bool distSensorRegister()
{
    BRAND_KIND* brand = propGetBrand();
    // A missing registry counts as success, but a registry without "prop_ent" is a failure, since
    // the parent class must be registered first.
    if (!brand || !brand->FindDesc("prop_ent"))
        return !brand;
    if (brand->FindDesc("prop_dist_sensor"))
        return true;
    return RegisterKindClass<propDIST_SENSOR_DESC, propDIST_SENSOR>("prop_dist_sensor", "prop_ent", brand,
                                                                    propDIST_SENSOR_DESC::s_classMask,
                                                                    &propENT_DESC::s_classMask) != nullptr;
}
