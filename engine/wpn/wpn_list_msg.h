// The weapon list between machines: the sync interface "wpnLIST_BASE"
// with its five messages, their records, and the item event.
//
// Messages (in registration order, "wpnLIST_BASE:NAME", one variant each,
// to every other machine of the session, never the sender):
//   1 "MP_SWITCH_WEAPON"  MP_SWITCH_WEAPON_DATA: a weapon placed in a slot
//   2 "MP_CREATE_WEAPON"  MP_CREATE_WEAPON_DATA: a new weapon
//   3 "MP_REMOVE_WEAPON"  MP_SWITCH_WEAPON_DATA (only the id): a removal
//   4 "MP_SHOW_WEAPON"    none
//   5 "MP_HIDE_WEAPON"    none
// A message names the owner entity: under its owner reference when it has
// one, else under its syncable entity's network id. An owner with neither
// sends nothing ("Missing prop_syncable_entity on object NAME" in the log).
// The receiver's replica handles each message through its operations
// (FindWeaponById, PlaceSlotWeapon, CreateWeaponFromRecord,
// RemoveReplicaWeapon, show, hide); a record that does not read whole is
// dropped.
//
// Dropped items travel as the network event "evtMP_CREATE_WEAPON_ITEM" with
// an MP_CREATE_WEAPON_ITEM_DATA record, delivered on every machine, where
// the item is created (wpnCreateWeaponItem).
//
// Field keys are the record name, "::", the field name, "_" and this file's
// source tag (mp::PackerKey).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"

class mpSYNC_INTERFACE;
class wpnLIST;
class wpnLIST_BASE;

enum : int32_t {
    wpnMSG_SWITCH_WEAPON = 1,
    wpnMSG_CREATE_WEAPON = 2,
    wpnMSG_REMOVE_WEAPON = 3,
    wpnMSG_SHOW_WEAPON = 4,
    wpnMSG_HIDE_WEAPON = 5,
};

// Wire: weapon id (network entity id form), then the structure
// "MP_SWITCH_WEAPON_DATA__SLOT" with slotId (int) and slotObjName (string).
struct MP_SWITCH_WEAPON_DATA {
    int32_t weaponId = -1;
    int32_t slotId = 0;
    dsSTRING slotObjName;

    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends first.
    bool Read(ds::BIT_STREAM& stream);
};

// Wire: weapon id, then className (string).
struct MP_CREATE_WEAPON_DATA {
    int32_t weaponId = -1;
    dsSTRING className;

    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// Wire: the structure "MP_CREATE_WEAPON_ITEM_DATA" with className (string)
// and ammoValue (int), the position quantised in the shared world box, the
// rotation's three angles as 96 raw bits, the creator's network entity id.
// The reader rebuilds the matrix from the angles and the position; a
// position or angle that is not finite fails the read.
struct MP_CREATE_WEAPON_ITEM_DATA {
    dsSTRING className;
    int32_t ammoValue = 0;
    m3dMATR transform;   // the identity

    MP_CREATE_WEAPON_ITEM_DATA() { transform.SetIdentity(); }
    int32_t creator = -1;

    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// The value type "MP_CREATE_WEAPON_ITEM_DATA".
const dsDATA_TYPE& wpnGetCreateItemDataType();

// The interface "wpnLIST_BASE", built on first use.
mpSYNC_INTERFACE& wpnListInterface();

// Sends message `index` about the list with the record (null: none) to every
// other machine; nothing outside a session, while the local machine has no
// client index, or for an owner that cannot be addressed.
void wpnSendListMessage(wpnLIST_BASE& list, int32_t index, const void* record, uint32_t size);
void wpnSendSwitchWeapon(wpnLIST_BASE& list, int32_t message, const MP_SWITCH_WEAPON_DATA& data);
void wpnSendCreateWeapon(wpnLIST_BASE& list, const MP_CREATE_WEAPON_DATA& data);

// The item event's id, "evtMP_CREATE_WEAPON_ITEM".
const dsSTRID& wpnItemEventId();
// Issues "evtMP_CREATE_WEAPON_ITEM" with the record to every machine.
bool wpnSendCreateWeaponItem(const MP_CREATE_WEAPON_ITEM_DATA& data);

// The creation record (see wpnLIST::WriteState), written and read.
void wpnWriteCreationRecord(const wpnLIST& list, ds::BIT_STREAM& stream);
// One slot entry of a creation record as the replica reads it.
struct WPN_CREATION_SLOT {
    bool hasWeapon = false;
    MP_CREATE_WEAPON_DATA weapon;
    dsSTRING nodeName;
};
struct WPN_CREATION_RECORD {
    struct SLOT_INFO {
        dsSTRID name;
        bool isActive = false;
    };
    std::vector<SLOT_INFO> slotTable;
    std::vector<WPN_CREATION_SLOT> slots;
};
// False for a record that does not read whole (or claims more entries than
// its bytes can hold).
bool wpnReadCreationRecord(ds::BIT_STREAM& stream, WPN_CREATION_RECORD& out);

// Builds the interface, the network-event interface and the item record's
// type (the weapon-list registration calls it).
void wpnRegisterListMessages();
// Adds the item event's handler, once, for the interface id this machine's
// dispatcher gave (nothing before it registered the interfaces). Every
// weapon list calls it when it initialises.
void wpnListenForCreatedItems();
