/*
 * Moves a position along a track once per step, from an input force, a counter-pull and random
 * jolts, and hands the result to the animation and to a script. The description turns its sections
 * into one record per input mode when it loads, and the state looks up the record of its present
 * mode on each step. Input events store a mode, a flag, a twist sample or a received motion for
 * the next Update to work from. Enter has to run before the first Update, since it places the
 * position and fills the energy.
 */
#include "game/coop/dro_qte_spring.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ent_script.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/fsm/fsm_anim.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/fsm/use_action_axis.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gQteSpringMap = nullptr;

fsmSTATE* NewQteSpring() { return new qteSPRING_STATE(); }
fsmSTATE_DESC* NewQteSpringDesc() { return new qteSPRING_DESC(); }

// Indexed by the value of qteSPRING_MODE: Load takes the index of a matching name as the mode, so
// the order here must follow the enum.
constexpr const char* kQteSpringModeNames[qteSPRING_MODE_COUNT] = {"COMMON", "TAP", "TWIST", "AI", "CLIENT"};

// A key of the settings record: a float or a bool member.
struct QTE_SPRING_KEY {
    const char* name;
    // Exactly one of the two member pointers is set. Load and Complete test `number` and otherwise
    // go through `flag` unchecked, so an entry with both null would dereference a null member
    // pointer.
    float qteSPRING_SETTINGS::*number;
    bool qteSPRING_SETTINGS::*flag;
};

constexpr QTE_SPRING_KEY QteSpringFloat(const char* name, float qteSPRING_SETTINGS::*number)
{
    return {name, number, nullptr};
}
constexpr QTE_SPRING_KEY QteSpringBool(const char* name, bool qteSPRING_SETTINGS::*flag)
{
    return {name, nullptr, flag};
}

// Drives both Load and Complete. A settings member without an entry here is neither read from a
// section nor taken over from COMMON; it keeps its default.
constexpr QTE_SPRING_KEY kQteSpringKeys[] = {
    QteSpringBool("isCycled", &qteSPRING_SETTINGS::isCycled),
    QteSpringFloat("posMin", &qteSPRING_SETTINGS::posMin),
    QteSpringFloat("posMax", &qteSPRING_SETTINGS::posMax),
    QteSpringFloat("posStart", &qteSPRING_SETTINGS::posStart),
    QteSpringFloat("forceStart", &qteSPRING_SETTINGS::forceStart),
    QteSpringFloat("timeForceStart", &qteSPRING_SETTINGS::timeForceStart),
    QteSpringFloat("boundMin", &qteSPRING_SETTINGS::boundMin),
    QteSpringFloat("boundMax", &qteSPRING_SETTINGS::boundMax),
    QteSpringFloat("timeBoundMinDelay", &qteSPRING_SETTINGS::timeBoundMinDelay),
    QteSpringBool("isBoundMinDelayOnStartOnly", &qteSPRING_SETTINGS::isBoundMinDelayOnStartOnly),
    QteSpringFloat("timeBoundMaxDelay", &qteSPRING_SETTINGS::timeBoundMaxDelay),
    QteSpringBool("isBoundMaxDelayOnStartOnly", &qteSPRING_SETTINGS::isBoundMaxDelayOnStartOnly),
    QteSpringFloat("velMax", &qteSPRING_SETTINGS::velMax),
    QteSpringFloat("velMovementMargin", &qteSPRING_SETTINGS::velMovementMargin),
    QteSpringFloat("velMovementThreshold", &qteSPRING_SETTINGS::velMovementThreshold),
    QteSpringFloat("coefFriction", &qteSPRING_SETTINGS::coefFriction),
    QteSpringFloat("energyMax", &qteSPRING_SETTINGS::energyMax),
    QteSpringFloat("energyConsumeRate", &qteSPRING_SETTINGS::energyConsumeRate),
    QteSpringFloat("energyRestoreRate", &qteSPRING_SETTINGS::energyRestoreRate),
    QteSpringFloat("twistPowerMin", &qteSPRING_SETTINGS::twistPowerMin),
    QteSpringFloat("twistAngularVelMin", &qteSPRING_SETTINGS::twistAngularVelMin),
    QteSpringFloat("twistAngularVelMax", &qteSPRING_SETTINGS::twistAngularVelMax),
    QteSpringFloat("twistAngularVelCoef", &qteSPRING_SETTINGS::twistAngularVelCoef),
    QteSpringFloat("forceMax", &qteSPRING_SETTINGS::forceMax),
    QteSpringFloat("coefForceFadein", &qteSPRING_SETTINGS::coefForceFadein),
    QteSpringFloat("coefForceFadeout", &qteSPRING_SETTINGS::coefForceFadeout),
    QteSpringFloat("forceDamp", &qteSPRING_SETTINGS::forceDamp),
    QteSpringFloat("forceDampImpulseRandom", &qteSPRING_SETTINGS::forceDampImpulseRandom),
    QteSpringFloat("timeDampImpulseRandom", &qteSPRING_SETTINGS::timeDampImpulseRandom),
    QteSpringFloat("coefPropForceDamp", &qteSPRING_SETTINGS::coefPropForceDamp),
    QteSpringFloat("noiseAmplitude", &qteSPRING_SETTINGS::noiseAmplitude),
    QteSpringFloat("noiseFreq", &qteSPRING_SETTINGS::noiseFreq),
    QteSpringFloat("timeAiForceOffMin", &qteSPRING_SETTINGS::timeAiForceOffMin),
    QteSpringFloat("timeAiForceOffMax", &qteSPRING_SETTINGS::timeAiForceOffMax),
    QteSpringFloat("timeAiForceOnMin", &qteSPRING_SETTINGS::timeAiForceOnMin),
    QteSpringFloat("timeAiForceOnMax", &qteSPRING_SETTINGS::timeAiForceOnMax),
};

bool QteSpringListed(const qteSPRING_SETTINGS& record, const char* key)
{
    return std::find(record.keys.begin(), record.keys.end(), key) != record.keys.end();
}

}   // namespace

// --- settings ------------------------------------------------------------------------------

void qteSPRING_SETTINGS::Load(const psSECTION& section)
{
    for (const QTE_SPRING_KEY& key : kQteSpringKeys) {
        // An absent key must stay unlisted, because Complete fills just the unlisted ones. A TAP
        // section that gives velMax = 0 therefore keeps 0 even when COMMON has 5.
        if (!section.HasKey(key.name))
            continue;
        if (key.number)
            this->*key.number = section.GetFloatDef(key.name, this->*key.number);
        else
            this->*key.flag = section.GetBoolDef(key.name, this->*key.flag ? 1 : 0) != 0;
        // A second section of the same mode may give a key again; it overwrites the value but is
        // listed once.
        if (!QteSpringListed(*this, key.name))
            keys.emplace_back(key.name);
    }
}

// The keys taken over are not added to `keys`, which goes on naming just what the record's own
// section gave.
void qteSPRING_SETTINGS::Complete(const qteSPRING_SETTINGS& common)
{
    for (const QTE_SPRING_KEY& key : kQteSpringKeys) {
        if (QteSpringListed(*this, key.name))
            continue;
        if (key.number)
            this->*key.number = common.*key.number;
        else
            this->*key.flag = common.*key.flag;
    }
}

// --- the description -----------------------------------------------------------------------

const fsmEVENT_MAP* qteSPRING_DESC::ClassEventMap()
{
    // The map belongs to the description class, but its handlers are members of the state:
    // whatever is bound here runs on a qteSPRING_STATE.
    return fsmBuildClassEventMap(gQteSpringMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = qteSPRING_STATE;
        static const fsmEVENT_ID kTwistOutput("input_event__axis_twist_output");
        map.AddEventHandler(fsmGetEntHolderEventId(), fsmBindEvent<S, &S::OnEntity>());
        map.AddEventHandler(qteEventId(qteEVENT::EVT_HANDLER), fsmBindEvent<S, &S::OnReceiver>());
        // These two events do not change the mode. The mode follows from the input itself, in
        // OnForceOn, OnForceOff and OnTwist.
        map.AddEventHandler(qteEventId(qteEVENT::SPRING_SET_INPUT_TAP), fsmBindEvent<S, &S::OnAccepted>());
        map.AddEventHandler(qteEventId(qteEVENT::SPRING_SET_INPUT_TWIST), fsmBindEvent<S, &S::OnAccepted>());
        map.AddEventHandler(qteEventId(qteEVENT::SPRING_UPDATE_ON), fsmBindEvent<S, &S::OnUpdateOn>());
        map.AddEventHandler(qteEventId(qteEVENT::SPRING_UPDATE_OFF), fsmBindEvent<S, &S::OnUpdateOff>());
        map.AddEventHandler(qteEventId(qteEVENT::SPRING_FORCE_ON), fsmBindEvent<S, &S::OnForceOn>());
        map.AddEventHandler(qteEventId(qteEVENT::SPRING_FORCE_OFF), fsmBindEvent<S, &S::OnForceOff>());
        map.AddEventHandler(kTwistOutput, fsmBindEvent<S, &S::OnTwist>());
        map.AddEventHandler(qteEventId(qteEVENT::SPRING_AI_CTRL_ON), fsmBindEvent<S, &S::OnAiOn>());
        map.AddEventHandler(qteEventId(qteEVENT::SPRING_AI_CTRL_OFF), fsmBindEvent<S, &S::OnAiOff>());
        map.AddEventHandler(qteEventId(qteEVENT::SPRING_CLIENT_CTRL_ON), fsmBindEvent<S, &S::OnClientOn>());
        map.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<S, &S::OnSyncUpdate>());
        map.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<S, &S::OnCollectUpdate>());
        map.AddQueryHandler(fsmQueryTypeNumber<qteSPRING_PROGRESS>(), fsmBindQuery<S, &S::OnProgress>());
    });
}

void qteSPRING_DESC::Load(psSECTION section, const char* /*label*/)
{
    const psSECTION all = section.GetSectionDef("settings");
    for (int i = 0; i < all.Count(); ++i) {
        psSECTION own;
        // An entry of "settings" that is not a section is passed over.
        if (!psDataToSection(all.GetValueAt(i), own) || own.IsNull())
            continue;
        const dsSTRID name = all.GetKeyName(i);
        int mode = -1;
        for (int m = 0; m < qteSPRING_MODE_COUNT; ++m)
            if (name == dsSTRID(kQteSpringModeNames[m]))
                mode = m;
        if (mode < 0)
            continue;
        // The first section of a mode creates its record. An index is kept and not a pointer,
        // since emplace_back may move the records. Sections in the order TAP, COMMON give indices
        // {1, 0, -1, -1, -1}.
        if (indices[size_t(mode)] < 0) {
            indices[size_t(mode)] = int(settings.size());
            settings.emplace_back();
        }
        settings[size_t(indices[size_t(mode)])].Load(own);
    }
    // Runs after all sections are read, so COMMON may stand anywhere among them. Without COMMON
    // the keys not given keep the defaults of the struct.
    if (const int common = indices[size_t(qteSPRING_MODE::COMMON)]; common >= 0)
        for (size_t i = 0; i < settings.size(); ++i)
            if (int(i) != common)
                settings[i].Complete(settings[size_t(common)]);
}

// Both arguments must be qteSPRING_DESC, as the casts are not checked. The indices refer to places
// in `settings`, so the two are copied together.
void qteSPRING_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const qteSPRING_DESC&>(source);
    auto& to = static_cast<qteSPRING_DESC&>(destination);
    to.indices = from.indices;
    to.settings = from.settings;
}

const qteSPRING_SETTINGS* qteSPRING_DESC::Settings(qteSPRING_MODE mode) const
{
    const int index = indices[size_t(mode)];
    return index >= 0 && size_t(index) < settings.size() ? &settings[size_t(index)] : nullptr;
}

// --- the state -----------------------------------------------------------------------------

const qteSPRING_SETTINGS* qteSPRING_STATE::Current() const
{
    const qteSPRING_DESC* desc = Desc();
    if (!desc)
        return nullptr;
    // A mode without a section of its own runs on COMMON's keys.
    if (const qteSPRING_SETTINGS* own = desc->Settings(m_mode))
        return own;
    return desc->Settings(qteSPRING_MODE::COMMON);
}

// Handlers run within this call, and `data` may point to a local of the caller, as in RaiseFlag; a
// receiver must not keep the pointer.
void qteSPRING_STATE::Raise(fsmEVENT_ID eventId, void* data)
{
    // Climbs to the topmost parent, so the event enters at the root of the machine and not at the
    // state that holds this one.
    fsmSTATE* top = GetParent();
    while (top && top->GetParent())
        top = top->GetParent();
    if (top)
        top->HandleEvent(eventId, data);
    // A receiver that is the root itself has already had the event.
    if (m_receiver && m_receiver != top)
        m_receiver->HandleEvent(eventId, data);
}

void qteSPRING_STATE::RaiseFlag(qteEVENT event)
{
    bool flag = false;
    Raise(qteEventId(event), &flag);
}

void qteSPRING_STATE::Enter()
{
    const sslOBJ_REF target = m_target;
    fsmSTATE* receiver = m_receiver;
    // Every field from its start value, the two links kept.
    m_speedZone = 0;
    // Zero stands for "not known yet" in both zone fields, so the first full step reports the
    // bound zone and the speed zone it finds, without a crossing.
    m_bound = 0;
    m_mode = qteSPRING_MODE::COMMON;
    m_update = true;
    m_position = m_velocity = m_pull = m_jolt = m_joltTimer = m_boundDelay = 0.0f;
    m_startTimer = m_energy = m_inputForce = m_noiseClock = m_noiseSize = 0.0f;
    m_twistAngle = m_previousTwistAngle = m_twistPower = m_output = 0.0f;
    m_tapHeld = false;
    m_target = target;
    m_receiver = receiver;
    // The start values come from COMMON whatever input follows. Without that record the position,
    // the start timer and the energy stay 0.
    if (const qteSPRING_SETTINGS* common = Desc() ? Desc()->Settings(qteSPRING_MODE::COMMON) : nullptr) {
        m_position = common->posStart;
        m_startTimer = common->timeForceStart;
        m_energy = common->energyMax;
    }
    // Raised last, so that a handler which queries this state already finds the start values.
    bool flag = false;
    Raise(bsmGetAnimManualSetOnEventId(), &flag);
}

void qteSPRING_STATE::Exit()
{
    bool flag = false;
    Raise(bsmGetAnimManualSetOffEventId(), &flag);
}

// Applies no limits. The next step brings the values back into range, except in client mode, which
// has no limits.
void qteSPRING_STATE::SetMotion(float position, float velocity)
{
    m_position = position;
    m_velocity = velocity;
}

// A null entity leaves the earlier target in place.
void qteSPRING_STATE::OnEntity(entENTITY* entity)
{
    if (entity)
        m_target = entity->GetSslObj();
}

// A press takes over from twist or client mode as well. The force is not set here; Update lets it
// grow while the tap is held.
void qteSPRING_STATE::OnForceOn()
{
    if (m_mode == qteSPRING_MODE::AI)
        return;
    m_mode = qteSPRING_MODE::TAP;
    m_tapHeld = true;
}

void qteSPRING_STATE::OnForceOff()
{
    if (m_mode == qteSPRING_MODE::AI)
        return;
    m_mode = qteSPRING_MODE::TAP;
    m_tapHeld = false;
    // Letting go drops the force at once. The fade-out in Update thus shows only when the energy
    // runs out during a held tap.
    m_inputForce = 0.0f;
}

// Just stores the sample. Update derives the turning speed from the difference between two
// samples.
void qteSPRING_STATE::OnTwist(useAXIS_TWIST* twist)
{
    if (!twist)
        return;
    m_mode = qteSPRING_MODE::TWIST;
    m_twistAngle = twist->angle;
    m_twistPower = twist->strength;
}

void qteSPRING_STATE::OnAiOff()
{
    // Leaves the mode alone if another input has taken over since, so a late "off" does not cancel
    // a tap.
    if (m_mode == qteSPRING_MODE::AI)
        m_mode = qteSPRING_MODE::COMMON;
}

void qteSPRING_STATE::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    // A null record or one of another type fails the cast. A value that is not finite is dropped
    // here, because it would pass through the integration and std::clamp and stay in the position.
    const auto* sync = dynamic_cast<const qteSYNC_STATE*>(record);
    if (!sync || !qteIsFiniteSyncState(*sync))
        return;
    m_position = sync->position;
    m_velocity = sync->velocity;
}

bool qteSPRING_STATE::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    if (!collection)
        return false;
    auto record = std::make_unique<qteSYNC_STATE>();
    record->position = m_position;
    record->velocity = m_velocity;
    collection->record = std::move(record);
    return true;
}

bool qteSPRING_STATE::OnProgress(qteSPRING_PROGRESS* progress)
{
    const qteSPRING_SETTINGS* s = Current();
    if (!progress || !s)
        return false;
    const float span = s->posMax - s->posMin;
    // Position 3 on a track from 2 to 6 gives 0.25. A track of no length gives 0 and avoids the
    // division.
    progress->normalised = span != 0.0f ? std::clamp((m_position - s->posMin) / span, 0.0f, 1.0f) : 0.0f;
    // The two factors make a whole position read as the end of a turn and not as the start of the
    // next: 1.0 gives floor(0.9999) = 0 and so 1.0, while 1.5 gives 1.5 - 1.0001 = 0.4999.
    progress->fraction = m_position - std::floor(m_position * 0.9999f) * 1.0001f;
    return true;
}

float qteSPRING_STATE::CycledOutput(float position, bool isCycled)
{
    // Rounding down keeps negative positions in [0, 1) too: -0.25 becomes 0.75.
    return isCycled ? position - std::floor(position) : position;
}

// Raises a zone's event on entry and not while the position stays there. `m_bound` is set before
// the event goes out, so a handler that comes back into this state meets the new zone.
void qteSPRING_STATE::UpdateBounds(const qteSPRING_SETTINGS& s, float dt)
{
    if (m_position <= s.boundMin) {
        if (m_bound != 2) {
            // With the start-only flag the delay counts just when the first step already finds the
            // position at this bound; a later arrival gets 0, and its delay event follows in the
            // same step.
            m_boundDelay = s.isBoundMinDelayOnStartOnly && m_bound != 0 ? 0.0f : s.timeBoundMinDelay;
            m_bound = 2;
            RaiseFlag(qteEVENT::SPRING_BOUND_MIN);
        }
    } else if (m_position >= s.boundMax) {
        if (m_bound != 3) {
            m_boundDelay = s.isBoundMaxDelayOnStartOnly && m_bound != 0 ? 0.0f : s.timeBoundMaxDelay;
            m_bound = 3;
            RaiseFlag(qteEVENT::SPRING_BOUND_MAX);
        }
    } else if (m_bound != 1) {
        m_bound = 1;
        RaiseFlag(qteEVENT::SPRING_BOUND_MIDDLE);
    }
    // The step of arrival counts as well: a delay of 0.05 at 1/30 s falls to 0.017, then to
    // -0.017, and the event goes out in the second step. Below zero the timer is spent. A negative
    // delay in the settings therefore suppresses the event.
    if ((m_bound == 2 || m_bound == 3) && m_boundDelay >= 0.0f) {
        m_boundDelay -= dt;
        if (m_boundDelay <= 0.0f)
            RaiseFlag(m_bound == 2 ? qteEVENT::SPRING_BOUND_MIN_DELAY : qteEVENT::SPRING_BOUND_MAX_DELAY);
    }
}

void qteSPRING_STATE::UpdateSpeedZone(const qteSPRING_SETTINGS& s)
{
    const float v = std::fabs(m_velocity);
    int zone = m_speedZone;
    if (zone == 0)
        zone = v >= s.velMovementMargin ? 2 : 1;
    else if (v < s.velMovementMargin - s.velMovementThreshold)
        zone = 1;
    else if (v > s.velMovementThreshold + s.velMovementMargin)
        zone = 2;
    if (zone != m_speedZone) {
        m_speedZone = zone;
        RaiseFlag(zone == 1 ? qteEVENT::SPRING_VEL_THRESHOLD_LOWER : qteEVENT::SPRING_VEL_THRESHOLD_HIGHER);
    }
}

// The order is force, velocity, position, limits, bound events, friction, speed zone, output.
// velMax must not be negative, since std::clamp needs ordered limits, and at its default of 0 the
// position does not move outside client mode.
void qteSPRING_STATE::Update(float dt)
{
    const qteSPRING_SETTINGS* current = Current();
    if (!current)
        return;
    const qteSPRING_SETTINGS& s = *current;
    float noise = 0.0f;
    if (m_mode == qteSPRING_MODE::CLIENT) {
        // Only carries the last received velocity on: no forces, track limits, bound events or
        // friction. The speed zone and the output below still run.
        m_position += m_velocity * dt;
    } else {
        switch (m_mode) {
        // Full force at once, with no fade and no energy used.
        case qteSPRING_MODE::AI: m_inputForce = s.forceMax; break;
        case qteSPRING_MODE::TAP:
            // The energy changes before it is tested, so the step that empties it already fades
            // the force. With energyMax at its default of 0 a tap never builds any force.
            if (m_tapHeld)
                m_energy = std::max(m_energy - s.energyConsumeRate * dt, 0.0f);
            else
                m_energy = std::min(m_energy + s.energyRestoreRate * dt, s.energyMax);
            if (m_tapHeld && m_energy > 0.0f)
                m_inputForce = std::min(m_inputForce + s.coefForceFadein * dt, s.forceMax);
            else
                m_inputForce = std::max(m_inputForce - s.coefForceFadeout * dt, 0.0f);
            break;
        case qteSPRING_MODE::TWIST: {
            // A falling angle counts as positive: from 0.5 to 0.4 in 0.05 s gives w = 2. With
            // coefficient 0.25 and forceMax 8 the force is then 4.
            const float w = dt > 0.0f ? (m_previousTwistAngle - m_twistAngle) / dt : 0.0f;
            if (m_twistPower > s.twistPowerMin && s.twistAngularVelMin <= w && w < s.twistAngularVelMax)
                m_inputForce = std::min(s.twistAngularVelCoef * s.forceMax * w, s.forceMax);
            else
                m_inputForce = 0.0f;
            // A step without a new twist event sees equal angles next time, so the force falls to
            // 0 unless samples keep coming.
            m_previousTwistAngle = m_twistAngle;
            break;
        }
        default: m_inputForce = 0.0f; break;
        }
        m_joltTimer -= dt;
        // The timer starts at 0, so the first step draws at once. The values hold until the next
        // draw; an interval of 0 draws on each step.
        if (m_joltTimer < 0.0f) {
            m_joltTimer = s.timeDampImpulseRandom;
            m_jolt = m3dGlobalRand().NextFloatSym(s.forceDampImpulseRandom);
            m_noiseSize = m3dGlobalRand().NextFloatMax(s.noiseAmplitude);
        }
        m_pull = -(s.coefPropForceDamp * m_position + s.forceDamp + m_jolt);
        // With input 10, pull -2 and dt 0.1 a held tap adds 1.0 here and an open one 0.8; the
        // second pass below adds 0.8 to either.
        m_velocity += (m_tapHeld ? m_inputForce : m_pull + m_inputForce) * dt;
        if (m_startTimer > 0.0f) {
            m_velocity += s.forceStart * dt;
            m_startTimer -= dt;
        }
        // The forces act a second time, whatever the tap: the motion as
        // tuned in the shipped descriptions.
        m_velocity = std::clamp(m_velocity + (m_inputForce + m_pull) * dt, -s.velMax, s.velMax);
        m_noiseClock += dt;
        noise = m_noiseSize * std::sin(s.noiseFreq * m_noiseClock);
        m_position += m_velocity * dt;
        // The track is narrowed to leave room for the noise added to the output. With posMin 0 and
        // amplitude 0.05 the position stops at 0.05, so a boundMin below that is never reached.
        const float lo = s.posMin + s.noiseAmplitude;
        const float hi = s.posMax - s.noiseAmplitude;
        if (m_position < lo) {
            m_position = lo;
            m_velocity = 0.0f;
        } else if (m_position > hi) {
            m_position = hi;
            m_velocity = 0.0f;
        }
        // Comes after the limits, so a position just stopped at an end is judged by where it
        // stopped.
        UpdateBounds(s, dt);
        // A factor per step, not scaled by dt: 0.9 at 30 steps leaves about 4 % of the speed after
        // a second, and another step rate changes the feel.
        m_velocity = s.coefFriction * m_velocity;
    }
    UpdateSpeedZone(s);
    // The noise touches only the output. Bounds, velocity and the stored position do not see it.
    m_output = CycledOutput(m_position, s.isCycled) + noise;
    Raise(fsmGetAnimSetFractionEventId(), &m_output);
    if (!m_target.IsNull()) {
        static const dsSTRID kOnSetAnimFraction("OnSetAnimFraction");
        dsDATA arguments[2] = {entScriptArg(m_position), entScriptArg(m_output)};
        m_target.CallFuncByName(kOnSetAnimFraction, arguments, 2, nullptr);
    }
}

// The description's name for this kind must match this text. Copy is handed over because the
// records live in the derived description.
void qteAddSpringKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("qte_spring", &NewQteSpring, &NewQteSpringDesc, &qteSPRING_DESC::Copy);
}
