// The video layer's entry points: start-up, applying the video settings,
// releasing the device's resources, and the developer options entry.
//
// gsVideoApply stores the full-screen setting "Video.VIDEO_FullScr" as its
// mode asks and then lets the application shape its window
// (apAPPLICATION::ApplyVideoMode). The reset busy flag is set while a device
// reset runs; the shell's activation handling waits while it is set.
//
// The least the shell needs: gsVideoInit creates the video driver object,
// gsVideoApply stores the setting and applies the window mode,
// gsVideoRelease releases nothing yet, gsVideoRunOptions answers 1 without
// showing a window. The render pipeline builds the device work (reset,
// render targets, viewports, options window) in place.
//
// Main thread only.
#pragma once

enum gsVIDEO_APPLY_MODE {
    gsVIDEO_APPLY_KEEP = 0,        // the settings as they are
    gsVIDEO_APPLY_TOGGLE = 1,      // invert the full-screen setting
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
// configuration (when there is one), calls the application's ApplyVideoMode
// (when there is an application) and answers true.
bool gsVideoApply(int mode);
// Releases the device-dependent resources, unless a reset is running.
void gsVideoRelease();
// The developer options entry: 0 when the user chose to leave the game.
int gsVideoRunOptions();

// The reset busy flag.
int gsVideoGetResetBusy();
void gsVideoSetResetBusy(int busy);
