/*
 * Turns taps into start, end, speed and count events by comparing times on a clock that only
 * Update advances. OnTap opens the warm-up and rates the gap since the last tap, while Update
 * decides when the warm-up is over or a gap has grown too long. Taps between the same two steps
 * therefore have a gap of 0.
 */
#include "game/coop/dro_qte_multitap.h"

#include <algorithm>

#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gQteMultitapMap = nullptr;

fsmSTATE* NewQteMultitap() { return new qteMULTITAP_STATE(); }
fsmSTATE_DESC* NewQteMultitapDesc() { return new qteMULTITAP_DESC(); }

}   // namespace

const fsmEVENT_MAP* qteMULTITAP_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gQteMultitapMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = qteMULTITAP_STATE;
        map.AddEventHandler(qteEventId(qteEVENT::MULTITAP_ON), fsmBindEvent<S, &S::OnOn>());
        map.AddEventHandler(qteEventId(qteEVENT::MULTITAP_OFF), fsmBindEvent<S, &S::OnOff>());
        map.AddEventHandler(qteEventId(qteEVENT::MULTITAP_TAP), fsmBindEvent<S, &S::OnTap>());
    });
}

void qteMULTITAP_DESC::Load(psSECTION section, const char* /*label*/)
{
    params.isEndless = section.GetBoolDef("isEndless", params.isEndless ? 1 : 0) != 0;
    params.minTapInterval = section.GetFloatDef("minTapInterval", params.minTapInterval);
    params.maxTapInterval = section.GetFloatDef("maxTapInterval", params.maxTapInterval);
    params.timeWarmup = section.GetFloatDef("timeWarmup", params.timeWarmup);
    params.countTap = section.GetIntDef("countTap", params.countTap);
}

void qteMULTITAP_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    static_cast<qteMULTITAP_DESC&>(destination).params = static_cast<const qteMULTITAP_DESC&>(source).params;
}

const qteMULTITAP_PARAMS& qteMULTITAP_STATE::Params() const
{
    // Static because a reference is returned and must outlive the call.
    static const qteMULTITAP_PARAMS defaults;
    const auto* desc = static_cast<const qteMULTITAP_DESC*>(GetDescription());
    return desc ? desc->params : defaults;
}

void qteMULTITAP_STATE::Reset()
{
    m_phase = IDLE;
    m_clock = 0.0f;
    m_lastTap = 0.0f;
    m_warmup = 0.0f;
    m_tapsLeft = Params().countTap;
}

void qteMULTITAP_STATE::OnOn()
{
    // Switching on in any other phase changes nothing, so a repeated event cannot wipe a running
    // count.
    if (m_phase == OFF)
        Reset();
}

void qteMULTITAP_STATE::OnTap()
{
    const qteMULTITAP_PARAMS& p = Params();
    if (m_phase == IDLE) {
        m_phase = WARMUP;
        m_warmup = p.timeWarmup;
    } else if (m_phase == RUNNING) {
        const float gap = m_clock - m_lastTap;
        float velocity = 0.0f;
        // The two outer tests leave only gaps strictly between the limits, so the divisor below is
        // positive. With limits 0.1 and 0.5, a gap of 0.2 gives 1 - 0.1 / 0.4 = 0.75.
        if (gap <= p.minTapInterval)
            velocity = 1.0f;
        else if (gap >= p.maxTapInterval)
            velocity = 0.0f;
        else
            velocity = std::clamp(1.0f - (gap - p.minTapInterval) / (p.maxTapInterval - p.minTapInterval), 0.0f, 1.0f);
        SendEvent(qteEventId(qteEVENT::MULTITAP_TAP_VELOCITY), &velocity);
    }
    // Set after the gap was measured, and in every phase, so the warm-up is timed from the tap
    // that opened it.
    m_lastTap = m_clock;
    // The count stops at 0, so the event cannot repeat before a Reset; a countTap of 0 never gets
    // in here.
    if (m_tapsLeft >= 1) {
        --m_tapsLeft;
        if (m_tapsLeft == 0)
            Raise(qteEVENT::MULTITAP_TAP_COUNT_REACHED);
    }
}

void qteMULTITAP_STATE::Update(float dt)
{
    const qteMULTITAP_PARAMS& p = Params();
    m_clock += dt;
    if (m_phase == RUNNING) {
        // A gap of exactly maxTapInterval keeps the event running.
        if (m_clock - m_lastTap > p.maxTapInterval) {
            m_phase = IDLE;
            Raise(qteEVENT::MULTITAP_END);
        }
    } else if (m_phase == WARMUP) {
        m_warmup -= dt;
        // Tested before the warm-up's end, so when both fall in one step the event does not start
        // for a player who has stopped tapping.
        if (m_clock - m_lastTap > p.maxTapInterval) {
            m_phase = IDLE;
        } else if (m_warmup < 0.0f) {
            m_phase = RUNNING;
            Raise(qteEVENT::MULTITAP_START);
        }
    }
}

void qteAddMultitapKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("qte_multitap", &NewQteMultitap, &NewQteMultitapDesc, &qteMULTITAP_DESC::Copy);
}
