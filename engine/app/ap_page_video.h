// The "Video" page of the developer options window (dialog 116).
//
// It shows the video driver, its display modes and its colour correction,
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

#include "app/ap_options_page.h"
#include "ds/ds_string.h"

class vidDRIVER;

// What the page shows of the video driver beyond its modes.
struct apVIDEO_DRIVER_STATE {
    dsSTRING name;
    float gamma = 1.0f;
    float brightness = 0.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    int32_t width = 640;    // the current display mode's size
    int32_t height = 480;
};

// The driver keeps no name or current settings of its own yet, so these
// are read where the video layer takes them from: the name is the adapter
// "Video.VIDEO_Drv" that the driver is created for, the colour correction
// the active user's "Video.VIDEO_Gamma", "..._Brightness", "..._Contrast"
// and "..._Saturation", the size "Video.VIDEO_SizeX" and "Video.VIDEO_SizeY"
// of the application configuration; missing keys give the settings'
// defaults.
apVIDEO_DRIVER_STATE apReadVideoDriverState();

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
