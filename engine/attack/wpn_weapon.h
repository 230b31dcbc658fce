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
// Registered as "weapon" under "fsm" (wpnRegisterWeapon), with the keys a
// weapon list reads: "wpnType" (string id, the weapon's type; empty: the
// class's name), "uiWpnType" (string id), "itemClass" (the class of the
// item a dropped weapon becomes), "priority" (int), "mpClassName" (the
// class other machines create). A weapon list sets the weapon's name in the
// list, its weapon id and its ammunition storage, and tells it its user
// through the handlers of "set_user" (the user entity) and "clear_user"
// (none).
//
// The weapon's clips and attacks and the rest of its description (which
// will give the correction as "corrY", "corrYUp", "corrYDown", "corrDist")
// are not built yet.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/attack/wpn_ammo_storage.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_ref.h"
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

// "wpn__idle_inst": arm at once (a weapon state machine's event).
dsSTRID wpnGetIdleInstEventId();
// "set_user" and "clear_user", the weapon's own notifications of its user.
dsSTRID wpnGetSetUserId();
dsSTRID wpnGetClearUserId();

class wpnWEAPON_DESC : public propFSM_DESC {
public:
    // The mask of "weapon" (propKIND_WEAPON).
    const dsCLASS_MASK& GetClassMask() const override;
    // The state machine's keys, then the weapon's (see the top); a missing
    // key keeps the inherited value.
    void ReadParams(const psSECTION& section, const char* context) override;

    dsSTRID wpnType;
    dsSTRID uiWpnType;
    dsSTRING itemClass;
    dsSTRING mpClassName;
    int32_t priority = 0;
};

class wpnWEAPON : public propFSM {
public:
    // The description's "wpnType"; the description's class name when it
    // is empty; the null id without a weapon description.
    dsSTRID GetTypeName() const;
    // The weapon description; null for a weapon made without one.
    const wpnWEAPON_DESC* GetWeaponDesc() const;

    // What a weapon list sets: the weapon's name in the list (its kind),
    // its weapon id (-1 none) and the list's ammunition storage.
    dsSTRID GetListName() const { return m_listName; }
    void SetListName(dsSTRID name) { m_listName = name; }
    int32_t GetWeaponId() const { return m_weaponId; }
    void SetWeaponId(int32_t id) { m_weaponId = id; }
    wpnAMMO_STORAGE* GetAmmoStorage() const { return m_storage.Get(); }
    void SetAmmoStorage(wpnAMMO_STORAGE* storage) { m_storage = storage; }
    // Whether some clip that is not infinite holds, with its reserve, 0 or
    // less: false while the weapon has no clips.
    bool IsEmpty() const { return false; }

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
    dsREF_PTR<wpnAMMO_STORAGE> m_storage;
    dsSTRID m_listName;
    int32_t m_weaponId = -1;
    bool m_answersCamera = false;
};

// Registers "weapon" under "fsm"; true when it is registered (or there is
// no property registry to register in).
bool wpnRegisterWeapon();
