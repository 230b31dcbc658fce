// The "Video" page of the developer options window (dialog 116).
//
// It shows the video driver (its name, its display modes with the one
// nearest its current mode selected, and its current colour correction),
// and binds three switches: "Windowed" (the negation of
// "Video.VIDEO_FullScr"), "V.Sync" (the user's "Video.VIDEO_Wait_VSync")
// and "Wait for frame end" ("Video.Wait_Pending"). Continue stores the
// colour correction into the active user's options and the chosen mode's
// size and depth into the application configuration (keys that exist only);
// without a driver, or without a mode, it beeps instead.
//
// A mode whose display format is not the desktop's cannot be shown in a
// window: choosing it unchecks and disables "Windowed".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/devtools/ap_options_page.h"

class vidDRIVER;

// Control ids of the page's dialog. Each colour-correction slider has an
// edit beside it showing its value.
enum : int {
    apVIDEO_DRIVER_LIST_ID = 1002,
    apVIDEO_MODE_LIST_ID = 1012,
    apVIDEO_WINDOWED_ID = 1007,
    apVIDEO_FRONT_BUFFER_ID = 1008,
    apVIDEO_VSYNC_ID = 1024,
    apVIDEO_WAIT_PENDING_ID = 1025,
    apVIDEO_IGNORE_VIDMEM_ID = 1082,
    apVIDEO_GAMMA_ID = 1368,
    apVIDEO_GAMMA_EDIT_ID = 1036,
    apVIDEO_SATURATION_ID = 1370,
    apVIDEO_SATURATION_EDIT_ID = 1375,
    apVIDEO_CONTRAST_ID = 1371,
    apVIDEO_CONTRAST_EDIT_ID = 1376,
    apVIDEO_BRIGHTNESS_ID = 1372,
    apVIDEO_BRIGHTNESS_EDIT_ID = 1377,
};

class apPAGE_VIDEO : public apOPTIONS_PAGE {
public:
    static constexpr int kResourceId = 116;

    // Registers the page's dialog template.
    apPAGE_VIDEO();

    int OnInit() override;
    void OnApply() override;
    void OnRefresh() override;
    int HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    // The driver of the selected item of the driver list; null when none.
    vidDRIVER* SelectedDriver() const;
    void FillModeList();
    void UpdateWindowed();
};
