// vidMTL_LIB: the material library, which turns material names into fully
// resolved parameter-script sections that the render passes read.
//
// A material is a section of layers (one sub-section per layer, named after
// it); a layer's "shaders" sub-section holds one entry per render pass,
// named as the pass names itself. Materials are the "materials" section of
// the record NAME + ".td" (a texture's description or a shared "gmtl_"
// record). Under each layer lies a material template, the record
// "mtl_template_" + TEMPLATE + ".td" named by the layer's "preset" (the
// empty name when missing); under each pass entry a shader preset, the
// record PASS + "_sdr_preset_" + PRESET + ".sd" named by the entry's
// "preset" ("default" when missing), itself laid over the pass's default
// preset when PRESET is not "default". Own keys always win over what lies
// under them.
//
// Templates, presets and resolved materials are cached by name for the rest
// of the level, a missing record as its null result, so that every record
// is read at most once per level. A resolved material is shared by handle:
// readers do not change it.
//
// The library is one process-wide object (vidMTL_LIB::Get). It runs on the
// thread that loads the level and builds its objects, or on the main thread
// between frames; it takes no lock.
//
// Also here: the pass-table lookups by name, vidFindPassByName and
// vidPassIndicesByName.
#pragma once

#include <cstdint>

#include "engine/ds/ds_hash_map.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"
#include "engine/video/vid_mtl_pass_ref.h"
#include "engine/video/vid_mtl_variant.h"

class vidMTL_LIB {
public:
    vidMTL_LIB() = default;
    vidMTL_LIB(const vidMTL_LIB&) = delete;
    vidMTL_LIB& operator=(const vidMTL_LIB&) = delete;

    // The process-wide library.
    static vidMTL_LIB& Get();

    // Level start runs Reset, then Init; level end runs Reset.
    // Init loads the default layer (the template "empty") unless it is
    // loaded; it counts as loaded only when not empty.
    void Init();
    // Clears the default layer, the preset, template and material caches and
    // the records reported unreadable.
    void Reset();
    // Forgets every resolved material (templates and presets stay).
    void ClearGlobalCache();
    // Forgets one resolved material; true when it was cached.
    bool RemoveGlobalMaterial(const char* materialName);
    // Forgets every shader preset.
    void ClearPresetCache();

    // The "materials" section of the record NAME + ".td"; null for an empty
    // name, a missing record or a record without materials. Not cached.
    psSECTION LoadMaterialFile(const char* materialName);
    // The template of that name through the template cache, named "default";
    // never null (a missing template is an empty section).
    psSECTION GetTemplate(const char* templateName);
    // GetTemplate of the layer's "preset" (the empty name when missing).
    psSECTION GetLayerTemplate(const psSECTION& layer);
    // A copy of the template with the layer's keys merged over it, named as
    // the layer.
    psSECTION ApplyTemplate(const psSECTION& templateSection, const psSECTION& layer) const;
    // Reads the preset record of the pass; a preset other than "default"
    // (case-sensitive) is laid over the pass's default preset record. Null
    // when both records are missing. Not cached.
    psSECTION LoadShaderPreset(const char* presetName, const char* passName);
    // LoadShaderPreset through the preset cache.
    psSECTION GetShaderPreset(const char* presetName, const char* passName);
    // Lays each pass entry of a "shaders" section over its shader preset, in
    // key order; stops at the first entry whose preset is missing (the
    // entries before it keep their merged keys).
    void ApplyShaderPresets(const psSECTION& shaders);
    // The resolved material of that name through the material cache: every
    // layer over its template, every pass entry over its preset; a material
    // without layers (or without a record) has one layer "default", a copy
    // of the default layer. Never null.
    psSECTION GetGlobalMaterial(const char* materialName);
    // The pass references of the layer `materialName` of the material record
    // `recordName` (the default layer when either is missing), for effects
    // drawn outside the object pipeline. `refs` is emptied first (its blocks
    // freed); then one reference per pass entry whose pass exists, holding a
    // new block of that pass filled from the entry.
    void GetEffectMaterial(const char* recordName, const char* materialName, vidMTL_PASS_LIST& refs);

    bool IsDefaultLoaded() const { return m_defaultLoaded != 0; }
    const psSECTION& GetDefaultLayer() const { return m_defaultLayer; }
    // Records the library has asked the loader for since it was built (the
    // caches keep it at one read per record and level).
    int32_t GetRecordLoadCount() const { return m_recordLoads; }
    // The variant cache of the level being loaded (vid_mtl_variant.h).
    vidMTL_VARIANT_CACHE& GetVariantCache() { return m_variantCache; }
    // Counts the changes to what the library answers: Reset, Init loading
    // the default layer, resolved materials or presets forgotten, the
    // variant cache cleared.
    uint32_t GetGeneration() const { return m_generation + m_variantCache.clears; }

private:
    using CACHE = dsHASH_MAP<dsSTRING, psSECTION>;

    psSECTION LoadRecord(const dsSTRING& recordName);

    uint8_t m_defaultLoaded = 0;
    psSECTION m_defaultLayer;
    CACHE m_presetCache;
    CACHE m_templateCache;
    CACHE m_globalCache;
    int32_t m_recordLoads = 0;
    uint32_t m_generation = 0;
    // The records named on stderr as unreadable this level.
    dsHASH_MAP<dsSTRING, int32_t> m_reported;
    vidMTL_VARIANT_CACHE m_variantCache;
};

// The index (0-34) of the first render pass whose name (vidPassName: the
// registry's name while its slot is empty) equals the text, ignoring letter
// case; vidPASS_NONE (35) when none does. Callers take an empty slot for no
// pass.
int32_t vidFindPassByName(const char* name);
// For each name, in order, appends the index of every pass whose name equals
// it, ignoring letter case.
void vidPassIndicesByName(const dsVECTOR<dsSTRING>& names, dsVECTOR<uint8_t>& indices);
