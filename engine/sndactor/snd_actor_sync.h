// The actors' sound messages in online co-op: the record MP_SHOW_MSG_REC and
// the sync interface "iaIACTOR_SYNC" with its three messages.
//
// On the co-op host the actor sound operations (engine/actor,
// ia_actor_sound.cpp) do not play at once: they fill a record naming the
// actor (its network entity id, or -1 and its name) and send it; every
// receiver, the host included when it is in the mask, finds the actor and
// plays ("MP_PLAY_SOUND", at 10^(volume / 20)), stops ("MP_MUTE_SOUND",
// prefixes ending in "*" too) or shows the message ("MP_SHOW_MSG") locally.
// A record whose actor is unknown, or that does not read back whole, is
// dropped.
//
// Wire form, each field through the packer registry under its key joined
// with this file's name: the structure "MP_SHOW_MSG_REC" holding a bool
// "mpShowMsgRecNameFlag" (true when uid is not -1), then uid as a network
// entity id "MP_SHOW_MSG_REC::uid" or entName "MP_SHOW_MSG_REC::entName";
// after the structure str, time, usage, isNeed2FillParamsByProperties,
// volume and showSubs, each under "MP_SHOW_MSG_REC::<field>".
//
// The interface is built with the sound front end (before the machines'
// dispatchers register their interfaces). Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_string.h"

class dsDATA_TYPE;
class iaIACTOR;
class mpSYNC_INTERFACE;

struct MP_SHOW_MSG_REC {
    int32_t uid = -1;   // the target's network entity id; -1: by name
    dsSTRING entName;
    dsSTRING str;          // the sound or message id
    float time = 0.0f;     // ShowMsg's time: carried, not used
    dsSTRING usage;        // attachment path
    float volume = 0.0f;   // dB
    bool isNeed2FillParamsByProperties = false;
    bool showSubs = false;

    // The record naming the actor: the network id of its entity's sync
    // record, else -1; its name.
    static MP_SHOW_MSG_REC FromActor(iaIACTOR* actor);
    // The actor the record names: by network id, else the first actor of
    // that name in the actor manager's order; null when none.
    static iaIACTOR* FindActor(const MP_SHOW_MSG_REC& record);
    void Write(ds::BIT_STREAM& stream) const;
    // False when the stream ends early or a number is not finite (the
    // record is then to be dropped).
    bool Read(ds::BIT_STREAM& stream);
};
// The record's value type "__MP_DATA_WRAPPER__", registered on first use.
const dsDATA_TYPE& mpGetShowMsgRecType();

namespace iaIACTOR_SYNC {
// The messages' local indexes (engine/sound/snd_actor_msg.h names them).
enum : int32_t { MP_SHOW_MSG = 0, MP_PLAY_SOUND = 1, MP_MUTE_SOUND = 2 };
// The interface, built on first use; it installs itself as the actors'
// message sender.
mpSYNC_INTERFACE& Instance();
// The interface id the current dispatcher gave it; -1 before registration.
int32_t Register();
// Sends the record to the mask (nothing for 0).
void Send(uint64_t mask, int32_t message, const MP_SHOW_MSG_REC& record);
// Every client (includeSelf), or every other one.
void SendToAll(bool includeSelf, int32_t message, const MP_SHOW_MSG_REC& record);
// A received record's work: the receiver's action of the message.
void Receive(int32_t message, const MP_SHOW_MSG_REC& record);
}   // namespace iaIACTOR_SYNC
