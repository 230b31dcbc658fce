// The sound system's start-up and shut-down calls (the front end's, the
// subtitles' and gsInitSoundFrontEnd: engine/sndactor).
//
// Main thread only.
#pragma once

#include <cstdint>

// Creates the kit-backed sound system on the default output and, with
// `initialise`, runs its Init on this thread (the sound thread from then
// on) with the HRTF quality (0 none, 1 light, 2 full). The front end's
// gsSoundStart (engine/sndactor) calls it. Unless already set, the sound
// folder and localisation come from gsSoundReadPathAndLanguage. A
// system whose Init fails stays, uninitialised: the game runs without sound
// (its operations answer their neutral values). The diagnostic output gets
// one line: the speaker mode and the sounds, or that the system did not
// start. Where the default device does not open the system runs on the
// kit's silent output, and stderr gets one line: that the game runs silent,
// and why. With a sound capture (snd_capture.h) the output is the loopback
// device. True.
bool gsInitSound(int32_t hrtfQuality = 2, bool initialise = true);
// Shuts down and deletes the sound system gsInitSound made, writing the
// capture first.
void gsShutdownSound();
