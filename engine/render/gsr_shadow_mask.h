// The shadow-mask stage of the shadow-map system: per view, each shadow
// light's maps drawn from its light views into the shared depth target of
// the view's size class, and after each map the light's shadow term drawn
// over the screen into the light's channel of the view's mask (slots 0-3:
// red, green, blue, alpha) through the mask pass ("sm_mask").
//
// The mask holds the shadow amount, 0 unshadowed (its clear value) to 1
// fully shadowed. A directional light draws its static sun map's term
// first (while one was drawn since the targets were made), then its
// splits from the farthest to the nearest, so that the nearer, finer map
// wins where both hold a pixel; point and spot lights draw their bands or
// cone views, each skipped when its volume lies wholly outside the
// camera's view, and a point light's faces (so skipped too) into the tiles
// of one cube map that gives a single term after the bands'
// (gsr_shadow_cube.h), all faces drawn within one binding of the map.
//
// Choices where the rules leave a value open:
// - the render driver's shadow-caster mode is mode 2 (the depth pre-pass
//   is 1, the distortion map 3);
// - the apply operation's integer that also turns the simple filter on (at
//   3 or more) is the view's size class, the mask pass's shadow quality
//   level (levels 0-4 take maps of 1024, 720, 512, 384 and 256 texels),
//   0 for the static sun view: every view of one light takes one filter;
// - the mask pass's depth terms are the view's depth offset and its bias
//   constant (1.53e-5); the filter size is the view's filter factor;
// - the scene depth at sampler 3 is what the driver samples: the view
//   depth where it samples depth as a float (vidSTATE_Z_SAMPLE_FLOAT, 0
//   where nothing was drawn), else the device's post-projection depth (0
//   to 1);
// - the caster bytes: the light's needs-dynamic-map byte decides whether a
//   map takes the rigid casters the frame pushed into its view (stages 20
//   and 24), its valid byte the deformed ones (stage 32); the casters of
//   the light's static record are drawn into each of its maps whatever the
//   bytes (they stand for the level's static geometry);
// - the depth bias of a map with the bias switch on: the slot's bias kind 1
//   or 2 gives the bias level -1 or -2 on every draw of the map, in the
//   geometry's own bias units (depth -5e-7 and slope -1 per level), which
//   moves casters away from the light;
// - the mode value the effect system's drawing gets is the view's part
//   index (split, band or face number).
//
// Render job, under the video lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/render/gsr_shadow_targets.h"
#include "engine/render/gsr_shadow_views.h"

class m3dOBJECT;
class vidDRIVER;
class vidDRIVER_INTERFACE;
class vidREND_DRIVER;

// The render driver's mode while shadow casters are drawn.
constexpr int32_t gsSM_MODE_SHADOW_CASTER = 2;

// The global depth-bias switch of the maps (on from the start).
void gsSmSetDepthBiasSwitch(bool on);
bool gsSmDepthBiasSwitch();
// The pass's bias level of a slot's bias kind: -1 for kind 1, -2 for kind
// 2, 0 (none) for any other kind or with the switch off.
int32_t gsSmBiasLevel(uint8_t biasKind, bool biasSwitch);

// The effect system's drawing into a map, called by each map after its
// casters with the map's targets bound in the shadow-caster mode: the mode
// value, the light view and the map's edge in texels. Null (the start):
// no effect draws into the maps.
using gsSM_EFFECT_DRAW = void (*)(int32_t mode, const gsSM_VIEW& view, int32_t mapSize);
void gsSmSetEffectDraw(gsSM_EFFECT_DRAW draw);

// The particle light queries of a shadow light's map, called by each map
// of a light that Render draws (not the static sun map) after its casters
// and the effect drawing, with the map bound and the light view's camera
// set: the camera and the light's slot (the light manager's shadow-list
// order, as the particles select their lights), the light view's
// view-projection, the unit direction across the view (the view camera's
// x axis, along which the map's width is measured) and the map's edge in
// texels. Null (the start): no queries.
struct gsSM_LIGHT_QUERY_VIEW {
    int32_t camera = 0;
    int32_t light = 0;
    m3dMATR viewProjection;
    m3dV across = {1.0f, 0.0f, 0.0f};
    int32_t mapSize = 0;
};
using gsSM_LIGHT_QUERIES = void (*)(vidREND_DRIVER& renderDriver, const gsSM_LIGHT_QUERY_VIEW& view);
void gsSmSetLightQueries(gsSM_LIGHT_QUERIES queries);

// The mask pass's constant block: 17 registers, four floats each.
struct gsSM_MASK_BLOCK {
    float r[17][4] = {};
};

// The view and projection of a light view: its camera's view; an
// orthographic window (centre and half extents along the camera's axes,
// near to far) or the camera's perspective, depth 0 to 1.
void gsSmLightViewMatrices(const gsSM_VIEW& view, m3dMATR& viewMatrix, m3dMATR& projection);

// How the mask's pixels map to the camera's picture: the camera's
// projection where the depth read is the view depth (null: the device
// depth), and the mask's size. The device puts the scene's pixel centres
// half a pixel up and left of the screen quad's texture coordinates (its
// vertex at -1 on the first pixel's centre), which the pixel transform
// takes back; a size of 0 takes nothing back. The mask's own terms hand
// the pixel stage the same positions, each pixel's texel centre (their
// polygon's texture coordinates and their shell's screen positions half a
// texel in from the pixel's position on the clip grid), so that the
// point-sampled scene depth gives each pixel its own texel.
struct gsSM_MASK_SCREEN {
    const m3dMATR* viewDepthProjection = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// The block of one light view seen from a camera (its view-projection):
// registers 4-7 take a pixel (screen u, v with v down, device depth, 1)
// to world space, 8-11 a world point to the light view's map (u, v with v
// down, depth), each as the columns of the matrix (rows to dot with);
// register 12 {2 f, -f, depth offset, bias} with f = filter factor / map
// size. Where the depth read is the view depth d, registers 4-7 take
// (u d, v d, d, 1) to world space instead: that is linear for a
// perspective projection, so a projection whose fourth column is not
// (0, 0, w, 0) with w > 0 gives no block. False when the camera's
// view-projection has no inverse.
bool gsSmMaskBlock(const m3dMATR& cameraViewProjection, const gsSM_VIEW& view, int32_t mapSize, gsSM_MASK_BLOCK& out,
                   const gsSM_MASK_SCREEN& screen = {});
// The blend of a split into the next one: registers 0-3 the next split's
// light transform, 13 the camera position, 14 its view direction, 15 {split
// near, split far}, 16 the transition band {w, 1 / w} with w = 0.2 x (far -
// near).
void gsSmMaskBlendSplit(const gsSM_VIEW& next, const m3dV& cameraPosition, const m3dV& cameraDirection, float splitNear,
                        float splitFar, gsSM_MASK_BLOCK& out);

// Whether the eight corners of the light view's volume all lie outside one
// clip plane of the camera's view-projection (the view cannot reach what
// the camera sees).
bool gsSmViewOutsideClip(const gsSM_VIEW& view, const m3dMATR& cameraViewProjection);

// The pixels of a width x height mask that a light view's term can write
// (the shader leaves every pixel outside the view's volume alone): the
// camera's picture of the part of the volume in front of the eye, a convex
// polygon (the hull of that part's corners' pictures grown two pixels each
// way for the pixel centres' offsets, cut to the mask), in pixels (y
// down), counter-clockwise with y taken as up, x then y per vertex.
// Answers the vertex count (0: no pixel reached); the whole mask when the
// volume cannot be inverted.
constexpr int32_t gsSM_MASK_POLYGON_MAX = 88;
int32_t gsSmMaskPolygon(const gsSM_VIEW& view, const m3dMATR& cameraViewProjection, int32_t width, int32_t height,
                        float (&polygon)[gsSM_MASK_POLYGON_MAX][2]);
// A convex polygon (pixels, as gsSmMaskPolygon gives it) cut to each of
// the rectangles (pixels [x0, x1) x [y0, y1), none overlapping): the
// pieces as triangles (three x, y points each, a fan per piece in the
// polygon's winding) appended to `out`. Together they cover exactly the
// polygon's points inside the rectangles.
void gsSmCutPolygonToRects(const float (*polygon)[2], int32_t corners, const std::vector<gsrSCREEN_RECT>& rects,
                           std::vector<std::array<float, 2>>& out);

// The faces of a light view's volume as triangles in world space, the
// volume first grown by 2 % about its centre, split by whether they look
// away from the camera's eye (far faces) or toward it (near faces). Drawn
// through the camera's view-projection at their depth against the scene's
// depth with the test "greater", the far faces reach exactly the pixels
// whose scene point lies in front of where the pixel's ray leaves the
// (grown) volume: every pixel the term can write, and none whose scene
// lies behind the volume. The near faces with the test "less", and the
// cap with no test, mark the pixels whose scene lies beyond where the ray
// enters the volume: of the far faces' pixels only those marked can hold a
// scene point inside. The cap is the volume's cut just beyond the camera's
// near plane, which stands for the near faces' parts the device cuts off
// there. With the eye inside the volume every face looks away (nothing
// to mark: every ray starts inside).
struct gsSM_MASK_SHELL {
    static constexpr int32_t kMaxVertices = 36;
    // A fan over the points where the plane meets the twelve edges (six
    // at most but where it passes through corners).
    static constexpr int32_t kMaxCapVertices = 30;
    m3dV farFaces[kMaxVertices];
    m3dV nearFaces[kMaxVertices];
    m3dV cap[kMaxCapVertices];
    // Three vertices a triangle. The far faces' count is 0 when the volume
    // lies wholly behind the eye, -1 when the faces cannot stand for the
    // volume: the view or the camera has no inverse, the camera is not a
    // perspective one, or the volume reaches past the camera's far plane
    // (the device would cut it there).
    int32_t farVertices = 0;
    // 0 with the eye inside the volume (then the cap's too).
    int32_t nearVertices = 0;
    // 0 where the volume lies wholly beyond the camera's near plane.
    int32_t capVertices = 0;
};
// Answers the far faces' count (as out.farVertices).
int32_t gsSmMaskShell(const gsSM_VIEW& view, const m3dMATR& cameraViewProjection, gsSM_MASK_SHELL& out);

// The render driver's camera and the device's transforms from a light view
// drawn into a square map of `size` texels (slot `index`) at texel x, y of
// its target.
void gsSmSetLightCamera(vidREND_DRIVER& renderDriver, vidDRIVER_INTERFACE* device, int32_t index, const gsSM_VIEW& view,
                        int32_t size, int32_t x = 0, int32_t y = 0);

// What a drawing of caster objects did.
struct gsSM_TEST_DRAW {
    int32_t drawn = 0;     // casters drawn
    int32_t skipped = 0;   // casters outside the view, on another face, or without parts
};
// Draws caster objects into the bound map: each whose geometry box is not
// wholly outside the view-projection's clip volume, every part through the
// depth-fill pass in the shadow-map block. With face bytes (one per caster)
// and a face of 0..5 only the casters of that face are drawn.
void gsSmDrawCasterObjects(vidREND_DRIVER& renderDriver, const dsVECTOR<m3dOBJECT*>& casters,
                           const dsVECTOR<uint8_t>* faces, int32_t face, const m3dMATR& viewProjection,
                           gsSM_TEST_DRAW& out);
// The cache builder's drawing of a directional light's static sun view
// (gsSmSunView over the bounds) at 4096 texels into the test targets (made
// when missing), under the video lock with the GPU flushed before and after:
// each caster outside the view's volume is skipped, every part of the
// others drawn through the depth-fill pass in the shadow-map block. False
// (nothing drawn) without a render driver, a device or the test depth
// target.
bool gsSmDrawTestSunView(vidDRIVER& driver, gsSM_TARGETS& targets, const gsSM_LIGHT& light,
                         const dsVECTOR<m3dOBJECT*>& casters, const m3dBOX& bounds, gsSM_TEST_DRAW& out);
