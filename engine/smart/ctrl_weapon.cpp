/*
 * Links a usable to the user of the weapon on the same entity by listening to the weapon's events.
 * The first attach finds the weapon, publishes it in the usable's context and subscribes to the
 * events that set and clear the user. While a user is set, a second pair of subscriptions takes
 * the user off the usable and puts him back as the weapon goes off and on. The pairs are bound to
 * different addresses, the controller and its m_userHandlers member, so that one can be ended
 * without the other.
 */
#include "engine/smart/ctrl_weapon.h"

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/fsm/fsm_names.h"
#include "engine/fsm/fsm_prop.h"
#include "engine/smart/use_usable_prop.h"

const ctrlCONTEXT_KEY gCtrlKeyWpnProp = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn_prop"));

namespace {

dsCLASS_MASK gWeaponMask;

const ctrlCONTEXT_KEY gKeyWeaponState = ctrlCONTEXT_KEY::Registered(dsSTRID("wpn"));
const ctrlCONTEXT_KEY gKeySmlStateUser = ctrlCONTEXT_KEY::Registered(dsSTRID("sml_state_user"));

dsSTRID SetUserId()
{
    static const dsSTRID id("set_user");
    return id;
}

dsSTRID ClearUserId()
{
    static const dsSTRID id("clear_user");
    return id;
}

dsSTRID OnId()
{
    static const dsSTRID id("on");
    return id;
}

dsSTRID OffId()
{
    static const dsSTRID id("off");
    return id;
}

void* CreateWeaponController() { return static_cast<ctrlBASE*>(new ctrlWEAPON()); }

}   // namespace

ctrlWEAPON::~ctrlWEAPON()
{
    // Both subscriber addresses lie inside this object, so both must be removed before it goes.
    // The reference is weak: a weapon that ended first leaves nothing to do.
    if (propFSM* weapon = m_weapon.Get()) {
        weapon->Unsubscribe(this);
        weapon->Unsubscribe(&m_userHandlers);
    }
}

bool ctrlWEAPON::Attach(ctrlCONTEXT* parent)
{
    ctrlPLAIN::Attach(parent);
    if (m_initialised)
        return true;
    m_initialised = true;
    return Init();
}

propFSM* ctrlWEAPON::GetWeapon() const { return m_weapon.Get(); }

propUSABLE* ctrlWEAPON::Usable() const { return dynamic_cast<propUSABLE*>(GetOwner()); }

bool ctrlWEAPON::Init()
{
    iaIACTOR* actor = GetActor();
    propCONTAINER* container = actor ? actor->GetContainer() : nullptr;
    // The property found must also be a propFSM, since the events and the active state come from
    // there; otherwise Init fails.
    auto* weapon = container ? dynamic_cast<propFSM*>(propFindWeapon(container)) : nullptr;
    if (!weapon || !Usable())
        return false;
    m_weapon.Set(weapon);
    Publish();
    weapon->Subscribe(SetUserId(), &ctrlWEAPON::OnSetUser, this);
    weapon->Subscribe(ClearUserId(), &ctrlWEAPON::OnClearUser, this);
    return true;
}

void ctrlWEAPON::Publish()
{
    propUSABLE* usable = Usable();
    propFSM* weapon = m_weapon.Get();
    if (!usable || !weapon)
        return;
    ctrlCONTEXT& context = usable->GetUsableContext();
    context.SetValue(gCtrlKeyWpnProp, weapon);
    // Without an active state the key is left untouched; OnSetUser publishes again and can fill it
    // in then.
    if (fsmSTATE* state = weapon->GetActiveState())
        context.SetValue(gKeyWeaponState, state);
}

void ctrlWEAPON::OnSetUser(void* self, void* data)
{
    auto* controller = static_cast<ctrlWEAPON*>(self);
    propFSM* weapon = controller->m_weapon.Get();
    propUSABLE* usable = controller->Usable();
    if (!weapon || !usable)
        return;
    // Drops the pair left from an earlier user. Two "set_user" events with no "clear_user" between
    // them would otherwise subscribe the handlers twice.
    weapon->Unsubscribe(&controller->m_userHandlers);
    controller->Publish();
    auto* user = static_cast<iaIACTOR*>(data);
    controller->m_user.Set(user);
    weapon->Subscribe(OffId(), &ctrlWEAPON::OnOff, &controller->m_userHandlers);
    weapon->Subscribe(OnId(), &ctrlWEAPON::OnOn, &controller->m_userHandlers);
    ctrlCONTEXT& context = usable->GetUsableContext();
    // The event may carry no user; the key is then cleared so that the previous user's state bits
    // do not stay published.
    if (user)
        context.SetValue(gKeySmlStateUser, &user->GetStateBits());
    else
        context.ClearValue(gKeySmlStateUser);
    // Comes last, so the context already describes the new user when the usable receives him.
    usable->SetUser(user);
}

void ctrlWEAPON::OnClearUser(void* self, void* /*data*/)
{
    auto* controller = static_cast<ctrlWEAPON*>(self);
    if (propUSABLE* usable = controller->Usable()) {
        usable->SetUser(nullptr);
        usable->GetUsableContext().ClearValue(gKeySmlStateUser);
    }
    // From here on a later "on" cannot hand the old user back to the usable.
    if (propFSM* weapon = controller->m_weapon.Get())
        weapon->Unsubscribe(&controller->m_userHandlers);
    controller->m_user.Set(nullptr);
}

void ctrlWEAPON::OnOn(void* handlers, void* /*data*/)
{
    // The bound pointer is the USER_HANDLERS record, not the controller, so the controller has to
    // be reached through its field.
    ctrlWEAPON* controller = static_cast<USER_HANDLERS*>(handlers)->controller;
    // "off" leaves m_user set, which is what lets "on" restore the same user.
    if (propUSABLE* usable = controller->Usable())
        usable->SetUser(controller->m_user.Get());
}

void ctrlWEAPON::OnOff(void* handlers, void* /*data*/)
{
    ctrlWEAPON* controller = static_cast<USER_HANDLERS*>(handlers)->controller;
    if (propUSABLE* usable = controller->Usable())
        usable->SetUser(nullptr);
}

bool soRegisterWeaponController()
{
    BRAND_KIND* controllers = ctrlGetControllerBrand();
    if (!controllers || !controllers->FindDesc("ctrl_plain"))
        return false;
    if (!controllers->FindDesc(ctrlWEAPON_CLASS))
        BrandRegisterKindClass(controllers, ctrlWEAPON_CLASS, "ctrl_plain", &BrandCreateDesc<ctrlPLAIN_DESC>,
                               &BrandCopyDesc<ctrlPLAIN_DESC>, &CreateWeaponController, gWeaponMask,
                               &ctrlGetPlainMask());
    return controllers->FindDesc(ctrlWEAPON_CLASS) != nullptr;
}
