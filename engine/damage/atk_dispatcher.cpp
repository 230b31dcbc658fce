/*
 * Keeps attack dispatchers in a vector of names and owning pointers, searched from the front
 * without regard to letter case. Add asks Find first, so a name occurs at most once and Remove can
 * stop at its first match.
 */
#include "engine/damage/atk_dispatcher.h"

#include <strings.h>

#include "engine/os/os_log_output.h"

atkDISPATCHER_REGISTRY& atkDISPATCHER_REGISTRY::Get()
{
    static atkDISPATCHER_REGISTRY registry;
    return registry;
}

bool atkDISPATCHER_REGISTRY::Add(const char* name, std::unique_ptr<atkDISPATCHER> dispatcher)
{
    if (!name || !*name || !dispatcher) {
        osLogOutput("an attack dispatcher needs a name and an object; refused");
        return false;
    }
    if (Find(name)) {
        osLogOutput("the attack dispatcher %s is registered already; the second one is refused", name);
        return false;
    }
    // The entry takes over the object, so a pointer from Find survives the vector's growth and
    // dies with Remove or Clear.
    m_entries.push_back(ENTRY{dsSTRING(name), std::move(dispatcher)});
    return true;
}

atkDISPATCHER* atkDISPATCHER_REGISTRY::Find(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    for (const ENTRY& entry : m_entries) {
        if (strcasecmp(entry.name.CStr(), name) == 0)
            return entry.dispatcher.get();
    }
    return nullptr;
}

bool atkDISPATCHER_REGISTRY::Remove(const char* name)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (name && strcasecmp(it->name.CStr(), name) == 0) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}
