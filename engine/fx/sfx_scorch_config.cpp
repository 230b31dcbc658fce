/*
 * Turns a script section into a list of material rules and answers which decal type a surface
 * gets. Assign does the name hashing and material lookups once, so later queries compare integer
 * ids. The queries by hit, texture and name each find a material id and end in GetTypeForMaterial;
 * CreateForHit goes one step further and sends the request to the decal registry.
 */
#include "engine/fx/sfx_scorch_config.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/col/cdt_result.h"
#include "engine/env/mat_database.h"
#include "engine/fx/scr_registry.h"
#include "engine/ps/ps_array.h"

dsREF_PTR<sfxSCORCH_CONFIG> sfxSCORCH_CONFIG::Create()
{
    dsREF_PTR<sfxSCORCH_CONFIG> table(new sfxSCORCH_CONFIG());
    // The pointer took a second reference: the first, the creator's, is its.
    table->Release();
    return table;
}

uint32_t sfxSCORCH_CONFIG::HashName(const char* text)
{
    // A null text is hashed like an empty one, so callers need not test for it.
    const size_t length = text ? std::strlen(text) : 0;
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text ? text : ""), uInt(length)));
}

void sfxSCORCH_CONFIG::Assign(psSECTION section)
{
    sfxSECTION_HOLDER::Assign(std::move(section));
    // The old rules and default index go first, so a null section leaves an empty table rather
    // than stale rules.
    m_rules.clear();
    m_defaultRule = -1;
    if (m_section.IsNull())
        return;
    static const uint32_t defaultHash = HashName("mtlDEFAULT");
    const int32_t defaultMaterial = matDATABASE::GetMaterialOfHash(defaultHash);
    for (int i = 0; i < m_section.Count(); ++i) {
        // Values that are not sections are skipped and take no rule index.
        const psSECTION entry = psSECTION::FromData(m_section.GetValueAt(i));
        if (entry.IsNull())
            continue;
        RULE rule;
        const psARRAY materials = entry.GetArray("material");
        for (int m = 0; m < materials.Count(); ++m)
            rule.materials.push_back(
                matDATABASE::GetMaterialOfHash(HashName(materials.GetString(m, dsSTRING()).CStr())));
        rule.scorchType = dsSTRID(entry.GetStringDef("scorchmark", dsSTRING()));
        m_rules.push_back(std::move(rule));
    }
    m_rules.shrink_to_fit();
    // The search stops at the first match. With a first rule for "mtlWOOD" and a second for
    // "mtlDEFAULT" and "mtlMETAL", the default rule becomes 1.
    for (size_t i = 0; i < m_rules.size() && m_defaultRule < 0; ++i) {
        const std::vector<int32_t>& ids = m_rules[i].materials;
        if (std::find(ids.begin(), ids.end(), defaultMaterial) != ids.end())
            m_defaultRule = int32_t(i);
    }
}

dsSTRID sfxSCORCH_CONFIG::GetTypeForMaterial(int32_t materialId) const
{
    // Rule order decides: a material listed in two rules gets the type of the earlier one.
    for (const RULE& rule : m_rules)
        if (std::find(rule.materials.begin(), rule.materials.end(), materialId) != rule.materials.end())
            return rule.scorchType;
    static const dsSTRID none("null");
    return m_defaultRule >= 0 ? m_rules[size_t(m_defaultRule)].scorchType : none;
}

dsSTRID sfxSCORCH_CONFIG::GetTypeForHit(const cdtRESULT& hit) const
{
    return GetTypeForMaterial(matDATABASE::GetHitMaterial(hit));
}

dsSTRID sfxSCORCH_CONFIG::GetTypeForTexture(const txmTEXTURE* texture) const
{
    return GetTypeForMaterial(matDATABASE::GetTextureMaterial(texture));
}

dsSTRID sfxSCORCH_CONFIG::GetTypeForName(const char* materialName) const
{
    return GetTypeForMaterial(matDATABASE::GetMaterialOfHash(HashName(materialName)));
}

bool sfxSCORCH_CONFIG::CreateForHit(const cdtRESULT& hit, const void* source) const
{
    // The type is settled before the request is built, so a surface without a mark costs no more
    // than the lookup.
    const dsSTRID type = GetTypeForHit(hit);
    scrSCORCH_MARKS* registry = scrGetRegistry();
    if (type.EqualsText("null") || !registry)
        return false;
    scrREQUEST request;
    request.hit = hit;
    request.typeName = dsSTRING(type.GetStr());
    hit.GetNormal(request.direction);
    request.source = source;
    return registry->CreateScorch(request);
}
