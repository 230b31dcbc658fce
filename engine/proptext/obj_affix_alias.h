// Affix aliases: named text substitutions applied to the script texts of
// templates, objects, instances and lights before they are parsed.
//
// A token "&x<name>" whose name (with its leading 'x') is in the table is
// replaced by the alias's value; the closing '&' of the token, when there is
// one, stays in the text. The table is one global, sorted by name
// (byte-wise), with unique names: the first value inserted for a name wins.
// It is filled from the "aliases" section of "affixes.ps"
// (objLoadAffixAliases in ps/ps_affix_aliases.h) and used on the main thread
// only; it is not locked.
#pragma once

#include "engine/ds/ds_string.h"

// Inserts {name, value} at its sorted place; false (the table unchanged)
// when the name is already present or empty.
bool objAddAffixAlias(const dsSTRING& name, const dsSTRING& value);
// Empties the table and frees its storage.
void objClearAffixAliases();
int objGetAffixAliasCount();
// The value of name, or null when there is no such alias.
const dsSTRING* objFindAffixAlias(const char* name);

// Replaces every "&x..." token of s that names an alias, in place. s is left
// unchanged (not even copied) when the table is empty, s holds no "&x", or no
// token names an alias.
void objExpandAffixAliases(dsSTRING& s);
