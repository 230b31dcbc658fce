/*
 * Keeps the aliases in one function-local vector and fills it through binary-searched inserts, so
 * that lookups can use the same search. Loading goes from partLoadTextureAliases to
 * partReadTextureAliases, which clears the table and passes each named record's body to
 * partAddTextureAliases. The lookups give an index, a copy or a pointer. Indices and pointers hold
 * only until the next insert or clear, because these shift or free the elements.
 */
#include "engine/fx/part_aliases.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr const char* kAliasRecord = "sfx_part_aliases";

std::vector<partTEX_ALIAS>& AliasTable()
{
    static std::vector<partTEX_ALIAS> table;
    return table;
}

// The first alias whose name is not below `name` (case-blind).
std::vector<partTEX_ALIAS>::iterator AliasLowerBound(const char* name)
{
    // The search relies on the order that partAddTextureAliases keeps: with "fire" and "smoke"
    // stored, "FOG" gives the place of "smoke". The result may be end() or a different alias, so
    // callers compare the name before they use it.
    std::vector<partTEX_ALIAS>& table = AliasTable();
    return std::lower_bound(table.begin(), table.end(), name, [](const partTEX_ALIAS& alias, const char* key) {
        return dsStrCompareNoCase(alias.name.GetStr(), key) < 0;
    });
}

// A record's body: the section named after the record when it has one
// (a file "name { ... }"), else the record itself.
psSECTION AliasBody(const psSECTION& record, const char* name)
{
    const psSECTION body = record.GetSectionDef(name, PS_FIND_OWN_ONLY);
    return body.IsNull() ? record : body;
}

psSECTION AliasLoadPak(const char* name)
{
    psLOADER* loader = psLOADER::Get();
    return loader ? loader->LoadPakRecord(name, "", "") : psSECTION();
}

float AliasFactor(const psSECTION& section, const char* key)
{
    // A reduction factor of 0 or less, or no number, would divide the frame
    // grid by nothing: such a factor counts as 1 (no reduction).
    const float value = section.GetFloatDef(key, 1.0f);
    // Both comparisons are false for a NaN, so that gives 1 as well, as does a factor of 1e6 or
    // more.
    return value > 0.0f && value < 1e6f ? value : 1.0f;
}

}   // namespace

int32_t partAddTextureAliases(const psSECTION& record)
{
    int32_t added = 0;
    for (int i = 0; i < record.Count(); ++i) {
        const psSECTION item = psSECTION::FromData(record.GetValueAt(i));
        const dsSTRID name = record.GetKeyName(i);
        if (item.IsNull() || !name.IsValid() || name.IsEmpty())
            continue;
        // One search serves as the duplicate test and as the insert position. Nothing may change
        // the table between here and the insert, since that would invalidate the iterator.
        const auto place = AliasLowerBound(name.GetStr());
        if (place != AliasTable().end() && dsStrCompareNoCase(place->name.GetStr(), name.GetStr()) == 0)
            continue;
        partTEX_ALIAS alias;
        alias.name = name;
        item.GetString("texName", alias.texName);
        const psARRAY pos = item.GetArray("posUV");
        // posUV counts only as a pair: with a single number both coordinates stay 0.
        if (!pos.IsNull() && pos.Count() >= 2) {
            alias.posU = pos.GetFloat(0, 0.0f);
            alias.posV = pos.GetFloat(1, 0.0f);
        }
        alias.sizeU = item.GetFloatDef("sizeU", 1.0f);
        alias.sizeV = item.GetFloatDef("sizeV", 1.0f);
        alias.reduceX = AliasFactor(item, "reduceX");
        alias.reduceY = AliasFactor(item, "reduceY");
        alias.reduceMax = AliasFactor(item, "reduceMax");
        AliasTable().insert(place, std::move(alias));
        ++added;
    }
    return added;
}

void partReadTextureAliases(const psSECTION& list, psSECTION (*load)(const char* name))
{
    const psARRAY names = list.GetArray("aliases");
    if (names.IsNull())
        return;
    partClearTextureAliases();
    for (int i = 0; i < names.Count(); ++i) {
        const dsSTRING name = names.GetString(i, dsSTRING());
        if (name.IsEmpty())
            continue;
        // Without a load function each name gives a null section, so the table, already cleared,
        // stays empty.
        const psSECTION record = load ? load(name.CStr()) : psSECTION();
        if (record.IsNull()) {
            std::fprintf(stderr, "sfx_part_aliases: the alias record \"%s\" does not load; skipped\n", name.CStr());
            continue;
        }
        partAddTextureAliases(AliasBody(record, name.CStr()));
    }
}

void partLoadTextureAliases()
{
    const psSECTION record = AliasLoadPak(kAliasRecord);
    if (record.IsNull())
        return;
    partReadTextureAliases(AliasBody(record, kAliasRecord), AliasLoadPak);
}

int32_t partFindTextureAlias(const char* name)
{
    if (!name)
        return -1;
    const auto place = AliasLowerBound(name);
    if (place == AliasTable().end() || dsStrCompareNoCase(place->name.GetStr(), name) != 0)
        return -1;
    return int32_t(place - AliasTable().begin());
}

bool partGetTextureAlias(const char* name, partTEX_ALIAS& out)
{
    const int32_t index = partFindTextureAlias(name);
    if (index < 0) {
        out = partTEX_ALIAS();
        return false;
    }
    out = AliasTable()[size_t(index)];
    return true;
}

int32_t partCountTextureAliases() { return int32_t(AliasTable().size()); }

const partTEX_ALIAS* partGetTextureAliasAt(int32_t index)
{
    return index >= 0 && index < partCountTextureAliases() ? &AliasTable()[size_t(index)] : nullptr;
}

// Swapping with an empty vector gives up the capacity too, which clear() would keep.
void partClearTextureAliases() { std::vector<partTEX_ALIAS>().swap(AliasTable()); }
