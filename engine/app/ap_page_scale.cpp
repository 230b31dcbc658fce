/*
 * Translates between the fields of vidSETTINGS and a dialog's radio groups and check boxes.
 * OnRefresh loads the user's settings into the controls, OnApply loads them again, overwrites the
 * fields the page shows and saves. HandleMessage only changes which radio is checked, except for
 * three buttons that store new settings at once and then refresh. Unapplied edits live in the
 * controls alone, so a refresh discards them. Radio values come from the position of a button id
 * in its RADIO_GROUP.
 */
#include "app/ap_page_scale.h"

#include <initializer_list>

#include "platform/plt_controls.h"
#include "ps/ap_config.h"
#include "video/vid_driver.h"
#include "video/vid_settings.h"

namespace {

enum : int {
    kDetect = 1349,
    kFast = 1351,
    kQuality = 1353,
    kGrass = 1445,
    kDecals = 1443,
    kParallax = 1440,
    kSsao = 1432,
    kEdgeAA = 1444,
    kSmooth = 1379,
    kDxt5Normals = 1446,
    kIgnoreVidMem = 1386,
    kTripleBuffer = 1447,
    kDebugShaders = 1442,
    kNoMultithreading = 1410,
};

// A radio group: the button of each value, value 0 first.
struct RADIO_GROUP {
    // The index is the stored value. An id may appear twice, when two values share one button.
    int buttons[5];
    // The entries in use; those after it are zero and must not be read as ids.
    int count;
};

// Anisotropic filtering levels 0-4: "Off", "2x", "4x", "8x", "16x".
constexpr RADIO_GROUP kAnisotropy = {{1213, 1208, 1209, 1210, 1211}, 5};
// Shadow-map quality 0-3: 0 and 1 both show as "Low".
constexpr RADIO_GROUP kShadowQuality = {{1401, 1401, 1402, 1403}, 4};
// Shadow-map resolution 0 best, 1 mid, 2 low.
constexpr RADIO_GROUP kShadowResolution = {{1399, 1398, 1391}, 3};
// Texture quality 0-2.
constexpr RADIO_GROUP kTextureQuality = {{1404, 1405, 1406}, 3};

// The groups a click is looked up in; a radio left out of this list would not clear its
// neighbours.
const RADIO_GROUP* const kGroups[] = {&kAnisotropy, &kShadowQuality, &kShadowResolution, &kTextureQuality};

bool Contains(const RADIO_GROUP& group, int id)
{
    // Stopping at `count` keeps the zero padding from matching an id of 0.
    for (int i = 0; i < group.count; ++i)
        if (group.buttons[i] == id)
            return true;
    return false;
}

// Checks `id` and unchecks the group's other buttons.
void CheckOnly(pltDIALOG& dialog, const RADIO_GROUP& group, int id)
{
    // Compares ids rather than positions, so a button listed twice gets the same state both times.
    // By position, the second 1401 of the shadow quality group would undo the first.
    for (int i = 0; i < group.count; ++i)
        dialog.SetCheck(group.buttons[i], group.buttons[i] == id);
}

// Shows `value` in a group; a value out of range checks no button.
void ShowValue(pltDIALOG& dialog, const RADIO_GROUP& group, int value)
{
    // No group uses id 0, so passing it clears every button. For shadow quality, values 0 and 1
    // both check 1401, 3 checks 1403, and 4 or -1 checks nothing.
    CheckOnly(dialog, group, value >= 0 && value < group.count ? group.buttons[value] : 0);
}

int Checked(const pltDIALOG& dialog, int id) { return dialog.GetCheck(id) == 1 ? 1 : 0; }

// The value of the highest checked button among `buttons` (given for the
// values 1, 2, ...); 0 when none is checked.
int CheckedLevel(const pltDIALOG& dialog, std::initializer_list<int> buttons)
{
    // Later buttons overwrite earlier ones, so the highest wins. For {1208, 1209, 1210, 1211} with
    // 1210 checked the result is 3, the "8x" level.
    int level = 0;
    int value = 1;
    for (int button : buttons) {
        if (Checked(dialog, button))
            level = value;
        ++value;
    }
    return level;
}

} // namespace

apPAGE_SCALE::apPAGE_SCALE() : apOPTIONS_PAGE(kResourceId)
{
    pltRegisterDialogTemplate(kResourceId, {
        {kDetect, pltCONTROL_KIND::BUTTON, "Detect"},
        {kFast, pltCONTROL_KIND::BUTTON, "Fast"},
        {kQuality, pltCONTROL_KIND::BUTTON, "Quality"},
        {1213, pltCONTROL_KIND::RADIO, "Off"},
        {1208, pltCONTROL_KIND::RADIO, "2x"},
        {1209, pltCONTROL_KIND::RADIO, "4x"},
        {1210, pltCONTROL_KIND::RADIO, "8x"},
        {1211, pltCONTROL_KIND::RADIO, "16x"},
        {kGrass, pltCONTROL_KIND::CHECK_BOX, "Grass"},
        {kDecals, pltCONTROL_KIND::CHECK_BOX, "Decals"},
        {kParallax, pltCONTROL_KIND::CHECK_BOX, "Parallax"},
        {kSsao, pltCONTROL_KIND::CHECK_BOX, "SSAO"},
        {kEdgeAA, pltCONTROL_KIND::CHECK_BOX, "EdgeAA"},
        {1401, pltCONTROL_KIND::RADIO, "Low"},
        {1402, pltCONTROL_KIND::RADIO, "Mid"},
        {1403, pltCONTROL_KIND::RADIO, "Best"},
        {1399, pltCONTROL_KIND::RADIO, "Best"},
        {1398, pltCONTROL_KIND::RADIO, "Mid"},
        {1391, pltCONTROL_KIND::RADIO, "Low"},
        {kSmooth, pltCONTROL_KIND::CHECK_BOX, "Smooth"},
        {kDxt5Normals, pltCONTROL_KIND::CHECK_BOX, "DXT5 Normalmaps"},
        {kIgnoreVidMem, pltCONTROL_KIND::CHECK_BOX, "Ignore VidMem Check"},
        {kTripleBuffer, pltCONTROL_KIND::CHECK_BOX, "Triple buffering"},
        {kDebugShaders, pltCONTROL_KIND::CHECK_BOX, "Debug shaders"},
        {1404, pltCONTROL_KIND::RADIO, "Low (128 mb)"},
        {1405, pltCONTROL_KIND::RADIO, "Mid (256 mb)"},
        {1406, pltCONTROL_KIND::RADIO, "High (512 mb)"},
        {kNoMultithreading, pltCONTROL_KIND::CHECK_BOX, "Disable multithreading"},
    });
}

// Acts on button clicks only and returns 0 for everything, handled or not.
int apPAGE_SCALE::HandleMessage(uint32_t message, uintptr_t wparam, intptr_t)
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog || message != pltWM_COMMAND || pltHighWord(wparam) != pltBN_CLICKED)
        return 0;
    const int id = pltLowWord(wparam);
    switch (id) {
    case kDetect:
        // The refresh must follow, since the controls do not change by themselves when the
        // settings do.
        vidApplyQuality(1);
        OnRefresh();
        return 0;
    case kFast:
        StorePreset(&vidSETTINGS::ApplyPresetB);
        return 0;
    case kQuality:
        StorePreset(&vidSETTINGS::ApplyPresetD);
        return 0;
    default:
        break;
    }
    // An id that is in no group, such as a check box, falls through the loop with nothing done.
    for (const RADIO_GROUP* group : kGroups) {
        if (Contains(*group, id)) {
            CheckOnly(*dialog, *group, id);
            break;
        }
    }
    return 0;
}

// `preset` is a member function of vidSETTINGS, called on a local copy that is then saved.
void apPAGE_SCALE::StorePreset(void (vidSETTINGS::*preset)())
{
    if (vidGetDriver()) {
        vidSETTINGS settings;
        // Loaded first so that fields neither preset sets keep the user's values.
        vidLoadUserSettings(settings);
        // The base preset goes first, so where both set a field the chosen preset has the last
        // word.
        settings.ApplyBasePreset();
        (settings.*preset)();
        vidSaveUserSettings(settings);
    }
    // Runs without a driver as well; the controls then return to the stored settings.
    OnRefresh();
}

void apPAGE_SCALE::OnRefresh()
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return;
    vidSETTINGS s;
    vidLoadUserSettings(s);
    ShowValue(*dialog, kAnisotropy, s.anisotropyLevel);
    dialog->SetCheck(kGrass, s.renderGrass != 0);
    // Levels 1 and 2 look the same here; OnApply works out which one to store from the parallax
    // box.
    dialog->SetCheck(kDecals, s.decalQuality != 0);
    dialog->SetCheck(kParallax, s.parallaxQuality != 0);
    dialog->SetCheck(kSsao, s.ssao != 0);
    ShowValue(*dialog, kShadowQuality, s.shadowMapQuality);
    ShowValue(*dialog, kShadowResolution, s.shadowMapResolution);
    dialog->SetCheck(kSmooth, s.smoothShadows != 0);
    // The sense is reversed: mode 0 is the checked state, and OnApply turns it back.
    dialog->SetCheck(kDxt5Normals, s.normalMapMode == 0);
    dialog->SetCheck(kIgnoreVidMem, s.ignoreVidMemCheck != 0);
    dialog->SetCheck(kTripleBuffer, s.extraBackBuffer != 0);
    dialog->SetCheck(kDebugShaders, s.debugShaders != 0);
    ShowValue(*dialog, kTextureQuality, s.textureQuality);

    // Stays 0, shown as unchecked, when there is no global configuration.
    int noMultithreading = 0;
    if (const apCONFIG* config = apConfigGetGlobal())
        config->GetInt("CONFIG", "DisableMultithreading", noMultithreading);
    dialog->SetCheck(kNoMultithreading, noMultithreading != 0);
}

void apPAGE_SCALE::OnApply()
{
    pltDIALOG* dialog = GetWindow();
    if (!dialog)
        return;
    const pltDIALOG& d = *dialog;
    vidSETTINGS s;
    // Starting from the stored settings keeps the fields that have no control on this page.
    vidLoadUserSettings(s);
    // Tests the higher button first; with neither checked the quality is 0.
    s.textureQuality = Checked(d, 1406) ? 2 : Checked(d, 1405) ? 1 : 0;
    s.parallaxQuality = Checked(d, kParallax);
    s.ssao = Checked(d, kSsao);
    s.anisotropyLevel = CheckedLevel(d, {1208, 1209, 1210, 1211});
    // Gives 0 without decals, 1 with decals alone and 2 with decals and parallax both checked.
    s.decalQuality = Checked(d, kDecals) ? 1 + Checked(d, kParallax) : 0;
    // The "Low" button yields 1, so a stored 0, which also shows as "Low", comes back as 1. Only a
    // group with nothing checked gives 0.
    s.shadowMapQuality = CheckedLevel(d, {1401, 1402, 1403});
    // 1399 is not read: 0, the best resolution, is the result when neither other button is
    // checked.
    s.shadowMapResolution = Checked(d, 1398) ? 1 : Checked(d, 1391) ? 2 : 0;
    s.smoothShadows = Checked(d, kSmooth);
    s.renderGrass = Checked(d, kGrass);
    s.normalMapMode = Checked(d, kDxt5Normals) ? 0 : 1;
    s.ignoreVidMemCheck = Checked(d, kIgnoreVidMem);
    s.extraBackBuffer = Checked(d, kTripleBuffer);
    s.debugShaders = Checked(d, kDebugShaders);
    // Without a driver the levels are stored as chosen; the next load fits
    // them to the driver there is then.
    if (const vidDRIVER* driver = vidGetDriver()) {
        // Ambient occlusion is switched off when the driver's caps lack the float target flag,
        // whatever the box says.
        if (!(driver->GetCaps().stateFlags & vidSTATE_FLOAT_TARGET))
            s.ssao = 0;
        s.LimitAnisotropy(*driver);
        s.LimitNormalMapMode(*driver);
    }
    // The limits have to come before this call, or the unreduced levels would be saved.
    s.Save(vidGetUserOptions(), apConfigGetGlobal());
    apConfigSetInt("CONFIG", "DisableMultithreading", Checked(d, kNoMultithreading));
}
