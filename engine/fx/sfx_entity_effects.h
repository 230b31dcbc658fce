// Effect descriptions, effect objects and the effect list of an entity.
//
// The effect-description registry (sfxDESC_REGISTRY) is the kind registry
// named "sfx"; a class's description file is "<name>.sfx" (its root
// section). sfxRegisterDescRegistry makes it with the built-in kinds, in
// this order: "sfx_base" (root), "sfx_part" < "sfx_base", "sfx_streamer" <
// "sfx_base", "sfx_static_streamer" < "sfx_streamer", "sfx_trail" and
// "sfx_triangle_trail" < "sfx_streamer", "sfx_light", "sfx_flare",
// "sfx_color", "sfx_tex_anim" < "sfx_base", "sfx_pointer" <
// "sfx_static_streamer", and "obj_emitter" < "prop_ent" in the property
// registry. Each kind's class mask holds its parent's bits and one of its
// own. Other subsystems add kinds under these.
//
// A description is parsed once, its parent first: the parent's values are
// copied in (sfxDESC::AssignKeys, the part both classes share) and then its
// own section is read with every value as its own default, so a
// description lists only what it changes. Entity classes derive their
// inline effect descriptions into the registry ("inline_sfx_%d" during
// start-up, actor/ent_desc.h); a description named by an entry and not yet
// registered is loaded from "<name>.sfx", whose "parentDesc" names its
// parent (sfxLoadNamedDesc).
//
// An effect object (sfxEFFECT) is one running instance of a description,
// owned by its entity's effect list (sfxENTITY_EFFECTS). It starts stopped,
// is attached to its owner and a node of the owner's 3D object, and runs
// once started (at once, by "isAutoStart", by a script, or after a start
// delay). Its life time ("timeLife") ends the owner, not the effect; a
// start launches the description's camera blur on the next update. What a
// kind draws is the kind's (the virtual operations below do nothing here).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"

class dsBYTE_STREAM;
class m3dOBJECT;
class txmTEXTURE;

// The registry's name and its description files' extension.
inline constexpr const char* sfxDESC_REGISTRY_NAME = "sfx";
inline constexpr const char* sfxDESC_EXTENSION = ".sfx";
// Times and amounts within this of zero count as zero.
inline constexpr float sfxTIME_EPSILON = 1e-6f;
// The longest chain of ".sfx" files sfxLoadNamedDesc follows through
// "parentDesc" before it refuses the first one.
inline constexpr int32_t sfxMAX_FILE_CHAIN = 64;

// Bits of an effect's state byte.
enum : uint8_t {
    sfxFLAG_PLAYING = 0x01,        // running: started and not stopped
    sfxFLAG_SUSPENDED = 0x02,      // the owner is hidden or suspended its effects
    sfxFLAG_HIDDEN = 0x04,         // hidden in all views
    sfxFLAG_BLUR_PENDING = 0x08,   // the next update launches the camera blur
    sfxFLAG_HIDDEN_VIEW0 = 0x10,
    sfxFLAG_HIDDEN_VIEW1 = 0x20,
    sfxFLAG_SAVED_LIFE = 0x40,    // the state record carries the remaining life
    sfxFLAG_SAVED_DELAY = 0x80,   // the state record carries the start delay
};

class sfxEFFECT;
class sfxENTITY_EFFECTS;

// The description of "sfx_base", which every kind's description extends.
// Copies share nothing but strings: the blur curve is cloned.
class sfxDESC : public dscDESC {
public:
    sfxDESC() = default;
    sfxDESC(const sfxDESC& other);
    sfxDESC& operator=(const sfxDESC& other);
    ~sfxDESC() override;

    // Load(section).
    void DeclareFields(const psSECTION& section, const char* context) override;
    // Reads the keys (null section: none), each with its current value as
    // default: "blur" {"time", "timeFadeIn", "timeFadeOut", "distMin",
    // "distMax", "tintColor", "tintIntensity", "scale"}, "timeLife",
    // "isWaitForEmptiness", "nameParent", "dbgID", "useOwnerColor",
    // "useSelfColor", "coloration" {"shiftFromOrig"}. A "scale" array of n
    // numbers replaces the curve by one of n / 2 keys (position, value).
    virtual void Load(const psSECTION& section);
    // The kind's class mask.
    virtual const dsCLASS_MASK& GetClassMask() const;
    // Texture resources of the kind; nothing here.
    virtual void AcquireResources() {}
    virtual void ReleaseResources() {}
    virtual void OnTextureReloaded(txmTEXTURE* texture) { (void)texture; }
    // A new stopped effect of the kind (the caller owns it; null for a kind
    // that only carries keys for its children). Here: a base effect.
    virtual sfxEFFECT* CreateEffect(dsSTRID name);
    // Copies the keys of the part of `from` this class shares with it (the
    // kind's copy during inheritance). Classes with keys of their own copy
    // the whole of a `from` of their class and pass others to their base.
    virtual void AssignKeys(const sfxDESC& from);

    static dsCLASS_MASK& ClassMask();

    int32_t dbgId = -1;
    float shiftFromOrig = 1.0f;
    float blurTime = 0.0f;
    float blurTimeFadeIn = 0.0f;
    float blurTimeFadeOut = 0.0f;
    float blurDistMin = 0.0f;
    float blurDistMax = 0.0f;
    // Blur intensity over the distance mapped to [0, 1]; null: 1.
    std::unique_ptr<m3dSPL_LINEAR1D> blurScale;
    float blurTintColor[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    float blurTintIntensity = 1.0f;
    bool isWaitForEmptiness = false;
    bool useOwnerColor = false;
    bool useSelfColor = false;
    float timeLife = 0.0f;
    dsSTRING nameParent;
};

// The copy operation of every effect kind (sfxDESC::AssignKeys).
void sfxCopyDesc(dscDESC* destination, const dscDESC* source);

class sfxDESC_REGISTRY : public BRAND_KIND {
public:
    sfxDESC_REGISTRY() : BRAND_KIND(sfxDESC_REGISTRY_NAME, false) {}
    dsSTRING GetExtension() const override { return sfxDESC_EXTENSION; }
};

// Registers an effect kind in the registry under its parent (a kind
// registered before), its mask under the parent's mask; true when the name
// is registered afterwards. False without the registry or the parent.
template <class DESC>
bool sfxRegisterKind(const char* name, const char* parent, const dsCLASS_MASK* parentMask);

// Makes the registry with the built-in kinds when the brand list has none
// (false when a brand of that name that is not an effect registry is
// listed, or a kind fails to register).
bool sfxRegisterDescRegistry();
// Deletes the registry (nothing when none is listed).
void sfxReleaseDescRegistry();
// The registry; null when none is listed.
sfxDESC_REGISTRY* sfxGetDescRegistry();
// Entities build their effect lists with sfxENTITY_EFFECTS from now on.
void sfxInstallEntityEffects();

// The effects' start-up: the effect actions first (false, and nothing
// registered, when one fails), then the particle aliases, the registry
// and its kinds, the particle set-up and the particle system.
bool sfxRegister();
// The particle system, the entities' effect factory and the registry go.
void sfxShutdown();

// The entry of the registry named `name`, parsed; a name not registered is
// loaded from "<name>.sfx" (its "parentDesc" names the parent, loaded the
// same way) and derived under its parent. Null, with a line naming the
// file and the key on the error output, when the file cannot be read, has
// no "parentDesc", names a parent that is no effect class, or the chain of
// files loops or runs longer than sfxMAX_FILE_CHAIN.
BRAND_ENTRY* sfxLoadNamedDesc(const char* name);
// The parsed description of the entry; null when the entry has none.
sfxDESC* sfxGetDesc(BRAND_ENTRY* entry);
// A new effect of the named description (the caller owns it) holding a
// reference to it; null when no description has that name (one is not
// loaded from a file here) or its kind makes no effect.
sfxEFFECT* sfxCreateByName(const char* name);

// One running effect (the base of every kind's effect object).
class sfxEFFECT {
public:
    sfxEFFECT(sfxDESC* desc, dsSTRID name);
    virtual ~sfxEFFECT();
    sfxEFFECT(const sfxEFFECT&) = delete;
    sfxEFFECT& operator=(const sfxEFFECT&) = delete;

    // --- the kind's operations (nothing here unless told) ------------------
    // Disposes of the effect (the list's last call on it).
    virtual void Release();
    virtual void SetNode(m3dOBJECT* node) { m_node = node; }
    virtual void SetLocalFrame(float value) { (void)value; }
    virtual void SetTimeScale(float value) { (void)value; }
    virtual void SetParam(const char* name, float value);
    virtual void SetScale(float scale) { (void)scale; }
    virtual void SetAbsoluteScale(float scale) { (void)scale; }
    // Whether the effect has nothing left to show (true here).
    virtual bool IsEmpty() const { return true; }
    // The state record: the state byte, then the remaining life when 0x40
    // is set (while running with life left), then the start delay when 0x80
    // is set (a delay above 1e-6), 4-byte elements.
    virtual void SaveState(dsBYTE_STREAM& file);
    // Reads a record SaveState wrote; the flags come back without the
    // kind's start, stop, hide or show. False, the effect unchanged, when
    // the record is cut short.
    virtual bool LoadState(dsBYTE_STREAM& file);
    virtual void Kill() {}
    virtual void OnAttach(entENTITY* owner, m3dOBJECT* root);
    virtual void OnStart() {}
    virtual void OnStop() {}
    // View 0, 1, or -1 for all.
    virtual void Hide(int32_t view) { (void)view; }
    virtual void Show(int32_t view) { (void)view; }
    // OnStop and OnStart here.
    virtual void OnSuspend() { OnStop(); }
    virtual void OnResume() { OnStart(); }
    virtual void Update(entENTITY* owner, float timeStep);
    virtual bool HasDrawWork() const { return false; }
    virtual void Draw(void* passContext, void* argument, float timeStep);
    virtual void SetColor(float r, float g, float b, float a);
    virtual void SetIntensity(float intensity) { (void)intensity; }
    // Whether the effect waits to be bound to its entity once the entity is
    // there; BindOwner binds it (neither does anything here).
    virtual bool WantsOwner() const { return false; }
    virtual void BindOwner(entENTITY* owner) { (void)owner; }

    // --- the effect's life --------------------------------------------------
    // Debug id and life from the description, no delay; the node is the
    // first node under root whose name begins with "nameParent" (root when
    // none or the name is empty); then OnAttach and ProbeSurfaceColor.
    void Attach(entENTITY* owner, m3dOBJECT* root);
    // No delay, running, the blur pending when the blur time is not 0, OnStart.
    virtual void Start();
    // No delay, not running, OnStop.
    virtual void Stop();
    // Stops; then starts after `delay` seconds of updates (at once below 1e-6).
    void Restart(float delay);
    void SetStartDelay(float delay);
    void Suspend();
    void Resume();
    // Per view (0 or 1): Hide, then the view's bit. Show unless hidden in all
    // views, then the bit goes.
    void HideInView(int32_t view);
    void ShowInView(int32_t view);
    void HideAll();
    void ShowAll();
    void DrawIfNeeded(void* passContext, void* argument, float timeStep);
    // SetColor when the description takes the owner's colour.
    void SetOwnerColor(float r, float g, float b, float a);
    // The node's world position; the owner's instance position without a
    // node; zero without an owner.
    m3dV GetPosition(entENTITY* owner) const;
    // With "useSelfColor" and a node: SetColor with the colour of the
    // surface a ray meets from "shiftFromOrig" ahead of the node back along
    // its forward axis (over twice that length); nothing without a hit.
    void ProbeSurfaceColor();
    // Launches the description's camera blur for every camera (see the
    // source for the distance rule); what the update does on a pending blur.
    void LaunchBlur();

    const sfxDESC* GetDesc() const { return m_desc.Get(); }
    dsSTRID GetName() const { return m_name; }
    void SetName(dsSTRID name) { m_name = name; }
    m3dOBJECT* GetNode() const { return m_node; }
    bool IsRunning() const { return (flags & sfxFLAG_PLAYING) != 0; }

    int32_t dbgId = -1;
    uint8_t flags = 0;
    float lifeLeft = 0.0f;
    float startDelay = 0.0f;

private:
    dsREF_PTR<sfxDESC> m_desc;
    dsSTRID m_name;
    m3dOBJECT* m_node = nullptr;
};

// The effect list of an entity: it owns its effects. The owner colour
// starts opaque white.
class sfxENTITY_EFFECTS : public entEFFECTS {
public:
    // sfxCreateEntityEffects for the entity class on the instance's root
    // object (an empty list without an instance's entity class).
    sfxENTITY_EFFECTS(const entity& desc, float scale, objINSTANCE* instance = nullptr);
    ~sfxENTITY_EFFECTS() override;

    // No kind asks for the effect time: false.
    bool WantsTime() const override { return false; }
    void Advance(float time) override;
    // sfxUpdateList with the instance's entity.
    void Update(float frameTime) override;
    // The entity's suspension by view: HideInView and ShowInView.
    void Suspend(int mode) override;
    void Resume(int mode) override;
    // Packs the colour as the owner colour; SetOwnerColor on each effect.
    void SetColor(float r, float g, float b, float a) override;
    void DetachAndDeleteAll() override;
    // The entity's script operations by effect name (unknown: nothing).
    void SetParam(dsSTRID effect, const char* param, float value) override;
    void Start(dsSTRID effect) override;
    void Stop(dsSTRID effect) override;
    void StopAll() override;
    void RestartAll() override;
    // The entity's hide and show: suspend and resume every effect.
    void PauseAll() override;
    void UnpauseAll() override;
    void HideAll() override;
    void ShowAll() override;
    void SetScaleAll(float scale) override;
    void ScaleAll(float scale) override;
    void SetIntensity(dsSTRID effect, float intensity) override;

    // The first effect whose name's text equals the name (case-sensitive).
    sfxEFFECT* Find(dsSTRID name) const;
    int32_t Count() const { return m_effects.Count(); }
    sfxEFFECT* At(int32_t i) const { return i >= 0 && i < m_effects.Count() ? m_effects[i] : nullptr; }
    // Appends an effect (the list owns it; null is not added).
    void Append(sfxEFFECT* effect);
    // Deletes the effect at the index and closes the gap; nothing outside.
    void RemoveAt(int32_t index);
    float GetScale() const { return m_scale; }
    uint32_t ownerColor = 0xFFFFFFFFu;
    // The entity the effects belong to (its instance's); null without.
    entENTITY* GetOwner() const;
    objINSTANCE* GetInstance() const { return m_instance; }

private:
    // Binds the effects that wait for their entity (once it is there).
    void BindOwners();

    dsVECTOR<sfxEFFECT*> m_effects;
    float m_scale;
    objINSTANCE* m_instance = nullptr;
    bool m_unbound = false;
};

// --- effects of entities ---------------------------------------------------------------

// One effect for the entry: on the first node under root whose name begins
// with "nameRoot" (the instance's root object when none; root for an empty
// name), of the entry's description (loaded by sfxLoadNamedDesc when not
// registered) or, when that gives none, of "sfx_base"; named after the
// entry, attached and appended. Null only without the registry.
sfxEFFECT* sfxCreateFromEntry(m3dOBJECT* root, sfxENTITY_EFFECTS& list, entENTITY* owner, const entSFX_ENTRY& entry,
                              objINSTANCE* instance);
// One effect per entry of the entity class, in order, each scaled by the
// entry's scale times `scaleEffect` (when not within 1e-6 of 1) and started
// when the entry auto-starts. True.
bool sfxCreateEntityEffects(sfxENTITY_EFFECTS& list, entENTITY* owner, const entity& desc, float scaleEffect,
                            objINSTANCE* instance);
// The entity's effect list of this kind; null when it has none.
sfxENTITY_EFFECTS* sfxGetEntityEffects(const entENTITY* owner);
// A new entry of the entity's class and its effect (resources acquired).
// Nothing without an effect list.
void sfxAddEntityEffect(entENTITY* owner, dsSTRID name, const dsSTRING& nameRoot, const dsSTRING& file);
// The effect of the class's entry of that name (nothing when none).
void sfxAddEntityEffectByName(entENTITY* owner, dsSTRID name);
// The entry and the effect at its index go; false when the name is unknown.
bool sfxRemoveEntityEffect(entENTITY* owner, dsSTRID name);
void sfxRemoveEntityEffectAt(entENTITY* owner, int32_t index);
int32_t sfxGetEffectCount(const entENTITY* owner);
sfxEFFECT* sfxGetEffect(const entENTITY* owner, int32_t index);
// AcquireResources, ReleaseResources or OnTextureReloaded on every
// description of the registry.
void sfxAcquireAllResources();
void sfxReleaseAllResources();
void sfxOnTextureReloaded(txmTEXTURE* texture);

// --- list operations (each walks the list in order) ------------------------------------

// One effect's update: the delayed start, then, while running and not
// suspended: the owner's hidden state (suspends the effect), its life (its
// end ends the owner, or with "isWaitForEmptiness" the first empty update
// after it), the pending blur and the kind's Update.
void sfxUpdateOne(sfxEFFECT* effect, entENTITY* owner, float timeStep);
void sfxSuspendList(sfxENTITY_EFFECTS& list);
void sfxResumeList(sfxENTITY_EFFECTS& list);
void sfxHideList(sfxENTITY_EFFECTS& list);
void sfxShowList(sfxENTITY_EFFECTS& list);
void sfxStopList(sfxENTITY_EFFECTS& list);
// Stop, then Start.
void sfxRestartList(sfxENTITY_EFFECTS& list);
void sfxScaleList(sfxENTITY_EFFECTS& list, float scale);
void sfxKillList(sfxENTITY_EFFECTS& list);
void sfxDrawList(sfxENTITY_EFFECTS& list, void* passContext, void* argument, float timeStep);
bool sfxAnyDrawWork(const sfxENTITY_EFFECTS& list);
// By index: nothing outside the list; start and restart nothing while the
// owner is hidden.
void sfxStartAt(entENTITY* owner, int32_t index);
void sfxStopAt(entENTITY* owner, int32_t index);
void sfxRestartAt(entENTITY* owner, int32_t index);
// The state records of the effects in order; the load stops at the first
// record that is cut short (false).
void sfxSaveList(sfxENTITY_EFFECTS& list, dsBYTE_STREAM& file);
bool sfxLoadList(sfxENTITY_EFFECTS& list, dsBYTE_STREAM& file);
// The owner colour as one 4-byte element, only when an effect's
// description uses it (else nothing is written or read). False when the
// colour is cut short.
void sfxSaveOwnerColor(const sfxENTITY_EFFECTS& list, dsBYTE_STREAM& file);
bool sfxLoadOwnerColor(sfxENTITY_EFFECTS& list, dsBYTE_STREAM& file);

template <class DESC>
bool sfxRegisterKind(const char* name, const char* parent, const dsCLASS_MASK* parentMask)
{
    sfxDESC_REGISTRY* registry = sfxGetDescRegistry();
    if (!registry || !registry->FindDesc(parent))
        return false;
    if (!registry->FindDesc(name))
        BrandRegisterKindClass(registry, name, parent, &BrandCreateDesc<DESC>, &sfxCopyDesc, nullptr, DESC::ClassMask(),
                               parentMask);
    return registry->FindDesc(name) != nullptr;
}
