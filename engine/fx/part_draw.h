// The particle drawing: the batch builder that turns the listed records of
// a view (part_draw_lists.h) into particle vertices (four a particle,
// part_draw_vertex.h) in the render driver's scratch vertex buffer and
// draws them through the particle pass, whose vertex shader builds the
// camera-facing quads from each group's emitter constants.
//
// A build first gathers the live particles of every listed record that is
// drawn (not suppressed, its description visible, textured and of a size,
// its box not outside the camera's frustum and, with isUsePVS, in or at a
// visibility domain a camera sees):
// at most partDRAW_MAX_ENTRIES entries, the records gathered last losing
// theirs; particles past their life and, unless the description sets
// isNoOrientToCam, behind the eye are left out. Each entry is keyed by its
// depth, depth x 0.8 + zOffset + view depth + 512 and never negative, so
// that keys compare as their bit patterns read as integers. Except in the
// alpha-kill mode (drawn in gathering order) the records are ordered by
// their largest key and then the entries by key, from the farthest; each
// sort is skipped when its input is already in order.
//
// The quads then go out in groups of at most partBATCH_EMITTERS records
// (a further record opens a new group and a new draw), one draw for each
// change of texture, palette, alpha clip or additive blend within a
// group; before each draw the group's emitter constants are set from
// vertex register partEMITTER_REGISTER, and the draw's indices are the
// shared quad table's.
//
// A batch record gathers the draw of one DrawView: the slots of the
// records drawn and the draws of quads, each {texture, kind, first vertex,
// vertices, first triangle, triangles}. A record that reaches its limits
// (draws or slots), or a scratch buffer that fills, is drawn and emptied
// and the build goes on. A scratch vertex buffer that cannot hold one
// particle draws nothing in that call.
//
// Render thread, after the particle update of the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fx/part_draw_vertex.h"

class m3dCAMERA;
class partEMITTER;
struct partPARTICLE;
struct partSCENE_LIGHTS;
class txmTEXTURE;
class vidREND_DRIVER;

inline constexpr int32_t partDRAW_MAX_ENTRIES = 2000;
inline constexpr int32_t partBATCH_EMITTERS = partBATCH_SLOTS;
static_assert(partDRAW_MAX_ENTRIES <= partQUAD_TABLE_QUADS);

struct partBATCH {
    txmTEXTURE* texture = nullptr;
    txmTEXTURE* palette = nullptr;
    uint8_t renderKind = 0;
    uint8_t alphaClip = 0;
    // Added over the scene (blends "add" and "add_no_a").
    uint8_t additive = 0;
    // The group of records the draw belongs to (counted from 0 in a build).
    int32_t group = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstTriangle = 0;
    int32_t triangleCount = 0;
};

struct partBATCH_RECORD {
    // The view and mode it was last filled for; -1 while empty.
    int32_t indexWords[2] = {-1, -1};
    // The table slots of the records drawn.
    std::vector<int32_t> indices;
    std::vector<partBATCH> batches;

    // Index words -1, both lists emptied (their storage kept).
    void Reset();
    // As Reset, the storage freed.
    void Free();
};

// What one build draws with: the driver (null: nothing is drawn), the
// camera the quads face (null: the world's x and y axes), the view, the
// mode (the render kind of the records drawn: partRENDER_COMMON,
// partRENDER_DISTORTION, drawn as offsets into the view's distortion map,
// or partRENDER_ALPHA_KILL) and the
// scene depth the soft particles read (may be null).
struct partDRAW_PASS {
    vidREND_DRIVER* driver = nullptr;
    const m3dCAMERA* camera = nullptr;
    int32_t view = 0;
    int32_t mode = 0;
    txmTEXTURE* depth = nullptr;
    // The view's scene luminance for "adaptiveIntensity" (0: unknown, the
    // intensity unchanged).
    float sceneLuminance = 0.0f;
    // The view's lights the emitters' light registers come from
    // (part_light_vis_scene.h; null: no light).
    const partSCENE_LIGHTS* lights = nullptr;
};

// Gathers, orders and draws the particles of every record listed for
// (view, mode) whose drawing is not suppressed (above), each record's
// light visibility for the view resolved first (part_light_vis.h), holding at most
// maxBatches draws and maxIndices slots in the record between two flushes
// (each at least 1). Adds the particles drawn to the table's drawn count of
// the view and to the frame's figures, and returns them.
int32_t partBuildBatches(const partDRAW_PASS& pass, partBATCH_RECORD& record, int32_t maxBatches, int32_t maxIndices);

// What the builds drew: records, particles, groups of records and draws.
struct partDRAW_STATS {
    int32_t emitters = 0;
    int32_t particles = 0;
    int32_t groups = 0;
    int32_t draws = 0;
};
// The figures of the last build and of the frame so far (every build adds
// to it); partEndDrawFrame keeps the frame's as the last frame's and
// starts a new one.
const partDRAW_STATS& partGetLastBuildStats();
const partDRAW_STATS& partGetFrameDrawStats();
const partDRAW_STATS& partGetLastFrameDrawStats();
void partEndDrawFrame();

// The sort key of a particle at view depth z of a description's depth and
// zOffset: depth x 0.8 + zOffset + z + 512, 0 when negative (or not a
// number).
float partDrawKey(float depth, float zOffset, float z);

// The colour and the half extent a live particle is drawn with (age 0 to
// 1): the description's alpha (its value, or its curve over the age) and
// the near fade on the particle's colour, the colour curve when the
// description has one; the size (its curve over the age, scaled by the
// particle's own with "isUseSizeScale") times the record's scale and size
// degradation.
uint32_t partDrawColour(const partEMITTER& record, const partPARTICLE& particle);
float partDrawExtent(const partEMITTER& record, const partPARTICLE& particle);
