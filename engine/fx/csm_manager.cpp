#include "engine/fx/csm_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/ap_app_state.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/m3d/gs_camera_list.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_section.h"

namespace {

csmMANAGER* gCompoundSfx = nullptr;

// Pools are ordered by the address of their class name's interned text.
bool PoolBefore(const std::unique_ptr<csmPOOL>& pool, dsSTRID name) { return pool->className.GetStr() < name.GetStr(); }

// A pooled effect may be taken again once it has stopped and shows nothing.
bool IsFinished(const sfxEFFECT& effect) { return !effect.IsRunning() && effect.IsEmpty(); }

// A new effect of the named description; null for a class no description
// has (nor a ".sfx" file) or a kind that makes no effect.
sfxEFFECT* CreateEffect(dsSTRID className)
{
    sfxDESC* desc = sfxGetDesc(sfxLoadNamedDesc(className.GetStr()));
    return desc ? desc->CreateEffect(className) : nullptr;
}

// An owner that is gone or on its way out (its instance may go first).
bool CsmOwnerGone(const iaIACTOR* owner)
{
    return !owner || (owner->GetFlags() & (iaFLAG_TERMINATING | iaFLAG_TERM_QUEUED | iaFLAG_DEAD)) != 0;
}

// Lets the entry's effect go of every node it plays on (its particle
// records' attachments among them) and stops it: its owner is going, and
// the owner's objects may be freed before the effect's particles are drawn
// again. The particles already out are no longer drawn (a record without
// an attachment is not) and die out; then the effect is finished.
void CsmLetGo(csmENTRY& entry)
{
    entry.owner.Set(nullptr);
    if (!entry.effect)
        return;
    entry.effect->SetNode(nullptr);
    entry.effect->lifeLeft = 0.0f;
    entry.effect->Stop();
}

// The node an effect plays on under `at`: the first whose name begins with
// the description's "nameParent", else `at` (as sfxEFFECT::Attach finds it).
m3dOBJECT* CsmNodeFor(const sfxEFFECT& effect, m3dOBJECT* at)
{
    const sfxDESC* desc = effect.GetDesc();
    if (!at || !desc || desc->nameParent.IsEmpty())
        return at;
    m3dOBJECT* found = m3dOBJECT::FindByPrefix(at, desc->nameParent.CStr(), int32_t(desc->nameParent.Length()));
    return found ? found : at;
}

// One frame of a pooled effect: its delayed start, then, while it runs,
// its life, a pending camera blur and the kind's update. A pooled effect's
// life ends the effect, never its owner (an entity's own effects end the
// entity instead): a piece's break effect must not remove the crate. An
// effect whose owner is gone (null here) lets go of its node before the
// kind runs.
void CsmStepEffect(sfxEFFECT& effect, entENTITY* owner, float timeStep)
{
    if (!owner && effect.GetNode())
        effect.SetNode(nullptr);
    if (effect.startDelay > sfxTIME_EPSILON && m3dCountDown(effect.startDelay, timeStep))
        effect.Start();
    if (!effect.IsRunning() || (effect.flags & sfxFLAG_SUSPENDED))
        return;
    const sfxDESC* desc = effect.GetDesc();
    const bool waits = desc && desc->isWaitForEmptiness;
    const bool timed = effect.lifeLeft > sfxTIME_EPSILON;
    if (timed && m3dCountDown(effect.lifeLeft, timeStep) && !waits) {
        effect.Stop();
        return;
    }
    if (desc && std::fabs(desc->timeLife) >= sfxTIME_EPSILON && effect.lifeLeft < sfxTIME_EPSILON && waits &&
        effect.IsEmpty()) {
        effect.Stop();
        return;
    }
    if (effect.flags & sfxFLAG_BLUR_PENDING) {
        effect.flags &= uint8_t(~sfxFLAG_BLUR_PENDING);
        effect.LaunchBlur();
    }
    effect.Update(owner, timeStep);
}

// The entities' PlaySfx.
void PlayForEntity(dsSTRID className, entENTITY* entity, m3dOBJECT* node, float scale)
{
    csmStartCompoundSfx(className, gCompoundSfx, entity, node, scale);
}

}   // namespace

// --- csmDESC -----------------------------------------------------------------------------

void csmDESC::DeclareFields(const psSECTION& section, const char* context)
{
    iactor::DeclareFields(section, context);
    if (section.IsNull())
        return;
    const psARRAY pools = section.GetArray("sfxPoolInfo");
    maxViewDistance = section.GetFloatDef("maxViewDistance", maxViewDistance);
    for (int i = 0; i < pools.Count(); ++i) {
        const psSECTION element = pools.GetSection(i);
        if (element.IsNull())
            continue;
        csmPOOL_INFO info;
        info.className = element.GetStrIdDef("className", dsSTRID());
        info.maxLength = element.GetIntDef("maxLength", 0);
        poolInfos.push_back(info);
    }
}

int32_t csmDESC::MaxLengthOf(dsSTRID className) const
{
    for (const csmPOOL_INFO& info : poolInfos)
        if (info.className == className)
            return info.maxLength;
    return 0;
}

// --- csmPOOL -----------------------------------------------------------------------------

csmPOOL::~csmPOOL()
{
    // A released particle effect's records outlive it until the emitter
    // table's next pass: they must not keep the nodes of a level that goes.
    for (csmENTRY& entry : entries)
        if (entry.effect) {
            entry.effect->SetNode(nullptr);
            entry.effect->Release();
        }
}

// --- csmMANAGER --------------------------------------------------------------------------

csmMANAGER::~csmMANAGER()
{
    DestroyPools();
    if (gCompoundSfx == this)
        gCompoundSfx = nullptr;
}

const csmDESC* csmMANAGER::GetCsmDesc() const { return dynamic_cast<const csmDESC*>(GetClassDesc()); }

const csmPOOL* csmMANAGER::FindPool(dsSTRID className) const
{
    const auto at = std::lower_bound(m_pools.begin(), m_pools.end(), className, &PoolBefore);
    return at != m_pools.end() && (*at)->className == className ? at->get() : nullptr;
}

csmPOOL& csmMANAGER::PoolOf(dsSTRID className)
{
    auto at = std::lower_bound(m_pools.begin(), m_pools.end(), className, &PoolBefore);
    if (at != m_pools.end() && (*at)->className == className)
        return **at;
    auto pool = std::make_unique<csmPOOL>();
    pool->className = className;
    const csmDESC* desc = GetCsmDesc();
    pool->maxLength = desc ? desc->MaxLengthOf(className) : 0;
    return **m_pools.insert(at, std::move(pool));
}

bool csmMANAGER::IsSeen(m3dOBJECT* at) const
{
    const csmDESC* desc = GetCsmDesc();
    const float reach = desc ? desc->maxViewDistance : -1.0f;
    if (!(reach > 0.0f))
        return true;
    m3dV centre{0.0f, 0.0f, 0.0f};
    if (at)
        at->GetCenter(centre);
    for (int i = 0; i < gsGetCameraCount(); ++i) {
        const m3dCAMERA* camera = gsGetCamera(i);
        if (!camera || (camera->GetPosition() - centre).Length() > reach)
            continue;
        if (!camera->GetFrustum().IsPointOutside(centre))
            return true;
    }
    return false;
}

void csmMANAGER::StartCompoundSfx(dsSTRID className, entENTITY* owner, m3dOBJECT* at, float value)
{
    if (className.IsEmpty())
        return;
    csmPOOL& pool = PoolOf(className);
    if (!IsSeen(at))
        return;
    TakeFromPool(pool, owner, at, value);
}

void csmMANAGER::TakeFromPool(csmPOOL& pool, entENTITY* owner, m3dOBJECT* at, float value)
{
    csmENTRY* chosen = nullptr;
    bool fresh = false;
    for (csmENTRY& entry : pool.entries)
        if (entry.effect && IsFinished(*entry.effect)) {
            chosen = &entry;
            break;
        }
    if (!chosen && (pool.maxLength <= 0 || int32_t(pool.entries.size()) < pool.maxLength)) {
        sfxEFFECT* effect = CreateEffect(pool.className);
        if (!effect)
            return;
        pool.entries.push_back(csmENTRY{effect, dsWEAK_REF<iaIACTOR>()});
        chosen = &pool.entries.back();
        fresh = true;
    } else if (!chosen) {
        // The pool is full: a random one of its effects, playing or not
        // (NextIndex(n) answers 0..n inclusive).
        chosen = &pool.entries[size_t(m3dGlobalRand().NextIndex(int(pool.entries.size()) - 1))];
    }
    chosen->owner.Set(owner);
    sfxEFFECT& effect = *chosen->effect;
    effect.Stop();
    if (fresh) {
        effect.Attach(owner, at);
    } else {
        // A pooled effect keeps what its first attachment made (a particle
        // effect's emitter records): it only moves to the new object.
        effect.SetNode(CsmNodeFor(effect, at));
        effect.startDelay = 0.0f;
    }
    effect.lifeLeft = effect.GetDesc() ? effect.GetDesc()->timeLife : 0.0f;
    effect.SetScale(value);
    if (effect.GetDesc() && effect.GetDesc()->useOwnerColor)
        effect.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    effect.Start();
}

void csmMANAGER::ReleaseOrphans()
{
    // Running or not: a stopped effect's particles still follow and draw
    // at its node until they die out.
    for (const std::unique_ptr<csmPOOL>& pool : m_pools)
        for (csmENTRY& entry : pool->entries)
            if (CsmOwnerGone(entry.owner.Get()) && entry.effect &&
                (entry.effect->GetNode() || entry.effect->IsRunning()))
                CsmLetGo(entry);
}

void csmMANAGER::OnObjectRemoving(const iaOBJECT* object)
{
    // While the frame's jobs run, the render job may be drawing the
    // effect: the owner's instance stays until the next frame, and the
    // frame callback lets go before that. Otherwise the owner's objects
    // may go at once (a purge, a level's end).
    // It still plays, nowhere, until the frame callback stops it.
    if (!object || apTestState(APP_FRAME_JOBS))
        return;
    for (const std::unique_ptr<csmPOOL>& pool : m_pools)
        for (csmENTRY& entry : pool->entries)
            if (entry.effect && static_cast<const iaOBJECT*>(entry.owner.Get()) == object)
                entry.effect->SetNode(nullptr);
}

int csmMANAGER::DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (id == iaMSG_REMOVING) {
        OnObjectRemoving(reinterpret_cast<const iaOBJECT*>(data));
        return iaREPLY_CONTINUE;
    }
    return iaIACTOR::DefaultMessage(id, data, sender);
}

void csmMANAGER::Update()
{
    iaIACTOR::Update();
    StepEffects(gsFRAME_STATE::GetFrameTime());
}

void csmMANAGER::StepEffects(float timeStep)
{
    // While the frame's jobs run the render job reads the particle records:
    // an effect whose owner went keeps its (still living) nodes and waits
    // for the frame callback, which lets go before the next frame's jobs.
    const bool rendering = apTestState(APP_FRAME_JOBS);
    for (const std::unique_ptr<csmPOOL>& pool : m_pools)
        for (csmENTRY& entry : pool->entries) {
            if (!entry.effect)
                continue;
            iaIACTOR* owner = entry.owner.Get();
            const bool gone = CsmOwnerGone(owner);
            if (gone && rendering)
                continue;
            CsmStepEffect(*entry.effect, gone ? nullptr : dynamic_cast<entENTITY*>(owner), timeStep);
        }
}

void csmMANAGER::DestroyPools() { m_pools.clear(); }

void csmMANAGER::OnLevelEnded()
{
    DestroyPools();
    iaIACTOR::OnLevelEnded();
}

// --- registration ------------------------------------------------------------------------

bool csmRegister()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !brand->FindDesc("iactor"))
        return true;
    if (!brand->FindDesc(csmMANAGER_CLASS)) {
        static dsCLASS_MASK mask;
        iaRegisterActorClass<csmDESC, csmMANAGER>(brand, csmMANAGER_CLASS, mask);
    }
    if (gCompoundSfx)
        return true;
    gCompoundSfx = iaStartActorOfClass<csmMANAGER>(csmMANAGER_CLASS, csmMANAGER_CLASS, csmUPDATE_PRIORITY);
    if (!gCompoundSfx)
        return false;
    iaMANAGER::Get().AddListener(iaMSG_LEVEL_ENDED, gCompoundSfx);
    iaMANAGER::Get().AddListener(iaMSG_REMOVING, gCompoundSfx);
    gsFRAME_STATE::AddFrameCallback(&csmReleaseOrphans);
    entSetPlaySfxHandler(&PlayForEntity);
    return true;
}

void csmUnregister()
{
    csmMANAGER* manager = gCompoundSfx;
    if (!manager)
        return;
    gsFRAME_STATE::RemoveFrameCallback(&csmReleaseOrphans);
    if (entGetPlaySfxHandler() == &PlayForEntity)
        entSetPlaySfxHandler(nullptr);
    gCompoundSfx = nullptr;
    iaMANAGER::Get().RemoveListener(manager, iaMSG_LEVEL_ENDED);
    iaMANAGER::Get().RemoveListener(manager, iaMSG_REMOVING);
    iaMANAGER::Get().RemoveObject(manager, nullptr);
}

csmMANAGER* csmGetManager() { return gCompoundSfx; }

void csmStartCompoundSfx(dsSTRID className, csmMANAGER* manager, entENTITY* owner, m3dOBJECT* at, float value)
{
    if (manager)
        manager->StartCompoundSfx(className, owner, at, value);
}

void csmReleaseOrphans()
{
    if (gCompoundSfx)
        gCompoundSfx->ReleaseOrphans();
}
