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

#include "app/ap_options_page.h"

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
