// The multi-tap quick-time event "qte_multitap" (body registry "human"):
// a player hammering a button. Taps ("qte_multitap__tap") must follow each
// other within "maxTapInterval" to keep the event running; each tap while
// it runs reports how fast it came.
//
// Keys: "isEndless" (read and kept), "minTapInterval" (0: a tap this soon
// has velocity 1), "maxTapInterval" (0.5: a tap this late has velocity 0; a
// longer gap ends the event), "timeWarmup" (0: steady tapping after the
// first tap before the event starts), "countTap" (0: none; else the taps
// after which "qte_multitap__tap_count_reached" is raised, once).
//
// Phases: idle --tap--> warm-up --warm-up time over--> running --gap longer
// than maxTapInterval at a step--> idle, raising "qte_multitap__end"; a gap
// too long during warm-up goes back to idle silently; "qte_multitap__off"
// switches off from any phase, "qte_multitap__on" switches back on from off
// alone (a fresh count). Entering the state resets to idle. A tap while
// running raises "qte_multitap__tap_velocity" (float in [0, 1]); taps count
// down in every phase, off too.
//
// Raised on the machine: "qte_multitap__start", "__end",
// "__tap_count_reached", "__tap_velocity".
//
// Main thread only.
#pragma once

#include "engine/body/bsm_state_base.h"
#include "game/coop/dro_qte.h"

class fsmSTATE_FACTORY;

struct qteMULTITAP_PARAMS {
    bool isEndless = false;
    float minTapInterval = 0.0f;
    float maxTapInterval = 0.5f;
    float timeWarmup = 0.0f;
    int countTap = 0;
};

class qteMULTITAP_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    qteMULTITAP_PARAMS params;
};

class qteMULTITAP_STATE : public bfsmBODY_STATE {
public:
    enum PHASE : int { IDLE = 0, WARMUP = 1, RUNNING = 2, OFF = 3 };

    void Enter() override { Reset(); }
    void Update(float dt) override;

    void Reset();
    void OnOn();
    void OnOff() { m_phase = OFF; }
    void OnTap();

    int Phase() const { return m_phase; }
    int TapsLeft() const { return m_tapsLeft; }

private:
    const qteMULTITAP_PARAMS& Params() const;
    void Raise(qteEVENT event) { SendEvent(qteEventId(event)); }

    int m_phase = IDLE;
    float m_clock = 0.0f;
    float m_lastTap = 0.0f;
    float m_warmup = 0.0f;
    int m_tapsLeft = 0;
};

// Enters "qte_multitap" in the registry.
void qteAddMultitapKind(fsmSTATE_FACTORY& registry);
