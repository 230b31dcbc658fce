// The weapon-list operations scripts call, beyond pick-up: the upgrade
// grades, removal, throwing weapons away as items, and the slot queries.
//
// A dropped weapon's item carries the rounds of its first clip (and of the
// reserve when that is dropped too).
#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_desc.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/obj_instance.h"
#include "engine/wpn/wpn_list.h"
#include "engine/wpn/wpn_list_msg.h"

namespace {

constexpr uint32_t kInstanceDataBit = 1;
constexpr float kDropHeight = 0.3f;

dsSTRING TextOf(dsSTRID id) { return id.IsEmpty() ? dsSTRING() : dsSTRING(id.GetStr()); }

// v turned about the unit axis by the angle whose cosine and sine are given.
m3dV Turn(const m3dV& v, const m3dV& axis, float c, float s)
{
    // Rodrigues' rotation: the part of v along the axis is kept and the part across it turns. The
    // axis must have unit length and c and s must belong to one angle, or the result changes
    // length as well as direction.
    return v * c + m3dV::Cross(axis, v) * s + axis * (m3dV::Dot(axis, v) * (1.0f - c));
}

}   // namespace

// The counterpart of TextOf: empty text becomes a default-built id instead of going through the
// text constructor.
dsSTRID wpnIdOf(const dsSTRING& text) { return text.IsEmpty() ? dsSTRID() : dsSTRID(text.CStr()); }

// The script object belongs to the entity that owns the weapon, not to the weapon itself. A null
// weapon and a weapon without an owner both give an empty reference, so callers pass the result of
// a slot lookup on without testing it.
sslOBJ_REF wpnWeaponObject(const wpnWEAPON* weapon)
{
    const iaIACTOR* entity = weapon ? weapon->GetOwner() : nullptr;
    return entity ? entity->GetSslObj() : sslOBJ_REF();
}

sslOBJ_REF wpnLIST_BASE::GetWeapon(const dsSTRING& slot) { return wpnWeaponObject(FindSlotWeapon(wpnIdOf(slot))); }

// --- upgrades ----------------------------------------------------------------------------------

namespace {

// The current grade of the named kind's upgrade state, built when missing;
// null for a name that is no kind of the list.
WPN_GRADE* CurrentGrade(wpnLIST& list, const dsSTRING& name)
{
    // FindWeapon gives -1 for an unknown name and that index is passed on as it is; the null state
    // that comes back is what tells the setters below to do nothing.
    WPN_UPGRADE_STATE* state = list.FindOrAddUpgradeState(list.GetParams().FindWeapon(wpnIdOf(name)));
    // The index is not checked here, so whatever changes currentGrade must keep it inside grades.
    // GiveWeaponUpgrade tests the range before it does.
    return state ? &state->grades[size_t(state->currentGrade)] : nullptr;
}

// The rounds a dropped weapon's item carries, from its first clip (0
// without one): an unlimited clip's thrown amount (-1 for none); else with
// keepClip the clip's rounds, without it the rounds that do not fit back
// into the reserve (the clip empties); with dropReserve the reserve's whole
// rounds as well, taken from it.
int32_t ThrownAmmo(wpnWEAPON& weapon, bool dropReserve, bool keepClip)
{
    wpnCLIP* clip = weapon.GetClip(0);
    if (!clip)
        return 0;
    if (clip->unlimited) {
        // The amount is cut to whole rounds before the test, so 0.5 becomes 0 and is reported as
        // -1, which keeps it apart from the 0 of a weapon with no clip.
        const auto thrown = int32_t(clip->GetThrownAmount());
        return thrown == 0 ? -1 : thrown;
    }
    int32_t ammo = 0;
    if (keepClip) {
        ammo = int32_t(clip->ammo);
    } else {
        // Only whole rounds go back. A clip with 7.6 rounds offers 7 and loses the 0.6; if the
        // reserve has room for 5, the item carries the other 2.
        const float rounds = std::trunc(clip->ammo);
        clip->ammo = 0.0f;
        ammo = int32_t(clip->AddToReserve(rounds));
    }
    // Runs after the clip's rounds went back, so rounds just returned to the reserve are taken out
    // again and counted for the item. A reserve of 12.4 adds 12 and keeps 0.4.
    if (wpnAMMO_RESERVE* reserve = dropReserve ? clip->GetReserve() : nullptr) {
        const float whole = std::trunc(reserve->amount);
        ammo += int32_t(whole);
        reserve->amount -= whole;
    }
    return ammo;
}

}   // namespace

// Writes to the kind's current grade only: once GiveWeaponUpgrade moves the kind to another grade,
// the value stays behind with the old one. A second call overwrites the first instead of adding to
// it. The zoom, projectile, spread, splash and collision setters follow the same pattern.
void wpnLIST::GiveDamageUpgrade(const dsSTRING& name, float value)
{
    if (WPN_GRADE* grade = CurrentGrade(*this, name))
        grade->damage = value;
}

void wpnLIST::GiveZoomUpgrade(const dsSTRING& name, float value)
{
    if (WPN_GRADE* grade = CurrentGrade(*this, name))
        grade->zoom = value;
}

void wpnLIST::GiveProjectileUpgrade(const dsSTRING& name, float value)
{
    if (WPN_GRADE* grade = CurrentGrade(*this, name))
        grade->projectileSpeed = value;
}

void wpnLIST::GiveSpreadUpgrade(const dsSTRING& name, float value)
{
    if (WPN_GRADE* grade = CurrentGrade(*this, name))
        grade->spread = value;
}

void wpnLIST::GiveClipUpgrade(const dsSTRING& name, float value)
{
    // The grade keeps it for weapons made later; the carried weapon of the
    // kind's type grows its clips at once, each reloading from its reserve.
    WPN_GRADE* grade = CurrentGrade(*this, name);
    if (!grade)
        return;
    grade->clip = value;
    // Needs no range check: a grade was found above, so the name is a kind of the list.
    const int32_t kind = GetParams().FindWeapon(wpnIdOf(name));
    wpnWEAPON* weapon = FindWeaponByWpnType(GetParams().weapons[size_t(kind)].wpnType);
    if (!weapon)
        return;
    bool first = true;
    for (wpnCLIP* clip : weapon->GetOwnClips()) {
        clip->capacity += value;
        clip->Reload();
        // One event goes out, for the first clip's ammunition type, and only after that clip has
        // reloaded, so listeners that read the clip see its new count.
        if (first)
            FireAmmoChanged(clip->GetDesc().ammoType.GetStr());
        first = false;
    }
}

void wpnLIST::GiveSplashRadiusUpgrade(const dsSTRING& name, float inner, float outer)
{
    if (WPN_GRADE* grade = CurrentGrade(*this, name)) {
        grade->splashRadiusInner = inner;
        grade->splashRadius = outer;
    }
}

void wpnLIST::GiveExplodeOnCDTUpgrade(const dsSTRING& name, bool on)
{
    if (WPN_GRADE* grade = CurrentGrade(*this, name))
        grade->explodeOnCollision = on;
}

// A carried weapon changes grade by being replaced: its slot is cleared, a new weapon of the same
// kind is made at that grade, and it goes into the same slot. When no weapon of that name is
// carried, only the recorded grade changes and no event is fired here.
void wpnLIST::GiveWeaponUpgrade(const dsSTRING& name, int32_t grade)
{
    const dsSTRID id = wpnIdOf(name);
    const int32_t kind = GetParams().FindWeapon(id);
    WPN_UPGRADE_STATE* state = FindOrAddUpgradeState(kind);
    if (!state)
        return;
    // Only -1 is taken as grade 0; -2 fails the range test below and changes nothing.
    if (grade == -1)
        grade = 0;
    const bool inRange = grade >= 0 && size_t(grade) < state->grades.size();
    int32_t slot = -1;
    for (size_t i = 0; i < m_slots.size() && slot < 0; ++i)
        if (const wpnWEAPON* weapon = m_slots[i].weapon.Get(); weapon && weapon->GetListName() == id)
            slot = int32_t(i);
    if (slot < 0) {
        if (inRange)
            state->currentGrade = grade;
        return;
    }
    // Must come before ClearSlot: a bad grade, or the grade the weapon already has, leaves the
    // carried weapon and its rounds untouched.
    if (!inRange || grade == state->currentGrade)
        return;
    ClearSlot(slot);
    // Makes the grade current even when the weapon cannot be made.
    wpnWEAPON* weapon = CreateWeaponOfKind(kind, grade);
    if (!weapon)
        return;
    SetSlotWeapon(slot, weapon);
    FireListChanged();
    FireCurWeaponChanged(false);
}

// Tells three cases apart: -1 for a name that is no kind, 0 for a kind without an upgrade state
// yet, otherwise the recorded grade. Unlike CurrentGrade it builds no state, so asking changes
// nothing.
int32_t wpnLIST::GetWeaponUpgradeId(const dsSTRING& name)
{
    const WPN_LIST_PARAMS& params = GetParams();
    const int32_t kind = params.FindWeapon(wpnIdOf(name));
    if (kind < 0)
        return -1;
    // States are matched by weapon type, not by kind name, so two kinds that share a type report
    // the same grade.
    const dsSTRID wpnType = params.weapons[size_t(kind)].wpnType;
    for (const WPN_UPGRADE_STATE& state : m_upgrades)
        if (state.wpnType == wpnType)
            return state.currentGrade;
    return 0;
}

// The rounds are set directly and no reserve pays for them, unlike a reload.
void wpnLIST::RefillClip(const dsSTRING& wpnType)
{
    // The clips of the weapon of that type fill to capacity.
    if (wpnWEAPON* weapon = FindWeaponByWpnType(wpnIdOf(wpnType)))
        for (wpnCLIP* clip : weapon->GetOwnClips())
            clip->ammo = clip->capacity;
    FireAmmoChanged(wpnType.CStr());
}

// --- removal ----------------------------------------------------------------------------------

sslOBJ_REF wpnLIST::GetCurWeapon() { return wpnWeaponObject(GetCurrentWeapon()); }

// Matches the weapon's type, whereas RemoveWeaponByName and GetSlotByWeaponName match its list
// name.
bool wpnLIST::IsWeaponExist(const dsSTRING& wpnType) { return FindWeaponByWpnType(wpnIdOf(wpnType)) != nullptr; }

// An unknown slot name ends the call without events, but a known slot fires both even when it was
// empty. changeInProgress is only handed on to the current-weapon event.
void wpnLIST::RemoveWeapon(const dsSTRING& slotName, bool changeInProgress)
{
    const int32_t slot = FindSlotIndex(wpnIdOf(slotName));
    if (slot < 0)
        return;
    ClearSlot(slot);
    FireCurWeaponChanged(changeInProgress);
    FireListChanged();
}

void wpnLIST::RemoveWeaponByName(const dsSTRING& name)
{
    const dsSTRID id = wpnIdOf(name);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        wpnWEAPON* weapon = m_slots[i].weapon.Get();
        if (!weapon || weapon->GetListName() != id)
            continue;
        DestroyWeapon(weapon);
        SetSlotWeapon(int32_t(i), nullptr);
        FireCurWeaponChanged(false);
        FireListChanged();
        // Stops at the first match: a second weapon of the same name in a later slot stays.
        // Without a match no event is fired.
        return;
    }
}

void wpnLIST::RemoveAllWeapons()
{
    ClearAllAndEmptyAmmo();
    FireCurWeaponChanged(false);
    FireListChanged();
}

// --- throwing -----------------------------------------------------------------------------------

void wpnLIST::ThrowWeapon(const dsSTRING& slot, bool dropReserve) { ThrowFromSlot(wpnIdOf(slot), dropReserve, true); }

void wpnLIST::ThrowFromSlot(dsSTRID slotName, bool dropReserve, bool keepClip)
{
    const int32_t slot = FindSlotIndex(slotName);
    // Covers both an empty slot and an unknown name, whose negative index is passed on to
    // GetSlotWeapon.
    if (!GetSlotWeapon(slot))
        return;
    // A reserve another carried weapon draws on stays.
    const wpnWEAPON* weapon = GetSlotWeapon(slot);
    const wpnCLIP* clip = weapon->GetClip(0);
    // The weapon is handed in so that the search leaves it out; otherwise it would find itself and
    // the reserve would never be dropped. With two carried weapons on one ammunition type, the
    // item gets the clip's rounds only.
    if (dropReserve && clip && FindWeaponByAmmoType(clip->GetDesc().ammoType, weapon))
        dropReserve = false;
    ThrowSlotWeapon(slot, dropReserve, keepClip);
    // Cleared whether or not an item was made, so a weapon whose kind has isDrop off just
    // disappears. It has to follow the throw, which still reads the weapon from the slot.
    ClearSlot(slot);
    FireListChanged();
}

// The items are made while the weapons are still in their slots, and the list is cleared
// afterwards. The items carry clip rounds only, never reserve rounds.
void wpnLIST::ThrowAllWeapons()
{
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].weapon.Get())
            ThrowSlotWeapon(int32_t(i), false, true);
    ClearAllAndEmptyAmmo();
}

// Makes the item but leaves the weapon in its slot; each caller clears the slot or the whole list
// afterwards. The early returns come before any ammunition is moved, so clip and reserve are then
// unchanged.
void wpnLIST::ThrowSlotWeapon(int32_t slot, bool dropReserve, bool keepClip)
{
    wpnWEAPON* weapon = GetSlotWeapon(slot);
    const wpnWEAPON_DESC* desc = weapon ? weapon->GetWeaponDesc() : nullptr;
    if (!desc || desc->itemClass.IsEmpty())
        return;
    // A weapon with no kind in this list passes the test; only a known kind with isDrop off stops
    // the throw.
    if (const WPN_TYPE_DESC* kind = FindKind(weapon); kind && !kind->isDrop)
        return;
    const float r = m3dSharedRand().NextFloat() * 100.0f;
    if (desc->throwProbability > r)
        return;
    auto* entity = dynamic_cast<entENTITY*>(weapon->GetOwner());
    if (entity) {
        iaRaiseDescHandler(*entity, iaHANDLER_SUSPEND_BIT_CLEARED);
        if (objINSTANCE* instance = entity->GetInstance()) {
            // Brings the instance up to date before its matrix is read for the item's transform
            // below.
            instance->SetDirty(kInstanceDataBit);
            instance->Update(kInstanceDataBit);
        }
    }
    // Done before the synchronisation test, so a list that is not synchronised still moves the
    // rounds between clip, reserve and item count, although it sends no item.
    const int32_t ammo = ThrownAmmo(*weapon, dropReserve, keepClip);
    if (!m_synchronised)
        return;

    MP_CREATE_WEAPON_ITEM_DATA data;
    data.className = desc->itemClass;
    data.ammoValue = ammo;
    // Stays in force when the weapon has no entity or instance; the holder block below can still
    // turn and lift it.
    data.transform.SetIdentity();
    if (entity && entity->GetInstance())
        entity->GetInstance()->GetMatrix(data.transform);
    auto* holder = dynamic_cast<entENTITY*>(GetOwner());
    if (holder && holder->GetInstance()) {
        m3dMATR frame;
        holder->GetInstance()->GetMatrix(frame);
        // The matrices keep their axes in rows: side in row 0, up in row 1, forward in row 2, and
        // the position in row 3.
        m3dV up{frame.m[1][0], frame.m[1][1], frame.m[1][2]};
        up.NormalizeOrUp();
        m3dV side{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
        // The forward axis turned into the holder's horizontal plane.
        m3dV forward{data.transform.m[2][0], data.transform.m[2][1], data.transform.m[2][2]};
        // Taking off the part along up leaves the level part. With up (0, 1, 0), a forward of (0,
        // 0.6, 0.8) becomes (0, 0, 0.8), then (0, 0, 1) once normalised.
        m3dV flat = forward - up * m3dV::Dot(forward, up);
        // A weapon pointing straight along up has no level part, so the holder's side axis gives
        // the direction instead.
        if (!flat.Normalize())
            flat = side;
        // Needed for the side axis, which has not been normalised; otherwise it changes nothing.
        flat.Normalize();
        m3dV from = forward;
        if (from.Normalize()) {
            m3dV axis = m3dV::Cross(from, flat);
            // Both vectors have unit length, so the cross product's length is the sine and the dot
            // product the cosine. The length must be read before the axis is normalised. For (0,
            // 0.6, 0.8) turned to (0, 0, 1), s is 0.6 and c is 0.8.
            const float s = axis.Length();
            const float c = m3dV::Dot(from, flat);
            // Fails when the weapon already lies level, as the axis then has no length, and the
            // transform is left alone.
            if (axis.Normalize())
                for (int row = 0; row < 3; ++row) {
                    // The three axis rows take the same turn, which keeps their angles and
                    // lengths; the position in row 3 is not turned.
                    const m3dV v{data.transform.m[row][0], data.transform.m[row][1], data.transform.m[row][2]};
                    const m3dV t = Turn(v, axis, c, s);
                    data.transform.m[row][0] = t.x;
                    data.transform.m[row][1] = t.y;
                    data.transform.m[row][2] = t.z;
                }
        }
        // At least 0.3 above the holder along its up axis.
        const m3dV base{frame.m[3][0], frame.m[3][1], frame.m[3][2]};
        const m3dV at{data.transform.m[3][0], data.transform.m[3][1], data.transform.m[3][2]};
        const float height = m3dV::Dot(at - base, up);
        if (height < kDropHeight) {
            // Moves along up only. An item 0.1 above the holder rises by 0.2, one 0.5 below it by
            // 0.8, and both end at 0.3.
            const m3dV raised = at + up * (kDropHeight - height);
            data.transform.m[3][0] = raised.x;
            data.transform.m[3][1] = raised.y;
            data.transform.m[3][2] = raised.z;
        }
    }
    const mpSYNC_RECORD* record = holder ? mpENTITY_MAP::Get().FindByEntity(holder) : nullptr;
    data.creator = record ? record->netId : mpENTITY_ID_NONE;
    wpnSendCreateWeaponItem(data);
}

// --- queries and settings ----------------------------------------------------------------------

dsSTRING wpnLIST::GetSlotByWeaponType(const dsSTRING& wpnlistType) const
{
    const dsSTRID id = wpnIdOf(wpnlistType);
    // The first match in slot order wins, and a weapon without a description is passed over. An
    // empty string means that no slot matched.
    for (const WPN_SLOT& slot : m_slots)
        if (const wpnWEAPON* weapon = slot.weapon.Get())
            if (const wpnWEAPON_DESC* desc = weapon->GetWeaponDesc(); desc && desc->wpnlistType == id)
                return TextOf(slot.name);
    return dsSTRING();
}

dsSTRING wpnLIST::GetSlotByWeaponName(const dsSTRING& name) const
{
    const dsSTRID id = wpnIdOf(name);
    for (const WPN_SLOT& slot : m_slots)
        if (const wpnWEAPON* weapon = slot.weapon.Get(); weapon && weapon->GetListName() == id)
            return TextOf(slot.name);
    return dsSTRING();
}

dsSTRING wpnLIST::GetWeaponTypeBySlot(const dsSTRING& slot) const
{
    const wpnWEAPON* weapon = FindSlotWeapon(wpnIdOf(slot));
    const wpnWEAPON_DESC* desc = weapon ? weapon->GetWeaponDesc() : nullptr;
    return desc ? TextOf(desc->wpnlistType) : dsSTRING();
}

// Sets the reserve to the amount instead of adding to it. The event is fired even when nothing was
// set.
void wpnLIST::SetStorageAmmo(const dsSTRING& ammoType, int32_t amount)
{
    // Only a type some carried weapon's first clip uses is set.
    const dsSTRID type = wpnIdOf(ammoType);
    wpnAMMO_RESERVE* reserve = m_storage ? m_storage->FindEntry(type) : nullptr;
    if (reserve && reserve->desc && FindWeaponByAmmoType(type, nullptr)) {
        const float most = reserve->desc->ammoMax;
        // The bounds are ordered because std::clamp requires low not to exceed high, and ammoMax
        // may be negative. A maximum of 100 turns 150 into 100 and -5 into 0; a maximum of -1
        // allows -1 to 0.
        reserve->amount = std::clamp(float(amount), std::min(0.0f, most), std::max(0.0f, most));
    }
    FireAmmoChanged(ammoType.CStr());
}

void wpnLIST::SetSlotTag(const dsSTRING& tag)
{
    static const dsSTRID kDefault("default");
    const dsSTRID id = tag.IsEmpty() ? kDefault : wpnIdOf(tag);
    if (id == m_slotTag)
        return;
    // Stored before the loop, so that SetSlotWeapon runs with the new tag when each weapon is put
    // into its own slot again. Setting the tag already in force skips that work.
    m_slotTag = id;
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (wpnWEAPON* weapon = m_slots[i].weapon.Get())
            SetSlotWeapon(int32_t(i), weapon);
}
