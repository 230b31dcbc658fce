// What an object's material setup (vid_mtl_setup.h) was last run from and
// what it chose, so that the setup the render driver runs over the scene
// every frame keeps the outcome of an unchanged object instead of building
// its variants, reading its materials and looking its textures up again.
//
// The setup of an object reads: the material library (its resolved
// materials, templates, presets and variant cache), the texture manager's
// answers to lookups by name, the pass data pools (the record generation),
// the game material database, the prefix text and the object's property
// text, its owning instance and linked object, its geometry parts' layers,
// the variant tables of its parts and of the linked object's parts, and the
// layer parameters its part records hold. The memo keeps a word for each:
// the library's, the texture manager's and the record generation's change
// counters and the database's, keys of the texts, layers, tables and
// parameters. While every word stands, a full setup would store what the
// records already hold, so the kept setup only does what reads state the
// memo does not name: it shows the variant the setup selected (a script may
// have switched it since), asks the passes' flags (they follow texture usage
// through the record's key cache), sets the sort group, keeps the texture
// usage list (vidMtlKeepTextureUsage) and clears the records-built flag as
// the setup does.
//
// A setup with a texture filter, or while the shader cache records the
// scene list, always runs in full; a filtered one lapses the memo. The memo
// lives in the object's record (vidORD) and its parts; a copied part starts
// lapsed. Like the setup, it runs on one thread and takes no lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/video/vid_mtl_variant.h"

class m3dOBJECT;
struct m3dGEOM_PART;
struct vidORD_PART;

// One part's words.
struct vidMTL_SETUP_PART_MEMO {
    bool valid = false;
    bool handled = false;   // the part has a base layer and was set up
    uint8_t selected = vidMTL_VARIANT::NONE;
    const m3dGEOM_PART* geometry = nullptr;
    uint64_t layers = 0;     // the geometry part's layers, after the setup bound their textures
    uint64_t variants = 0;   // the part's variant table
    uint64_t linked = 0;     // the linked object's table of this part after the merge (0: none)
    uint64_t params = 0;     // the record's layer parameters
};

// The object's words.
struct vidMTL_SETUP_MEMO {
    bool valid = false;
    bool handled = false;   // some part was set up
    uint32_t library = 0;
    uint32_t textures = 0;
    uint32_t records = 0;
    uint32_t database = 0;
    int32_t partCount = 0;
    const void* parts = nullptr;
    const void* instance = nullptr;
    const void* linked = nullptr;
    uint64_t text = 0;   // the prefix text and the property text
};

// Whether the object's memo stands for a full setup with this prefix text.
bool vidMtlSetupMemoStands(const m3dOBJECT& object, const dsSTRING& prefixText);
// The kept setup (see the file comment): call only when the memo stands.
void vidMtlSetupKept(m3dOBJECT& object);

// Called by the full setup: the inputs' words before its parts, each part's
// after it is set up (or skipped), the outcome at the end.
void vidMtlSetupMemoBegin(m3dOBJECT& object, const dsSTRING& prefixText);
void vidMtlSetupMemoPart(m3dOBJECT& object, int32_t index, const m3dGEOM_PART* geometry, bool handled);
void vidMtlSetupMemoEnd(m3dOBJECT& object);
// The object's memo no longer stands (a filtered setup changed its parts).
void vidMtlSetupMemoLapse(m3dOBJECT& object);
