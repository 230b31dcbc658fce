// Render lights made from light descriptions (env_light_desc.h): the light
// of an effect asks for one with its description, a name (by which the light
// zones switch it, env_light_zones.h), the instance it belongs to and the
// nodes it follows.
//
// Main thread only.
#pragma once

#include "engine/env/env_light_desc.h"

class gsLIGHT_MANAGER;
class m3dOBJECT;
class objINSTANCE;
class objLIGHT;

// The nodes a render light follows; each may be null.
struct gsLIGHT_SOURCES {
    m3dOBJECT* position = nullptr;      // the light sits here, moved by "positionOffset"
    m3dOBJECT* orientation = nullptr;   // the light's axes
    m3dOBJECT* multiplier = nullptr;    // drives a linear colour-multiplier controller
};

// A new light in the scene light manager's table (objLIGHT_MNG), with one
// reference for the caller; null without a scene light manager.
//
// The light casts a shadow map when "enableSM" is set; its colour is the
// colour curve's (a curve of one key a constant, of more keys a controller
// over the animation time), else (1, 1, 1, 1); its radius, colour and
// multiplier controllers follow the description; it follows the sources
// (the owner's root node for a missing position or orientation source),
// lights its owner with "litOwner", keeps the shadow texture, the fades,
// the minimum radius and the degradation distances (a negative distance
// keeps the light's own), a spot light's angle and its inner-angle factor
// held to [0, 0.999999], and the logic type's priority and shadow-light
// limit (0 and 4 for a type the manager does not hold, or without a
// manager). It is made switched off in both views, with flag 0x8 (a
// controller that stops switches it off).
objLIGHT* gsCreateRenderLight(const gsLIGHT_MANAGER* manager, const char* name, objINSTANCE* owner,
                              const gsLIGHT_SOURCES& sources, const gsLIGHT_DESC& desc);
