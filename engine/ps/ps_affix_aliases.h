// Loading the affix alias table (engine/proptext/obj_affix_alias.h) from the parameter
// script "affixes.ps". Kept beside the parameter scripts because the table's
// own library sits below them.
#pragma once

#include "engine/ps/ps_section.h"

// Empties the alias table, then, for each key of the section's subsection
// "aliases" in order, inserts {the key's name, the string at the key
// "value" of that key's own section (default empty)}; a name already present
// keeps its first value. Without an "aliases" subsection the table stays
// empty.
void objLoadAffixAliases(const psSECTION& section);
