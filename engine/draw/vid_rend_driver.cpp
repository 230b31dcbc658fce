// vidREND_DRIVER: the least video render driver and its immediate drawing.
#include "engine/draw/vid_rend_driver.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/draw/vid_mtl_setup.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/os/ds_stopwatch.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

// clang-format off
constexpr uint16_t kOBoxIndices[36] = {
    3, 2, 1,  3, 1, 0,  1, 2, 6,  1, 6, 5,  4, 5, 6,  4, 6, 7,
    0, 4, 7,  0, 7, 3,  0, 1, 5,  0, 5, 4,  2, 3, 7,  2, 7, 6,
};
// clang-format on

// The state constants the coloured operations set with their format.
constexpr int32_t kColouredConstants[2] = {2, 0};

// The fixed camera tables.
struct FIXED_CAMERAS {
    // The positions start at zero through their initialiser. The matrices are set to identity
    // here, so a table that nobody has written yet still holds usable transforms.
    FIXED_CAMERAS()
    {
        for (m3dMATR& m : matrices)
            m.SetIdentity();
    }
    m3dV positions[vidFIXED_CAMERA_COUNT] = {};
    m3dMATR matrices[vidFIXED_CAMERA_COUNT];
};

FIXED_CAMERAS& FixedCameras()
{
    // Built on the first call and kept until the program ends, so the pointers handed out below
    // stay valid. Both accessors give the start of vidFIXED_CAMERA_COUNT writable entries that all
    // callers share.
    static FIXED_CAMERAS tables;
    return tables;
}

}   // namespace

m3dV* vidFixedCameraPositions() { return FixedCameras().positions; }
m3dMATR* vidFixedCameraMatrices() { return FixedCameras().matrices; }

// The video layer's render driver ends each scene's frame with the shader
// cache's frame end and sets up the materials of the scenes it prepares,
// unless hooks are already installed.
namespace {

// The driver constructed last. The constructor stores it and the destructor clears it, so it is
// null before the first driver exists.
std::atomic<vidREND_DRIVER*> gRendDriver{nullptr};

}   // namespace

vidREND_DRIVER* vidGetRendDriver() { return gRendDriver.load(); }

vidREND_DRIVER::vidREND_DRIVER()
{
    gRendDriver.store(this);
    m_world.SetIdentity();
    if (!rendGetVideoHooks().endShaderFrame) {
        // The whole hook set is read, changed in one entry and written back, so hooks that others
        // installed survive.
        rendVIDEO_HOOKS hooks = rendGetVideoHooks();
        hooks.endShaderFrame = vidShaderCacheEndFrame;
        rendSetVideoHooks(hooks);
    }
    // One material hook already present, of either kind, is enough to leave the material setup
    // alone.
    if (!rendGetVideoHooks().setupMaterials && !rendGetVideoHooks().setupObjectMaterials)
        vidInstallMaterialSetup();
}

vidREND_DRIVER::~vidREND_DRIVER()
{
    // The exchange needs a variable it can overwrite with the value it found. It clears the
    // pointer only while it still names this driver: with A built before B, destroying A leaves B
    // registered.
    vidREND_DRIVER* self = this;
    gRendDriver.compare_exchange_strong(self, nullptr);
}

void vidREND_DRIVER::SetCameraMatrices(int index, const m3dMATR& view, const m3dMATR& projection,
                                       const m3dMATR& viewProjection, const float eye[4])
{
    // GetCurrentViewCamera looks the view up by this index, so it has to follow each camera
    // change.
    currentCamera = index;
    rendDRIVER::SetCameraMatrices(index, view, projection, viewProjection, eye);
    // The draws that follow see this camera: its transforms and its shader
    // constants.
    if (eye)
        std::copy(eye, eye + 4, m_eye);
    // A null eye leaves m_eye as the previous camera set it. Without a video driver the transforms
    // are still set, with a null interface.
    vidDRIVER* driver = vidGetDriver();
    SetViewTransforms(driver ? driver->GetInterface() : nullptr, &view, projection, viewProjection, nullptr);
}

const m3dCAMERA* vidREND_DRIVER::GetCurrentViewCamera()
{
    const rendVIEW_LIST& views = GetViews();
    // The index comes from the last SetCameraMatrices and may not fit the present view list;
    // outside 0 to count - 1 there is no camera. The pointer returned points into that list, not
    // to a copy.
    if (currentCamera < 0 || currentCamera >= views.count)
        return nullptr;
    return &views.views[currentCamera].camera;
}

bool vidREND_DRIVER::UpdateInstance(objINSTANCE* instance)
{
    UpdateInstanceRenderData(instance);
    return true;
}

bool vidREND_DRIVER::IsDeviceReady() const
{
    const vidDRIVER* driver = vidGetDriver();
    return driver && driver->IsOpen();
}

uint32_t vidREND_DRIVER::StampTime() { return dsGetTimeMs(); }

int vidREND_DRIVER::PrepareScene(objSCENE* scene, int enable)
{
    // Stamped before the base preparation, so code reached from there already sees this scene's
    // time.
    m_attachTime = StampTime();
    return rendDRIVER::PrepareScene(scene, enable);
}

void vidREND_DRIVER::SetWorldMatrix(const m3dMATR* matrix)
{
    // Outside immediate mode the call has no effect: m_world keeps its value and m_worldSets does
    // not count it.
    if (!m_immediateMode)
        return;
    if (matrix)
        m_world = *matrix;
    else
        m_world.SetIdentity();
    ++m_worldSets;
}

int vidREND_DRIVER::DrawImmediate(const vidIMM_DRAW& draw) { return vidImmDraw(m_dynGeom, draw) ? 1 : 0; }

bool vidREND_DRIVER::DrawTriangles(const void* vertices, int32_t vertexCount, const uint16_t* indices,
                                   int32_t triangleCount, uint32_t flags, int32_t variant, uint32_t tag)
{
    vidIMM_DRAW draw;
    draw.kind = vidPRIM_TRIANGLE_LIST;
    draw.vertices = vertices;
    draw.vertexCount = vertexCount;
    draw.indices = indices;
    // Callers count triangles while the draw counts indices: the 12 triangles of a box become 36.
    draw.indexCount = triangleCount * 3;
    draw.formatFlags = flags;
    draw.formatVariant = variant;
    draw.tag = tag;
    return DrawImmediate(draw) != 0;
}

vidREND_DRIVER::SCRATCH vidREND_DRIVER::LockScratch()
{
    // This hands out the driver's own arrays, the same memory on each call, so a second lock
    // overwrites what the first caller wrote. The index room is given in bytes, not in indices.
    ++m_scratchLocks;
    return {m_scratchVertices.data(), int32_t(m_scratchVertices.size()), m_scratchIndices.data(),
            int32_t(m_scratchIndices.size() * sizeof(uint16_t))};
}

// Gives the caller memory to write vertices and indices into, either straight in the device's
// dynamic buffers or, when that is not possible, in the driver's own arrays. EndScratchDraw must
// follow with the counts really written; it tells the two routes apart by whether m_scratchDraw
// holds a slot.
vidREND_DRIVER::SCRATCH vidREND_DRIVER::BeginScratchDraw(uint32_t flags, int32_t variant, int32_t vertexSize)
{
    // A draw left open is ended with zero counts, which draws nothing but unlocks its memory and
    // ends its slot. Resetting m_scratchDraw first would lose that slot.
    if (m_scratchDraw.open)
        EndScratchDraw(0, 0, 0);
    m_scratchDraw = SCRATCH_DRAW{};
    m_scratchDraw.open = true;
    m_scratchDraw.flags = flags;
    m_scratchDraw.variant = variant;
    m_scratchDraw.vertexSize = vertexSize;
    const vidVERTEX_FORMAT* known = vidFindVertexFormat(flags, variant);
    // A size given by the caller wins over the known format's. If neither exists the size is 0,
    // which rules out the device route and so also keeps the division by the stride below from
    // seeing a zero.
    const vidVERTEX_FORMAT given = {flags, variant, vertexSize > 0 ? vertexSize : known ? known->size : 0};
    // While m_dynGeom is recording, the device buffers are bypassed, so the draw reaches m_dynGeom
    // through DrawImmediate at the end.
    vidDRIVER_DYNGEOM_BUFFER* device = given.size > 0 && !m_dynGeom.IsRecording() ? vidGetDynGeom() : nullptr;
    const vidFVF_DESCR* format = device ? vidImmDeviceFormat(given) : nullptr;
    vidDYNGEOM_SLOT* slot = format ? device->Begin(format) : nullptr;
    if (!slot)
        return LockScratch();
    // A lock that meets a ring's end restarts it and fails once.
    const uint32_t stride = uint32_t(given.size);
    // Whole vertices only: a limit of 1000 bytes and a stride of 24 would give 41 vertices, 984
    // bytes. EndScratchDraw repeats this division and must get the same number.
    const uint32_t vertices = uint32_t(vidREND_LIMIT) / stride;
    const uint32_t indices = uint32_t(vidREND_LIMIT) / sizeof(uint16_t);
    void* vertexMemory = nullptr;
    uint16_t* indexMemory = nullptr;
    int32_t vertexOffset = -1;
    int32_t indexOffset = -1;
    bool locked = device->LockVertices(slot, stride, vertices, &vertexOffset, &vertexMemory) ||
                  device->LockVertices(slot, stride, vertices, &vertexOffset, &vertexMemory);
    // The second attempt runs only if the first failed. When both fail, the vertex lock already
    // held is given back in full, so no half-locked slot remains.
    if (locked && !device->LockIndices(slot, indices, &indexOffset, &indexMemory) &&
        !device->LockIndices(slot, indices, &indexOffset, &indexMemory)) {
        device->UnlockVertices(slot, stride * vertices);
        locked = false;
    }
    if (!locked) {
        // The slot is ended before falling back. m_scratchDraw.slot is still null here, so
        // EndScratchDraw will draw from the driver's own arrays.
        device->End(slot);
        return LockScratch();
    }
    // LockScratch counts its own locks; this route does not pass through it and counts here.
    ++m_scratchLocks;
    m_scratchDraw.device = device;
    m_scratchDraw.format = format;
    m_scratchDraw.slot = slot;
    m_scratchDraw.vertexOffset = vertexOffset;
    m_scratchDraw.indexOffset = indexOffset;
    m_scratchDraw.vertexStride = int32_t(stride);
    return {static_cast<uint8_t*>(vertexMemory), int32_t(stride * vertices), indexMemory,
            int32_t(indices * sizeof(uint16_t))};
}

bool vidREND_DRIVER::EndScratchDraw(int32_t vertexCount, int32_t triangleCount, uint32_t tag)
{
    const SCRATCH_DRAW draw = m_scratchDraw;
    // Cleared before anything is drawn, so a second end without a new begin returns false.
    m_scratchDraw = SCRATCH_DRAW{};
    if (!draw.open)
        return false;
    const bool any = vertexCount > 0 && triangleCount > 0;
    if (!draw.slot) {
        if (!any)
            return false;
        vidIMM_DRAW own;
        own.vertices = m_scratchVertices.data();
        own.vertexCount = vertexCount;
        own.indices = m_scratchIndices.data();
        own.indexCount = 3 * triangleCount;
        own.formatFlags = draw.flags;
        own.formatVariant = draw.variant;
        own.tag = tag;
        own.vertexSize = draw.vertexSize;
        return DrawImmediate(own) != 0;
    }
    // The locks took the full room, so each unlock hands back what was not used: vertices in
    // bytes, indices as a count. With room for 41 vertices of 24 bytes and 4 used, 37 * 24 = 888
    // bytes go back.
    const int32_t vertexRoom = vidREND_LIMIT / draw.vertexStride;
    const int32_t indexRoom = vidREND_LIMIT / int32_t(sizeof(uint16_t));
    // Counts beyond the room are cut to it. With nothing to draw both become 0 and the whole lock
    // is returned.
    const int32_t used = any ? std::clamp(vertexCount, 0, vertexRoom) : 0;
    const int32_t usedIndices = any ? std::clamp(3 * triangleCount, 0, indexRoom) : 0;
    draw.device->UnlockVertices(draw.slot, uint32_t((vertexRoom - used) * draw.vertexStride));
    draw.device->UnlockIndices(draw.slot, uint32_t(indexRoom - usedIndices));
    // Drawn after both unlocks and before End, while the slot is still held.
    if (any)
        draw.device->Draw(draw.format, vidDYNGEOM_TRIANGLE_LIST, draw.vertexOffset, used, draw.indexOffset,
                          usedIndices);
    draw.device->End(draw.slot);
    // Tells whether there was something to draw, not how the device's draw went.
    return any;
}

void vidREND_DRIVER::DrawUnindexed(int32_t kind, uint32_t tag, const void* vertices, int32_t count, uint32_t flags,
                                   int32_t variant)
{
    // The vertices are taken as world-space positions, so a matrix left by an earlier
    // SetWorldMatrix must not move them.
    SetWorldMatrix(nullptr);
    vidIMM_DRAW draw;
    draw.kind = kind;
    draw.vertices = vertices;
    draw.vertexCount = count;
    draw.formatFlags = flags;
    draw.formatVariant = variant;
    draw.tag = tag;
    DrawImmediate(draw);
}

void vidREND_DRIVER::DrawPolygon(const void* vertices, int32_t count, uint32_t flags, int32_t variant)
{
    DrawUnindexed(vidPRIM_POLYGON, vidMakeTag("POLY"), vertices, count, flags, variant);
}

void vidREND_DRIVER::DrawTriangleList(const void* vertices, int32_t count, uint32_t flags, int32_t variant)
{
    DrawUnindexed(vidPRIM_TRIANGLE_LIST, vidMakeTag("TRIL"), vertices, count, flags, variant);
}

void vidREND_DRIVER::DrawLines(const void* vertices, int32_t count, uint32_t flags, int32_t variant)
{
    DrawUnindexed(vidPRIM_LINE_LIST, vidMakeTag("LINE"), vertices, count, flags, variant);
}

void vidREND_DRIVER::DrawLineStrip(const void* vertices, int32_t count, uint32_t flags, int32_t variant)
{
    DrawUnindexed(vidPRIM_LINE_STRIP, vidMakeTag("LINE"), vertices, count, flags, variant);
}

void vidREND_DRIVER::SetDrawState(const vidDRAW_STATE& state) { m_dynGeom.SetState(state); }

void vidREND_DRIVER::DrawColoredPolygon(int32_t count, const vidIMM_VERTEX* vertices, int32_t value, uint32_t argb,
                                        txmTEXTURE* texture)
{
    const txmTEXTURE_REF hold(texture);   // held while the draw runs
    vidDRAW_STATE state;
    // Unpacks ARGB into red, green, blue, alpha from 0 to 1: 0x80FF0000 gives 1, 0, 0 and about
    // 0.502.
    state.colour[0] = float((argb >> 16) & 0xFF) / 255.0f;
    state.colour[1] = float((argb >> 8) & 0xFF) / 255.0f;
    state.colour[2] = float(argb & 0xFF) / 255.0f;
    state.colour[3] = float(argb >> 24) / 255.0f;
    state.texture = texture;
    state.value = value;
    state.formatFlags = vidFORMAT_COLOURED;
    state.formatVariant = vidFORMAT_COLOURED_VARIANT;
    state.constants[0] = kColouredConstants[0];
    state.constants[1] = kColouredConstants[1];
    // The state has to be in place before the draw below, and names the same vertex format as that
    // draw.
    SetDrawState(state);
    DrawUnindexed(vidPRIM_POLYGON, vidMakeTag("POLY"), vertices, count, vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT);
}

void vidREND_DRIVER::DrawPointPolygon(const vidPOINT_LIST& points, int32_t value, uint32_t argb, txmTEXTURE* texture)
{
    if (points.count <= 0 || !points.points)
        return;
    std::vector<vidIMM_VERTEX> vertices(size_t(points.count));
    for (int32_t i = 0; i < points.count; ++i) {
        const m3dV& p = points.points[i];
        // Points carry no texture coordinates, so each vertex gets 0, 0. The colour goes into the
        // vertices here and into the draw state as well.
        vertices[size_t(i)] = {p.x, p.y, p.z, argb, 0.0f, 0.0f};
    }
    DrawColoredPolygon(points.count, vertices.data(), value, argb, texture);
}

void vidREND_DRIVER::FillRectVertices(vidIMM_VERTEX out[4], float x0, float y0, float u0, float v0, float x1, float y1,
                                      float u1, float v1, float z)
{
    // The corners run around the edge, not row by row, because they are drawn as one polygon;
    // swapping two neighbours would make it cross itself. The vertices are white, so a rectangle's
    // colour comes from the draw state alone.
    out[0] = {x0, y0, z, 0xFFFFFFFFu, u0, v0};
    out[1] = {x0, y1, z, 0xFFFFFFFFu, u0, v1};
    out[2] = {x1, y1, z, 0xFFFFFFFFu, u1, v1};
    out[3] = {x1, y0, z, 0xFFFFFFFFu, u1, v0};
}

void vidREND_DRIVER::DrawRect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1, float z,
                              int32_t value, uint32_t argb, txmTEXTURE* texture)
{
    vidIMM_VERTEX vertices[4];
    FillRectVertices(vertices, x0, y0, u0, v0, x1, y1, u1, v1, z);
    DrawColoredPolygon(4, vertices, value, argb, texture);
}

void vidREND_DRIVER::DrawOBox(const m3dOBOX& box)
{
    m3dV corners[8];
    box.GetCorners(corners);
    // DrawTriangles does not touch the world matrix, unlike DrawUnindexed, so it is reset here for
    // the box's corners.
    SetWorldMatrix(nullptr);
    DrawTriangles(corners, 8, kOBoxIndices, 12, vidFORMAT_POSITION, 0, vidMakeTag("OBB "));
}

const float* vidREND_DRIVER::MakeScreenQuad(vidSCREEN_VERTEX out[4], float width, float height, float z,
                                            float textureWidth, float textureHeight, const float* source,
                                            const float* destination) const
{
    return vidMakeScreenQuad(out, width, height, z, textureWidth, textureHeight, source, destination, m_pixelCentre);
}

void vidSetDefaultDrawState(vidREND_DRIVER& driver)
{
    // Fields not set here keep the defaults of vidDRAW_STATE. Format and constants match those
    // DrawColoredPolygon sets.
    vidDRAW_STATE state;
    state.formatFlags = vidFORMAT_COLOURED;
    state.formatVariant = vidFORMAT_COLOURED_VARIANT;
    state.constants[0] = kColouredConstants[0];
    state.constants[1] = kColouredConstants[1];
    driver.SetDrawState(state);
}
