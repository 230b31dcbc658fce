// The options of the object record (vidPASS_OBJ) that its text form and
// the material sections write as names ("coordSpace", "skinType",
// "billboard") and the record holds as small numbers, and the one name
// match of every enumeration of the render passes' records: each name is
// compared case-insensitively with its table in order; the first match
// wins and a name that matches none (or a null name) gives 0.
#pragma once

#include <cstdint>

// "local", "world", "screen", "proj".
enum vidOBJ_COORD_SPACE : uint8_t {
    vidOBJ_COORD_LOCAL = 0,
    vidOBJ_COORD_WORLD = 1,
    vidOBJ_COORD_SCREEN = 2,
    vidOBJ_COORD_PROJ = 3,
};

// "none", "dual_quat", "compound".
enum vidOBJ_SKIN_TYPE : uint8_t {
    vidOBJ_SKIN_NONE = 0,
    vidOBJ_SKIN_DUAL_QUAT = 1,
    vidOBJ_SKIN_COMPOUND = 2,
};

// "none", "simple", "axis_y".
enum vidOBJ_BILLBOARD : uint8_t {
    vidOBJ_BILLBOARD_NONE = 0,
    vidOBJ_BILLBOARD_SIMPLE = 1,
    vidOBJ_BILLBOARD_AXIS_Y = 2,
};

inline constexpr int32_t vidOBJ_COORD_SPACE_COUNT = 4;
inline constexpr int32_t vidOBJ_SKIN_TYPE_COUNT = 3;
inline constexpr int32_t vidOBJ_BILLBOARD_COUNT = 3;
// The names in value order.
extern const char* const vidOBJ_COORD_SPACE_NAMES[vidOBJ_COORD_SPACE_COUNT];
extern const char* const vidOBJ_SKIN_TYPE_NAMES[vidOBJ_SKIN_TYPE_COUNT];
extern const char* const vidOBJ_BILLBOARD_NAMES[vidOBJ_BILLBOARD_COUNT];

// The position of the first of `count` names equal to `name` without regard
// to case; 0 when none is (or for a null name or list).
uint8_t vidPassNameIndex(const char* const* names, int32_t count, const char* name);

vidOBJ_COORD_SPACE vidObjCoordSpaceFromName(const char* name);
vidOBJ_SKIN_TYPE vidObjSkinTypeFromName(const char* name);
vidOBJ_BILLBOARD vidObjBillboardFromName(const char* name);
