// The object render pass's material options that material sections write
// as names ("coordSpace", "skinType" and "billboard" under the object
// pass's keys) and the pass holds as small numbers. Each name is compared
// case-insensitively with its table in order; the first match wins and a
// name that matches none (or a null name) gives 0.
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

vidOBJ_COORD_SPACE vidObjCoordSpaceFromName(const char* name);
vidOBJ_SKIN_TYPE vidObjSkinTypeFromName(const char* name);
vidOBJ_BILLBOARD vidObjBillboardFromName(const char* name);
