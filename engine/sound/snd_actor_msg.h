// The actor sound messages: what an actor sound operation hands to the
// multiplayer layer in online co-op instead of playing at once, the co-op
// decision, and the subtitle listener of voice lines.
//
// The sender and the subtitles live above the actors (engine/sndactor
// installs them); without a sender nothing is sent.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/sound/snd_system.h"

// The three messages, by their local index.
enum : int32_t { sndMSG_SHOW = 0, sndMSG_PLAY_SOUND = 1, sndMSG_MUTE_SOUND = 2 };

// A message's arguments (the record's fields past the target).
struct sndACTOR_MSG {
    dsSTRING str;   // the sound or message id
    float time = 0.0f;
    dsSTRING usage;        // the attachment path
    float volume = 0.0f;   // dB
    bool fill = false;     // the target's properties fill the request
    bool showSubs = false;
};

// Sends a message about the actor: to every client (the sender too) when
// includeSelf, else to the others.
using sndACTOR_SEND = void (*)(void* actor, int32_t message, bool includeSelf, const sndACTOR_MSG& msg);
void sndSetActorSend(sndACTOR_SEND send);
sndACTOR_SEND sndGetActorSend();

// True in online co-op on the host (not split screen) in the sync context
// "host" or none: the event variables "IsHost", "IsCoop", "IsSplitScreen"
// and "SyncContext".
bool iaSoundNeedsSync();

// The subtitles of voice lines (engine/sndactor installs them).
struct sndSUBTITLE_HOOKS {
    void (*show)(dsSTRID id) = nullptr;
    void (*hide)(dsSTRID id) = nullptr;
};
void sndSetSubtitleHooks(const sndSUBTITLE_HOOKS& hooks);

// The listener a voice line's play request gets: its start notice shows the
// subtitle of the sound's id, its stop notice hides it.
void SubtitleListener(const snd::NOTIFICATION* notification, void* user);
