// The sound capture: a run whose sound goes to a WAV file instead of the
// speakers (the game's "-sound-capture FILE").
//
// With a capture file set before the sound system starts, gsInitSound opens
// the kit's loopback device; each frame the front end calls sndCaptureStep,
// which renders the frame's share of 48 kHz stereo (fractions carried to
// the next frame), and gsShutdownSound writes what was rendered as a 16-bit
// WAV (sndFinishCapture). A capture keeps at most 10 minutes. The sound
// system's clock is then the time rendered (sndCapturedMs), so its timed
// rules (the repeat window, the virtual voices' pass) run at the pace of
// the frames the capture holds, not of the machine that renders them.
//
// Main thread only (the sound thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_string.h"

// Sets the file (empty: no capture); what was captured before is dropped.
void sndSetSoundCapture(const dsSTRING& path);
bool sndCaptureRequested();
// Renders frameTime seconds of the sound system's output; nothing without
// a capture or an initialised loopback system.
void sndCaptureStep(float frameTime);
// Writes the file and ends the capture; false, with a line on stderr, when
// it cannot be written. True without a capture.
bool sndFinishCapture();
// The frames rendered so far, and the time they hold (ms).
size_t sndCapturedFrames();
uint64_t sndCapturedMs();
