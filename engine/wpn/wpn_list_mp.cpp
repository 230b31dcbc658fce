// The weapon-list replica of other machines.
#include <algorithm>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_instance.h"
#include "engine/wpn/wpn_list.h"
#include "engine/wpn/wpn_list_msg.h"

namespace {

// The instance data a moved weapon marks out of date.
constexpr uint32_t kReplicaMatrixBit = 0x800;

// Gives null for a null weapon and for one whose owner is not an entENTITY, so callers test the
// result before using it.
entENTITY* ReplicaEntityOf(const wpnWEAPON* weapon)
{
    return weapon ? dynamic_cast<entENTITY*>(weapon->GetOwner()) : nullptr;
}

}   // namespace

wpnLIST_MP::wpnLIST_MP() = default;

wpnLIST_MP::~wpnLIST_MP() = default;

void wpnLIST_MP::Term()
{
    // The property's script object goes first (when its description made
    // one), then the weapon of every slot, in slot order.
    wpnLIST_BASE::Term();
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (wpnWEAPON* weapon = m_slots[i].weapon.Get())
            RemoveReplicaWeapon(weapon);
}

void wpnLIST_MP::ReadState(ds::BIT_STREAM& stream) { ReadReplicaCreationRecord(stream); }

bool wpnLIST_MP::ReadReplicaCreationRecord(ds::BIT_STREAM& stream)
{
    WPN_CREATION_RECORD record;
    // Both tables are emptied before the read, so a record that fails leaves the replica with no
    // slots.
    m_slots.clear();
    m_active.clear();
    if (!wpnReadCreationRecord(stream, record))
        return false;
    for (const WPN_CREATION_RECORD::SLOT_INFO& info : record.slotTable) {
        m_slots.push_back(WPN_SLOT{info.name, {}});
        m_active.push_back(info.isActive ? 1 : 0);
    }
    // k is both the record's entry and the slot number. The reader refuses more entries than the
    // slot table has, so k is in range for PlaceSlotWeapon. When no weapon could be created, the
    // slot just stays empty.
    for (size_t k = 0; k < record.slots.size(); ++k) {
        const WPN_CREATION_SLOT& slot = record.slots[k];
        if (!slot.hasWeapon)
            continue;
        wpnWEAPON* weapon = CreateWeaponFromRecord(slot.weapon.className, slot.weapon.weaponId);
        PlaceSlotWeapon(int32_t(k), weapon, slot.nodeName);
    }
    return true;
}

wpnWEAPON* wpnLIST_MP::FindWeaponById(int32_t id)
{
    for (dsWEAK_REF<wpnWEAPON>& entry : m_weapons)
        if (wpnWEAPON* weapon = entry.Get(); weapon && weapon->GetWeaponId() == id)
            return weapon;
    return nullptr;
}

bool wpnLIST_MP::IsActiveSlot(int32_t slot) const
{
    // m_active runs parallel to m_slots. A slot outside it counts as inactive: with 3 slots, both
    // -1 and 3 give false.
    return slot >= 0 && size_t(slot) < m_active.size() && m_active[size_t(slot)] != 0;
}

wpnWEAPON* wpnLIST_MP::CreateWeaponFromRecord(const dsSTRING& className, int32_t id)
{
    wpnWEAPON* weapon = wpnCreateWeaponFromRecord(*this, className, id);
    if (weapon)
        m_weapons.emplace_back().Set(weapon);
    return weapon;
}

// Takes the weapon out of the replica's own tables first, so listeners to "wpn_deleted" no longer
// find it in its slot or by its id, and then tells the weapon and its entity.
void wpnLIST_MP::RemoveReplicaWeapon(wpnWEAPON* weapon)
{
    if (!weapon)
        return;
    for (WPN_SLOT& slot : m_slots)
        if (slot.weapon.Get() == weapon) {
            slot.weapon.Release();
            break;
        }
    for (dsWEAK_REF<wpnWEAPON>& entry : m_weapons)
        if (entry.Get() == weapon) {
            entry.Release();
            break;
        }
    const int32_t id = weapon->GetWeaponId();
    // A weapon with id -1 has no interface slot to remove; without the test the cast would turn it
    // into 4294967295.
    if (propSYNCABLE_ENTITY* identity = mpFindSyncableEntity(GetOwner()); identity && id >= 0)
        mpRemoveInterfaceSlot(*identity, uint32_t(id));
    WPN_EVENT_ARG arg{weapon, false};
    Fire(wpnListEventId("wpn_deleted"), &arg);
    weapon->Notify(wpnGetClearUserId(), nullptr);
    // A weapon owned by the list's own owner queues no termination, or removing the weapon would
    // end its holder too.
    if (entENTITY* entity = ReplicaEntityOf(weapon); entity && entity != GetOwner())
        iaMANAGER::Get().QueueMessage(entity, iaMSG_TERM, GetOwner());
}

void wpnLIST_MP::PlaceSlotWeapon(int32_t slot, wpnWEAPON* weapon, const dsSTRING& nodeName)
{
    if (slot < 0 || size_t(slot) >= m_slots.size())
        return;
    // A null weapon empties the slot and stops here: no follow link is set and no event fires.
    m_slots[size_t(slot)].weapon.Set(weapon);
    if (!weapon)
        return;
    entENTITY* entity = ReplicaEntityOf(weapon);
    entENTITY* owner = dynamic_cast<entENTITY*>(GetOwner());
    if (entity && entity != owner) {
        entity->GetFollowLink().FollowEntityNode(owner, nodeName.CStr());
        if (entity->GetInstance())
            entity->GetInstance()->SetDirty(kReplicaMatrixBit);
    }
    const bool active = IsActiveSlot(slot);
    ArmWeapon(*weapon, active, false);
    WPN_EVENT_ARG arg{weapon, false};
    Fire(wpnListEventId(active ? "wpn_activate" : "wpn_deactivate"), &arg);
}
