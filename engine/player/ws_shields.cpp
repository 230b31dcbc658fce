/*
 * Keeps a list that pairs shield entities with their users and answers which living shield a user
 * has. Scripts add and remove pairs through two native functions, which unpack a parameter list
 * into entities and pass them to the manager actor. wsCreateShieldsManager registers the class and
 * then starts the one actor, which wsReleaseShieldsManager removes. The list and the global handle
 * to the actor are weak references, so entries can outlive their entities and lookups have to weed
 * them out.
 */
#include "engine/player/ws_shields.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_script_args.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

constexpr int32_t kShieldsPriority = 70;

// Weak: a run that ends deletes the actor with the actor manager.
dsWEAK_REF<iaIACTOR> gShieldsManager;

// A void pointer cannot be dynamic_cast, so it first goes back to iaIACTOR, the type the owner
// must have been passed as; another class of actor then gives null.
wsSHIELDS_MANAGER* ManagerOf(void* owner) { return dynamic_cast<wsSHIELDS_MANAGER*>(static_cast<iaIACTOR*>(owner)); }

// The entity the parameter list's value of that name refers to; null when
// the value is missing or no entity's object.
entENTITY* ParamEntity(const dsVECTOR_PARAM_LIST* list, const char* name)
{
    const dsDATA* value = list ? list->Find(dsSTRID(name)) : nullptr;
    const sslOBJ_REF object = value ? value->ToSslRef() : sslOBJ_REF();
    void* native = object.IsNull() ? nullptr : object.GetNative();
    return native ? dynamic_cast<entENTITY*>(static_cast<iaIACTOR*>(native)) : nullptr;
}

void NativeRegisterShield(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    wsSHIELDS_MANAGER* manager = ManagerOf(owner);
    const dsDATA* argument = iaArg(count, arguments, 0);
    if (!manager || !argument)
        return;
    // The reference keeps the list alive while ParamEntity looks into it through the raw pointer.
    const dsVECTOR_PARAM_LIST::REF list = dsDataToParams(*argument);
    manager->RegisterShield(ParamEntity(list.Get(), "shield"), ParamEntity(list.Get(), "user"));
}

void NativeUnregisterShield(void* owner, int count, dsDATA* arguments, dsDATA*, sslOBJ_REF)
{
    wsSHIELDS_MANAGER* manager = ManagerOf(owner);
    const dsDATA* argument = iaArg(count, arguments, 0);
    if (!manager || !argument)
        return;
    const dsVECTOR_PARAM_LIST::REF list = dsDataToParams(*argument);
    manager->UnregisterShield(ParamEntity(list.Get(), "shield"));
}

bool IsGone(const entENTITY* entity) { return !entity || (entity->GetFlags() & iaFLAG_DEAD) != 0; }

}   // namespace

void wsSHIELDS_MANAGER_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    // Lets the binding below run once; a later declaration would otherwise add both functions to
    // the script class again.
    if (!BeginOwnBinding(m_bound))
        return;
    const sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return;
    int index = -1;
    cls.AddCbFunc("RegisterShield(par : params)", &NativeRegisterShield, context, &index);
    cls.AddCbFunc("UnregisterShield(par : params)", &NativeUnregisterShield, context, &index);
}

// --- the manager ---------------------------------------------------------------------

void wsSHIELDS_MANAGER::RegisterShield(entENTITY* shield, entENTITY* user)
{
    if (!shield || !user)
        return;
    ENTRY& entry = m_entries.PushDefault();
    entry.shield.Set(shield);
    entry.user.Set(user);
}

void wsSHIELDS_MANAGER::UnregisterShield(entENTITY* shield)
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        if (m_entries[i].shield.Get() == shield) {
            m_entries.Erase(i);
            return;
        }
}

entENTITY* wsSHIELDS_MANAGER::GetShieldOfUser(entENTITY* user)
{
    // No step in the loop head: after an erase another entry sits at i and must be looked at too.
    // The walk ends at the match, so gone entries behind it stay and Count may include them.
    for (int32_t i = 0; i < m_entries.Count();) {
        entENTITY* shield = m_entries[i].shield.Get();
        if (IsGone(shield)) {
            m_entries.Erase(i);
            continue;
        }
        if (m_entries[i].user.Get() == user)
            return shield;
        ++i;
    }
    return nullptr;
}

// --- the registration ----------------------------------------------------------------

bool wsCreateShieldsManager()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return true;
    if (!brand->FindDesc(wsSHIELDS_MANAGER_CLASS)) {
        static dsCLASS_MASK mask;
        iaRegisterActorClass<wsSHIELDS_MANAGER_DESC, wsSHIELDS_MANAGER>(brand, wsSHIELDS_MANAGER_CLASS, mask);
    }
    if (gShieldsManager.Get())
        return true;
    auto* manager =
        iaStartActorOfClass<wsSHIELDS_MANAGER>(wsSHIELDS_MANAGER_CLASS, wsSHIELDS_MANAGER_NAME, kShieldsPriority);
    if (!manager)
        return false;
    gShieldsManager.Set(manager);
    return true;
}

void wsReleaseShieldsManager()
{
    if (iaIACTOR* manager = gShieldsManager.Get())
        iaMANAGER::Get().RemoveObject(manager, nullptr);
    // Cleared at once, so a later wsCreateShieldsManager starts a new actor even if the removed
    // one still exists for a while.
    gShieldsManager.Set(nullptr);
}

// The static cast holds because wsCreateShieldsManager is the one place that stores an actor here.
wsSHIELDS_MANAGER* wsGetShieldsManager() { return static_cast<wsSHIELDS_MANAGER*>(gShieldsManager.Get()); }
