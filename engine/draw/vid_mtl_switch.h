// Material selection and switching: which of its material variants each
// part of a scene object shows.
//
// Every part record of an object's render data (vidORD_PART, vid_ord.h)
// holds a table of material variants (vidMTL_VARIANT) built by the object
// material setup, and the index of the one it shows (one byte,
// vidMTL_VARIANT::NONE: none). The operations here only choose that index:
// from the object's material text when it is set up, from an instance's
// parameter text when the instance is created, by material name when a
// script switches materials, and again for the objects of a texture that was
// reloaded. They also free the tables. Switching never builds variants: a
// name without a variant in a part leaves that part as it is.
//
// A part's material is its geometry part's layer list (m3dGEOM_PART); its
// base layer is the first layer of kind vidMTL_BASE, whose texture and
// "mtlName" checksum select the material.
//
// Variant lookups in a part:
//   exact    the first variant whose 64-bit key equals the key;
//   by name  the first variant whose key's low word equals the CRC and whose
//            high word is not 0 (a variant with shader overrides).
// Both answer -1 when none matches. Indices compare as themselves, with the
// byte 255 standing for "none" (-1): vidMtlVariantIndex.
//
// The tree walks visit the object and every object below it (children in
// ring order) and apply the single-object operation to those that draw
// geometry (a render record and at least one geometry part); null does
// nothing.
//
// Script calls run on the main thread between frames; setup and texture
// reload on the loading or main thread. No lock is taken.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"

class m3dOBJECT;
class objINSTANCE;
class rendDRIVER;
class txmTEXTURE;
struct vidMTL_LAYER;
struct vidMTL_VARIANT;
struct vidORD_PART;

// --- lookups -----------------------------------------------------------------------------------

// The index of the first overridden variant (high word not 0) of a table
// whose low word is crc; -1 when none. The exact lookup is
// vidMtlFindVariant (vid_mtl_variant.h).
int32_t vidMtlFindVariantByName(const vidMTL_VARIANT* table, uint32_t count, uint32_t crc);
// Whether the texture selects a material of its own: not null and not the
// texture manager's default texture.
bool vidMtlIsOwnTexture(const txmTEXTURE* texture);

// --- one object ---------------------------------------------------------------------------------

// Frees the variant table of every part of the object's render data: no
// variants, current index none.
void vidMtlReleaseVariants(m3dOBJECT* object);
// Chooses the current variant of one part from the prefix text and the
// object's material text: the variant the text names exactly; else the
// variant of the base layer's material (its "mtlName" checksum when the
// layer has a texture of its own, else "default") with the text's override
// hash; else the first variant.
void vidMtlSelectVariant(const m3dOBJECT* object, vidORD_PART& order, const vidMTL_LAYER& base,
                         const dsSTRING& prefixText);
// Chooses, in every part with a base layer, the variant that the parameter
// text with the object's material text names (or, naming none, the base
// layer's material with the text's override hash, or "default" for a layer
// without "mtlName"); a part without that variant keeps its index.
void vidMtlApplyParams(m3dOBJECT* object, const dsSTRING& paramText);
// Shows the variants of the material with this key in every part: for a
// key without high word the overridden variant of that name first, then
// the exact key. 0 stands for "default". Parts without it keep their index.
void vidMtlSetMaterialCrc(m3dOBJECT* object, uint64_t key);
// Parts that show the material `current` switch to `target` ("default" when
// empty) where they have it. An empty current name switches every part
// (vidMtlSetMaterialCrc of the target).
void vidMtlReplaceMaterial(const char* target, m3dOBJECT* object, const char* current);
// vidMtlSelectVariant of every part with a base layer, with the owning
// instance's property text (empty without an instance) as the prefix.
void vidMtlRestoreMaterials(m3dOBJECT* object);

// --- trees --------------------------------------------------------------------------------------

void vidMtlReleaseTree(m3dOBJECT* root);
void vidMtlApplyParamsTree(m3dOBJECT* root, const dsSTRING& paramText);
// vidMtlSetMaterialCrc with the CRC-32 of the name (high word 0).
void vidMtlSetMaterialTree(m3dOBJECT* root, const char* materialName);
void vidMtlReplaceMaterialTree(m3dOBJECT* root, const char* current, const char* target);
void vidMtlRestoreTree(m3dOBJECT* root);

// The material set of a new instance: vidMtlApplyParamsTree over the
// instance's objects with the parameter text. objSCENE::CreateInstance calls
// it for instances created with parameters. Null does nothing.
void vidApplyMaterialSet(objINSTANCE* instance, const dsSTRING& paramText);

// --- script switching ---------------------------------------------------------------------------

// "SetMaterial": the material of the object and everything below it becomes
// the named one, or, for an empty name, what the material texts select;
// then the objects' records are marked for a rebuild (state flag 0x100
// cleared). Null does nothing.
void vidMtlScriptSetMaterial(m3dOBJECT* object, const char* materialName);
// "ChangeMaterial": parts showing current switch to target; an empty target
// restores what the material texts select. Then as vidMtlScriptSetMaterial.
void vidMtlScriptChangeMaterial(m3dOBJECT* object, const char* current, const char* target);

// --- texture reload -----------------------------------------------------------------------------

// After the developer texture tool reloaded a texture: forgets the cached
// variants and the texture's resolved material, then sets up again, for that
// texture only, the scene's static root tree (and lets the render driver,
// when given, prepare it again), the tree of every template in use and of
// every instance (with the material blocks of its property text as prefix).
// Nothing for a null texture; only the variant cache and the material are
// forgotten when there is no scene.
void vidMtlReloadTexture(txmTEXTURE* texture, rendDRIVER* driver);
