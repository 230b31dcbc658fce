// The video layer's entry points: start and stop, applying the video mode
// and the user's video options, releasing the device's resources, the
// recovery of a lost device and the developer settings dialog.
//
// gsVideoStart enumerates the adapters (the installed enumerator; by
// default the Direct3D 9 driver's over the device layer's system,
// d3dEnumerateAdapters), starts the first adapter's driver, stores the
// user's video options into it and writes its name to "VIDEO_Drv" of
// "Video", makes the texture manager (the driver's, else the base manager)
// unless one is installed and gives it the texture folder ("Path" of
// "TexPath"; without it the start fails and undoes itself), lets the
// driver make the render driver, which the renderer holds, and the
// vertex-buffer manager, stores the shader folders' defaults ("pathSHDR_2"
// and "pathSHDR_2_cache" of "Level") when missing and reads the
// split-screen hardware switch ("EnableSplitScreenHW" of "Video", 0 when
// missing).
//
// gsVideoSetMode writes "Video.VIDEO_FullScr" back as its mode asks (on
// every application), re-reads the active user's options into the driver
// and answers their changes against the options it ran with (a new mode
// releases the device's resources, a new gamma goes to the driver at once).
// While another application or release runs (the busy flag) it stops there
// and answers false. Otherwise it opens the device when it is closed (the
// render driver's no-render flag cleared; "video: NAME open at WxH" on the
// debug output; the render targets created, "video: N render targets";
// the textures' device objects restored; the renderer's targets), sets the
// renderer's warmupFrames to 2, so that the next two frames render without
// being presented, calls the application's ApplyVideoMode and answers
// true. A device that cannot be opened leaves busy clear: the next
// application tries again.
//
// gsVideoRunSettingsDialog runs the developer options window modally. The
// window belongs to the application shell, which this library cannot link
// (the shell calls it), so the shell installs the window's modal run at
// start-up (gsVideoSetOptionsRunner). After the window, the primary user's
// configuration is announced as changed ("gsUserConfigChanged").
//
// gsVideoStop releases the resources, prints "video: N frames presented"
// on the debug output and releases the driver, the render driver and the
// adapters.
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
bool gsVideoStart();
// Releases the device, reports the frames presented and releases the
// driver and the adapters. The loading thread draws with the device: the
// UI's shut-down quits it before (shut-down step 17 follows step 12).
void gsVideoStop();

// Copies a video settings record into the driver's stored settings.
void gsStoreVideoSettings(vidDRIVER& driver, const vidSETTINGS& settings);

// The video settings handler the video start made (gs_video_settings.h;
// it serves the active user 0), deleted by the video stop; null between.
class gsVideoSettingsHandler;
gsVideoSettingsHandler* gsVideoGetSettingsHandler();
// Whether the running device draws pixels: false for the null device (and
// before the video start).
bool gsVideoDrawsPixels();
// Applies the video mode (gsVIDEO_APPLY_MODE; other values keep the
// full-screen setting) and the user's options; see above. True when the
// device is usable afterwards.
bool gsVideoSetMode(int mode);
// Every game camera (gsGetCamera) gets the current mode's viewport and
// aspect on every successful gsVideoSetMode and on gsVideoLayCameras (a new
// start camera); then the layout installed here, if any, lays them its own
// way (the engine control's split screen). Null removes it.
using gsVIDEO_CAMERA_LAYOUT = void (*)();
void gsVideoSetCameraLayout(gsVIDEO_CAMERA_LAYOUT layout);
void gsVideoLayCameras();
// The vidCHANGE_ bits between the driver's settings before and after the
// last gsVideoSetMode that was not refused as busy.
uint32_t gsVideoGetLastChanges();
// Closes the device (releasing its resources; the next gsVideoSetMode
// opens it again), unless busy.
void gsVideoReleaseResources();
// A lost device that can be reset again (vidDRIVER::IsDeviceNotReset) is
// closed, its texture device objects released first, and opened again, the
// render targets created and the device objects restored after it, then the
// renderer's own targets (shadow maps, exposure) made again as an opening
// makes them. True when it was reset; false when there was nothing to do,
// a loading screen is up (its thread owns the device: the first frame after
// it is hidden resets the device) or it failed.
bool gsVideoRecoverLostDevice();

// The options window's modal run: 1 when the user chose to go on, 0 to
// leave the game. Null removes it.
using gsVIDEO_OPTIONS_RUNNER = int (*)();
void gsVideoSetOptionsRunner(gsVIDEO_OPTIONS_RUNNER runner);
// The developer options entry: releases the device resources, pauses the
// sound driver and runs the options window; 0 when the user chose to leave
// the game. Otherwise resumes the sound and answers gsVideoSetMode (keep
// mode): 0 without a video driver. Without an installed window there is
// nothing to show and the entry goes on as after Continue.
int gsVideoRunSettingsDialog();

// The busy flag: set while a mode application or a release runs.
int gsVideoGetResetBusy();
void gsVideoSetResetBusy(int busy);
