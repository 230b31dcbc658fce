// The unit's alerts (the "isa" subsystem), the unit's alert event and its
// perception sets ("SetSenses").
#include <cstdio>
#include <cstring>

#include "engine/actor/prop_game_info.h"
#include "engine/ai/ai_aim.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_subsystems.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_teams.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_vision.h"
#include "engine/ds/ds_data.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/mpgame/mpg_teams.h"

namespace {

// The wait before a raised alert takes effect; UpdatePendingAlert counts it down by the frame
// time. Raise adds a random part on top of it when the alert asks for one.
constexpr float kAlertDelay = 0.5f;

struct KIND_NAME {
    uint32_t kind;
    const char* name;
};
// Read in both directions, by KindOfName and by aiAlertKindName. A kind without a row here has no
// name, so IsEnabled answers false for it and OnAlert refuses its text.
constexpr KIND_NAME kKinds[] = {
    {aiALERT_SEE, "SEE"},           {aiALERT_HEAR, "HEAR"},       {aiALERT_DAMAGE, "DAMAGE"},
    {aiALERT_PHYS_OBJ, "PHYS_OBJ"}, {aiALERT_INTEROP, "INTEROP"}, {aiALERT_SCRIPT, "SCRIPT"},
};

// The match is exact, case included. 0 stands for a null or unknown name, and callers test for it.
uint32_t KindOfName(const char* name)
{
    for (const KIND_NAME& k : kKinds)
        if (name && !std::strcmp(name, k.name))
            return k.kind;
    return 0;
}

bool Finite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The perception set into the unit's state.
void TakePerceptionSet(aiSTATE& state, const aiVISION_SET& set)
{
    state.angleSeeStraight = set.angleSeeStraight;
    // The side angle may not be narrower than the straight one: a set with 30 at the side and 45
    // straight is stored as 45 and 45. The radii below are ordered the other way, the straight one
    // raised to at least the side one.
    state.angleSeeSide = std::max(set.angleSeeSide, set.angleSeeStraight);
    state.radSeeSide = set.radSeeSide;
    state.radSeeStraight = std::max(set.radSeeStraight, set.radSeeSide);
    state.radHearShot = set.radHearShot;
    state.radHearRun = set.radHearRun;
    state.radHearWalk = set.radHearWalk;
}

}   // namespace

const char* aiAlertKindName(uint32_t kind)
{
    for (const KIND_NAME& k : kKinds)
        if (k.kind == kind)
            return k.name;
    return nullptr;
}

// --- null ----------------------------------------------------------------------------------

int32_t aiISA::GetKind() const { return aiKIND_NULL; }

bool aiISA::SetParam(const char* name, float value)
{
    if (!name || std::strcmp(name, "viewPercAlert"))
        return false;
    aiSTATE& state = GetUnit()->GetState();
    state.viewPercAlert = value;
    // A value outside 0 to 100 is the way to switch the percentage test off: after -1
    // aiISA_FULL::Update goes by the aiENEMY_KNOWN flag instead.
    state.viewPercAlertOn = value >= 0.0f && value <= 100.0f;
    return true;
}

// --- full ----------------------------------------------------------------------------------

int32_t aiISA_FULL::GetKind() const { return aiKIND_FULL; }

void aiISA_FULL::Update(float dt)
{
    (void)dt;
    if (!(m_flags & aiALERT_SEE))
        return;
    aiUNIT& unit = *GetUnit();
    const aiENEMY_TRK* tracker = unit.GetSubsystems().enemy.Get();
    if (!tracker || tracker->IsSame(nullptr))
        return;
    const aiSTATE& state = unit.GetState();
    // With the percentage test on, visibility must exceed the threshold: at a threshold of 50 a
    // visibility of 50 does not trigger and 51 does.
    const bool trigger =
        state.viewPercAlertOn ? float(state.visibility) > state.viewPercAlert : (state.enemyFlags & aiENEMY_KNOWN) != 0;
    if (!trigger)
        return;
    aiALERT alert;
    alert.kind = aiALERT_SEE;
    alert.point = state.enemy.origin;
    alert.text = dsSTRING("SEE(") + tracker->GetName() + ")";
    alert.notifyTeam = true;
    // The condition may hold for many frames; the ALERTED flag tested in Raise makes the repeats
    // harmless.
    Raise(alert);
}

void aiISA_FULL::OnNoise(const aiNOISE& noise)
{
    if (!(m_flags & aiALERT_HEAR) || !Finite(noise.position))
        return;
    const aiSTATE& state = GetUnit()->GetState();
    // Indexed by the loudness, so the order matters: 0 walk, 1 run, 2 shot. Other values get
    // radius 0 and are dropped by the test below, since no squared distance is less than 0. A
    // noise exactly at the radius is not heard either.
    const float radii[3] = {state.radHearWalk, state.radHearRun, state.radHearShot};
    const float radius = noise.loudness >= 0 && noise.loudness < 3 ? radii[noise.loudness] : 0.0f;
    if ((noise.position - GetUnit()->GetPosition()).LengthSq() >= radius * radius)
        return;
    char text[256];
    std::snprintf(text, sizeof text, "HEAR(%s[%s] - '%s')", noise.texts[0].CStr(), noise.texts[1].CStr(),
                  noise.texts[2].CStr());
    aiALERT alert;
    alert.kind = aiALERT_HEAR;
    alert.point = noise.position;
    alert.text = dsSTRING(text);
    alert.notifyTeam = true;
    Raise(alert);
}

void aiISA_FULL::OnDamage(const iaIACTOR* attacker)
{
    if (!(m_flags & aiALERT_DAMAGE))
        return;
    aiUNIT& unit = *GetUnit();
    const propGAME_INFO_IFACE* info = attacker ? propGetGameInfo(attacker) : nullptr;
    // An attacker that is null or has no game info gets an empty team, and the relation table then
    // decides whether it counts as an enemy.
    const dsSTRID theirs = info ? info->GetTeam() : dsSTRID();
    if (gsTEAMS::Get().GetRelation(theirs, aiGetObjectTeam(&unit)) != gsTEAM_ENEMY)
        return;
    aiALERT alert;
    alert.kind = aiALERT_DAMAGE;
    const auto* entity = dynamic_cast<const entENTITY*>(attacker);
    m3dV position, direction;
    if (entity) {
        const_cast<entENTITY*>(entity)->GetPosDir(position, direction);
        alert.point = position;
    } else {
        // Without an entity to ask for a position, the alert points 5 units ahead of the unit.
        alert.point = unit.GetPosition() + unit.GetState().forward * 5.0f;
    }
    alert.text = dsSTRING("DAMAGE(") + (attacker ? attacker->GetName() : dsSTRING()) + ")";
    alert.notifyTeam = true;
    Raise(alert);
}

// Raise calls this on the units of the alerted unit's team. The random delay spreads their
// reactions over time instead of having them all turn at once.
void aiISA_FULL::OnInterop(const m3dV& point)
{
    if (!(m_flags & aiALERT_INTEROP))
        return;
    aiALERT alert;
    alert.kind = aiALERT_INTEROP;
    alert.point = point;
    alert.text = dsSTRING("INTEROP");
    alert.randomDelay = true;
    Raise(alert);
}

void aiISA_FULL::OnPhysObject(const m3dV& point)
{
    // 16 is the square of 4 units; an object exactly 4 away still counts.
    if (!(m_flags & aiALERT_PHYS_OBJ) || !Finite(point) || (point - GetUnit()->GetPosition()).LengthSq() > 16.0f)
        return;
    aiALERT alert;
    alert.kind = aiALERT_PHYS_OBJ;
    alert.point = point;
    alert.text = dsSTRING("PHYS_OBJ");
    alert.notifyTeam = true;
    Raise(alert);
}

// Has no enable test: a script's alert cannot be switched off, which is why IsEnabled answers true
// for it.
void aiISA_FULL::OnScript()
{
    aiALERT alert;
    alert.kind = aiALERT_SCRIPT;
    alert.point = GetUnit()->GetState().enemy.origin;
    alert.text = dsSTRING("SCRIPT");
    alert.notifyTeam = true;
    Raise(alert);
}

void aiISA_FULL::SetEnabled(uint32_t kind, bool on)
{
    // m_flags also holds ALERTED, so a mask with any bit outside aiALERT_ALL is refused as a whole
    // rather than trimmed.
    if (!(kind & aiALERT_ALL) || (kind & ~aiALERT_ALL))
        return;
    m_flags = on ? m_flags | kind : m_flags & ~kind;
}

bool aiISA_FULL::IsEnabled(uint32_t kind) const
{
    if (kind == aiALERT_SCRIPT)
        return true;
    return aiAlertKindName(kind) && (m_flags & kind) != 0;
}

bool aiISA_FULL::SetParam(const char* name, float value)
{
    if (!name)
        return false;
    const bool on = value > 0.5f;
    static const char kPrefix[] = "enableAlert_";
    if (!std::strncmp(name, kPrefix, sizeof kPrefix - 1)) {
        // The array size counts the closing zero, hence the -1: "enableAlert_HEAR" is read from
        // its 13th character, "HEAR". An unknown name gives 0, which the mask test below refuses.
        const uint32_t kind = KindOfName(name + sizeof kPrefix - 1);
        if (!(kind & aiALERT_ALL))
            return false;
        SetEnabled(kind, on);
        return true;
    }
    if (!std::strcmp(name, "enableAllAlerts")) {
        for (uint32_t kind : {aiALERT_SEE, aiALERT_HEAR, aiALERT_DAMAGE, aiALERT_PHYS_OBJ, aiALERT_INTEROP})
            SetEnabled(kind, on);
        return true;
    }
    return aiISA::SetParam(name, value);
}

void aiISA_FULL::Describe(dsSTRING& text) const
{
    text += "ISA: Enabled.";
    text += IsAlerted() ? " Alerted = true." : " Alerted = false.";
}

// Only the first alert is taken; while ALERTED is set, later ones change nothing, neither the
// point nor the delay, and still return true.
bool aiISA_FULL::Raise(const aiALERT& alert)
{
    if (m_flags & ALERTED)
        return true;
    aiUNIT& unit = *GetUnit();
    const aiSTATE& state = unit.GetState();
    unit.pendingAlert.point = alert.point;
    // A kind beyond the engine's is named by its record.
    const char* name = aiAlertKindName(alert.kind);
    unit.pendingAlert.kind = name ? dsSTRING(name) : alert.text;
    unit.pendingAlert.delay = kAlertDelay;
    // With a minimum of 1, a maximum of 3 and a draw of 0.5, the delay becomes 0.5 + 1 + 2 * 0.5 =
    // 2.5.
    if (alert.randomDelay)
        unit.pendingAlert.delay +=
            state.delayOnAlertMin + (state.delayOnAlertMax - state.delayOnAlertMin) * m3dGlobalRand().NextFloat();
    // Must be set before the team is told: the loop below does not skip this unit, and its own
    // OnInterop call has to end at the test above instead of overwriting the pending alert.
    m_flags |= ALERTED;
    aiSYSTEM* system = aiGetSystem();
    if (!alert.notifyTeam || !system)
        return true;
    const dsSTRID team = aiGetObjectTeam(&unit);
    // A copy of the list: a mate's alert may change the units.
    const dsVECTOR<aiUNIT_ENTRY*> entries = system->GetUnitEntries();
    for (const aiUNIT_ENTRY* entry : entries) {
        aiUNIT* mate = entry ? entry->GetUnit() : nullptr;
        if (!mate || aiGetObjectTeam(mate) != team)
            continue;
        // Held by a shared pointer so that the subsystem outlives the call even if the mate's isa
        // is replaced meanwhile.
        const dsSHARED_PTR<aiISA> isa = mate->GetSubsystems().isa;
        if (isa)
            isa->OnInterop(alert.point);
    }
    return true;
}

// --- the unit ------------------------------------------------------------------------------

bool aiUNIT::OnAlert(const char* kind)
{
    const aiISA* isa = m_subsystems.isa.Get();
    // A blocked unit or a suppressed isa counts as handled: true without a script event. False is
    // kept for an unknown kind.
    if (IsBlocked("OnAlert()", 0) || (isa && isa->IsSuppressed()))
        return true;
    const uint32_t code = KindOfName(kind);
    if (!code)
        return false;
    dsDATA argument;
    argument.AssignString(dsSTRING(aiAlertKindName(code)));
    RaiseScriptEvent("OnAlert", 1, &argument);
    return true;
}

void aiUNIT::UpdatePendingAlert(float dt)
{
    // -1 means that no alert is pending.
    if (pendingAlert.delay == -1.0f)
        return;
    // Clamped to 0 because a plain subtraction could land on the -1 mark: 0.5 - 1.5 would lose the
    // alert. With a delay of 0.5 and frames of 0.2 it goes 0.3, 0.1, 0 and fires on the third
    // call.
    pendingAlert.delay = pendingAlert.delay < dt + 0.000001f ? 0.0f : pendingAlert.delay - dt;
    if (pendingAlert.delay > 0.000001f)
        return;
    // Cleared before the event, so that an alert set by the script's handler is not wiped
    // afterwards.
    pendingAlert.delay = -1.0f;
    OnAlert(pendingAlert.kind.CStr());
    // Runs whatever OnAlert answered: an alert whose text is not in the kind table raises no
    // script event but still brings the unit to battle senses.
    SetSenses("battle");
}

void aiUNIT::SetSenses(const char* id)
{
    // The five ids exist from the first call on; any other text is looked
    // up only, so a script's typo interns nothing.
    static const dsSTRID kIds[] = {dsSTRID("idle"), dsSTRID("default"), dsSTRID("battle"), dsSTRID("disabled"),
                                   dsSTRID("disable")};
    (void)kIds;
    const dsSTRID word(id, true);
    if (!word.IsValid())
        return;
    const aiBRAIN_DESC* desc = GetBrainDesc();
    const aiPERCEPTION_DESC defaults;
    const aiPERCEPTION_DESC& perception = desc ? desc->perception : defaults;
    if (word.EqualsText("idle")) {
        UseIdleSubsystems();
        UseClassSelector();
        TakePerceptionSet(m_state, perception.idle);
        m_state.switchFlags &= ~aiSWITCH_AIM_FROZEN;
        m_state.visibility = 0;
    } else if (word.EqualsText("default") || word.EqualsText("battle")) {
        const aiISA* isa = m_subsystems.isa.Get();
        // A suppressed isa keeps the isa, vision and aim as they are; the selector and the
        // perception set are changed all the same.
        if (!isa || !isa->IsSuppressed()) {
            m_subsystems.isa.Reset(new aiISA(this));
            m_subsystems.vision.Reset(aiMakeVision(this, aiKIND_BATTLE, false));
            // A new battle aim starts with its first sample unsmoothed, so nothing of the former
            // aim is blended in.
            m_subsystems.aim.Reset(new aiAIM_BATTLE(this));
            m_state.flags &= ~0x8u;
        }
        UseClassSelector();
        TakePerceptionSet(m_state, perception.battle);
        m_state.switchFlags &= ~aiSWITCH_AIM_FROZEN;
    } else if (word.EqualsText("disabled") || word.EqualsText("disable")) {
        UseIdleSubsystems();
        // A selector that is already the null one is kept; anything else, another class included,
        // is replaced.
        if (!dynamic_cast<const aiENEMY_SELECTOR*>(m_subsystems.selectEn.Get()) ||
            !static_cast<const aiENEMY_SELECTOR*>(m_subsystems.selectEn.Get())->IsNull())
            m_subsystems.selectEn.Reset(new aiENEMY_SELECTOR(this));
        TakePerceptionSet(m_state, aiVISION_SET());
        // Stays set until the idle or battle senses clear it.
        m_state.switchFlags |= aiSWITCH_AIM_FROZEN;
        m_state.visibility = 0;
    }
}
