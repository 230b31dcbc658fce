// The finishing-move use action "use_action_smt_fatality" (under
// "use_action_smt"): its use first puts its own entity (the usable's owner,
// the finishing move's smart object) at the user, or at the cover the user
// is in, and passes the victim the user's sensor holds to the smart
// object's script.
//
// Keys, after "use_action_smt"'s: "nameFatalitySensor" (the user's sensor
// holding the victim, use_sensors.h), "isNeedOuterOffset" (at a cover the
// user holds from its outer side, the entity is moved in the turned
// cover's frame by (-11.952, 0, -3.494) for cover type 2, by (20.102, 0,
// -2.043) for the others, times the user's scale).
//
// Use: without a live victim nothing. The matrix is the cover's turned half
// round about its up axis while the user's processor has an active cover
// link, else the user's instance's matrix without its scale; the entity
// moves there, the user's machine is told "hideout__store_ho_itrc", and
// unless isNoAttach the user is attached as "use_action_smt" attaches. The
// smart object's script function gets the victim as "entBestVictim".
//
// Main thread only.
#pragma once

#include "engine/ds/ds_strid.h"
#include "engine/smart/use_action_smt.h"

class entENTITY;

inline constexpr const char useACTION_SMT_FATALITY_CLASS[] = "use_action_smt_fatality";

class useACTION_SMT_FATALITY : public useACTION_SMT {
public:
    // The offsets at a cover held from outside, in the cover's frame.
    static constexpr float OUTER_OFFSET_TYPE_2[3] = {-11.952f, 0.0f, -3.494f};
    static constexpr float OUTER_OFFSET_OTHER[3] = {20.102f, 0.0f, -2.043f};

    void DeclareFields(const psSECTION& section, const char* context) override;
    void Apply(useUSER* user, ctrlBASE* controller) override;
    // "entBestVictim": the victim's script object, when there is a victim.
    void AddScriptParams(useUSER* user, ctrlBASE* controller, dsVECTOR_PARAM_LIST& params) override;

    // The victim the user's sensor holds; null for none or one gone.
    entENTITY* Victim(useUSER* user) const;

    dsSTRID nameFatalitySensor;
    uint8_t isNeedOuterOffset = 0;
};

// Registers "use_action_smt_fatality" under "use_action_smt" in
// "ctrl_triggers" (registering that first). False without the registry.
bool useRegisterSmtFatalityAction();
