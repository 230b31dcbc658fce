// The material classifier of skin palettes: what a geometry part's
// material asks of the bone palettes, found through the material system.
//
// The object library asks its classifier (objSetMaterialClassifier,
// engine/obj/obj_bone_palette.h) whether a part's material needs a reduced
// palette or a strict material; the answer comes from the passes of the
// material's variants, which the render side builds, so the classifier
// lives here and the shell's start-up installs it (objInstallMaterialNeeds).
#pragma once

#include "engine/obj/obj_bone_palette.h"

class m3dOBJECT;
struct m3dGEOM_PART;

// For the part's material builds the shader option list through the
// material library and sets needsA when a pass's render flags have 0x20,
// needsB when they have 0x10 (both false for a null object or part).
void objMaterialNeeds(const m3dOBJECT* object, const m3dGEOM_PART* part, bool& needsA, bool& needsB);
// objMaterialNeeds in the form of the object library's material classifier
// (reducedPalette = needsA, strictMaterial = needsB).
objMATERIAL_CLASS objMaterialNeedsClassifier(const m3dOBJECT* object, const m3dGEOM_PART* part);
// Installs objMaterialNeedsClassifier as the material classifier (the
// shell's start-up does it).
void objInstallMaterialNeeds();
