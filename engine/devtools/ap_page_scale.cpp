/*
 * Edits the user's video settings through check boxes and radio groups. OnRefresh loads a
 * vidSETTINGS and shows it; OnApply loads one, overwrites it from the controls, fits it to the
 * driver and saves it. The detect and preset buttons take effect at once and then call OnRefresh,
 * which replaces choices that were not applied yet. Radio clicks are made exclusive by hand from
 * the group tables, which also map stored values to buttons. The multithreading switch is kept
 * apart from vidSETTINGS, in the global configuration.
 */
#include "engine/devtools/ap_page_scale.h"

#include <initializer_list>

#include "engine/ps/ap_config.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_settings.h"
#include "platform/plt_controls.h"

namespace {

// A radio group: the button of each value, value 0 first.
struct RADIO_GROUP {
    // The index is the setting's value. One button may stand for several values, and entries from
    // count on are 0 and not used.
    int buttons[5];
    int count;
};

// Anisotropic filtering levels 0-4: "Off", "2x", "4x", "8x", "16x".
constexpr RADIO_GROUP kAnisotropy = {
    {apSCALE_AF_OFF_ID, apSCALE_AF_2X_ID, apSCALE_AF_4X_ID, apSCALE_AF_8X_ID, apSCALE_AF_16X_ID}, 5};
// Shadow-map quality 0-3: 0 and 1 both show as "Low".
constexpr RADIO_GROUP kShadowQuality = {
    {apSCALE_SHADOW_LOW_ID, apSCALE_SHADOW_LOW_ID, apSCALE_SHADOW_MID_ID, apSCALE_SHADOW_BEST_ID}, 4};
// Shadow-map resolution 0 best, 1 mid, 2 low.
constexpr RADIO_GROUP kShadowResolution = {
    {apSCALE_SHADOW_RES_BEST_ID, apSCALE_SHADOW_RES_MID_ID, apSCALE_SHADOW_RES_LOW_ID}, 3};
// Texture quality 0-2.
constexpr RADIO_GROUP kTextureQuality = {{apSCALE_TEXTURE_LOW_ID, apSCALE_TEXTURE_MID_ID, apSCALE_TEXTURE_HIGH_ID}, 3};

// A click is looked up here; a group left out would still show its value, but clicking one of its
// buttons would not uncheck the others.
const RADIO_GROUP* const kGroups[] = {&kAnisotropy, &kShadowQuality, &kShadowResolution, &kTextureQuality};

bool Contains(const RADIO_GROUP& group, int id)
{
    for (int i = 0; i < group.count; ++i)
        if (group.buttons[i] == id)
            return true;
    return false;
}

// Checks `id` and unchecks the group's other buttons.
void CheckOnly(pltDIALOG& dialog, const RADIO_GROUP& group, int id)
{
    // Buttons are compared by id, not by index, because the "Low" shadow button is listed twice.
    // For value 0 both entries equal the id and "Low" ends up checked; comparing indexes would
    // check it at 0 and uncheck it again at 1.
    for (int i = 0; i < group.count; ++i)
        dialog.SetCheck(group.buttons[i], group.buttons[i] == id);
}

// Shows `value` in a group; a value out of range checks no button.
void ScalePageShowValue(pltDIALOG& dialog, const RADIO_GROUP& group, int value)
{
    // Id 0 equals no button in the tables, so a value such as 7 in a group of 5 unchecks them all.
    CheckOnly(dialog, group, value >= 0 && value < group.count ? group.buttons[value] : 0);
}

// Any check state other than 1 counts as off, so the result is 0 or 1 and can be stored or added
// directly.
int Checked(const pltDIALOG& dialog, int id) { return dialog.GetCheck(id) == 1 ? 1 : 0; }

// The value of the highest checked button among `buttons` (given for the
// values 1, 2, ...); 0 when none is checked.
int CheckedLevel(const pltDIALOG& dialog, std::initializer_list<int> buttons)
{
    // Later buttons override earlier ones. With just "8x" checked, the list 2x, 4x, 8x, 16x gives
    // 3, the index of "8x" in kAnisotropy; "Off" is not passed in and so gives 0.
    int level = 0;
    int value = 1;
    for (int button : buttons) {
        if (Checked(dialog, button))
            level = value;
        ++value;
    }
    return level;
}

}   // namespace

apPAGE_SCALE::apPAGE_SCALE() : apOPTIONS_PAGE(kResourceId)
{
    pltRegisterDialogTemplate(kResourceId,
                              {
                                  {apSCALE_DETECT_ID, pltCONTROL_KIND::BUTTON, "Detect"},
                                  {apSCALE_FAST_ID, pltCONTROL_KIND::BUTTON, "Fast"},
                                  {apSCALE_QUALITY_ID, pltCONTROL_KIND::BUTTON, "Quality"},
                                  {apSCALE_AF_OFF_ID, pltCONTROL_KIND::RADIO, "Off"},
                                  {apSCALE_AF_2X_ID, pltCONTROL_KIND::RADIO, "2x"},
                                  {apSCALE_AF_4X_ID, pltCONTROL_KIND::RADIO, "4x"},
                                  {apSCALE_AF_8X_ID, pltCONTROL_KIND::RADIO, "8x"},
                                  {apSCALE_AF_16X_ID, pltCONTROL_KIND::RADIO, "16x"},
                                  {apSCALE_GRASS_ID, pltCONTROL_KIND::CHECK_BOX, "Grass"},
                                  {apSCALE_DECALS_ID, pltCONTROL_KIND::CHECK_BOX, "Decals"},
                                  {apSCALE_PARALLAX_ID, pltCONTROL_KIND::CHECK_BOX, "Parallax"},
                                  {apSCALE_SSAO_ID, pltCONTROL_KIND::CHECK_BOX, "SSAO"},
                                  {apSCALE_EDGE_AA_ID, pltCONTROL_KIND::CHECK_BOX, "EdgeAA"},
                                  {apSCALE_SHADOW_LOW_ID, pltCONTROL_KIND::RADIO, "Low"},
                                  {apSCALE_SHADOW_MID_ID, pltCONTROL_KIND::RADIO, "Mid"},
                                  {apSCALE_SHADOW_BEST_ID, pltCONTROL_KIND::RADIO, "Best"},
                                  {apSCALE_SHADOW_RES_BEST_ID, pltCONTROL_KIND::RADIO, "Best"},
                                  {apSCALE_SHADOW_RES_MID_ID, pltCONTROL_KIND::RADIO, "Mid"},
                                  {apSCALE_SHADOW_RES_LOW_ID, pltCONTROL_KIND::RADIO, "Low"},
                                  {apSCALE_SMOOTH_ID, pltCONTROL_KIND::CHECK_BOX, "Smooth"},
                                  {apSCALE_DXT5_NORMALS_ID, pltCONTROL_KIND::CHECK_BOX, "DXT5 Normalmaps"},
                                  {apSCALE_IGNORE_VIDMEM_ID, pltCONTROL_KIND::CHECK_BOX, "Ignore VidMem Check"},
                                  {apSCALE_TRIPLE_BUFFER_ID, pltCONTROL_KIND::CHECK_BOX, "Triple buffering"},
                                  {apSCALE_DEBUG_SHADERS_ID, pltCONTROL_KIND::CHECK_BOX, "Debug shaders"},
                                  {apSCALE_TEXTURE_LOW_ID, pltCONTROL_KIND::RADIO, "Low (128 mb)"},
                                  {apSCALE_TEXTURE_MID_ID, pltCONTROL_KIND::RADIO, "Mid (256 mb)"},
                                  {apSCALE_TEXTURE_HIGH_ID, pltCONTROL_KIND::RADIO, "High (512 mb)"},
                                  {apSCALE_NO_MULTITHREADING_ID, pltCONTROL_KIND::CHECK_BOX, "Disable multithreading"},
                              });
}

int apPAGE_SCALE::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t)
{
    pltDIALOG* dialog = GetWindow();
    // Messages other than button clicks are left unhandled here.
    if (!dialog || message != pltWM_COMMAND || pltHighWord(wparam) != pltBN_CLICKED)
        return 0;
    const int id = pltLowWord(wparam);
    switch (id) {
    case apSCALE_DETECT_ID:
        vidApplyQuality(1);
        // The refresh must follow the quality change, as it reads the user settings again.
        OnRefresh();
        return 0;
    case apSCALE_FAST_ID: StorePreset(&vidSETTINGS::ApplyPresetB); return 0;
    case apSCALE_QUALITY_ID: StorePreset(&vidSETTINGS::ApplyPresetD); return 0;
    default: break;
    }
    // Check boxes are in none of the groups, so a click on one falls through without touching
    // other controls.
    for (const RADIO_GROUP* group : kGroups) {
        if (Contains(*group, id)) {
            CheckOnly(*dialog, *group, id);
            break;
        }
    }
    return 0;
}

// Stores a preset right away, without waiting for OnApply. With no driver nothing is stored and
// the page just shows the saved settings again.
void apPAGE_SCALE::StorePreset(void (vidSETTINGS::*preset)())
{
    if (vidGetDriver()) {
        vidSETTINGS settings;
        // The saved settings are loaded first, so whatever the presets do not set keeps the user's
        // value.
        vidLoadUserSettings(settings);
        // The base preset goes first and the chosen one on top; in the other order the base would
        // overwrite the choice.
        settings.ApplyBasePreset();
        (settings.*preset)();
        vidSaveUserSettings(settings);
    }
    OnRefresh();
}

void apPAGE_SCALE::OnRefresh()
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return;
    vidSETTINGS s;
    vidLoadUserSettings(s);
    ScalePageShowValue(*dialog, kAnisotropy, s.anisotropyLevel);
    dialog->SetCheck(apSCALE_GRASS_ID, s.renderGrass != 0);
    // The box shows just on or off. The exact decal level is worked out again in OnApply.
    dialog->SetCheck(apSCALE_DECALS_ID, s.decalQuality != 0);
    dialog->SetCheck(apSCALE_PARALLAX_ID, s.parallaxQuality != 0);
    dialog->SetCheck(apSCALE_SSAO_ID, s.ssao != 0);
    ScalePageShowValue(*dialog, kShadowQuality, s.shadowMapQuality);
    ScalePageShowValue(*dialog, kShadowResolution, s.shadowMapResolution);
    dialog->SetCheck(apSCALE_SMOOTH_ID, s.smoothShadows != 0);
    // The box is inverted against the setting: mode 0 is the checked state, and OnApply turns it
    // back the same way.
    dialog->SetCheck(apSCALE_DXT5_NORMALS_ID, s.normalMapMode == 0);
    dialog->SetCheck(apSCALE_IGNORE_VIDMEM_ID, s.ignoreVidMemCheck != 0);
    dialog->SetCheck(apSCALE_TRIPLE_BUFFER_ID, s.extraBackBuffer != 0);
    dialog->SetCheck(apSCALE_DEBUG_SHADERS_ID, s.debugShaders != 0);
    ScalePageShowValue(*dialog, kTextureQuality, s.textureQuality);

    // Stays 0, so the box is unchecked, when there is no global configuration.
    int noMultithreading = 0;
    if (const apCONFIG* config = apConfigGetGlobal())
        config->GetInt("CONFIG", "DisableMultithreading", noMultithreading);
    dialog->SetCheck(apSCALE_NO_MULTITHREADING_ID, noMultithreading != 0);
}

void apPAGE_SCALE::OnApply()
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return;
    const pltDIALOG& d = *dialog;
    vidSETTINGS s;
    // Starting from the saved settings keeps the fields for which the page has no control.
    vidLoadUserSettings(s);
    // With no texture button checked this gives 0, the same as "Low".
    s.textureQuality = Checked(d, apSCALE_TEXTURE_HIGH_ID) ? 2 : Checked(d, apSCALE_TEXTURE_MID_ID) ? 1 : 0;
    s.parallaxQuality = Checked(d, apSCALE_PARALLAX_ID);
    s.ssao = Checked(d, apSCALE_SSAO_ID);
    s.anisotropyLevel = CheckedLevel(d, {apSCALE_AF_2X_ID, apSCALE_AF_4X_ID, apSCALE_AF_8X_ID, apSCALE_AF_16X_ID});
    // Gives 0 without decals, 1 with decals alone and 2 with decals and parallax, so a change of
    // the parallax box also changes the decal level.
    s.decalQuality = Checked(d, apSCALE_DECALS_ID) ? 1 + Checked(d, apSCALE_PARALLAX_ID) : 0;
    // "Low" is read as 1. A stored 0 also shows as "Low", so it becomes 1 once the page is
    // applied; 0 is stored when no button is checked.
    s.shadowMapQuality = CheckedLevel(d, {apSCALE_SHADOW_LOW_ID, apSCALE_SHADOW_MID_ID, apSCALE_SHADOW_BEST_ID});
    // Here 0 is the best level, so "Best" needs no test of its own, and a group with nothing
    // checked also counts as best.
    s.shadowMapResolution = Checked(d, apSCALE_SHADOW_RES_MID_ID) ? 1 : Checked(d, apSCALE_SHADOW_RES_LOW_ID) ? 2 : 0;
    s.smoothShadows = Checked(d, apSCALE_SMOOTH_ID);
    s.renderGrass = Checked(d, apSCALE_GRASS_ID);
    s.normalMapMode = Checked(d, apSCALE_DXT5_NORMALS_ID) ? 0 : 1;
    s.ignoreVidMemCheck = Checked(d, apSCALE_IGNORE_VIDMEM_ID);
    s.extraBackBuffer = Checked(d, apSCALE_TRIPLE_BUFFER_ID);
    s.debugShaders = Checked(d, apSCALE_DEBUG_SHADERS_ID);
    // Without a driver the levels are stored as chosen; the next load fits
    // them to the driver there is then.
    if (const vidDRIVER* driver = vidGetDriver()) {
        // SSAO is switched off when the driver's state flags lack float targets, even if its box
        // is checked.
        if (!(driver->GetCaps().stateFlags & vidSTATE_FLOAT_TARGET))
            s.ssao = 0;
        // The limits must come after the controls are read and before Save, so that what is stored
        // fits the present driver.
        s.LimitAnisotropy(*driver);
        s.LimitNormalMapMode(*driver);
    }
    s.Save(vidGetUserOptions(), apConfigGetGlobal());
    // Written separately because Save handles vidSETTINGS, which this switch is not part of.
    apConfigSetInt("CONFIG", "DisableMultithreading", Checked(d, apSCALE_NO_MULTITHREADING_ID));
}
