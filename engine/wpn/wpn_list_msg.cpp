/*
 * Carries weapon-list changes between machines. A send function writes a record into a bit stream
 * and passes it to the sync interface with a mask of the other clients; on the receiving side a
 * handler finds the list the payload names, reads the record and calls the matching operation on
 * that list. Dropped items take a separate path as a network event, and a whole list is described
 * by a creation record. Each Read must take fields in the order and under the keys its Write used,
 * and the interfaces must be registered before the item handler can be added.
 */
#include "engine/wpn/wpn_list_msg.h"

#include <algorithm>

#include <cmath>

#include "engine/actor/ent_entity.h"
#include "engine/actor/prop_find.h"
#include "engine/ds/ds_record_type.h"
#include "engine/mp/mp_dispatcher.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_net_event.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_position_range.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/obj/obj_scene.h"
#include "engine/wpn/wpn_list.h"

namespace {

// Size of the stream each send function writes its record into. A record that does not fit
// overflows the stream and is not sent.
constexpr uint32_t kRecordBytes = 1024;
// A creation record claims at most this many slots (each takes at least
// one bit, so a short stream cannot claim more than it holds either).
constexpr int32_t kMaxCreationSlots = 256;

// The tag comes from this source file's name and becomes part of the field keys, so renaming the
// file can change them. The string is static because callers get a pointer into it.
const char* SourceTag()
{
    static const dsSTRING tag = dsStrFromSourceFile(__FILE__);
    return tag.CStr();
}

dsSTRID Key(const char* field) { return mp::PackerKey(field, SourceTag()); }

// This and the key functions below build their key on the first call and keep it, so a key is
// ready whenever it is asked for, even during static initialisation.
const dsSTRID& SwitchSlotKey()
{
    static const dsSTRID key = Key("MP_SWITCH_WEAPON_DATA__SLOT");
    return key;
}
const dsSTRID& SwitchSlotIdKey()
{
    static const dsSTRID key = Key("MP_SWITCH_WEAPON_DATA::slotId");
    return key;
}
const dsSTRID& SwitchObjNameKey()
{
    static const dsSTRID key = Key("MP_SWITCH_WEAPON_DATA::slotObjName");
    return key;
}
const dsSTRID& CreateClassKey()
{
    static const dsSTRID key = Key("MP_CREATE_WEAPON_DATA::className");
    return key;
}
const dsSTRID& ItemKey()
{
    static const dsSTRID key = Key("MP_CREATE_WEAPON_ITEM_DATA");
    return key;
}
const dsSTRID& ItemClassKey()
{
    static const dsSTRID key = Key("MP_CREATE_WEAPON_ITEM_DATA::className");
    return key;
}
const dsSTRID& ItemAmmoKey()
{
    static const dsSTRID key = Key("MP_CREATE_WEAPON_ITEM_DATA::ammoValue");
    return key;
}
const dsSTRID& SlotsCountKey()
{
    static const dsSTRID key = Key("wpnSlotsInfoCount");
    return key;
}
const dsSTRID& SlotsNameKey()
{
    static const dsSTRID key = Key("wpnSlotsInfoName");
    return key;
}

const dsSTRID& ItemEventId() { return wpnItemEventId(); }

// The box item positions are quantised in: the level's bounds, widened.
m3dBOX WorldBox()
{
    // Worked out anew on each call, so it follows the current scene. Writer and reader must get
    // the same box, since a quantised position means something only relative to it.
    const objSCENE* scene = objGetScene();
    return mpPositionRange(scene ? scene->GetBounds() : nullptr);
}

wpnLIST_BASE* ListTarget(mpSYNC_INTERFACE& iface, const mpPAYLOAD& payload)
{
    // FindTarget hands back a wpnLIST_BASE pointer as void*, so casting to exactly that type is
    // valid. Null stays null, and the handlers test for it.
    return static_cast<wpnLIST_BASE*>(iface.FindTarget(payload));
}

// Reads the whole record, or nothing.
template <class RECORD>
bool ReadRecord(const mpPAYLOAD& payload, RECORD& record)
{
    // The overflow test is needed beside Read's own result, so that values taken past the end of
    // the payload are not accepted.
    ds::BIT_STREAM stream(payload.record.Data(), uint32_t(payload.record.Count()));
    return record.Read(stream) && !stream.IsOverflow();
}

// A negative weapon id empties the slot. An id the list does not know also comes out as null and
// empties it, so the create message has to be handled before the switch that places the weapon.
class SWITCH_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        MP_SWITCH_WEAPON_DATA data;
        wpnLIST_BASE* list = ListTarget(iface, payload);
        if (list && ReadRecord(payload, data))
            list->PlaceSlotWeapon(data.slotId, data.weaponId >= 0 ? list->FindWeaponById(data.weaponId) : nullptr,
                                  data.slotObjName);
    }
};

// Only creates the weapon and lists it under its id; a later switch message puts it in a slot.
class CREATE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        MP_CREATE_WEAPON_DATA data;
        wpnLIST_BASE* list = ListTarget(iface, payload);
        if (list && ReadRecord(payload, data))
            list->CreateWeaponFromRecord(data.className, data.weaponId);
    }
};

class REMOVE_HANDLER final : public mpMSG_HANDLER {
public:
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        MP_SWITCH_WEAPON_DATA data;
        wpnLIST_BASE* list = ListTarget(iface, payload);
        if (!list || !ReadRecord(payload, data))
            return;
        // An id that is not found is ignored, so a repeated removal does nothing the second time.
        if (wpnWEAPON* weapon = list->FindWeaponById(data.weaponId))
            list->RemoveReplicaWeapon(weapon);
    }
};

// Serves both the show and the hide message. They carry no record, so only the target list is
// looked up and m_show picks the call.
class SHOW_HANDLER final : public mpMSG_HANDLER {
public:
    explicit SHOW_HANDLER(bool show) : m_show(show) {}
    void Handle(mpSYNC_INTERFACE& iface, int32_t, const mpPAYLOAD& payload, uint32_t) override
    {
        wpnLIST_BASE* list = ListTarget(iface, payload);
        if (!list)
            return;
        if (m_show)
            list->OnShow();
        else
            list->OnHide();
    }

private:
    bool m_show;
};

// The void* objects given to this interface must have been wpnLIST_BASE pointers when converted,
// as wpnSendListMessage passes them; the static_casts below rely on it.
class LIST_INTERFACE final : public mpSYNC_INTERFACE {
public:
    LIST_INTERFACE() : mpSYNC_INTERFACE("wpnLIST_BASE") {}

    uint64_t GetActiveClientMask() override { return mpENTITY_MAP::Get().GetJoinedClientMask(); }
    bool IsClientActive(int32_t client) override { return mpENTITY_MAP::Get().IsClientJoined(client); }
    // An owner with neither an owner reference nor a syncable entity has
    // no context: the message is skipped, and the case logged.
    bool SkipSend(void* object) override
    {
        return mpIsSendHeldReported(static_cast<wpnLIST_BASE*>(object)->GetOwner());
    }
    int PreparePayload(void* object, mpPAYLOAD& payload) override
    {
        return mpPrepareActorPayload(static_cast<wpnLIST_BASE*>(object)->GetOwner(), payload);
    }
    void* FindTarget(const mpPAYLOAD& payload) override
    {
        // The kind mask limits the search to weapon-list properties, and the dynamic_cast gives
        // null when what was found is not a wpnLIST_BASE.
        return dynamic_cast<wpnLIST_BASE*>(mpFindContextTarget(payload, propGetKindMask(propKIND_WPN_LIST_BASE)));
    }
    mpCONTEXT_TYPE GetContextType(int variant) override
    {
        return variant > 0 ? mpCONTEXT_TYPE::EXTENDED : mpCONTEXT_TYPE::UID;
    }
    void RegisterMessages() override
    {
        // The handlers are static because the interface is given their addresses and uses them
        // long after this call returns.
        static SWITCH_HANDLER switchWeapon;
        static CREATE_HANDLER create;
        static REMOVE_HANDLER remove;
        static SHOW_HANDLER show(true);
        static SHOW_HANDLER hide(false);
        RegisterMessage(wpnMSG_SWITCH_WEAPON, 2, &switchWeapon, 2, "MP_SWITCH_WEAPON");
        RegisterMessage(wpnMSG_CREATE_WEAPON, 2, &create, 2, "MP_CREATE_WEAPON");
        RegisterMessage(wpnMSG_REMOVE_WEAPON, 2, &remove, 2, "MP_REMOVE_WEAPON");
        RegisterMessage(wpnMSG_SHOW_WEAPON, 2, &show, 2, "MP_SHOW_WEAPON");
        RegisterMessage(wpnMSG_HIDE_WEAPON, 2, &hide, 2, "MP_HIDE_WEAPON");
    }
};

// The item event on every machine: the item created at the transform,
// thrown by the creator when it is known here.
class ITEM_HANDLER final : public mpNET_EVENT_HANDLER {
public:
    void Handle(int32_t, int32_t, const uint8_t* record, uint32_t size) override
    {
        ds::BIT_STREAM stream(record, size);
        MP_CREATE_WEAPON_ITEM_DATA data;
        if (!data.Read(stream) || stream.IsOverflow())
            return;
        // A creator that is absent on this machine gives null, and the item is created without
        // one.
        const mpSYNC_RECORD* creator = data.creator >= 0 ? mpENTITY_MAP::Get().FindByUid(data.creator) : nullptr;
        wpnCreateWeaponItem(data.transform, data.className, data.ammoValue, creator ? creator->entity : nullptr);
    }
};

// Lives at namespace scope because wpnListenForCreatedItems registers its address.
ITEM_HANDLER gItemHandler;

// Makes the interface known to the ring before any dispatcher registers.
[[maybe_unused]] const mpSYNC_INTERFACE& gListInterfaceAtStart = wpnListInterface();

class ITEM_DATA_TYPE final : public dsRECORD_TYPE<MP_CREATE_WEAPON_ITEM_DATA> {
public:
    const char* GetTypeName() const override { return "MP_CREATE_WEAPON_ITEM_DATA"; }
    void ToText(dsSTRING& out, const void* value) const override
    {
        const MP_CREATE_WEAPON_ITEM_DATA* record = Record(value);
        // Shows the class name and the ammo only: class "rifle" with 30 rounds gives "rifle 30".
        out = dsStrFormat("%s %d", record->className.CStr(), record->ammoValue);
    }
};

dsIMMORTAL<ITEM_DATA_TYPE> gItemDataType;

// Every client but this machine's; 0 while it has no client index in a
// running session.
uint64_t OtherClients()
{
    const mpENTITY_MAP& network = mpENTITY_MAP::Get();
    if (!network.IsSessionRunning() || network.GetLocalClientId() < 0)
        return 0;
    // With local client 2, every bit except that client's is set, including those of clients that
    // have not joined. The interface's active-client methods tell who has.
    return ~mpClientBit(network.GetLocalClientId());
}

bool Finite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}   // namespace

// --- records ---------------------------------------------------------------------------------------

void MP_SWITCH_WEAPON_DATA::Write(ds::BIT_STREAM& stream) const
{
    // The id comes before the structure and stays outside it; Read expects the same layout.
    mpWriteEntityId(stream, weaponId);
    mp::PACKER_REGISTRY::BeginWriteStruct(SwitchSlotKey(), stream);
    mp::PACKER_REGISTRY::Pack(SwitchSlotIdKey(), stream, slotId);
    mp::PACKER_REGISTRY::Pack(SwitchObjNameKey(), stream, slotObjName);
    mp::PACKER_REGISTRY::EndWriteStruct(SwitchSlotKey(), stream);
}

bool MP_SWITCH_WEAPON_DATA::Read(ds::BIT_STREAM& stream)
{
    // The chain stops at the first field that fails, leaving earlier fields already overwritten.
    // After false the record must not be used.
    return mpReadEntityId(stream, weaponId) && mp::PACKER_REGISTRY::BeginReadStruct(SwitchSlotKey(), stream) &&
           mp::PACKER_REGISTRY::Unpack(SwitchSlotIdKey(), stream, slotId) &&
           mp::PACKER_REGISTRY::Unpack(SwitchObjNameKey(), stream, slotObjName) &&
           mp::PACKER_REGISTRY::EndReadStruct(SwitchSlotKey(), stream);
}

void MP_CREATE_WEAPON_DATA::Write(ds::BIT_STREAM& stream) const
{
    mpWriteEntityId(stream, weaponId);
    mp::PACKER_REGISTRY::Pack(CreateClassKey(), stream, className);
}

bool MP_CREATE_WEAPON_DATA::Read(ds::BIT_STREAM& stream)
{
    return mpReadEntityId(stream, weaponId) && mp::PACKER_REGISTRY::Unpack(CreateClassKey(), stream, className);
}

void MP_CREATE_WEAPON_ITEM_DATA::Write(ds::BIT_STREAM& stream) const
{
    mp::PACKER_REGISTRY::BeginWriteStruct(ItemKey(), stream);
    mp::PACKER_REGISTRY::Pack(ItemClassKey(), stream, className);
    mp::PACKER_REGISTRY::Pack(ItemAmmoKey(), stream, ammoValue);
    mp::PACKER_REGISTRY::EndWriteStruct(ItemKey(), stream);
    // Row 3 of the matrix holds the translation. Scale is not written: a transform scaled by 2
    // arrives with the same position and rotation but scale 1.
    const m3dV position{transform.m[3][0], transform.m[3][1], transform.m[3][2]};
    stream.WriteRangedVector(position, WorldBox());
    m3dV angles;
    transform.GetEulerDegUnscaled(angles.x, angles.y, angles.z);
    stream.WriteV3(angles);
    mpWriteEntityId(stream, creator);
}

bool MP_CREATE_WEAPON_ITEM_DATA::Read(ds::BIT_STREAM& stream)
{
    // Position and angles go into locals first, so the transform changes only once everything has
    // been read and checked. The class name and ammo are unpacked straight into the record and may
    // have changed even when this returns false.
    m3dV position;
    m3dV angles;
    if (!mp::PACKER_REGISTRY::BeginReadStruct(ItemKey(), stream) ||
        !mp::PACKER_REGISTRY::Unpack(ItemClassKey(), stream, className) ||
        !mp::PACKER_REGISTRY::Unpack(ItemAmmoKey(), stream, ammoValue) ||
        !mp::PACKER_REGISTRY::EndReadStruct(ItemKey(), stream) || !stream.ReadRangedVector(position, WorldBox()) ||
        !stream.ReadV3(angles) || !mpReadEntityId(stream, creator))
        return false;
    // A peer's angles or position that are not numbers place nothing.
    if (!Finite(position) || !Finite(angles))
        return false;
    transform.SetPosEulerScale(position.x, position.y, position.z, angles.x, angles.y, angles.z, 1.0f, 1.0f, 1.0f);
    return true;
}

const dsDATA_TYPE& wpnGetCreateItemDataType()
{
    // The static initialiser makes the index assignment run once, on the first call, however often
    // the type is asked for.
    static const int index = dsAssignTypeIndex(gItemDataType.object);
    (void)index;
    return gItemDataType.object;
}

// --- sending ----------------------------------------------------------------------------------------

mpSYNC_INTERFACE& wpnListInterface()
{
    // Built on the first call, so code running during static initialisation, such as
    // gListInterfaceAtStart above, gets a finished object whatever the order of the source files.
    static LIST_INTERFACE iface;
    return iface;
}

void wpnSendListMessage(wpnLIST_BASE& list, int32_t index, const void* record, uint32_t size)
{
    const uint64_t mask = OtherClients();
    if (mask == 0)
        return;
    mpSendInterfaceRecord(mask, mpTARGET{wpnListInterface().GetId(), &list}, index, record, size);
}

// Switch and remove share this record layout, so the caller picks the message:
// wpnMSG_SWITCH_WEAPON or wpnMSG_REMOVE_WEAPON.
void wpnSendSwitchWeapon(wpnLIST_BASE& list, int32_t message, const MP_SWITCH_WEAPON_DATA& data)
{
    ds::BIT_STREAM stream(kRecordBytes);
    data.Write(stream);
    if (!stream.IsOverflow())
        wpnSendListMessage(list, message, stream.GetData(), stream.GetByteSize());
}

void wpnSendCreateWeapon(wpnLIST_BASE& list, const MP_CREATE_WEAPON_DATA& data)
{
    ds::BIT_STREAM stream(kRecordBytes);
    data.Write(stream);
    if (!stream.IsOverflow())
        wpnSendListMessage(list, wpnMSG_CREATE_WEAPON, stream.GetData(), stream.GetByteSize());
}

bool wpnSendCreateWeaponItem(const MP_CREATE_WEAPON_ITEM_DATA& data)
{
    ds::BIT_STREAM stream(kRecordBytes);
    data.Write(stream);
    // False here means the record did not fit and nothing was issued. The event does not go
    // through the OtherClients mask, unlike the list messages.
    if (stream.IsOverflow())
        return false;
    return mpSendNetEvent(wpnListInterface().GetId(), data.creator, ItemEventId(), stream.GetData(),
                          stream.GetByteSize());
}

// --- the creation record -------------------------------------------------------------------------

void wpnWriteCreationRecord(const wpnLIST& list, ds::BIT_STREAM& stream)
{
    // Two counted tables follow each other: the slot descriptions from the parameters, then the
    // live slots with their weapons. The reader refuses a second count larger than the first.
    const WPN_LIST_PARAMS& params = list.GetParams();
    mp::PACKER_REGISTRY::Pack(SlotsCountKey(), stream, int32_t(params.slots.size()));
    for (const WPN_SLOT_DESC& slot : params.slots) {
        mp::PACKER_REGISTRY::PackStrId(SlotsNameKey(), stream, slot.name);
        mp::PACKER_REGISTRY::PackBool(stream, slot.isActive);
    }
    const std::vector<WPN_SLOT>& slots = list.GetSlots();
    mp::PACKER_REGISTRY::Pack(SlotsCountKey(), stream, int32_t(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) {
        const wpnWEAPON* weapon = slots[i].weapon.Get();
        mp::PACKER_REGISTRY::PackBool(stream, weapon != nullptr);
        // An empty slot writes just its flag, which keeps the later entries lined up with their
        // slot numbers.
        if (!weapon)
            continue;
        MP_CREATE_WEAPON_DATA data;
        data.weaponId = weapon->GetWeaponId();
        // A weapon without a known kind is still written, with an empty class name, because the
        // flag before it has already promised a weapon.
        const WPN_TYPE_DESC* kind = list.FindKind(weapon);
        data.className = kind ? kind->className : dsSTRING();
        data.Write(stream);
        // The same key serves a string here and a string id in the first table; the reader has to
        // use the matching call in each place.
        mp::PACKER_REGISTRY::Pack(SlotsNameKey(), stream, list.GetSlotObjName(int32_t(i), list.GetSlotTag()));
    }
}

bool wpnReadCreationRecord(ds::BIT_STREAM& stream, WPN_CREATION_RECORD& out)
{
    // Clears what an earlier read left. A read that fails later can leave entries here, so the
    // caller uses the record only after true.
    out = WPN_CREATION_RECORD();
    // Every entry takes at least one bit: a count the bytes left cannot
    // hold is a lie, refused before anything is reserved for it.
    const auto fits = [&stream](int32_t count) {
        // Bits left in the stream. The min keeps the unsigned subtraction from wrapping when the
        // position is past the end. With 10 bytes and position 70, 10 bits are left: a count of 10
        // passes and 11 is refused.
        const uint64_t left = uint64_t(stream.GetCapacity()) * 8u -
                              std::min<uint64_t>(stream.GetBitPos(), uint64_t(stream.GetCapacity()) * 8u);
        return count >= 0 && count <= kMaxCreationSlots && uint64_t(count) <= left;
    };
    int32_t count = 0;
    if (!mp::PACKER_REGISTRY::Unpack(SlotsCountKey(), stream, count) || !fits(count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        WPN_CREATION_RECORD::SLOT_INFO info;
        if (!mp::PACKER_REGISTRY::UnpackStrId(SlotsNameKey(), stream, info.name) ||
            !mp::PACKER_REGISTRY::UnpackBool(stream, info.isActive))
            return false;
        out.slotTable.push_back(info);
    }
    // Weapons sit in the slots of the table, one slot each.
    if (!mp::PACKER_REGISTRY::Unpack(SlotsCountKey(), stream, count) || !fits(count) ||
        size_t(count) > out.slotTable.size())
        return false;
    std::vector<int32_t> ids;
    // The count may be smaller than the table: with 4 slots described and 2 entries here, the last
    // two slots have no entry and the replica leaves them empty.
    for (int32_t i = 0; i < count; ++i) {
        WPN_CREATION_SLOT slot;
        if (!mp::PACKER_REGISTRY::UnpackBool(stream, slot.hasWeapon))
            return false;
        if (slot.hasWeapon &&
            (!slot.weapon.Read(stream) || !mp::PACKER_REGISTRY::Unpack(SlotsNameKey(), stream, slot.nodeName)))
            return false;
        // A repeated id is refused because FindWeaponById returns the first match, so messages
        // could not reach the second weapon. Negative ids are not compared: 5, -1, -1 passes,
        // while 5, 7, 5 fails.
        if (slot.hasWeapon && slot.weapon.weaponId >= 0) {
            if (std::find(ids.begin(), ids.end(), slot.weapon.weaponId) != ids.end())
                return false;
            ids.push_back(slot.weapon.weaponId);
        }
        // Entries without a weapon are kept too, since the index in this vector is the slot
        // number.
        out.slots.push_back(slot);
    }
    return !stream.IsOverflow();
}

void wpnRegisterListMessages()
{
    // The three calls are made for their first-use effects; the returned references are not
    // needed.
    wpnListInterface();
    mpNetEventInterface();
    wpnGetCreateItemDataType();
}

void wpnListenForCreatedItems()
{
    // The id is negative until the dispatcher has registered the interface. A call before that
    // adds nothing, and the handler is added by a later call.
    const int32_t id = wpnListInterface().GetId();
    if (id >= 0)
        mpRegisterNetEventHandler(ItemEventId(), id, &gItemHandler);
}

// Sending, handler registration and the domain listener all take the id from here, so they compare
// the same event.
const dsSTRID& wpnItemEventId()
{
    static const dsSTRID id("evtMP_CREATE_WEAPON_ITEM");
    return id;
}
