// The co-op helpers' multiplayer side: the sync interface "DRO_SSL_HELPERS"
// with its six messages, their records and the helper object every message
// is addressed to.
//
// In online co-op the host's level script runs the co-op script functions
// (game/coop/dro_ssl_helpers.h); a few of them reach the other machines
// through this interface, whose handlers carry each message out on the
// receiving machine's own player list with the per-player operations. The
// other co-op functions travel as synchronised script events of the
// players' syncable-entity properties instead.
//
// Records, written and read field by field in the order given: a string
// field through the packer registry under the key "RECORD::field" of the
// source "dro_ssl_helpers", a bool with the bool type's default packer (one
// bit), a float with the float type's default packer (32 bits). A record
// refuses to be written (false, nothing sent) with a text the string packer
// would cut (65,536 bytes or more) or that does not fit a payload, and
// refuses to be read (false, the record emptied) when the bytes end early.
//
// "DRO_SSL_HELPERS" is a static interface (context "STATIC_CONTEXT"): its
// one target on a machine is the helper object, which the registration of
// the co-op script functions makes as its last step; messages that arrive
// before it exists are dropped. Its client mask is the low 32 bits of the
// joined clients less this machine's own; a client is active when it has
// joined. A receiver does not ask who sent a message beyond that.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"

class mpSYNC_INTERFACE;

// Local indices of the messages (registered in the order 0, 2, 1, 3, 4, 5).
enum : int32_t {
    droMP_SETUP_PLR_WEAPONS = 0,   // WPN_LIST_DATA
    droMP_HIDE_PLAYERS = 1,        // no record
    droMP_SHOW_PLAYERS = 2,        // no record
    droMP_PLR_TRANSPORT = 3,       // POS_DATA
    droMP_PLR_SET_AIMABLE = 4,     // droAIM_DATA
    droMP_PLR_ENTER_SO = 5,        // POS_DATA
    droMP_SSL_HELPERS_COUNT = 6,
};

// The payload of MP_SETUP_PLR_WEAPONS: the weapons, empty slots skipped.
struct WPN_LIST_DATA {
    dsSTRING slot1;   // created in the active slot
    dsSTRING slot2;
    dsSTRING slot3;
    bool isGiveGrenade = false;   // "grenade" as well

    bool Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// The payload of MP_PLR_TRANSPORT and MP_PLR_ENTER_SO: a placement or smart
// object by name.
struct POS_DATA {
    dsSTRING posId;

    bool Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// A voice-over with its muting; registered like the others, carried by no
// message of this interface (the voice-over functions travel as script
// events).
struct MUTE_DATA {
    dsSTRING vo;
    bool isMuteOther = false;
    float muteTime = 0.0f;
    bool isSubtitles = false;

    bool Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// The payload of MP_PLR_SET_AIMABLE: one bit.
struct droAIM_DATA {
    bool isOn = false;

    bool Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// The value types of the four payloads (type name "__MP_DATA_WRAPPER__"),
// each given the next free type index on first use; a default value is a
// record with the defaults above.
enum class droSSL_HELPERS_TYPE { WPN_LIST, POS, MUTE, AIM };
const dsDATA_TYPE& droSslHelpersDataType(droSSL_HELPERS_TYPE kind);

// The interface "DRO_SSL_HELPERS", built on first use. It must exist before
// a dispatcher registers its interfaces (droSslHelpersRegister builds it).
mpSYNC_INTERFACE& droSslHelpersInterface();

// The helper object the messages are addressed to: one instance, made by
// droSslHelpersCreateObject and kept until droSslHelpersDestroyObject (the
// game keeps it until it ends).
class droSSL_HELPERS_OBJ {
public:
    // The static interface "DRO_SSL_HELPERS".
    mpSYNC_INTERFACE& GetInterface() const { return droSslHelpersInterface(); }
    // The interface's id in the current dispatcher; -1 while none registered it.
    int32_t GetInterfaceId() const;
};

// The helper object; null before it is made.
droSSL_HELPERS_OBJ* droSslHelpersObject();
void droSslHelpersCreateObject();
void droSslHelpersDestroyObject();

// The clients a send goes to: nobody while a running session gives this
// machine no client index; else every client but this machine's (but
// client 0 without a session).
uint64_t droSslHelpersRecipients();

// The senders (each through the helper object; nothing without it, with a
// record that does not travel, or for no recipient).
void droSendWpnListData(const WPN_LIST_DATA& data);
// `index` is droMP_PLR_TRANSPORT or droMP_PLR_ENTER_SO.
void droSendPosData(int32_t index, const dsSTRING& posId);
void droSendAimable(bool isOn);
// droMP_SHOW_PLAYERS or droMP_HIDE_PLAYERS, with no record.
void droSendShowHide(int32_t index);

// What a receiver does with a record of the message (what the handlers
// run once the helper object is found): false, changing nothing, when the
// record does not read back whole, names a placement that does not exist,
// or the player list is empty. For the fuzz target and the handlers.
bool droSslHelpersApply(int32_t index, const uint8_t* record, uint32_t size);
