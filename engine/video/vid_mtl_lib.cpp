#include "engine/video/vid_mtl_lib.h"

#include <cstdio>
#include <cstring>

#include "engine/os/dbg_debug.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/vid_pass.h"

namespace {

// Joins a pass name and a preset name into one preset-cache key. Neither
// name holds this control character, so two different pairs never share a
// key (plain concatenation would make ("ab", "c") and ("a", "bc") one).
constexpr char kMtlPresetKeySeparator = '\x1f';

const char* MtlLibText(const char* text) { return text ? text : ""; }

bool MtlLibEqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = char(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

const char* MtlLibSectionName(const psSECTION& section)
{
    const char* name = section.GetName().GetStr();
    return name ? name : "";
}

}   // namespace

vidMTL_LIB& vidMTL_LIB::Get()
{
    static vidMTL_LIB gMtlLib;
    return gMtlLib;
}

void vidMTL_LIB::Init()
{
    if (m_defaultLoaded)
        return;
    m_defaultLayer = GetTemplate("empty");
    m_defaultLoaded = m_defaultLayer.IsEmpty() ? 0 : 1;
    ++m_generation;
}

void vidMTL_LIB::Reset()
{
    m_defaultLoaded = 0;
    m_defaultLayer.Release();
    m_presetCache.Clear();
    m_templateCache.Clear();
    m_globalCache.Clear();
    m_reported.Clear();
    ++m_generation;
}

void vidMTL_LIB::ClearGlobalCache()
{
    m_globalCache.Clear();
    ++m_generation;
}

bool vidMTL_LIB::RemoveGlobalMaterial(const char* materialName)
{
    ++m_generation;
    return m_globalCache.Remove(dsSTRING(MtlLibText(materialName))) > 0;
}

void vidMTL_LIB::ClearPresetCache()
{
    m_presetCache.Clear();
    ++m_generation;
}

psSECTION vidMTL_LIB::LoadRecord(const dsSTRING& recordName)
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return psSECTION();
    ++m_recordLoads;
    psSECTION record = loader->LoadPakRecord(recordName.CStr(), "", "");
    // A record that is there but cannot be read or parsed is named on
    // stderr in every build, as shader failures are: the material then draws
    // with what lies under it (or not at all), and the user must see why. A
    // record that is nowhere is a material without a record of its own, which
    // is normal. The line comes once a record and level.
    const dsSTRING& error = loader->GetError();
    if (record.IsNull() && !error.IsEmpty() && std::strncmp(error.CStr(), "Can't open file", 15) != 0) {
        bool reported = false;
        m_reported.Insert(recordName, 1, &reported);
        if (!reported) {
            // A parse fault in the record itself reads " (LINE) : WHAT": the
            // record's name goes before it; other faults follow a colon.
            const char* text = error.CStr();
            const char* join = std::strncmp(text, " (", 2) == 0 ? "" : ": ";
            const int length = int(std::strcspn(text, "\r\n"));
            std::fprintf(stderr, "material record %s%s%.*s\n", recordName.CStr(), join, length, text);
            dbgPrint("material record %s%s%.*s\n", recordName.CStr(), join, length, text);
        }
    }
    return record;
}

psSECTION vidMTL_LIB::LoadMaterialFile(const char* materialName)
{
    materialName = MtlLibText(materialName);
    if (!*materialName)
        return psSECTION();
    const psSECTION record = LoadRecord(dsStrFormat("%s.td", materialName));
    return record.GetSectionDef("materials", PS_FIND_OWN_ONLY);
}

psSECTION vidMTL_LIB::GetTemplate(const char* templateName)
{
    const dsSTRING name(MtlLibText(templateName));
    psSECTION result;
    if (psSECTION* cached = m_templateCache.FindValue(name)) {
        result = *cached;
    } else {
        result = LoadRecord(dsStrFormat("mtl_template_%s.td", name.CStr()));
        m_templateCache.Insert(name, result);
    }
    // Naming a null handle gives it an empty body: the result is never null
    // (the cache keeps the null, so the record is not asked for again).
    result.SetName("default");
    return result;
}

psSECTION vidMTL_LIB::GetLayerTemplate(const psSECTION& layer)
{
    const dsSTRING preset = layer.GetStringDef("preset", dsSTRING(), PS_FIND_OWN_ONLY);
    return GetTemplate(preset.CStr());
}

psSECTION vidMTL_LIB::ApplyTemplate(const psSECTION& templateSection, const psSECTION& layer) const
{
    psSECTION result = templateSection.Clone();
    result.Merge(layer, PS_SET_REPLACE);
    result.SetName(MtlLibSectionName(layer));
    return result;
}

psSECTION vidMTL_LIB::LoadShaderPreset(const char* presetName, const char* passName)
{
    presetName = MtlLibText(presetName);
    passName = MtlLibText(passName);
    psSECTION specific = LoadRecord(dsStrFormat("%s_sdr_preset_%s.sd", passName, presetName));
    if (std::strcmp(presetName, "default") == 0)
        return specific;
    // The pass's default preset comes through the cache (and is copied, the
    // cached one stays as read), so that it is read once per level however
    // many presets lie over it.
    psSECTION result = GetShaderPreset("default", passName).Clone();
    result.Merge(specific, PS_SET_REPLACE);
    return result;
}

psSECTION vidMTL_LIB::GetShaderPreset(const char* presetName, const char* passName)
{
    dsSTRING key(MtlLibText(passName));
    key += kMtlPresetKeySeparator;
    key += MtlLibText(presetName);
    if (psSECTION* cached = m_presetCache.FindValue(key))
        return *cached;
    psSECTION preset = LoadShaderPreset(presetName, passName);
    m_presetCache.Insert(key, preset);
    return preset;
}

void vidMTL_LIB::ApplyShaderPresets(const psSECTION& shaders)
{
    const int count = shaders.Count();
    for (int i = 0; i < count; ++i) {
        psSECTION entry = psSECTION::FromData(shaders.GetValueAt(i));
        if (entry.IsNull())
            continue;
        dsSTRING presetName = entry.GetStringDef("preset", dsSTRING(), PS_FIND_OWN_ONLY);
        if (presetName.IsEmpty())
            presetName = "default";
        const psSECTION preset = GetShaderPreset(presetName.CStr(), MtlLibSectionName(entry));
        if (preset.IsNull())
            return;
        entry.Merge(ApplyTemplate(preset, entry), PS_SET_REPLACE);
    }
}

psSECTION vidMTL_LIB::GetGlobalMaterial(const char* materialName)
{
    const dsSTRING name(MtlLibText(materialName));
    if (psSECTION* cached = m_globalCache.FindValue(name))
        return *cached;

    psSECTION material = LoadMaterialFile(name.CStr());
    bool anyLayer = false;
    for (int i = 0; i < material.Count(); ++i) {
        psSECTION layer = psSECTION::FromData(material.GetValueAt(i));
        if (layer.IsNull())
            continue;
        anyLayer = true;
        layer.Merge(ApplyTemplate(GetLayerTemplate(layer), layer), PS_SET_REPLACE);
    }
    if (!anyLayer) {
        psSECTION layer = m_defaultLayer.Clone();
        layer.SetName("default");
        material.SetValue("default", dsDataFromSection(layer), PS_SET_REPLACE);
    }
    for (int i = 0; i < material.Count(); ++i) {
        const psSECTION layer = psSECTION::FromData(material.GetValueAt(i));
        const psSECTION shaders = layer.GetSectionDef("shaders", PS_FIND_OWN_ONLY);
        if (!shaders.IsEmpty())
            ApplyShaderPresets(shaders);
    }
    m_globalCache.Insert(name, material);
    return material;
}

void vidMTL_LIB::GetEffectMaterial(const char* recordName, const char* materialName, vidMTL_PASS_LIST& refs)
{
    const psSECTION material = LoadMaterialFile(recordName);
    psSECTION layer = m_defaultLayer.Clone();
    if (!material.IsNull()) {
        const psSECTION own = material.GetSectionDef(MtlLibText(materialName), PS_FIND_OWN_ONLY);
        if (!own.IsNull())
            layer = ApplyTemplate(GetLayerTemplate(own), own);
    }
    const psSECTION shaders = layer.GetSectionDef("shaders", PS_FIND_OWN_ONLY);
    if (!shaders.IsEmpty())
        ApplyShaderPresets(shaders);

    refs.Clear();
    vidReadShaderEntries(shaders, dsSTRING(), MtlLibText(recordName), refs);
}

int32_t vidFindPassByName(const char* name)
{
    name = MtlLibText(name);
    for (int32_t i = 0; i < vidPASS_COUNT; ++i)
        if (MtlLibEqualNoCase(MtlLibText(vidPassName(i)), name))
            return i;
    return vidPASS_NONE;
}

void vidPassIndicesByName(const dsVECTOR<dsSTRING>& names, dsVECTOR<uint8_t>& indices)
{
    for (const dsSTRING& name : names)
        for (int32_t i = 0; i < vidPASS_COUNT; ++i) {
            const vidPASS* pass = vidGetPass(i);
            if (pass && MtlLibEqualNoCase(MtlLibText(pass->GetName()), name.CStr()))
                indices.Push(uint8_t(i));
        }
}
