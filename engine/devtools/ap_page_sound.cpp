/*
 * Runs a dialog page whose settings travel by two routes. The switches in kSwitches are tied to
 * their configuration keys once, and the base page then loads and saves them. The sliders, the
 * mixing box, the HRTF radios and the preset list are read and written here by hand. HandleMessage
 * drives both: the init message binds, sets ranges and shows values, pltWM_USER fills the preset
 * list, OK stores the hand-kept controls, and the defaults button resets the options and shows
 * them again.
 */
#include "engine/devtools/ap_page_sound.h"

#include <strings.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/devtools/ap_options_page.h"
#include "engine/os/os_sysinfo.h"
#include "engine/ps/ap_config.h"
#include "engine/sound/gs_sound_options.h"
#include "platform/plt_controls.h"

// The text itself is what Apply stores and FillPresets looks up, so rewording an entry stops saved
// presets from matching. The table needs all apEAX_PRESET_COUNT entries: a shorter one would end
// in null pointers, which strcasecmp cannot take.
const char* const apEAX_PRESET_NAMES[apEAX_PRESET_COUNT] = {
    "Off",
    "Generic",
    "Padded Cell",
    "Room",
    "Bathroom",
    "Living Room",
    "Stone Room",
    "Auditorium",
    "Concert Hall",
    "Cave",
    "Arena",
    "Hangar",
    "Carpetted Hallway",
    "Hallway",
    "Stone Corridor",
    "Alley",
    "Forest",
    "City",
    "Mountains",
    "Quarry",
    "Plain",
    "Parking Lot",
    "Sewer Pipe",
    "Underwater",
};

namespace {

// The volume sliders: control, user key and the value of a missing key.
struct VOLUME {
    int slider;
    const char* key;
    // Held as a fraction, while the slider counts in per cent: 0.85 puts it at 85.
    float missing;
};
constexpr VOLUME kVolumes[] = {
    {apSOUND_EFFECT_VOLUME_ID, "Sound.Sfx_Volume", 0.85f},
    {apSOUND_MUSIC_VOLUME_ID, "Sound.Music_Volume", 0.75f},
    {apSOUND_VOICE_VOLUME_ID, "Sound.Voice_Volume", 1.0f},
};

// The check boxes of section "Sound", in binding order.
struct SWITCH {
    const char* key;
    int control;
    // 1 ties the key to the user's configuration, 0 to the machine's.
    int perUser;
    const char* text;
};
constexpr SWITCH kSwitches[] = {
    {"Sound", apSOUND_ENABLE_ID, 0, "Enable sound"},
    {"DisableNonblocking", apSOUND_DISABLE_NONBLOCKING_ID, 0, "Disable non-blocking"},
    {"EnableVisualization", apSOUND_VISUALIZATION_ID, 0, "Visualization"},
    {"ShowSoundsDontShowBasic", apSOUND_SHOW_DONT_SHOW_BASIC_ID, 0, "+ don't show basic"},
    {"ShowSoundsDetails", apSOUND_SHOW_DETAILS_ID, 0, "Show details"},
    {"ShowSoundsSpawn", apSOUND_SHOW_SPAWN_ID, 0, "Sounds spawn"},
    {"ShowSoundsSpawnSpikes", apSOUND_SHOW_SPAWN_SPIKES_ID, 0, "+ spawn spikes"},
    {"ShowSoundsPlay", apSOUND_SHOW_PLAY_ID, 0, "Playing"},
    {"ShowSoundsPlayVirtual", apSOUND_SHOW_PLAY_VIRTUAL_ID, 0, "+ show virtual"},
    {"ShowSoundsPlay2D", apSOUND_SHOW_PLAY_2D_ID, 0, "Playing (2d only)"},
    {"ShowSoundsFSBUsage", apSOUND_SHOW_FSB_USAGE_ID, 0, "FSB Usage"},
    {"ShowSoundsMemory", apSOUND_SHOW_MEMORY_ID, 0, "Memory (works with non-blocking)"},
    {"DisableSounds", apSOUND_DISABLE_SOUNDS_ID, 0, "Disable all sounds"},
    {"DisableStreamed", apSOUND_DISABLE_STREAMED_ID, 0, "Disable streamed (paks only)"},
    {"RuntimeDisableEnable", apSOUND_RUNTIME_DISABLE_ENABLE_ID, 0, "+ runtime enable/disable"},
    {"Music", apSOUND_MUSIC_ID, 0, ""},
    {"Music_5_1", apSOUND_MUSIC_5_1_ID, 1, "5.1 Music"},
    {"OffStreaming", apSOUND_OFF_STREAMING_ID, 0, "Off Streaming"},
    {"EAX", apSOUND_EAX_ID, 1, "Enable EAX"},
    {"SwitchChn", apSOUND_SWITCH_CHANNELS_ID, 1, "Switch left/right channels"},
    {"ClampNSndPlay", apSOUND_CLAMP_PLAYING_ID, 0, "Clamp Nmb of Playing:"},
};

// The index of a radio is the value stored for it: 0, 1 or 2.
constexpr int kHrtfRadios[] = {apSOUND_HRTF_NONE_ID, apSOUND_HRTF_LIGHT_ID, apSOUND_HRTF_FULL_ID};

// An int or a yes/no value; `missing` when neither.
int ReadSwitch(const apCONFIG* config, const char* name, int missing)
{
    // The integer is tried first and returned unchanged, so a value above 1 survives, which the
    // HRTF level needs for its 2. Only what does not read as an integer is tried as yes/no, and a
    // null configuration skips both.
    int number = 0;
    if (config && config->GetInt(name, number))
        return number;
    bool flag = false;
    if (config && config->GetBool(name, flag))
        return flag ? 1 : 0;
    return missing;
}

// The switch boxes come from the same table that Setup binds, so a new switch needs an entry there
// and no change here.
std::vector<pltCONTROL_DESC> Template()
{
    std::vector<pltCONTROL_DESC> controls;
    for (const SWITCH& s : kSwitches)
        controls.push_back({s.control, pltCONTROL_KIND::CHECK_BOX, s.text});
    controls.push_back({apSOUND_MUSIC_VOLUME_ID, pltCONTROL_KIND::SLIDER, "Music:"});
    controls.push_back({apSOUND_VOICE_VOLUME_ID, pltCONTROL_KIND::SLIDER, "Voice:"});
    controls.push_back({apSOUND_EFFECT_VOLUME_ID, pltCONTROL_KIND::SLIDER, "Effect:"});
    controls.push_back({apSOUND_USE_FIXED_PRESET_ID, pltCONTROL_KIND::CHECK_BOX, "Use Fixed Preset:"});
    controls.push_back({apSOUND_PRESET_LIST_ID, pltCONTROL_KIND::COMBO, ""});
    controls.push_back({apSOUND_HRTF_NONE_ID, pltCONTROL_KIND::RADIO, "None"});
    controls.push_back({apSOUND_HRTF_LIGHT_ID, pltCONTROL_KIND::RADIO, "Light"});
    controls.push_back({apSOUND_HRTF_FULL_ID, pltCONTROL_KIND::RADIO, "Full"});
    controls.push_back({apSOUND_OFF_HW_MIXING_ID, pltCONTROL_KIND::CHECK_BOX, "Off HW Mixing"});
    controls.push_back({apSOUND_MAX_PLAYING_ID, pltCONTROL_KIND::EDIT, ""});
    controls.push_back({apSOUND_DEFAULTS_ID, pltCONTROL_KIND::BUTTON, "Defaults"});
    return controls;
}

}   // namespace

apPAGE_SOUND::apPAGE_SOUND() : apOPTIONS_PAGE(kResourceId) { pltRegisterDialogTemplate(kResourceId, Template()); }

// Returns 1 just for the init message. Leaving early without a window is what lets Setup,
// FillPresets and Apply use GetWindow() untested.
int apPAGE_SOUND::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t)
{
    if (!GetWindow())
        return 0;
    switch (message) {
    case pltWM_INITDIALOG: Setup(); return 1;
    case pltWM_USER: FillPresets(); return 0;
    case pltWM_COMMAND:
        // OK is known by its id alone, while the other buttons must also carry the click
        // notification.
        if (pltLowWord(wparam) == pltIDOK)
            Apply();
        else if (pltHighWord(wparam) == pltBN_CLICKED && pltLowWord(wparam) == apSOUND_DEFAULTS_ID)
            ResetToDefaults();
        else if (pltHighWord(wparam) == pltBN_CLICKED && pltLowWord(wparam) >= apSOUND_HRTF_NONE_ID &&
                 pltLowWord(wparam) <= apSOUND_HRTF_FULL_ID)
            // The HRTF radios are one group: a click checks only its own.
            GetWindow()->CheckRadio(apSOUND_HRTF_NONE_ID, apSOUND_HRTF_FULL_ID, pltLowWord(wparam));
        return 0;
    default: return 0;
    }
}

void apPAGE_SOUND::Setup()
{
    pltDIALOG* dialog = GetWindow();
    // The bindings are made once: making them again would only repeat
    // every load and save.
    if (!m_bound) {
        for (const SWITCH& s : kSwitches)
            BindCheck("Sound", s.key, s.control, 0, s.perUser);
        BindInt();
        m_bound = true;
    }
    for (const VOLUME& volume : kVolumes) {
        dialog->SetRange(volume.slider, 0, 500);
        dialog->SetTickFrequency(volume.slider, 20);
    }
    OnRefresh();
}

void apPAGE_SOUND::OnRefresh()
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return;
    const apCONFIG* user = apGetOptionsUserConfig();
    for (const VOLUME& volume : kVolumes) {
        // The fallback is put in first and the result of GetFloat is not looked at, so without a
        // user configuration the slider shows the fallback.
        float value = volume.missing;
        if (user)
            user->GetFloat(volume.key, value);
        // Rounded, not cut off, so that a product just below a whole number does not lose a step.
        dialog->SetPos(volume.slider, static_cast<int>(std::lround(value * 100.0f)));
    }
    // The box says the opposite of the key: a missing key reads as 0 and the box is ticked.
    dialog->SetCheck(apSOUND_OFF_HW_MIXING_ID, ReadSwitch(user, "Sound.HWMixing", 0) == 0);
    // With no stored level the -1 matches no index, so all three radios are cleared.
    const int hrtf = ReadSwitch(user, "Sound.HRTF", -1);
    for (int i = 0; i < 3; ++i)
        dialog->SetCheck(kHrtfRadios[i], hrtf == i);
}

void apPAGE_SOUND::FillPresets()
{
    pltDIALOG* dialog = GetWindow();
    // These controls still show their values but cannot be changed by hand; Apply reads them all
    // the same.
    for (int control : {apSOUND_ENABLE_ID, apSOUND_OFF_HW_MIXING_ID, apSOUND_OFF_STREAMING_ID, apSOUND_HRTF_NONE_ID,
                        apSOUND_HRTF_LIGHT_ID, apSOUND_HRTF_FULL_ID})
        dialog->EnableControl(control, false);
    dsSTRING current;
    const apCONFIG* app = apConfigGetGlobal();
    const bool hasPreset = app && app->GetString("Sound.EAX_DebugPreset", current);
    // The list is emptied first because this runs on every pltWM_USER, and the names would
    // otherwise pile up.
    dialog->ClearItems(apSOUND_PRESET_LIST_ID);
    for (const char* name : apEAX_PRESET_NAMES) {
        const int item = dialog->AddItem(apSOUND_PRESET_LIST_ID, name);
        // Letter case is ignored. A stored name outside the table selects nothing here.
        if (hasPreset && strcasecmp(name, current.CStr()) == 0)
            dialog->SetSelection(apSOUND_PRESET_LIST_ID, item);
    }
    dialog->EnableControl(apSOUND_USE_FIXED_PRESET_ID, true);
    dialog->EnableControl(apSOUND_PRESET_LIST_ID, true);
}

void apPAGE_SOUND::Apply()
{
    pltDIALOG* dialog = GetWindow();
    if (apCONFIG* user = apGetOptionsUserConfig()) {
        // The reverse of OnRefresh: position 85 is stored as 0.85.
        for (const VOLUME& volume : kVolumes)
            user->SetFloat(volume.key, static_cast<float>(dialog->GetPos(volume.slider)) / 100.0f, true);
        // Negated again, to match OnRefresh: a ticked box stores false.
        user->SetBool("Sound.HWMixing", dialog->GetCheck(apSOUND_OFF_HW_MIXING_ID) != 1, false);
        // The first two radios are tested and everything else counts as 2.
        const int hrtf = dialog->GetCheck(apSOUND_HRTF_NONE_ID) == 1    ? 0
                         : dialog->GetCheck(apSOUND_HRTF_LIGHT_ID) == 1 ? 1
                                                                        : 2;
        user->SetInt("Sound.HRTF", hrtf, true);
    }
    if (apCONFIG* app = apConfigGetGlobal()) {
        const int item = dialog->GetSelection(apSOUND_PRESET_LIST_ID);
        // With nothing selected, an empty name replaces the stored preset.
        const std::string preset = item < 0 ? std::string() : dialog->GetItemString(apSOUND_PRESET_LIST_ID, item);
        app->SetString("Sound.EAX_DebugPreset", preset.c_str(), false);
    }
}

void apPAGE_SOUND::ResetToDefaults()
{
    // The configurations have to be reset before the controls are read from them. Setup can run
    // again here because m_bound skips the binding part.
    gsSoundResetOptions(apGetOptionsUserConfig(), apConfigGetGlobal(), osCpuBenchmark());
    Setup();
    // The bound boxes show the reset values too, so that Continue keeps
    // them rather than writing the old ones back.
    LoadBindings();
}
