// The spring quick-time event "qte_spring" (registry "qte"): a position on
// a track that an input force drives against a restoring pull, damping,
// random jolts and noise. The position drives an animation fraction
// ("anim_manual__set_fraction") and is reported when it reaches either
// bound, after a delay at a bound, and when its speed crosses a level.
//
// The description's "settings" section holds one subsection per input mode
// ("COMMON", "TAP", "TWIST", "AI", "CLIENT"; a subsection of another name is
// skipped, a repeated one reads into the same record); every record other
// than COMMON's takes COMMON's value for each key its own section does not
// give. Activation reads COMMON's "posStart", "timeForceStart" and
// "energyMax". A mode whose section is missing steps with COMMON's record;
// with no COMMON either the step does nothing.
//
// Input events: "qte_spring__force_on"/"__force_off" (the tap, ignored in AI
// mode), "input_event__axis_twist_output" (useAXIS_TWIST: twist mode),
// "qte_spring__ai_ctrl_on"/"__ai_ctrl_off", "qte_spring__client_ctrl_on"
// (client mode: the position follows the received velocity),
// "qte_spring__update_on"/"__update_off" (a flag kept, not consulted),
// "sync__update" (qteSYNC_STATE: position and velocity), "ent_hld" (the
// entity whose script hears "OnSetAnimFraction"(position, output)) and
// "evt_handler" (fsmSTATE*: an additional receiver of every raised event).
// Queries: the update-collection query (a qteSYNC_STATE) and
// qteSPRING_PROGRESS.
//
// Raised, each with a false flag (bool): "qte_spring__bound_min",
// "__bound_middle", "__bound_max", "__bound_min_delay", "__bound_max_delay",
// "__vel_threshold_lower", "__vel_threshold_higher"; "anim_manual__set_on"
// on entry and "anim_manual__set_off" on exit.
//
// Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/fsm/fsm_state.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "game/coop/dro_qte.h"

class entENTITY;
class fsmSTATE_FACTORY;
struct useAXIS_TWIST;

enum class qteSPRING_MODE : int { COMMON = 0, TAP = 1, TWIST = 2, AI = 3, CLIENT = 4 };
inline constexpr int qteSPRING_MODE_COUNT = 5;

struct qteSPRING_SETTINGS {
    bool isCycled = false;
    float posMin = 0.0f;
    float posMax = 1.0f;
    float posStart = 0.0f;
    float forceStart = 0.0f;
    float timeForceStart = 0.0f;
    float boundMin = 0.0f;
    float boundMax = 1.0f;
    float timeBoundMinDelay = 0.0f;
    bool isBoundMinDelayOnStartOnly = false;
    float timeBoundMaxDelay = 0.0f;
    bool isBoundMaxDelayOnStartOnly = false;
    float velMax = 0.0f;
    float velMovementMargin = 0.0f;
    float velMovementThreshold = 0.0f;
    float coefFriction = 1.0f;
    float energyMax = 0.0f;
    float energyConsumeRate = 0.0f;
    float energyRestoreRate = 0.0f;
    float twistPowerMin = 0.0f;
    float twistAngularVelMin = 0.0f;
    float twistAngularVelMax = 0.0f;
    float twistAngularVelCoef = 0.0f;
    float forceMax = 0.0f;
    float coefForceFadein = 0.0f;
    float coefForceFadeout = 0.0f;
    float forceDamp = 0.0f;
    float forceDampImpulseRandom = 0.0f;
    float timeDampImpulseRandom = 0.0f;
    float coefPropForceDamp = 0.0f;
    float noiseAmplitude = 0.0f;
    float noiseFreq = 1.0f;
    float timeAiForceOffMin = 0.0f;
    float timeAiForceOffMax = 0.0f;
    float timeAiForceOnMin = 0.0f;
    float timeAiForceOnMax = 0.0f;

    // The keys given in the record's own section.
    std::vector<std::string> keys;

    // Reads every key the section has (the current value as default) and
    // lists it.
    void Load(const psSECTION& section);
    // Takes each key not listed from `common`.
    void Complete(const qteSPRING_SETTINGS& common);
};

// The answer of the spring's progress query: the position mapped from the
// current mode's track to [0, 1] (clamped), and its fractional part.
struct qteSPRING_PROGRESS {
    float normalised = 0.0f;
    float fraction = 0.0f;
};

class qteSPRING_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    // The record of a mode; null when its section is missing.
    const qteSPRING_SETTINGS* Settings(qteSPRING_MODE mode) const;

    std::array<int, qteSPRING_MODE_COUNT> indices{-1, -1, -1, -1, -1};
    std::vector<qteSPRING_SETTINGS> settings;
};

class qteSPRING_STATE : public fsmSTATE_BASE {
public:
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override { return std::make_unique<qteSYNC_STATE>(); }

    void OnEntity(entENTITY* entity);
    void OnReceiver(fsmSTATE* receiver) { m_receiver = receiver; }
    // The input-kind events: accepted, no effect.
    void OnAccepted() {}
    void OnUpdateOn() { m_update = true; }
    void OnUpdateOff() { m_update = false; }
    void OnForceOn();
    void OnForceOff();
    void OnTwist(useAXIS_TWIST* twist);
    void OnAiOn() { m_mode = qteSPRING_MODE::AI; }
    void OnAiOff();
    void OnClientOn() { m_mode = qteSPRING_MODE::CLIENT; }
    void OnSyncUpdate(fsmSYNC_RECORD* record);
    bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection);
    bool OnProgress(qteSPRING_PROGRESS* progress);

    qteSPRING_MODE Mode() const { return m_mode; }
    float Position() const { return m_position; }
    float Velocity() const { return m_velocity; }
    float InputForce() const { return m_inputForce; }
    float Energy() const { return m_energy; }
    float Output() const { return m_output; }
    bool UpdateFlag() const { return m_update; }
    // Sets the position and velocity (tools and tests).
    void SetMotion(float position, float velocity);
    // The output of a position: its fractional part when cycled.
    static float CycledOutput(float position, bool isCycled);

private:
    const qteSPRING_DESC* Desc() const { return static_cast<const qteSPRING_DESC*>(GetDescription()); }
    // The current mode's record, else COMMON's; null without either.
    const qteSPRING_SETTINGS* Current() const;
    // On the machine, then on the additional receiver.
    void Raise(fsmEVENT_ID eventId, void* data);
    void RaiseFlag(qteEVENT event);
    void UpdateBounds(const qteSPRING_SETTINGS& s, float dt);
    void UpdateSpeedZone(const qteSPRING_SETTINGS& s);

    int m_speedZone = 0;   // 0 unknown, 1 lower, 2 higher
    int m_bound = 0;       // 0 none yet, 1 middle, 2 minimum, 3 maximum
    qteSPRING_MODE m_mode = qteSPRING_MODE::COMMON;
    bool m_update = true;
    float m_position = 0.0f;
    float m_velocity = 0.0f;
    float m_pull = 0.0f;
    float m_jolt = 0.0f;
    float m_joltTimer = 0.0f;
    float m_boundDelay = 0.0f;
    float m_startTimer = 0.0f;
    float m_energy = 0.0f;
    bool m_tapHeld = false;
    float m_inputForce = 0.0f;
    float m_noiseClock = 0.0f;
    float m_noiseSize = 0.0f;
    float m_twistAngle = 0.0f;
    float m_previousTwistAngle = 0.0f;
    float m_twistPower = 0.0f;
    float m_output = 0.0f;
    sslOBJ_REF m_target;   // the script object of the "ent_hld" entity
    fsmSTATE* m_receiver = nullptr;
};

// Enters "qte_spring" in the registry.
void qteAddSpringKind(fsmSTATE_FACTORY& registry);
