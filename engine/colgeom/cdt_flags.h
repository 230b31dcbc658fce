// The collision and visibility flag vocabulary: the named bits that level
// data switches on and off, as every collision query and its callers test
// them, and the collision groups with their names.
//
// Instance words (objINSTANCE): instFlags and instFlags2 hold the switches
// an instance's parameter section and property text set
// (objINSTANCE::ApplyPropertyFlags); groups holds its collision groups,
// which a filter's group mask selects. Object words (m3dOBJECT::flags64)
// hold the collision types an object answers, named by the "cdt_on_" and
// "cdt_off_" property blocks of the object.
//
// A group bit has at most one name; cdtGroupName and cdtGroupFromName map
// between them (names are case-sensitive and whole).
#pragma once

#include <cstdint>

// instFlags.
inline constexpr uint32_t cdtINST_COLLISION_OFF = 0x10;      // out of the instance grid, rejected by every filter
inline constexpr uint32_t cdtINST_EXCLUDE_CDT = 0x20;        // "isExcludeCDT": left out of instance collection
inline constexpr uint32_t cdtINST_SURFACE_SAMPLE = 0x40;     // surface sampling allowed
inline constexpr uint32_t cdtINST_EXCLUDE_PVS = 0x800;       // excluded from the visibility system
inline constexpr uint32_t cdtINST_EXCLUDE_MIRROR = 0x8000;   // excluded from mirrors

// instFlags2.
inline constexpr uint32_t cdtINST2_UPDATE_PVS = 0x20;               // "isUpdatePVS": visibility update mark
inline constexpr uint32_t cdtINST2_UPDATE_LSET = 0x40;              // "isUpdateLSET": its lighting sample stays live
inline constexpr uint32_t cdtINST2_PVS_ROOT_POS = 0x400;            // visibility takes the position, not the box centre
inline constexpr uint32_t cdtINST2_OFF_AI_MOVE = 0x2000;            // rejected by the AI movement filters
inline constexpr uint32_t cdtINST2_OFF_AI_LOOK = 0x4000;            // rejected by the AI sight filters
inline constexpr uint32_t cdtINST2_FENCE = 0x40000;                 // fence mark
inline constexpr uint32_t cdtINST2_AIM_ASSIST_IGNORE = 0x100000;    // ignored by aim-assist visibility
inline constexpr uint32_t cdtINST2_NAVLINK_THROUGH = 0x80000000u;   // AI navigation links pass through it

// Collision types (m3dOBJECT::flags64[0], and [1] for bits 32 and up).
inline constexpr uint32_t cdtTYPE_PLR_MOVE = 0x1;
inline constexpr uint32_t cdtTYPE_AI_MOVE = 0x2;
inline constexpr uint32_t cdtTYPE_PHYS_MOVE = 0x4;
inline constexpr uint32_t cdtTYPE_VHC_MOVE = 0x8;
inline constexpr uint32_t cdtTYPE_AI_LOOK = 0x10;   // also the low-resolution geometry mark
inline constexpr uint32_t cdtTYPE_WPN_BULLET = 0x20;
inline constexpr uint32_t cdtTYPE_LIGHT = 0x80;
inline constexpr uint32_t cdtTYPE_SCORCH = 0x100;
inline constexpr uint32_t cdtTYPE_RAIN = 0x200;   // read only for objects of the level
inline constexpr uint32_t cdtTYPE_AI_FLY = 0x400;
inline constexpr uint32_t cdtTYPE_WPN_SFX = 0x800;
inline constexpr uint32_t cdtTYPE_CAMERA = 0x04000000;
inline constexpr uint32_t cdtTYPE_HIGH_TEAM1_MOVE = 0x40;   // bit 38: in the high word
inline constexpr uint32_t cdtTYPE_HIGH_TEAM2_MOVE = 0x80;   // bit 39: in the high word
// Every collision type, low and high word.
inline constexpr uint32_t cdtTYPE_ALL_LOW = 0x04000FBF;
inline constexpr uint32_t cdtTYPE_ALL_HIGH = 0x000000C0;

// Collision groups (objINSTANCE groups).
inline constexpr uint32_t cdtGROUP_DEFAULT = 0x1;   // every collidable instance; no name
inline constexpr uint32_t cdtGROUP_PHYS_REGULAR = 0x4;
inline constexpr uint32_t cdtGROUP_PHYS_DEBRIS = 0x8;
inline constexpr uint32_t cdtGROUP_BIPED_CHAR = 0x80;
inline constexpr uint32_t cdtGROUP_MESH_CHAR = 0x100;
inline constexpr uint32_t cdtGROUP_CHAR_ITEM = 0x800;
inline constexpr uint32_t cdtGROUP_WEAPON = 0x2000;
inline constexpr uint32_t cdtGROUP_BIPED_CHAR_DEAD = 0x4000;
inline constexpr uint32_t cdtGROUP_PRIMITIVES = 0x8000;   // instances with a collision primitive list; no name
inline constexpr uint32_t cdtGROUP_PHYS_PROPS = 0x10000;

// The name of one group bit; "" for an unnamed bit and for any value that
// is not a single named bit (combinations included). Never null.
const char* cdtGroupName(uint32_t group);
// The first bit, from bit 0 up to bit 31, whose name equals text: so "" (an
// unnamed bit's name) gives 1. 0 when none matches, and for null.
uint32_t cdtGroupFromName(const char* text);
