// Rain curtains: textured upright quads on the edges of the curtain grid's
// cells nearest the camera, their texture scrolling down, fading out with
// distance and leaning in over the camera so that the rain closes above
// it (upright where a neighbour cell on the camera's side stands more than
// 2 m higher: a roof edge or a wall).
//
// wfxBuildCurtains fills caller-owned vertex and index memory (the render
// driver's scratch buffers in the game): the window of cells within the
// outer radius ("outerRadius", halved in the distortion pass) around the
// camera's cell, clamped to the grid; a breadth-first flood from the
// camera's cell gives curtains to at most wfxCURTAIN_MAX_CELLS cells that
// lie within the radius and whose box the view volume does not reject; at
// most two quads a cell, sorted back to front. Nothing is built when the
// memory cannot hold 4 vertices and 2 triangles for every window cell.
//
// The vertex (52 bytes) follows the element order of the draw's vertex
// format: position, normal, tangent with 1.0, colour (the fade in all four
// bytes), u, v.
//
// Any thread: it reads the grid, which only the level start and end change.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/m3d/m3d_vector.h"

class m3dCAMERA;
class wfxRAIN_GRID;
class wfxRAIN_PARAMS;

inline constexpr int32_t wfxCURTAIN_MAX_CELLS = 30;

struct wfxCURTAIN_VERTEX {
    float position[3];
    float normal[3];
    float tangent[4];
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(wfxCURTAIN_VERTEX) == 52);

struct wfxCURTAIN_INPUT {
    const wfxRAIN_GRID* grid = nullptr;
    const wfxRAIN_PARAMS* params = nullptr;
    m3dV camera{0.0f, 0.0f, 0.0f};
    // The view volume the cells are tested against (its frustum built);
    // null: every cell is seen.
    const m3dCAMERA* view = nullptr;
    bool distortion = false;
    float scroll = 0.0f;   // render time x "speed"
};

// Reused from draw to draw, so that a frame allocates nothing once it grew.
struct wfxCURTAIN_WORK {
    std::vector<uint8_t> marks;
    std::vector<int32_t> queue;
    std::vector<uint16_t> quads;
    std::vector<float> distances;
    std::vector<uint16_t> order;
};

struct wfxCURTAIN_OUTPUT {
    wfxCURTAIN_VERTEX* vertices = nullptr;
    int32_t vertexCapacity = 0;
    uint16_t* indices = nullptr;
    int32_t triangleCapacity = 0;
    // Filled by the build.
    int32_t quads = 0;
    int32_t cells = 0;   // cells that received curtains
    // The camera's cell and the window [i0, i1) x [k0, k1).
    int32_t ci = 0, ck = 0, i0 = 0, i1 = 0, k0 = 0, k1 = 0;
};

// Builds the curtains; the number of quads (4 vertices, 6 indices each).
int32_t wfxBuildCurtains(const wfxCURTAIN_INPUT& in, wfxCURTAIN_OUTPUT& out, wfxCURTAIN_WORK& work);
