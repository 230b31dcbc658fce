/*
 * Rebuilds the alias table from a parsed section, clearing it before the lookup so that an early
 * return leaves no old entries.
 */
#include "engine/ps/ps_affix_aliases.h"

#include "engine/proptext/obj_affix_alias.h"

void objLoadAffixAliases(const psSECTION& section)
{
    objClearAffixAliases();
    psSECTION aliases;
    if (!section.ReadSection("aliases", aliases))
        return;
    const int count = aliases.Count();
    for (int i = 0; i < count; ++i) {
        const dsSTRID name = aliases.GetKeyName(i);
        if (!name.IsValid() || name.IsEmpty())
            continue;
        psSECTION entry;
        dsSTRING value;
        // When the value does not convert to a section, the name is still added, with empty text.
        if (psDataToSection(aliases.GetValueAt(i), entry))
            value = entry.GetStringDef("value", dsSTRING());
        objAddAffixAlias(dsSTRING(name.GetStr()), value);
    }
}
