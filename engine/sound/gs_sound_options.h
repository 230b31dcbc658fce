// The sound options' defaults.
//
// The sound options live in two places: the listening choices (volumes,
// channel swap, HRTF, hardware mixing, EAX, 5.1 music) in section "Sound"
// of the active user's options, and the machine's switches ("SupportEAX",
// "EAX_UseDebugPreset", "OffStreaming", "Sound", "Music", "Voice") in
// section "Sound" of the application configuration.
//
// Main thread only.
#pragma once

class apCONFIG;

// The machine performance score below which EAX and 5.1 music are left off.
constexpr double gsSOUND_MIN_SCORE_FOR_EFFECTS = 20.0;

// Stores the defaults. Into `userOptions`, only where the key exists:
// every volume 1.0, no channel swap, HRTF 2, hardware mixing on, EAX on when
// `machineScore` is at least gsSOUND_MIN_SCORE_FOR_EFFECTS, and 5.1 music on
// when, besides, the output is wider than stereo. Into `appConfig`, creating
// keys: "SupportEAX" 1, "EAX_UseDebugPreset" 0, "OffStreaming" 0, "Sound" 1,
// "Music" 1, "Voice" 1. A null configuration receives nothing.
//
// The output counts as wider than stereo when there is no sound driver; the
// driver reports no speaker layout yet, so a running driver counts as
// stereo.
void gsSoundResetOptions(apCONFIG* userOptions, apCONFIG* appConfig, double machineScore);
