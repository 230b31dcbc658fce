// Preset types: named presets of scene settings, one type per kind of
// setting, which the preset system (env_preset_sys.h) activates and
// deactivates. A type keeps its presets by name (case-sensitive), each a
// parameter-script section, loaded from a level's "presets" (LoadList) or
// replaced from script text (UpdateFromText).
//
// The types:
//   "ambient"     a preset's "custom.default" is an ambient block
//                 (env_ambient.h, sides not given zero) set on both views
//                 at once. The first activation saves the views' current
//                 ambient; deactivation (of any name) sets the saved one
//                 back at once (all zeros before any activation), and the
//                 next activation saves again.
//   "lightzones"  activating preset X switches off the lights of the
//                 preset "zone_all", then on the lights of X (each preset's
//                 array "lights" of render-light names), as the light zones
//                 switch them (env_light_zones.h, both views), at the
//                 type's next FrameUpdate; deactivation does nothing.
//   "fog"         activating preset X selects the level's sky-fog preset
//                 named X for both cameras (fog_system.h); deactivation
//                 does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/env/env_ambient.h"
#include "engine/env/env_light_zones.h"
#include "engine/ps/ps_section.h"

// The "lightzones" preset whose lights an activation switches off first.
inline constexpr const char* gsPRESET_ZONE_ALL = "zone_all";

class gsPRESET_TYPE : public dsREF_COUNT {
public:
    virtual const char* GetTypeName() const = 0;
    virtual void Activate(const char* presetName) = 0;
    virtual void Deactivate(const char* presetName) = 0;
    // Parses the text as a parameter script and stores its section under
    // the name, replacing a preset of that name; text that does not parse
    // (or no loader) stores the empty section, so that activating the
    // preset does nothing.
    virtual void UpdateFromText(const char* presetName, const char* text);
    virtual void FrameUpdate() {}
    // Every element of the section's array "list" with a non-empty "name"
    // is stored under that name (replacing); the number of elements
    // skipped for an empty name.
    virtual int32_t LoadList(const psSECTION& section);

    // The preset's section; null for a name the type does not hold.
    const psSECTION* FindPreset(const char* presetName) const;
    void SetPreset(const char* presetName, const psSECTION& section);
    int32_t GetPresetCount() const { return m_presets.Count(); }

private:
    dsHASH_MAP<dsSTRING, psSECTION> m_presets;
};

class gsPRESET_AMBIENT : public gsPRESET_TYPE {
public:
    const char* GetTypeName() const override { return "ambient"; }
    void Activate(const char* presetName) override;
    void Deactivate(const char* presetName) override;

    const gsAMBIENT_BLOCK& GetSaved(int view) const { return m_saved[view != 0 ? 1 : 0]; }
    bool IsSaveDue() const { return m_saveDue; }

private:
    gsAMBIENT_BLOCK m_saved[2];
    bool m_saveDue = true;
};

class gsPRESET_LIGHTZONES : public gsPRESET_TYPE {
public:
    const char* GetTypeName() const override { return "lightzones"; }
    void Activate(const char* presetName) override;
    void Deactivate(const char*) override {}
    // The pending switches applied and emptied.
    void FrameUpdate() override { m_pending.Apply(); }

    const gsLIGHT_SWITCHES& GetPending() const { return m_pending; }

private:
    void SwitchLights(const char* presetName, bool on);

    gsLIGHT_SWITCHES m_pending;
};

class gsPRESET_FOG : public gsPRESET_TYPE {
public:
    const char* GetTypeName() const override { return "fog"; }
    void Activate(const char* presetName) override;
    void Deactivate(const char*) override {}
};

// A new preset type of the name ("ambient", "lightzones", "fog"); null for
// any other name.
dsREF_PTR<gsPRESET_TYPE> gsCreatePresetType(const char* typeName);
