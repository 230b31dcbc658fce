// The "Sound" page of the developer options window (dialog 117).
//
// Check boxes bound to keys of section "Sound" (the machine's switches and
// the sound system's debugging displays; "5.1 Music", "Enable EAX" and
// "Switch left/right channels" per user), the most sounds played at once,
// three volume sliders (0-500, per cent of the user's "Sound.Sfx_Volume",
// "Sound.Music_Volume" and "Sound.Voice_Volume"), "Off HW Mixing" (the
// negation of the user's "Sound.HWMixing"), the HRTF quality radios and the
// fixed EAX preset ("Sound.EAX_DebugPreset"). "Defaults" resets the sound
// options and shows them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/devtools/ap_options_page.h"

// Control ids of the page's dialog: the check boxes of section "Sound",
// then the other controls. The HRTF radios are consecutive, None first.
enum : int {
    apSOUND_ENABLE_ID = 1031,
    apSOUND_DISABLE_NONBLOCKING_ID = 1039,
    apSOUND_VISUALIZATION_ID = 1040,
    apSOUND_SHOW_DONT_SHOW_BASIC_ID = 1437,
    apSOUND_SHOW_DETAILS_ID = 1431,
    apSOUND_SHOW_SPAWN_ID = 1432,
    apSOUND_SHOW_SPAWN_SPIKES_ID = 1433,
    apSOUND_SHOW_PLAY_ID = 1434,
    apSOUND_SHOW_PLAY_VIRTUAL_ID = 1435,
    apSOUND_SHOW_PLAY_2D_ID = 1439,
    apSOUND_SHOW_FSB_USAGE_ID = 1436,
    apSOUND_SHOW_MEMORY_ID = 1438,
    apSOUND_DISABLE_SOUNDS_ID = 1037,
    apSOUND_DISABLE_STREAMED_ID = 1041,
    apSOUND_RUNTIME_DISABLE_ENABLE_ID = 1038,
    apSOUND_MUSIC_ID = 1033,
    apSOUND_MUSIC_5_1_ID = 1136,
    apSOUND_OFF_STREAMING_ID = 1035,
    apSOUND_EAX_ID = 1144,
    apSOUND_SWITCH_CHANNELS_ID = 1134,
    apSOUND_CLAMP_PLAYING_ID = 1138,
    apSOUND_MAX_PLAYING_ID = 1372,
    apSOUND_EFFECT_VOLUME_ID = 1032,
    apSOUND_MUSIC_VOLUME_ID = 1034,
    apSOUND_VOICE_VOLUME_ID = 1036,
    apSOUND_OFF_HW_MIXING_ID = 1135,
    apSOUND_HRTF_NONE_ID = 1141,
    apSOUND_HRTF_LIGHT_ID = 1142,
    apSOUND_HRTF_FULL_ID = 1143,
    apSOUND_USE_FIXED_PRESET_ID = 1146,
    apSOUND_PRESET_LIST_ID = 1147,
    apSOUND_DEFAULTS_ID = 1126,
};

// The EAX preset names, in list order.
constexpr int apEAX_PRESET_COUNT = 24;
extern const char* const apEAX_PRESET_NAMES[apEAX_PRESET_COUNT];

class apPAGE_SOUND : public apOPTIONS_PAGE {
public:
    static constexpr int kResourceId = 117;

    // Registers the page's dialog template.
    apPAGE_SOUND();

    void OnRefresh() override;
    int HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    // The bindings and slider ranges; then OnRefresh.
    void Setup();
    void FillPresets();
    void Apply();
    void ResetToDefaults();

    bool m_bound = false;
};
