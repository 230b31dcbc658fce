// Grass batches and the instance stream.
//
// A batch is one grass mesh drawn once per instance from a stream of packed
// 16-byte records, with one set of drawing parameters and one rectangle.
// The generator (grs_generate.h) hands each group's instances to
// grsBatchGroup, which cuts them into cells of at most the mesh's limit L
// (grsBatchLimit) and makes a batch per cell; after all areas
// grsSplitByDomain moves the instances that lie in visibility domains into
// batches of their own domain and packs every batch (grsPackBatch).
//
// A packed position is quantised in the batch's quantisation box: the box
// of the rectangle and heights widened to whole units (quantMin, quantMax),
// each axis's range mapped linearly onto -32768..32767.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"

class fioFILE;
class m3dOBJECT;
struct vidPASS_GRASS_PARAMS;
struct grsGEN_CONTEXT;
struct grsGROUP;
struct grsMESH;
struct grsPLACEMENT;

// Batch flags.
inline constexpr uint8_t grsBATCH_FADED = 0x01;   // beyond the fade end (run time)
inline constexpr uint8_t grsBATCH_WIND = 0x04;
inline constexpr uint8_t grsBATCH_VOLUME = 0x08;
inline constexpr uint8_t grsBATCH_DOUBLE_SIDED = 0x10;
inline constexpr uint8_t grsBATCH_SSAO = 0x20;
inline constexpr uint8_t grsBATCH_SHADOWS = 0x40;

// Bit 7 of a packed instance's state: visible.
inline constexpr uint8_t grsSTATE_VISIBLE = 0x80;

// The most instances, faces and vertices one batch draws.
inline constexpr int32_t grsBATCH_MAX_INSTANCES = 1024;
inline constexpr int32_t grsBATCH_MAX_FACES = 8192;
inline constexpr int32_t grsBATCH_MAX_VERTICES = 65536;
// Horizontal extent at which a domain batch is split.
inline constexpr float grsDOMAIN_BATCH_EXTENT = 50.0f;

// One grass instance while it is generated.
struct grsINSTANCE {
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};   // light colour at the point
    m3dV position{0.0f, 0.0f, 0.0f};
    float random = 0.0f;    // [0, 1)
    float tilt = 0.0f;      // radians from vertical
    float azimuth = 0.0f;   // radians, [0, 2 pi)
    float scale = 1.0f;     // at least 0.01
    uint8_t hidden = 0;
    float shade = 0.0f;   // second light value at the point
    int16_t cell = 0;     // batching's working cell
    const grsPLACEMENT* placement = nullptr;
};

// One instance as its vertex stream holds it (16 bytes).
struct grsPACKED_INSTANCE {
    int16_t position[3] = {};   // in the batch's quantisation box
    uint16_t seed = 0;          // 0..32767, from the other fields (grsInstanceSeed); not stored
    uint8_t tilt = 0;           // radians x 40.58451
    uint8_t azimuth = 0;
    uint8_t scale = 0;     // scale x 25.5
    uint8_t state = 0;     // grsSTATE_VISIBLE, shade x 127 in bits 0-6
    uint32_t colour = 0;   // ARGB, alpha in the top byte
};
static_assert(sizeof(grsPACKED_INSTANCE) == 16, "grass instances are vertex records");

// A batch's place in the grass entity's active list (indices into the
// batch list; -1 for none).
struct grsLINK {
    int32_t prev = -1;
    int32_t next = -1;
    bool linked = false;
};

struct grsBATCH {
    uint8_t flags = 0;
    uint8_t type = 0;       // the mesh's index in the level mesh list
    float origin[2] = {};   // x, z of the rectangle's first corner
    float edgeA[2] = {};
    float edgeB[2] = {};
    float minY = 0.0f;
    float maxY = 0.0f;   // the highest instance + 2
    float fadeStart = 30.0f;
    float fadeEnd = 45.0f;
    float lodMul = 0.0f;
    float lodAdd = 1.0f;
    float lodPow = 1.0f;
    // Wind: scale, scaleVertical, speed, falloffStart, falloffEnd.
    float anim[5] = {};
    float droScale = 0.0f;
    uint32_t domainMask[8] = {};   // bit j: an instance lies in visibility domain j
    int16_t quantMin[3] = {};
    int16_t quantMax[3] = {};
    int32_t source = -1;   // scene index of the area object
    float fade = -1.0f;
    float sphere[4] = {};
    float distance = 2000000.0f;
    grsLINK link;
    // The instance stream: the render object's instances once built.
    dsVECTOR<grsPACKED_INSTANCE> packed;
    m3dOBJECT* renderObject = nullptr;                   // owned by the grass entity
    const vidPASS_GRASS_PARAMS* renderState = nullptr;   // a shared entry (grsFindRenderState)
    dsVECTOR<grsINSTANCE> instances;                     // generation only
    uint16_t count = 0;
    int32_t streamOffset = -1;          // of the records in the stored block; -1 none
    m3dBOX box{{0, 0, 0}, {0, 0, 0}};   // the domain split's box of the instances

    // The box of the rectangle between minY and maxY, and the quantisation
    // box from it.
    void UpdateQuantBox();
    // The position quantised in the quantisation box, and back.
    void Quantise(const m3dV& p, int16_t out[3]) const;
    m3dV Dequantise(const int16_t q[3]) const;
};

// A working cell of the instance-limit split.
struct grsCELL {
    int32_t count = 0;
    int32_t faces = 0;
    m3dBOX box{{0, 0, 0}, {0, 0, 0}};
    int32_t number = 0;
};

using grsBATCH_LIST = dsVECTOR<grsBATCH>;

// min(65536 / vertices, 8192 / faces, 1024) of the mesh's object; 1024
// for a mesh without one.
int32_t grsBatchLimit(const grsMESH* mesh);
// Cuts the context's working instances (the group's) into cells of at
// most the limit, the longest side of the area frame halved each time, and
// appends a batch per cell with the placements' parameters.
void grsBatchGroup(grsGEN_CONTEXT& context, const grsGROUP& group, grsBATCH_LIST& batches);
// Moves every instance inside a visibility domain with "isIncludeAnim"
// (the smallest; the earlier of equal ones) into that domain's batches,
// splits those at the limit or an extent of 50, sets the domain masks and
// packs every batch.
void grsSplitByDomain(grsBATCH_LIST& batches);
// The rectangle, box and packed stream from the working instances, which
// are released.
void grsPackBatch(grsBATCH& batch);
// Packs one instance's colour (r, g, b, a in 0..1 scaled by the light-map
// rule) as ARGB.
uint32_t grsPackColour(const float colour[4], float lightMapScale);

// A packed instance's seed (0..32767): a hash of its stored fields, so
// that an instance generated and the same instance read back from a stored
// block (in whatever order its batches stream in) get the same seed.
uint16_t grsInstanceSeed(const grsPACKED_INSTANCE& instance);

// The grass's own random generator: placement draws from it, never from
// the shared one, so that a level's grass is the same whatever drew from the shared
// generator before it (start-up, effects, how many loop turns the load
// took). grsSeedRand starts its sequence anew: each generation run does.
// Main thread.
m3dRAND& grsRand();
void grsSeedRand();
