// The effect-description registry, its descriptions and the effect lists
// of entities.
#include "engine/fx/sfx_entity_effects.h"

#include <cmath>
#include <cstdio>

#include "engine/ds/ds_byte_stream.h"
#include "engine/fx/sfx_least_kinds.h"
#include "engine/fx/sfx_part.h"
#include "engine/fx/sfx_pointer.h"
#include "engine/fx/sfx_startup.h"
#include "engine/fx/sfx_static_streamer.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

}   // namespace

// --- descriptions ------------------------------------------------------------------------

sfxDESC::sfxDESC(const sfxDESC& other) : dscDESC(other) { *this = other; }

sfxDESC& sfxDESC::operator=(const sfxDESC& other)
{
    if (this == &other)
        return *this;
    dscDESC::operator=(other);
    dbgId = other.dbgId;
    shiftFromOrig = other.shiftFromOrig;
    blurTime = other.blurTime;
    blurTimeFadeIn = other.blurTimeFadeIn;
    blurTimeFadeOut = other.blurTimeFadeOut;
    blurDistMin = other.blurDistMin;
    blurDistMax = other.blurDistMax;
    // The curve has a single owner, so it is cloned and not shared. A source without a curve also
    // removes the one held here.
    blurScale.reset(other.blurScale ? static_cast<m3dSPL_LINEAR1D*>(other.blurScale->Clone()) : nullptr);
    for (int i = 0; i < 4; ++i)
        blurTintColor[i] = other.blurTintColor[i];
    blurTintIntensity = other.blurTintIntensity;
    isWaitForEmptiness = other.isWaitForEmptiness;
    useOwnerColor = other.useOwnerColor;
    useSelfColor = other.useSelfColor;
    timeLife = other.timeLife;
    nameParent = other.nameParent;
    return *this;
}

sfxDESC::~sfxDESC() = default;

void sfxDESC::DeclareFields(const psSECTION& section, const char* context)
{
    (void)context;
    Load(section);
}

// Reads the keys over the values already in the description, so what a derived description was
// copied with serves as its defaults. A null section changes nothing.
void sfxDESC::Load(const psSECTION& section)
{
    if (section.IsNull())
        return;
    const psSECTION blur = section.GetSectionDef("blur");
    if (!blur.IsNull()) {
        blur.GetFloat("time", blurTime);
        blur.GetFloat("timeFadeIn", blurTimeFadeIn);
        blur.GetFloat("timeFadeOut", blurTimeFadeOut);
        blur.GetFloat("distMin", blurDistMin);
        blur.GetFloat("distMax", blurDistMax);
        // Read into a temporary, so the four tint components change together or, without the key,
        // not at all.
        m3dCOLOR tint;
        if (blur.GetColor("tintColor", tint)) {
            blurTintColor[0] = tint.r;
            blurTintColor[1] = tint.g;
            blurTintColor[2] = tint.b;
            blurTintColor[3] = tint.a;
        }
        blur.GetFloat("tintIntensity", blurTintIntensity);
        const psARRAY scale = blur.GetArray("scale");
        if (!scale.IsNull()) {
            // The array is a flat list of pairs: 0, 1, 0.5, 2 gives the keys (0, 1) and (0.5, 2).
            // With an odd count the last number is ignored, so five numbers still make two keys.
            // An array that is present replaces the whole curve.
            const int keys = scale.Count() / 2;
            blurScale = std::make_unique<m3dSPL_LINEAR1D>();
            blurScale->SetKeyCount(keys);
            for (int i = 0; i < keys; ++i)
                blurScale->SetKey(i, scale.GetFloat(2 * i, 0.0f), scale.GetFloat(2 * i + 1, 0.0f));
        }
    }
    section.GetFloat("timeLife", timeLife);
    isWaitForEmptiness = section.GetBoolDef("isWaitForEmptiness", isWaitForEmptiness) != 0;
    section.GetString("nameParent", nameParent);
    section.GetInt("dbgID", dbgId);
    useOwnerColor = section.GetBoolDef("useOwnerColor", useOwnerColor) != 0;
    useSelfColor = section.GetBoolDef("useSelfColor", useSelfColor) != 0;
    const psSECTION coloration = section.GetSectionDef("coloration");
    if (!coloration.IsNull())
        coloration.GetFloat("shiftFromOrig", shiftFromOrig);
}

const dsCLASS_MASK& sfxDESC::GetClassMask() const { return ClassMask(); }

sfxEFFECT* sfxDESC::CreateEffect(dsSTRID name) { return new sfxEFFECT(this, name); }

void sfxDESC::AssignKeys(const sfxDESC& from) { *this = from; }

dsCLASS_MASK& sfxDESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

// The copy function handed to the registry with "sfx_base". It works on base pointers, so both
// casts are checked, and a pair that is not two different effect descriptions is left alone.
void sfxCopyDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<sfxDESC*>(destination);
    const auto* from = dynamic_cast<const sfxDESC*>(source);
    if (to && from && to != from)
        to->AssignKeys(*from);
}

// --- the registry --------------------------------------------------------------------------

bool sfxRegisterDescRegistry()
{
    // A repeated call registers nothing again. It succeeds if the brand found under this name is
    // the effect registry and fails if the name belongs to another class.
    if (BRAND* existing = BRAND_LIST::Instance()->FindBrand(sfxDESC_REGISTRY_NAME))
        return dynamic_cast<sfxDESC_REGISTRY*>(existing) != nullptr;
    sfxDESC_REGISTRY* registry = new sfxDESC_REGISTRY();
    BrandRegisterKindClass(registry, "sfx_base", "null", &BrandCreateDesc<sfxDESC>, &sfxCopyDesc, nullptr,
                           sfxDESC::ClassMask(), nullptr);
    return sfxRegisterPart() && sfxRegisterStreamer() && sfxRegisterStaticStreamer() && sfxRegisterTrails() &&
           sfxRegisterLightFlareColorTexAnim() && sfxRegisterPointer() && sfxRegisterEmitterProp();
}

void sfxReleaseDescRegistry() { delete sfxGetDescRegistry(); }

// Looks the registry up by name each time instead of caching it, so after sfxReleaseDescRegistry
// no stale pointer remains here. The list itself may not exist, and the callers in this file treat
// null as "no effects".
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

// Runs the start-up steps in order and gives up at the first registration that fails; what was
// registered before that stays. The entity factory goes in last, because a list built without the
// registry stays empty for good.
bool sfxRegister()
{
    if (!sfxRegisterActions() || !sfxRegisterCompActions())
        return false;
    sfxLoadPartAliases();
    if (!sfxRegisterDescRegistry())
        return false;
    sfxPartSetup();
    sfxCreatePartSystem();
    sfxInstallEntityEffects();
    return true;
}

void sfxShutdown()
{
    sfxDeletePartSystem();
    // The factory goes before the registry does, so no entity builds its effect list while the
    // descriptions are being deleted.
    entSetEffectsFactory(nullptr);
    sfxReleaseDescRegistry();
}

// Works in two passes. The first follows "parentDesc" from file to file until it meets a
// registered name, the second derives the descriptions in the opposite order. For a file a with
// parent b, and b with parent sfx_part, chain is {a, b} and parents is {b, sfx_part}: b is derived
// first, then a. Nothing is derived until the whole chain has been read, so a broken chain adds no
// half-finished descriptions. A name already registered skips both passes.
BRAND_ENTRY* sfxLoadNamedDesc(const char* name)
{
    sfxDESC_REGISTRY* registry = sfxGetDescRegistry();
    if (!registry || !name || !*name)
        return nullptr;
    // The files met on the way, the one asked for first.
    dsVECTOR<dsSTRING> chain;
    dsVECTOR<psSECTION> sections;
    dsVECTOR<dsSTRING> parents;
    dsSTRING next = name;
    BRAND_ENTRY* found = registry->FindDesc(next.CStr());
    while (!found) {
        const dsSTRING file = next + sfxDESC_EXTENSION;
        // Names are compared without case, so a, b, A counts as a loop. The message names the last
        // file read, the one whose parent closes the loop; chain cannot be empty inside this body.
        for (const dsSTRING& seen : chain) {
            if (dsStrCompareNoCase(seen.CStr(), next.CStr()) == 0) {
                osErrorOutput("sfx: %s%s: \"parentDesc\" \"%s\" closes a loop of effect files", chain.Last().CStr(),
                              sfxDESC_EXTENSION, next.CStr());
                return nullptr;
            }
        }
        // Tested before the next file is loaded, so at most sfxMAX_FILE_CHAIN files are read for
        // one name.
        if (chain.Count() >= sfxMAX_FILE_CHAIN) {
            osErrorOutput("sfx: %s%s: \"parentDesc\" chain longer than %d files", name, sfxDESC_EXTENSION,
                          int(sfxMAX_FILE_CHAIN));
            return nullptr;
        }
        psSECTION section;
        if (!registry->LoadDescFile(next.CStr(), section)) {
            // An empty chain means the requested file itself failed; otherwise the fault is
            // reported against the child that named this parent.
            if (chain.IsEmpty())
                osErrorOutput("sfx: %s: cannot be read: no effect description \"%s\"", file.CStr(), next.CStr());
            else
                osErrorOutput("sfx: %s%s: \"parentDesc\" \"%s\" names no effect class", chain.Last().CStr(),
                              sfxDESC_EXTENSION, next.CStr());
            return nullptr;
        }
        dsSTRING parent;
        if (!section.GetString("parentDesc", parent) || parent.IsEmpty()) {
            osErrorOutput("sfx: %s: no \"parentDesc\": the kind of the effect is unknown", file.CStr());
            return nullptr;
        }
        chain.Push(next);
        sections.Push(section);
        parents.Push(parent);
        next = parent;
        found = registry->FindDesc(next.CStr());
    }
    // Derived from the last file (whose parent is registered) back to the first.
    for (int32_t i = chain.Count() - 1; i >= 0; --i) {
        // For every file but the last, parents[i] is chain[i + 1], which the previous step has
        // just registered; hence the backward order.
        found = registry->DeriveDesc(chain[i].CStr(), parents[i].CStr(), sections[i]);
        if (!found) {
            osErrorOutput("sfx: %s%s: \"parentDesc\" \"%s\" names no effect class", chain[i].CStr(), sfxDESC_EXTENSION,
                          parents[i].CStr());
            return nullptr;
        }
    }
    // Parses the result and checks its class now, so a caller that gets an entry can count on
    // sfxGetDesc having produced an effect description from it.
    if (!sfxGetDesc(found)) {
        osErrorOutput("sfx: %s%s: \"parentDesc\" names no effect class", name, sfxDESC_EXTENSION);
        return nullptr;
    }
    return found;
}

// Parses the entry before touching its prototype, so callers need not care whether it has been
// used yet. The prototype stays with the entry: the caller must not delete it. Null when it is not
// an effect description.
sfxDESC* sfxGetDesc(BRAND_ENTRY* entry)
{
    sfxDESC_REGISTRY* registry = sfxGetDescRegistry();
    if (!registry || !entry)
        return nullptr;
    registry->ParseDescTree(entry);
    return dynamic_cast<sfxDESC*>(entry->prototype.Get());
}

// Finds registered descriptions alone and loads no file, unlike sfxLoadNamedDesc. The effect is
// created without a name; sfxCreateFromEntry sets one afterwards.
sfxEFFECT* sfxCreateByName(const char* name)
{
    sfxDESC_REGISTRY* registry = sfxGetDescRegistry();
    sfxDESC* desc = registry && name ? sfxGetDesc(registry->FindDesc(name)) : nullptr;
    return desc ? desc->CreateEffect(dsSTRID()) : nullptr;
}

// Going through sfxGetDesc means this also parses each description. The entry count is read again
// at each step, so entries added meanwhile are visited too, and entries of other classes are
// skipped.
void sfxAcquireAllResources()
{
    if (sfxDESC_REGISTRY* registry = sfxGetDescRegistry())
        for (int i = 0; i < registry->GetEntryCount(); ++i)
            if (sfxDESC* desc = sfxGetDesc(registry->GetEntry(i)))
                desc->AcquireResources();
}

void sfxReleaseAllResources()
{
    if (sfxDESC_REGISTRY* registry = sfxGetDescRegistry())
        for (int i = 0; i < registry->GetEntryCount(); ++i)
            if (sfxDESC* desc = sfxGetDesc(registry->GetEntry(i)))
                desc->ReleaseResources();
}

void sfxOnTextureReloaded(txmTEXTURE* texture)
{
    if (sfxDESC_REGISTRY* registry = sfxGetDescRegistry())
        for (int i = 0; i < registry->GetEntryCount(); ++i)
            if (sfxDESC* desc = sfxGetDesc(registry->GetEntry(i)))
                desc->OnTextureReloaded(texture);
}

// --- effects of entities ----------------------------------------------------------------------

namespace {

// "sfx: OWNER: EFFECT (DESCRIPTION, KIND) started", with TVX_DEBUG_OUTPUT;
// the kind is the first class registered in code up the description's
// parents.
void ReportStart(const sfxEFFECT& effect, const entENTITY* owner)
{
    if (!osDebugOutputOn())
        return;
    const BRAND_ENTRY* entry = effect.GetDesc() ? effect.GetDesc()->GetEntry() : nullptr;
    const BRAND_ENTRY* kind = entry;
    // Climbs from a description loaded from a file to the class it is built on. The step limit
    // ends the climb even if the parents never reach a code-registered one; the line then shows
    // whatever was reached.
    for (int i = 0; kind && !kind->isCodeRegistered && i < brandMAX_CHAIN; ++i)
        kind = kind->parent;
    const dsSTRING ownerName = owner ? owner->GetName() : dsSTRING("?");
    char line[512];
    std::snprintf(line, sizeof line, "sfx: %s: %s (%s, %s) started\n", ownerName.CStr(),
                  effect.GetName().IsEmpty() ? "?" : effect.GetName().GetStr(), entry ? entry->name.CStr() : "?",
                  kind ? kind->name.CStr() : "?");
    osDebugPrint(line);
}

// The first node under root whose name begins with the text; the
// instance's root object when none; root for an empty text.
m3dOBJECT* EntryNode(m3dOBJECT* root, const dsSTRING& nameRoot, objINSTANCE* instance)
{
    if (nameRoot.IsEmpty())
        return root;
    if (m3dOBJECT* found = root ? m3dOBJECT::FindByPrefix(root, nameRoot.CStr(), int32_t(nameRoot.Length())) : nullptr)
        return found;
    // Null here, when there is no instance either, makes sfxCreateFromEntry use a plain "sfx_base"
    // effect for a named node.
    return instance ? instance->GetRootObject() : nullptr;
}

// A file that cannot be loaded still yields an effect, a plain "sfx_base" one. That keeps the
// entity's list in step with the entries of its description, which sfxRemoveEntityEffect relies on
// when it uses one index for both.
sfxEFFECT* CreateEntryEffect(const dsSTRING& file)
{
    sfxDESC* desc = sfxGetDesc(sfxLoadNamedDesc(file.CStr()));
    sfxEFFECT* effect = desc ? desc->CreateEffect(dsSTRID()) : nullptr;
    return effect ? effect : sfxCreateByName("sfx_base");
}

}   // namespace

sfxEFFECT* sfxCreateFromEntry(m3dOBJECT* root, sfxENTITY_EFFECTS& list, entENTITY* owner, const entSFX_ENTRY& entry,
                              objINSTANCE* instance)
{
    m3dOBJECT* node = EntryNode(root, entry.nameRoot, instance);
    // A missing node is acceptable when the entry names none: the file is loaded and the effect
    // attached to null. If a node was named and not even the root could replace it, the file is
    // not loaded.
    sfxEFFECT* effect = node || entry.nameRoot.IsEmpty() ? CreateEntryEffect(entry.file) : sfxCreateByName("sfx_base");
    if (!effect)
        return nullptr;
    effect->SetName(entry.name);
    // Attached before Append, which asks the effect whether it still wants an owner. The owner may
    // be null while the entity is being built.
    effect->Attach(owner, node);
    list.Append(effect);
    return effect;
}

bool sfxCreateEntityEffects(sfxENTITY_EFFECTS& list, entENTITY* owner, const entity& desc, float scaleEffect,
                            objINSTANCE* instance)
{
    m3dOBJECT* root = instance ? instance->GetRootObject() : nullptr;
    // The returned matrix is not used; the call is made for its effect on the root before anything
    // attaches below it.
    if (root)
        root->GetWorldMatrix(instance, nullptr);
    for (const entSFX_ENTRY& entry : desc.GetInlineEffects()) {
        sfxEFFECT* effect = sfxCreateFromEntry(root, list, owner, entry, instance);
        if (!effect)
            continue;
        // Both factors are multiplied, so an entry scale of 0.5 under an entity scale of 2 gives 1
        // and SetScale is not called. The effect is scaled before it starts.
        const float scale = entry.scale * scaleEffect;
        if (std::fabs(1.0f - scale) >= sfxTIME_EPSILON)
            effect->SetScale(scale);
        if (entry.isAutoStart) {
            // Stopped first, so that Start begins from a stopped effect whatever attaching and
            // scaling did.
            effect->Stop();
            effect->Start();
            ReportStart(*effect, owner);
        }
    }
    // True even if entries were skipped because no effect could be made for them.
    return true;
}

sfxENTITY_EFFECTS* sfxGetEntityEffects(const entENTITY* owner)
{
    return owner ? dynamic_cast<sfxENTITY_EFFECTS*>(owner->GetEffects()) : nullptr;
}

// Extends the description and the live list together, both at the end, so their indices keep
// matching. The new effect is not started here, and the entry's scale and auto-start are not
// applied as they are in sfxCreateEntityEffects.
void sfxAddEntityEffect(entENTITY* owner, dsSTRID name, const dsSTRING& nameRoot, const dsSTRING& file)
{
    sfxENTITY_EFFECTS* list = sfxGetEntityEffects(owner);
    entity* desc = owner ? owner->GetDesc() : nullptr;
    if (!list || !desc)
        return;
    const entSFX_ENTRY entry = entSfxEntryAppend(*desc, name, nameRoot, file);
    // The description may have been loaded only now, after sfxAcquireAllResources walked the
    // registry, so its resources are acquired here.
    if (sfxEFFECT* effect = sfxCreateFromEntry(owner->GetRootObject(), *list, owner, entry, owner->GetInstance()))
        if (sfxDESC* effectDesc = const_cast<sfxDESC*>(effect->GetDesc()))
            effectDesc->AcquireResources();
}

// For an entry the description already has: the description stays unchanged and only the live list
// gains an effect. Does nothing when the name is unknown or the owner has no effect list.
void sfxAddEntityEffectByName(entENTITY* owner, dsSTRID name)
{
    sfxENTITY_EFFECTS* list = sfxGetEntityEffects(owner);
    entity* desc = owner ? owner->GetDesc() : nullptr;
    const int32_t index = desc ? entSfxEntryFind(*desc, name) : -1;
    if (!list || index < 0)
        return;
    const entSFX_ENTRY entry = desc->GetInlineEffects()[index];
    if (sfxEFFECT* effect = sfxCreateFromEntry(owner->GetRootObject(), *list, owner, entry, owner->GetInstance()))
        if (sfxDESC* effectDesc = const_cast<sfxDESC*>(effect->GetDesc()))
            effectDesc->AcquireResources();
}

// The description supplies the index and the list drops its effect at the same position. The
// result tells whether the description had the entry, so it is true even for an owner without a
// list.
bool sfxRemoveEntityEffect(entENTITY* owner, dsSTRID name)
{
    entity* desc = owner ? owner->GetDesc() : nullptr;
    const int32_t index = desc ? entSfxEntryRemove(*desc, name) : -1;
    if (index < 0)
        return false;
    if (sfxENTITY_EFFECTS* list = sfxGetEntityEffects(owner))
        list->RemoveAt(index);
    return true;
}

void sfxRemoveEntityEffectAt(entENTITY* owner, int32_t index)
{
    if (entity* desc = owner ? owner->GetDesc() : nullptr)
        entSfxEntryErase(*desc, index);
    if (sfxENTITY_EFFECTS* list = sfxGetEntityEffects(owner))
        list->RemoveAt(index);
}

int32_t sfxGetEffectCount(const entENTITY* owner)
{
    const sfxENTITY_EFFECTS* list = sfxGetEntityEffects(owner);
    return list ? list->Count() : 0;
}

sfxEFFECT* sfxGetEffect(const entENTITY* owner, int32_t index)
{
    const sfxENTITY_EFFECTS* list = sfxGetEntityEffects(owner);
    return list ? list->At(index) : nullptr;
}

// --- the entity's list ------------------------------------------------------------------------

sfxENTITY_EFFECTS::sfxENTITY_EFFECTS(const entity& desc, float scale, objINSTANCE* instance)
    : m_scale(scale), m_instance(instance)
{
    if (!sfxGetDescRegistry())
        return;
    // The instance may not belong to an entity yet. GetOwner then gives null, the effects attach
    // without an owner, and BindOwners makes up for it later.
    sfxCreateEntityEffects(*this, GetOwner(), desc, scale, instance);
}

sfxENTITY_EFFECTS::~sfxENTITY_EFFECTS() { DetachAndDeleteAll(); }

entENTITY* sfxENTITY_EFFECTS::GetOwner() const { return m_instance ? m_instance->GetEntity() : nullptr; }

// The list takes over the caller's reference, which RemoveAt or DetachAndDeleteAll later releases.
// One effect that wants an owner is enough to set m_unbound.
void sfxENTITY_EFFECTS::Append(sfxEFFECT* effect)
{
    if (!effect)
        return;
    m_effects.Push(effect);
    m_unbound = m_unbound || effect->WantsOwner();
}

// Erased before the release, so the list holds no pointer to an effect that may be going away.
// Later effects move down one index. Unlike DetachAndDeleteAll this does not call Stop. An index
// out of range is ignored.
void sfxENTITY_EFFECTS::RemoveAt(int32_t index)
{
    if (index < 0 || index >= m_effects.Count())
        return;
    sfxEFFECT* effect = m_effects[index];
    m_effects.Erase(index);
    if (effect)
        effect->Release();
}

// Cheap enough for each update: once everything is bound, m_unbound is false and the owner is not
// even looked up. While the instance has no entity the flag stays set, so the next call tries
// again.
void sfxENTITY_EFFECTS::BindOwners()
{
    entENTITY* owner = m_unbound ? GetOwner() : nullptr;
    if (!owner)
        return;
    m_unbound = false;
    for (sfxEFFECT* effect : m_effects)
        if (effect->WantsOwner())
            effect->BindOwner(owner);
}

void sfxENTITY_EFFECTS::Advance(float time) { Update(time); }

// Binds first, so the effects see their owner from the first update in which there is one. The
// loop walks the list directly, so an effect's update must not add or remove effects in it.
void sfxENTITY_EFFECTS::Update(float frameTime)
{
    BindOwners();
    entENTITY* owner = GetOwner();
    for (sfxEFFECT* effect : m_effects)
        sfxUpdateOne(effect, owner, frameTime);
}

// Hides the effects in one view and does not pause them; PauseAll is the call that reaches each
// effect's Suspend.
void sfxENTITY_EFFECTS::Suspend(int mode)
{
    for (sfxEFFECT* effect : m_effects)
        effect->HideInView(mode);
}

void sfxENTITY_EFFECTS::Resume(int mode)
{
    for (sfxEFFECT* effect : m_effects)
        effect->ShowInView(mode);
}

void sfxENTITY_EFFECTS::SetColor(float r, float g, float b, float a)
{
    // The components come in as 0 to 1 and are packed from 0 to 255, so 1.0 becomes 255. The
    // packed value is what sfxSaveOwnerColor writes, while the effects get the unscaled numbers.
    m3dCOLOR packed{r * 255.0f, g * 255.0f, b * 255.0f, a * 255.0f};
    ownerColor = packed.GetARGB();
    for (sfxEFFECT* effect : m_effects)
        effect->SetOwnerColor(r, g, b, a);
}

void sfxENTITY_EFFECTS::DetachAndDeleteAll()
{
    // Out of the list first: nothing finds an effect through it while it goes.
    dsVECTOR<sfxEFFECT*> effects;
    effects.Assign(m_effects);
    m_effects.Clear();
    for (sfxEFFECT* effect : effects) {
        // Release gives up the list's reference alone, so an effect held elsewhere would go on
        // running without this Stop.
        effect->Stop();
        effect->Release();
    }
}

void sfxENTITY_EFFECTS::SetParam(dsSTRID name, const char* param, float value)
{
    if (sfxEFFECT* effect = Find(name))
        effect->SetParam(param, value);
}

void sfxENTITY_EFFECTS::Start(dsSTRID name)
{
    // A start may come before the first update, so the owner is bound here as well.
    BindOwners();
    if (sfxEFFECT* effect = Find(name)) {
        effect->Start();
        ReportStart(*effect, GetOwner());
    }
}

void sfxENTITY_EFFECTS::Stop(dsSTRID name)
{
    if (sfxEFFECT* effect = Find(name))
        effect->Stop();
}

void sfxENTITY_EFFECTS::StopAll() { sfxStopList(*this); }

void sfxENTITY_EFFECTS::RestartAll()
{
    BindOwners();
    sfxRestartList(*this);
}

void sfxENTITY_EFFECTS::PauseAll() { sfxSuspendList(*this); }
void sfxENTITY_EFFECTS::UnpauseAll() { sfxResumeList(*this); }
void sfxENTITY_EFFECTS::HideAll() { sfxHideList(*this); }
void sfxENTITY_EFFECTS::ShowAll() { sfxShowList(*this); }
void sfxENTITY_EFFECTS::SetScaleAll(float scale) { sfxScaleList(*this, scale); }
// Acts exactly as SetScaleAll: the factor goes to each effect's SetScale and is not multiplied by
// m_scale.
void sfxENTITY_EFFECTS::ScaleAll(float scale) { sfxScaleList(*this, scale); }

void sfxENTITY_EFFECTS::SetIntensity(dsSTRID name, float intensity)
{
    if (sfxEFFECT* effect = Find(name))
        effect->SetIntensity(intensity);
}

// The first match in list order wins, so of two effects with the same name the later one is
// reachable by index but not by name.
sfxEFFECT* sfxENTITY_EFFECTS::Find(dsSTRID name) const
{
    for (sfxEFFECT* effect : m_effects)
        if (effect->GetName() == name)
            return effect;
    return nullptr;
}

// --- list operations --------------------------------------------------------------------------

void sfxUpdateOne(sfxEFFECT* effect, entENTITY* owner, float timeStep)
{
    // Comes before the running test because an effect waiting for its delay is not running yet.
    // When the delay ends, the effect starts and can get its first update in this same call.
    if (effect->startDelay > sfxTIME_EPSILON && m3dCountDown(effect->startDelay, timeStep))
        effect->Start();
    if (!effect->IsRunning() || (effect->flags & sfxFLAG_SUSPENDED))
        return;
    const sfxDESC* desc = effect->GetDesc();
    // Without an owner there is nothing to hide behind or to terminate, so the lifetime is not
    // counted either.
    if (owner) {
        // Suspending sets the state tested above, so later calls return early even after the owner
        // is shown again; the effect must be resumed to go on.
        if (owner->GetEntityFlags() & entFLAG_HIDDEN) {
            effect->Suspend();
            return;
        }
        const bool waits = desc && desc->isWaitForEmptiness;
        // A lifeLeft within the epsilon of zero is not counted down, so zero means no time limit.
        // The countdown stands before the waits test so that time passes for waiting effects too.
        // With 2 seconds and no waiting, the owner ends when they run out; with waiting, the
        // second branch holds on until the effect is also empty. A waiting effect that begins at
        // zero ends its owner as soon as it is empty.
        if (!(effect->lifeLeft > -sfxTIME_EPSILON && effect->lifeLeft < sfxTIME_EPSILON) &&
            m3dCountDown(effect->lifeLeft, timeStep) && !waits)
            owner->Terminate(0.0f);
        else if (effect->lifeLeft < sfxTIME_EPSILON && waits && effect->IsEmpty())
            owner->Terminate(0.0f);
    }
    if (effect->flags & sfxFLAG_BLUR_PENDING) {
        // Cleared before the launch, so a pending blur is launched once, and not before the effect
        // is running and unsuspended.
        effect->flags &= uint8_t(~sfxFLAG_BLUR_PENDING);
        effect->LaunchBlur();
    }
    effect->Update(owner, timeStep);
}

// A list of another class, or null, makes the loop end at once. Unlike the member Update this
// binds no owners, and it reads the count again after each effect.
void sfxUpdateList(entEFFECTS* list, entENTITY* owner, float timeStep)
{
    auto* effects = dynamic_cast<sfxENTITY_EFFECTS*>(list);
    for (int32_t i = 0; effects && i < effects->Count(); ++i)
        sfxUpdateOne(effects->At(i), owner, timeStep);
}

void sfxSuspendList(sfxENTITY_EFFECTS& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->Suspend();
}

void sfxResumeList(sfxENTITY_EFFECTS& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->Resume();
}

void sfxHideList(sfxENTITY_EFFECTS& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->HideAll();
}

void sfxShowList(sfxENTITY_EFFECTS& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->ShowAll();
}

void sfxStopList(sfxENTITY_EFFECTS& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->Stop();
}

// Each effect is stopped and started before the next one is touched; the list is not stopped as a
// whole first.
void sfxRestartList(sfxENTITY_EFFECTS& list)
{
    for (int32_t i = 0; i < list.Count(); ++i) {
        list.At(i)->Stop();
        list.At(i)->Start();
    }
}

void sfxScaleList(sfxENTITY_EFFECTS& list, float scale)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->SetScale(scale);
}

void sfxKillList(sfxENTITY_EFFECTS& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->Kill();
}

void sfxDrawList(sfxENTITY_EFFECTS& list, void* passContext, void* argument, float timeStep)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->DrawIfNeeded(passContext, argument, timeStep);
}

bool sfxAnyDrawWork(const sfxENTITY_EFFECTS& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.At(i)->HasDrawWork())
            return true;
    return false;
}

namespace {

// Starting and restarting ask for a shown owner and so do nothing on a hidden one. Stopping passes
// false, so effects of a hidden entity can still be ended.
sfxEFFECT* EffectAt(entENTITY* owner, int32_t index, bool needsShown)
{
    if (needsShown && owner && (owner->GetEntityFlags() & entFLAG_HIDDEN))
        return nullptr;
    const sfxENTITY_EFFECTS* list = sfxGetEntityEffects(owner);
    return list ? list->At(index) : nullptr;
}

}   // namespace

void sfxStartAt(entENTITY* owner, int32_t index)
{
    if (sfxEFFECT* effect = EffectAt(owner, index, true))
        effect->Start();
}

void sfxStopAt(entENTITY* owner, int32_t index)
{
    if (sfxEFFECT* effect = EffectAt(owner, index, false))
        effect->Stop();
}

void sfxRestartAt(entENTITY* owner, int32_t index)
{
    if (sfxEFFECT* effect = EffectAt(owner, index, true))
        effect->Restart(0.0f);
}

// Writes the states one after another with no count or names, so sfxLoadList must meet the same
// effects in the same order.
void sfxSaveList(sfxENTITY_EFFECTS& list, dsBYTE_STREAM& file)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        list.At(i)->SaveState(file);
}

bool sfxLoadList(sfxENTITY_EFFECTS& list, dsBYTE_STREAM& file)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (!list.At(i)->LoadState(file))
            return false;
    return true;
}

namespace {

// Decides whether the colour is in the stream at all. Saving and loading both ask it, so the
// descriptions must give the same answer both times or everything read afterwards is shifted by
// four bytes.
bool UsesOwnerColor(const sfxENTITY_EFFECTS& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.At(i)->GetDesc() && list.At(i)->GetDesc()->useOwnerColor)
            return true;
    return false;
}

}   // namespace

void sfxSaveOwnerColor(const sfxENTITY_EFFECTS& list, dsBYTE_STREAM& file)
{
    if (UsesOwnerColor(list))
        file.WriteElements(&list.ownerColor, 4, 4);
}

bool sfxLoadOwnerColor(sfxENTITY_EFFECTS& list, dsBYTE_STREAM& file)
{
    // Nothing was written for such a list, so reading nothing counts as success.
    if (!UsesOwnerColor(list))
        return true;
    // Checked before the read, so a stream that is too short leaves ownerColor as it was.
    if (file.GetRemainingBytes() < 4)
        return false;
    // Restores the packed value alone; the effects are not told here, as SetColor would do.
    file.ReadElements(&list.ownerColor, 4, 4);
    return true;
}
