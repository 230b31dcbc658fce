/*
 * Stores presets by name and carries out what activating one means for ambient light, render
 * lights and fog. The base class fills its map from a level's list or from script text, and the
 * derived types look their sections up there when activated. Ambient acts at once and remembers
 * what it replaced, light switches wait in a queue for the frame update, and fog hands the name
 * straight to the fog system.
 */
#include "engine/env/env_preset_types.h"

#include <cstring>

#include "engine/env/fog_system.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"

// --- the base ---------------------------------------------------------------------------------

const psSECTION* gsPRESET_TYPE::FindPreset(const char* presetName) const
{
    // The pointer leads into the map, so use it before the presets are changed again. The cast is
    // needed only to call FindValue.
    return const_cast<dsHASH_MAP<dsSTRING, psSECTION>&>(m_presets).FindValue(dsSTRING(presetName ? presetName : ""));
}

void gsPRESET_TYPE::SetPreset(const char* presetName, const psSECTION& section)
{
    bool found = false;
    auto it = m_presets.Insert(dsSTRING(presetName ? presetName : ""), section, &found);
    if (found)
        it.Value() = section;
}

void gsPRESET_TYPE::UpdateFromText(const char* presetName, const char* text)
{
    psLOADER* loader = psLOADER::Get();
    const psSECTION parsed =
        loader ? loader->ParseText(dsSTRING(text ? text : ""), presetName, "", "preset") : psSECTION();
    SetPreset(presetName, parsed);
}

int32_t gsPRESET_TYPE::LoadList(const psSECTION& section)
{
    int32_t skipped = 0;
    const psARRAY list = section.GetArray("list");
    for (int i = 0; i < list.Count(); ++i) {
        const psSECTION element = list.GetSection(i);
        // A later element replaces an earlier one of the same name without being counted: names a,
        // (none), b, a return 1 and leave two presets.
        const dsSTRING name = element.GetStringDef("name", dsSTRING());
        if (name.IsEmpty())
            ++skipped;
        else
            SetPreset(name.CStr(), element);
    }
    return skipped;
}

// --- "ambient" --------------------------------------------------------------------------------

void gsPRESET_AMBIENT::Activate(const char* presetName)
{
    const psSECTION* preset = FindPreset(presetName);
    if (!preset)
        return;
    const psSECTION custom = preset->GetSectionDef("custom.default");
    // Returns before anything is saved or set, so a preset without this block leaves the lights
    // and m_saveDue alone.
    if (custom.IsNull() || custom.IsEmpty())
        return;
    gsAMBIENT_BLOCK block;
    gsReadAmbient(block, custom);
    objLIGHT_MNG* lights = objLIGHT_MNG::Get();
    if (!lights)
        return;
    // Saves only what was there before the first preset. With ambient A, activating X and then Y
    // and deactivating brings back A, not X. An override activates in every frame, and without
    // this flag its second frame would save the preset's own block.
    if (m_saveDue) {
        lights->GetAmbient(0, m_saved[0]);
        lights->GetAmbient(1, m_saved[1]);
        m_saveDue = false;
    }
    lights->SetAmbient(0, block, true);
    lights->SetAmbient(1, block, true);
}

void gsPRESET_AMBIENT::Deactivate(const char*)
{
    if (objLIGHT_MNG* lights = objLIGHT_MNG::Get()) {
        lights->SetAmbient(0, m_saved[0], true);
        lights->SetAmbient(1, m_saved[1], true);
    }
    m_saveDue = true;
}

// --- "lightzones" -----------------------------------------------------------------------------

void gsPRESET_LIGHTZONES::Activate(const char* presetName)
{
    // Off is queued before on, so for a light in both lists the request to switch on comes last.
    SwitchLights(gsPRESET_ZONE_ALL, false);
    SwitchLights(presetName, true);
}

// Only queues the switches; FrameUpdate applies them. An unknown name queues nothing, so a level
// without "zone_all" just gets the lights of the chosen preset switched on.
void gsPRESET_LIGHTZONES::SwitchLights(const char* presetName, bool on)
{
    const psSECTION* preset = FindPreset(presetName);
    if (!preset)
        return;
    const psARRAY lights = preset->GetArray("lights");
    for (int i = 0; i < lights.Count(); ++i)
        m_pending.Add(lights.GetString(i, dsSTRING()).CStr(), on, gsLIGHT_VIEW_BOTH);
}

// --- "fog" ------------------------------------------------------------------------------------

void gsPRESET_FOG::Activate(const char* presetName) { fogSelectPresetByName(presetName, -1); }

// --- making types -----------------------------------------------------------------------------

dsREF_PTR<gsPRESET_TYPE> gsCreatePresetType(const char* typeName)
{
    // strcmp must not be given null. The comparison is case-sensitive, so "Fog" gives an empty
    // reference and LoadPresetsFrom skips that key.
    const char* name = typeName ? typeName : "";
    if (std::strcmp(name, "ambient") == 0)
        return dsREF_PTR<gsPRESET_TYPE>(new gsPRESET_AMBIENT());
    if (std::strcmp(name, "lightzones") == 0)
        return dsREF_PTR<gsPRESET_TYPE>(new gsPRESET_LIGHTZONES());
    if (std::strcmp(name, "fog") == 0)
        return dsREF_PTR<gsPRESET_TYPE>(new gsPRESET_FOG());
    return dsREF_PTR<gsPRESET_TYPE>();
}
