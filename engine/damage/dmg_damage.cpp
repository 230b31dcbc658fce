#include "engine/damage/dmg_damage.h"

#include <strings.h>

#include <cstring>

float dmgSENSITIVITY::Apply(float amount) const
{
    if (threshold > amount)
        return 0.0f;
    const float counted = multiplier * amount;
    return counted > 0.0f ? counted : 0.0f;
}

dmgTYPE::dmgTYPE(const char* name, uint8_t index, const dmgTYPE* parent)
    : m_name(name ? name : ""), m_index(index), m_parent(parent)
{
    m_sensitivity.typeIndex = index;
}

bool dmgTYPE::IsDerivedFrom(const char* name) const
{
    if (!name)
        return false;
    for (const dmgTYPE* type = this; type; type = type->m_parent)
        if (std::strcmp(type->m_name.CStr(), name) == 0)
            return true;
    return false;
}

dmgREGISTRY& dmgREGISTRY::Get()
{
    static dmgREGISTRY registry;
    return registry;
}

const dmgTYPE* dmgREGISTRY::AddType(const char* name) { return AddChildType(name, nullptr); }

const dmgTYPE* dmgREGISTRY::AddChildType(const char* name, const dmgTYPE* parent)
{
    if (!name || !name[0])
        return nullptr;
    if (const dmgTYPE* found = FindType(name))
        return found;
    const size_t position = m_types.size();
    const uint8_t index = position < dmgTYPE_INDEX_NONE ? uint8_t(position) : dmgTYPE_INDEX_NONE;
    m_types.push_back(std::make_unique<dmgTYPE>(name, index, parent));
    return m_types.back().get();
}

const dmgTYPE* dmgREGISTRY::AddType(const char* name, bool area)
{
    const dmgTYPE* type = AddType(name);
    // The registry owns its types: the one found is one of them.
    for (const std::unique_ptr<dmgTYPE>& owned : m_types)
        if (owned.get() == type)
            owned->SetArea(area);
    return type;
}

const dmgTYPE* dmgREGISTRY::FindType(const char* name) const
{
    if (!name || !name[0])
        return nullptr;
    for (const std::unique_ptr<dmgTYPE>& type : m_types)
        if (strcasecmp(type->GetName().CStr(), name) == 0)
            return type.get();
    return nullptr;
}

dmgDAMAGE::dmgDAMAGE(const dmgTYPE* damageType, float damageAmount)
    : type(damageType ? damageType : dmgREGISTRY::Get().DefaultType()), amount(damageAmount)
{
}
