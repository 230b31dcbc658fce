// The network side of the gravity property (dro_prop_gravity_base.h): the
// interface "propGRAVITY", by which the machine authoritative for a
// gravity-affected object tells the others its gravity flags, its bodies'
// gravity sources and hold targets, and the return to normal gravity.
//
// Messages (local index, record, delivery kind):
//   0 "MP_RELAXOFF"            none                    2: body 0 returns to normal gravity
//   1 "MP_RESET_TIME_THROW"    none                    2: the breakable compound's throw timer restarts
//   2 "MP_CHANGE_AREA"         MP_GRAVOBJ_AREA_DATA    2: a body takes another gravity source
//   3 "MP_MANIPULATOR_UPDATE"  MP_GRAVOBJ_HOLD_DATA    3: a held body's hold target
//   4 "MP_GRAVITY_STATE"       MP_GRAVOBJ_STATE_DATA   2: the property's flags word
// A payload addresses the owner by its network entity id (UID context,
// variant 0) or, for an owner with an owner reference, by the referenced
// owner's id and slot (EXTENDED context, variant 1); the receiver finds the
// part the referenced entity pairs under the slot (mpFindContextTarget).
//
// Wire forms of the records (16-bit values byte-swapped with the stream's
// swap flag):
//   objId      32 bits through the packer registry ("MP_GRAVOBJ_DATA::objId"
//              of "dro_prop_gravity_base");
//   sourceId   the compact network entity id (-1 none);
//   position   three quantised values over the hold box (droGravityHoldBox);
//   rotation   the vector part as a polar vector of length at most 1, then w
//              quantised over [-1, 1];
//   strength   quantised over [0, 2];
//   flags      16 raw bits.
// A quantised value is clamped to its range; a NaN goes out as the range's
// low end.
//
// The reset-throw message restarts the throw timer of the owner's body set
// on every machine (physCompoundThrowTimer); a receiver applies the relax,
// area, hold and state messages only when
// they come from the client authoritative for the object (its floating
// host, else the client that hosts it), and only for a body index inside
// the property's list; a received rotation is normalised (the identity when
// it has no length) before a body sees it.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/mp/mp_dispatcher.h"

class droGRAVITY_SOURCE;
class gravBODY;
class iaIACTOR;
class propGRAVITY;

inline constexpr const char* propGRAVITY_INTERFACE_NAME = "propGRAVITY";
enum : int32_t {
    propGRAVITY_MSG_RELAXOFF = 0,
    propGRAVITY_MSG_RESET_TIME_THROW = 1,
    propGRAVITY_MSG_CHANGE_AREA = 2,
    propGRAVITY_MSG_MANIPULATOR_UPDATE = 3,
    propGRAVITY_MSG_GRAVITY_STATE = 4,
};

// Every axis of the hold box covers at least [-HALF, HALF].
inline constexpr float droGRAVITY_HOLD_MIN_HALF_RANGE = 500.0f;
// The hold strength travels within [0, MAX].
inline constexpr float droGRAVITY_HOLD_MAX_STRENGTH = 2.0f;

// The head of the records that address one gravity body: its index in the
// property's body list.
struct MP_GRAVOBJ_DATA {
    int32_t objId = 0;

    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends first.
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_GRAVOBJ_AREA_DATA : MP_GRAVOBJ_DATA {
    // The network id of the body's new gravity source; -1 for none.
    int32_t sourceId = -1;

    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_GRAVOBJ_HOLD_DATA : MP_GRAVOBJ_DATA {
    m3dV position = {0.0f, 0.0f, 0.0f};
    m3dQUAT rotation = {1.0f, 0.0f, 0.0f, 0.0f};
    float strength = 0.0f;

    // The position over this machine's hold box.
    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends first; the rotation as it arrived (the
    // receiver normalises it).
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_GRAVOBJ_STATE_DATA {
    uint16_t flags = 0;

    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// The axis ranges of hold positions: the current scene's bounds with each
// axis widened to cover at least [-500, 500]; [-500, 500] on every axis
// without a scene or bounds.
void droGravityHoldBox(m3dBOX& out);

// The value types of the four records (type name "__MP_DATA_WRAPPER__"),
// each given its type index on first use.
enum class droGRAVOBJ_TYPE { DATA, AREA, HOLD, STATE };
const dsDATA_TYPE& droGravObjDataType(droGRAVOBJ_TYPE kind);

// The interface "propGRAVITY", built on first use.
mpSYNC_INTERFACE& droPropGravityInterface();

// Whether this machine is authoritative for the object: not a multiplayer
// game (the event variable "IsMP"), or an owner without a syncable
// entity, or one that is hosted here with no floating host, or whose
// floating host is this machine. A part with an owner reference answers
// for the entity it speaks under (mpFindIdentity), here and in the
// senders.
bool droIsGravityAuthoritative(const propGRAVITY& property);

// The floating host of a floating owner (its syncable entity floats): a
// pump that claims the object makes this machine its floating host; a
// gravity link connecting with a master that has no syncable entity or is
// hosted here makes this machine the floating host and locks it, and the
// disconnection unlocks it. Nothing for other owners.
void droClaimFloatingHost(propGRAVITY& property);
void droLockFloatingHost(propGRAVITY& property, const iaIACTOR* master);
void droUnlockFloatingHost(propGRAVITY& property);

// The senders; each sends nothing while the interface holds the owner's
// messages back (an owner without a network identity is reported).
// MP_GRAVITY_STATE with the flags to every other client, only while the
// owner is hosted or floating-hosted here (the property's flags sender).
void droSendGravityState(propGRAVITY& property, uint16_t flags);
// MP_CHANGE_AREA to every other client: the body's index and the source's
// network id (-1 for none); nothing for a body not in the list.
void droSendChangeArea(propGRAVITY& property, const gravBODY* body, const droGRAVITY_SOURCE* source);
// MP_RELAXOFF to every other client.
void droSendRelaxOff(propGRAVITY& property);
// MP_RESET_TIME_THROW to every client, this machine included; to client 0
// alone while a session gives this machine no client index.
void droSendResetTimeThrow(propGRAVITY& property);
// MP_MANIPULATOR_UPDATE with the body's index and hold target to one
// client; nothing for a body not in the list.
void droSendManipulatorUpdate(propGRAVITY& property, const gravBODY* body, int32_t client, const m3dV& position,
                              const m3dQUAT& rotation, float strength);
