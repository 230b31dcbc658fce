// The reverb of the kit-backed system: a target record chosen by preset
// name (the kit's named presets, then those of "fmod_presets_data"), sent to
// the kit by the frame's update when it changed; switched off and on again
// without losing the chosen name.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "engine/filelist/fnm_sound_paths.h"
#include "engine/os/os_file.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/sound/snd_system_kit.h"
#include "engine/sound/snd_tables.h"

namespace snd {

namespace {

// The default is clamped as well, and lo must not exceed hi, as std::clamp requires. A "Room" of
// 50 becomes 0 and one of -20000 becomes -10000.
int IntKey(const psSECTION& s, const char* key, int def, int lo, int hi)
{
    return std::clamp(s.GetIntDef(key, def), lo, hi);
}

float FloatKey(const psSECTION& s, const char* key, float def, float lo, float hi)
{
    return std::clamp(s.GetFloatDef(key, def), lo, hi);
}

// Builds a full record from a section. A missing key takes its default and a value out of range
// goes to the nearer limit: without "DecayTime" the decay is 1.49, and a "DecayTime" of 50 gives
// 20.
pltAUDIO_REVERB ReadPreset(const psSECTION& s)
{
    pltAUDIO_REVERB r;
    // The fields from here to flags are fixed; no key of the section changes them.
    r.instance = 0;
    r.environment = 0;
    r.envSize = 7.5f;
    r.envDiffusion = 1.0f;
    r.roomLF = 0;
    r.decayLFRatio = 1.0f;
    r.echoTime = 0.25f;
    r.echoDepth = 0.0f;
    r.modulationTime = 0.25f;
    r.modulationDepth = 0.0f;
    r.airAbsorptionHF = -5.0f;
    r.flags = 0x3F;
    r.room = IntKey(s, "Room", -1000, -10000, 0);
    r.roomHF = IntKey(s, "RoomHF", -100, -10000, 0);
    r.roomRolloffFactor = FloatKey(s, "RoomRolloffFactor", 0.0f, 0.0f, 10.0f);
    r.decayTime = FloatKey(s, "DecayTime", 1.49f, 0.1f, 20.0f);
    r.decayHFRatio = FloatKey(s, "DecayHFRatio", 0.83f, 0.1f, 2.0f);
    r.reflections = IntKey(s, "Reflections", -2602, -10000, 1000);
    r.reflectionsDelay = FloatKey(s, "ReflectionsDelay", 0.007f, 0.0f, 0.3f);
    r.reverb = IntKey(s, "Reverb", 200, -10000, 2000);
    r.reverbDelay = FloatKey(s, "ReverbDelay", 0.011f, 0.0f, 0.1f);
    r.hfReference = FloatKey(s, "HFReference", 5000.0f, 1000.0f, 20000.0f);
    r.lfReference = FloatKey(s, "LFReference", 250.0f, 20.0f, 1000.0f);
    r.diffusion = FloatKey(s, "Diffusion", 100.0f, 0.0f, 100.0f);
    r.density = FloatKey(s, "Density", 100.0f, 0.0f, 100.0f);
    return r;
}

}   // namespace

void SYSTEM_KIT::LoadPresets()
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return;
    // The sound folder's own record first, else the game's.
    psSECTION root;
    // Just one of the two sources is read; they are not merged. The empty-folder test keeps a path
    // that begins with the bare separator from being tried.
    const dsSTRING path = sndSoundPathText + "\\fmod_presets_data.ps";
    if (!sndSoundPathText.IsEmpty() && osFileExists(path.CStr()))
        root = loader->LoadFile(path.CStr(), nullptr, nullptr);
    else
        root = loader->LoadPakRecord("fmod_presets_data.ps", nullptr, nullptr);
    if (!root.IsNull())
        LoadPresetsSection(root.GetSectionDef("fmod_presets"));
}

// Names and records lie in two parallel arrays, where an index in one is the same preset in the
// other. Sections add to what is loaded already.
void SYSTEM_KIT::LoadPresetsSection(const psSECTION& presets)
{
    if (presets.IsNull())
        return;
    for (psSECTION_ITERATOR it(presets, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const char* name = it.GetKeyName().GetStr();
        const pltAUDIO_REVERB record = ReadPreset(it.GetSection());
        const int32_t at = FindPresetIndex(m_loadedPresetNames, name);
        // A name seen before has its record replaced in place, so the later section wins and the
        // indices stay as they are.
        if (at >= 0) {
            m_loadedPresets[size_t(at)] = record;
        } else {
            m_loadedPresetNames.Push(dsSTRING(name));
            m_loadedPresets.push_back(record);
        }
    }
}

// The kit's own presets come first, so a loaded preset under one of their names is not reached.
// The result points to m_builtinPreset, which the next call may overwrite, or into the loaded
// array, which loading may change; copy it at once, as SetPreset does.
const pltAUDIO_REVERB* SYSTEM_KIT::FindPreset(const char* name)
{
    if (!name)
        return nullptr;
    if (pltAudioReverbPreset(name, &m_builtinPreset))
        return &m_builtinPreset;
    const int32_t at = FindPresetIndex(m_loadedPresetNames, name);
    return at >= 0 ? &m_loadedPresets[size_t(at)] : nullptr;
}

// Only changes the target; ApplyReverb sends it. Null counts as the empty name, which selects the
// default record. A name found nowhere leaves the chosen name as it was.
void SYSTEM_KIT::SetPreset(const char* name)
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::SetPreset"))
        return;
    if (!name)
        name = "";
    if (!(m_flags & SYSTEM_INITIALISED) || m_presetName == name)
        return;
    if (!*name) {
        m_targetReverb = pltAUDIO_REVERB{};
        m_presetName = dsSTRING();
    } else if (const pltAUDIO_REVERB* found = FindPreset(name)) {
        m_targetReverb = *found;
        m_presetName = dsSTRING(name);
    }
    // Reverb off: the name records the choice, the kit hears "Off".
    if (!(m_flags & SYSTEM_EAX))
        m_targetReverb = pltAUDIO_REVERB{};
}

void SYSTEM_KIT::EnableEAX(bool enable)
{
    if (!ThreadAllowed(this, "snd::SYSTEM_KIT::EnableEAX") || TestFlags(SYSTEM_EAX) == enable)
        return;
    SetFlags(SYSTEM_EAX, enable);
    // The name is copied and cleared first, because SetPreset returns at once for the name already
    // chosen and the target would not follow the new flag. When switching off, SetPreset records
    // the name again but resets the target; when switching on, it brings the preset's record back.
    const dsSTRING previous = m_presetName;
    m_presetName = dsSTRING();
    SetPreset(previous.CStr());
}

// Compares the records byte by byte, so several changes between two calls cost one kit call, and a
// change that was taken back costs none. m_reverbSets counts the sends.
void SYSTEM_KIT::ApplyReverb()
{
    if (std::memcmp(&m_targetReverb, &m_appliedReverb, sizeof(pltAUDIO_REVERB)) == 0)
        return;
    m_appliedReverb = m_targetReverb;
    m_eventSystem->SetReverbProperties(m_appliedReverb);
    ++m_reverbSets;
}

}   // namespace snd
