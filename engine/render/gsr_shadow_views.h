// The light views of the shadow lights: the views a light's maps are drawn
// from, prepared each frame and queued with the render driver (its list of
// render views), so that the scene's casters are gathered for each.
//
// A directional light gets one orthographic view per split of the camera's
// view (the splits of gsSmSplitDistances, all seen from one eye behind the
// camera) and the large static sun view over the static casters; a point
// light distance bands near the camera and one view per cube face that the
// camera can see; a spot light one perspective view along its cone. Every
// view carries its light's map size class, the view flags the render
// driver reads (0x4 auxiliary, 0x2000 keep frustum, 0x400 the light has a
// static record, 0x4000 far casters), the casters' level-of-detail scale,
// the constant 1.53e-5 and its filter factor.
//
// The prepare side's bank is written while the frame is prepared only.
#pragma once

#include <cstdint>

#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/render/gsr_shadow_light.h"

struct rendVIEW_LIST;

constexpr int32_t gsSM_VIEW_BANK = 50;

// View flags.
constexpr uint32_t gsSM_VIEW_SPLIT = 0x2004;
constexpr uint32_t gsSM_VIEW_STATIC_RECORD = 0x0400;
constexpr uint32_t gsSM_VIEW_FAR_CASTERS = 0x4000;
constexpr uint32_t gsSM_VIEW_SUN = 0xa804;
constexpr uint32_t gsSM_VIEW_SUN_STATIC = 0xac04;
constexpr float gsSM_VIEW_CONSTANT = 1.53e-5f;
constexpr float gsSM_SUN_RANGE = 2000000.0f;

// What the part of a light a view covers.
enum : int32_t {
    gsSM_PART_SPLIT = 0,
    gsSM_PART_SUN = 1,
    gsSM_PART_BAND = 2,
    gsSM_PART_FACE = 3,
    gsSM_PART_CONE = 4,
};

struct gsSM_VIEW {
    m3dCAMERA camera;   // at the view's eye, looking along it
    int32_t part = gsSM_PART_SPLIT;
    int32_t partIndex = 0;   // split, band or face number
    bool orthographic = false;
    // Orthographic views: the window's centre offset along the camera's x
    // and y axes and its half extents; near and far along its view.
    float centre[2] = {};
    float halfExtent[2] = {};
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    uint32_t flags = 0;
    int32_t sizeClass = 0;
    float lodScale = 1.0f;
    float constant = gsSM_VIEW_CONSTANT;
    float filterFactor = 1.7f;
    float depthOffset = 0.0f;
    float limits[2] = {};
};

// The views of one frame side and where they were queued.
struct gsSM_VIEW_BANK_SIDE {
    int32_t count = 0;
    gsSM_VIEW views[gsSM_VIEW_BANK];
};

// What the preparation of one light reads.
struct gsSM_VIEW_INPUT {
    const m3dCAMERA* camera = nullptr;   // the view's camera; null: the position only
    m3dV position = {0.0f, 0.0f, 0.0f};
    float nearDistance = 0.1f;
    float farDistance = 1000.0f;
    int32_t sizeClass = 0;
    bool softFilter = false;
    bool twoViews = false;   // the texture manager's two-view mode: the lod scale halved
    bool final = false;
    const m3dBOX* staticBounds = nullptr;   // null: no static casters
};

// The depth-bias kind a light view's slot carries (the slot's first byte
// of its last pair): 1 for an orthographic view, 2 for a perspective one,
// whose depth spreads unevenly over its range and takes the larger bias.
uint8_t gsSmBiasKind(const gsSM_VIEW& view);

// Queues views into the bank and, when given, the render driver's list
// (with the view's bias kind); the answer is the view's byte (its place in
// the list, or in the bank without a list), 0xFF when neither has room.
class gsSM_VIEW_QUEUE {
public:
    gsSM_VIEW_QUEUE(gsSM_VIEW_BANK_SIDE& bank, rendVIEW_LIST* list) : m_bank(bank), m_list(list) {}
    uint8_t Queue(const gsSM_VIEW& view);

private:
    gsSM_VIEW_BANK_SIDE& m_bank;
    rendVIEW_LIST* m_list;
};

// The distance bands of a point light: their count (its split count, at
// most 2; for -1 one, two beyond a radius of 25, while the size class is
// below 3 and the radius above 20; else none) and their two ends by its
// bounding radius: (5, 12), above 40 (6, 15), above 80 (7, 21), above 150
// (8, 30). Band 0 runs from the camera's near distance to d0, band 1 on to d1.
int32_t gsSmPointBandCount(const gsSM_LIGHT& light, int32_t sizeClass);
void gsSmPointBands(float radius, float& d0, float& d1);

// The flags of a split, band, face or cone view: 0x2004, 0x400 with a
// static record; far casters (0x4000) when forced, and besides for splits
// and cones when the view reaches past 9 or the size class is 3 or more,
// for faces when the size class is 3 or more.
uint32_t gsSmViewFlags(const gsSM_LIGHT& light, int32_t part, float viewFar, int32_t sizeClass);

// The eye distance of a directional light: its split distance, or without
// one the largest reach of the camera frustum's corners along the light's
// direction, at least 300.
float gsSmEyeDistance(const gsSM_LIGHT& light, const gsSM_VIEW_INPUT& input);

// The static sun view of a directional light over the static casters'
// bounds: an orthographic view along the light around the bounds' sphere,
// from an eye just outside it; flags 0xa804 (0xac04 with a static record),
// the light's own level-of-detail scale, both limits 2,000,000.
void gsSmSunView(const gsSM_LIGHT& light, const m3dBOX& bounds, gsSM_VIEW& out);

// The views of one light into its eight view bytes (7 the static sun view
// of a directional light; a point light, which has none, takes its sixth
// cube face there after two bands). sunValid and sunDirection: the static
// sun view is queued again only when not valid or when the direction moved
// by more than 1e-6 on an axis; with final the two are updated.
void gsSmPrepareDirectional(const gsSM_LIGHT& light, const gsSM_VIEW_INPUT& input, gsSM_VIEW_QUEUE& queue,
                            uint8_t (&bytes)[8], bool& sunValid, m3dV& sunDirection);
void gsSmPreparePoint(const gsSM_LIGHT& light, const gsSM_VIEW_INPUT& input, gsSM_VIEW_QUEUE& queue,
                      uint8_t (&bytes)[8]);
void gsSmPrepareSpot(const gsSM_LIGHT& light, const gsSM_VIEW_INPUT& input, gsSM_VIEW_QUEUE& queue,
                     uint8_t (&bytes)[8]);
