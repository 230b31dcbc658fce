// The balance quick-time event: a tilt in [-1, 1] that its own lean pushes
// away from the middle and the player's input brings back. Two body state
// types of the registry "human":
//
// - "qte_balk_props" holds the parameters (qteBALK_PARAMS, the keys of its
//   section) and answers the query qteBALK_PARAMS_QUERY; its changed flag is
//   raised on every entry and handed out once.
// - "qte_balk" runs the balance. Each step it asks the states above it for
//   the parameters (so "qte_balk_props" is a state beside it, in the same
//   container or machine); without an answer the step moves nothing and a
//   hit is ignored, but the blend weights are still raised.
//
// "qte_balk" handles "input_event" (float: the input force),
// "hit__wounding" (bfsmHIT_RECORD naming its damage: the hit timer starts
// with "timeForceHit" when it is not running), "qte_balk__reset_tilt",
// "qte_balk__on"/"__off" (the physics), "qte_balk__set_force" (float),
// "qte_balk__safe_on"/"__safe_off" (calm mode), "sync__update"
// (qteSYNC_STATE: tilt and velocity), "sync__client_start"/"__client_stop"
// (client mode: only the velocity moves the tilt), and answers the
// update-collection query with a qteSYNC_STATE {tilt, velocity}. Handlers
// ignore a null data pointer.
//
// It raises on its machine "qte_balk__balance_min", "__balance_max",
// "__balance_off" when its zone changes, "qte_balk__up_off"/"__up_on" when
// the tilt leaves or re-enters the upright band, and every step
// "anim_multiseq__update" with the five blend weights of the tilt (dsVECTOR
// of float). Entry and "qte_balk__reset_tilt" reset the running values
// (raising "qte_balk__balance_off" first when outside the middle zone),
// keeping the on and safe flags; the start velocity is -0.1 or +0.1 at
// random.
//
// A hit restarts only the hit timer: the hit force stays zero (the
// "coefForceHit" key is read and kept for data that sets it).
//
// Main thread only.
#pragma once

#include <array>
#include <memory>

#include "engine/body/bsm_state_base.h"
#include "game/coop/dro_qte.h"

class fsmSTATE_FACTORY;
struct bfsmHIT_RECORD;

struct qteBALK_PARAMS {
    float velMax = 1.0f;
    float tiltThresholdUp = 0.0f;
    float tiltThresholdFall = 0.0f;
    float coefForceTilt = 0.5f;
    float coefForceInput = 1.0f;
    float coefForceHit = 1.0f;
    float timeForceHit = 1.0f;
    float coefVelFalloff = 1.0f;
    float timeUpCalm = 1.0f;
    float coefForceTiltCalm = -0.5f;
    bool isCancelTiltForceByInput = false;

    // The keys of the section, each with the current value as default.
    void Load(const psSECTION& section);
};

// The answer of "qte_balk_props": its parameters, and whether they changed
// since the last answer.
struct qteBALK_PARAMS_QUERY {
    bool changed = false;
    const qteBALK_PARAMS* params = nullptr;
};

class qteBALK_PROPS_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    qteBALK_PARAMS params;
};

class qteBALK_PROPS_STATE : public bfsmBODY_STATE {
public:
    void Enter() override { m_changed = true; }
    bool OnQueryParams(qteBALK_PARAMS_QUERY* query);

private:
    bool m_changed = false;
};

// The running values of a balance; a reset copies a fresh block over them.
struct qteBALANCE {
    int zone = 0;   // 0 inside, 1 the minimum side, 2 the maximum side
    bool on = true;
    bool safe = false;
    float tilt = 0.0f;
    float velocity = 0.0f;
    float leanForce = 0.0f;
    float inputForce = 0.0f;
    float hitForce = 0.0f;
    float setForce = 0.0f;
    float hitTimer = 0.0f;
    float calmTimer = 0.0f;
    std::array<float, 5> blendPoints{-1.0f, -0.75f, 0.0f, 0.75f, 1.0f};
};

class qteBALK_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class qteBALK_STATE : public bfsmBODY_STATE {
public:
    void Enter() override { Reset(); }
    void Update(float dt) override;
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override { return std::make_unique<qteSYNC_STATE>(); }

    void Reset();
    void OnInput(float* value);
    void OnHit(bfsmHIT_RECORD* hit);
    void OnOn() { m_balance.on = true; }
    void OnOff() { m_balance.on = false; }
    void OnSetForce(float* value);
    void OnSafeOn() { m_balance.safe = true; }
    void OnSafeOff() { m_balance.safe = false; }
    void OnSyncUpdate(fsmSYNC_RECORD* record);
    void OnClientStart() { m_client = true; }
    void OnClientStop() { m_client = false; }
    bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection);

    const qteBALANCE& Balance() const { return m_balance; }
    // Sets the tilt and velocity (tools and tests).
    void SetMotion(float tilt, float velocity);
    bool IsClient() const { return m_client; }
    // The five blend weights of a tilt over the blend points.
    static std::array<float, 5> BlendWeights(float tilt, const std::array<float, 5>& points);

private:
    // The parameters from a state above; null when none answers.
    const qteBALK_PARAMS* FindParams();
    void Raise(qteEVENT event) { SendEvent(qteEventId(event)); }

    qteBALANCE m_balance;
    bool m_client = false;
};

// Enters "qte_balk" and "qte_balk_props" in the registry, in that order.
void qteAddBalkKinds(fsmSTATE_FACTORY& registry);
