// The sound options: their defaults, where the sound data lives and which
// localisation it uses, and the names of the volume controls scripts reach.
//
// The options live in two places: the listening choices (volumes, channel
// swap, HRTF, hardware mixing, EAX, 5.1 music) in section "Sound" of the
// active user's options, and the machine's switches ("SupportEAX",
// "EAX_UseDebugPreset", "OffStreaming", "Sound", "Music", "Voice", "Path")
// in section "Sound" of the application configuration. The front end
// (engine/sndactor/gs_sound_mgr.h, ApplyOptions) applies them: "Sound.Volume"
// to the control "master", "Sound.Sfx_Volume", "Sound.Music_Volume" and
// "Sound.Voice_Volume" to "menu_sfx", "menu_music" and "menu_voice", all
// linear; scripts change the "mod_" controls in dB (gsSoundVolumeCategory).
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class apCONFIG;

// The machine performance score below which EAX and 5.1 music are left off.
constexpr double gsSOUND_MIN_SCORE_FOR_EFFECTS = 20.0;

// Stores the defaults. Into `userOptions`, only where the key exists:
// every volume 1.0, no channel swap, HRTF 2, hardware mixing on, EAX on when
// `machineScore` is at least gsSOUND_MIN_SCORE_FOR_EFFECTS, and 5.1 music on
// when, besides, the output is wider than stereo (there is no sound system,
// or its speaker mode is above stereo). Into `appConfig`, creating keys:
// "SupportEAX" 1, "EAX_UseDebugPreset" 0, "OffStreaming" 0, "Sound" 1,
// "Music" 1, "Voice" 1. A null configuration receives nothing.
void gsSoundResetOptions(apCONFIG* userOptions, apCONFIG* appConfig, double machineScore);

// Sets the sound data folder (sndSoundPathText) to "Sound"."Path" of the
// application configuration with "\pc" appended, and, when the folder's
// "sound_config.ps" reads, the localisation (sndSoundLocaleText) to the one
// of "Language"."LangShort" ("en" when missing): true. A configuration that
// does not read gives the localisation "en" and false. An empty or missing
// "Path" leaves both texts as they are: false.
bool gsSoundReadPathAndLanguage();

// The control a script's volume type names: "master" itself; "sfx",
// "music", "voice" and any other text T the control "mod_" + T. Exact and
// case-sensitive.
dsSTRID gsSoundVolumeCategory(const dsSTRING& type);
