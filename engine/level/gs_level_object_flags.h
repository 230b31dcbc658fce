// The flags of a loaded template's objects: the named property blocks of
// the root object's property text, turned into bits of the objects' flag
// words (the collision words flags64[0] and flags64[1], the kind flags
// `flags`, the hide word `hideFlags`, the render word `stateFlags`) for the
// collision, AI, cover, lighting and render code that tests them.
//
// Each block applies to the root alone or to the root and all its
// descendants (the tree). Bits are only ever added, except the
// animated-object bit of "export_force_animobj", so a template prepared
// twice keeps its flags.
//
// Main thread only.
#pragma once

#include <cstdint>

class m3dOBJECT;
class objTEMPLATE;

// Template flags of a prepared template.
inline constexpr uint32_t gsTPL_FLAGS_APPLIED = 0x1;           // the property blocks were applied
inline constexpr uint32_t gsTPL_CONTAINS_DOMAINS = 0x800000;   // an object with geometry has a "domain" block

// The property blocks of root's own text applied to root or its tree. A
// root without property text gets collision word 1 |= 0x4000FBF and
// collision word 2 |= 0xC0 and nothing else. "sorting_z_bias" {"value"}
// sets the root geometry's sort bias byte (its low 8 bits; nothing without
// geometry or key). Null does nothing.
void gsApplyObjectPropertyBlocks(m3dOBJECT* root);

// Prepares a loaded template for the level: the collision blocks of each
// object below the root (m3dOBJECT::ApplyCollisionBlocks: every type for
// an object without text), the property blocks of its root, the texture
// animations of each object's text (gs_level_object_prep.h, counted by the
// level object; none twice on one object), then gsTPL_FLAGS_APPLIED, and gsTPL_CONTAINS_DOMAINS when one of
// its objects with geometry carries a "domain" block of its own. False for
// a null template.
bool gsLevelApplyObjectFlags(objTEMPLATE* tpl);
