/*
 * Reads the spawn parameters of a domain description and keeps its class list paired with the
 * templates of those classes. DeclareFields and SetClasses both fill the class list and end in
 * ResolveClasses, which rebuilds the templates from it. Code that changes the list must do the
 * same, as the two lists are matched by index.
 */
#include "engine/mpgame/dom_spawn.h"

#include <cstring>

#include "engine/actor/ent_create.h"
#include "engine/ps/ps_array.h"

namespace {

// A "spawnDelay" element: its value when it reads as a finite, non-negative
// number, else the default.
float DomSpawnDelay(const psARRAY& delays, int i)
{
    const float value = delays.GetFloat(i, gsSPAWN_DEFAULT_DELAY);
    // A NaN fails the first comparison and infinity the second, so both become the default, as
    // does -1.
    return value >= 0.0f && value <= 1e9f ? value : gsSPAWN_DEFAULT_DELAY;
}

}   // namespace

void gsDOMAIN_SPAWN_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    gsDOMAIN_DESC::DeclareFields(section, context);
    if (section.IsNull())
        return;
    const psSECTION dom = section.GetSectionDef("DOM_SPAWN");
    if (!dom.IsNull()) {
        dom.GetString("class", m_className);
        dom.GetString("tpl", m_templateName);
        dom.GetFloat("timeAfterSpawn", m_timeAfterSpawn);
        dom.GetFloat("timeAfterReadySpawn", m_timeAfterReadySpawn);
        dom.GetInt("nSpawnMax", m_spawnMax);
        dom.GetInt("nMaxSimultSameClassTpl", m_sameType);
    }
    const psSECTION ai = section.GetSectionDef("AI_SPAWN");
    if (ai.IsNull()) {
        // The list may come from the parent description, so it is resolved even without the
        // section.
        ResolveClasses();
        return;
    }
    const psARRAY names = ai.GetArray("charClass");
    if (!names.IsNull() && !names.IsEmpty()) {
        m_classes.Clear();
        // The limit counts the names kept, so empty ones use up no place.
        for (int i = 0; i < names.Count() && m_classes.Count() < gsSPAWN_MAX_CLASSES; ++i) {
            const dsSTRING name = names.GetString(i, dsSTRING());
            if (!name.IsEmpty())
                m_classes.Push(name);
        }
    }
    ResolveClasses();
    // Writes the same field as "nSpawnMax" above, so this later key wins when both are given.
    ai.GetInt("nSpawn", m_spawnMax);
    // The fallback needs the spawn count read just before: 5 gives 5, while 0 or a negative count
    // gives 1.
    if (!ai.GetInt("nKillComplete", m_killComplete))
        m_killComplete = m_spawnMax > 1 ? m_spawnMax : 1;
    ai.GetInt("nKillSpawn", m_killSpawn);
    ai.GetInt("nSameType", m_sameType);
    ai.GetInt("nSameDom", m_sameDom);
    ai.GetBool("isIgnorePlayers", m_ignorePlayers);
    ai.GetBool("isFullRandom", m_fullRandom);
    const psARRAY delays = ai.GetArray("spawnDelay");
    if (delays.IsNull() || delays.IsEmpty()) {
        // Unlike the number keys above, a missing array does not keep the inherited delays.
        m_delayMin = m_delayMax = gsSPAWN_DEFAULT_DELAY;
    } else {
        m_delayMin = DomSpawnDelay(delays, 0);
        m_delayMax = delays.Count() >= 2 ? DomSpawnDelay(delays, 1) : m_delayMin;
    }
    m_spawnParams = ai.GetSectionDef("SPAWN_PS");
}

void gsDOMAIN_SPAWN_DESC::SetClasses(const char* line)
{
    m_classes.Clear();
    const char* p = line ? line : "";
    while (*p) {
        // Cuts at either separator: "a, b" gives "a", an empty piece between comma and space, then
        // "b".
        const size_t length = std::strcspn(p, ", ");
        if (length > 0 && m_classes.Count() < gsSPAWN_MAX_CLASSES)
            m_classes.Push(dsSTRING(p, int(length)));
        p += length;
        // Steps over the separator but never past the terminating zero.
        if (*p)
            ++p;
    }
    ResolveClasses();
}

void gsDOMAIN_SPAWN_DESC::ResolveClasses()
{
    m_templates.Clear();
    for (const dsSTRING& name : m_classes)
        m_templates.Push(entDefaultTemplate(name.CStr()));
}

const gsDOMAIN_SPAWN_DESC* gsDOMAIN_SPAWN::GetSpawnDesc() const
{
    // The cast also gives null for a description of another kind.
    return dynamic_cast<const gsDOMAIN_SPAWN_DESC*>(GetDomainDesc());
}

gsDOMAIN_KIND_FACTORIES gsDomainSpawnFactories()
{
    return gsDomainKindFactories<gsDOMAIN_SPAWN_DESC, gsDOMAIN_SPAWN>();
}
