// The named reverb presets, as 31-word reverb records.
#include "platform/audio/plt_audio.h"

#include <AL/efx-presets.h>

#include <cmath>
#include <strings.h>

namespace {

// Turns a preset name into a reverb record by looking it up in a table of EFX presets. The
// matching entry's linear gains become integer millibels on the way, while times, ratios and pans
// are copied as they are. The finished record is in the units that
// pltAUDIO_SYSTEM::SetReverbProperties converts back into EFX values.
struct PRESET {
    const char* name;
    EFXEAXREVERBPROPERTIES efx;
};

// The order is part of the result: a row's index is stored as the record's environment, so
// inserting or moving a row renumbers the ones behind it.
const PRESET kPresets[] = {
    {"Generic", EFX_REVERB_PRESET_GENERIC},
    {"Padded Cell", EFX_REVERB_PRESET_PADDEDCELL},
    {"Room", EFX_REVERB_PRESET_ROOM},
    {"Bathroom", EFX_REVERB_PRESET_BATHROOM},
    {"Living Room", EFX_REVERB_PRESET_LIVINGROOM},
    {"Stone Room", EFX_REVERB_PRESET_STONEROOM},
    {"Auditorium", EFX_REVERB_PRESET_AUDITORIUM},
    {"Concert Hall", EFX_REVERB_PRESET_CONCERTHALL},
    {"Cave", EFX_REVERB_PRESET_CAVE},
    {"Arena", EFX_REVERB_PRESET_ARENA},
    {"Hangar", EFX_REVERB_PRESET_HANGAR},
    {"Carpetted Hallway", EFX_REVERB_PRESET_CARPETEDHALLWAY},
    {"Hallway", EFX_REVERB_PRESET_HALLWAY},
    {"Stone Corridor", EFX_REVERB_PRESET_STONECORRIDOR},
    {"Alley", EFX_REVERB_PRESET_ALLEY},
    {"Forest", EFX_REVERB_PRESET_FOREST},
    {"City", EFX_REVERB_PRESET_CITY},
    {"Mountains", EFX_REVERB_PRESET_MOUNTAINS},
    {"Quarry", EFX_REVERB_PRESET_QUARRY},
    {"Plain", EFX_REVERB_PRESET_PLAIN},
    {"Parking Lot", EFX_REVERB_PRESET_PARKINGLOT},
    {"Sewer Pipe", EFX_REVERB_PRESET_SEWERPIPE},
    {"Underwater", EFX_REVERB_PRESET_UNDERWATER},
};

// A gain of 0.5 gives 2000 * log10(0.5), rounded to -602. The floor catches 0, which has no finite
// logarithm, and joins the curve smoothly, as 0.00001 is -10000 too.
int Millibels(float gain) { return gain <= 0.00001f ? -10000 : int(std::lround(2000.0 * std::log10(double(gain)))); }

}   // namespace

// Names match without regard to case. A null or unknown name returns false and leaves *out
// untouched.
bool pltAudioReverbPreset(const char* name, pltAUDIO_REVERB* out)
{
    if (!name)
        return false;
    if (strcasecmp(name, "Off") == 0) {
        *out = pltAUDIO_REVERB{};
        return true;
    }
    for (size_t i = 0; i < sizeof(kPresets) / sizeof(kPresets[0]); ++i) {
        if (strcasecmp(name, kPresets[i].name) != 0)
            continue;
        const EFXEAXREVERBPROPERTIES& e = kPresets[i].efx;
        pltAUDIO_REVERB r;
        r.environment = int(i);
        r.envSize = 7.5f;
        r.envDiffusion = e.flDiffusion;
        r.room = Millibels(e.flGain);
        r.roomHF = Millibels(e.flGainHF);
        r.roomLF = Millibels(e.flGainLF);
        r.decayTime = e.flDecayTime;
        r.decayHFRatio = e.flDecayHFRatio;
        r.decayLFRatio = e.flDecayLFRatio;
        r.reflections = Millibels(e.flReflectionsGain);
        r.reflectionsDelay = e.flReflectionsDelay;
        for (int k = 0; k < 3; ++k) {
            r.reflectionsPan[k] = e.flReflectionsPan[k];
            r.reverbPan[k] = e.flLateReverbPan[k];
        }
        r.reverb = Millibels(e.flLateReverbGain);
        r.reverbDelay = e.flLateReverbDelay;
        r.echoTime = e.flEchoTime;
        r.echoDepth = e.flEchoDepth;
        r.modulationTime = e.flModulationTime;
        r.modulationDepth = e.flModulationDepth;
        r.airAbsorptionHF = float(Millibels(e.flAirAbsorptionGainHF));
        r.hfReference = e.flHFReference;
        r.lfReference = e.flLFReference;
        r.roomRolloffFactor = e.flRoomRolloffFactor;
        r.diffusion = 100.0f;
        // A fraction becomes a percentage, 0.25 to 25; SetReverbProperties divides by 100 again.
        r.density = e.flDensity * 100.0f;
        // The two values differ in bit 0x20, which SetReverbProperties reads as the decay's
        // high-frequency limit.
        r.flags = e.iDecayHFLimit ? 0x3f : 0x1f;
        *out = r;
        return true;
    }
    return false;
}
