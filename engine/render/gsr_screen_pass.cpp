/*
 * Draws passes as screen-aligned quads outside the normal object path, from a pass's parameter
 * record to the vertices. A record is given its mode, built into a one-off program, and applied
 * with its constants; a rectangle of the bound target is then drawn through the device's dynamic
 * geometry buffer. The steps are chained so that a failed one stops the rest and comes back as
 * false. The rectangle functions draw with whatever program is current, so the program has to be
 * in use first. Texture coordinates are fractions of the whole target, so a partial rectangle
 * samples what a full quad would there.
 */
#include "engine/render/gsr_screen_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/draw/vid_rend_driver.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/pass/vid_pass_distort_postproc.h"
#include "engine/pass/vid_pass_dof.h"
#include "engine/pass/vid_pass_edge_aa.h"
#include "engine/pass/vid_pass_fill.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/pass/vid_pass_motion_blur.h"
#include "engine/pass/vid_pass_particles.h"
#include "engine/pass/vid_pass_radial_blur.h"
#include "engine/pass/vid_pass_scope_effects.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

// The quad's format: a four-component position and one texture set.
constexpr uint64_t kScreenQuadFormat = vidFVF_POSITION | vidFVF_POSITION_4 | vidFvfTexture(0);

// Six packed floats in the order of kScreenQuadFormat: the four-component position, then the
// texture set. The draws pass sizeof of this struct as the stride, so a change here needs the same
// change in the format.
struct SCREEN_QUAD_VERTEX {
    float x, y, z, w, u, v;
};

// The pixel samplers whose bindings a program keeps for its caller.
constexpr uint32_t kKeptSamplers = uint32_t(vidDRIVER_INTERFACE::SAMPLER_COUNT);

// The record's selector, when the slot holds the engine's own pass of the
// index and the mode is one of its `count`.
template <class PARAMS, class FIELD>
bool SetField(const vidPASS* engineOwn, int32_t pass, void* record, int32_t mode, int32_t count, FIELD PARAMS::*field)
{
    // The cast below holds only for the engine's own pass: another pass placed in the same slot
    // may keep a record of a different layout. The upper bound is exclusive, and a refused mode
    // leaves the record untouched.
    if (vidGetPass(pass) != engineOwn || mode < 0 || mode >= count)
        return false;
    static_cast<PARAMS*>(record)->*field = FIELD(mode);
    return true;
}

}   // namespace

bool gsrSetScreenPassMode(int32_t pass, void* record, int32_t mode)
{
    if (!record)
        return false;
    switch (pass) {
    case vidPASS_INDEX_BASE:
        // A quad over the frame neither tests nor writes its depth.
        if (!SetField(vidGetPassBase(), pass, record, mode, vidBASE_BLEND_COUNT, &vidPASS_BASE_PARAMS::blendMode))
            return false;
        // Reached only once SetField has confirmed the record's type, so these writes rely on the
        // check above.
        static_cast<vidPASS_BASE_PARAMS*>(record)->zWrite = 0;
        static_cast<vidPASS_BASE_PARAMS*>(record)->zTest = 0;
        return true;
    case vidPASS_INDEX_DISTORT_POSTPROC:
        return SetField(vidGetPassDistortPost(), pass, record, mode, 2,
                        &vidPASS_DISTORT_POSTPROC_PARAMS::blurPartEdges);
    case vidPASS_INDEX_DOF:
        return SetField(vidGetPassDof(), pass, record, mode, vidDOF_SUB_PASS_COUNT, &vidPASS_DOF_PARAMS::pass);
    case vidPASS_INDEX_EDGE_AA:
        // The count is the last accepted value plus one, because SetField refuses mode >= count.
        return SetField(vidGetPassEdgeAa(), pass, record, mode, vidEDGE_AA_MLAA + 1,
                        &vidPASS_EDGE_AA_PARAMS::algorithm);
    case vidPASS_INDEX_FILL:
        return SetField(vidGetPassFill(), pass, record, mode, vidFILL_JOB_COUNT, &vidPASS_FILL_PARAMS::pass);
    case vidPASS_INDEX_HDR:
        return SetField(vidGetPassHdr(), pass, record, mode, vidHDR_SUB_PASS_COUNT, &vidPASS_HDR_PARAMS::pass);
    case vidPASS_INDEX_MOTION_BLUR:
        return SetField(vidGetPassMotionBlur(), pass, record, mode, vidMOTION_BLUR_SUB_PASS_COUNT,
                        &vidPASS_MOTION_BLUR_PARAMS::pass);
    case vidPASS_INDEX_PARTICLES:
        return SetField(vidGetPassParticles(), pass, record, mode, vidPARTICLES_PASS_MERGE + 1,
                        &vidPASS_PARTICLES_PARAMS::pass);
    case vidPASS_INDEX_RADIAL_BLUR:
        return SetField(vidGetPassRadialBlur(), pass, record, mode, vidRADIAL_BLUR_SUB_PASS_COUNT,
                        &vidPASS_RADIAL_BLUR_PARAMS::pass);
    case vidPASS_INDEX_SCOPE_EFFECTS:
        return SetField(vidGetPassScope(), pass, record, mode, vidSCOPE_SUB_PASS_COUNT,
                        &vidPASS_SCOPE_EFFECTS_PARAMS::pass);
    // A pass with no selector listed here has just its default form: mode 0 succeeds without
    // changing the record, and any other mode is refused.
    default: return mode == 0;
    }
}

bool gsrBuildScreenProgram(vidONE_OFF_DRAW& out, int32_t pass, const void* record)
{
    vidREND_DRIVER* renderDriver = vidGetRendDriver();
    if (!renderDriver || !record) {
        // Cleared so that a program object used again does not keep an earlier build after a
        // failure.
        out = vidONE_OFF_DRAW{};
        return false;
    }
    // The 64-bit vertex format travels as two halves, the low 32 bits first.
    return renderDriver->BuildOneOffRecord(out, pass, record, uint32_t(kScreenQuadFormat),
                                           uint32_t(kScreenQuadFormat >> 32), vidOBJ_COORD_SCREEN, vidBLOCK_MAIN);
}

// Makes a built program current in a fixed order: remember the caller's sampler bindings, apply
// the record, set the pass's constants, then give back the caller's texture wherever a sampler
// ended up empty. A caller can therefore bind its source image before this call and still have the
// program read it.
bool gsrUseScreenProgram(vidDRIVER& driver, const vidONE_OFF_DRAW& program, const void* constants)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    vidREND_DRIVER* renderDriver = vidGetRendDriver();
    if (!device || !renderDriver || program.entry.IsEmpty())
        return false;
    struct KEPT {
        txmTEXTURE* texture = nullptr;
        uint32_t flags = 0;
        int32_t lod = 0;
    } kept[kKeptSamplers];
    // A sampler that cannot be read is kept as null, which the last loop takes as nothing to give
    // back.
    for (uint32_t s = 0; s < kKeptSamplers; ++s)
        if (!device->GetSamplerBinding(s, &kept[s].texture, &kept[s].flags, &kept[s].lod))
            kept[s].texture = nullptr;
    if (!renderDriver->ApplyOneOffRecord(program))
        return false;
    // Null constants skip this step, leaving the program with what its record applied.
    if (const vidPASS* pass = constants ? vidGetPass(program.entry.pass) : nullptr) {
        // The draw's own key, as the program's record had it.
        vidSHADER_KEY key;
        vid_sdrCACHE::PAIR pair = {};
        vid_sdrCACHE* cache = vidGetShaderCache();
        if (cache && cache->GetPair(program.entry.shaderPair, nullptr, nullptr, &pair))
            std::memcpy(key.words, pair.mask, sizeof key.words);
        // Runs before the samplers are compared below, so a texture bound by the pass here counts
        // as the program's own and is not replaced.
        pass->SetConstants(*device, nullptr, key, program.block, program.object,
                           vidShaderFeaturesOf(driver.GetCurrentSettings()), constants);
    }
    // What the pass's record left empty keeps the caller's source.
    for (uint32_t s = 0; s < kKeptSamplers; ++s) {
        txmTEXTURE* now = nullptr;
        uint32_t flags = 0;
        int32_t lod = 0;
        if (kept[s].texture && device->GetSamplerBinding(s, &now, &flags, &lod) && !now)
            device->SetTexture(kept[s].texture, s, kept[s].flags, kept[s].lod);
    }
    return true;
}

bool gsrDrawScreenQuad(vidDRIVER& driver, int32_t width, int32_t height)
{
    const int32_t targetWidth = driver.GetTargetWidth();
    const int32_t targetHeight = driver.GetTargetHeight();
    gsrSCREEN_RECT rect{0, 0, targetWidth, targetHeight};
    // The size counts only when both numbers are positive. On a 1280 x 720 target, 640 x 0 draws
    // the whole target, while 640 x 2000 draws 640 x 720.
    if (width > 0 && height > 0) {
        rect.x1 = std::min(width, targetWidth);
        rect.y1 = std::min(height, targetHeight);
    }
    return gsrDrawScreenRect(driver, rect);
}

// Turns a bound in pixels, ordered min x, min y, max x, max y, into a rectangle inside the target.
// With margin 2, the bound 10.2, 5.5, 20.1, 8.0 gives x 8 to 23 and y 3 to 10 on a 100 x 100
// target.
gsrSCREEN_RECT gsrScreenRectOfBound(const float* bound, int32_t margin, int32_t width, int32_t height)
{
    const gsrSCREEN_RECT whole{0, 0, std::max(width, 0), std::max(height, 0)};
    if (!bound)
        return whole;
    // Written as a negated "less than" so that NaN fails it too. Such a bound falls back to the
    // whole target, which draws more but misses nothing.
    for (int32_t i = 0; i < 4; ++i)
        if (!(std::fabs(bound[i]) < 1.0e7f))
            return whole;
    if (!(bound[2] > bound[0] && bound[3] > bound[1]))
        return whole;
    // Every pixel whose centre may lie inside: floor and ceil, then the
    // margin.
    const float m = float(std::max(margin, 0));
    gsrSCREEN_RECT rect;
    rect.x0 = std::clamp(int32_t(std::floor(bound[0] - m)), 0, whole.x1);
    rect.y0 = std::clamp(int32_t(std::floor(bound[1] - m)), 0, whole.y1);
    // The lower limit is x0, so a bound wholly past the right edge becomes an empty rectangle, not
    // an inverted one: x 300 to 320 on a target 200 wide gives 200 to 200.
    rect.x1 = std::clamp(int32_t(std::ceil(bound[2] + m)), rect.x0, whole.x1);
    rect.y1 = std::clamp(int32_t(std::ceil(bound[3] + m)), rect.y0, whole.y1);
    return rect;
}

namespace {

// The quad of a rectangle held to a width x height target, as a fan from
// the top left, clockwise on screen; false for an empty one.
bool ScreenRectQuad(const gsrSCREEN_RECT& rect, int32_t targetWidth, int32_t targetHeight,
                    SCREEN_QUAD_VERTEX (&quad)[4])
{
    const int32_t x0 = std::clamp(rect.x0, 0, targetWidth);
    const int32_t y0 = std::clamp(rect.y0, 0, targetHeight);
    const int32_t x1 = std::clamp(rect.x1, x0, targetWidth);
    const int32_t y1 = std::clamp(rect.y1, y0, targetHeight);
    if (gsrSCREEN_RECT{x0, y0, x1, y1}.IsEmpty())
        return false;
    // Where pixel centres lie half a pixel off the grid, the quad moves by
    // half a pixel so that each texel lands on its pixel.
    const vidREND_DRIVER* renderDriver = vidGetRendDriver();
    // Without a render driver the half-pixel shift is assumed.
    const float o =
        !renderDriver || renderDriver->GetPixelCentre() == vidPIXEL_CENTRE::HALF_PIXEL_OFFSET ? -0.5f : 0.0f;
    const float px0 = float(x0) + o;
    const float py0 = float(y0) + o;
    const float px1 = float(x1) + o;
    const float py1 = float(y1) + o;
    // Taken from the unshifted edges, so only the positions move. For x 16 to 32 on a target 64
    // wide, u runs from 0.25 to 0.5, whether the positions start at 16 or at 15.5.
    const float u0 = float(x0) / float(targetWidth);
    const float v0 = float(y0) / float(targetHeight);
    const float u1 = float(x1) / float(targetWidth);
    const float v1 = float(y1) / float(targetHeight);
    quad[0] = {px0, py0, 0.0f, 1.0f, u0, v0};
    quad[1] = {px1, py0, 0.0f, 1.0f, u1, v0};
    quad[2] = {px1, py1, 0.0f, 1.0f, u1, v1};
    quad[3] = {px0, py1, 0.0f, 1.0f, u0, v1};
    return true;
}

// Where screen rectangles go: the device's geometry buffer, the screen
// quads' format and the bound target's size.
struct SCREEN_TARGET {
    vidDRIVER_DYNGEOM_BUFFER* geometry = nullptr;
    const vidFVF_DESCR* format = nullptr;
    int32_t width = 0, height = 0;
};

// False without a device, the format or a target.
bool ScreenTarget(vidDRIVER& driver, SCREEN_TARGET& target)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    vidFVF_TABLE* formats = vidGetFormatTable();
    target.geometry = device ? device->GetDynGeom() : nullptr;
    target.format = formats ? formats->GetFormat(kScreenQuadFormat) : nullptr;
    target.width = driver.GetTargetWidth();
    target.height = driver.GetTargetHeight();
    // The positive size also keeps the clamps in ScreenRectQuad valid, since their upper limit may
    // not fall below 0.
    return target.geometry && target.format && target.width > 0 && target.height > 0;
}

}   // namespace

bool gsrDrawScreenRect(vidDRIVER& driver, const gsrSCREEN_RECT& rect)
{
    SCREEN_TARGET target;
    SCREEN_QUAD_VERTEX quad[4];
    if (!ScreenTarget(driver, target) || !ScreenRectQuad(rect, target.width, target.height, quad))
        return false;
    return vidDynGeomDraw(*target.geometry, target.format, vidDYNGEOM_TRIANGLE_FAN, quad, sizeof(SCREEN_QUAD_VERTEX), 4,
                          nullptr, 0);
}

// Sends all the rectangles in one draw. Empty ones are skipped, and false also comes back when
// none is left.
bool gsrDrawScreenRects(vidDRIVER& driver, const std::vector<gsrSCREEN_RECT>& rects)
{
    SCREEN_TARGET target;
    if (!ScreenTarget(driver, target))
        return false;
    std::vector<SCREEN_QUAD_VERTEX> list;
    list.reserve(rects.size() * 6);
    for (const gsrSCREEN_RECT& rect : rects) {
        SCREEN_QUAD_VERTEX quad[4];
        // A fan cannot hold separate rectangles, so each quad becomes two triangles sharing the
        // diagonal from corner 0 to corner 2, the same split and winding as the single-rectangle
        // fan.
        if (ScreenRectQuad(rect, target.width, target.height, quad))
            for (const int32_t i : {0, 1, 2, 0, 2, 3})
                list.push_back(quad[i]);
    }
    return !list.empty() && vidDynGeomDraw(*target.geometry, target.format, vidDYNGEOM_TRIANGLE_LIST, list.data(),
                                           sizeof(SCREEN_QUAD_VERTEX), int32_t(list.size()), nullptr, 0);
}

bool gsrDrawScreenRecord(vidDRIVER& driver, int32_t pass, const void* record, const void* constants,
                         const gsrSCREEN_RECT* rect)
{
    vidONE_OFF_DRAW program;
    return gsrBuildScreenProgram(program, pass, record) && gsrUseScreenProgram(driver, program, constants) &&
           (rect ? gsrDrawScreenRect(driver, *rect) : gsrDrawScreenQuad(driver, 0, 0));
}

// The program is applied before the list is looked at, so an empty list still changes the device's
// state and then returns false.
bool gsrDrawScreenRecord(vidDRIVER& driver, int32_t pass, const void* record, const void* constants,
                         const std::vector<gsrSCREEN_RECT>& rects)
{
    vidONE_OFF_DRAW program;
    return gsrBuildScreenProgram(program, pass, record) && gsrUseScreenProgram(driver, program, constants) &&
           gsrDrawScreenRects(driver, rects);
}

// Lists the parts of a W x H target that hold an image with `copies` extra texels around it, those
// before its origin wrapping to the target's far end. For 100 x 50 in 128 x 64 with 2 copies: 0,0
// to 102,52; 126,0 to 128,52; 0,62 to 102,64; and 126,62 to 128,64.
std::vector<gsrSCREEN_RECT> gsrWrappedImageRects(int32_t width, int32_t height, int32_t W, int32_t H, int32_t copies)
{
    copies = std::max(copies, 0);
    const int32_t w = std::min(width + copies, W), h = std::min(height + copies, H);
    std::vector<gsrSCREEN_RECT> rects{{0, 0, w, h}};
    // Never starts before the main rectangle ends, so the pieces do not overlap. With width 125, W
    // 128 and 2 copies, the main part ends at 127 and the strip is 127 to 128 instead of 126 to
    // 128.
    const int32_t right = std::max(W - copies, w), bottom = std::max(H - copies, h);
    if (right < W)
        rects.push_back({right, 0, W, h});
    if (bottom < H)
        rects.push_back({0, bottom, w, H});
    if (right < W && bottom < H)
        rects.push_back({right, bottom, W, H});
    return rects;
}

bool gsrDrawScreenPass(vidDRIVER& driver, int32_t pass, int32_t mode)
{
    const vidPASS* owner = vidGetPass(pass);
    void* record = owner ? owner->CreateParams() : nullptr;
    if (!record)
        return false;
    const bool drawn = gsrSetScreenPassMode(pass, record, mode) && gsrDrawScreenRecord(driver, pass, record);
    // The record goes back to the pass that created it whether or not the draw succeeded, which is
    // why the result is held in `drawn` first.
    owner->DestroyParams(record);
    return drawn;
}

bool gsrMainDepthHoldsTheScene(const vidDRIVER& driver)
{
    return driver.HasModeRequest(0, vidREQUEST2_DEPTH_WRITES) && driver.HasModeRequest(0, vidREQUEST2_DEPTH_TESTS);
}
