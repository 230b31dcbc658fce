// The particle drawing: the batch builder that turns the listed records of
// a view (part_draw_lists.h) into camera-facing quads in the render
// driver's scratch buffers and draws them through the particle pass, one
// draw for each run of quads of one texture.
//
// A batch record gathers the draw of one DrawView: the slots of the
// records drawn and the batches of quads, each {texture, kind, first
// vertex, vertices, first triangle, triangles}. A record that reaches its
// limits (batches or slots), or scratch buffers that fill, is drawn and
// emptied and the build goes on: no particle is dropped for want of room.
//
// Render thread, after the particle update of the frame.
#pragma once

#include <cstdint>
#include <vector>

class m3dCAMERA;
class partEMITTER;
struct partPARTICLE;
class txmTEXTURE;
class vidREND_DRIVER;

// One corner of a particle's quad (24 bytes: position, ARGB colour,
// texture coordinates).
struct partVERTEX {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(partVERTEX) == 24);

struct partBATCH {
    txmTEXTURE* texture = nullptr;
    uint8_t renderKind = 0;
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
// mode (the render kind of the records drawn: partRENDER_COMMON or
// partRENDER_ALPHA_KILL; the distortion kind draws nothing yet) and the
// scene depth the soft particles read (may be null).
struct partDRAW_PASS {
    vidREND_DRIVER* driver = nullptr;
    const m3dCAMERA* camera = nullptr;
    int32_t view = 0;
    int32_t mode = 0;
    txmTEXTURE* depth = nullptr;
};

// Builds and draws the quads of every record listed for (view, mode) whose
// drawing is not suppressed, at most maxBatches batches and maxIndices
// slots in the record between two draws (each at least 1). Adds the
// particles drawn to the table's drawn count of the view and returns them.
int32_t partBuildBatches(const partDRAW_PASS& pass, partBATCH_RECORD& record, int32_t maxBatches, int32_t maxIndices);

// The colour and the half extent a live particle is drawn with (age 0 to
// 1): the description's alpha (its value, or its curve over the age) and
// the near fade on the particle's colour, the colour curve when the
// description has one; the size (its curve over the age, scaled by the
// particle's own with "isUseSizeScale") times the record's scale and size
// degradation.
uint32_t partDrawColour(const partEMITTER& record, const partPARTICLE& particle);
float partDrawExtent(const partEMITTER& record, const partPARTICLE& particle);
