/*
 * Connects the sound settings of two configurations to a dialog. Most check boxes go through
 * bindings that Setup makes once; the sliders, the HRTF radios, the mixing box and the preset list
 * are loaded and stored by hand. The init message runs Setup, which ends in OnRefresh; WM_USER
 * fills the preset list; OK runs Apply. The defaults button resets the configurations first and
 * then reloads both kinds of control.
 */
#include "app/ap_page_sound.h"

#include <strings.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ap_options_page.h"
#include "os/os_sysinfo.h"
#include "platform/plt_controls.h"
#include "ps/ap_config.h"
#include "sound/gs_sound_options.h"

// Shown in this order but stored and looked up by name, so reordering does not change what a saved
// preset means.
const char* const apEAX_PRESET_NAMES[apEAX_PRESET_COUNT] = {
    "Off", "Generic", "Padded Cell", "Room", "Bathroom", "Living Room",
    "Stone Room", "Auditorium", "Concert Hall", "Cave", "Arena", "Hangar",
    "Carpetted Hallway", "Hallway", "Stone Corridor", "Alley", "Forest", "City",
    "Mountains", "Quarry", "Plain", "Parking Lot", "Sewer Pipe", "Underwater",
};

namespace {

enum : int {
    kEnableSound = 1031,
    kMusicOn = 1033,
    kMusicVolume = 1034,
    kVoiceVolume = 1036,
    kEffectVolume = 1032,
    kMusic51 = 1136,
    kEax = 1144,
    kUseFixedPreset = 1146,
    kPresetList = 1147,
    // The three HRTF ids must stay consecutive: the click test and CheckRadio both work on the
    // range from the first to the last.
    kHrtfNone = 1141,
    kHrtfLight = 1142,
    kHrtfFull = 1143,
    kSwitchChannels = 1134,
    kOffHwMixing = 1135,
    kOffStreaming = 1035,
    kClampPlaying = 1138,
    kMaxPlaying = 1372,
    kDefaults = 1126,
};

// The volume sliders: control, user key and the value of a missing key.
struct VOLUME {
    int slider;
    const char* key;
    // A volume as a factor, not a slider position: 0.85 is position 85.
    float missing;
};
constexpr VOLUME kVolumes[] = {
    {kEffectVolume, "Sound.Sfx_Volume", 0.85f},
    {kMusicVolume, "Sound.Music_Volume", 0.75f},
    {kVoiceVolume, "Sound.Voice_Volume", 1.0f},
};

// The check boxes of section "Sound", in binding order.
struct SWITCH {
    const char* key;
    int control;
    // Handed to BindCheck as its last argument.
    int perUser;
    const char* text;
};
constexpr SWITCH kSwitches[] = {
    {"Sound", kEnableSound, 0, "Enable sound"},
    {"DisableNonblocking", 1039, 0, "Disable non-blocking"},
    {"EnableVisualization", 1040, 0, "Visualization"},
    {"ShowSoundsDontShowBasic", 1437, 0, "+ don't show basic"},
    {"ShowSoundsDetails", 1431, 0, "Show details"},
    {"ShowSoundsSpawn", 1432, 0, "Sounds spawn"},
    {"ShowSoundsSpawnSpikes", 1433, 0, "+ spawn spikes"},
    {"ShowSoundsPlay", 1434, 0, "Playing"},
    {"ShowSoundsPlayVirtual", 1435, 0, "+ show virtual"},
    {"ShowSoundsPlay2D", 1439, 0, "Playing (2d only)"},
    {"ShowSoundsFSBUsage", 1436, 0, "FSB Usage"},
    {"ShowSoundsMemory", 1438, 0, "Memory (works with non-blocking)"},
    {"DisableSounds", 1037, 0, "Disable all sounds"},
    {"DisableStreamed", 1041, 0, "Disable streamed (paks only)"},
    {"RuntimeDisableEnable", 1038, 0, "+ runtime enable/disable"},
    {"Music", kMusicOn, 0, ""},
    {"Music_5_1", kMusic51, 1, "5.1 Music"},
    {"OffStreaming", kOffStreaming, 0, "Off Streaming"},
    {"EAX", kEax, 1, "Enable EAX"},
    {"SwitchChn", kSwitchChannels, 1, "Switch left/right channels"},
    {"ClampNSndPlay", kClampPlaying, 0, "Clamp Nmb of Playing:"},
};

// The index of each radio is the stored HRTF value: 0, 1 or 2.
constexpr int kHrtfRadios[] = {kHrtfNone, kHrtfLight, kHrtfFull};

// An int or a yes/no value; `missing` when neither.
int ReadSwitch(const apCONFIG* config, const char* name, int missing) {
    // The number is tried first and the yes/no form only when that read fails, so either spelling
    // of a switch is understood.
    int number = 0;
    if (config && config->GetInt(name, number)) return number;
    bool flag = false;
    if (config && config->GetBool(name, flag)) return flag ? 1 : 0;
    return missing;
}

std::vector<pltCONTROL_DESC> Template() {
    std::vector<pltCONTROL_DESC> controls;
    // The bound boxes come straight from kSwitches; the controls added below are the ones without
    // a row there.
    for (const SWITCH& s : kSwitches) controls.push_back({s.control, pltCONTROL_KIND::CHECK_BOX, s.text});
    controls.push_back({kMusicVolume, pltCONTROL_KIND::SLIDER, "Music:"});
    controls.push_back({kVoiceVolume, pltCONTROL_KIND::SLIDER, "Voice:"});
    controls.push_back({kEffectVolume, pltCONTROL_KIND::SLIDER, "Effect:"});
    controls.push_back({kUseFixedPreset, pltCONTROL_KIND::CHECK_BOX, "Use Fixed Preset:"});
    controls.push_back({kPresetList, pltCONTROL_KIND::COMBO, ""});
    controls.push_back({kHrtfNone, pltCONTROL_KIND::RADIO, "None"});
    controls.push_back({kHrtfLight, pltCONTROL_KIND::RADIO, "Light"});
    controls.push_back({kHrtfFull, pltCONTROL_KIND::RADIO, "Full"});
    controls.push_back({kOffHwMixing, pltCONTROL_KIND::CHECK_BOX, "Off HW Mixing"});
    controls.push_back({kMaxPlaying, pltCONTROL_KIND::EDIT, ""});
    controls.push_back({kDefaults, pltCONTROL_KIND::BUTTON, "Defaults"});
    return controls;
}

} // namespace

apPAGE_SOUND::apPAGE_SOUND() : apOPTIONS_PAGE(kResourceId) { pltRegisterDialogTemplate(kResourceId, Template()); }

// Returns 1 for the init message and 0 for all others. Handlers called from here may rely on the
// window being there.
int apPAGE_SOUND::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t) {
    if (!GetWindow()) return 0;
    switch (message) {
    case pltWM_INITDIALOG:
        Setup();
        return 1;
    case pltWM_USER:
        FillPresets();
        return 0;
    case pltWM_COMMAND:
        // OK is recognised by its id alone, whatever the notification code; the other two commands
        // must also be clicks.
        if (pltLowWord(wparam) == pltIDOK)
            Apply();
        else if (pltHighWord(wparam) == pltBN_CLICKED && pltLowWord(wparam) == kDefaults)
            ResetToDefaults();
        else if (pltHighWord(wparam) == pltBN_CLICKED && pltLowWord(wparam) >= kHrtfNone &&
                 pltLowWord(wparam) <= kHrtfFull)
            // The HRTF radios are one group: a click checks only its own.
            GetWindow()->CheckRadio(kHrtfNone, kHrtfFull, pltLowWord(wparam));
        return 0;
    default:
        return 0;
    }
}

void apPAGE_SOUND::Setup() {
    pltDIALOG* dialog = GetWindow();
    // The bindings are made once: making them again would only repeat
    // every load and save.
    if (!m_bound) {
        // m_bound guards this loop because Setup also runs from ResetToDefaults.
        for (const SWITCH& s : kSwitches) BindCheck("Sound", s.key, s.control, 0, s.perUser);
        BindInt();
        m_bound = true;
    }
    for (const VOLUME& volume : kVolumes) {
        // Positions are hundredths of a volume, so the slider spans 0.0 to 5.0 with a tick every
        // 0.2. The range is set before OnRefresh places the sliders.
        dialog->SetRange(volume.slider, 0, 500);
        dialog->SetTickFrequency(volume.slider, 20);
    }
    OnRefresh();
}

// Reloads only the controls that are not bound; the bound boxes are left to LoadBindings.
void apPAGE_SOUND::OnRefresh() {
    pltDIALOG* dialog = GetWindow();
    if (!dialog) return;
    const apCONFIG* user = apGetOptionsUserConfig();
    for (const VOLUME& volume : kVolumes) {
        float value = volume.missing;
        if (user) user->GetFloat(volume.key, value);
        // Rounds to the nearest step, since truncation would lose one whenever the float product
        // falls just under a whole number. A stored 0.85 gives 85, which Apply writes back as
        // 0.85.
        dialog->SetPos(volume.slider, static_cast<int>(std::lround(value * 100.0f)));
    }
    // The box says "off" while the key says "on", so it is checked when the value is 0. A missing
    // key counts as 0 and shows as checked.
    dialog->SetCheck(kOffHwMixing, ReadSwitch(user, "Sound.HWMixing", 0) == 0);
    // The default of -1 matches no radio, so a missing key leaves all three clear, as does a
    // number outside 0 to 2.
    const int hrtf = ReadSwitch(user, "Sound.HRTF", -1);
    for (int i = 0; i < 3; ++i) dialog->SetCheck(kHrtfRadios[i], hrtf == i);
}

void apPAGE_SOUND::FillPresets() {
    pltDIALOG* dialog = GetWindow();
    // These controls are disabled, not cleared, so Apply still reads the states of the mixing box
    // and the radios.
    for (int control : {kEnableSound, kOffHwMixing, kOffStreaming, kHrtfNone, kHrtfLight, kHrtfFull})
        dialog->EnableControl(control, false);
    dsSTRING current;
    const apCONFIG* app = apConfigGetGlobal();
    const bool hasPreset = app && app->GetString("Sound.EAX_DebugPreset", current);
    // WM_USER can arrive more than once; without this the names would pile up.
    dialog->ClearItems(kPresetList);
    for (const char* name : apEAX_PRESET_NAMES) {
        const int item = dialog->AddItem(kPresetList, name);
        // The saved name is matched without regard to case. With no key, or an unknown name, this
        // loop selects nothing.
        if (hasPreset && strcasecmp(name, current.CStr()) == 0) dialog->SetSelection(kPresetList, item);
    }
    dialog->EnableControl(kUseFixedPreset, true);
    dialog->EnableControl(kPresetList, true);
}

void apPAGE_SOUND::Apply() {
    pltDIALOG* dialog = GetWindow();
    if (apCONFIG* user = apGetOptionsUserConfig()) {
        // Divides by the same 100 that OnRefresh multiplies by; the two have to change together.
        for (const VOLUME& volume : kVolumes)
            user->SetFloat(volume.key, static_cast<float>(dialog->GetPos(volume.slider)) / 100.0f, true);
        // Reversed again: a checked box stores false.
        user->SetBool("Sound.HWMixing", dialog->GetCheck(kOffHwMixing) != 1, false);
        // Full is not read: 2 is stored whenever neither None nor Light is checked, and so also
        // when no radio is.
        const int hrtf = dialog->GetCheck(kHrtfNone) == 1 ? 0 : dialog->GetCheck(kHrtfLight) == 1 ? 1 : 2;
        user->SetInt("Sound.HRTF", hrtf, true);
    }
    if (apCONFIG* app = apConfigGetGlobal()) {
        const int item = dialog->GetSelection(kPresetList);
        // A negative index means no selection, and an empty name is then stored.
        const std::string preset = item < 0 ? std::string() : dialog->GetItemString(kPresetList, item);
        app->SetString("Sound.EAX_DebugPreset", preset.c_str(), false);
    }
}

void apPAGE_SOUND::ResetToDefaults() {
    // Has to come first, because the two calls below only show what the configurations now hold.
    gsSoundResetOptions(apGetOptionsUserConfig(), apConfigGetGlobal(), osCpuBenchmark());
    // The bindings already exist by now, so this refreshes only the sliders, the mixing box and
    // the radios.
    Setup();
    // The bound boxes show the reset values too, so that Continue keeps
    // them rather than writing the old ones back.
    LoadBindings();
}
