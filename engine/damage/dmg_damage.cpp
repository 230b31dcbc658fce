#include "engine/damage/dmg_damage.h"

#include <strings.h>

dmgREGISTRY& dmgREGISTRY::Get()
{
    static dmgREGISTRY registry;
    return registry;
}

const dmgTYPE* dmgREGISTRY::AddType(const char* name)
{
    if (!name || !name[0])
        return nullptr;
    if (const dmgTYPE* found = FindType(name))
        return found;
    m_types.push_back(std::make_unique<dmgTYPE>(name));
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
