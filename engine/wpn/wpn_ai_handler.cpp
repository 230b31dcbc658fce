/*
 * Keeps an AI unit's view of its weapons in step with its weapon list and passes shoot requests to
 * the unit's strikes. Init subscribes to the list, whose events come back through plain functions
 * to OnDeleted and OnActivated; these change the held weapons and the attack table, then recompute
 * the usable bits. Attacks name their weapon by its index in the weapon vector, so every removal
 * renumbers them. The list holds a raw pointer to the handler, so Term must unsubscribe before the
 * handler dies.
 */
#include "engine/wpn/wpn_ai_handler.h"

#include "engine/actor/ent_instance_of.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_shoot_choice.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_wpn_usable.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/obj/obj_instance.h"
#include "engine/wpn/wpn_ai_runtime.h"
#include "engine/wpn/wpn_list.h"

namespace {

// Each of the three event ids is looked up once, on first use, and kept.
const dsSTRID& DeletedId()
{
    static const dsSTRID id = wpnListEventId("wpn_deleted");
    return id;
}
const dsSTRID& ActivateId()
{
    static const dsSTRID id = wpnListEventId("wpn_activate");
    return id;
}
const dsSTRID& DeactivateId()
{
    static const dsSTRID id = wpnListEventId("wpn_deactivate");
    return id;
}

// An event without data yields a null weapon, which both OnDeleted and OnActivated tolerate.
wpnWEAPON* WeaponOfEvent(void* data) { return data ? static_cast<WPN_EVENT_ARG*>(data)->weapon : nullptr; }

// The context is the pointer Init gave to Subscribe, so it must be an aiWEAPON_HANDLER* there for
// this cast to hold.
void OnDeletedEvent(void* context, void* data)
{
    static_cast<aiWEAPON_HANDLER*>(context)->OnDeleted(WeaponOfEvent(data));
}
void OnActivateEvent(void* context, void* data)
{
    static_cast<aiWEAPON_HANDLER*>(context)->OnActivated(WeaponOfEvent(data), true);
}
void OnDeactivateEvent(void* context, void* data)
{
    static_cast<aiWEAPON_HANDLER*>(context)->OnActivated(WeaponOfEvent(data), false);
}

dsSHARED_PTR<wpnUSER_BASE> MakeHandler(aiUNIT& unit) { return dsSHARED_PTR<wpnUSER_BASE>(new aiWEAPON_HANDLER(&unit)); }

}   // namespace

// Ends the subscription, so the list keeps no pointer to a destroyed handler.
aiWEAPON_HANDLER::~aiWEAPON_HANDLER() { Term(); }

void aiWEAPON_HANDLER::Init()
{
    // Clearing first makes a second Init start afresh, without double subscriptions or attacks
    // left from the former list.
    Term();
    propBASE* root = m_unit ? m_unit->GetContainer() : nullptr;
    wpnLIST_BASE* list = root ? dynamic_cast<wpnLIST_BASE*>(propFindWpnListBase(root)) : nullptr;
    if (!list)
        return;
    // The reference is weak because the list may go before the handler; Term then finds null and
    // has nothing to unsubscribe from.
    m_list = dsWEAK_REF<wpnLIST_BASE>(list);
    list->Subscribe(DeletedId(), &OnDeletedEvent, this);
    list->Subscribe(ActivateId(), &OnActivateEvent, this);
    list->Subscribe(DeactivateId(), &OnDeactivateEvent, this);
    // The weapons the list made before: held, active in the current slot
    // (a worn one in any slot).
    for (int32_t slot = 0; slot < int32_t(list->GetSlots().size()); ++slot)
        if (wpnWEAPON* weapon = list->GetSlotWeapon(slot)) {
            // Registering comes first because SetActive needs the weapon's index. With weapons in
            // slots 0 and 1 and slot 1 current, the second becomes active and the first only if it
            // is worn.
            RegisterWeapon(weapon);
            SetActive(FindWeapon(weapon), weapon == list->GetCurrentWeapon() || wpnAiIsWorn(*weapon));
        }
    // Both refreshes run after the loop, when the active flags and the attack table are complete.
    RefreshUsable();
    RefreshUniformMode();
    StartUse();
}

void aiWEAPON_HANDLER::Term()
{
    if (wpnLIST_BASE* list = m_list.Get())
        list->Unsubscribe(this);
    m_list = dsWEAK_REF<wpnLIST_BASE>();
    m_chosen = dsWEAK_REF<wpnWEAPON>();
    m_weapons.clear();
    for (ATTACK& attack : m_attacks)
        attack.Reset();
    m_attackCount = 0;
}

void aiWEAPON_HANDLER::Describe(dsSTRING& out) const
{
    const size_t held = m_weapons.size();
    out += dsStrFormat("ai weapon handler, %d weapon%s held", int(held), held == 1 ? "" : "s");
}

int32_t aiWEAPON_HANDLER::FindWeapon(const wpnWEAPON* weapon) const
{
    // Without this test a null weapon would match an entry whose weapon no longer exists, since
    // that entry's reference is null too.
    if (!weapon)
        return -1;
    for (size_t i = 0; i < m_weapons.size(); ++i)
        if (m_weapons[i].weapon.Get() == weapon)
            return int32_t(i);
    return -1;
}

// New attacks start without the usable bit and a new entry starts inactive, so a caller has to set
// the active flag and then run RefreshUsable, as Init, ChooseWeapon and OnActivated do.
bool aiWEAPON_HANDLER::RegisterWeapon(wpnWEAPON* weapon)
{
    if (!weapon || FindWeapon(weapon) >= 0)
        return false;
    // The weapon's mode is how its usage description checks the aim; an
    // attack's is that of the first strike drawing on it (4, the weapon's,
    // when none does or the strike leaves it to the weapon).
    const aiWPN_USABLE_DESC* usage = wpnAiUsageOf(*weapon);
    ENTRY entry;
    entry.weapon = dsWEAK_REF<wpnWEAPON>(weapon);
    entry.runtime = std::make_shared<wpnAI_RUNTIME>(weapon, m_unit);
    entry.mode = usage ? usage->typeIsAimedCheck : 1;
    m_weapons.push_back(entry);
    // Held again after a removal, the unit's entry is switched back on.
    if (m_unit) {
        m_unit->GetWeaponUser().WeaponAdded(weapon->GetOwner());
        m_unit->GetWeaponUser().WeaponEnabled(weapon->GetOwner());
    }
    const int32_t index = int32_t(m_weapons.size()) - 1;
    const wpnATTACK_LIST& attacks = weapon->GetAttacks();
    // A full table stores no further attack.
    for (int32_t i = 0; i < attacks.Count() && m_attackCount < MAX_ATTACKS; ++i) {
        // With 48 records taken and a weapon of five attacks, the first two are stored and the
        // other three left out; the weapon itself is held all the same.
        ATTACK& record = m_attacks[m_attackCount++];
        record.Reset();
        record.weapon = index;
        // Points at an attack the weapon's own list supplies. It is borrowed, so the record is
        // dropped together with the weapon's entry.
        record.attack = attacks.GetAttack(i);
        record.mode = AttackMode(usage, i);
    }
    RefreshAiming();
    return true;
}

void aiWEAPON_HANDLER::RemoveWeaponAt(int32_t index)
{
    if (index < 0 || index >= int32_t(m_weapons.size()))
        return;
    // Closes the gaps in place. For attacks of weapons 0, 1, 1, 2, removing weapon 1 leaves
    // records for 0 and 1, the last renumbered from 2; the two records behind them are reset and
    // the count becomes 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_attackCount; ++i) {
        if (m_attacks[i].weapon == index)
            continue;
        ATTACK moved = m_attacks[i];
        if (moved.weapon > index)
            --moved.weapon;
        // The write position never passes the read position, so no record is overwritten before it
        // has been read.
        m_attacks[kept++] = moved;
    }
    for (int32_t i = kept; i < m_attackCount; ++i)
        m_attacks[i].Reset();
    m_attackCount = kept;
    // Read before the entry is erased, because the unit still has to be told about this weapon. It
    // is null when the weapon is already destroyed, and the unit is then not told.
    wpnWEAPON* weapon = m_weapons[size_t(index)].weapon.Get();
    if (weapon == m_chosen.Get())
        m_chosen = dsWEAK_REF<wpnWEAPON>();
    // The unit's strikes keep their weapon numbers: its entry stays, off.
    if (m_unit && weapon)
        m_unit->GetWeaponUser().WeaponDisabled(weapon->GetOwner());
    // Shifts the later weapons down by one, which the renumbering above has already allowed for;
    // the two steps must stay together.
    m_weapons.erase(m_weapons.begin() + index);
    RefreshAiming();
}

int32_t aiWEAPON_HANDLER::AttackMode(const aiWPN_USABLE_DESC* usage, int32_t attack)
{
    // Several strikes may draw on the same attack; the first in the usage's order decides.
    if (usage)
        for (const aiSTRIKE_DESC& strike : usage->GetStrikes())
            if (strike.attackIndex == attack)
                return strike.typeIsAimedCheck;
    return 4;
}

void aiWEAPON_HANDLER::RefreshAiming()
{
    if (m_unit)
        m_unit->GetWeaponUser().RefreshAimPoints();
}

float aiWEAPON_HANDLER::AimValue() const
{
    if (!m_unit)
        return 888.0f;
    const aiWEAPON_USER& user = m_unit->GetWeaponUser();
    const int32_t slot = user.GetCurrentSlot();
    return slot >= 0 && slot < user.GetSlots().Count() ? user.GetSlots()[slot].aimThreshold : 888.0f;
}

bool aiWEAPON_HANDLER::AttackRange(int index, const m3dV& point, float* out) const
{
    if (!m_unit || !out)
        return false;
    // A null weapon covers an index out of range as well as a weapon that is gone, so the vector
    // is indexed only when the index is known to be valid.
    const wpnWEAPON* weapon = WeaponObjectAt(index);
    const int32_t mode = weapon ? m_weapons[size_t(index)].mode : 1;
    // Starts as the unit's place and is replaced by the weapon's translation row only in modes 0
    // and 3. With the weapon at (1, 0, 0) and the point at (4, 4, 0), the result is 5.
    m3dV from = m_unit->GetPosition();
    if (mode == 0 || mode == 3)
        if (objINSTANCE* instance = weapon ? entInstanceOf(weapon->GetOwner()) : nullptr) {
            m3dMATR matrix;
            instance->GetMatrix(matrix);
            from = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
        }
    *out = (point - from).Length();
    return true;
}

dsSTRID aiWEAPON_HANDLER::CurrentAttackName() const
{
    return m_unit ? m_unit->GetWeaponUser().CurrentStrikeName() : dsSTRID();
}

bool aiWEAPON_HANDLER::AcceptsShoot(const aiSHOOT_REQUEST& request) const
{
    return m_unit && aiShootHasStrike(*m_unit, request);
}

bool aiWEAPON_HANDLER::TakeShoot(const aiSHOOT_REQUEST& request)
{
    // The start test comes first, so no strike is chosen while one is running. AcceptsShoot makes
    // no such test, so a request it accepts can still be refused here.
    return m_unit && MayStartShot() && aiShootStartStrike(*m_unit, request);
}

bool aiWEAPON_HANDLER::MayStartShot() const { return m_unit && m_unit->GetWeaponUser().CanStartStrike(); }

bool aiWEAPON_HANDLER::IsBusy() const { return m_unit && m_unit->GetWeaponUser().GetCurrentSlot() >= 0; }

void aiWEAPON_HANDLER::StartUse()
{
    if (!m_unit)
        return;
    aiWEAPON_USER& user = m_unit->GetWeaponUser();
    user.SetEnabled(true);
    user.SetUserEnable(true);
}

void aiWEAPON_HANDLER::StopUse()
{
    if (!m_unit)
        return;
    aiWEAPON_USER& user = m_unit->GetWeaponUser();
    // A running strike is ended before the weapon user is switched off; then the two switches of
    // StartUse are undone in reverse order.
    if (user.GetCurrentSlot() >= 0)
        user.EndStrike(true);
    user.SetUserEnable(false);
    user.SetEnabled(false);
}

// Nothing calls this from within SetActive or RegisterWeapon; whoever changes an active or enabled
// flag must call it afterwards, or the bits stay as they were.
void aiWEAPON_HANDLER::RefreshUsable()
{
    for (int32_t i = 0; i < m_attackCount; ++i) {
        ATTACK& attack = m_attacks[i];
        const ENTRY* entry = attack.weapon >= 0 && attack.weapon < int32_t(m_weapons.size())
                                 ? &m_weapons[size_t(attack.weapon)]
                                 : nullptr;
        const bool usable = entry && entry->weapon.Get() && entry->active && entry->enabled;
        // Sets or clears just this one bit and leaves the attack's other flags alone.
        attack.flags = usable ? attack.flags | wpnAI_ATTACK_USABLE : attack.flags & ~wpnAI_ATTACK_USABLE;
    }
}

void aiWEAPON_HANDLER::RefreshUniformMode()
{
    for (size_t w = 0; w < m_weapons.size(); ++w) {
        ENTRY& entry = m_weapons[w];
        // A weapon without attacks stays uniform. For a weapon of mode 1, attacks of modes 4 and 1
        // are uniform because 4 counts as 1, while an attack of mode 3 is not.
        bool uniform = true;
        for (int32_t i = 0; i < m_attackCount; ++i)
            if (m_attacks[i].weapon == int32_t(w)) {
                const int32_t mode = m_attacks[i].mode == 4 ? entry.mode : m_attacks[i].mode;
                uniform = uniform && mode == entry.mode;
            }
        entry.uniformMode = uniform;
    }
}

wpnWEAPON* aiWEAPON_HANDLER::WeaponObjectAt(int32_t index) const
{
    return index >= 0 && index < int32_t(m_weapons.size()) ? m_weapons[size_t(index)].weapon.Get() : nullptr;
}

wpnWEAPON* aiWEAPON_HANDLER::AttackWeapon(const ATTACK& attack) const
{
    return attack.weapon < 0 || !attack.attack ? nullptr : WeaponObjectAt(attack.weapon);
}

// An index of -1, as FindWeapon gives for a weapon not held, is ignored, so callers pass its
// result on unchecked.
void aiWEAPON_HANDLER::SetActive(int32_t index, bool active)
{
    if (index < 0 || index >= int32_t(m_weapons.size()))
        return;
    ENTRY& entry = m_weapons[size_t(index)];
    entry.active = active;
    // The unit's strikes use the weapon while it is active.
    wpnWEAPON* weapon = entry.weapon.Get();
    if (m_unit && weapon) {
        if (active)
            m_unit->GetWeaponUser().WeaponEnabled(weapon->GetOwner());
        else
            m_unit->GetWeaponUser().WeaponDisabled(weapon->GetOwner());
    }
}

bool aiWEAPON_HANDLER::ChooseWeapon(iaIACTOR* object)
{
    if (!object)
        return false;
    wpnWEAPON* weapon = wpnFindWeapon(object);
    // While the chosen weapon lives, another cannot replace it: the call only compares, and
    // DropWeapon has to come first. Once that weapon is destroyed the reference is null and a new
    // choice goes through.
    if (m_chosen.Get())
        return weapon && weapon == m_chosen.Get();
    if (!weapon)
        return false;
    // A weapon held already (the list's events registered it) stays held.
    m_chosen = dsWEAK_REF<wpnWEAPON>(weapon);
    // A false result here only means the weapon is held already, so it is not checked; either way
    // FindWeapon finds it next.
    RegisterWeapon(weapon);
    SetActive(FindWeapon(weapon), true);
    // Choosing the second of three held weapons leaves enabled as false, true, false, which
    // RefreshUsable then carries into the attacks.
    for (ENTRY& entry : m_weapons)
        entry.enabled = entry.weapon.Get() == weapon;
    RefreshUsable();
    RefreshAiming();
    return true;
}

void aiWEAPON_HANDLER::DropWeapon(iaIACTOR* object)
{
    wpnWEAPON* weapon = object ? wpnFindWeapon(object) : nullptr;
    if (!weapon)
        return;
    m_chosen = dsWEAK_REF<wpnWEAPON>();
    // For a weapon not held this is -1 and the next two calls do nothing, yet the remaining
    // weapons are still enabled again.
    const int32_t index = FindWeapon(weapon);
    // Must precede the removal, after which the index would name the next weapon or none.
    SetActive(index, false);
    RemoveWeaponAt(index);
    for (ENTRY& entry : m_weapons)
        entry.enabled = true;
    RefreshUsable();
    RefreshAiming();
}

void aiWEAPON_HANDLER::OnDeleted(wpnWEAPON* weapon)
{
    // The weapon is removed first so that the refresh sees the renumbered attacks.
    RemoveWeaponAt(FindWeapon(weapon));
    RefreshUsable();
}

void aiWEAPON_HANDLER::OnActivated(wpnWEAPON* weapon, bool active)
{
    if (!weapon)
        return;
    // Does nothing for a weapon already held. A "wpn_deactivate" for an unknown weapon registers
    // it too, inactive unless it is worn.
    RegisterWeapon(weapon);
    if (m_unit)
        wpnTakeLateWeaponStrikes(*m_unit, *weapon);
    // A worn weapon stays in use when the list puts it away.
    SetActive(FindWeapon(weapon), active || wpnAiIsWorn(*weapon));
    RefreshUsable();
    RefreshUniformMode();
}

bool wpnAiIsWorn(const wpnWEAPON& weapon)
{
    // A weapon without an AI usage description counts as not worn, so its active flag follows the
    // list.
    const aiWPN_USABLE_DESC* usage = wpnAiUsageOf(weapon);
    return usage && !usage->needInHandsToShoot;
}

void wpnRegisterAiWeaponHandler()
{
    // Only the weapon-user hook is filled in here; MakeHandler is a plain function without state,
    // so its address stays valid for later units.
    aiOBJECT_SERVICES services;
    services.makeWeaponUser = &MakeHandler;
    aiSetObjectServices(services);
}
