/*
 * Shows the video driver's colour correction and display modes in a dialog and writes the user's
 * choices to two configurations. OnInit fills the sliders and adds the one driver row, and
 * OnRefresh or a pick in the driver list then fills the mode list. List rows carry their meaning
 * as item data: the driver row holds a driver pointer, a mode row an index into the driver's mode
 * array. Everything that needs the driver again goes through SelectedDriver, which checks that
 * pointer first. The slider positions are the only copy of edited colour values until OnApply
 * reads them back.
 */
#include "engine/devtools/ap_page_video.h"

#include <cmath>
#include <cstdio>

#include "engine/devtools/ap_options_page.h"
#include "engine/ps/ap_config.h"
#include "engine/video/vid_driver.h"
#include "platform/plt_controls.h"

namespace {

// One colour-correction slider, the edit beside it, its range and tick,
// the mapping value = position / divisor + offset, and the user's key.
struct COLOUR_SLIDER {
    int slider;
    int edit;
    int minPos;
    int maxPos;
    int tick;
    float divisor;
    float offset;
    const char* userKey;
};

// Positions 2 to 52 over 10 give a gamma of 0.2 to 5.2.
constexpr COLOUR_SLIDER kGammaSlider = {apVIDEO_GAMMA_ID,   apVIDEO_GAMMA_EDIT_ID, 2, 52, 5, 10.0f, 0.0f,
                                        "Video.VIDEO_Gamma"};
constexpr COLOUR_SLIDER kSaturationSlider = {
    apVIDEO_SATURATION_ID, apVIDEO_SATURATION_EDIT_ID, 0, 100, 1, 100.0f, 0.0f, "Video.VIDEO_Saturation"};
constexpr COLOUR_SLIDER kContrastSlider = {apVIDEO_CONTRAST_ID,   apVIDEO_CONTRAST_EDIT_ID, 0, 200, 1, 100.0f, 0.0f,
                                           "Video.VIDEO_Contrast"};
// The offset moves the range below zero: position 0 gives -1.0, 100 gives 0.0 and 200 gives 1.0.
constexpr COLOUR_SLIDER kBrightnessSlider = {
    apVIDEO_BRIGHTNESS_ID, apVIDEO_BRIGHTNESS_EDIT_ID, 0, 200, 1, 100.0f, -1.0f, "Video.VIDEO_Brightness"};
// OnInit pairs this order by index with its array of driver values, so both must change together.
constexpr const COLOUR_SLIDER* kSliders[] = {&kGammaSlider, &kSaturationSlider, &kContrastSlider, &kBrightnessSlider};

float SliderValue(const COLOUR_SLIDER& s, int pos) { return static_cast<float>(pos) / s.divisor + s.offset; }

// The nearest position of a value, so that an unchanged setting is stored
// back unchanged.
int SliderPos(const COLOUR_SLIDER& s, float value)
{
    // Inverse of SliderValue: a brightness of 0.25 gives (0.25 + 1) * 100 = 125, and 125 / 100 - 1
    // is 0.25 again. Rounding matters because a float product just below a whole number would
    // otherwise be cut to the position beneath it.
    return static_cast<int>(std::lround((value - s.offset) * s.divisor));
}

void VideoPageShowValue(pltDIALOG& dialog, int edit, float value)
{
    // The longest float printed by "%f" has a sign, 39 digits, a point and 6 decimals, 47
    // characters, so it fits.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    dialog.SetItemText(edit, text);
}

// The size the mode list's best fit is sought for: the driver's current
// mode, else the size of the settings it runs with.
void CurrentSize(const vidDRIVER& driver, int& width, int& height)
{
    if (const vidMODE_INFO* mode = driver.GetCurrentModeInfo()) {
        width = mode->width;
        height = mode->height;
    } else {
        width = driver.GetCurrentSettings().width;
        height = driver.GetCurrentSettings().height;
    }
}

}   // namespace

apPAGE_VIDEO::apPAGE_VIDEO() : apOPTIONS_PAGE(kResourceId)
{
    pltRegisterDialogTemplate(kResourceId,
                              {
                                  {apVIDEO_DRIVER_LIST_ID, pltCONTROL_KIND::COMBO, ""},
                                  {apVIDEO_MODE_LIST_ID, pltCONTROL_KIND::COMBO, ""},
                                  {apVIDEO_WINDOWED_ID, pltCONTROL_KIND::CHECK_BOX, "Windowed"},
                                  {apVIDEO_FRONT_BUFFER_ID, pltCONTROL_KIND::CHECK_BOX, "Front buffer"},
                                  {apVIDEO_VSYNC_ID, pltCONTROL_KIND::CHECK_BOX, "V.Sync"},
                                  {apVIDEO_WAIT_PENDING_ID, pltCONTROL_KIND::CHECK_BOX, "Wait for frame end"},
                                  {apVIDEO_GAMMA_ID, pltCONTROL_KIND::SLIDER, "Gamma"},
                                  {apVIDEO_GAMMA_EDIT_ID, pltCONTROL_KIND::EDIT, ""},
                                  {apVIDEO_SATURATION_ID, pltCONTROL_KIND::SLIDER, "Saturation"},
                                  {apVIDEO_SATURATION_EDIT_ID, pltCONTROL_KIND::EDIT, ""},
                                  {apVIDEO_CONTRAST_ID, pltCONTROL_KIND::SLIDER, "Contrast [0..5]"},
                                  {apVIDEO_CONTRAST_EDIT_ID, pltCONTROL_KIND::EDIT, ""},
                                  {apVIDEO_BRIGHTNESS_ID, pltCONTROL_KIND::SLIDER, "Brightness [-1..+1]"},
                                  {apVIDEO_BRIGHTNESS_EDIT_ID, pltCONTROL_KIND::EDIT, ""},
                                  {apVIDEO_IGNORE_VIDMEM_ID, pltCONTROL_KIND::CHECK_BOX, "Ignore VIDMem Check"},
                              });
}

int apPAGE_VIDEO::OnInit()
{
    vidDRIVER* driver = vidGetDriver();
    pltDIALOG* dialog = GetWindow();
    if (!driver || !dialog)
        return 0;

    BindCheck("Video", "VIDEO_FullScr", apVIDEO_WINDOWED_ID, 1, 0);
    BindCheck("Video", "VIDEO_Wait_VSync", apVIDEO_VSYNC_ID, 0, 1);
    BindCheck("Video", "Wait_Pending", apVIDEO_WAIT_PENDING_ID, 0, 0);
    dialog->ShowControl(apVIDEO_FRONT_BUFFER_ID, false);

    const vidCOLOUR_CORRECTION& colour = driver->GetColourCorrection();
    // Same order as kSliders: gamma, saturation, contrast, brightness.
    const float values[] = {colour.gamma, colour.saturation, colour.contrast, colour.brightness};
    for (int i = 0; i < 4; ++i) {
        const COLOUR_SLIDER& s = *kSliders[i];
        dialog->SetRange(s.slider, s.minPos, s.maxPos);
        dialog->SetTickFrequency(s.slider, s.tick);
        dialog->SetPos(s.slider, SliderPos(s, values[i]));
        // The edit shows the driver's exact value, not the slider's rounded one. A gamma of 2.23
        // sits at position 22 and reads 2.230000; the text becomes 2.200000 once the slider sends
        // a notification, and 2.2 is what OnApply stores.
        VideoPageShowValue(*dialog, s.edit, values[i]);
    }

    // The row keeps the pointer itself as item data, and SelectedDriver compares it with the live
    // driver before handing it out.
    const int item =
        dialog->AddItem(apVIDEO_DRIVER_LIST_ID, driver->GetName().CStr(), reinterpret_cast<intptr_t>(driver));
    dialog->SetSelection(apVIDEO_DRIVER_LIST_ID, item);
    dialog->EnableControl(apVIDEO_DRIVER_LIST_ID, false);
    return 0;
}

int apPAGE_VIDEO::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return 0;
    // Slider movement arrives as a notification whose lparam points to the sender's record. A
    // notification from another control changes nothing but still returns 1.
    if (message == pltWM_NOTIFY) {
        const auto* notify = reinterpret_cast<const pltNOTIFY*>(lparam);
        for (const COLOUR_SLIDER* s : kSliders) {
            if (notify && notify->controlId == s->slider)
                VideoPageShowValue(*dialog, s->edit, SliderValue(*s, dialog->GetPos(s->slider)));
        }
        return 1;
    }
    // Picking a driver rebuilds the mode list and then falls through to return 0, while picking a
    // mode only updates the "Windowed" box and returns 1.
    if (message == pltWM_COMMAND && pltHighWord(wparam) == pltCBN_SELENDOK) {
        if (pltLowWord(wparam) == apVIDEO_DRIVER_LIST_ID) {
            FillModeList();
        } else if (pltLowWord(wparam) == apVIDEO_MODE_LIST_ID) {
            UpdateWindowed();
            return 1;
        }
    }
    return 0;
}

void apPAGE_VIDEO::OnRefresh()
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return;
    dialog->EnableControl(apVIDEO_DRIVER_LIST_ID, false);
    // The mode list is filled here only when the configured driver name matches a row. Otherwise
    // the lists stay as they are.
    const apCONFIG* app = apConfigGetGlobal();
    dsSTRING name;
    if (!app || !app->GetString("Video.VIDEO_Drv", name))
        return;
    const int item = dialog->FindItem(apVIDEO_DRIVER_LIST_ID, name.CStr());
    if (item < 0)
        return;
    dialog->SetSelection(apVIDEO_DRIVER_LIST_ID, item);
    FillModeList();
}

void apPAGE_VIDEO::OnApply()
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return;
    const vidDRIVER* driver = SelectedDriver();
    if (!driver) {
        pltMessageBeep();
        return;
    }
    // The colour values are stored before the mode is looked at, so they are kept even when the
    // mode check below beeps and returns.
    if (apCONFIG* user = apGetOptionsUserConfig()) {
        for (const COLOUR_SLIDER* s : kSliders)
            user->SetFloat(s->userKey, SliderValue(*s, dialog->GetPos(s->slider)), true);
    }
    const int item = dialog->GetSelection(apVIDEO_MODE_LIST_ID);
    const auto& modes = driver->GetCaps().modes;
    // A row number is not a mode index, since FillModeList leaves out unusable modes. If modes 0
    // and 1 were left out, the first row added carries index 2. No selection becomes -1 and fails
    // the range check.
    const intptr_t index = item < 0 ? -1 : dialog->GetItemData(apVIDEO_MODE_LIST_ID, item);
    if (index < 0 || index >= static_cast<intptr_t>(modes.size())) {
        pltMessageBeep();
        return;
    }
    if (apCONFIG* app = apConfigGetGlobal()) {
        const vidMODE_INFO& mode = modes[static_cast<size_t>(index)];
        app->SetInt("Video.VIDEO_SizeX", mode.width, true);
        app->SetInt("Video.VIDEO_SizeY", mode.height, true);
        app->SetInt("Video.VIDEO_BPP", mode.bitsPerPixel, true);
    }
}

vidDRIVER* apPAGE_VIDEO::SelectedDriver() const
{
    const pltDIALOG* dialog = GetWindow();
    const int item = dialog ? dialog->GetSelection(apVIDEO_DRIVER_LIST_ID) : -1;
    if (item < 0)
        return nullptr;
    // The stored pointer may outlive its driver, so it is only compared, not dereferenced, until
    // it proves equal to the current one. Callers must handle null.
    auto* driver = reinterpret_cast<vidDRIVER*>(dialog->GetItemData(apVIDEO_DRIVER_LIST_ID, item));
    // The item keeps the driver it was made for; a driver made since (or
    // none) is not that one.
    return driver && driver == vidGetDriver() ? driver : nullptr;
}

void apPAGE_VIDEO::FillModeList()
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return;
    // Cleared before the driver is looked up, so without a valid driver the list ends up empty
    // instead of keeping old rows.
    dialog->ClearItems(apVIDEO_MODE_LIST_ID);
    if (const vidDRIVER* driver = SelectedDriver()) {
        int width = 0;
        int height = 0;
        CurrentSize(*driver, width, height);
        // The best mode is an index into the mode array, whereas the selection needs a row, so the
        // loop notes the row AddItem returned for that index. If the best mode is not among the
        // rows added, row 0 is selected.
        const int best = driver->FindBestMode(width, height);
        const auto& modes = driver->GetCaps().modes;
        int selected = 0;
        char text[64];
        for (size_t i = 0; i < modes.size(); ++i) {
            const vidMODE_INFO& mode = modes[i];
            if (!(mode.modeFlags & vidMODE_USABLE))
                continue;
            std::snprintf(text, sizeof text, "%i * %i (%i bpp)", mode.width, mode.height, mode.bitsPerPixel);
            const int item = dialog->AddItem(apVIDEO_MODE_LIST_ID, text, static_cast<intptr_t>(i));
            if (static_cast<int>(i) == best)
                selected = item;
        }
        dialog->SetSelection(apVIDEO_MODE_LIST_ID, selected);
    }
    // UpdateWindowed returns early when there is no driver or mode, so the box is enabled first;
    // otherwise it could stay disabled because of an earlier mode.
    dialog->EnableControl(apVIDEO_WINDOWED_ID, true);
    UpdateWindowed();
}

void apPAGE_VIDEO::UpdateWindowed()
{
    pltDIALOG* dialog = GetWindow();
    const vidDRIVER* driver = SelectedDriver();
    const int item = dialog ? dialog->GetSelection(apVIDEO_MODE_LIST_ID) : -1;
    if (!driver || item < 0)
        return;
    const intptr_t index = dialog->GetItemData(apVIDEO_MODE_LIST_ID, item);
    const auto& modes = driver->GetCaps().modes;
    if (index < 0 || index >= static_cast<intptr_t>(modes.size()))
        return;
    // Returning to a desktop-format mode only enables the box again. The check removed by the
    // other branch is not restored.
    if (modes[static_cast<size_t>(index)].modeFlags & vidMODE_DESKTOP_FORMAT) {
        dialog->EnableControl(apVIDEO_WINDOWED_ID, true);
    } else {
        dialog->SetCheck(apVIDEO_WINDOWED_ID, false);
        dialog->EnableControl(apVIDEO_WINDOWED_ID, false);
    }
}
