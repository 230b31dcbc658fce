// Save and load of a weapon list into a parameter-list tree (checkpoints
// and level changes), and the classes to preload before a restore.
//
// The weapon item keeps no state of its own yet: each weapon saves an
// empty list, which its load reads back as it is.
#include <algorithm>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_player_table.h"
#include "engine/ds/ds_ref_vector.h"
#include "engine/wpn/wpn_list.h"

namespace {

// LoadWpnList accepts exactly this number and drops a list with any other before it touches a
// slot, so a change of the saved layout needs a new number here.
constexpr int kSaveVersion = 5;

struct KEYS {
    dsSTRID list{"wpnList"};
    dsSTRID version{"version"};
    dsSTRID storage{"ammoStorageParam"};
    dsSTRID slots{"slotInfo"};
    dsSTRID empty{"isEmpty"};
    dsSTRID preload{"wpnClassesPreload"};
};

// Built at the first call, so the string ids are not made during static initialization; save and
// load share them and so agree on the keys.
const KEYS& Keys()
{
    static const KEYS keys;
    return keys;
}

void AddOnce(std::vector<dsSTRING>& names, const dsSTRING& name)
{
    // Empty names are dropped here, so callers pass what they have. The linear search keeps the
    // names in the order they were first met.
    if (!name.IsEmpty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
}

dsSTRING ClassOf(const wpnWEAPON& weapon)
{
    // An owner that is not an entity gives an empty name, which AddOnce ignores.
    const auto* entity = dynamic_cast<const entENTITY*>(weapon.GetOwner());
    return entity ? entity->GetClassName() : dsSTRING();
}

// The classes a restore of the players' weapons needs, each once.
std::vector<dsSTRING> PreloadClasses(const wpnLIST& self)
{
    std::vector<dsSTRING> names;
    const entPLAYER_TABLE& players = entPLAYER_TABLE::Get();
    for (int32_t i = 0; i < players.Count(); ++i) {
        const wpnLIST* list = wpnFindList(players.GetPlayer(i));
        if (!list)
            continue;
        for (const WPN_SLOT& slot : list->GetSlots()) {
            const wpnWEAPON* weapon = slot.weapon.Get();
            const wpnWEAPON_DESC* desc = weapon ? weapon->GetWeaponDesc() : nullptr;
            if (!weapon)
                continue;
            // A weapon without a description still adds its entity's class below; the step for
            // other machines needs the description.
            if (desc)
                AddOnce(names, desc->itemClass);
            AddOnce(names, ClassOf(*weapon));
            if (!desc || desc->mpClassName.IsEmpty())
                continue;
            // For index 0 the mpClassName itself is added; for later players it is translated
            // below to a className among this list's own kinds.
            if (i == 0) {
                AddOnce(names, desc->mpClassName);
                continue;
            }
            // Another player's weapon: this list's kind whose weapon names
            // that class for other machines.
            for (const WPN_TYPE_DESC& kind : self.GetParams().weapons)
                if (const wpnWEAPON_DESC* own = self.FindKindWeaponDesc(kind);
                    own && own->mpClassName == desc->mpClassName) {
                    // The first matching kind wins: if kinds A and B both name the class M, player
                    // 1's weapon with M adds A's className. Without a match nothing more is added.
                    AddOnce(names, kind.className);
                    break;
                }
        }
    }
    return names;
}

}   // namespace

// The weapon's own state: its clips ("clip_I" with "ammo").
static void SaveWeaponState(const wpnWEAPON& weapon, dsVECTOR_PARAM_LIST& out) { weapon.SaveClips(out); }
static void LoadWeaponState(wpnWEAPON& weapon, const dsVECTOR_PARAM_LIST* in)
{
    if (in)
        weapon.RestoreClips(*in);
}

void wpnLIST::SaveWpnList(dsVECTOR_PARAM_LIST::REF params) const
{
    dsVECTOR_PARAM_LIST* out = params.Get();
    if (!out)
        return;
    const KEYS& keys = Keys();
    dsVECTOR_PARAM_LIST::REF list = dsVECTOR_PARAM_LIST::REF::Create();
    list->AddInt(keys.version, kSaveVersion);
    dsVECTOR_PARAM_LIST::REF storage = dsVECTOR_PARAM_LIST::REF::Create();
    // Without a storage the entry is still written, as an empty list.
    if (m_storage)
        m_storage->Save(*storage.Get());
    list->AddRefParams(keys.storage, storage);
    dsVECTOR_PARAM_LIST::REF slots = dsVECTOR_PARAM_LIST::REF::Create();
    for (const WPN_SLOT& slot : m_slots) {
        dsVECTOR_PARAM_LIST::REF entry = dsVECTOR_PARAM_LIST::REF::Create();
        // An entry holds either one list named by GetListName() or the empty flag. Load tests the
        // flag first, then takes the first item as the weapon.
        if (const wpnWEAPON* weapon = slot.weapon.Get()) {
            dsVECTOR_PARAM_LIST::REF state = dsVECTOR_PARAM_LIST::REF::Create();
            SaveWeaponState(*weapon, *state.Get());
            entry->AddRefParams(weapon->GetListName(), state);
        } else {
            entry->AddBool(keys.empty, true);
        }
        // Keyed by slot name, which load resolves with FindSlotIndex, so the order of the slots
        // may differ between save and load.
        slots->AddRefParams(slot.name, entry);
    }
    list->AddRefParams(keys.slots, slots);
    out->AddRefParams(keys.list, list);

    // The class names go beside the list, not inside it, so they can be read without it. They
    // cover the weapons of the whole player table, not just this list's.
    dsREF_VECTOR::REF preload = dsREF_VECTOR::REF::Create();
    for (const dsSTRING& name : PreloadClasses(*this))
        preload->Push(dsDATA::FromString(name));
    out->AddRefVector(keys.preload, preload);
}

void wpnLIST::LoadWpnList(dsVECTOR_PARAM_LIST::REF params)
{
    const KEYS& keys = Keys();
    const dsPARAM* saved = params.Get() ? params->FindEntry(keys.list) : nullptr;
    const dsVECTOR_PARAM_LIST::REF list = saved ? dsDataToParams(saved->value) : dsVECTOR_PARAM_LIST::REF();
    const dsPARAM* version = list.Get() ? list->FindEntry(keys.version) : nullptr;
    // A missing list or another version leaves the held weapons as they are and fires no change
    // events.
    if (!version || version->value.AsInt() != kSaveVersion)
        return;

    // Held weapons are reused before new ones are made.
    std::vector<wpnWEAPON*> pool;
    // The search keeps a weapon that sits in two slots from entering the pool twice, so it is
    // claimed or destroyed once.
    for (const WPN_SLOT& slot : m_slots)
        if (wpnWEAPON* weapon = slot.weapon.Get(); weapon && std::find(pool.begin(), pool.end(), weapon) == pool.end())
            pool.push_back(weapon);

    const dsPARAM* slotInfo = list->FindEntry(keys.slots);
    const dsVECTOR_PARAM_LIST::REF slots = slotInfo ? dsDataToParams(slotInfo->value) : dsVECTOR_PARAM_LIST::REF();
    if (slots.Get())
        for (const dsPARAM& entry : *slots.Get()) {
            const int32_t slot = FindSlotIndex(entry.name);
            const dsVECTOR_PARAM_LIST::REF content = dsDataToParams(entry.value);
            if (slot < 0 || !content.Get())
                continue;
            if (content->FindEntry(keys.empty)) {
                // This empties the slot but leaves its weapon in the pool: a later entry may still
                // claim it, otherwise the last loop destroys it.
                SetSlotWeapon(slot, nullptr);
                continue;
            }
            if (content->Count() == 0)
                continue;
            const dsPARAM& first = content->Items()[0];
            const int32_t kind = GetParams().FindWeapon(first.name);
            if (kind < 0)
                continue;
            wpnWEAPON* weapon = nullptr;
            // A claimed weapon leaves the pool, so two entries of one name get two weapons: with
            // one held and two saved, the first entry reuses it and the second creates another.
            const auto reused = std::find_if(pool.begin(), pool.end(), [&first](const wpnWEAPON* held) {
                return held->GetListName() == first.name;
            });
            if (reused != pool.end()) {
                weapon = *reused;
                pool.erase(reused);
            } else {
                weapon = CreateWeaponOfKind(kind, -1);
            }
            if (!weapon)
                continue;
            const dsVECTOR_PARAM_LIST::REF state = dsDataToParams(first.value);
            // Done before the slot check below, since a weapon already in its place needs the
            // saved clips too.
            LoadWeaponState(*weapon, state.Get());
            if (GetSlotWeapon(slot) == weapon)
                continue;
            // A weapon reused from another slot moves: it is never in two.
            for (size_t i = 0; i < m_slots.size(); ++i)
                if (int32_t(i) != slot && m_slots[i].weapon.Get() == weapon)
                    SetSlotWeapon(int32_t(i), nullptr);
            // Say slots 0 and 1 hold A and B and the save has them swapped. Entry 0 claims B,
            // empties slot 1 and puts B in slot 0; A is now in no slot but still in the pool,
            // where entry 1 finds it.
            SetSlotWeapon(slot, weapon);
        }

    if (const dsPARAM* storage = list->FindEntry(keys.storage); storage && m_storage)
        if (const dsVECTOR_PARAM_LIST::REF amounts = dsDataToParams(storage->value); amounts.Get())
            m_storage->Load(*amounts.Get());

    // Weapons no entry reused go, and so do their places.
    for (wpnWEAPON* weapon : pool) {
        // Tells a weapon found in several slots, destroyed at the first, from one that lost its
        // slot to an entry above and is destroyed after the search.
        bool placed = false;
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].weapon.Get() == weapon) {
                if (!placed)
                    DestroyWeapon(weapon);
                placed = true;
                if (const WPN_TYPE_DESC* kind = FindKind(weapon); !kind || !kind->IsSelf())
                    SetSlotWeapon(int32_t(i), nullptr);
            }
        if (!placed)
            DestroyWeapon(weapon);
    }

    const auto* owner = dynamic_cast<const entENTITY*>(GetOwner());
    // An owner that is not an entity counts as visible; a hidden entity's weapon is not shown.
    if (!owner || !(owner->GetEntityFlags() & entFLAG_HIDDEN))
        ShowWeapon();
    // Fired last, so that listeners see the slots, clips and ammo as restored.
    FireListChanged();
    FireCurWeaponChanged(false);
}
