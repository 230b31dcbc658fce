#include "engine/render/gsr_light_buffer_draw.h"

#include <algorithm>

#include "engine/draw/vid_light_pack.h"
#include "engine/draw/vid_rend_driver.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/render/gsr_screen_cover.h"
#include "engine/render/gsr_screen_pass.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_fvf_descr.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"
#include "engine/video/vid_pass_obj.h"

namespace {

// Registers of the light-buffer shaders.
constexpr uint32_t kPsMatrix = 0;              // pixel c0-c3: the first light-buffer matrix
constexpr uint32_t kVsMatrix = 20;             // vertex c20-c21: the second
constexpr uint32_t kVsFirstMatrix = 22;        // vertex c22-c24: the first's rows 0-2
constexpr uint32_t kPsFirstLight = 26;         // pixel c26 up: four registers per light
constexpr uint32_t kPsShadowChannels = 4;      // pixel c4-c7: each shadow light's mask channel
constexpr uint32_t kPsFirstShadowLight = 10;   // pixel c10-c25: four shadow-mapped lights
constexpr uint32_t kShadowLightRegisters = 4 * gsrLBUF_SHADOW_LIGHTS;
// The vertex stage's copies of the shadow-mapped places and their channels,
// which it hands the pixel stage as flat inputs.
constexpr uint32_t kVsFirstShadowLight = 32;   // vertex c32-c47, as pixel c10-c25
constexpr uint32_t kVsShadowChannels = 48;     // vertex c48-c51, as pixel c4-c7
constexpr uint32_t kFirstLightSampler = 7;
constexpr uint32_t kMaskSampler = 5;
constexpr uint32_t kPointNoAniso = 5;   // sampling flags: point filtering, anisotropy off
constexpr int32_t kLightSamplers = 4;

// The tile quad's format: a four-component position and one texture set.
constexpr uint64_t kTileFormat = vidFVF_POSITION | vidFVF_POSITION_4 | vidFvfTexture(0);

// The first `places` shadow-mapped places (four registers each), into the
// pixel registers and the vertex stage's copy.
void LoadShadowPlaces(vidDRIVER_INTERFACE& device, const float* registers, uint32_t places)
{
    device.SetPSConstants(kPsFirstShadowLight, registers, 4 * places);
    device.SetVSConstants(kVsFirstShadowLight, registers, 4 * places);
}
// The first `places` mask channel selectors, the same way.
void LoadShadowChannels(vidDRIVER_INTERFACE& device, const float* registers, uint32_t places)
{
    device.SetPSConstants(kPsShadowChannels, registers, places);
    device.SetVSConstants(kVsShadowChannels, registers, places);
}

bool IsSrgb(const txmTEXTURE* texture) { return texture && (texture->flags & txmFLAG_SRGB) != 0; }

// Whether the tiles encode their sRGB targets' values in the shader and
// have them written as they are: where every target is sRGB and no input
// is (a draw writing raw reads raw too, and those inputs would then go
// undecoded). The stored values are those of the device's encode, within
// the rounding to 8 bits.
bool EncodesInTheShader(const gsrLBUF_VIEW& view)
{
    return IsSrgb(view.colour) && (!view.direction || IsSrgb(view.direction)) && !IsSrgb(view.normals) &&
           !IsSrgb(view.depth) && !IsSrgb(view.shadowMask);
}

// The walk's device side: lights to the pixel registers, each bucket's
// one-off draw of the light-buffer pass built when its variant changes and
// applied when the tiles switch to it, the tile's quad drawn from the
// uploaded vertices.
class DEVICE_SINK final : public gsrLBUF_SINK {
public:
    DEVICE_SINK(vidDRIVER& driver, vidDRIVER_INTERFACE& device, vidREND_DRIVER& renderDriver, gsrLBUF_STATE& state,
                const gsrLBUF_VIEW& view, vidDRIVER_DYNGEOM_BUFFER* geometry, vidDYNGEOM_SLOT* slot,
                const vidFVF_DESCR* format, int32_t vertexOffset, bool onGeometry, bool scissored)
        : m_driver(driver), m_device(device), m_renderDriver(renderDriver), m_state(state), m_view(view),
          m_geometry(geometry), m_slot(slot), m_format(format), m_vertexOffset(vertexOffset), m_onGeometry(onGeometry),
          m_scissored(scissored)
    {
    }

    void UploadLights(const vidLIGHT_RECORD* records, int32_t count) override
    {
        m_records = records;
        m_recordCount = count;
        m_plainPoints = std::all_of(records, records + std::max(count, 0), gsrLightBufferLightsAsPoint);
        if (count > 0)
            m_device.SetPSConstants(kPsFirstLight, records[0].v, uint32_t(count) * 4);
        // The snapshot keeps no projection textures: the default one.
        txmMANAGER* textures = txmGetManager();
        txmTEXTURE* none = textures ? textures->GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP) : nullptr;
        for (int32_t i = 0; i < std::min(count, kLightSamplers); ++i)
            txmBindTexture(none, m_device, kFirstLightSampler + uint32_t(i), 0, -1, true);
    }
    void UploadShadowLights(const vidLIGHT_RECORD* records, const float (*channels)[4]) override
    {
        LoadShadowPlaces(m_device, records[0].v, gsrLBUF_SHADOW_LIGHTS);
        m_shadowPoints = std::all_of(records, records + gsrLBUF_SHADOW_LIGHTS, gsrLightBufferLightsAsPoint);
        // A mask without shadow is not read: a zero channel selector gives
        // each light what a cleared mask would, no shadow (its texels may
        // hold anything, as nothing cleared them).
        const float none[gsrLBUF_SHADOW_LIGHTS][4] = {};
        LoadShadowChannels(m_device, m_view.shadowMaskClear ? none[0] : channels[0], gsrLBUF_SHADOW_LIGHTS);
        // The first place's channel: a set of one shadow-mapped light
        // reads that channel of the mask alone.
        m_firstChannel = -1;
        for (int32_t c = 0; c < 4; ++c)
            if (channels[0][c] == 1.0f)
                m_firstChannel = c;
    }
    int32_t LightSetVariant(const vidLIGHT_TILE_MASK&) override { return 0; }
    void ConfigureBucket(int32_t bucket, int32_t variant, int32_t shadowLights) override
    {
        (void)variant;
        m_shadowLights[bucket] = shadowLights;
        Build(bucket);
    }
    void DrawTile(int32_t bucket, int32_t firstVertex) override
    {
        if (Select(bucket))
            Scissored([&] {
                m_geometry->Draw(m_format, vidDYNGEOM_TRIANGLE_FAN,
                                 m_vertexOffset + firstVertex * int32_t(sizeof(gsrLBUF_VERTEX)), 4, -1, 0);
            });
    }
    // The tiles as one indexed list of rectangles of them, each made of the
    // corners of its tiles and split as a tile's fan is: fewer and larger
    // triangles than two a tile, so the rasteriser covers whole blocks of
    // pixels at once and shades no block twice along each tile's diagonal.
    // A draw a tile where the grid's vertices pass the reach of 16-bit
    // indices or the indices find no room.
    void DrawTiles(int32_t bucket, const int32_t* tiles, int32_t count) override
    {
        // A set whose lights are not all point lights (or all are, after
        // one that was not), or whose one shadow-mapped light has another
        // channel, takes its bucket's other shader.
        const vidPASS_LIGHTBUFFER_PARAMS& built = m_state.buckets[bucket];
        if ((built.pointLights != 0) != SetIsPointLights() || built.shadowChannel != ShadowChannel(bucket))
            Build(bucket);
        LoadShadowPlace(bucket);
        const size_t vertices = m_state.tiles.GetVertices().size();
        const int32_t tilesX = m_state.tiles.GetTilesX();
        if (count < 2 || vertices > kIndexReach || tilesX <= 0 || !Select(bucket)) {
            gsrLBUF_SINK::DrawTiles(bucket, tiles, count);
            return;
        }
        gsrLightBufferRects(tilesX, tiles, count, m_state.rects);
        std::vector<uint16_t>& indices = m_state.indices;
        indices.clear();
        for (const gsrLBUF_RECT& rect : m_state.rects) {
            // Top left of the first tile, top right of the last in the top
            // row, bottom right and bottom left of the bottom row's.
            const uint16_t corners[4] = {
                uint16_t((rect.r0 * tilesX + rect.c0) * 4 + 0), uint16_t((rect.r0 * tilesX + rect.c1) * 4 + 1),
                uint16_t((rect.r1 * tilesX + rect.c1) * 4 + 2), uint16_t((rect.r1 * tilesX + rect.c0) * 4 + 3)};
            for (const int corner : {0, 1, 2, 0, 2, 3})
                indices.push_back(corners[corner]);
        }
        int32_t indexOffset = -1;
        if (!m_geometry->FillIndices({m_slot, indices.data(), uint32_t(indices.size())}, &indexOffset) ||
            indexOffset < 0) {
            gsrLBUF_SINK::DrawTiles(bucket, tiles, count);
            return;
        }
        Scissored([&] {
            m_geometry->Draw(m_format, vidDYNGEOM_TRIANGLE_LIST, m_vertexOffset, int32_t(vertices), indexOffset,
                             int32_t(indices.size()));
        });
    }

private:
    // The draw once, or once under each of the cover's bands: the same
    // triangles each time, so every pixel drawn interpolates what it would
    // without the scissor, and the pixels left out are ones the pre-pass
    // did not draw, which the depth test would keep as they are.
    template <typename DRAW>
    void Scissored(const DRAW& draw)
    {
        if (!m_scissored) {
            draw();
            return;
        }
        for (const gsrSCREEN_RECT& band : m_state.scissors) {
            m_driver.SetScissor(band.x0, band.y0, band.x1, band.y1);
            draw();
        }
    }

    static constexpr size_t kIndexReach = 65536;

    // The bucket's pass record over the view's buffers for its shadow
    // count and the point-ness of the set's lights, and its one-off draw.
    void Build(int32_t bucket)
    {
        vidPASS_LIGHTBUFFER_PARAMS& record = m_state.buckets[bucket];
        record.texNorm = txmTEXTURE_REF(m_view.normals);
        record.texDepth = txmTEXTURE_REF(m_view.depth);
        record.texSMMask = txmTEXTURE_REF(m_view.shadowMask);
        const int32_t shadowLights = m_shadowLights[bucket];
        record.nLights = Folds(bucket) ? bucket - 1 : bucket;
        record.nLightsSM = shadowLights;
        record.colourOnly = m_view.direction ? 0 : 1;
        record.pointLights = SetIsPointLights() ? 1 : 0;
        // A tile without shadow-mapped lights adds nothing through the mask
        // (its shadow places hold no light), and a mask without shadow
        // holds its clear everywhere: one point read of a texel rather than
        // a filtered one, the same picture.
        record.useSMBlur = shadowLights == 0 || m_view.shadowMaskClear ? 0 : 1;
        record.shadowChannel = int8_t(ShadowChannel(bucket));
        record.encodeSrgb = EncodesInTheShader(m_view) ? 1 : 0;
        m_built[bucket] = m_renderDriver.BuildOneOffRecord(m_state.draws[bucket], vidPASS_INDEX_LIGHTBUFFER, &record,
                                                           uint32_t(kTileFormat), uint32_t(kTileFormat >> 32),
                                                           vidOBJ_COORD_SCREEN, vidBLOCK_MAIN);
        ++m_state.configured[bucket];
        m_current = -1;
    }

    // The mask channel the bucket's one shadow-mapped light reads alone;
    // -1 (the selectors' read) for none or several shadow-mapped lights,
    // or a mask without shadow (its selectors are zero).
    int32_t ShadowChannel(int32_t bucket) const
    {
        return m_shadowLights[bucket] == 1 && !m_view.shadowMaskClear ? m_firstChannel : -1;
    }

    // The pixel stage always shades one shadow-mapped place. A tile
    // without shadow-mapped lights gives that place its last plain light,
    // unshadowed (a zero channel selector), and takes the variant of one
    // light fewer: the same sum in the same order, one light's work less a
    // pixel. Only where the bucket holds exactly the tile's lights (up to
    // 16, no padded places) and the variant one fewer exists.
    bool Folds(int32_t bucket) const
    {
        return m_shadowLights[bucket] == 0 && bucket >= 1 && bucket <= 16 && m_records && m_recordCount == bucket;
    }
    // The shadow-mapped place of the tile's pass: the folded light, or
    // empty again after one was folded there.
    void LoadShadowPlace(int32_t bucket)
    {
        const float none[4][4] = {};
        if (Folds(bucket)) {
            LoadShadowPlaces(m_device, m_records[bucket - 1].v, 1);
            LoadShadowChannels(m_device, none[0], 1);
            m_folded = true;
        } else if (m_folded && m_shadowLights[bucket] == 0) {
            LoadShadowPlaces(m_device, none[0], 1);
            m_folded = false;
        }
    }

    // The bucket's pass applied when the tiles switch to it; whether its
    // tiles can be drawn.
    bool Select(int32_t bucket)
    {
        if (bucket != m_current) {
            m_current = bucket;
            m_applied = m_built[bucket] && m_renderDriver.ApplyOneOffRecord(m_state.draws[bucket]);
            // An unblurred mask is read point-sampled: the same picture.
            // A mask without shadow goes unread in effect (its lights' channel
            // selectors are zero): the built-in 1 x 1 black texture stands in
            // for it, one texel in the cache rather than a full-size image.
            if (m_applied && m_state.buckets[bucket].useSMBlur == 0) {
                txmMANAGER* textures = txmGetManager();
                txmTEXTURE* black =
                    textures && m_view.shadowMaskClear ? textures->GetBuiltIn(txmBUILT_IN_BLACK) : nullptr;
                txmBindTexture(black ? black : m_view.shadowMask, m_device, kMaskSampler, kPointNoAniso, -1, true);
            }
            // The tiles lie on the far plane: only pixels where the depth
            // pre-pass drew are shaded. The others keep the clear, no light,
            // which is what the pass gives a pixel without geometry (its
            // readers take a direction of alpha 0 as none).
            if (m_applied && m_onGeometry)
                m_device.SetDepth(false, true, gsrDEPTH_TEST_GREATER);
        }
        return m_applied && m_geometry && m_vertexOffset >= 0;
    }

    vidDRIVER& m_driver;
    vidDRIVER_INTERFACE& m_device;
    vidREND_DRIVER& m_renderDriver;
    gsrLBUF_STATE& m_state;
    const gsrLBUF_VIEW& m_view;
    vidDRIVER_DYNGEOM_BUFFER* m_geometry;
    vidDYNGEOM_SLOT* m_slot;
    const vidFVF_DESCR* m_format;
    int32_t m_vertexOffset;
    bool m_onGeometry;
    bool m_scissored;
    int32_t m_current = -1;
    bool m_applied = false;
    const vidLIGHT_RECORD* m_records = nullptr;
    int32_t m_recordCount = 0;
    int32_t m_shadowLights[gsrLBUF_BUCKETS] = {};
    bool m_folded = false;         // the shadow-mapped place holds a folded light
    int32_t m_firstChannel = -1;   // the set's first shadow-mapped light's mask channel
    // Whether the set's lights, and its shadow places (empty until a set
    // loads them), are all point lights or empty; a bucket's record says
    // whether it was built for point lights.
    bool m_plainPoints = true;
    bool m_shadowPoints = true;
    bool SetIsPointLights() const { return m_plainPoints && m_shadowPoints; }
    bool m_built[gsrLBUF_BUCKETS] = {};
};

void LightBufferMarkWritten(txmTEXTURE* target)
{
    if (target)
        target->SetUserFlag(false);
}

void LightBufferMarkReadable(txmTEXTURE* target)
{
    if (target)
        target->SetUserFlag(true);
}

}   // namespace

gsLIGHT_RECORD gsrLightCullRecord(const objLIGHT_DESC& light)
{
    gsLIGHT_RECORD record;
    record.kind = light.type;
    record.enabled = light.IsLit() ? 1 : 0;
    record.sideAxis1 = {light.matrix.m[0][0], light.matrix.m[0][1], light.matrix.m[0][2]};
    record.sideAxis2 = {light.matrix.m[1][0], light.matrix.m[1][1], light.matrix.m[1][2]};
    record.direction = light.GetDirection();
    record.position = light.GetPosition();
    record.rangeFactors[0] = light.baseRadius;
    record.rangeFactors[1] = light.radiusFactor[0];
    record.rangeFactors[2] = light.radiusFactor[1];
    record.coneAngle = light.coneAngle;
    return record;
}

void gsrViewLightLists(const objLIGHT_MNG* manager, int32_t camera, gsrLBUF_LISTS& out)
{
    out.count = 0;
    out.shadowCount = 0;
    if (!manager || camera < 0 || camera >= objLIGHT_MNG::kCameras)
        return;
    const auto& snapshot = manager->GetLightSnapshot(camera);
    const int32_t count = std::clamp(snapshot.count, 0, gsrLBUF_MAX_LIGHTS);
    for (int32_t i = 0; i < count; ++i) {
        out.cull[i] = gsrLightCullRecord(snapshot.desc[i]);
        PackLight(snapshot.desc[i], out.packed[i]);
    }
    out.count = count;
    const auto& shadows = manager->GetShadowSnapshot(camera);
    const int32_t shadowCount = std::clamp(shadows.count, 0, gsrLBUF_SHADOW_LIGHTS);
    for (int32_t i = 0; i < shadowCount; ++i) {
        out.shadowCull[i] = gsrLightCullRecord(shadows.desc[i]);
        PackLight(shadows.desc[i], out.shadowPacked[i]);
    }
    out.shadowCount = shadowCount;
}

int32_t gsrDrawLightBuffer(vidDRIVER& driver, gsrLBUF_STATE& state, const gsrLBUF_VIEW& view,
                           const gsrLBUF_LISTS& lists)
{
    vidDRIVER_INTERFACE* device = driver.GetInterface();
    if (!device || !view.normals || !view.camera || !view.renderDriver)
        return -1;
    LightBufferMarkWritten(view.direction);
    LightBufferMarkWritten(view.colour);

    const int32_t width = view.normals->GetWidth();
    const int32_t height = view.normals->GetHeight();
    const int32_t tilesX = gsrLightBufferTiles(width);
    const int32_t tilesY = gsrLightBufferTiles(height);
    state.frusta.UpdateLightTiles(*view.camera, width, height);
    if (!state.tiles.FillMasks(state.frusta, lists.cull, lists.count, nullptr, 0, lists.shadowCull, lists.shadowCount))
        return -1;

    // Colour and direction as the two targets (the colour alone without a
    // direction target), cleared to zero, over the main depth the tiles
    // test against; the inputs keep the readable state they came with.
    driver.PushRenderTargets();
    vidRENDER_TARGETS targets;
    targets.flags = vidTARGET_MAIN_DEPTH;
    targets.color0 = view.colour;
    targets.color1 = view.direction;
    driver.SetRenderTargets(targets);
    driver.Clear(vidCLEAR_TARGET, vidCLEAR_RECORD{});

    m3dMATR first;
    // Without a float depth sample the builder leaves the second matrix as
    // it was: it goes to the registers as the identity, not as stack bytes.
    m3dMATR second;
    second.SetIdentity();
    if (BuildLightBufferMatrices(first, second, view.view, view.projection, view.viewProjection, width, height,
                                 view.zSampleFloat)) {
        device->SetPSConstants(kPsMatrix, &first.m[0][0], 4);
        device->SetVSConstants(kVsMatrix, &second.m[0][0], 2);
        // The vertex stage takes the world ray and the camera from the
        // first matrix's rows 0-2: the pixel stage's register reads cost a
        // software rasteriser far more than interpolated inputs.
        device->SetVSConstants(kVsFirstMatrix, &first.m[0][0], 3);
    }

    // The shadow-mapped light places (pixel c10-c25, vertex c32-c47) hold
    // no light until a tile's shadow lights fill them: black, so what other
    // passes left in those registers lights nothing; their channels zero.
    const float noLights[kShadowLightRegisters][4] = {};
    LoadShadowPlaces(*device, &noLights[0][0], gsrLBUF_SHADOW_LIGHTS);
    LoadShadowChannels(*device, &noLights[0][0], gsrLBUF_SHADOW_LIGHTS);

    state.tiles.UpdateTileGrid(tilesY, height, width, tilesX);
    // Every frame the tile vertices go to the dynamic buffer.
    vidDRIVER_DYNGEOM_BUFFER* geometry = device->GetDynGeom();
    vidFVF_TABLE* formats = vidGetFormatTable();
    const vidFVF_DESCR* format = formats ? formats->GetFormat(kTileFormat) : nullptr;
    vidDYNGEOM_SLOT* slot = geometry ? geometry->Begin(format) : nullptr;
    int32_t vertexOffset = -1;
    const std::vector<gsrLBUF_VERTEX>& vertices = state.tiles.GetVertices();
    if (slot && !vertices.empty()) {
        vidDYNGEOM_VERTICES upload;
        upload.slot = slot;
        upload.source = vertices.data();
        upload.stride = sizeof(gsrLBUF_VERTEX);
        upload.count = uint32_t(vertices.size());
        if (!geometry->FillVertices(upload, &vertexOffset))
            vertexOffset = -1;
    }

    // Where the tiles test the main depth, a cover that leaves cells out
    // gives the scissors: its bands of the tiles' height.
    const bool onGeometry = gsrMainDepthHoldsTheScene(driver);
    const bool scissored = onGeometry && view.cover && view.cover->GetWidth() == width &&
                           view.cover->GetHeight() == height && !view.cover->CoversAll();
    if (scissored)
        view.cover->Bands(gsrLBUF_TILE, state.scissors);
    const bool scissorWasOn = scissored && driver.IsScissorOn();
    DEVICE_SINK sink(driver, *device, *view.renderDriver, state, view, geometry, slot, format, vertexOffset, onGeometry,
                     scissored);
    int32_t configuredBefore[gsrLBUF_BUCKETS];
    std::copy(std::begin(state.configured), std::end(state.configured), configuredBefore);
    const int32_t drawn = state.tiles.Walk(lists.packed, lists.count, sink, lists.shadowPacked, lists.shadowCount);
    // The scissor as the targets' switch left it: the whole target, the
    // test as it was.
    if (scissored) {
        driver.SetScissor(0, 0, width, height);
        if (!scissorWasOn)
            driver.SetScissorOff();
    }
    if (geometry)
        geometry->End(slot);
    // The buckets hold their textures only while the view draws: those this
    // view configured are emptied again (the others were, after theirs).
    for (int32_t b = 0; b < gsrLBUF_BUCKETS; ++b)
        if (state.configured[b] != configuredBefore[b]) {
            state.buckets[b] = vidPASS_LIGHTBUFFER_PARAMS{};
            state.draws[b] = vidONE_OFF_DRAW{};
        }

    LightBufferMarkReadable(view.direction);
    LightBufferMarkReadable(view.colour);
    LightBufferMarkWritten(view.shadowMask);
    driver.PopRenderTargets();
    return drawn;
}
