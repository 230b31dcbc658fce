// The flares' three calls per view: the occlusion test, the drawing and
// the resolve that turns the results into the view's lens flare.
#include <algorithm>
#include <cmath>

#include "engine/appstate/gs_frame_state.h"
#include "engine/draw/vid_imm_draw.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/env/env_flares.h"
#include "engine/env/sky/gsr_sky.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_instance.h"
#include "engine/pass/vid_pass_base.h"
#include "engine/postproc/gsr_postproc.h"
#include "engine/video/txm_builtin.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_visibility.h"

namespace {

constexpr float kSunQuad = 32.0f;
// Short of the far plane, so the sun's point keeps a depth below 1 and gsFlareQuad does not reject
// it.
constexpr float kSunDistance = 0.95f;
constexpr float kMinOcclusionQuad = 2.5f;
constexpr float kTinyFade = 1e-6f;
constexpr float kLensBlendStep = 0.1f;
constexpr float kQueryArea = 262144.0f;
constexpr float kPi = 3.14159265358979f;
constexpr uint64_t kVertexFormat = vidFVF_POSITION | vidFvfColour(0) | vidFvfTexture(0);
// Quads a batch holds before it is drawn.
constexpr int32_t kBatchQuads = 256;

// Maps value to 0..1 between from and to: 30.5 between 1 and 60 gives 0.5. A range that is empty
// or reversed turns into a step at to, which avoids a division by zero.
float FlareRemap(float value, float from, float to)
{
    return to - from > 0.0f ? std::clamp((value - from) / (to - from), 0.0f, 1.0f) : (value >= to ? 1.0f : 0.0f);
}

// The clip-space point (x, y, z, w) of p.
void FlareProject(const m3dMATR& m, const m3dV& p, float out[4])
{
    // Row-vector order: the translation sits in row 3. Nothing is divided by w, so callers must
    // check w themselves.
    for (int c = 0; c < 4; ++c)
        out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
}

bool FlaresPaused() { return gsFRAME_STATE::TestMode(gsMODE_PAUSE) != 0; }

uint32_t FlareArgb(float a, float r, float g, float b)
{
    // Clamped before the cast, since converting a negative or too large float to an unsigned
    // integer is undefined; fractions are cut, so 127.5 becomes 127.
    auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 255.0f)) & 0xFFu; };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// The quads of one material, drawn together.
class QUAD_BATCH {
public:
    explicit QUAD_BATCH(vidREND_DRIVER& driver) : m_driver(driver) {}
    // Draws what is still waiting; in DrawView this runs before the lock is released, because the
    // batch is declared after it.
    ~QUAD_BATCH() { Flush(); }
    QUAD_BATCH(const QUAD_BATCH&) = delete;
    QUAD_BATCH& operator=(const QUAD_BATCH&) = delete;

    // The material of the quads that follow: additive, the texture times
    // the vertex colour, tinted by the brightness.
    void SetMaterial(txmTEXTURE* texture, float brightness)
    {
        Flush();
        m_record.rgbSrc = vidBASE_SRC_TEX_MUL_VERT;
        m_record.alphaSrc = vidBASE_SRC_TEX_MUL_VERT;
        m_record.blendMode = vidBASE_BLEND_ADD_NO_ALPHA;
        m_record.blendModeAlpha = vidBASE_ALPHA_BLEND_ADD;
        m_record.zWrite = 0;
        m_record.zTest = 0;
        m_record.noCull = 1;
        m_record.colorConst[0] = m_record.colorConst[1] = m_record.colorConst[2] = brightness;
        m_record.colorConst[3] = 1.0f;
        m_record.tex.Assign(texture);
    }
    // The four vertices of the next quad, written in place (a copy of a
    // quad just written would wait on its stores); Commit keeps them.
    vidIMM_VERTEX* Next()
    {
        // The slot is not counted until Commit, so a quad that gsFlareQuad refuses is overwritten
        // by the next one. At 256 waiting quads the batch is drawn first, which keeps the write
        // inside the array.
        if (m_quads == kBatchQuads)
            Flush();
        return m_vertices + 4 * m_quads;
    }
    void Commit() { ++m_quads; }
    void Flush()
    {
        if (m_quads == 0)
            return;
        uint16_t indices[kBatchQuads * 6];
        for (int32_t q = 0; q < m_quads; ++q) {
            // Quad 3 starts at vertex 12 and gets 12, 13, 14 and 12, 14, 15; the highest index of
            // a full batch is 1023, well within 16 bits.
            const uint16_t first = uint16_t(4 * q);
            const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
            for (int i = 0; i < 6; ++i)
                indices[6 * q + i] = uint16_t(first + corners[i]);
        }
        vidONE_OFF_DRAW draw;
        if (m_driver.BuildOneOffRecord(draw, vidPASS_INDEX_BASE, &m_record, uint32_t(kVertexFormat),
                                       uint32_t(kVertexFormat >> 32), vidOBJ_COORD_PROJ, vidBLOCK_MAIN))
            m_driver.ApplyOneOffRecord(draw);
        m_driver.DrawTriangles(m_vertices, 4 * m_quads, indices, 2 * m_quads, vidFORMAT_COLOURED,
                               vidFORMAT_COLOURED_VARIANT, vidMakeTag("FLAR"));
        m_quads = 0;
    }

private:
    vidREND_DRIVER& m_driver;
    vidPASS_BASE_PARAMS m_record;
    vidIMM_VERTEX m_vertices[kBatchQuads * 4];
    int32_t m_quads = 0;
};

// One occlusion quad at once: depth tested, nothing written (the white
// texture multiplied over the image leaves it as it is).
void DrawOcclusionQuad(vidREND_DRIVER& driver, const vidIMM_VERTEX quad[4])
{
    vidPASS_BASE_PARAMS record;
    record.rgbSrc = vidBASE_SRC_TEX;
    record.blendMode = vidBASE_BLEND_MUL;
    record.zWrite = 0;
    // The depth test is what makes the query count just the pixels not hidden by the scene.
    record.zTest = 1;
    record.noCull = 1;
    std::fill(record.colorConst, record.colorConst + 4, 1.0f);
    txmMANAGER* textures = txmGetManager();
    record.tex.Assign(textures ? textures->GetTexture(txmBUILTIN_WHITE, 0, true) : nullptr);
    vidONE_OFF_DRAW draw;
    if (driver.BuildOneOffRecord(draw, vidPASS_INDEX_BASE, &record, uint32_t(kVertexFormat),
                                 uint32_t(kVertexFormat >> 32), vidOBJ_COORD_PROJ, vidBLOCK_MAIN))
        driver.ApplyOneOffRecord(draw);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    driver.DrawTriangles(quad, 4, indices, 2, vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT, vidMakeTag("FLOQ"));
}

}   // namespace

// The quad of a flare: (w, h) pixels around the projected position, turned
// so that its upper edge faces along the projected axis when one is given.
// False (nothing written) when the position's depth is outside (0, 1).
bool gsFlareQuad(const m3dV* axis, const m3dMATR& viewProjection, float w, float h, const m3dV& position,
                 float viewWidth, float viewHeight, uint32_t colour, vidIMM_VERTEX out[4])
{
    float clip[4];
    FlareProject(viewProjection, position, clip);
    // A point at or behind the camera plane has no usable w; the factor 1 avoids dividing by zero
    // or flipping the sign, and the depth test below decides.
    const float inverse = clip[3] > 0.0f ? 1.0f / clip[3] : 1.0f;
    const float x = clip[0] * inverse;
    const float y = clip[1] * inverse;
    const float z = clip[2] * inverse;
    // Written as a negated test so that a NaN depth is refused as well.
    if (!(z > 0.0f && z < 1.0f))
        return false;
    const float m = viewWidth * 0.5f;
    const float o = viewHeight * 0.5f;
    // Pixels to clip space along x and y.
    const float toX = 1.0f / m;
    const float toY = 1.0f / o;
    float dx = 0.0f;
    float dy = 1.0f;
    if (axis) {
        float tip[4];
        FlareProject(viewProjection, position + *axis, tip);
        const float tipInverse = tip[3] > 0.0f ? 1.0f / tip[3] : 1.0f;
        // Measured in pixels and not in clip space, so the angle is right on a view that is not
        // square.
        float ax = (tip[0] * tipInverse - x) * m;
        float ay = (tip[1] * tipInverse - y) * o;
        const float length = std::sqrt(ax * ax + ay * ay);
        // An axis pointing straight along the line of sight projects to no length; the quad then
        // stays upright.
        if (length > 0.0f) {
            dx = ax / length;
            dy = ay / length;
        }
    }
    const float offsets[4][2] = {
        {-w * 0.5f, h * 0.5f}, {-w * 0.5f, -h * 0.5f}, {w * 0.5f, -h * 0.5f}, {w * 0.5f, h * 0.5f}};
    const float uv[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        float a = offsets[i][0];
        float b = offsets[i][1];
        if (axis) {
            // Turns the corner so that up becomes (dx, dy): with an axis pointing right, (1, 0),
            // the upper left corner (-w/2, h/2) goes to (h/2, w/2), so the upper edge faces right.
            const float turnedA = a * dy + b * dx;
            const float turnedB = b * dy - a * dx;
            a = turnedA;
            b = turnedB;
        }
        // On a view 1280 wide a 32 pixel quad reaches 16 / 640 = 0.025 to each side in clip space.
        // The four corners share the centre's depth.
        out[i] = vidIMM_VERTEX{x + a * toX, y + b * toY, z, colour, uv[i][0], uv[i][1]};
    }
    return true;
}

// --- what a flare shows in a view ---------------------------------------------------------------

float gsFLARE::NormalisedDistance(int32_t view) const
{
    // Uses the distance stored by the last TestFlare for this view, so size and colour are as old
    // as that test.
    return FlareRemap(View(view).distance, m_desc->distNear, m_desc->distFar);
}

float gsFLARE::LensWeight(int32_t view) const
{
    const gsFLARE_VIEW& v = View(view);
    const float fade = m_desc->fadeDuration;
    // With a fade of 0.2 and a timer at 0.05 the factor is 0.75; a fade near zero counts as
    // complete, which avoids dividing by it. The eased visibility from the occlusion test then
    // scales the result.
    const float faded = fade > kTinyFade ? std::clamp(1.0f - v.fadeTimer / fade, 0.0f, 1.0f) : 1.0f;
    return faded * v.shownVisibility;
}

m3dCOLOR gsFLARE::Colour(int32_t view) const { return m_desc->ColourAt(NormalisedDistance(view)); }

void gsFLARE::ScreenSize(int32_t view, const m3dCAMERA& camera, float viewWidth, float& w, float& h) const
{
    const gsFLARE_DESC& d = *m_desc;
    const float window = camera.GetWindowRect()[2];
    float size = d.SizeAt(NormalisedDistance(view));
    // Perspective size as a share of the view: near 0.1, curve value 2, distance 10 and window 0.2
    // give about 0.1, or 128 pixels at a view width of 1280 and scale 1. The added 0.001 keeps a
    // flare at the camera's position from dividing by zero.
    size = window > 0.0f ? camera.GetNear() * size / ((View(view).distance + 0.001f) * window) : 0.0f;
    size *= BlinkScale();
    size *= m_frameIntensity;
    if (d.flashRange > 1e-6f)
        size *= d.FlashAt(d.flashStart + m_flashTime);
    if (d.scaleController && m_controllerInput != 0.0f)
        size *= d.scaleController->Evaluate(GetAttachment() ? GetAttachment() : GetOwnInstance());
    w = h = viewWidth * d.scale * size;
    const float unstretched = w;
    // Height stays and width follows the picture's proportions: a 128 by 64 texture doubles the
    // width.
    if (const txmTEXTURE* texture = d.texture.Get())
        if (texture->GetHeight() > 0)
            w = float(texture->GetWidth()) * w / float(texture->GetHeight());
    if (d.isOriented) {
        const float along = std::fabs(m3dV::Dot(m_axis, camera.GetDirection()));
        // With stretching below 1 an oriented flare loses height as its axis turns across the
        // view: stretching 0.2 and an alignment of 0.6 give 0.2 + 0.8 * 0.5 = 0.6 of the height,
        // while 0.8 and above keep it whole.
        h *= d.sizeStretching + (1.0f - d.sizeStretching) * FlareRemap(along, 0.4f, 0.8f);
    } else {
        h = d.sizeStretching * unstretched;
    }
}

m3dV gsFLARE_MNG::SunPoint(const m3dCAMERA& camera, const m3dV& sunDirection)
{
    return camera.GetPosition() + sunDirection * (camera.GetFar() * kSunDistance);
}

// --- test -----------------------------------------------------------------------------------------

void gsFLARE_MNG::TestFlare(gsFLARE& flare, vidREND_DRIVER& driver, const m3dMATR& viewProjection,
                            const m3dCAMERA& camera, int32_t view, float width, float height, uint32_t frame)
{
    gsFLARE_VIEW& state = flare.View(view);
    vidDRIVER* video = vidGetDriver();
    if (!(flare.GetFlags() & gsFLARE_QUERIES)) {
        for (int32_t v = 0; v < gsFLARE_VIEWS; ++v)
            if (!flare.View(v).query && video)
                flare.View(v).query = video->CreateOcclusionQuery();
        flare.SetFlags(uint8_t(flare.GetFlags() | gsFLARE_QUERIES));
    }
    state.distance = 0.0f;
    const bool hidden = (flare.GetFlags() & gsFLARE_HIDDEN) != 0;
    state.flags = uint8_t(hidden ? state.flags & ~gsFLARE_VIEW_IN_VIEW : state.flags | gsFLARE_VIEW_IN_VIEW);
    if (hidden)
        return;
    objINSTANCE* holder = flare.GetAttachment() ? flare.GetAttachment() : flare.GetOwnInstance();
    if (!(flare.GetFlags() & gsFLARE_IN_VISIBLE_REGION) || (holder && (holder->GetFlags() & objINST_DISABLED))) {
        state.flags &= uint8_t(~gsFLARE_VIEW_IN_VIEW);
        return;
    }
    const gsFLARE_DESC& desc = flare.GetDesc();
    const float d = (flare.GetPosition() - camera.GetPosition()).Length();
    state.distance = d;
    // Too far away drops just the VISIBLE bit; the IN_VIEW bit stays, and DrawView still draws the
    // flare by its LensWeight.
    if (d > desc.distVisible) {
        state.flags &= uint8_t(~gsFLARE_VIEW_VISIBLE);
        return;
    }
    float w = 0.0f;
    float h = 0.0f;
    flare.ScreenSize(view, camera, width, w, h);
    // A small flare still needs an area to count: a width of 20 at the scale 0.07 would be 1.4
    // pixels and becomes 2.5.
    const float quadW = std::max(w * desc.occlSizeScale, kMinOcclusionQuad);
    const float quadH = std::max(h * desc.occlSizeScale, kMinOcclusionQuad);
    float clip[4];
    FlareProject(viewProjection, flare.GetPosition(), clip);
    // The quad's full width in clip units, a margin that keeps a flare whose centre has just left
    // the edge: 32 pixels on a 1280 view allow up to 1.05.
    const float mx = quadW / (width * 0.5f);
    const float my = quadH / (height * 0.5f);
    if (clip[3] <= 0.0f || std::fabs(clip[0] / clip[3]) > 1.0f + mx || std::fabs(clip[1] / clip[3]) > 1.0f + my) {
        state.flags &= uint8_t(~gsFLARE_VIEW_IN_VIEW);
        return;
    }
    // DrawView sets the interval at its last draw; 0 tests each frame and larger values are cut to
    // every third.
    const uint32_t every = std::clamp<uint32_t>(state.queryInterval, 1, 3);
    if (holder && (holder->GetFlags() & objINST_VIEW_HIDDEN)) {
        state.flags &= uint8_t(~gsFLARE_VIEW_VISIBLE);
    } else if ((frame + flare.GetQueryPhase()) % every == 0 && state.query && state.query->IsReady()) {
        // The phase spreads the flares over the frames: at interval 3 and phase 1 the test runs on
        // frames 2, 5 and 8. A pixel count other than zero tells ReadResults that an answer is
        // due.
        state.expectedPixels = uint32_t(quadH) * uint32_t(quadW);
        m3dV toFlare = flare.GetPosition() - camera.GetPosition();
        toFlare.Normalize();
        // A positive offset moves the tested point away from the camera, a negative one towards
        // it; as it moves along the line of sight, its place on the screen stays.
        const m3dV at = flare.GetPosition() + toFlare * desc.offsetZ;
        vidIMM_VERTEX quad[4];
        // Begin and End run even when the quad is refused; the query then counts nothing and the
        // flare reads as hidden.
        state.query->Begin();
        if (gsFlareQuad(desc.isOriented ? &flare.GetAxis() : nullptr, viewProjection, quadW, quadH, at, width, height,
                        0xFFFFFFFFu, quad))
            DrawOcclusionQuad(driver, quad);
        state.query->End();
    }
    const float fade = desc.fadeDuration;
    // A frame time of 0.016 and a fade of 0.2 give a step of 0.16, so visibility crosses its whole
    // range in half the fade time.
    const float step = fade < kTinyFade ? 1.0f : gsFRAME_STATE::GetFrameTime() / fade * 2.0f;
    state.shownVisibility += std::clamp(state.targetVisibility - state.shownVisibility, -step, step);
}

void gsFLARE_MNG::TestView(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, int32_t width, int32_t height)
{
    if (FlaresPaused() || m_viewsHeld || width <= 0 || height <= 0)
        return;
    dsLOCK_GUARD hold(&gsFlareLock());
    m3dMATR viewProjection;
    driver.GetCameraMatrices(camera, nullptr, nullptr, &viewProjection);
    const float w = float(width);
    const float h = float(height);
    m_visibleCount = 0;
    for (gsFLARE* flare : m_flares) {
        if (!flare->GetDesc().HasTexture())
            continue;
        TestFlare(*flare, driver, viewProjection, camera, view, w, h, driver.GetFrameCounter());
        if (flare->View(view).flags & gsFLARE_VIEW_IN_VIEW)
            ++m_visibleCount;
    }
    gsFLARE_LENS& lens = m_lens[view == 1 ? 1 : 0];
    const gsrSKY_PARAMS& sky = gsrGetSky().params;
    // Zero tells ResolveView that no sun test was issued for this view.
    lens.sunExpectedPixels = 0;
    if (sky.lensFlare.IsEmpty())
        return;
    if (!lens.sunQuery)
        if (vidDRIVER* video = vidGetDriver())
            lens.sunQuery = video->CreateOcclusionQuery();
    const m3dV sun = SunPoint(camera, sky.sunDirection);
    float clip[4];
    FlareProject(viewProjection, sun, clip);
    const float mx = kSunQuad / (w * 0.5f);
    const float my = kSunQuad / (h * 0.5f);
    if (clip[3] <= 0.0f || std::fabs(clip[0] / clip[3]) > 1.0f + mx || std::fabs(clip[1] / clip[3]) > 1.0f + my)
        return;
    if (lens.sunQuery && lens.sunQuery->IsReady()) {
        lens.sunExpectedPixels = uint32_t(kSunQuad * kSunQuad);
        vidIMM_VERTEX quad[4];
        lens.sunQuery->Begin();
        if (gsFlareQuad(nullptr, viewProjection, kSunQuad, kSunQuad, sun, w, h, 0xFFFFFFFFu, quad))
            DrawOcclusionQuad(driver, quad);
        lens.sunQuery->End();
    }
}

// --- draw -----------------------------------------------------------------------------------------

void gsFLARE_MNG::DrawView(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, int32_t width, int32_t height)
{
    // No pause check here: while paused the flares are drawn from the state the last test left.
    if (width <= 0 || height <= 0)
        return;
    dsLOCK_GUARD hold(&gsFlareLock());
    m3dMATR viewProjection;
    driver.GetCameraMatrices(camera, nullptr, nullptr, &viewProjection);
    QUAD_BATCH batch(driver);
    const txmTEXTURE* texture = nullptr;
    float brightness = -1.0f;
    for (gsFLARE* flare : m_flares) {
        const gsFLARE_DESC& desc = flare->GetDesc();
        if (!desc.HasTexture())
            continue;
        gsFLARE_VIEW& state = flare->View(view);
        if (!(state.flags & gsFLARE_VIEW_IN_VIEW)) {
            // Lets the flare be tested at once when it comes back into view.
            state.queryInterval = 0;
            continue;
        }
        const float a = flare->LensWeight(view);
        const m3dCOLOR c = flare->Colour(view);
        float w = 0.0f;
        float h = 0.0f;
        flare->ScreenSize(view, camera, float(width), w, h);
        float b = desc.intensity;
        const float d = state.distance;
        if (desc.zenithScale * desc.zenithIntensity != 1.0f && desc.zenithAngle > 0.0f && d < desc.zenithDistance) {
            m3dV toCamera = camera.GetPosition() - flare->GetPosition();
            toCamera.Normalize();
            // t is 0 when the camera lies on the axis and 1 at zenithAngle; the squared falloff
            // gives a quarter at t = 0.5. Beyond the angle t is cut to 1 and the boost is gone.
            const float t =
                (1.0f - m3dV::Dot(toCamera, flare->GetAxis())) / (1.0f - std::cos(desc.zenithAngle * kPi / 180.0f));
            float k = (1.0f - std::min(t, 1.0f)) * (1.0f - std::min(t, 1.0f));
            // Over the outer half of the distance the boost runs out: at 24 of 32 it is halved and
            // towards 32 it nears zero, so nothing jumps at the border.
            if (d > desc.zenithDistance * 0.5f)
                k *= (1.0f - d / desc.zenithDistance) * 2.0f;
            w *= 1.0f + desc.zenithScale * k;
            h *= 1.0f + desc.zenithScale * k;
            b *= 1.0f + desc.zenithIntensity * k;
        }
        // Large, dim and steady flares are tested less often. At 256 by 256 pixels and brightness
        // 1 this is 0.25 * 8 / 1.5 = 1.33, so 1; a visibility still 0.5 from its target takes off
        // 2 and brings a test each frame.
        const float q = std::clamp(w * h / kQueryArea, 0.125f, 1.0f) * 8.0f / (b + 0.5f) -
                        4.0f * std::fabs(state.targetVisibility - state.shownVisibility);
        state.queryInterval = uint16_t(std::max(0.0f, std::trunc(q)));
        // The blend adds without alpha, so the weight has to be in the colour: alpha 255 at weight
        // 0.5 turns a red of 200 into 100.
        const float premultiplied = c.a * a / 255.0f;
        const uint32_t colour = FlareArgb(c.a * a, c.r * premultiplied, c.g * premultiplied, c.b * premultiplied);
        // The list's order by texture keeps such flares next to each other; a different brightness
        // still starts a new batch.
        if (desc.texture.Get() != texture || b != brightness) {
            texture = desc.texture.Get();
            brightness = b;
            batch.SetMaterial(desc.texture.Get(), b);
        }
        if (gsFlareQuad(desc.isOriented ? &flare->GetAxis() : nullptr, viewProjection, w, h, flare->GetPosition(),
                        float(width), float(height), colour, batch.Next()))
            batch.Commit();
    }
}

// --- resolve --------------------------------------------------------------------------------------

void gsFLARE_MNG::ReadResults(int32_t view)
{
    for (gsFLARE* flare : m_flares) {
        if (!flare->GetDesc().HasTexture())
            continue;
        gsFLARE_VIEW& state = flare->View(view);
        if (state.expectedPixels == 0 || !state.query)
            continue;
        const uint32_t pixels = state.query->GetResult();
        // An answer not yet ready keeps expectedPixels, so the next resolve asks again.
        if (!state.query->IsReady())
            continue;
        state.flags = uint8_t(pixels != 0 ? state.flags | gsFLARE_VIEW_VISIBLE : state.flags & ~gsFLARE_VIEW_VISIBLE);
        // Nothing seen hides the flare at once, without easing; reappearing goes through
        // TestFlare's steps.
        if (pixels == 0) {
            state.targetVisibility = 0.0f;
            state.shownVisibility = 0.0f;
        } else {
            // Half the expected pixels or fewer count as 0 and three quarters as 0.5.
            state.targetVisibility = FlareRemap(float(pixels) / float(state.expectedPixels), 0.5f, 1.0f);
        }
        state.expectedPixels = 0;
    }
}

void gsFLARE_MNG::ResolveView(const m3dCAMERA& camera, int32_t view, int32_t width, int32_t height)
{
    (void)camera;
    if (FlaresPaused() || m_viewsHeld)
        return;
    dsLOCK_GUARD hold(&gsFlareLock());
    ReadResults(view);
    gsFLARE_LENS& lens = m_lens[view == 1 ? 1 : 0];
    if (lens.sunQuery && lens.sunExpectedPixels != 0) {
        const uint32_t pixels = lens.sunQuery->GetResult();
        // A count of half the view or more is not taken, and the earlier visibility stays.
        if (lens.sunQuery->IsReady() && float(pixels) < float(width) * float(height) * 0.5f)
            lens.sunVisibility = pixels == 0 ? 0.0f : float(pixels) / float(lens.sunExpectedPixels);
    } else if (lens.sunExpectedPixels == 0 && gsrGetSky().params.lensFlare.IsEmpty()) {
        lens.sunVisibility = 0.0f;
    }
    gsFLARE* candidate = nullptr;
    if (lens.sunVisibility == 0.0f) {
        float best = 0.0f;
        for (gsFLARE* flare : m_flares) {
            const gsFLARE_DESC& desc = flare->GetDesc();
            if (!desc.HasTexture() || desc.lensFlare.IsEmpty() || !(flare->View(view).flags & gsFLARE_VIEW_IN_VIEW))
                continue;
            const float weight = desc.intensity * flare->LensWeight(view);
            if (!candidate || weight > best) {
                candidate = flare;
                best = weight;
            }
        }
    }
    // A new change waits until the running cross-fade has dropped its previous flare, since there
    // are just two slots. A null candidate is a change too: it fades the current flare out.
    if (candidate != lens.current && !lens.previous) {
        lens.previous = lens.current;
        lens.current = candidate;
        lens.blend = 0.0f;
    }
    // Each resolve adds a tenth, so a change takes about ten calls whatever the frame time.
    lens.blend = std::min(1.0f, lens.blend + kLensBlendStep);
    if (lens.blend >= 1.0f)
        lens.previous = nullptr;

    gsrPP_LENS_FLARE_PARAMS record;
    auto fill = [view](gsrFLARE_SOURCE& source, const gsFLARE& flare, float weight) {
        const m3dCOLOR c = flare.Colour(view);
        const float k = flare.GetDesc().intensity;
        const m3dV& p = flare.GetPosition();
        source.position[0] = p.x, source.position[1] = p.y, source.position[2] = p.z;
        source.colour[0] = c.r * k, source.colour[1] = c.g * k, source.colour[2] = c.b * k, source.colour[3] = c.a * k;
        source.intensity = weight;
        source.flareType = flare.GetDesc().lensFlare;
    };
    // The current flare takes slot 0 before the sun; when the sun takes over, the flare moves to
    // slot 1 and fades out there while the sun fades in.
    if (lens.current) {
        fill(record.sources[0], *lens.current, lens.current->LensWeight(view) * lens.blend);
    } else if (lens.sunVisibility != 0.0f) {
        const gsrSKY_PARAMS& sky = gsrGetSky().params;
        const m3dV sun = SunPoint(camera, sky.sunDirection);
        gsrFLARE_SOURCE& source = record.sources[0];
        source.position[0] = sun.x, source.position[1] = sun.y, source.position[2] = sun.z;
        std::fill(source.colour, source.colour + 4, 255.0f * sky.lensFlareIntensity);
        source.intensity = lens.sunVisibility * lens.blend;
        source.flareType = sky.lensFlare;
    }
    if (lens.previous)
        fill(record.sources[1], *lens.previous, lens.previous->LensWeight(view) * (1.0f - lens.blend));
    gsrPOSTPROC& store = gsrGetPostProc();
    // With both intensities zero no effect is stored and the view's flag word is changed instead.
    if (record.sources[0].intensity != 0.0f || record.sources[1].intensity != 0.0f)
        store.SetEffect(view, record);
    else if (uint32_t* flags = store.FlagWord(PP_LENS_FLARE, view))
        *flags = (*flags & ~1u) | 4u;
}
