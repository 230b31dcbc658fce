/*
 * Moves ammunition between a clip and the reserve of its type. Bind sets the description and
 * copies its capacity and unlimited flag, then SetReserveStorage attaches the storage; from there
 * each operation looks the reserve up afresh through GetReserve. Rounds go from reserve to clip in
 * Reload, and from an overfull clip back to the reserve in AddToClip.
 */
#include "engine/attack/wpn_clip.h"

#include <algorithm>

#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_section.h"

namespace {

dsSTRID DefaultAmmoType()
{
    static const dsSTRID id("ammo_default");
    return id;
}

// Stands in for a missing description, so m_desc is never null and can be read without a test.
const wpnCLIP_DESC* EmptyDesc()
{
    static const dsREF_PTR<wpnCLIP_DESC> desc(new wpnCLIP_DESC());
    return desc.Get();
}

}   // namespace

void wpnCLIP_DESC::ReadParams(const psSECTION& section)
{
    if (section.IsNull())
        return;
    int value = 0;
    if (section.GetBool("isNoClip", value))
        flags = value ? (flags | NO_CLIP) : (flags & ~NO_CLIP);
    if (section.GetBool("isUnlimitedAmmo", value))
        flags = value ? (flags | UNLIMITED) : (flags & ~UNLIMITED);
    section.GetFloat("ammoClipMax", capacity);
    // Both limits derive from the capacity just read, so the order matters: 30 gives 15 and 30.
    // Unlike the other keys, a missing one here replaces the earlier value.
    thrownMin = section.GetFloatDef("ammoThrowMin", 0.5f * capacity);
    thrownMax = section.GetFloatDef("ammoThrowMax", 1.0f * capacity);
    dsSTRING type;
    if (section.GetString("ammoType", type) && !type.IsEmpty())
        ammoType = dsSTRID(type.CStr());
}

wpnCLIP::wpnCLIP() : m_desc(EmptyDesc()) {}

void wpnCLIP::Bind(const wpnCLIP_DESC* desc)
{
    m_desc = desc ? desc : EmptyDesc();
    capacity = m_desc->capacity;
    unlimited = (m_desc->flags & wpnCLIP_DESC::UNLIMITED) != 0;
}

void wpnCLIP::SetReserveStorage(wpnAMMO_STORAGE* storage)
{
    // Judged by the description bound now, so Bind has to come first.
    m_storage = m_desc->ammoType == DefaultAmmoType() ? nullptr : storage;
}

wpnAMMO_RESERVE* wpnCLIP::GetReserve() const { return m_storage ? m_storage->FindEntry(m_desc->ammoType) : nullptr; }

float wpnCLIP::GetReserveAmount() const
{
    // Tested before the no-clip flag, so the default clip, which has both, reports the unlimited
    // amount.
    if (unlimited)
        return UNLIMITED_RESERVE;
    if (IsNoClip())
        return 0.0f;
    const wpnAMMO_RESERVE* reserve = GetReserve();
    return reserve ? reserve->amount : 0.0f;
}

bool wpnCLIP::IsOutOfAmmo() const { return !unlimited && ammo <= 0.0f; }

bool wpnCLIP::CannotReload() const { return IsNoClip() || GetReserveAmount() == 0.0f || ammo == capacity; }

void wpnCLIP::Reload()
{
    // Counts each call, even one that moves no rounds.
    ++m_reloads;
    if (unlimited) {
        ammo = capacity;
        return;
    }
    if (IsNoClip())
        return;
    if (wpnAMMO_RESERVE* reserve = GetReserve()) {
        // With capacity 30, 12 in the clip and 10 in reserve, 10 are taken, leaving 22 and 0.
        const float take = std::min(reserve->amount, capacity - ammo);
        ammo += take;
        if (take >= 0.0f && take <= reserve->amount)
            reserve->amount -= take;
        return;
    }
    ammo = capacity;
}

void wpnCLIP::InitAmount()
{
    const wpnAMMO_RESERVE* reserve = GetReserve();
    if (!reserve)
        return;
    const float initial = reserve->desc ? reserve->desc->ammoInitialClip : -1.0f;
    // A set amount, 0 included, is given without drawing on the reserve; only the reload takes
    // from it.
    if (initial >= 0.0f)
        ammo = std::min(initial, capacity);
    else
        Reload();
}

bool wpnCLIP::Charge(float cost)
{
    // An empty clip at exactly 0 still accepts the charge; callers wanting to know whether rounds
    // remain must ask IsOutOfAmmo.
    if (ammo < 0.0f)
        return false;
    if (cost < 0.0f || cost > capacity)
        ammo = 0.0f;
    else
        ammo = std::max(ammo - cost, 0.0f);
    return true;
}

void wpnCLIP::SetAmount(float amount)
{
    if (amount < 0.0f)
        return;
    if (amount > capacity) {
        const float room = capacity - ammo;
        ammo = capacity;
        if (wpnAMMO_RESERVE* reserve = GetReserve()) {
            const float most = reserve->desc ? reserve->desc->ammoMax : reserve->amount;
            reserve->amount = std::min(most, reserve->amount + amount - room);
        }
        return;
    }
    ammo = amount;
}

float wpnCLIP::AddToClip(float amount)
{
    // With capacity 30, 25 in the clip and 12 added, 5 fit and 7 go on; a reserve at 85 of 90
    // takes 5 of them, and 2 are returned.
    const float room = capacity - ammo;
    ammo = std::min(capacity, ammo + amount);
    const float over = amount - room;
    return over > 0.0f ? AddToReserve(over) : 0.0f;
}

float wpnCLIP::AddToReserve(float amount)
{
    wpnAMMO_RESERVE* reserve = GetReserve();
    if (!reserve)
        return amount;
    const float most = reserve->desc ? reserve->desc->ammoMax : reserve->amount + amount;
    const float before = reserve->amount;
    reserve->amount = std::min(most, reserve->amount + amount);
    return amount - (reserve->amount - before);
}

void wpnCLIP::TakeFromReserve(float amount)
{
    wpnAMMO_RESERVE* reserve = GetReserve();
    // All or nothing: asking for 12 from a reserve of 10 takes none.
    if (reserve && amount >= 0.0f && amount <= reserve->amount)
        reserve->amount -= amount;
}

float wpnCLIP::GetThrownAmount() const { return m3dGlobalRand().NextFloatRange(m_desc->thrownMin, m_desc->thrownMax); }

// Capacity 30 with 12 left gives 0.6. A clip above its capacity gives a negative value, so callers
// needing 0 to 1 must clamp.
float wpnCLIP::GetSpentFraction() const { return capacity != 0.0f ? (capacity - ammo) / capacity : 0.0f; }

wpnCLIP* wpnDefaultClip()
{
    // One instance serves all its users, so a change to its public fields is seen by each of them.
    // Its capacity is 0, yet the unlimited flag keeps it from being out of ammunition.
    static const dsREF_PTR<wpnCLIP> clip = [] {
        dsREF_PTR<wpnCLIP_DESC> desc(new wpnCLIP_DESC());
        desc->flags = wpnCLIP_DESC::NO_CLIP | wpnCLIP_DESC::UNLIMITED;
        desc->ammoType = DefaultAmmoType();
        dsREF_PTR<wpnCLIP> made(new wpnCLIP());
        made->Bind(desc.Get());
        return made;
    }();
    return clip.Get();
}
