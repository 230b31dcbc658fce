// The player's gravity-link HUD controller "ctrl_plr_gravlink_ui" (a
// "ctrl_plain" class): in the UI pass it compares the weapon's charges
// (clip 0's capacity) and energy (its amount) with what it showed last and
// tells the HUD through the data pipe "hud", each event's parameters ending
// with "player_id" (the user's local-player index, -1 for none):
//
//   "uiSetGravlinkCharges" {"charges", "needAnim" (not the first), "needUpdate"}
//   "uiSetGravlinkEnergy"  {"energy", "needUpdate"}
//   energy rising:  "uiOnGravlinkRecharge", "uiShowWeaponHUD" {"num1" true}
//   energy falling: "uiFlashWeaponHUD" {"num1" false}
//   energy still after a rise: the two rise events with "num1" false
//   a new upgrade stage (the context value "gvl_upgrade"):
//                   "uiSetGravlinkStage" {"stage", "needAnim"}, and with
//                   "gvl_upgrade_new" also "uiFlashWeaponHUD" with the same
//
// The charges and energy parameter lists are the context variables
// "par_charges" and "par_energy" ("needUpdate" true after each change; the
// operator "ssl_ui" runs a script once per change). Its output flags:
// "gvl_ui_energy_runout" when the energy reaches 0, "gvl_ui_update" when it
// leaves 0, "gvl_ui_focus_off" after a reset (Attach), which also makes it
// send everything again. The global event "OnHUDUpdateRequest" runs the
// step at once. A changed value within 0.000001 is no change.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_ref.h"
#include "engine/fsm/ctrl_base.h"

class wpnGRAVLINK;

class gvlCTRL_UI : public ctrlPLAIN {
public:
    gvlCTRL_UI();
    ~gvlCTRL_UI() override;

    // The display state reset, then the plain controller's attachment.
    bool Attach(ctrlCONTEXT* parent) override;
    // Forgets the weapon.
    void Detach() override;
    // The root list, then (in the UI pass) the HUD step.
    void Process() override;
    // The HUD step (see the top).
    void UpdateHud();
    void ResetDisplay();

    float shownCharges = -1.0f;
    float shownEnergy = -1.0f;
    bool energyRunOut = false;
    bool rechargeShown = false;
    int32_t shownStage = -1;

private:
    class HANDLER : public dsEVENT_HANDLER {
    public:
        explicit HANDLER(gvlCTRL_UI& owner) : m_owner(owner) {}
        void HandleEvent(const dsEVENT* event) override;

    private:
        gvlCTRL_UI& m_owner;
    };

    wpnGRAVLINK* Gravlink();
    void Fire(const char* event, dsVECTOR_PARAM_LIST& params);
    void FireFlag(const char* event, bool value);
    void SetOutput(const char* flag);

    HANDLER m_handler;
    int32_t m_eventIndex = -1;
    dsWEAK_REF<wpnGRAVLINK> m_gravlink;
    int32_t m_player = -1;
};

// Registers "ctrl_plr_gravlink_ui" and "ctrl_plr_gravlink_upgrade" in the
// registry "controllers"; true without the registry, false when one could
// not be registered.
bool gvlRegisterControllers();
