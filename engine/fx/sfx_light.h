// The effect kind "sfx_light": a dynamic scene light (objLIGHT, made by
// gsCreateRenderLight) at an object of the entity, switched with the
// effect's life.
//
// Keys, after the base keys: every key of a light description
// (gsLIGHT_DESC, env_light_desc.h) in the same section, among them
// "OptimizationParams" {"exclusiveDistance"}; "nameObjOrigin",
// "nameObjOrient"; "ColorMultCtrl" {"objName"}, read only when that section
// has "lnrType"; "classID" (light class, default "def").
//
// Binding (when the effect is attached): the origin is the object
// "nameObjOrigin" names (FindByPrefix under the bound node), else one whose
// name begins with the instance's name, else the bound node; the
// orientation is "nameObjOrient"'s object, else the origin. A name that
// finds nothing is one line on stderr and leaves that object null.
//
// Light classes. A light of a class other than "def" with an exclusive
// distance above 0 joins its class's list (newest first). It takes no light
// at all when, at binding, a light of its class lies strictly within the
// exclusive distance and is on, not transparent (alpha at least 1/255) and
// brighter than 0.01 (objLIGHT_DESC::GetBrightness). Once a frame per class
// the running lights thin each other in list order: a light within the
// exclusive distance of an earlier unsuppressed one gets objLIGHTF_DISABLED.
//
// Enable mask: bits 0x1 and 0x2 (the light's two enable bits), both set
// when the light is made. Hide(kind) clears and Show(kind) sets bit 0x1
// (kind 0), 0x2 (kind 1) or both (any other kind); while the effect runs
// and is not suspended the mask goes to the light, both bits cleared when
// the light zones refuse it (IsLightAllowedByZone). Starting switches the
// light on and fades it in; stopping fades it out or switches it off.
// SetScale multiplies the light's radius factor; SetIntensity sets its
// base intensity.
//
// State record: the base record, a 4-byte size, then when a running effect
// has a light its two enable bytes, position and base intensity (size 0
// otherwise). A record whose size runs past the stream is refused.
//
// With TVX_DEBUG_OUTPUT a start prints `sfx: OWNER: light "EFFECT" on`.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/env/env_light_desc.h"
#include "engine/fx/sfx_entity_effects.h"

class objLIGHT;

// The class every light of no class of its own has: never linked or thinned.
inline constexpr const char* sfxLIGHT_DEFAULT_CLASS = "def";
// A light dimmer than this, or more transparent, does not exclude others.
inline constexpr float sfxLIGHT_EXCLUDE_BRIGHTNESS = 0.01f;
// The debug id whose light gets the short far limits (20 and 30).
inline constexpr int32_t sfxLIGHT_DEBUG_ID = 239;

class sfxLIGHT_DESC : public sfxDESC {
public:
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    // Whether lights of this description join a class list.
    bool IsExclusive() const;

    gsLIGHT_DESC light;
    dsSTRID classId = dsSTRID(sfxLIGHT_DEFAULT_CLASS);
    dsSTRING nameObjOrigin;
    dsSTRING nameObjOrient;
    dsSTRING nameObjColorMult;
};

class sfxLIGHT : public sfxEFFECT {
public:
    sfxLIGHT(sfxLIGHT_DESC* desc, dsSTRID name);
    ~sfxLIGHT() override;

    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    void OnStart() override;
    void OnStop() override;
    void Hide(int32_t kind) override;
    void Show(int32_t kind) override;
    void OnResume() override;
    void Update(entENTITY* owner, float timeStep) override;
    void SetScale(float scale) override;
    void SetIntensity(float intensity) override;
    void SaveState(dsBYTE_STREAM& file) override;
    bool LoadState(dsBYTE_STREAM& file) override;

    // The light; null when none was made or it was declined.
    objLIGHT* GetLight() const { return m_light; }
    uint8_t GetEnableMask() const { return m_enable; }
    m3dOBJECT* GetOrigin() const { return m_origin; }
    // Where the light sits: the origin's world position (the light's own
    // position without an origin).
    m3dV LightPosition() const;

private:
    const sfxLIGHT_DESC* LightDesc() const;
    // The enable mask to the light while running and not suspended.
    void ApplyMask();
    void StartFadeIn();
    void Link();
    void Unlink();
    // Thins the running lights of the class once a frame.
    void ThinClass();

    friend struct sfxLIGHT_CLASS_LISTS;
    objLIGHT* m_light = nullptr;   // one reference held
    m3dOBJECT* m_origin = nullptr;
    uint8_t m_enable = 0;
    bool m_linked = false;
    sfxLIGHT* m_prev = nullptr;
    sfxLIGHT* m_next = nullptr;
    dsSTRING m_ownerName;
};

// Registers "sfx_light" under "sfx_base"; false without the registry.
bool sfxRegisterLight();
// The head of a light class's list (newest first); null when none.
sfxLIGHT* sfxFirstLightOfClass(dsSTRID lightClass);
