// The particle texture aliases: a named rectangle of a shared texture atlas
// with the factors by which that atlas was reduced, so that a particle
// description can name an atlas cell in "nameTex" as if it were a texture
// of its own (DParticles::AcquireResources resolves it).
//
// The record "sfx_part_aliases" lists in its array "aliases" the records
// that hold the aliases; every sub-section of those is one alias named
// after the section, with the keys texName, posUV (two numbers), sizeU,
// sizeV, reduceX, reduceY and reduceMax. The table is kept sorted by name
// without regard to case; of two aliases whose names differ only in case
// the first read is kept.
//
// Main thread only (loaded at start-up, read while descriptions resolve).
#pragma once

#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class psSECTION;

struct partTEX_ALIAS {
    dsSTRING texName;
    dsSTRID name;
    float posU = 0.0f;
    float posV = 0.0f;
    float sizeU = 1.0f;
    float sizeV = 1.0f;
    float reduceX = 1.0f;
    float reduceY = 1.0f;
    float reduceMax = 1.0f;
};

// Loads "sfx_part_aliases" through the record loader: nothing when the
// record or its "aliases" array is missing (the table stays); otherwise the
// table is emptied and refilled from the records the array names. A named
// record that does not load is reported on stderr and skipped.
void partLoadTextureAliases();
// The same from a record already read: `list` holds "aliases"; `load`
// gives the record of a name (a null section: skipped).
void partReadTextureAliases(const psSECTION& list, psSECTION (*load)(const char* name));
// Adds every sub-section of an alias record (a name already present,
// ignoring case, is dropped); the aliases added.
int32_t partAddTextureAliases(const psSECTION& record);
// Index of the alias named `name` (case-blind) or -1.
int32_t partFindTextureAlias(const char* name);
// Copies the alias named `name` into out; without one out gets an empty
// texName and the null name, and false is returned.
bool partGetTextureAlias(const char* name, partTEX_ALIAS& out);
int32_t partCountTextureAliases();
const partTEX_ALIAS* partGetTextureAliasAt(int32_t index);
// Empties the table and frees it.
void partClearTextureAliases();
