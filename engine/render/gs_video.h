// The video layer's entry points: start-up, applying the video settings,
// releasing the device's resources, and the developer options entry.
//
// gsVideoApply stores the full-screen setting "Video.VIDEO_FullScr" as its
// mode asks, loads the active user's video settings, compares them with the
// settings the driver runs with (vidSETTINGS::Compare), stores them as the
// driver's current settings (with their display mode and colour
// correction) and lets the application shape its window
// (apAPPLICATION::ApplyVideoMode). The reset busy flag is set while a
// device reset runs; the shell's activation handling waits while it is set.
//
// gsVideoRunOptions runs the developer options window modally. The window
// belongs to the application shell, which this library cannot link (the
// shell calls it), so the shell installs the window's modal run at start-up
// (gsVideoSetOptionsRunner).
//
// The least the shell needs: gsVideoInit creates the video driver object;
// there is no device yet, so gsVideoApply records the change bits
// (gsVideoGetLastChanges) without resetting a device, re-creating render
// targets or resizing viewports, and gsVideoRelease releases nothing. The
// render pipeline builds the device work in place.
//
// Main thread only.
#pragma once

#include <cstdint>

enum gsVIDEO_APPLY_MODE {
    gsVIDEO_APPLY_KEEP = 0,     // the settings as they are
    gsVIDEO_APPLY_TOGGLE = 1,   // invert the full-screen setting
    gsVIDEO_APPLY_WINDOWED = 2,
    gsVIDEO_APPLY_FULLSCREEN = 3,
};

// Creates the video driver (vidGetDriver) unless it exists. True when a
// driver exists afterwards.
bool gsVideoInit();
// Deletes the video driver.
void gsVideoShutdown();

// Applies the video settings in a mode (gsVIDEO_APPLY_MODE; other values
// keep the settings). False when there is no video driver or a reset is
// running; otherwise stores "Video.VIDEO_FullScr" for the mode in the global
// configuration (when there is one), makes the active user's settings the
// driver's current ones, calls the application's ApplyVideoMode (when there
// is an application) and answers true.
bool gsVideoApply(int mode);
// The vidCHANGE_ bits between the driver's settings before and after the
// last successful gsVideoApply: what the device work has to redo.
uint32_t gsVideoGetLastChanges();
// Releases the device-dependent resources, unless a reset is running.
void gsVideoRelease();

// The options window's modal run: 1 when the user chose to go on, 0 to
// leave the game. Null removes it.
using gsVIDEO_OPTIONS_RUNNER = int (*)();
void gsVideoSetOptionsRunner(gsVIDEO_OPTIONS_RUNNER runner);
// The developer options entry: releases the device resources, pauses the
// sound driver and runs the options window; 0 when the user chose to leave
// the game. Otherwise resumes the sound and answers gsVideoApply (keep
// mode): 0 without a video driver. Without an installed window there is
// nothing to show and the entry goes on as after Continue.
int gsVideoRunOptions();

// The reset busy flag.
int gsVideoGetResetBusy();
void gsVideoSetResetBusy(int busy);
