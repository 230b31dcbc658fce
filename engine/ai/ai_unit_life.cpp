// The AI unit's lifecycle: its subsystems, Init, the frame, level start and
// termination.
#include <string>

#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/ai/ai_approach.h"
#include "engine/ai/ai_behav.h"
#include "engine/ai/ai_behav_hooks.h"
#include "engine/ai/ai_brain_desc.h"
#include "engine/ai/ai_death.h"
#include "engine/ai/ai_enemy_selector.h"
#include "engine/ai/ai_enemy_trk.h"
#include "engine/ai/ai_perception.h"
#include "engine/ai/ai_registration.h"
#include "engine/ai/ai_services.h"
#include "engine/ai/ai_system.h"
#include "engine/ai/ai_task_sys.h"
#include "engine/ai/ai_unit.h"
#include "engine/ai/ai_unit_script.h"
#include "engine/ai/ai_vision.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fio/fio_file.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/mpgame/dom_spawn.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"

namespace {

// The name of a unit without an instance.
constexpr const char* kNoInstance = "empty inst";

int32_t KindOf(const aiBRAIN_DESC* desc, int32_t subsystem)
{
    // A unit made without an AI class takes the built-in kinds.
    static const aiBRAIN_DESC builtIn;
    return (desc ? desc : &builtIn)->GetKind(subsystem);
}

}   // namespace

void aiUNIT::InitSubsystems()
{
    CreateBody();
    CreateSubsystems();
}

void aiUNIT::CreateBody()
{
    if (!m_body) {
        const int32_t kind = KindOf(GetBrainDesc(), aiSUB_BODY);
        if (kind == aiKIND_NULL)
            m_body.Reset(new aiBODY(this));
        else if (kind == aiKIND_FULL)
            m_body.Reset(new aiBODY_CTRL(this));
    }
    // The weapon handler the weapons library makes, where the null user stands.
    if (m_body && !m_body->HasOwnWeaponUser())
        if (auto make = aiGetObjectServices().makeWeaponUser)
            m_body->SetWeaponUser(make(*this));
    if (m_body && !m_body->HasCoverPart()) {
        const aiBRAIN_DESC* desc = GetBrainDesc();
        const aiABILITIES abilities = desc ? desc->abilities : aiABILITIES();
        m_body->SetCoverPart(abilities.useHO || abilities.useJumpOverHO || abilities.useRollBetweenHO);
    }
}

void aiUNIT::CreateSubsystems()
{
    const aiBRAIN_DESC* desc = GetBrainDesc();
    aiSUBSYSTEMS& h = m_subsystems;
    if (!h.snd) {
        if (KindOf(desc, aiSUB_SND) == aiKIND_FULL) {
            auto* voice = new aiVOICE(this);
            h.snd.Reset(voice);
            voice->SetUp();
        } else if (KindOf(desc, aiSUB_SND) == aiKIND_NULL) {
            h.snd.Reset(new aiVOICE_IF(this));
        }
    }
    // Every unit whose class names a task kind has its task system (the
    // NULL one takes no tasks).
    if (!h.task && KindOf(desc, aiSUB_TASK) != 0)
        h.task.Reset(new aiTASK_SYSTEM(this, KindOf(desc, aiSUB_TASK) == aiKIND_NULL ? aiKIND_NULL : aiKIND_FULL));
    if (!h.goal) {
        if (KindOf(desc, aiSUB_GOAL) == aiKIND_FULL)
            h.goal.Reset(new aiGOAL_FULL(this));
        else if (KindOf(desc, aiSUB_GOAL) == aiKIND_NULL)
            h.goal.Reset(new aiGOAL(this));
    }
    if (!h.best) {
        const int32_t kind = KindOf(desc, aiSUB_BEST);
        if (kind == aiKIND_FULL || kind == aiKIND_NULL)
            h.best.Reset(kind == aiKIND_FULL ? new bhvSTACK(this) : new base_stack(this));
    }
    if (!h.perc && KindOf(desc, aiSUB_PERC) != 0) {
        auto* perception =
            KindOf(desc, aiSUB_PERC) == aiKIND_FULL ? new aiPERCEPTION(this) : new aiPERCEPTION_NULL(this);
        h.perc.Reset(perception);
        perception->Init();
    }
    if (!h.isa) {
        if (KindOf(desc, aiSUB_ISA) == aiKIND_FULL)
            h.isa.Reset(MakeFullAlerts());
        else if (KindOf(desc, aiSUB_ISA) == aiKIND_NULL)
            h.isa.Reset(new aiISA(this));
    }
    if (!h.aim) {
        const int32_t kind = KindOf(desc, aiSUB_AIM);
        if (kind == aiKIND_IDLE)
            h.aim.Reset(new aiAIM_IDLE(this));
        else if (kind == aiKIND_BATTLE)
            h.aim.Reset(new aiAIM_BATTLE(this));
        else if (kind == aiKIND_NULL)
            h.aim.Reset(new aiAIM(this));
    }
    if (!h.approach && KindOf(desc, aiSUB_APPROACH) != 0) {
        if (KindOf(desc, aiSUB_APPROACH) == aiKIND_FULL)
            h.approach.Reset(new aiAPPROACH(this));
        else
            h.approach.Reset(new aiAPPROACH_NULL(this));
    }
    if (!h.vision && KindOf(desc, aiSUB_VISION) != 0)
        h.vision.Reset(aiMakeVision(this, KindOf(desc, aiSUB_VISION), false));
    if (!h.selectEn) {
        if (KindOf(desc, aiSUB_SELECT_EN) == aiKIND_FULL)
            h.selectEn.Reset(new aiENEMY_SELECTOR_FULL(this));
        else if (KindOf(desc, aiSUB_SELECT_EN) != 0)
            h.selectEn.Reset(new aiENEMY_SELECTOR(this));
    }
    h.EnsureEnemyTracker();
}

void aiUNIT::UseIdleSubsystems()
{
    m_subsystems.aim.Reset(new aiAIM_IDLE(this));
    m_subsystems.vision.Reset(aiMakeVision(this, aiKIND_IDLE, false));
    m_subsystems.isa.Reset(MakeFullAlerts());
}

aiISA* aiUNIT::MakeFullAlerts() { return new aiISA_FULL(this); }

void aiUNIT::UseBattleSubsystems()
{
    if (m_alertsSuppressed)
        return;
    m_subsystems.isa.Reset(new aiISA(this));
    m_subsystems.vision.Reset(aiMakeVision(this, aiKIND_BATTLE, false));
    m_subsystems.aim.Reset(new aiAIM_BATTLE(this));
}

bool aiUNIT::OnInstanceReady()
{
    objINSTANCE* instance = GetInstance();
    m_instNames[0] = instance ? instance->GetName() : dsSTRING(kNoInstance);
    m_instNames[1] = instance ? instance->GetName() : dsSTRING();
    m_instNames[2] = instance ? instance->GetName() : dsSTRING();
    m_state.flags |= aiFLAG2_FRAME;
    const aiBRAIN_DESC* desc = GetBrainDesc();
    const aiABILITIES abilities = desc ? desc->abilities : aiABILITIES();
    const auto apply = [this](uint32_t bit, bool on) {
        m_state.flags = on ? m_state.flags | bit : m_state.flags & ~bit;
    };
    apply(aiFLAG2_OPTIMIZABLE, abilities.abilOptimizable);
    apply(aiFLAG2_REACT_TO_RETICLE, abilities.abilReactToReticle);
    apply(aiFLAG2_BOSS, abilities.abilBoss);
    m_state.UpdateBodyFrame(*this);
    m_subsystems.EnsureEnemyTracker();
    return true;
}

void aiUNIT::ApplyAbilities()
{
    const aiBRAIN_DESC* desc = GetBrainDesc();
    if (!desc)
        return;
    const auto apply = [this](uint32_t bit, bool on) {
        m_state.flags = on ? m_state.flags | bit : m_state.flags & ~bit;
    };
    apply(aiFLAG2_GRENADE_AVOIDANCE, desc->abilities.abilGrenadeAvoidance);
    apply(aiFLAG2_FRIENDLY_FIRE, desc->abilities.abilAcceptFriendlyFire);
    const aiBHV_MODIFIERS& m = desc->modifiers;
    m_state.smtDeathDist = m.isSmtDeathEnabled ? m.smtDeathMaxDist : -1.0f;
    m_state.dnsPoints = m.dnsPoints;
    m_state.dnsDistMin = m.dnsDistMin;
    m_state.dnsDistMax = m.dnsDistMax;
    m_state.hoAimedShootExtraTime = m.hoAimedShootExtraTime;
    navAgent->TakeClassDesc(*desc);
    // By default staying units keep their position (the modifier
    // "KeepPosWhileStay" turns it off) and waiting ones may be asked to give
    // way.
    m_state.aimWord |= aiAIMWORD_KEEP_POS | aiAIMWORD_YIELD_REQUEST;
    // A class that delays its units' start ("delayFramesSetupInitial") makes
    // them dormant: they wake that many updates after their level starts.
    m_subsystems.SetWakeUpCountdown(desc->delayFramesSetupInitial);
    if (m_subsystems.GetWakeUpCountdown() > 0)
        m_state.flags |= aiFLAG2_NOT_STARTED;
}

bool aiUNIT::Init(intptr_t data)
{
    if (!entENTITY::Init(data) || !GetInstance() || !OnInstanceReady())
        return false;
    // The unit holds navigation nodes (and its agent's searches ask for
    // them) under its actor handle, final once the entity has started.
    navAgent->ownerId = GetHandle();
    // The game brains make their subsystems before this; a plain AI class
    // gets its kinds here (only empty slots are filled).
    InitSubsystems();
    // Its death runs the unit's own handler (the dead behaviour, the end's report).
    SetUp();
    // The first unit of a level starts the AI system.
    aiEnsureStarted();
    // A unit always runs its frame, with or without properties.
    ClearFlags(iaFLAG_NO_UPDATE | 0x800);
    ApplyAbilities();
    return true;
}

void aiUNIT::OnLevelStarted()
{
    entENTITY::OnLevelStarted();
    // The unit becomes an agent of the target registry: the agent slot holds
    // its record until the unit is out (UnitRemoved) or the level ends.
    if (aiSYSTEM* system = aiGetSystem())
        system->EnsureAgent(this);
    // The weapon list made its weapons in the entity's level start.
    PrepareWeapons();
    if (m_body) {
        m_body->AttachToBody();
        m_body->InitWeaponUser();
        m_body->OnLevelStarted();
    }
    m_state.UpdateBodyFrame(*this);
    m_subsystems.OnLevelStarted();
    const aiBRAIN_DESC* desc = GetBrainDesc();
    if (desc) {
        const dsSTRING& cls = GetCreatedClassName();
        const std::string line = std::string("ai: unit ") + GetName().CStr() + " (" +
                                 (cls.IsEmpty() ? "ai_brain" : cls.CStr()) + ") started: aim " +
                                 aiSubsystemKindName(desc->GetKind(aiSUB_AIM)) + ", vision " +
                                 aiSubsystemKindName(desc->GetKind(aiSUB_VISION)) + ", perc " +
                                 aiSubsystemKindName(desc->GetKind(aiSUB_PERC)) + "\n";
        osDebugPrint(line.c_str());
        if (m_body) {
            dsSTRING user;
            m_body->GetWeaponUser().Describe(user);
            osDebugPrint((std::string("ai: unit ") + GetName().CStr() + " weapon user: " + user.CStr() + "\n").c_str());
        }
    }
}

void aiUNIT::Update()
{
    const bool locked = GetLockCount() > 0;
    const float dt = gsFRAME_STATE::GetFrameTime();
    if (!locked) {
        if (m_body)
            m_body->PreUpdate();
        const m3dV before = m_state.position;
        m_state.UpdateBodyFrame(*this);
        // The unit's motion per second over the frame (what its way-blocking
        // detection holds against the motion it wants); none over a teleport.
        if (m_teleported) {
            m_state.velocity = {0.0f, 0.0f, 0.0f};
            m_teleported = false;
        } else if (dt > 1e-6f) {
            m_state.velocity = (m_state.position - before) * (1.0f / dt);
        }
    }
    entENTITY::Update();
    if (locked)
        return;
    if ((m_state.flags & aiFLAG2_NOT_STARTED) && !m_subsystems.WakeUp()) {
        if (m_body)
            m_body->TimedUpdate(dt);
        FinishFrame();
        return;
    }
    CheckRagdoll();
    m_state.flags |= aiFLAG2_IN_FRAME;
    if (m_body) {
        m_body->PostUpdate();
        m_body->Update(dt);
    }
    Think(dt);
    UpdateTimers(dt);
    if (m_body) {
        m_body->TimedUpdate(dt);
        m_body->FinalStep();
    }
    m_state.flags &= ~(aiFLAG2_FRAME | aiFLAG2_IN_FRAME);
    FinishFrame();
}

void aiUNIT::Think(float dt) { m_subsystems.FrameUpdate(dt); }

void aiUNIT::UpdateTimers(float dt)
{
    m_weaponUser.Update(dt);
    // After the components' timers: the unit's own, each due one to the
    // behaviour that set it while that has not ended.
    AdvanceTimers(dt);
    dsVECTOR<aiFIRED_TIMER> fired;
    CollectFiredTimers(fired);
    DispatchTimers(fired);
}

void aiUNIT::NoteTeleport()
{
    m_state.velocity = {0.0f, 0.0f, 0.0f};
    m_teleported = true;
}

void aiUNIT::OnTerminate()
{
    m_subsystems.Clear();
    if (aiSYSTEM* system = aiGetSystem()) {
        if (m_ownEntry || m_aiData.active)
            system->UnregisterUnit(this, true);
        system->GetTargets().Remove(this);
    }
    Suspend();
    m_state.conditionFlags |= aiFLAG_DEAD | aiFLAG_REMOVED;
    m_state.conditionFlags &= ~aiFLAG_HIDE_REMOVAL;
    FinishFrame();
}

void aiUNIT::Term()
{
    CallScriptFunc(aiFUNC_ON_DESTROY, nullptr, 0, nullptr);
    if (m_body)
        m_body->GetWeaponUser().Term();
    OnTerminate();
    entENTITY::Term();
}

void aiUNIT::FinishFrame() { aiRunRemoval(m_removal); }

void aiUNIT::CheckRagdoll()
{
    if (!(m_state.conditionFlags & aiFLAG_RAGDOLL_PENDING))
        return;
    m_state.conditionFlags &= ~aiFLAG_RAGDOLL_PENDING;
    const propBASE* health = propFindFireable(GetContainer());
    if (health && !health->GetSslObj().IsNull())
        health->GetSslObj().HandleEventByName(dsSTRID("RAGDOLL"), 0, nullptr);
    else
        RaiseScriptEvent("RAGDOLL", 0, nullptr);
}

void aiUNIT::SaveState(fioFILE* file)
{
    if (!file)
        return;
    entENTITY::SaveState(file);
    if (IsDead() && !(m_state.conditionFlags & aiFLAG_FINISHED)) {
        fioCHUNK chunk;
        file->BeginChunk(aiCHUNK_DEAD, &chunk);
        file->EndChunk(&chunk);
    } else if (!IsDead()) {
        if (const auto savePathWalk = bhvGetFamilyHooks().savePathWalk)
            savePathWalk(*this, *file);
    }
    file->WriteEndChunk();
}

void aiUNIT::LoadState(fioFILE* file)
{
    if (!file)
        return;
    entENTITY::LoadState(file);
    fioCHUNK chunk;
    while (file->HasMoreChunks(&chunk)) {
        if (chunk.end < file->GetPosition() || chunk.end > file->GetSize())
            break;
        if (chunk.id == aiCHUNK_DEAD)
            m_state.conditionFlags |= aiFLAG_RAGDOLL_PENDING;
        else if (const auto loadPathWalk = bhvGetFamilyHooks().loadPathWalk; chunk.id == aiCHUNK_WALK && loadPathWalk)
            loadPathWalk(*this, *file, chunk.end);
        file->SkipChunk(&chunk);
        if (file->HasError())
            break;
    }
}

dsSTRING aiUNIT::GetSpawnDomName() const
{
    const iaIACTOR* domain = m_spawnDomain.Get();
    return domain ? domain->GetName() : dsSTRING();
}

dsSTRING aiUNIT::GetSpawnDomArea() const
{
    const auto* domain = dynamic_cast<const gsDOMAIN_SPAWN*>(m_spawnDomain.Get());
    if (!domain || m_spawnArea < 0 || m_spawnArea >= domain->GetAreas().Count())
        return dsSTRING();
    return domain->GetAreas()[m_spawnArea].name;
}

bool aiUNIT::IsSpawnedFrom(const void* native) const
{
    if (const iaIACTOR* domain = m_spawnDomain.Get())
        return native && native == domain;
    return entENTITY::IsSpawnedFrom(native);
}
