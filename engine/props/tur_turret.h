// "turret": the turret property (turTURRET), which turns a yaw node and a
// pitch node of its owner's model so that the owner's weapon points at a
// target.
//
// Init finds the nodes ("nameObjBase", else the root; "nameObjRotY" and
// "nameObjRotX" below it, else the base), keeps their local matrices as
// their rest, subscribes Aim to the owner's weapon's target request
// ("weapon__request_tgt"; withdrawn when the turret goes) and takes the
// default target: 100 units ahead of base x yaw rest x pitch rest. Post-init
// raises "OnInitActor"; the level start idles the weapon ("wpn__idle").
//
// Each frame (unless the owner is locked, or its operator drove it this
// frame) Aim measures the yaw and pitch errors towards the target, the
// pitch from the launch direction that reaches it (direct, or the high
// ballistic arc with "fireMode" "CURVED", with the weapon's projectile
// speed and gravity); StepAngles moves each angle by gain x error x frame
// time, never past the error, wraps it to [-180, 180) and clamps it to its
// range ("rotAnglesX", "rotAnglesY"); ApplyAngles writes them into the
// nodes. A target that cannot be reached leaves the pitch error 0; an empty
// or vanished target keeps the last errors.
//
// CanAim(point): the measured angle plus error of both axes within their
// ranges, each in its stated order (a reversed range holds no angle).
//
// Between machines: a turret in mode HOST ("TurretSetMode") sends its
// target to each client through the update scheduler (priority 1.0) as
// "MP_MSG_UPDATE_TURRET" of the interface "turTURRET" {isValid, position};
// a turret in mode CLIENT takes the position as its target, or its default
// target when the host has none. Mode UNDEF neither sends nor takes.
//
// Script: "SetTarget(name : string = "")", "EndTarget", "SetDefaultTarget",
// "TurretSetMode(mode : string)", "CanAim(name : string) : bool" (CanAim at
// the object of the path; false for a path that names none) and the event
// "OnInitActor()".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/gs_obj_path.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mp/mp_update_object.h"
#include "engine/mpactor/prop_syncable.h"
#include "engine/props/prop_turret_aim.h"

class m3dOBJECT;
class mpSYNC_INTERFACE;
class objINSTANCE;

enum : int32_t {
    turFIRE_DIRECT = 1,   // the low arc, or a straight line without gravity
    turFIRE_CURVED = 2,   // the high arc; nothing without gravity
};

enum : int32_t {
    turMODE_UNDEF = 0,
    turMODE_HOST = 1,
    turMODE_CLIENT = 2,
};

class turTURRET_DESC : public propNATIVES_DESC<propSYNCABLE_DESC> {
public:
    // The mask of "turret" (propKIND_TURRET).
    const dsCLASS_MASK& GetClassMask() const override;
    // The keys after the syncable property's; a missing key keeps the held
    // value. A range is a pair (one element: both ends) or a number (both).
    void ReadParams(const psSECTION& section, const char* context) override;

    dsSTRING nameObjRotX;
    dsSTRING nameObjRotY;
    dsSTRING nameObjBase;
    float speedGainRotX = 1.0f;
    float speedGainRotY = 1.0f;
    float rotAnglesX[2] = {-180.0f, 180.0f};
    float rotAnglesY[2] = {-180.0f, 180.0f};
    int32_t fireMode = turFIRE_DIRECT;

protected:
    sslNATIVE_LIST& Natives() const override;
};

// One axis's step: angle + gain x error x dt, the step never past the
// error, wrapped to [-180, 180), then clamped to the range ordered smaller
// end first.
float turStepAngle(float angle, float error, float gain, float dt, const float range[2]);
// The launch velocity from `origin` that reaches `target` under `gravity`
// at `speed`: fire mode 1 the low arc (the straight line without
// gravity), 2 the high arc (none without gravity). False for no solution.
bool turLaunchVelocity(const m3dV& origin, const m3dV& target, const m3dV& gravity, float speed, int32_t mode,
                       m3dV& out);

class turTURRET : public propSYNCABLE, public propTURRET_REACH {
public:
    turTURRET();
    // Withdraws the weapon's subscription.
    ~turTURRET() override;
    turTURRET(const turTURRET&) = delete;
    turTURRET& operator=(const turTURRET&) = delete;

    bool Init() override;
    void PostInit() override;
    void OnLevelStart() override;
    void Update() override;

    // The target from an object path ("instance" or "instance/node"); an
    // empty path or one naming no instance leaves it empty.
    void SetTarget(const char* path);
    void EndTarget();
    void SetDefaultTarget();
    // "UNDEF", "HOST" or "CLIENT"; any other text changes nothing.
    void SetMode(const char* mode);
    int32_t GetMode() const { return m_mode; }

    // The errors towards the target, stored; see the top.
    void Aim();
    void StepAngles(float dt);
    void ApplyAngles();
    bool CanAim(const m3dV& point) const override;
    // The yaw's place in "rotAnglesY", 0 to 1.
    float YawFraction() const;
    // The operator's drive for this frame: the aim point becomes the target
    // (not in mode CLIENT), then Aim, StepAngles, ApplyAngles; the update of
    // this frame then leaves the turret alone. Answers YawFraction.
    float Drive(const m3dV& aimPoint, float dt);

    float GetPitch() const { return m_pitch; }
    float GetYaw() const { return m_yaw; }
    float GetPitchError() const { return m_pitchError; }
    float GetYawError() const { return m_yawError; }
    bool IsDefaultTarget() const { return m_isDefaultTarget; }
    gsOBJ_PATH& GetTarget() { return m_target; }

    // The update scheduler's turn for client c: the target to that client
    // (mode HOST only).
    void SendUpdate(int32_t client);
    // A received target: nothing outside mode CLIENT; a valid one becomes
    // the target, else the default target.
    void ApplyUpdate(bool isValid, const m3dV& position);
    // Sends are held: mpIsSendHeld, or an owner without identity (reported
    // once).
    bool IsMpSendHeld();

private:
    class NODE final : public mpUPDATE_OBJECT {
    public:
        explicit NODE(turTURRET& turret) : m_turret(turret) {}
        void SendUpdate(int32_t client) override { m_turret.SendUpdate(client); }
        float GetPriority(int32_t) override { return 1.0f; }
        mpSYNC_RECORD* GetSyncRecord() override;
        dsSTRING GetName() const override;
        mpSYNC_INTERFACE* GetInterface() override;

    private:
        turTURRET& m_turret;
    };

    const turTURRET_DESC* TurretDesc() const { return dynamic_cast<const turTURRET_DESC*>(GetDesc()); }
    objINSTANCE* Instance() const;
    // The errors towards the point; false without the nodes.
    bool MeasureErrors(const m3dV& point, float& pitchError, float& yawError) const;
    // The projectile's speed and gravity the pitch is measured with.
    void Projectile(float& speed, float& gravity) const;
    bool TargetAlive() const;
    static void OnTargetRequest(void* context, void* data);

    NODE m_node;
    m3dOBJECT* m_base = nullptr;
    m3dOBJECT* m_pitchNode = nullptr;
    m3dOBJECT* m_yawNode = nullptr;
    m3dMATR m_pitchRest;
    m3dMATR m_yawRest;
    float m_pitch = 0.0f;
    float m_yaw = 0.0f;
    float m_pitchError = 0.0f;
    float m_yawError = 0.0f;
    gsOBJ_PATH m_target;
    dsWEAK_REF<propBASE> m_weapon;
    bool m_isDefaultTarget = false;
    bool m_driven = false;
    bool m_missingIdentityReported = false;
    int32_t m_mode = turMODE_UNDEF;
};

// The local index of "MP_MSG_UPDATE_TURRET" in "turTURRET".
inline constexpr int32_t turMSG_UPDATE_TURRET = 0;

// The record of "MP_MSG_UPDATE_TURRET": isValid (1 bit), then the position
// (three raw 32-bit floats). Reading fails for a short record.
void turWriteUpdateRecord(ds::BIT_STREAM& stream, bool isValid, const m3dV& position);
bool turReadUpdateRecord(const uint8_t* bytes, uint32_t size, bool& isValid, m3dV& position);

// The interface "turTURRET" (built on first use).
mpSYNC_INTERFACE& turTurretInterface();

// Registers "turret" under "prop_syncable" (once); true, nothing done,
// without the property registry; false without "prop_syncable".
bool turretRegister();
