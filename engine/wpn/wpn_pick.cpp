// Weapon pick-up, creation and ammunition: where a new weapon goes, which
// carried weapons move or are thrown to make room, how picked-up ammunition
// reaches the storage; the developer commands that replace and restock.
//
// The capacity rule behind PlanPick: every carried weapon needs a home among
// its kind's take-off slots, except a "noslot" kind, which lives only in
// its active slot; an active slot holds at most the weapon in use.
//
// The clip steps: a picked weapon's rounds go through its clips and their
// reserves; the first rounds of a type reload the empty clips carried in
// take-off slots; a weapon CreateWeapon makes fills its clips from reserves
// set to their initial amounts.
#include <algorithm>
#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_startup.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/wpn/wpn_list.h"

namespace {

const dsSTRID& NoSlot()
{
    static const dsSTRID id("noslot");
    return id;
}

}   // namespace

int32_t wpnLIST::PlanPick(PICK_PLAN& plan) const
{
    const WPN_LIST_PARAMS& params = GetParams();
    const int32_t newKind = params.FindWeapon(plan.weapon);
    if (newKind < 0)
        return -1;
    const WPN_TYPE_DESC& kind = params.weapons[size_t(newKind)];
    const int32_t active = FindSlotIndex(kind.slotActive);
    if (active < 0)
        return -1;
    wpnWEAPON* inActive = GetSlotWeapon(active);
    const int32_t planned = plan.pickIntoActiveSlot || !inActive ? active : -1;
    auto addThrow = [&plan](int32_t slot) {
        if (std::find(plan.throwList.begin(), plan.throwList.end(), slot) == plan.throwList.end())
            plan.throwList.push_back(slot);
    };
    auto move = [&plan, this](int32_t from, int32_t to) {
        plan.moves.push_back(WPN_LIST_EVENT_INFO{m_slots[size_t(from)].name, m_slots[size_t(to)].name, false});
    };

    // A "noslot" kind lives in its active slot only.
    if (std::find(kind.slotTakeOff.begin(), kind.slotTakeOff.end(), NoSlot()) != kind.slotTakeOff.end()) {
        if (inActive) {
            const int32_t home = FindFreeTakeOffSlot(params.FindWeapon(inActive->GetListName()));
            if (home >= 0)
                move(active, home);
            else
                addThrow(active);
        }
        return active;
    }

    // The take-off slots (as slot indices) of a kind.
    auto takeOffSlots = [this](const WPN_TYPE_DESC* of) {
        std::vector<int32_t> slots;
        if (of)
            for (const dsSTRID name : of->slotTakeOff)
                if (const int32_t slot = FindSlotIndex(name); slot >= 0)
                    slots.push_back(slot);
        return slots;
    };
    const size_t n = m_slots.size();
    std::vector<bool> reserved(n);
    std::vector<int32_t> demand(n, 0);
    std::vector<int32_t> assigned(n);
    for (size_t k = 0; k < n; ++k) {
        reserved[k] = GetSlotWeapon(int32_t(k)) != nullptr;
        assigned[k] = int32_t(k);
        for (int32_t slot : takeOffSlots(FindKind(GetSlotWeapon(int32_t(k)))))
            ++demand[size_t(slot)];
    }
    // Weapons in use are planned to go home: the free take-off slot of
    // their kind with the least demand.
    for (size_t k = 0; k < n; ++k) {
        if (!IsActiveSlot(int32_t(k)) || !GetSlotWeapon(int32_t(k)))
            continue;
        int32_t best = -1;
        for (int32_t slot : takeOffSlots(FindKind(GetSlotWeapon(int32_t(k)))))
            if (!reserved[size_t(slot)] && (best < 0 || demand[size_t(slot)] < demand[size_t(best)]))
                best = slot;
        if (best >= 0) {
            reserved[size_t(best)] = true;
            assigned[size_t(best)] = int32_t(k);
            reserved[k] = false;
        }
    }

    const std::vector<int32_t> own = takeOffSlots(&kind);
    int32_t target = -1;
    for (int32_t slot : own)
        if (target < 0 && !reserved[size_t(slot)])
            target = slot;
    // The weapon planned for one of the new kind's slots finds another home
    // of its own kind (`instead`: only a home planned for the weapon in use).
    auto rehome = [&](bool instead) {
        for (int32_t z : own) {
            const int32_t from = assigned[size_t(z)];
            if (from < 0)
                continue;
            for (int32_t slot : takeOffSlots(FindKind(GetSlotWeapon(from)))) {
                const bool free = instead ? assigned[size_t(slot)] == active : !reserved[size_t(slot)];
                if (slot == z || !free)
                    continue;
                reserved[size_t(slot)] = true;
                assigned[size_t(slot)] = from;
                if (!IsActiveSlot(from) && from != slot)
                    move(from, slot);
                return z;
            }
        }
        return -1;
    };
    if (target < 0)
        target = rehome(false);
    if (target < 0 && inActive)
        for (int32_t slot : own)
            if (target < 0 && assigned[size_t(slot)] == active && slot != active)
                target = slot;
    if (target < 0 && inActive)
        target = rehome(true);
    if (target < 0 && !own.empty()) {
        target = own.front();
        if (assigned[size_t(target)] >= 0)
            addThrow(assigned[size_t(target)]);
    }
    if (target >= 0) {
        reserved[size_t(target)] = true;
        assigned[size_t(target)] = -1;
    }
    if (inActive) {
        int32_t home = -1;
        for (size_t k = 0; k < n; ++k)
            if (home < 0 && int32_t(k) != active && assigned[k] == active)
                home = int32_t(k);
        if (home < 0)
            addThrow(active);
        else if (planned == active)
            move(active, home);
    }
    return planned >= 0 ? planned : target;
}

void wpnLIST::DoPickWeapon(dsVECTOR_PARAM_LIST::REF params)
{
    const dsVECTOR_PARAM_LIST* list = params.Get();
    if (!list)
        return;
    static const dsSTRID kType("type");
    static const dsSTRID kAmmo("ammo");
    static const dsSTRID kActive("isPickInActiveSlot");
    const dsPARAM* type = list->FindEntry(kType);
    const dsPARAM* ammoEntry = list->FindEntry(kAmmo);
    const dsPARAM* intoActive = list->FindEntry(kActive);
    PICK_PLAN plan;
    plan.weapon = type ? wpnIdOf(type->value.AsString()) : dsSTRID();
    plan.pickIntoActiveSlot = intoActive && intoActive->value.AsBool();
    const int32_t kind = GetParams().FindWeapon(plan.weapon);
    if (plan.weapon.IsEmpty() || kind < 0)
        return;
    wpnWEAPON* weapon = CreateWeaponOfKind(kind, -1);
    if (!weapon)
        return;
    // The picked rounds: each clip's own content goes back to its reserve,
    // the clip takes the rounds (the rest to the reserve) and reloads from
    // it; a clip without a reserve only takes the rounds.
    const int32_t ammo = ammoEntry ? ammoEntry->value.AsInt() : 0;
    if (ammo >= 0)
        for (wpnCLIP* clip : weapon->GetOwnClips()) {
            wpnAMMO_RESERVE* reserve = clip->GetReserve();
            if (reserve && reserve->desc) {
                reserve->amount = std::min(reserve->desc->ammoMax, reserve->amount + clip->ammo);
                clip->ammo = 0.0f;
            }
            clip->SetAmount(float(ammo));
            if (reserve)
                clip->Reload();
        }
    const int32_t slot = PlanPick(plan);
    for (const WPN_LIST_EVENT_INFO& step : plan.moves)
        MoveSlotWeapon(step);
    for (const int32_t thrown : plan.throwList)
        if (GetSlotWeapon(thrown)) {
            ThrowSlotWeapon(thrown, false, false);
            ClearSlot(thrown);
            FireListChanged();
        }
    SetSlotWeapon(slot, weapon);
    FireListChanged();
    FireCurWeaponChanged(false);
}

void wpnLIST::CreateWeapon(const dsSTRING& name, bool putInActiveSlot, bool throwCompetitors)
{
    const WPN_LIST_PARAMS& params = GetParams();
    const dsSTRID id = wpnIdOf(name);
    const int32_t kindIndex = params.FindWeapon(id);
    if (kindIndex < 0)
        return;
    int32_t found = -1;
    for (size_t i = 0; i < m_slots.size() && found < 0; ++i)
        if (const wpnWEAPON* weapon = m_slots[i].weapon.Get(); weapon && weapon->GetListName() == id)
            found = int32_t(i);

    if (found >= 0) {
        wpnWEAPON* weapon = GetSlotWeapon(found);
        if (putInActiveSlot && !IsActiveSlot(found)) {
            const int32_t active = FindSlotIndex(params.weapons[size_t(kindIndex)].slotActive);
            wpnWEAPON* inUse = GetSlotWeapon(active);
            const int32_t home = inUse ? FindFreeTakeOffSlot(params.FindWeapon(inUse->GetListName())) : -1;
            // A weapon in use with nowhere to go stays: the list never loses
            // a weapon it holds to make room.
            if (active >= 0 && (!inUse || home >= 0)) {
                if (inUse) {
                    SetSlotWeapon(home, inUse);
                    SetSlotWeapon(active, nullptr);
                }
                SetSlotWeapon(active, weapon);
                SetSlotWeapon(found, nullptr);
            }
        } else if (!putInActiveSlot && IsActiveSlot(found)) {
            const int32_t home = FindFreeTakeOffSlot(kindIndex);
            if (home >= 0) {
                SetSlotWeapon(home, weapon);
                SetSlotWeapon(found, nullptr);
            }
        }
    } else {
        PICK_PLAN plan;
        plan.weapon = id;
        plan.pickIntoActiveSlot = putInActiveSlot;
        const int32_t slot = PlanPick(plan);
        for (const WPN_LIST_EVENT_INFO& step : plan.moves)
            MoveSlotWeapon(step);
        for (const int32_t competitor : plan.throwList) {
            if (!GetSlotWeapon(competitor))
                continue;
            if (throwCompetitors) {
                ThrowSlotWeapon(competitor, false, false);
                ClearSlot(competitor);
                FireListChanged();
            } else {
                DestroyWeapon(GetSlotWeapon(competitor));
                SetSlotWeapon(competitor, nullptr);
            }
        }
        wpnWEAPON* weapon = CreateWeaponOfKind(kindIndex, -1);
        if (!weapon)
            return;
        FillCreatedClips(*weapon);
        SetSlotWeapon(slot, weapon);
    }
    FireListChanged();
    FireCurWeaponChanged(false);
}

void wpnLIST::DoPickAmmo(const dsSTRING& ammoType, int32_t amount)
{
    // A negative amount would take ammunition away: a pick-up never does.
    if (amount < 0)
        return;
    wpnAMMO_RESERVE* reserve = m_storage ? m_storage->FindEntry(wpnIdOf(ammoType)) : nullptr;
    if (reserve) {
        const float before = reserve->amount;
        reserve->amount = std::min(reserve->desc ? reserve->desc->ammoMax : 0.0f, float(amount) + before);
        if (before != 0.0f) {
            FireAmmoChanged(ammoType.CStr());
            return;
        }
    }
    // The first rounds of a type: the clips of that type in the take-off
    // slots that hold nothing reload (a clip without a reserve fills). A clip
    // is tested by its own rounds: with the reserve counted (IsEmpty) no clip
    // would ever reload here, the reserve having just been filled.
    const dsSTRID type = wpnIdOf(ammoType);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        wpnWEAPON* weapon = m_slots[i].weapon.Get();
        if (!weapon || IsActiveSlot(int32_t(i)))
            continue;
        for (wpnCLIP* clip : weapon->GetOwnClips())
            if (clip->GetDesc().ammoType == type && clip->IsOutOfAmmo())
                clip->Reload();
    }
    FireAmmoChanged(ammoType.CStr());
}

void wpnLIST::FillCreatedClips(wpnWEAPON& weapon)
{
    for (wpnCLIP* clip : weapon.GetOwnClips()) {
        wpnAMMO_RESERVE* reserve = clip->GetReserve();
        if (!reserve || !reserve->desc) {
            clip->ammo = clip->capacity;
            continue;
        }
        reserve->amount = reserve->desc->InitialAmount();
        if (clip->capacity < 0.0f) {
            const float former = clip->ammo;
            clip->ammo = clip->capacity;
            reserve->amount = std::min(reserve->desc->ammoMax, reserve->amount - (clip->capacity - former));
        } else {
            clip->ammo = 0.0f;
        }
        clip->InitAmount();
    }
}

int32_t wpnLIST::DoPickAmmoCheck(const dsSTRING& ammoType, int32_t amount)
{
    const wpnAMMO_RESERVE* reserve = m_storage ? m_storage->FindEntry(wpnIdOf(ammoType)) : nullptr;
    if (!reserve)
        return 0;
    const float room = (reserve->desc ? reserve->desc->ammoMax : 0.0f) - reserve->amount;
    return std::min(amount, int32_t(std::trunc(room)));
}

bool wpnLIST::IsCanPickAmmo(const dsSTRING& ammoType)
{
    const wpnAMMO_RESERVE* reserve = m_storage ? m_storage->FindEntry(wpnIdOf(ammoType)) : nullptr;
    return reserve && reserve->amount < (reserve->desc ? reserve->desc->ammoMax : 0.0f);
}

bool wpnLIST::IsCanPickWeaponAuto(const dsSTRING& name)
{
    const dsSTRID id = wpnIdOf(name);
    if (FindWeaponByWpnType(id) || GetParams().FindWeapon(id) < 0)
        return false;
    PICK_PLAN plan;
    plan.weapon = id;
    PlanPick(plan);
    return plan.throwList.empty();
}

sslOBJ_REF wpnLIST::GetWeaponPickSlot(const dsSTRING& name, bool pickInActiveSlot) const
{
    PICK_PLAN plan;
    plan.weapon = wpnIdOf(name);
    plan.pickIntoActiveSlot = pickInActiveSlot;
    if (GetParams().FindWeapon(plan.weapon) < 0)
        return sslOBJ_REF();
    PlanPick(plan);
    return plan.throwList.empty() ? sslOBJ_REF() : wpnWeaponObject(GetSlotWeapon(plan.throwList.front()));
}

// --- developer commands ----------------------------------------------------------------------

void wpnLIST::NextWeaponForSlot(dsSTRID slotName)
{
    const WPN_LIST_PARAMS& params = GetParams();
    const int32_t n = int32_t(params.weapons.size());
    const int32_t slot = FindSlotIndex(slotName);
    // A name that is no slot of the list has no weapon to cycle.
    if (n == 0 || slot < 0)
        return;
    const wpnWEAPON* held = GetSlotWeapon(slot);
    const int32_t c = std::max(0, held ? params.FindWeapon(held->GetListName()) : 0);
    BRAND_KIND* actors = iaGetActorBrand();
    int32_t b = (c + 1) % n;
    for (; b != c; b = (b + 1) % n) {
        const WPN_TYPE_DESC& kind = params.weapons[size_t(b)];
        if (kind.slotActive == slotName && actors && actors->FindDesc(kind.className.CStr()))
            break;
    }
    ReplaceSlotWeapon(b, slotName);
}

void wpnLIST::ReplaceSlotWeapon(int32_t kind, dsSTRID slotName)
{
    const WPN_LIST_PARAMS& params = GetParams();
    if (kind < 0 || size_t(kind) >= params.weapons.size())
        return;
    const int32_t slot = FindSlotIndex(slotName);
    if (GetSlotWeapon(slot))
        ClearSlot(slot);
    CreateWeapon(dsSTRING(params.weapons[size_t(kind)].name.GetStr()), true, false);
}

void wpnLIST::SetInfiniteClips(bool on)
{
    for (const WPN_SLOT& slot : m_slots) {
        wpnWEAPON* weapon = slot.weapon.Get();
        for (int32_t a = 0; weapon && a < weapon->GetAttacks().Count(); ++a) {
            // The shared default clip stays as it is: it never runs out.
            wpnCLIP* clip = weapon->GetClip(a);
            if (clip && clip != wpnDefaultClip())
                clip->unlimited = on || (clip->GetDesc().flags & wpnCLIP_DESC::UNLIMITED) != 0;
        }
    }
}

void wpnLIST::RestockWeapons()
{
    // Each weapon's clips and their reserves fill; the weapons in use are
    // reset and armed.
    for (size_t i = 0; i < m_slots.size(); ++i) {
        wpnWEAPON* weapon = m_slots[i].weapon.Get();
        if (weapon)
            weapon->FillAmmo();
        if (weapon && IsActiveSlot(int32_t(i)))
            ArmWeapon(*weapon, true, true);
    }
    FireAmmoChanged("");
}
