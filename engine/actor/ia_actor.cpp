#include "engine/actor/ia_actor.h"

#include <cstring>
#include <typeinfo>

#include "engine/actor/brand.h"
#include "engine/actor/ent_sync_hooks.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/app/gs_frame.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/ds/ds_strid.h"
#include "engine/level/gs_level_script_names.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_object.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Delays below this are "at once".
constexpr float kNoDelay = 1e-6f;
// The delay of the script calls an actor's first update after level start
// runs at once (the level's scripts schedule them so), and how far it
// advances them.
constexpr float kLevelStartCallDelay = 0.1f;
constexpr float kLevelStartCallTolerance = 1e-6f;
constexpr float kLevelStartCallAdvance = 1.0f;
// The mode bit "death" of the mode words.
constexpr uint32_t kModeDeath = 0x80;

// The synchronised-entity property of the actor's tree; none until that
// property class has its network side (the search finds nothing while the
// class is not registered).
propBASE* FindSyncableEntity(propCONTAINER* container) { return propFindSyncableEntity(container); }

}   // namespace

// --- state bits --------------------------------------------------------------------

int32_t iaSTATE_BITS::SetByName(const char* name)
{
    if (!actor || !actor->GetClassDesc())
        return -1;
    const int32_t position = actor->GetClassDesc()->AddStateName(name);
    Set(position);
    return position;
}

bool iaSTATE_BITS::TestByName(const char* name) const
{
    return actor && actor->GetClassDesc() && Test(actor->GetClassDesc()->FindStateName(name));
}

// --- construction ------------------------------------------------------------------

iaIACTOR::iaIACTOR() : iaOBJECT(0), m_classMask(iaGetActorClassMask())
{
    m_stateBits.actor = this;
    const char* start = reinterpret_cast<const char*>(static_cast<iaOBJECT*>(this));
    SetUpdateFootprint(static_cast<int32_t>(reinterpret_cast<const char*>(&m_sslObj + 1) - start));
    m_containerStore.emplace();
    m_container = &*m_containerStore;
    if (BRAND_KIND* properties = propGetBrand()) {
        if (BRAND_ENTRY* entry = properties->FindDesc("prop_container")) {
            properties->ParseDescTree(entry);
            m_container->SetDesc(dynamic_cast<propDESC*>(entry->prototype.Get()));
        }
    }
}

iaIACTOR::~iaIACTOR()
{
    // The script object outlives the actor while scripts hold it: it stops
    // pointing here first.
    if (m_sslObj)
        m_sslObj->native = nullptr;
    m_name = dsSTRING();
    m_container = nullptr;
    m_containerStore.reset();
    m_sslObj.Release();
    m_desc.Release();
    m_sound.Clear();
    dsWEAK_TARGET::Destroy();
}

void iaIACTOR::GetClassMask(dsCLASS_MASK& out) const { out = m_classMask; }

void iaIACTOR::SetClassDesc(iactor* desc)
{
    m_desc = desc;
    const auto* entry = desc ? dynamic_cast<const BRAND_KIND_ENTRY*>(desc->GetEntry()) : nullptr;
    m_updateThroughHandlers = entry && entry->updateThroughHandlers;
    WakeUpdate();
    if (desc)
        desc->GetClassMask(m_classMask);
    else
        m_classMask = iaGetActorClassMask();
}

bool iaIACTOR::HasProperties() const
{
    return m_container &&
           (!m_container->GetPlainProperties().IsEmpty() || !m_container->GetNamedProperties().IsEmpty());
}

// --- messages ----------------------------------------------------------------------

int iaIACTOR::PreMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    (void)data;
    (void)sender;
    switch (id) {
    case iaMSG_INIT:
        m_pending = 0;
        CreateScriptObject();
        ClearFlags(iaFLAG_SOUND_BLOCK);
        if (m_desc) {
            m_container->SetSslObj(m_sslObj);
            if (propCONTAINER_DESC* properties = m_desc->GetContainerDesc())
                m_container->SetDesc(properties);
            m_container->Attach(this, propCREATE_CONTEXT{});
            m_container->CreateChildren();
        }
        return 0;
    case iaMSG_TERM:
        if (m_desc && m_sslObj)
            m_sslObj.HandleEvent(m_desc->GetMemberIndex(iaMEMBER_ON_TERM), 0, nullptr);
        PreTerm();
        if (m_sslObj)
            sslGetSystem()->RemoveObject(m_sslObj);
        return 0;
    case iaMSG_UPDATE: return BeforeUpdate() ? 0 : 1;
    case iaMSG_PLAY_STARTED:
    case iaMSG_PLAY_ENDED: ClearFlags(iaFLAG_SOUND_BLOCK); return 0;
    case iaMSG_LEVEL_STARTED:
        m_pending |= iaEVENT_ON_INIT_LEVEL;
        WakeUpdate();
        return 0;
    default: return 0;
    }
}

int iaIACTOR::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    switch (id) {
    case iaMSG_INIT:
        if (!Init(data))
            return iaREPLY_REFUSED;
        return PostInit() ? iaREPLY_CONTINUE : iaREPLY_REFUSED;
    case iaMSG_TERM: Term(); return iaREPLY_CONTINUE;
    case iaMSG_MODE_CHANGE: return iaOBJECT::DefaultMessage(id, data, sender);
    case iaMSG_UPDATE: Update(); return iaREPLY_CONTINUE;
    case iaMSG_LEVEL_STARTED: LevelStart(); return iaREPLY_CONTINUE;
    case iaMSG_LEVEL_ENDED: LevelEnd(); return iaREPLY_CONTINUE;
    case iaMSG_DELAYED_TERM:
        // The network-wide termination of a synchronised actor, by its
        // network id; nothing when its identity went meanwhile.
        if (const auto hook = entGetSyncHooks().destroyNetworked)
            hook(this);
        return iaREPLY_CONTINUE;
    default: return iaREPLY_CONTINUE;
    }
}

void iaIACTOR::PostMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    (void)data;
    (void)sender;
    switch (id) {
    case iaMSG_TERM:
        ClearSounds(this);
        // A termination that arrived from a queue: nobody else removes the
        // actor, so it leaves the manager and is destroyed by the next purge.
        if (!m_removing && (GetFlags() & iaFLAG_BUCKETED) && !(GetFlags() & iaFLAG_DEAD))
            iaMANAGER::Get().RemoveObject(this, nullptr);
        break;
    case iaMSG_UPDATE:
        BeginUpdateScripts();
        AfterUpdate();
        EndUpdateScripts();
        break;
    case iaMSG_LEVEL_STARTED: OnLevelStarted(); break;
    case iaMSG_LEVEL_ENDED: OnLevelEnded(); break;
    default: break;
    }
}

bool iaIACTOR::BeforeUpdate()
{
    // No actor is updated while no level runs: handled in the pre-handler,
    // so neither the properties nor the script see it.
    if (!apTestState(APP_LEVEL_RUNNING))
        return false;
    if (HasProperties())
        m_container->PreUpdate();
    return true;
}

bool iaIACTOR::IsOwnClass() const
{
    // The descriptors are compared by address, which never takes a derived
    // class for this one (at worst a second copy of this class's descriptor
    // would keep its actors busy).
    return &typeid(*this) == &typeid(iaIACTOR);
}

bool iaIACTOR::UpdateChangesNothing() const
{
    return IsOwnClass() && !m_pending && !m_stateBits.Any() && !HasProperties() && (!m_desc || !m_desc->GetProgram()) &&
           m_sound.IsSettled();
}

bool iaIACTOR::DeliverUpdate()
{
    // iaSendMessage's refusals, then what the pre-, default and post-handler
    // do for iaMSG_UPDATE.
    if (GetFlags() & (iaFLAG_DEAD | iaFLAG_TERM_QUEUED))
        return false;
    if (m_updateThroughHandlers)
        return iaOBJECT::DeliverUpdate();
    // An idle actor (empty containers, no script events, no rule program)
    // is the common case: skip the steps when none of them would do a thing.
    // An actor of a derived class is never idle: no more questions.
    const bool ownClass = IsOwnClass();
    if (!ownClass || !UpdateChangesNothing()) {
        if (!BeforeUpdate())
            return false;
        Update();
        BeginUpdateScripts();
        AfterUpdate();
        EndUpdateScripts();
        if (!ownClass || !UpdateChangesNothing())
            return false;
    }
    // Idle: the pass may leave it out while nothing wakes it. Properties
    // added to a container without this actor as owner would not.
    return !m_container || m_container->GetOwner() == this;
}

void iaIACTOR::AfterUpdate()
{
    const uint32_t pending = m_pending;
    if (m_sslObj && pending)
        m_sslObj.HandleBitEvents(pending);
    if ((pending & iaEVENT_ON_INIT_LEVEL) && m_sslObj)
        sslGetSystem()->AdvanceDelayed(m_sslObj, kLevelStartCallDelay, kLevelStartCallTolerance, kLevelStartCallAdvance,
                                       dsSTRID("Hide"));
    if (HasProperties())
        m_container->PostUpdate();
    m_pending = 0;
    if (m_desc)
        m_desc->RunProgram(this);
    m_stateBits.ClearAll();
    OnFrameTime(static_cast<int32_t>(gsFRAME::GetFrameTime() * 1000.0f));
}

void iaIACTOR::OnRemove(iaOBJECT* remover)
{
    (void)remover;
    m_removing = true;
}

// --- suspension --------------------------------------------------------------------

void iaIACTOR::ChangeSuspendMask(uint32_t previousMode, uint32_t newMode)
{
    iaOBJECT::ChangeSuspendMask(previousMode, newMode);
    if (m_container)
        m_container->ChangeSuspendMask(previousMode, newMode);
}

void iaIACTOR::OnSuspendChanged(bool suspended)
{
    if (suspended) {
        m_sslObj.SetHoldDelayed(true);
        m_sound.Pause((gsFRAME::GetMode() & kModeDeath) ? sndPAUSE_DEATH : sndPAUSE_SUSPENDED);
    } else {
        m_sslObj.SetHoldDelayed(false);
        if (!sndIsPaused())
            m_sound.Resume();
    }
    if (m_container)
        m_container->OnSuspendChanged(suspended);
}

void iaIACTOR::DoSuspend(bool suspend)
{
    const uint32_t mask = GetSuspendMask();
    if (suspend && !(mask & 0x1))
        ChangeSuspendMask(mask, mask | 0x1);
    else if (!suspend && (mask & 0x1))
        ChangeSuspendMask(mask, mask & ~0x1u);
}

// --- names, classes, dump ----------------------------------------------------------

bool iaIACTOR::IsLevelListed(const char* name) const
{
    if (name && *name)
        return true;
    return gsIsLevelScriptName(m_name.CStr());
}

dsSTRING iaIACTOR::ClassNameText() const
{
    if (m_desc && m_desc->GetEntry())
        return m_desc->GetEntry()->name;
    return m_name;
}

dsSTRING iaIACTOR::Dump() const
{
    return dsStrFormat("Name:  %s\r\nClass: %s\r\nLocks: %d\r\n", m_name.CStr(), ClassNameText().CStr(), m_lockCount);
}

void iaIACTOR::FindObject(const char* name, void** out)
{
    (void)name;
    (void)out;
}

bool iaIACTOR::IsName(const char* text) const
{
    if (!text || !*text)
        return true;
    return std::strncmp(m_name.CStr(), text, std::strlen(text)) == 0;
}

bool iaIACTOR::IsKindOf(const char* className) const
{
    if (!className || !*className)
        return true;
    if (!m_sslObj)
        return false;
    const sslCLASS_REF wanted = sslGetSystem()->FindClass(dsSTRID(className));
    return !wanted.IsNull() && IsDerivedFrom(m_sslObj.GetClass().Get(), wanted.Get());
}

void iaIACTOR::SetStateBit(const char* name) { m_stateBits.SetByName(name); }

bool iaIACTOR::TestStateBit(const char* name) const { return m_stateBits.TestByName(name); }

// --- container ---------------------------------------------------------------------

void iaIACTOR::ForwardToContainer(const dsDATA& value) { m_container->OnValue(value); }

bool iaIACTOR::IsFarmable()
{
    for (propBASE* property : m_container->GetPlainProperties())
        if (!property->IsFarmable())
            return false;
    return true;
}

void iaIACTOR::SaveState(fioFILE* file)
{
    m_container->SaveState(file);
    SaveSoundState(file);
}

void iaIACTOR::LoadState(fioFILE* file)
{
    m_container->LoadState(file);
    LoadSoundState(file);
}
void iaIACTOR::WriteStream(ds::BIT_STREAM& stream) { m_container->WriteState(stream); }
void iaIACTOR::ReadStream(ds::BIT_STREAM& stream) { m_container->ReadState(stream); }

bool iaIACTOR::Init(intptr_t data)
{
    (void)data;
    return m_container->Init();
}

bool iaIACTOR::PostInit()
{
    m_container->PostInit();
    if (m_sslObj && m_desc && !m_desc->GetCustom().IsNull())
        m_sslObj.SetVarByName(dsSTRID("custom"), dsDataFromSection(m_desc->GetCustom()));
    return true;
}

void iaIACTOR::Update()
{
    if (HasProperties())
        m_container->Update();
}

void iaIACTOR::PreTerm() { m_container->PreTerm(); }
void iaIACTOR::Term() { m_container->Term(); }

bool iaIACTOR::LevelStart()
{
    m_container->OnLevelStart();
    return true;
}

void iaIACTOR::LevelEnd() { m_container->OnLevelEnd(); }

void iaIACTOR::OnLevelStarted()
{
    if (!m_desc)
        return;
    m_lockCount = m_desc->GetNmbLocks();
    if (m_lockCount > 0)
        OnLockedHook();
    m_stateBits.Set(m_desc->StateBitStart());
    m_container->OnLevelStarted();
}

void iaIACTOR::OnLevelEnded() { m_sound.StopAll(); }

// --- locks ---------------------------------------------------------------------------

void iaIACTOR::LockLocal()
{
    if (m_lockCount == 0) {
        m_pending |= iaEVENT_ON_LOCKED;
        WakeUpdate();
    }
    OnLockedHook();
    ++m_lockCount;
    const int32_t maxLocks = m_desc ? m_desc->GetMaxLocks() : -1;
    if (maxLocks > 0 && m_lockCount > maxLocks)
        m_lockCount = maxLocks;
}

void iaIACTOR::UnlockLocal()
{
    --m_lockCount;
    if (m_lockCount == 0 && m_sslObj && m_desc)
        m_sslObj.HandleEvent(m_desc->GetMemberIndex(iaMEMBER_ON_UNLOCKED), 0, nullptr);
    const int32_t minLocks = m_desc ? m_desc->GetMinLocks() : -1;
    if (minLocks >= 0 && m_lockCount < minLocks)
        m_lockCount = minLocks;
    OnUnlockedHook();
}

void iaIACTOR::Lock()
{
    if (FindSyncableEntity(m_container)) {
        // The host's call reaches the other machines through the network.
        mpLock_();
    }
    LockLocal();
}

void iaIACTOR::Unlock()
{
    if (FindSyncableEntity(m_container))
        mpUnlock_();
    UnlockLocal();
}

// Sending the lock to the other machines needs the synchronised-entity
// property's network side; without it there is no one to tell.
void iaIACTOR::mpLock_() {}
void iaIACTOR::mpUnlock_() {}

// --- termination --------------------------------------------------------------------

void iaIACTOR::Terminate(float delay)
{
    // An actor with a registered network identity ends on every machine:
    // at once through the network, or after the delay through message
    // 1017, which asks again then.
    const auto networked = entGetSyncHooks().isNetworkTerminated;
    if (networked && networked(this)) {
        if (delay < kNoDelay) {
            if (const auto destroy = entGetSyncHooks().destroyNetworked; destroy && destroy(this))
                return;
        } else {
            iaQueueDelayedMessage(this, iaMSG_DELAYED_TERM, delay, this);
            return;
        }
    }
    if (delay < kNoDelay) {
        iaMANAGER::Get().QueueMessage(this, iaMSG_TERM, this);
        return;
    }
    if (!(GetFlags() & iaFLAG_TERM_QUEUED))
        iaQueueDelayedMessage(this, iaMSG_TERM, delay, this);
}

void iaIACTOR::ReleaseRef(const void* positionSource, void* block)
{
    (void)positionSource;
    if (block)
        dsCountedBlockRelease(block);
}

// --- script object -------------------------------------------------------------------

void iaIACTOR::CreateScriptObject()
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF cls = m_desc ? m_desc->GetClass() : system->CreateClass(sslCLASS_REF());
    m_sslObj = system->CreateObject(cls, m_name.CStr(), this);
    m_sslObj.SetAcceptsDelayed(true);
}

void iaIACTOR::RaisePendingInitLevel()
{
    if (!(m_pending & iaEVENT_ON_INIT_LEVEL))
        return;
    m_pending &= ~iaEVENT_ON_INIT_LEVEL;
    if (m_sslObj && m_desc)
        m_sslObj.HandleEvent(m_desc->GetMemberIndex(iaMEMBER_ON_INIT_LEVEL), 0, nullptr);
}

// --- iterator --------------------------------------------------------------------------

void iaIACTOR_ITERATOR::Start()
{
    iaMANAGER::Get().First(m_position);
    Settle();
}

void iaIACTOR_ITERATOR::Init(int32_t bucket, iaOBJECT* object)
{
    m_position.bucket = object ? bucket : -1;
    m_position.object = object;
    Settle();
}

void iaIACTOR_ITERATOR::Next()
{
    if (!m_position.object)
        return;
    iaMANAGER::Get().Next(m_position);
    Settle();
}

void iaIACTOR_ITERATOR::Settle()
{
    const dsCLASS_MASK& actorMask = iaGetActorClassMask();
    for (; m_position.object; iaMANAGER::Get().Next(m_position)) {
        dsCLASS_MASK mask;
        m_position.object->GetClassMask(mask);
        if (actorMask.IsEmpty() || !mask.Includes(actorMask))
            continue;
        // The mask says actor; the cast keeps a foreign object that copies
        // the mask from being taken for one.
        if (iaIACTOR* actor = dynamic_cast<iaIACTOR*>(m_position.object)) {
            m_actor = actor;
            return;
        }
    }
    m_position.bucket = -1;
    m_actor = nullptr;
}

// --- class masks ------------------------------------------------------------------------

dsCLASS_MASK& iaGetActorClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

dsCLASS_MASK& iaGetEntityClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

sslOBJ_REF FromObjectName(const iaIACTOR* actor) { return actor ? actor->GetSslObj() : sslOBJ_REF(); }
