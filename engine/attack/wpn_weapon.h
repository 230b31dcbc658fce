// The weapon item, as far as commands reach it: a state-machine property
// ("fsm") that takes weapon commands.
//
// A command is an interned name ("shoot", "reload", "hide" ...) sent with a
// wpnCMD_DATA record. SendCommand first raises the script event
// "OnWpnCmd(cmd: string)" on the owner entity's script object with the
// command's text, then notifies the handlers subscribed under the command's
// id on the weapon (propFSM::Subscribe) with the record. The command itself
// is wpnSendCommand, inline so that the state-machine library's trigger
// "wpn_cmd" (fsm/ctrl_triggers.h) sends commands without linking this one.
//
// The player camera asks the weapon where to aim with
// "weapon__request_cam_corr" (a wpnCAM_CORRECTION preset {0, 0, 0, 5}); a
// weapon given its correction (SetCameraCorrection) answers with it.
//
// The weapon's clips, attacks, user, its description (which will give the
// correction as "corrY", "corrYUp", "corrYDown", "corrDist") and its
// registration as "weapon" are not built yet.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/fsm_prop.h"

class atkSHOT_CONTEXT;

// What a command carries: the attack index, a prepared shot context or
// none, and two flags the weapon passes on unchanged.
struct wpnCMD_DATA {
    int32_t attack = 0;
    atkSHOT_CONTEXT* prepared = nullptr;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
};

inline constexpr const char wpnCMD_SCRIPT_EVENT[] = "OnWpnCmd";

// The weapon command on a weapon (any state-machine property): the script
// event on its owner's script object, then the handlers of the id.
inline void wpnSendCommand(propFSM& weapon, dsSTRID command, wpnCMD_DATA& data)
{
    static const dsSTRID kScriptEvent(wpnCMD_SCRIPT_EVENT);
    const iaIACTOR* owner = weapon.GetOwner();
    const sslOBJ_REF object = owner ? owner->GetSslObj() : sslOBJ_REF();
    if (object) {
        dsDATA argument = dsDATA::FromString(dsSTRING(command.GetStr()));
        object.HandleEventByName(kScriptEvent, 1, &argument);
    }
    weapon.Notify(command, &data);
}

// The aim correction a weapon gives the camera: the aim point's height at
// pitch 0, at pitch -90 (looking up) and +90 (looking down), and the aim
// distance.
struct wpnCAM_CORRECTION {
    float height = 0.0f;
    float heightUp = 0.0f;
    float heightDown = 0.0f;
    float distance = 5.0f;
};

// "weapon__request_cam_corr".
dsSTRID wpnCamCorrectionRequestId();

class wpnWEAPON : public propFSM {
public:
    // From now on the weapon answers "weapon__request_cam_corr" with the
    // correction (subscribed once; a later call changes the answer).
    void SetCameraCorrection(const wpnCAM_CORRECTION& correction);

    // wpnSendCommand on this weapon.
    virtual void SendCommand(dsSTRID command, wpnCMD_DATA& data);
    // The command of that text (the empty text: the empty id) with
    // {attack, none, 0, 0}.
    virtual void SendWpnCmd(const char* command, int32_t attack);

private:
    static void OnCameraCorrection(void* self, void* data);

    wpnCAM_CORRECTION m_cameraCorrection;
    bool m_answersCamera = false;
};
