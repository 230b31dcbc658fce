// The attack dispatcher kinds that create entities or deliver hits, on the
// registry "dispatchers" of engine/damage (dsp_desc.h):
//
//   `dsp_inst` (dspINST)  an instant hit at the point the aim ray met: the
//                         damage list at once (queued by the damage
//                         registry), the end effect, and the hit sent to
//                         the other machines, which only show its effect;
//                         a shot whose aim result holds no hit delivers
//                         nothing
//   `dsp_pjl`  (dspPJL)   launches a projectile entity of "namePjl" with a
//                         launch record (pjlLAUNCH); its speed and
//                         acceleration come from the position hash of the
//                         direction, so every machine agrees
//   `dsp_phys` (dspPHYS)  throws an entity of "nameClass" with a launch
//                         speed and a spin
//
// Keys of `dsp_pjl` (after the base keys; a missing key keeps the value):
// "namePjl", "accel", "accelRnd", "speedIni", "speedRnd", "frictCDT",
// "restCDT", "radCDT", "angleRotZDisp" (degrees of random roll), "scale"
// (sets all three before) "scaleX", "scaleY", "scaleZ". Of `dsp_phys`:
// "nameClass", "speedIni", "speedRnd" (uniform in [0, speedRnd)),
// "angSpeedMin", "angSpeedMax", "isAlignX", "isAlignY", "isAlignZ" (spin
// about that axis of the object, the first set; none: a random axis).
//
// Between machines: the interface "atkDISPATCHER" with the message
// "MP_atkDISPATCHER", whose record is the DSP_CONTEXT (the dispatcher's
// name, packed under "DSP_CONTEXT::dspName_atk_disp.cpp") and then the
// dispatch parameters (dsp_params.h). A receiver applies it only when the
// name is a registered instant dispatcher, and drops a record it cannot
// read whole. Nothing is sent without a local client index (no session).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/damage/dsp_desc.h"
#include "engine/damage/dsp_params.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class mpSYNC_INTERFACE;

// The launch record of a projectile, read by the projectile entity while
// it is created (the creation's init data).
struct pjlLAUNCH {
    // 0x8000: aimed at a point, the life is the time to reach it; 0x40000:
    // the shot's launch mark.
    uint32_t flags = 0;
    float friction = 0.0f;
    float restitution = 0.0f;
    float radius = 0.0f;
    entENTITY* shooter = nullptr;
    entENTITY* sender = nullptr;
    uint32_t userValue = 0;
    float dmgScale = 1.0f;
    // 65535: no attack.
    uint32_t attackIndex = 0xFFFF;
    dsSTRING dispatcherName;
    // The physics point's collision kinds (2080 for every launch).
    uint32_t pointKinds = 2080;
    m3dV origin{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 0.0f, 0.0f};
    m3dV velocity{0.0f, 0.0f, 0.0f};
    m3dV acceleration{0.0f, 0.0f, 0.0f};
    // -1: none.
    float timeToTarget = -1.0f;
    // Set for a projectile made from another machine's launch record: the
    // rest of that record, after its PJL_SYNC_DATA, for the class's
    // replicator to read (pjlBASE::Init). Such a projectile is not owned
    // here.
    ds::BIT_STREAM* creation = nullptr;
    // With `creation`: the network id the owner's machine gave the
    // projectile (-1: none came).
    int32_t netId = -1;
};

// The launch record of a thrown object (the creation's init data).
struct dspTHROW_LAUNCH {
    // The rigid-body creation values a throw starts from.
    float rigidBody[5] = {0.1f, 5.0f, 5.0f, 0.1f, 5.0f};
    entENTITY* shooter = nullptr;
    entENTITY* sender = nullptr;
    uint32_t attackIndex = 0xFFFF;
    uint32_t userValue = 0;
    float scale = 1.0f;
    dsSTRING dispatcherName;
    m3dV linearVelocity{0.0f, 0.0f, 0.0f};
};

class dspINST final : public dspDESC {
public:
    void Dispatch(atkSHOT_CONTEXT& context) override;
    // The end effect at the received point; no damage here.
    void ApplyRemote(dspPARAMS& params) override;
    void FillInfo(atkDISPATCH_INFO& info) const override;
};

class dspPJL final : public dspDESC {
public:
    void ReadParams(const psSECTION& section) override;
    void Dispatch(atkSHOT_CONTEXT& context) override;
    void FillInfo(atkDISPATCH_INFO& info) const override;
    // Where the projectile starts: at the origin facing along the direction
    // flattened to the ground, up the world's, rolled about its forward axis
    // by a random angle within angleRotZDisp (none below 1e-6).
    m3dMATR MakeCreationMatrix(const atkSHOT_CONTEXT& context) const;
    // The launch record of one shot.
    pjlLAUNCH FillLaunchParams(const atkSHOT_CONTEXT& context) const;
    // The projectile entity of one shot (null when it cannot be made).
    entENTITY* CreateProjectile(const atkSHOT_CONTEXT& context) const;

    float accel = 0.0f;
    float accelRnd = 0.0f;
    float speedIni = 0.0f;
    float speedRnd = 0.0f;
    float frictCDT = 0.0f;
    float restCDT = 0.0f;
    float radCDT = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;
    float angleRotZDisp = 0.0f;
    dsSTRING namePjl;
};

class dspPHYS final : public dspDESC {
public:
    void ReadParams(const psSECTION& section) override;
    void Dispatch(atkSHOT_CONTEXT& context) override;
    void FillInfo(atkDISPATCH_INFO& info) const override;
    dspTHROW_LAUNCH FillLaunchParams(const atkSHOT_CONTEXT& context) const;

    dsSTRING nameClass;
    float speedIni = 0.0f;
    float speedRnd = 0.0f;
    float angSpeedMin = 0.0f;
    float angSpeedMax = 5.0f;
    bool isAlignX = false;
    bool isAlignY = false;
    bool isAlignZ = false;
};

// The registry (dspCreateDispatcherRegistry) with `dsp_inst`, `dsp_pjl`
// and `dsp_phys` under `dsp_base`, then the end-effect queue, started by
// the actor manager. True.
bool dspRegisterDispatchers();
// Removes the queue (through the actor manager when it runs it) and
// destroys the registry.
void dspUnregisterDispatchers();

// A projectile of a `dsp_pjl` dispatcher for the shot, on this machine
// only: told to no other machine and dealing no damage (pjlSetNoDamage), the
// copy a receiver of another machine's shot shows. Null for another kind of
// dispatcher or when the entity cannot be made.
entENTITY* pjlCreateFromAttack(const dspDESC& dispatcher, const atkSHOT_CONTEXT& context);

// Velocity = direction x (speedIni + k1 x speedRnd), acceleration = (0, -1,
// 0) x (accel + k2 x accelRnd), with k1, k2 in [0, 1) the position hashes of
// the direction with seeds 1 and 2.
void dspGetLaunchVelocity(const m3dV& direction, const dspPJL& desc, m3dV& velocity, m3dV& acceleration);

// The record of "MP_atkDISPATCHER": the dispatcher's name.
struct DSP_CONTEXT {
    dsSTRING dspName;

    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// The interface "atkDISPATCHER" (made on first use).
mpSYNC_INTERFACE& dspDispatcherInterface();
// Sends the hit to every other client; nothing without a local client
// index.
void dspSendRemote(const dspDESC& dispatcher, const dspPARAMS& params);
// The handling of a received record: applies it when it reads whole and
// names a registered instant dispatcher; false otherwise.
bool dspReceiveRemote(const void* record, uint32_t size);
