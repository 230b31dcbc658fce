// The preset system: the one actor "preset_sys" (class "preset_sys",
// parent "iactor", made on first request) that keeps a level's presets by
// type (env_preset_types.h) and lets scripts, common domains
// (env_common_domain.h) and other systems switch them.
//
// On actor message 1015 (the level's scripts loaded) it rebuilds its type
// map from the sub-section "presets" of the level scene's parameter
// section: each key a preset type's name (a name no type has is skipped, a
// later key of a name replaces the earlier), its value the section whose
// array "list" holds the presets. Each element without a "name" is
// skipped, with one error line naming the level for the whole load.
//
// Overrides are re-applied every frame until stopped: the update calls
// every type's FrameUpdate, then activates each override in the order
// started (so a "lightzones" override's switches take effect the frame
// after). An override holds its type, so it outlives a level reload that
// takes the type out of the map; the override list survives level loads.
//
// Script functions of "preset_sys": "ActivatePreset(presetType : string,
// presetName : string)", "DeactivatePreset(presetType : string, presetName
// : string)", "UpdatePreset(presetType : string, presetName : string,
// strValuePs : string)", "StartOverridePreset(presetType : string,
// presetName : string)", "StopOverridePreset(presetType : string,
// presetName : string)"; a type name the map does not hold does nothing.
//
// With TVX_DEBUG_OUTPUT a load prints "presets: T types, P presets" and
// each activation and deactivation asked of the system "presets: TYPE NAME
// on|off" (not the overrides' of every frame).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/env/env_preset_types.h"

class psSECTION;

// The class and actor name of the preset system.
inline constexpr const char* gsPRESET_SYS_CLASS = "preset_sys";

class gsPRESET_SYS_DESC : public iactor {
public:
    // The actor keys; the first description read binds the five script
    // functions.
    void DeclareFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_functionsBound = 0;
};

class gsPRESET_SYS : public iaIACTOR {
public:
    // iaMSG_LEVEL_LOADING: LoadPresets; then the actor's handling.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The types' frame updates, then the overrides (see the file comment).
    void Update() override;

    virtual void ActivatePreset(const char* typeName, const char* presetName);
    virtual void DeactivatePreset(const char* typeName, const char* presetName);
    virtual void UpdatePreset(const char* typeName, const char* presetName, const char* text);
    // Appends an override of a type the map holds, without activating it
    // and without looking for a duplicate.
    virtual void StartOverridePreset(const char* typeName, const char* presetName);
    // The first override of both names is deactivated and removed.
    virtual void StopOverridePreset(const char* typeName, const char* presetName);
    // The type map from the current scene (objGetScene; none without one).
    virtual void LoadPresets();
    // The type map from a level's "presets" section; `level` names the
    // level in the error line.
    void LoadPresetsFrom(const psSECTION& presets, const char* level);

    // The type of the name in the map; null when it holds none.
    gsPRESET_TYPE* FindType(const char* typeName) const;
    int32_t GetTypeCount() const { return m_types.Count(); }
    int32_t GetOverrideCount() const { return m_overrides.Count(); }

private:
    struct OVERRIDE {
        dsSTRING typeName;
        dsSTRING presetName;
        dsREF_PTR<gsPRESET_TYPE> type;
    };

    dsHASH_MAP<dsSTRING, dsREF_PTR<gsPRESET_TYPE>> m_types;
    dsVECTOR<OVERRIDE> m_overrides;
};

// The preset system, made on the first call (its class registered, the
// actor named "preset_sys" and started); null without the actor registry
// or when it cannot be started.
gsPRESET_SYS* gsGetPresetSystem();
// The system when it exists; never makes it.
gsPRESET_SYS* gsFindPresetSystem();
