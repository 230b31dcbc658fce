#include "engine/fx/sfx_entity_effects.h"

#include "engine/actor/brand.h"
#include "engine/fx/sfx_pointer.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/obj/obj_instance.h"

sfxEFFECT* sfxDESC::CreateEffect(dsSTRID name) { return new sfxEFFECT(this, name); }

dsCLASS_MASK& sfxDESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

bool sfxRegisterDescRegistry()
{
    if (BRAND* existing = BRAND_LIST::Instance()->FindBrand(sfxDESC_REGISTRY_NAME))
        return dynamic_cast<sfxDESC_REGISTRY*>(existing) != nullptr;
    sfxDESC_REGISTRY* registry = new sfxDESC_REGISTRY();
    // Effect objects are made by the effect lists, not by the registry.
    BrandRegisterKindClass(registry, "sfx_base", "null", &BrandCreateDesc<sfxDESC>, &BrandCopyDesc<sfxDESC>, nullptr,
                           sfxDESC::ClassMask(), nullptr);
    BrandRegisterKindClass(registry, "sfx_part", "sfx_base", &BrandCreateDesc<sfxDESC>, &BrandCopyDesc<sfxDESC>,
                           nullptr, sfxDESC::ClassMask(), nullptr);
    return sfxRegisterStaticStreamer() && sfxRegisterPointer();
}

void sfxReleaseDescRegistry() { delete sfxGetDescRegistry(); }

sfxDESC_REGISTRY* sfxGetDescRegistry()
{
    BRAND_LIST* list = BRAND_LIST::Existing();
    return list ? dynamic_cast<sfxDESC_REGISTRY*>(list->FindBrand(sfxDESC_REGISTRY_NAME)) : nullptr;
}

namespace {

entEFFECTS* MakeEntityEffects(const entity& desc, float scale, objINSTANCE* instance)
{
    return new sfxENTITY_EFFECTS(desc, scale, instance);
}

}   // namespace

void sfxInstallEntityEffects() { entSetEffectsFactory(&MakeEntityEffects); }

// --- effects ----------------------------------------------------------------------------

sfxEFFECT::sfxEFFECT(sfxDESC* desc, dsSTRID name) : m_desc(desc), m_name(name)
{
    if (desc && desc->isLooping)
        flags |= sfxFLAG_LOOPING;
}

sfxEFFECT::~sfxEFFECT() = default;

void sfxEFFECT::Release() { delete this; }

void sfxEFFECT::Start()
{
    timer = 0.0f;
    flags = (flags | sfxFLAG_PLAYING) & ~sfxFLAG_PAUSED;
}

void sfxEFFECT::Stop() { flags &= ~(sfxFLAG_PLAYING | sfxFLAG_PAUSED); }
void sfxEFFECT::Pause()
{
    if (flags & sfxFLAG_PLAYING)
        flags |= sfxFLAG_PAUSED;
}
void sfxEFFECT::Resume() { flags &= ~sfxFLAG_PAUSED; }
void sfxEFFECT::Suspend(int mode) { (void)mode; }
void sfxEFFECT::ResumeMode(int mode) { (void)mode; }

void sfxEFFECT::SetColor(float r, float g, float b, float a)
{
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void sfxEFFECT::Advance(float time)
{
    if (!(flags & sfxFLAG_PLAYING) || (flags & sfxFLAG_PAUSED))
        return;
    timer += time;
    const float duration = m_desc ? m_desc->duration : 0.0f;
    if (duration > 0.0f && timer >= duration && !(flags & sfxFLAG_LOOPING))
        Stop();
}

// --- the entity's list --------------------------------------------------------------------

sfxENTITY_EFFECTS::sfxENTITY_EFFECTS(const entity& desc, float scale, objINSTANCE* instance)
    : m_scale(scale), m_instance(instance)
{
    sfxDESC_REGISTRY* registry = sfxGetDescRegistry();
    if (!registry)
        return;
    for (const entSFX_ENTRY& entry : desc.GetInlineEffects()) {
        BRAND_ENTRY* found = registry->FindDesc(entry.file.CStr());
        if (!found)
            continue;
        registry->ParseDescTree(found);
        sfxDESC* effectDesc = dynamic_cast<sfxDESC*>(found->prototype.Get());
        if (!effectDesc)
            continue;
        sfxEFFECT* effect = effectDesc->CreateEffect(entry.name);
        m_effects.Push(effect);
        m_unbound = m_unbound || effect->WantsOwner();
        if (entry.isAutoStart)
            effect->Start();
    }
}

sfxENTITY_EFFECTS::~sfxENTITY_EFFECTS() { DetachAndDeleteAll(); }

void sfxENTITY_EFFECTS::BindOwners()
{
    entENTITY* owner = m_unbound && m_instance ? m_instance->GetEntity() : nullptr;
    if (!owner)
        return;
    m_unbound = false;
    for (sfxEFFECT* effect : m_effects)
        if (effect && effect->WantsOwner())
            effect->BindOwner(owner);
}

bool sfxENTITY_EFFECTS::WantsTime() const
{
    for (const sfxEFFECT* effect : m_effects)
        if (effect && effect->GetDesc() && effect->GetDesc()->wantsTime)
            return true;
    return false;
}

void sfxENTITY_EFFECTS::Advance(float time)
{
    BindOwners();
    for (sfxEFFECT* effect : m_effects)
        if (effect)
            effect->Advance(time);
}

void sfxENTITY_EFFECTS::Update(float frameTime)
{
    BindOwners();
    for (sfxEFFECT* effect : m_effects)
        if (effect && !(effect->GetDesc() && effect->GetDesc()->wantsTime))
            effect->Advance(frameTime);
}

void sfxENTITY_EFFECTS::Suspend(int mode)
{
    const uint32_t bit = mode == 0 ? sfxFLAG_SUSPENDED_MODE0 : sfxFLAG_SUSPENDED_MODE1;
    for (sfxEFFECT* effect : m_effects) {
        if (!effect)
            continue;
        effect->Suspend(mode);
        effect->flags |= bit;
    }
}

void sfxENTITY_EFFECTS::Resume(int mode)
{
    const uint32_t bit = mode == 0 ? sfxFLAG_SUSPENDED_MODE0 : sfxFLAG_SUSPENDED_MODE1;
    for (sfxEFFECT* effect : m_effects) {
        if (!effect)
            continue;
        // A hidden effect stays as it is; only its bit goes.
        if (!(effect->flags & sfxFLAG_HIDDEN))
            effect->ResumeMode(mode);
        effect->flags &= ~bit;
    }
}

void sfxENTITY_EFFECTS::SetColor(float r, float g, float b, float a)
{
    for (sfxEFFECT* effect : m_effects)
        if (effect && effect->GetDesc() && effect->GetDesc()->acceptsTint)
            effect->SetColor(r, g, b, a);
}

void sfxENTITY_EFFECTS::DetachAndDeleteAll()
{
    for (sfxEFFECT*& effect : m_effects) {
        if (!effect)
            continue;
        effect->timer = 0.0f;
        effect->flags &= ~sfxFLAG_PLAYING;
        effect->Stop();
        effect->Release();
        effect = nullptr;
    }
    m_effects.Clear();
}

namespace {

// A run starts at timer 0; an effect with a length loops.
void StartEffectRun(sfxEFFECT* effect)
{
    effect->timer = 0.0f;
    effect->flags |= sfxFLAG_PLAYING;
    const float duration = effect->GetDesc() ? effect->GetDesc()->duration : 0.0f;
    if (duration >= 1e-6f || duration <= -1e-6f)
        effect->flags |= sfxFLAG_LOOPING;
    effect->Start();
}

void StopEffectRun(sfxEFFECT* effect)
{
    effect->timer = 0.0f;
    effect->flags &= ~sfxFLAG_PLAYING;
    effect->Stop();
}

}   // namespace

void sfxENTITY_EFFECTS::Start(dsSTRID name)
{
    BindOwners();
    if (sfxEFFECT* effect = Find(name))
        StartEffectRun(effect);
}

void sfxENTITY_EFFECTS::Stop(dsSTRID name)
{
    if (sfxEFFECT* effect = Find(name))
        StopEffectRun(effect);
}

void sfxENTITY_EFFECTS::StopAll()
{
    for (sfxEFFECT* effect : m_effects)
        if (effect)
            StopEffectRun(effect);
}

void sfxENTITY_EFFECTS::RestartAll()
{
    for (sfxEFFECT* effect : m_effects) {
        if (!effect)
            continue;
        StopEffectRun(effect);
        StartEffectRun(effect);
    }
}

void sfxENTITY_EFFECTS::PauseAll()
{
    for (sfxEFFECT* effect : m_effects)
        if (effect)
            effect->Pause();
}

void sfxENTITY_EFFECTS::UnpauseAll()
{
    for (sfxEFFECT* effect : m_effects)
        if (effect)
            effect->Resume();
}

void sfxENTITY_EFFECTS::HideAll()
{
    for (sfxEFFECT* effect : m_effects)
        if (effect)
            effect->flags |= sfxFLAG_HIDDEN;
}

void sfxENTITY_EFFECTS::ShowAll()
{
    for (sfxEFFECT* effect : m_effects)
        if (effect)
            effect->flags &= ~sfxFLAG_HIDDEN;
}

sfxEFFECT* sfxENTITY_EFFECTS::Find(dsSTRID name) const
{
    for (sfxEFFECT* effect : m_effects)
        if (effect && effect->GetName() == name)
            return effect;
    return nullptr;
}
