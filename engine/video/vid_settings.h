// The video settings record, its quality presets and the automatic quality
// detection.
//
// vidSETTINGS is one record kept partly in the active user's options (keys
// "Video.VIDEO_...") and partly in the application configuration (the
// display size, full screen, triple buffering and the engine switches of
// section "Video"). Load fills it with defaults for missing keys, fits it to
// the video driver (Validate) and writes it back; Compare tells the video
// layer what a change needs (device reset, resource reload, gamma update).
//
// The presets set fixed quality levels; DetectScale and ApplyQualityClass
// choose levels from the driver's performance class, video memory and a
// processor benchmark. vidApplyQuality is the one operation the rest of the
// program calls: type 0 at start-up (detection once per computer), 1 to
// detect now, 2-5 presets A-D, 6 and above the maximum preset.
//
// What vidApplyQuality needs from later subsystems (the active user's
// options and their file, the sound settings reset, the processor benchmark
// and the computer name) comes through vidQUALITY_SERVICES; the defaults
// use the global configuration in place of a user's options. The same
// services serve every reader of the active user's settings
// (vidLoadUserSettings, vidSaveUserSettings).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class apCONFIG;
class vidDRIVER;

// Bits of vidSETTINGS::Compare.
enum : uint32_t {
    vidCHANGE_MODE = 0x1,       // display mode, full screen or vertical sync
    vidCHANGE_TEXTURES = 0x2,   // normal-map mode or texture quality
    vidCHANGE_GAMMA = 0x4,      // gamma, brightness or contrast
    vidCHANGE_SHADERS = 0x8,    // shader options (set with vidCHANGE_MODE too)
    vidCHANGE_STEREO = 0x10,    // stereo 3D on a driver that has it
};

class vidSETTINGS {
public:
    int32_t parallaxQuality = 0;
    int32_t parallaxShadows = 0;
    int32_t decalQuality = 1;   // 0-2
    int32_t ssao = 0;
    int32_t edgeAA = 0;
    int32_t anisotropyLevel = 0;       // 0-4: off, 2x, 4x, 8x, 16x
    int32_t shadowMapQuality = 3;      // 0-3
    int32_t shadowMapResolution = 0;   // 0 best, 1 mid, 2 low
    int32_t smoothShadows = 0;
    int32_t vsyncOn = 0;
    int32_t vsyncMode = 0;   // 1 forces off, 2 forces on, else vsyncOn
    float gamma = 1.0f;
    float brightness = 0.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    int32_t modeIndex = -1;   // the driver's mode; -1 none
    int32_t width = 640;
    int32_t height = 480;
    int32_t bitsPerPixel = 32;
    int32_t fullScreen = 0;
    int32_t extraBackBuffer = 0;   // triple buffering (with full screen)
    int32_t presetMarker = 0;
    int32_t presetMarker2 = 0;
    int32_t textureQuality = 0;   // 0 low, 1 mid, 2 high
    int32_t renderGrass = 1;
    int32_t normalMapMode = 1;   // 1 two-channel maps, 0 block-compressed
    int32_t ignoreVidMemCheck = 0;
    float shaderLodDistance = 20.0f;
    float ssaoAmount = 1.0f;
    float ssaoAmbient = 0.05f;
    int32_t stereo3D = 0;
    float stereoSeparation = 1.0f;
    float stereoConvergence = 1.0f;
    float stereoStrength = 1.0f;
    int32_t debugShaders = 0;
    uint8_t highShatterQuality = 1;

    // Sets the fields the configuration stores, the mode index, the
    // normal-map mode and the shatter quality to the initial values above
    // (a 640 x 480 window of 32 bits, colours unchanged); the others keep
    // what they hold.
    void SetDefaults();
    // Fills the record from the user's options and the application
    // configuration (either may be null: its keys then read as missing),
    // with the defaults of the settings for missing keys.
    void Read(const apCONFIG* userOptions, const apCONFIG* appConfig);
    // Read, then Validate against `driver` and Save.
    void Load(apCONFIG* userOptions, apCONFIG* appConfig, const vidDRIVER* driver);
    // Writes the stored fields: the display size and the engine switches to
    // the application configuration, the rest to the user's options. A null
    // configuration receives nothing.
    void Save(apCONFIG* userOptions, apCONFIG* appConfig) const;
    // Fits the record to the driver; nothing without one. With no display
    // mode at or below the asked size the size is kept and the mode index
    // stays -1. Levels read from outside are brought into their ranges.
    void Validate(const vidDRIVER* driver);
    // The vidCHANGE_ bits that tell what changing from `a` to `b` needs.
    static uint32_t Compare(const vidSETTINGS& a, const vidSETTINGS& b, const vidDRIVER* driver);

    // The base values, also the maximum preset.
    void ApplyBasePreset();
    // Presets A (lowest) to D, each over the base values.
    void ApplyPresetA();
    void ApplyPresetB();
    void ApplyPresetC();
    void ApplyPresetD();

    // Chooses levels for a performance class: the base values, the class's
    // own, then the processor's: `cpuScore` below 15 lowers the shadow-map
    // quality to 1, below 12 also turns decals and grass off. Class 10 reads
    // gamma, contrast and brightness again from `userOptions` (may be null).
    void DetectScale(int gpuClass, const vidDRIVER& driver, const apCONFIG* userOptions, double cpuScore);
    // The class's quality levels, and the texture quality from the driver's
    // video memory (below 450 MB low, below 900 MB mid, else high).
    void ApplyQualityClass(int gpuClass, const vidDRIVER& driver);

    // The anisotropy samples of a level (0-4: 1, 2, 4, 8, 16); levels out of
    // range are taken as the nearest.
    static int AnisotropySamples(int level);
    // Lowers the anisotropy level until the driver can do it (not below 0).
    void LimitAnisotropy(const vidDRIVER& driver);
    // Lowers the normal-map mode until the driver can do it (not below 0).
    void LimitNormalMapMode(const vidDRIVER& driver);
};

// What vidApplyQuality needs from other subsystems. A null member takes the
// default noted.
struct vidQUALITY_SERVICES {
    // The active user's options; default (or null answer): the global
    // configuration.
    apCONFIG* (*getUserOptions)() = nullptr;
    // Saves the active user's configuration file; default: nothing.
    void (*saveUserOptions)() = nullptr;
    // Resets the sound settings to their defaults; default: nothing.
    void (*resetSoundSettings)() = nullptr;
    // The processor benchmark score; default: osCpuBenchmark.
    double (*cpuBenchmark)() = nullptr;
    // The computer's name; default: osGetComputerName.
    dsSTRING (*computerName)() = nullptr;
};

// Installs the services (copied); null restores the defaults.
void vidSetQualityServices(const vidQUALITY_SERVICES* services);

// The active user's options (the services' answer, else the global
// configuration; null when there is neither).
apCONFIG* vidGetUserOptions();
// Loads the active user's settings into `settings` (vidSETTINGS::Load with
// the user's options, the global configuration and the video driver).
void vidLoadUserSettings(vidSETTINGS& settings);
// Saves `settings` to the active user's options, then saves the user's
// configuration file and the global configuration.
void vidSaveUserSettings(const vidSETTINGS& settings);

// The detection mark of this computer: its name followed by "_SCVER_16".
dsSTRING vidScaleMark();

// Applies a quality choice to the active user's settings and saves them
// (type 0: detection once per computer, unless "Video.VIDEO_ScaleCompName"
// holds this computer's mark or "NO_FIRST_RUN"; 1: detection; 2-5 presets
// A-D; 6 and above the maximum preset). Does nothing without a video driver.
// Returns 1.
int vidApplyQuality(int type);
