// Weapon and item creation: a weapon kind's entity made, its weapon
// adopted into the list; the replica's weapons; dropped weapon items.
#include <cmath>
#include <string>

#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/physactor/phys_prop.h"
#include "engine/wpn/wpn_list.h"
#include "engine/wpn/wpn_list_msg.h"

namespace {

constexpr size_t kMaxInstanceName = 63;
constexpr uint32_t kWeaponInstanceFlag = 0x8000;

dsSTRING CutName(const dsSTRING& name)
{
    // A name of exactly 63 characters passes whole; one of 70 keeps its first 63, so two long
    // names that differ only after that become equal.
    if (size_t(name.Length()) <= kMaxInstanceName)
        return name;
    return dsSTRING(std::string(name.CStr(), kMaxInstanceName).c_str());
}

// The mean of the owner's instance scale on the three axes; 1 without one.
float OwnerScale(const iaIACTOR* owner)
{
    // An owner scaled 1, 1, 4 gives 2: the weapon gets one uniform scale, not the owner's
    // proportions.
    const entENTITY* entity = dynamic_cast<const entENTITY*>(owner);
    if (!entity || !entity->GetInstance())
        return 1.0f;
    float x = 1.0f;
    float y = 1.0f;
    float z = 1.0f;
    entity->GetInstance()->GetScale(x, y, z);
    return (x + y + z) / 3.0f;
}

wpnWEAPON* WeaponOf(entENTITY* entity)
{
    propCONTAINER* container = entity ? entity->GetContainer() : nullptr;
    return container ? dynamic_cast<wpnWEAPON*>(propFindWeapon(container)) : nullptr;
}

// An entity made for a weapon that has no weapon property is taken out of
// the world again rather than left there unused.
void DiscardUnarmed(entENTITY* entity, iaIACTOR* owner)
{
    // The message is queued, so the caller must drop its pointer and not count on the entity being
    // gone at once. A null entity is accepted, which lets callers pass on a failed creation.
    if (entity)
        iaMANAGER::Get().QueueMessage(entity, iaMSG_TERM, owner);
}

// The owner shows no body: no instance, a hidden one, or hidden itself.
bool WpnCreateOwnerHidden(const iaIACTOR* owner)
{
    // An owner that is null or no entENTITY counts as showing a body, while an entity without an
    // instance counts as hidden.
    const auto* entity = dynamic_cast<const entENTITY*>(owner);
    if (!entity)
        return false;
    const objINSTANCE* instance = entity->GetInstance();
    return !instance || instance->IsHidden() || (entity->GetEntityFlags() & entFLAG_HIDDEN);
}

}   // namespace

entENTITY* wpnCreateWeaponEntity(const dsSTRING& className, const char* name, const m3dMATR& placement, float scale)
{
    // An empty class name and "-" both mean that there is nothing to make; callers get the same
    // null as for a failed creation.
    if (className.IsEmpty() || className == "-")
        return nullptr;
    entINST_PARAMS params;
    params.matrix = placement;
    params.scale = {scale, scale, scale};
    params.name = CutName(dsSTRING(name ? name : ""));
    return entCreateEntity(objGetScene(), className.CStr(), nullptr, &params, 0);
}

// Picks the grade, then finds or makes the weapon, gives it a network id where one is due, hands
// it its list data, announces it and fills its clips last. Null means that no weapon was obtained,
// and then neither an id is used up nor a message sent.
wpnWEAPON* wpnLIST::CreateWeaponOfKind(int32_t kindIndex, int32_t grade)
{
    WPN_UPGRADE_STATE* state = FindOrAddUpgradeState(kindIndex);
    if (!state)
        return nullptr;
    // A grade outside the table, -1 included, keeps the current one: with three grades, 2 is taken
    // and 3 is ignored. The choice is stored in the upgrade state, so it stays even if the
    // creation below fails.
    if (grade != -1 && grade >= 0 && size_t(grade) < state->grades.size())
        state->currentGrade = grade;
    const WPN_GRADE& current = state->grades[size_t(state->currentGrade)];
    const dsSTRING className = current.className;
    const float clipBonus = current.clip;
    const WPN_TYPE_DESC& kind = GetParams().weapons[size_t(kindIndex)];
    const dsSTRID kindName = kind.name;

    static const dsSTRID kSelf("self");
    iaIACTOR* owner = GetOwner();
    wpnWEAPON* weapon = nullptr;
    // A self kind makes no entity: the weapon is a property the owner already has. The one named
    // "wpn_self" is preferred, and another weapon property of the owner serves only when that name
    // yields none.
    if (kind.IsSelf()) {
        propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
        static const dsSTRID kOwnWeapon("wpn_self");
        if (container)
            for (propBASE* named : container->GetNamedProperties())
                if (!weapon && named && named->GetName() == kOwnWeapon)
                    weapon = dynamic_cast<wpnWEAPON*>(named);
        if (!weapon && container)
            weapon = dynamic_cast<wpnWEAPON*>(propFindWeapon(container));
        if (!weapon)
            return nullptr;
        // Must come before the synchronisation test below, which reads it: with the current slot
        // at "self" the weapon keeps the id -1 and no creation message goes out.
        m_currentSlot = kSelf;
    } else {
        // An owner "guard" and a class "rifle" give "guardrifle"; without an owner the class name
        // stands alone. wpnCreateWeaponEntity cuts the result if it is too long.
        const dsSTRING name = dsSTRING((std::string(owner ? owner->GetName().CStr() : "") + className.CStr()).c_str());
        m3dMATR origin;
        origin.SetIdentity();
        entENTITY* entity = wpnCreateWeaponEntity(className, name.CStr(), origin, OwnerScale(owner));
        if (!entity) {
            // The kind cannot be made: no slot tries it again as its default.
            if (wpnLIST_BASE_DESC* desc = ListDesc())
                for (WPN_SLOT_DESC& slot : desc->GetParams().slots)
                    if (slot.defaultWeapon == kindIndex)
                        slot.defaultWeapon = -1;
            return nullptr;
        }
        weapon = WeaponOf(entity);
        // Here the entity was made but carries no weapon, so it is discarded. Unlike the failure
        // above, this leaves the slots' default weapons as they are.
        if (!weapon) {
            DiscardUnarmed(entity, owner);
            return nullptr;
        }
        if (entity->GetInstance())
            entity->GetInstance()->SetFlagsOn(kWeaponInstanceFlag);
    }
    // A weapon made for an owner that shows no body hears it as its class's
    // suspension handler.
    if (WpnCreateOwnerHidden(owner))
        if (const auto* weaponEntity = dynamic_cast<const entENTITY*>(weapon->GetOwner()))
            iaRaiseDescHandler(*weaponEntity, iaHANDLER_SUSPEND_BIT_SET);

    int32_t id = -1;
    if (m_synchronised && m_currentSlot != kSelf) {
        // Incremented before use: a counter at 4 gives this weapon 5, and no later weapon of this
        // list gets 5 again unless the counter is set back.
        id = ++m_weaponCounter;
        if (propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(owner)) {
            entENTITY* weaponEntity = dynamic_cast<entENTITY*>(weapon->GetOwner());
            propMP_OWNER_REF* reference = mpFindOwnerRef(weaponEntity);
            // The weapon's messages travel under the owner's id and the pair's
            // key, so the receivers find it through the same pair.
            if (reference)
                reference->SetReference(mpGetEntityNetId(dynamic_cast<const entENTITY*>(owner)), uint32_t(id));
            // The slot is registered under the same id that the message below carries. It holds
            // the owner reference when the weapon's entity has one, and otherwise the weapon
            // itself.
            mpAddInterfaceSlot(*identity, uint32_t(id), reference ? static_cast<propBASE*>(reference) : weapon);
        }
        MP_CREATE_WEAPON_DATA data;
        data.weaponId = id;
        const wpnWEAPON_DESC* desc = weapon->GetWeaponDesc();
        // The class sent to the others may differ from the one made here: the weapon's mpClassName
        // wins when it is set.
        data.className = desc && !desc->mpClassName.IsEmpty() ? desc->mpClassName : className;
        wpnSendCreateWeapon(*this, data);
    }
    // Id, list name, ammo storage and user are all set before "wpn_created" fires, so its
    // listeners meet a weapon that knows its owner. Its clips are not yet filled at that point.
    weapon->SetWeaponId(id);
    weapon->SetListName(kindName);
    weapon->SetAmmoStorage(m_storage.Get());
    weapon->Notify(wpnGetSetUserId(), owner);
    WPN_EVENT_ARG arg{weapon, false};
    Fire(wpnListEventId("wpn_created"), &arg);
    // The grade's clip bonus grows the weapon's clips, which then fill for
    // its creation.
    if (clipBonus > 0.0f)
        for (wpnCLIP* clip : weapon->GetOwnClips())
            clip->capacity += clipBonus;
    weapon->InitAmmo();
    return weapon;
}

// The receiving side of a creation: the id comes from the record instead of a counter and no
// message is sent on. Grade, clip bonus, list name and ammo storage are not set here.
wpnWEAPON* wpnCreateWeaponFromRecord(wpnLIST_BASE& list, const dsSTRING& className, int32_t id)
{
    iaIACTOR* owner = list.GetOwner();
    const dsSTRING name = dsSTRING((std::string(owner ? owner->GetName().CStr() : "") + className.CStr()).c_str());
    m3dMATR origin;
    origin.SetIdentity();
    entENTITY* entity = wpnCreateWeaponEntity(className, name.CStr(), origin, OwnerScale(owner));
    wpnWEAPON* weapon = WeaponOf(entity);
    // WeaponOf gives null for a null entity too, so this one test covers a failed creation and an
    // entity without a weapon.
    if (!weapon) {
        DiscardUnarmed(entity, owner);
        return nullptr;
    }
    if (entity->GetInstance())
        entity->GetInstance()->SetFlagsOn(kWeaponInstanceFlag);
    weapon->SetWeaponId(id);
    // A negative id marks a weapon without a network identity; it must not reach the cast to
    // uint32_t, which would turn -1 into the largest key.
    if (propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(owner); identity && id >= 0) {
        propMP_OWNER_REF* reference = mpFindOwnerRef(entity);
        if (reference)
            reference->SetReference(mpGetEntityNetId(dynamic_cast<const entENTITY*>(owner)), uint32_t(id));
        mpAddInterfaceSlot(*identity, uint32_t(id), reference ? static_cast<propBASE*>(reference) : weapon);
    }
    weapon->Notify(wpnGetSetUserId(), owner);
    WPN_EVENT_ARG arg{weapon, false};
    list.Fire(wpnListEventId("wpn_created"), &arg);
    weapon->InitAmmo();
    return weapon;
}

// The item gets its ammo and the throw call through its script object, then its place, and its
// physics last. The thrower may be null, in which case OnThrow receives an empty object reference.
entENTITY* wpnCreateWeaponItem(const m3dMATR& transform, const dsSTRING& className, int32_t ammo, entENTITY* thrower)
{
    const dsSTRING name = dsSTRING((std::string(className.CStr()) + "_itm").c_str());
    entENTITY* item = wpnCreateWeaponEntity(className, name.CStr(), transform, 1.0f);
    if (!item)
        return nullptr;
    if (const sslOBJ_REF object = item->GetSslObj()) {
        static const dsSTRID kSetAmmo("SetAmmo");
        static const dsSTRID kOnThrow("OnThrow");
        dsDATA amount{int(ammo)};
        object.CallFuncByName(kSetAmmo, &amount, 1, nullptr);
        // Only classes that have an OnThrow member get the call, while SetAmmo is called without
        // such a test.
        if (object.GetClass().FindMember(kOnThrow) >= 0) {
            dsDATA who;
            dsDataFromObjectRef(who, thrower ? thrower->GetSslObj() : sslOBJ_REF());
            object.CallFuncByName(kOnThrow, &who, 1, nullptr);
        }
    }
    // Set once more after the script calls and before the physics is activated, so the body starts
    // from the given transform even if a script function moved the item.
    if (objINSTANCE* instance = item->GetInstance())
        instance->SetMatrix(transform);
    if (propCONTAINER* container = item->GetContainer())
        if (auto* physics = dynamic_cast<propPHYS*>(propFindPhys(container)))
            physics->Activate();
    return item;
}
