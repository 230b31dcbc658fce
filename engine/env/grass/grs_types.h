// Grass types and the grass texture list.
//
// A grass type names a scene template whose meshes are grass blades; the
// record "grass_types" lists at most grsMAX_TYPES of them, each with the
// aliases a grass area's "type" names begin with. The record
// "mtl_grass_incl" lists the textures surface grass may grow on. Both are
// read once at start-up; a type's template is loaded on its first use in a
// level, and the meshes of the loaded templates, in load order, form the
// level mesh list whose index a batch's type holds (grs_batch.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class m3dOBJECT;
class objTEMPLATE;

inline constexpr int32_t grsMAX_TYPES = 5;
inline constexpr int32_t grsMAX_TEXTURES = 100;
// Longest type or object part of a mesh name.
inline constexpr int32_t grsMAX_NAME_PART = 63;

struct grsMESH {
    m3dOBJECT* object = nullptr;   // the template's, not owned
    float radius = 0.0f;           // half the diagonal of the geometry's box
    int32_t used = 0;              // 1 once a lookup of this level returned it
};

struct grsTYPE {
    dsSTRING name;                // its section in "grass_types", and its template's name
    dsVECTOR<dsSTRING> aliases;   // the section's "types"
    objTEMPLATE* tpl = nullptr;   // null until first used in the level
    dsVECTOR<grsMESH> meshes;     // the template's meshes, in template order
    int32_t levelIndex = -1;      // order of first use in the level; -1 unused
};

struct grsTYPE_TABLE {
    grsTYPE types[grsMAX_TYPES];
    int32_t count = 0;
    dsSTRING textures[grsMAX_TEXTURES];
    int32_t textureCount = 0;
    // The meshes of the templates loaded in this level, in load order.
    dsVECTOR<grsMESH*> levelMeshes;
    int32_t usedTypes = 0;   // the next levelIndex
    int32_t usedMeshes = 0;
};

grsTYPE_TABLE& grsGetTypeTable();

// Reads "grass_types": a type per top-level section (name, "types"
// aliases), the sixth and later ignored. A missing record leaves none.
void grsLoadTypes();
// Appends the "textures" of "mtl_grass_incl"'s "materials" section (at
// most grsMAX_TEXTURES in all). A missing record leaves the list empty.
void grsLoadTextureList();
// Whether the texture is on the list, without regard to case.
bool grsIsTextureListed(const char* textureName);

// Loads the type's template (from the level, else the current scene's
// templates) and appends its meshes: each object with faces that is not
// flagged 8, its children not walked; their records go to the level mesh
// list. True when loaded now or before; false when there is no template.
bool grsLoadType(grsTYPE& type);
// The mesh a grass area's type name names: "type.object" (the type whose
// template name is the part before the dot), else the first type with an
// alias the name begins with and its mesh named by the whole name. The
// type is loaded on first use and takes the level's next levelIndex. Null
// when nothing matches.
grsMESH* grsFindMesh(const char* name);
// The mesh's position in the level mesh list; -1 when absent.
int32_t grsMeshIndex(const grsMESH* mesh);
// Level end: every template forgotten, meshes emptied, levelIndex -1, the
// level mesh list and counters cleared.
void grsResetLevel();
// Everything back to the start-up state (tests, shut-down).
void grsClearTypeTable();
