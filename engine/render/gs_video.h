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
// gsVideoInit starts the video: it enumerates the adapters (the installed
// enumerator; by default the Direct3D 9 driver's over the device layer's
// system, d3dEnumerateAdapters), starts the first adapter's driver, stores the user's
// video settings into it (gsStoreVideoSettings) and writes its name to
// "VIDEO_Drv" of section "Video", and makes the texture manager (the
// driver's, else the base manager) unless one is installed; gsVideoShutdown
// deletes the one it made. The first gsVideoApply then selects the
// settings' mode (SetMode) and opens the device (Open); later ones close
// and open again when the mode, the full-screen state or the vertical sync
// changed; each opening reports "video: NAME open at WxH" on the debug
// output; after every opening the texture manager creates its render
// targets (txmMANAGER::CreateRenderTargets; "video: N render targets" on
// the debug output) and restores its textures' device objects, which every
// closing released first. gsVideoRelease closes the device (the next apply
// opens it again); gsVideoShutdown closes it, prints "video: N frames presented" on
// the debug output and releases the driver and the adapters.
//
// Main thread only.
#pragma once

#include <cstdint>

class vidDRIVER;
class vidSETTINGS;

enum gsVIDEO_APPLY_MODE {
    gsVIDEO_APPLY_KEEP = 0,     // the settings as they are
    gsVIDEO_APPLY_TOGGLE = 1,   // invert the full-screen setting
    gsVIDEO_APPLY_WINDOWED = 2,
    gsVIDEO_APPLY_FULLSCREEN = 3,
};

// Starts the video driver (vidGetDriver) unless one runs. True when a
// driver runs afterwards.
bool gsVideoInit();
// Closes the device, reports the frames presented and releases the driver
// and the adapters.
void gsVideoShutdown();

// Copies a video settings record into the driver's stored settings.
void gsStoreVideoSettings(vidDRIVER& driver, const vidSETTINGS& settings);

// Applies the video settings in a mode (gsVIDEO_APPLY_MODE; other values
// keep the settings). False when there is no video driver or a reset is
// running; otherwise stores "Video.VIDEO_FullScr" for the mode in the global
// configuration (when there is one), makes the active user's settings the
// driver's current ones, opens the device when it is closed or the mode
// changed, calls the application's ApplyVideoMode (when there is an
// application) and answers true.
bool gsVideoApply(int mode);
// The vidCHANGE_ bits between the driver's settings before and after the
// last successful gsVideoApply: what the device work has to redo.
uint32_t gsVideoGetLastChanges();
// Closes the device (releasing its resources), unless a reset is running.
void gsVideoRelease();
// A lost device that can be reset again (vidDRIVER::IsDeviceNotReset) is
// closed, its texture device objects released first, and opened again, the
// render targets created and the device objects restored after it. True
// when it was reset; false when there was nothing to do or it failed.
bool gsVideoRecoverLostDevice();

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
