// Effect descriptions and the effect list of an entity.
//
// The effect-description registry (sfxDESC_REGISTRY) is the class registry
// named "sfx" that holds the effect classes; its roots are "sfx_base" and
// "sfx_part" (derived from "sfx_base"). Entity classes derive their inline
// effect descriptions into it (actor/ent_desc.h).
//
// An entity's effect list (sfxENTITY_EFFECTS) holds one effect object per
// inline effect of the entity's class whose description the registry has:
// each keeps its description, its name, its flags and a timer. Effects of
// auto-starting entries start at once. The list is the effects the entity
// owns (actor/ent_entity.h's entEFFECTS): sfxInstallEntityEffects makes
// entities build theirs here.
//
// The least the entities need so far: effect objects keep their state and
// their timer; what an effect draws comes with the effect classes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

// The registry's name.
inline constexpr const char* sfxDESC_REGISTRY_NAME = "sfx";

// Bits of an effect's flag word.
enum : uint32_t {
    sfxFLAG_PLAYING = 0x1,
    sfxFLAG_PAUSED = 0x2,
    sfxFLAG_HIDDEN = 0x4,
    sfxFLAG_LOOPING = 0x8,
    sfxFLAG_SUSPENDED_MODE0 = 0x10,
    sfxFLAG_SUSPENDED_MODE1 = 0x20,
};

// An effect description: how long one run lasts, whether it loops, takes a
// tint and wants the frame time.
class sfxEFFECT;

class sfxDESC : public dscDESC {
public:
    // A new effect of the description's class (a plain sfxEFFECT here).
    virtual sfxEFFECT* CreateEffect(dsSTRID name);

    float duration = 0.0f;
    bool isLooping = false;
    bool acceptsTint = false;
    bool wantsTime = false;

    static dsCLASS_MASK& ClassMask();
};

class sfxDESC_REGISTRY : public BRAND_KIND {
public:
    sfxDESC_REGISTRY() : BRAND_KIND(sfxDESC_REGISTRY_NAME, false) {}
};

// Makes the registry with its roots when the brand list has none; false
// when a brand of that name that is not an effect registry is listed.
bool sfxRegisterDescRegistry();
// Deletes the registry (nothing when none is listed).
void sfxReleaseDescRegistry();
// The registry; null when none is listed.
sfxDESC_REGISTRY* sfxGetDescRegistry();
// Entities build their effect lists with sfxENTITY_EFFECTS from now on.
void sfxInstallEntityEffects();

// One running effect.
class sfxEFFECT {
public:
    // Whether the effect waits to be bound to its entity; BindOwner binds it
    // (neither does anything here).
    virtual bool WantsOwner() const { return false; }
    virtual void BindOwner(entENTITY* owner) { (void)owner; }
    sfxEFFECT(sfxDESC* desc, dsSTRID name);
    virtual ~sfxEFFECT();
    // Disposes of the effect (the list's last call on it).
    virtual void Release();
    virtual void Start();
    virtual void Stop();
    virtual void Pause();
    virtual void Resume();
    virtual void Suspend(int mode);
    virtual void ResumeMode(int mode);
    virtual void SetColor(float r, float g, float b, float a);
    // Advances the timer of a playing, unpaused effect; a run that passes
    // its duration stops unless it loops.
    virtual void Advance(float time);

    const sfxDESC* GetDesc() const { return m_desc.Get(); }
    dsSTRID GetName() const { return m_name; }
    uint32_t flags = 0;
    float timer = 0.0f;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};

private:
    dsREF_PTR<sfxDESC> m_desc;
    dsSTRID m_name;
};

class sfxENTITY_EFFECTS : public entEFFECTS {
public:
    // One effect per entry whose file names a description of the registry.
    // Effects that belong to an entity (pointers) are bound to the entity
    // of the instance (when it has one) before they start or advance.
    sfxENTITY_EFFECTS(const entity& desc, float scale, objINSTANCE* instance = nullptr);
    ~sfxENTITY_EFFECTS() override;

    bool WantsTime() const override;
    void Advance(float time) override;
    void Update(float frameTime) override;
    void Suspend(int mode) override;
    void Resume(int mode) override;
    void SetColor(float r, float g, float b, float a) override;
    void DetachAndDeleteAll() override;
    // The entity script methods' operations (entEFFECTS); an unknown name
    // does nothing. Parameters, intensities and scales wait for the effect
    // classes that draw.
    void Start(dsSTRID effect) override;
    void Stop(dsSTRID effect) override;
    void StopAll() override;
    void RestartAll() override;
    void PauseAll() override;
    void UnpauseAll() override;
    void HideAll() override;
    void ShowAll() override;

    sfxEFFECT* Find(dsSTRID name) const;
    int32_t Count() const { return m_effects.Count(); }
    sfxEFFECT* At(int32_t i) const { return i >= 0 && i < m_effects.Count() ? m_effects[i] : nullptr; }
    float GetScale() const { return m_scale; }

private:
    // Binds the effects that wait for their entity (once it is there).
    void BindOwners();

    dsVECTOR<sfxEFFECT*> m_effects;
    float m_scale;
    objINSTANCE* m_instance = nullptr;
    bool m_unbound = false;
};
