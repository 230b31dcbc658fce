/*
 * Moves a tilt under its own lean, the player's input and a set force, and turns the result into
 * band events, zone events and five animation weights. The event handlers mostly just store values
 * in the shared block m_balance; the motion itself waits for Update. Parameters are asked of the
 * parent states anew on each step, so no pointer to them is kept between steps. A host packs tilt
 * and velocity in OnCollectUpdate, and a client takes them in through OnSyncUpdate and
 * extrapolates between records.
 */
#include "game/coop/dro_qte_balk.h"

#include <algorithm>
#include <cmath>

#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_section.h"

namespace {

// Serves two tests: an input force must exceed it to cancel the lean, and a hit timer at or above
// it counts as still running.
constexpr float kBalkForceEpsilon = 1e-6f;

fsmEVENT_MAP* gQteBalkPropsMap = nullptr;
fsmEVENT_MAP* gQteBalkMap = nullptr;

fsmSTATE* NewQteBalkProps() { return new qteBALK_PROPS_STATE(); }
fsmSTATE_DESC* NewQteBalkPropsDesc() { return new qteBALK_PROPS_DESC(); }
fsmSTATE* NewQteBalk() { return new qteBALK_STATE(); }
fsmSTATE_DESC* NewQteBalkDesc() { return new qteBALK_DESC(); }
// qteBALK_DESC declares no data of its own, so there is nothing to copy.
void CopyQteBalkDesc(const fsmSTATE_DESC& /*source*/, fsmSTATE_DESC& /*destination*/) {}

// The clamped remap of value from [from0, from1] to [to0, to1].
float QteBalkRemap(float value, float from0, float from1, float to0, float to1)
{
    // Equal ends would divide by zero below, so the remap becomes a hard step at that value.
    if (from1 == from0)
        return value >= from1 ? to1 : to0;
    const float t = std::clamp((value - from0) / (from1 - from0), 0.0f, 1.0f);
    return to0 + (to1 - to0) * t;
}

}   // namespace

void qteBALK_PARAMS::Load(const psSECTION& section)
{
    velMax = section.GetFloatDef("velMax", velMax);
    tiltThresholdUp = section.GetFloatDef("tiltThresholdUp", tiltThresholdUp);
    tiltThresholdFall = section.GetFloatDef("tiltThresholdFall", tiltThresholdFall);
    coefForceTilt = section.GetFloatDef("coefForceTilt", coefForceTilt);
    coefForceTiltCalm = section.GetFloatDef("coefForceTiltCalm", coefForceTiltCalm);
    coefForceInput = section.GetFloatDef("coefForceInput", coefForceInput);
    coefForceHit = section.GetFloatDef("coefForceHit", coefForceHit);
    timeForceHit = section.GetFloatDef("timeForceHit", timeForceHit);
    coefVelFalloff = section.GetFloatDef("coefVelFalloff", coefVelFalloff);
    timeUpCalm = section.GetFloatDef("timeUpCalm", timeUpCalm);
    isCancelTiltForceByInput = section.GetBoolDef("isCancelTiltForceByInput", isCancelTiltForceByInput ? 1 : 0) != 0;
}

// --- qte_balk_props ------------------------------------------------------------------------

const fsmEVENT_MAP* qteBALK_PROPS_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gQteBalkPropsMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = qteBALK_PROPS_STATE;
        map.AddQueryHandler(fsmQueryTypeNumber<qteBALK_PARAMS_QUERY>(), fsmBindQuery<S, &S::OnQueryParams>());
    });
}

void qteBALK_PROPS_DESC::Load(psSECTION section, const char* /*label*/) { params.Load(section); }

void qteBALK_PROPS_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    static_cast<qteBALK_PROPS_DESC&>(destination).params = static_cast<const qteBALK_PROPS_DESC&>(source).params;
}

// Hands out a pointer into the description, not a copy. The changed flag goes to the first
// successful asker, FindParams included, and a refused query leaves it raised.
bool qteBALK_PROPS_STATE::OnQueryParams(qteBALK_PARAMS_QUERY* query)
{
    const auto* desc = static_cast<const qteBALK_PROPS_DESC*>(GetDescription());
    if (!query || !desc)
        return false;
    query->params = &desc->params;
    if (m_changed) {
        m_changed = false;
        query->changed = true;
    }
    return true;
}

// --- qte_balk ------------------------------------------------------------------------------

const fsmEVENT_MAP* qteBALK_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gQteBalkMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = qteBALK_STATE;
        map.AddEventHandler(qteEventId(qteEVENT::INPUT_EVENT), fsmBindEvent<S, &S::OnInput>());
        map.AddEventHandler(bsmGetHitWoundingEventId(), fsmBindEvent<S, &S::OnHit>());
        map.AddEventHandler(qteEventId(qteEVENT::BALK_RESET_TILT), fsmBindEvent<S, &S::Reset>());
        map.AddEventHandler(qteEventId(qteEVENT::BALK_ON), fsmBindEvent<S, &S::OnOn>());
        map.AddEventHandler(qteEventId(qteEVENT::BALK_OFF), fsmBindEvent<S, &S::OnOff>());
        map.AddEventHandler(qteEventId(qteEVENT::BALK_SET_FORCE), fsmBindEvent<S, &S::OnSetForce>());
        map.AddEventHandler(qteEventId(qteEVENT::BALK_SAFE_ON), fsmBindEvent<S, &S::OnSafeOn>());
        map.AddEventHandler(qteEventId(qteEVENT::BALK_SAFE_OFF), fsmBindEvent<S, &S::OnSafeOff>());
        map.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<S, &S::OnSyncUpdate>());
        map.AddEventHandler(fsmGetClientStartEventId(), fsmBindEvent<S, &S::OnClientStart>());
        map.AddEventHandler(fsmGetClientStopEventId(), fsmBindEvent<S, &S::OnClientStop>());
        map.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<S, &S::OnCollectUpdate>());
    });
}

// Walks outwards from the parent, so the nearest state that answers wins.
const qteBALK_PARAMS* qteBALK_STATE::FindParams()
{
    qteBALK_PARAMS_QUERY query;
    for (fsmSTATE* above = GetParent(); above; above = above->GetParent())
        if (above->Ask(query) && query.params)
            return query.params;
    return nullptr;
}

void qteBALK_STATE::Reset()
{
    // Must come before the block is replaced: the fresh zone is 0, so the next Update would see no
    // change and listeners would never hear that the old zone ended.
    if (m_balance.zone != 0)
        Raise(qteEVENT::BALK_BALANCE_OFF);
    qteBALANCE fresh;
    fresh.on = m_balance.on;
    fresh.safe = m_balance.safe;
    // At tilt 0 the lean force is 0 too, so without this push the balance would rest in the middle
    // until some other force arrived.
    fresh.velocity = m3dGlobalRand().NextFloat() < 0.5f ? -0.1f : 0.1f;
    m_balance = fresh;
}

// The tilt is not clamped here; the next host step with parameters does that. That step also takes
// the new tilt as its previous one, so the jump itself raises no band event, though a zone change
// is still noticed.
void qteBALK_STATE::SetMotion(float tilt, float velocity)
{
    m_balance.tilt = tilt;
    m_balance.velocity = velocity;
}

void qteBALK_STATE::OnInput(float* value)
{
    if (value)
        m_balance.inputForce = *value;
}

void qteBALK_STATE::OnHit(bfsmHIT_RECORD* hit)
{
    // A hit during a running timer is dropped and does not extend it.
    if (!hit || !hit->damage || m_balance.hitTimer >= kBalkForceEpsilon)
        return;
    if (const qteBALK_PARAMS* params = FindParams())
        m_balance.hitTimer = params->timeForceHit;
}

void qteBALK_STATE::OnSetForce(float* value)
{
    if (value)
        m_balance.setForce = *value;
}

void qteBALK_STATE::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    // The cast yields null for a null record and for one of another type, so one test refuses
    // both. A NaN let in here would pass through the clamps and comparisons of Update and stay in
    // the tilt.
    const auto* sync = dynamic_cast<const qteSYNC_STATE*>(record);
    if (!sync || !qteIsFiniteSyncState(*sync))
        return;
    m_balance.tilt = sync->position;
    m_balance.velocity = sync->velocity;
}

bool qteBALK_STATE::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    if (!collection)
        return false;
    auto record = std::make_unique<qteSYNC_STATE>();
    record->position = m_balance.tilt;
    record->velocity = m_balance.velocity;
    collection->record = std::move(record);
    return true;
}

// Each point's weight falls linearly from 1 at the point to 0 at its neighbours, so the points
// must ascend. With the default points, tilt 0.3 gives 0.6 to the point 0 and 0.4 to the point
// 0.75, the rest 0.
std::array<float, 5> qteBALK_STATE::BlendWeights(float tilt, const std::array<float, 5>& points)
{
    std::array<float, 5> weights{};
    for (size_t i = 0; i < points.size(); ++i) {
        const float point = points[i];
        if (tilt >= point) {
            // The last point has no neighbour, so 2 stands in, as -2 does for the first: tilt 1
            // gives the last point its full weight, tilt 1.5 gives it 0.5.
            const float next = i + 1 < points.size() ? points[i + 1] : 2.0f;
            weights[i] = QteBalkRemap(tilt, point, next, 1.0f, 0.0f);
        } else {
            const float previous = i > 0 ? points[i - 1] : -2.0f;
            weights[i] = QteBalkRemap(tilt, previous, point, 0.0f, 1.0f);
        }
    }
    return weights;
}

void qteBALK_STATE::Update(float dt)
{
    qteBALANCE& b = m_balance;
    // Kept from before the move, since the band test below compares both sides of the step.
    const float previous = b.tilt;
    const qteBALK_PARAMS* params = FindParams();
    // A client neither clamps the tilt nor raises zone or band events, and needs no parameters for
    // the motion.
    if (m_client) {
        b.tilt += b.velocity * dt;
    } else if (params) {
        const qteBALK_PARAMS& p = *params;
        if (b.on) {
            float lean = p.coefForceTilt * b.tilt;
            if (b.safe) {
                // The default calm coefficient is negative and so turns the lean back towards the
                // middle: tilt 0.4 leans with 0.2, calmed with -0.1. Safe mode leaves the calm
                // timer standing.
                lean = p.coefForceTiltCalm * lean;
            } else {
                if (p.isCancelTiltForceByInput && std::fabs(b.inputForce) > kBalkForceEpsilon)
                    lean = 0.0f;
                if (b.calmTimer > 0.0f) {
                    b.calmTimer -= dt;
                    lean = p.coefForceTiltCalm * lean;
                }
            }
            b.leanForce = lean;
            b.hitTimer -= dt;
            if (b.hitTimer < 0.0f)
                b.hitForce = 0.0f;
            // Velocity changes first and the tilt then uses the new value. With default
            // parameters, tilt 0.4, velocity 0.1, no other force and dt 0.1, the lean of 0.2 makes
            // the velocity 0.12 and the tilt 0.412.
            b.velocity += (p.coefForceInput * b.inputForce + b.setForce + b.hitForce + lean) * dt;
            // The falloff multiplies once per step and is not scaled by dt. velMax must not be
            // negative, or the clamp bounds would be reversed.
            b.velocity = std::clamp(p.coefVelFalloff * b.velocity, -p.velMax, p.velMax);
            b.tilt += b.velocity * dt;
        }
        // Stopping dead at the limit lets an opposing force act at once instead of first using up
        // the old velocity. This runs while the physics is off too.
        if (b.tilt <= -1.0f) {
            b.tilt = -1.0f;
            b.velocity = 0.0f;
        }
        if (b.tilt >= 1.0f) {
            b.tilt = 1.0f;
            b.velocity = 0.0f;
        }
        // The threshold is measured inwards from either end: 0.25 puts zone 1 below -0.75 and zone
        // 2 above 0.75. With 0 the clamped tilt can never leave zone 0.
        const int zone = b.tilt < p.tiltThresholdFall - 1.0f ? 1 : b.tilt > 1.0f - p.tiltThresholdFall ? 2 : 0;
        const float band = p.tiltThresholdUp;
        // Testing both sides of the step raises one event per crossing. A band of 0 raises
        // neither, as no magnitude is below 0.
        if (std::fabs(previous) < band && std::fabs(b.tilt) >= band) {
            Raise(qteEVENT::BALK_UP_OFF);
        } else if (std::fabs(previous) >= band && std::fabs(b.tilt) < band) {
            b.calmTimer = p.timeUpCalm;
            Raise(qteEVENT::BALK_UP_ON);
        }
        // The zone is stored before the raise, so a Reset during it would see the new one. A jump
        // from one side straight to the other raises only the new side's event.
        if (zone != b.zone) {
            b.zone = zone;
            Raise(zone == 1   ? qteEVENT::BALK_BALANCE_MIN
                  : zone == 2 ? qteEVENT::BALK_BALANCE_MAX
                              : qteEVENT::BALK_BALANCE_OFF);
        }
    }
    const std::array<float, 5> blend = BlendWeights(b.tilt, b.blendPoints);
    dsVECTOR<float> weights;
    for (float weight : blend)
        weights.Push(weight);
    // The data points at a local vector, so a receiver must copy what it wants to keep.
    SendEvent(bsmGetAnimMultiseqUpdateEventId(), &weights);
}

void qteAddBalkKinds(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("qte_balk", &NewQteBalk, &NewQteBalkDesc, &CopyQteBalkDesc);
    registry.AddKind("qte_balk_props", &NewQteBalkProps, &NewQteBalkPropsDesc, &qteBALK_PROPS_DESC::Copy);
}
