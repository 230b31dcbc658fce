// The "Scale" page of the developer options window (dialog 121): the video
// quality levels of the active user's settings.
//
// Shown (WM_USER, and after each of its buttons) it loads the active user's
// video settings and shows them: the anisotropic filtering, shadow-map
// quality, shadow-map resolution and texture quality radio groups, and
// switches for grass, decals, parallax mapping, ambient occlusion, smooth
// shadows, block-compressed normal maps, the video-memory check, triple
// buffering, debug shaders and "CONFIG.DisableMultithreading". "Detect"
// runs the quality detection (vidApplyQuality 1); "Fast" and "Quality"
// store presets B and D and save the configuration files. Continue and
// Exit store the controls into the settings (levels the driver cannot do
// are lowered) and "DisableMultithreading" into the global configuration.
// Without a video driver the buttons only refresh the controls.
//
// Showing the settings leaves the driver's current settings alone: they are
// what the driver runs with, and the video layer's apply compares the saved
// settings with them to know what to redo.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/ap_options_page.h"

class vidSETTINGS;

class apPAGE_SCALE : public apOPTIONS_PAGE {
public:
    static constexpr int kResourceId = 121;

    // Registers the page's dialog template.
    apPAGE_SCALE();

    int OnInit() override { return 1; }
    void OnApply() override;
    void OnRefresh() override;
    int HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    // "Fast" (preset B) or "Quality" (preset D) into the user's settings.
    void StorePreset(void (vidSETTINGS::*preset)());
};
