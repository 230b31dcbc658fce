/*
 * Moves one settings record between two configurations, fits it to the video driver and picks
 * quality levels from a preset or from the hardware. Load runs Read, Validate and Save in that
 * order, so what is written back is already corrected for the driver. vidApplyQuality loads the
 * record, replaces its levels and stores it through vidSaveUserSettings. User options come from
 * vidGetUserOptions, which can fall back to the global configuration, so both sides may be the
 * same object. The state shared between calls is gServices; install the services before the calls
 * that should use them.
 */
#include "engine/video/vid_settings.h"

#include <algorithm>

#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/video/vid_driver.h"

namespace {

// --- reading and writing keys -------------------------------------------------

// An integer key; `missing` when the key is missing or config is null.
int32_t ReadInt(const apCONFIG* config, const char* name, int32_t missing)
{
    int value = 0;
    // The number comes back as stored, with no range check here; Validate later clamps the
    // anisotropy and texture levels.
    return config && config->GetInt(name, value) ? value : missing;
}

// A 0-or-1 switch: any non-zero number, or a boolean text, is on.
int32_t ReadFlag(const apCONFIG* config, const char* name, int32_t missing)
{
    if (!config)
        return missing;
    int number = 0;
    // The numeric reading goes first, so a stored 5 gives 1. GetBool is tried after GetInt has
    // failed.
    if (config->GetInt(name, number))
        return number != 0 ? 1 : 0;
    bool flag = false;
    if (config->GetBool(name, flag))
        return flag ? 1 : 0;
    // The fallback is returned as given and not reduced to 0 or 1.
    return missing;
}

float ReadFloat(const apCONFIG* config, const char* name, float missing)
{
    float value = 0.0f;
    return config && config->GetFloat(name, value) ? value : missing;
}

// A null configuration is skipped silently, which lets Save run with either side absent.
void WriteInt(apCONFIG* config, const char* name, int32_t value)
{
    if (config)
        config->SetInt(name, value, false);
}

void WriteFloat(apCONFIG* config, const char* name, float value)
{
    if (config)
        config->SetFloat(name, value, false);
}

// --- the services ---------------------------------------------------------------

vidQUALITY_SERVICES gServices;

// Used when no computerName service is installed. On failure the name is empty, and vidScaleMark
// then consists of its suffix alone.
dsSTRING ComputerName()
{
    char name[256];
    if (!osGetComputerName(name, sizeof(name)))
        return dsSTRING();
    return dsSTRING(name);
}

// Effective vertical sync: forced off, forced on, or as wanted.
int EffectiveVsync(const vidSETTINGS& s)
{
    // vsyncMode outranks vsyncOn: mode 2 with vsyncOn 0 gives 1, mode 1 with vsyncOn 1 gives 0,
    // and any other mode leaves the choice to vsyncOn.
    if (s.vsyncMode == 1)
        return 0;
    if (s.vsyncMode == 2)
        return 1;
    return s.vsyncOn;
}

}   // namespace

// --- loading and saving ----------------------------------------------------------

void vidSETTINGS::SetDefaults()
{
    // A fresh record supplies the values, so the member initialisers in the class stay the one
    // place where they are written. A field without a line below keeps what it holds.
    const vidSETTINGS initial;
    parallaxQuality = initial.parallaxQuality;
    decalQuality = initial.decalQuality;
    ssao = initial.ssao;
    anisotropyLevel = initial.anisotropyLevel;
    shadowMapQuality = initial.shadowMapQuality;
    smoothShadows = initial.smoothShadows;
    vsyncOn = initial.vsyncOn;
    vsyncMode = initial.vsyncMode;
    gamma = initial.gamma;
    brightness = initial.brightness;
    contrast = initial.contrast;
    saturation = initial.saturation;
    modeIndex = initial.modeIndex;
    width = initial.width;
    height = initial.height;
    bitsPerPixel = initial.bitsPerPixel;
    fullScreen = initial.fullScreen;
    extraBackBuffer = initial.extraBackBuffer;
    highShatterQuality = initial.highShatterQuality;
    textureQuality = initial.textureQuality;
    renderGrass = initial.renderGrass;
    normalMapMode = initial.normalMapMode;
    ignoreVidMemCheck = initial.ignoreVidMemCheck;
    shaderLodDistance = initial.shaderLodDistance;
    stereo3D = initial.stereo3D;
    stereoSeparation = initial.stereoSeparation;
    stereoConvergence = initial.stereoConvergence;
    stereoStrength = initial.stereoStrength;
}

void vidSETTINGS::Load(apCONFIG* userOptions, apCONFIG* appConfig, const vidDRIVER* driver)
{
    // Read must come first, since Validate works on the values just read, and Save last, so that
    // the configurations receive the fitted values.
    Read(userOptions, appConfig);
    Validate(driver);
    Save(userOptions, appConfig);
}

void vidSETTINGS::Read(const apCONFIG* user, const apCONFIG* app)
{
    // The mode index has no key; it stays -1 until Validate finds a mode. Setting fullScreen to 1
    // makes full screen the fallback for a missing key, although a new record starts with 0.
    modeIndex = -1;
    fullScreen = 1;

    // The size and depth fall back to what the record already holds: 640 x 480 x 32 in a new
    // record, 1024 x 768 x 32 after ApplyBasePreset.
    width = ReadInt(app, "Video.VIDEO_SizeX", width);
    height = ReadInt(app, "Video.VIDEO_SizeY", height);
    bitsPerPixel = ReadInt(app, "Video.VIDEO_BPP", bitsPerPixel);
    // Full screen is saved to the application configuration (as the video
    // layer's window toggle writes it), so it is read from there.
    fullScreen = ReadFlag(app, "Video.VIDEO_FullScr", fullScreen);

    vsyncOn = ReadInt(user, "Video.VIDEO_Wait_VSync", vsyncOn);
    vsyncMode = ReadInt(user, "Video.VIDEO_Force_VSync", vsyncMode);
    // The colour values also fall back to the held ones. The levels further down use fixed
    // fallbacks that can differ from the initialisers: a missing VIDEO_ShadowMapRes gives 2, while
    // a new record holds 0.
    gamma = ReadFloat(user, "Video.VIDEO_Gamma", gamma);
    brightness = ReadFloat(user, "Video.VIDEO_Brightness", brightness);
    contrast = ReadFloat(user, "Video.VIDEO_Contrast", contrast);
    saturation = ReadFloat(user, "Video.VIDEO_Saturation", saturation);
    textureQuality = ReadInt(user, "Video.VIDEO_TextureQuality", 0);
    shadowMapQuality = ReadInt(user, "Video.VIDEO_ShadowMapQual", 0);
    shadowMapResolution = ReadInt(user, "Video.VIDEO_ShadowMapRes", 2);
    smoothShadows = ReadFlag(user, "Video.VIDEO_SmoothShadow", 0);
    anisotropyLevel = ReadInt(user, "Video.VIDEO_AF_Qual", 0);
    decalQuality = ReadInt(user, "Video.VIDEO_DecalQual", 1);
    ssao = ReadFlag(user, "Video.VIDEO_UseSSAO", 1);
    edgeAA = ReadFlag(user, "Video.VIDEO_UseEdgeAA", 1);
    parallaxQuality = ReadInt(user, "Video.VIDEO_ParallaxMappingQual", 0);
    parallaxShadows = ReadFlag(user, "Video.VIDEO_UseParallaxShadows", 0);
    renderGrass = ReadFlag(user, "Video.VIDEO_RenderGrass", 1);
    stereo3D = ReadFlag(user, "Video.VIDEO_Stereo3D", 0);
    stereoSeparation = ReadFloat(user, "Video.VIDEO_Stereo3DSeparation", 1.0f);
    stereoConvergence = ReadFloat(user, "Video.VIDEO_Stereo3DConvergence", 1.0f);
    stereoStrength = ReadFloat(user, "Video.VIDEO_Stereo3DStrength", 1.0f);

    debugShaders = ReadFlag(app, "Video.VIDEO_DebugShaders", 0);
    extraBackBuffer = ReadFlag(app, "Video.VIDEO_TripleBuf", 0);
    // The key has the opposite sense of the field: a stored 1 gives highShatterQuality 0. Save
    // inverts it again, so both places must change together.
    highShatterQuality = ReadFlag(app, "Video.VIDEO_LowShatterQual", 0) ? 0 : 1;
    ignoreVidMemCheck = ReadFlag(app, "Video.VIDEO_IgnoreVidMemCheck", 0);
    shaderLodDistance = ReadFloat(app, "Video.VIDEO_ShaderLodDistance", 20.0f);
    ssaoAmount = ReadFloat(app, "Video.VIDEO_SSAOAmount", 1.0f);
    ssaoAmbient = ReadFloat(app, "Video.VIDEO_SSAOAmbient", 0.05f);
    // Not read from a key: each Read starts at the better mode and Validate lowers it for the
    // present driver, so a limit met on another driver is not carried over.
    normalMapMode = 1;
}

// Keys and their side must match Read, or a written value would be looked up in the wrong
// configuration. The shader LOD distance and the two SSAO amounts are read but not written here,
// so their entries stay as they are.
void vidSETTINGS::Save(apCONFIG* userOptions, apCONFIG* appConfig) const
{
    WriteInt(appConfig, "Video.VIDEO_SizeX", width);
    WriteInt(appConfig, "Video.VIDEO_SizeY", height);
    WriteInt(appConfig, "Video.VIDEO_BPP", bitsPerPixel);
    WriteInt(appConfig, "Video.VIDEO_FullScr", fullScreen);
    WriteInt(appConfig, "Video.VIDEO_DebugShaders", debugShaders);
    WriteInt(appConfig, "Video.VIDEO_TripleBuf", extraBackBuffer);
    WriteInt(appConfig, "Video.VIDEO_LowShatterQual", highShatterQuality ? 0 : 1);
    WriteInt(appConfig, "Video.VIDEO_IgnoreVidMemCheck", ignoreVidMemCheck);

    WriteInt(userOptions, "Video.VIDEO_ParallaxMappingQual", parallaxQuality);
    WriteInt(userOptions, "Video.VIDEO_UseParallaxShadows", parallaxShadows);
    WriteInt(userOptions, "Video.VIDEO_DecalQual", decalQuality);
    WriteInt(userOptions, "Video.VIDEO_UseSSAO", ssao);
    WriteInt(userOptions, "Video.VIDEO_UseEdgeAA", edgeAA);
    WriteInt(userOptions, "Video.VIDEO_AF_Qual", anisotropyLevel);
    WriteInt(userOptions, "Video.VIDEO_ShadowMapQual", shadowMapQuality);
    WriteInt(userOptions, "Video.VIDEO_ShadowMapRes", shadowMapResolution);
    WriteInt(userOptions, "Video.VIDEO_SmoothShadow", smoothShadows);
    WriteInt(userOptions, "Video.VIDEO_Wait_VSync", vsyncOn);
    WriteInt(userOptions, "Video.VIDEO_Force_VSync", vsyncMode);
    WriteFloat(userOptions, "Video.VIDEO_Gamma", gamma);
    WriteFloat(userOptions, "Video.VIDEO_Brightness", brightness);
    WriteFloat(userOptions, "Video.VIDEO_Contrast", contrast);
    WriteFloat(userOptions, "Video.VIDEO_Saturation", saturation);
    WriteInt(userOptions, "Video.VIDEO_TextureQuality", textureQuality);
    WriteInt(userOptions, "Video.VIDEO_RenderGrass", renderGrass);
    WriteInt(userOptions, "Video.VIDEO_Stereo3D", stereo3D);
    WriteFloat(userOptions, "Video.VIDEO_Stereo3DSeparation", stereoSeparation);
    WriteFloat(userOptions, "Video.VIDEO_Stereo3DConvergence", stereoConvergence);
    WriteFloat(userOptions, "Video.VIDEO_Stereo3DStrength", stereoStrength);
}

// --- fitting to the driver -------------------------------------------------------------

int vidSETTINGS::AnisotropySamples(int level)
{
    static const int samples[] = {1, 2, 4, 8, 16};
    // The clamp keeps the index inside the five entries, for example level 7 gives 16 samples and
    // level -1 gives 1.
    return samples[std::clamp(level, 0, 4)];
}

void vidSETTINGS::LimitAnisotropy(const vidDRIVER& driver)
{
    // The level itself must be clamped as well: AnisotropySamples treats 7 as 4, so with a cap of
    // 16 the loop would stop at once and leave 7 in the record.
    anisotropyLevel = std::clamp(anisotropyLevel, 0, 4);
    // With a cap of 4, level 4 (16 samples) and level 3 (8) are rejected and level 2 (4) stays.
    // The test for 0 ends the loop even if the cap is 0.
    while (anisotropyLevel > 0 && driver.GetCaps().maxAnisotropyCap < AnisotropySamples(anisotropyLevel))
        --anisotropyLevel;
}

void vidSETTINGS::LimitNormalMapMode(const vidDRIVER& driver)
{
    const vidCAPS& caps = driver.GetCaps();
    normalMapMode = std::clamp(normalMapMode, 0, 1);
    if (normalMapMode == 1 && !caps.dxn)
        normalMapMode = 0;
    // Mode 0 is the floor even when the driver lacks block-compressed maps:
    // the texture loader then keeps the maps uncompressed.
}

void vidSETTINGS::Validate(const vidDRIVER* driver)
{
    if (!driver)
        return;
    const vidCAPS& caps = driver->GetCaps();

    // The asked size goes in and the found mode's size and depth replace it below. `mode` stays
    // null when nothing fits, and the full-screen test relies on that.
    modeIndex = driver->FindBestMode(width, height);
    const vidMODE_INFO* mode = nullptr;
    if (modeIndex >= 0) {
        mode = &caps.modes[size_t(modeIndex)];
        width = mode->width;
        height = mode->height;
        bitsPerPixel = mode->bitsPerPixel;
    }
    LimitAnisotropy(*driver);
    // Without immediate presenting the switch is set to on; the forcing choice in vsyncMode is
    // left as it is.
    if (!(driver->GetStateFlags() & vidSTATE_IMMEDIATE_PRESENT))
        vsyncOn = 1;
    // A mode that lacks the desktop format is used in full screen only. With no mode found,
    // fullScreen is left alone.
    if (mode && !(mode->modeFlags & vidMODE_DESKTOP_FORMAT))
        fullScreen = 1;
    // Below 4096 MB the best shadow-map resolution drops one step: 2048 MB turns 0 into 1, while 1
    // and 2 stay. A memory size of 0 gives nothing to judge by and changes nothing.
    if (caps.videoMemoryMb > 0 && caps.videoMemoryMb < 4096 && shadowMapResolution == 0)
        shadowMapResolution = 1;
    LimitNormalMapMode(*driver);
    textureQuality = std::clamp(textureQuality, 0, 2);
    // Ambient occlusion is kept only where the driver reports float targets.
    if (!(driver->GetStateFlags() & vidSTATE_FLOAT_TARGET))
        ssao = 0;
}

uint32_t vidSETTINGS::Compare(const vidSETTINGS& a, const vidSETTINGS& b, const vidDRIVER* driver)
{
    uint32_t changes = 0;
    // Size is compared through the mode index, so both records should have been validated against
    // the same driver. Vertical sync is compared by its effect: mode 2 with vsyncOn 0 equals mode
    // 0 with vsyncOn 1 and sets no bit.
    if (a.modeIndex != b.modeIndex || a.fullScreen != b.fullScreen || EffectiveVsync(a) != EffectiveVsync(b))
        changes |= vidCHANGE_MODE | vidCHANGE_SHADERS;
    if (a.parallaxQuality != b.parallaxQuality || a.debugShaders != b.debugShaders)
        changes |= vidCHANGE_SHADERS;
    if (a.normalMapMode != b.normalMapMode || a.textureQuality != b.textureQuality)
        changes |= vidCHANGE_TEXTURES;
    // A null driver counts as one without stereo, so the bit stays clear.
    if (a.stereo3D != b.stereo3D && driver && (driver->GetStateFlags() & vidSTATE_STEREO))
        changes |= vidCHANGE_STEREO;
    if (a.gamma != b.gamma || a.brightness != b.brightness || a.contrast != b.contrast)
        changes |= vidCHANGE_GAMMA;
    return changes;
}

// --- presets -------------------------------------------------------------------------

void vidSETTINGS::ApplyBasePreset()
{
    // Fields not set here, such as gamma, vertical sync, full screen and edge anti-aliasing, keep
    // their loaded values. The mode index is not looked up again, so it still belongs to the
    // earlier size until the next Validate.
    width = 1024;
    height = 768;
    bitsPerPixel = 32;
    parallaxQuality = 1;
    parallaxShadows = 1;
    decalQuality = 2;
    ssao = 1;
    anisotropyLevel = 2;
    shadowMapQuality = 3;
    shadowMapResolution = 0;
    smoothShadows = 1;
    textureQuality = 2;
    presetMarker = 1;
    normalMapMode = 1;
    renderGrass = 1;
    ignoreVidMemCheck = 0;
}

namespace {

// The brace lists of presets A to D fill these fields by position, so reordering them would shift
// the levels without a compile error.
struct PRESET {
    int32_t parallaxQuality;
    int32_t decalQuality;
    int32_t anisotropyLevel;
    int32_t shadowMapQuality;
    int32_t renderGrass;   // -1: the base value
};

// The presets A-D over the base values; every preset also turns parallax
// shadows, smooth shadows and ambient occlusion off, and takes mid shadow-map
// resolution and low texture quality.
void ApplyPreset(vidSETTINGS& s, const PRESET& p)
{
    // The base must be applied first, because it writes the same fields and would undo the
    // preset's levels.
    s.ApplyBasePreset();
    s.parallaxQuality = p.parallaxQuality;
    s.parallaxShadows = 0;
    s.decalQuality = p.decalQuality;
    s.anisotropyLevel = p.anisotropyLevel;
    s.shadowMapQuality = p.shadowMapQuality;
    s.shadowMapResolution = 1;
    s.smoothShadows = 0;
    s.textureQuality = 0;
    // Presets C and D pass -1 and keep the base's grass on; A and B pass 0 and turn it off.
    if (p.renderGrass >= 0)
        s.renderGrass = p.renderGrass;
    s.ssao = 0;
}

}   // namespace

void vidSETTINGS::ApplyPresetA() { ApplyPreset(*this, {0, 0, 0, 0, 0}); }
void vidSETTINGS::ApplyPresetB() { ApplyPreset(*this, {0, 0, 0, 1, 0}); }
void vidSETTINGS::ApplyPresetC() { ApplyPreset(*this, {0, 1, 0, 2, -1}); }
// The highest of the four: anisotropy level 1, which is 2 samples, against level 2 in the base
// values.
void vidSETTINGS::ApplyPresetD() { ApplyPreset(*this, {1, 1, 1, 2, -1}); }

// --- detection -------------------------------------------------------------------------

void vidSETTINGS::DetectScale(int gpuClass, const vidDRIVER& driver, const apCONFIG* userOptions, double cpuScore)
{
    // Starting from the base values gives a class without a case below a full set of levels too.
    ApplyBasePreset();
    switch (gpuClass) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
        // These classes take the desktop size in place of 1024 x 768; the levels that follow equal
        // the base values.
        width = driver.GetCaps().desktopWidth;
        height = driver.GetCaps().desktopHeight;
        shadowMapQuality = 3;
        shadowMapResolution = 0;
        smoothShadows = 1;
        parallaxQuality = 1;
        parallaxShadows = 1;
        anisotropyLevel = 2;
        decalQuality = 2;
        presetMarker = 1;
        ssao = 1;
        break;
    case 10:
        width = 1152;
        height = 648;
        bitsPerPixel = 32;
        // The held value is the fallback, so null options or a missing key leave the colours as
        // loaded.
        gamma = ReadFloat(userOptions, "Video.VIDEO_Gamma", gamma);
        contrast = ReadFloat(userOptions, "Video.VIDEO_Contrast", contrast);
        brightness = ReadFloat(userOptions, "Video.VIDEO_Brightness", brightness);
        shadowMapResolution = 0;
        parallaxQuality = 0;
        parallaxShadows = 0;
        shadowMapQuality = 3;
        anisotropyLevel = 2;
        decalQuality = 2;
        presetMarker = 1;
        fullScreen = 1;
        normalMapMode = 1;
        renderGrass = 1;
        // Forces vertical sync on whatever vsyncOn says; class 11 below forces it off with 1.
        vsyncMode = 2;
        ssao = 1;
        smoothShadows = 1;
        break;
    case 11:
        width = 1280;
        height = 720;
        bitsPerPixel = 32;
        vsyncMode = 1;
        presetMarker2 = 0;
        shadowMapResolution = 0;
        normalMapMode = 0;
        parallaxQuality = 0;
        parallaxShadows = 0;
        shadowMapQuality = 3;
        smoothShadows = 1;
        presetMarker = 1;
        fullScreen = 1;
        renderGrass = 1;
        decalQuality = 2;
        ssao = 1;
        anisotropyLevel = 2;
        textureQuality = 1;
        break;
    default: break;
    }
    // Applies to every class, after the switch, and replaces the base's 2. ApplyQualityClass sets
    // the field again from video memory when it follows.
    textureQuality = 1;
    // Both limits are exclusive and add up: a score of 15 changes nothing, 13 lowers the shadows,
    // and 10 lowers the shadows and also turns decals and grass off.
    if (cpuScore < 15.0)
        shadowMapQuality = 1;
    if (cpuScore < 12.0) {
        decalQuality = 0;
        renderGrass = 0;
    }
}

namespace {

// The levels each graphics-card class sets (classes 5-7 as 1-3).
struct QUALITY_CLASS_LEVELS {
    // The table rows below are filled by position in this order.
    int32_t renderGrass;
    int32_t anisotropyLevel;
    int32_t shadowMapQuality;
    int32_t shadowMapResolution;
    int32_t parallaxQuality;
    int32_t parallaxShadows;
    int32_t ssao;
    int32_t edgeAA;
    int32_t smoothShadows;
};
// Shadow-map resolution counts downwards: class 1 has 2, the lowest, and class 3 has 0, the best.
// Anisotropy level 3 in the last row means 8 samples.
constexpr QUALITY_CLASS_LEVELS kQualityClassLevels[] = {
    {0, 0, 1, 2, 0, 0, 0, 0, 1},   // class 1
    {1, 1, 2, 1, 0, 0, 1, 0, 1},   // class 2
    {1, 3, 3, 0, 1, 1, 1, 1, 1},   // class 3
};

}   // namespace

void vidSETTINGS::ApplyQualityClass(int gpuClass, const vidDRIVER& driver)
{
    // Classes 1 to 3 and 5 to 7 both map to rows 0 to 2. Class 4 gives row 3, class 10 row 5 and
    // class 0 row -1; these fail the range test and keep the levels they had.
    const int row = gpuClass >= 5 ? gpuClass - 5 : gpuClass - 1;
    if (row >= 0 && row < 3) {
        const QUALITY_CLASS_LEVELS& levels = kQualityClassLevels[row];
        renderGrass = levels.renderGrass;
        anisotropyLevel = levels.anisotropyLevel;
        shadowMapQuality = levels.shadowMapQuality;
        shadowMapResolution = levels.shadowMapResolution;
        parallaxQuality = levels.parallaxQuality;
        parallaxShadows = levels.parallaxShadows;
        ssao = levels.ssao;
        edgeAA = levels.edgeAA;
        smoothShadows = levels.smoothShadows;
    }
    const int32_t memory = driver.GetCaps().videoMemoryMb;
    // The limits belong to the higher level: 449 gives 0, 450 gives 1 and 900 gives 2. This runs
    // for classes without a table row as well.
    textureQuality = memory < 450 ? 0 : memory < 900 ? 1 : 2;
}

// --- the operation -----------------------------------------------------------------------

void vidSetQualityServices(const vidQUALITY_SERVICES* services)
{
    // The record is copied, so the caller's may go away, but the functions it points to must stay
    // callable.
    gServices = services ? *services : vidQUALITY_SERVICES();
}

apCONFIG* vidGetUserOptions()
{
    // Asked anew on each call and not cached, so a change of active user takes effect at the next
    // load or save.
    apCONFIG* options = gServices.getUserOptions ? gServices.getUserOptions() : nullptr;
    return options ? options : apConfigGetGlobal();
}

void vidLoadUserSettings(vidSETTINGS& settings)
{
    // Loading also writes to the configurations, through Save. Without a driver the values are
    // written back unfitted.
    settings.Load(vidGetUserOptions(), apConfigGetGlobal(), vidGetDriver());
}

void vidSaveUserSettings(const vidSETTINGS& settings)
{
    // The values must be in the configurations before either file is saved. The global one is
    // saved even without a saveUserOptions service, since it holds the display keys.
    settings.Save(vidGetUserOptions(), apConfigGetGlobal());
    if (gServices.saveUserOptions)
        gServices.saveUserOptions();
    apConfigSaveGlobal();
}

dsSTRING vidScaleMark()
{
    // The mark is compared as a whole, so a changed computer name or suffix makes type 0 detect
    // again.
    dsSTRING mark = gServices.computerName ? gServices.computerName() : ComputerName();
    mark += "_SCVER_16";
    return mark;
}

int vidApplyQuality(int type)
{
    const vidDRIVER* driver = vidGetDriver();
    // The result is the same 1 as after a completed run, so callers cannot tell the two apart.
    if (!driver)
        return 1;
    apCONFIG* user = vidGetUserOptions();
    apCONFIG* app = apConfigGetGlobal();
    vidSETTINGS settings;
    // Runs before the mark is checked, so a type 0 call that ends early has still put fallbacks
    // and fitted values into the configurations, though without calling vidSaveUserSettings.
    settings.Load(user, app, driver);

    if (type == 0) {
        const dsSTRING mark = vidScaleMark();
        dsSTRING stored;
        // An empty stored mark counts as none. Without an application configuration no mark can be
        // found, and detection goes ahead.
        if (app && app->GetString("Video.VIDEO_ScaleCompName", stored) && stored.Length() > 0 &&
            (stored == mark.CStr() || stored == "NO_FIRST_RUN"))
            return 1;
        apConfigSetString("Video", "VIDEO_ScaleCompName", mark.CStr());
        if (gServices.resetSoundSettings)
            gServices.resetSoundSettings();
    }

    // For type 6 and above no branch below applies, so these values are the final ones.
    settings.ApplyBasePreset();
    if (type == 0 || type == 1) {
        settings.Load(user, app, driver);
        const int gpuClass = driver->GetCaps().gpuClass;
        const double score = gServices.cpuBenchmark ? gServices.cpuBenchmark() : osCpuBenchmark();
        settings.DetectScale(gpuClass, *driver, user, score);
        // Must follow DetectScale, whose base values would overwrite the class levels. For classes
        // with a table row it also replaces the shadow quality and grass chosen from the processor
        // score; decals are not in the table and keep theirs.
        settings.ApplyQualityClass(gpuClass, *driver);
    } else if (type == 2) {
        settings.ApplyPresetA();
    } else if (type == 3) {
        settings.ApplyPresetB();
    } else if (type == 4) {
        settings.ApplyPresetC();
    } else if (type == 5) {
        settings.ApplyPresetD();
    }

    // The chosen levels are stored without another Validate; they are fitted to the driver when
    // Load next reads them.
    vidSaveUserSettings(settings);
    return 1;
}
