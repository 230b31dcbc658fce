/*
 * Walks the keys visible from a section, including those reached through links, as a list fixed
 * when Reset runs. Reset collects the bodies, filters their keys by kind and name and stores
 * surviving keys as body and position pairs. The getters read the entry at the current position
 * through Current, so values are looked up live while the list itself is not refreshed. Handles
 * kept beside the list keep its raw body pointers valid.
 */
#include "engine/ps/ps_section_iter.h"

#include <cstring>

#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section_body.h"

psSECTION_ITERATOR::psSECTION_ITERATOR(const psSECTION& section, int kind, int flags)
{
    // Without the flag, the empty pattern would be compared as an exact name and filter out named
    // keys.
    Reset(section, kind, "", flags | PS_ITER_NO_NAME_FILTER);
}

psSECTION_ITERATOR::psSECTION_ITERATOR(const psSECTION& section, const char* pattern, int flags)
{
    Reset(section, -1, pattern, flags);
}

psSECTION_ITERATOR::psSECTION_ITERATOR(const psSECTION& section, int kind, const char* pattern, int flags)
{
    Reset(section, kind, pattern, flags);
}

void psSECTION_ITERATOR::Reset(const psSECTION& section, int kindFilter, const char* namePattern, int lookupFlags)
{
    pattern = namePattern ? namePattern : "";
    kind = kindFilter;
    flags = lookupFlags;
    entries.Clear();
    held.Clear();
    position = 0;
    if (section.IsNull())
        return;

    dsVECTOR<psSECTION_BODY*> visit;
    ps_section::Collect(section.GetBody(), flags, visit);
    int keys = 0;
    for (psSECTION_BODY* body : visit)
        keys += body->keys.Count();
    // An upper bound, since filtering and hiding only shrink the list.
    entries.Reserve(keys);

    const bool nameFilter = !(flags & PS_ITER_NO_NAME_FILTER);
    const bool prefix = (flags & PS_FIND_PREFIX) != 0;
    const size_t patternLength = static_cast<size_t>(pattern.Length());
    // Runs from the farthest body to the nearest, so that a nearer key replaces a farther one of
    // the same name. With a near section holding a, b and a linked one holding b, c, the list
    // grows to b, c; then a is added, and the near b erases the far one, giving c, a, b.
    for (int s = visit.Count() - 1; s >= 0; --s) {
        psSECTION_BODY* body = visit[s];
        int before = entries.Count();
        for (int k = 0; k < body->keys.Count(); ++k) {
            const psSECTION_KEY& key = body->keys[k];
            // Filtering comes before hiding, so a nearer key of another kind does not hide a
            // farther one that matches.
            if (kind != -1 && psValueKind(key.value) != kind)
                continue;
            if (nameFilter) {
                // An empty prefix matches every named key but no anonymous one.
                const bool match =
                    prefix ? key.name.IsValid() && std::strncmp(key.name.GetStr(), pattern.CStr(), patternLength) == 0
                           : std::strcmp(key.name.GetStr(), pattern.CStr()) == 0;
                if (!match)
                    continue;
            }
            if (key.name.IsValid()) {
                // Only keys of farther sections can share the name: a
                // section's own key names are distinct.
                for (int e = 0; e < before; ++e) {
                    if (entries[e].body->keys[entries[e].index].name == key.name) {
                        entries.Erase(e);
                        // Keeps the bound at the end of the farther entries, which the erase moved
                        // down by one.
                        --before;
                        break;
                    }
                }
            }
            entries.Push(ENTRY{body, k});
        }
        held.Push(psSECTION::FromBody(body));
    }
}

const psSECTION_KEY* psSECTION_ITERATOR::Current() const
{
    if (IsEnd())
        return nullptr;
    const ENTRY& entry = entries[position];
    // The section may have lost keys since Reset.
    return entry.index < entry.body->keys.Count() ? &entry.body->keys[entry.index] : nullptr;
}

int psSECTION_ITERATOR::Next()
{
    if (!IsEnd())
        ++position;
    return position;
}

psSECTION psSECTION_ITERATOR::GetKeySection() const
{
    return IsEnd() ? psSECTION() : psSECTION::FromBody(entries[position].body);
}

// A position within GetKeySection's own keys, not within the iteration.
int psSECTION_ITERATOR::GetKeyIndex() const { return IsEnd() ? -1 : entries[position].index; }

dsSTRID psSECTION_ITERATOR::GetKeyName() const
{
    const psSECTION_KEY* key = Current();
    return key ? key->name : dsSTRID();
}

dsDATA psSECTION_ITERATOR::GetValue() const
{
    const psSECTION_KEY* key = Current();
    return key ? key->value : dsDATA();
}

int psSECTION_ITERATOR::GetInt(int def) const
{
    // The parameter doubles as the output, so the default stands unless the conversion overwrites
    // it.
    psDataToInt(GetValue(), def);
    return def;
}

float psSECTION_ITERATOR::GetFloat(float def) const
{
    psDataToFloat(GetValue(), def);
    return def;
}

int psSECTION_ITERATOR::GetBool(int def) const
{
    psDataToBool(GetValue(), def);
    return def;
}

dsSTRING psSECTION_ITERATOR::GetString(const dsSTRING& def) const
{
    dsSTRING out(def);
    dsDataToString(GetValue(), out);
    return out;
}

psARRAY psSECTION_ITERATOR::GetArray() const
{
    psARRAY out;
    psDataToArray(GetValue(), out);
    return out;
}

psSECTION psSECTION_ITERATOR::GetSection() const
{
    psSECTION out;
    psDataToSection(GetValue(), out);
    return out;
}
