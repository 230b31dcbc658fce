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

#include "engine/devtools/ap_options_page.h"

class vidSETTINGS;

// Control ids of the page's dialog. A radio group's buttons are listed in
// the order of the values they show.
enum : int {
    apSCALE_DETECT_ID = 1349,
    apSCALE_FAST_ID = 1351,
    apSCALE_QUALITY_ID = 1353,
    apSCALE_AF_OFF_ID = 1213,
    apSCALE_AF_2X_ID = 1208,
    apSCALE_AF_4X_ID = 1209,
    apSCALE_AF_8X_ID = 1210,
    apSCALE_AF_16X_ID = 1211,
    apSCALE_GRASS_ID = 1445,
    apSCALE_DECALS_ID = 1443,
    apSCALE_PARALLAX_ID = 1440,
    apSCALE_SSAO_ID = 1432,
    apSCALE_EDGE_AA_ID = 1444,
    apSCALE_SHADOW_LOW_ID = 1401,
    apSCALE_SHADOW_MID_ID = 1402,
    apSCALE_SHADOW_BEST_ID = 1403,
    apSCALE_SHADOW_RES_BEST_ID = 1399,
    apSCALE_SHADOW_RES_MID_ID = 1398,
    apSCALE_SHADOW_RES_LOW_ID = 1391,
    apSCALE_SMOOTH_ID = 1379,
    apSCALE_DXT5_NORMALS_ID = 1446,
    apSCALE_IGNORE_VIDMEM_ID = 1386,
    apSCALE_TRIPLE_BUFFER_ID = 1447,
    apSCALE_DEBUG_SHADERS_ID = 1442,
    apSCALE_TEXTURE_LOW_ID = 1404,
    apSCALE_TEXTURE_MID_ID = 1405,
    apSCALE_TEXTURE_HIGH_ID = 1406,
    apSCALE_NO_MULTITHREADING_ID = 1410,
};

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
