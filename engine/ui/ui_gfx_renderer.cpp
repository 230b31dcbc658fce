/*
 * Gathers the movie kit's drawing into batches of triangles, lines or glyph quads and hands each
 * batch to the engine's UI pass. The state setters write the current state and flag what differs
 * from the state captured with the last draw; a draw method flushes when such a difference matters
 * to its kind, appends its vertices and captures again. Flushing fills a pass record from the
 * captured state and submits it. A display has to be begun before drawing, since that sets scale
 * and target size, and ended so that the last batch is drawn. Mask changes flush on their own
 * because the stencil state applies to whole batches. Video frames live in shared plane textures
 * and are drawn as one more glyph quad.
 */
#include "engine/ui/ui_gfx_renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/draw/vid_rend_driver.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ap_config.h"
#include "engine/ui/ui_gfx_image.h"
#include "engine/ui/ui_gfx_texture.h"
#include "engine/ui/ui_manager.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_obj_pass_options.h"
#include "engine/video/vid_pass.h"

namespace gfx {

namespace {

// A twip is a twentieth of a pixel; the factor 20 in ToTwips, DrawVideo and DrawGlyphs is the
// inverse of this.
constexpr float kTwip = 0.05f;   // pixels
constexpr uint32_t kCreateIfMissing = 0x4004040;
constexpr int32_t kPlaneFormat = 3;   // one byte a pixel

// Stencil flags of the driver interface.
constexpr uint32_t kStencilAlways = 0x4;
constexpr uint32_t kStencilEqual = 0x10;
constexpr uint32_t kStencilPassReplace = 0x40;
constexpr uint32_t kStencilPassKeep = 0x80;
constexpr uint32_t kStencilDepthFailKeep = 0x800;
constexpr uint32_t kStencilAll = 0xFFFF;

// Vertex layouts of the pass's draws (vertex-format words, low and high).
constexpr uint32_t kLayoutXY16 = 13;
constexpr uint32_t kLayoutXY16Colour = 0x4000000D;
constexpr uint32_t kLayoutXY16ColourFactor = 0xC000000D;
constexpr uint32_t kLayoutGlyph = 0x40000005;
constexpr int32_t kLayoutGlyphWord = 16;

// The result applies `first`, then `second`. With `first` moving x by 10 and `second` doubling x,
// tx becomes 2 * 10 + 0 = 20; with the arguments swapped it would be 10.
gfxMATRIX Multiply(const gfxMATRIX& second, const gfxMATRIX& first)
{
    gfxMATRIX m;
    m.a = second.a * first.a + second.b * first.c;
    m.b = second.a * first.b + second.b * first.d;
    m.tx = second.a * first.tx + second.b * first.ty + second.tx;
    m.c = second.c * first.a + second.d * first.c;
    m.d = second.c * first.b + second.d * first.d;
    m.ty = second.c * first.tx + second.d * first.ty + second.ty;
    return m;
}

// Lays a 2D matrix out as two shader rows. The third column stays zero because positions have no
// depth, and the translation sits in the fourth.
void SetRows(const gfxMATRIX& m, float row1[4], float row2[4])
{
    row1[0] = m.a, row1[1] = m.b, row1[2] = 0.0f, row1[3] = m.tx;
    row2[0] = m.c, row2[1] = m.d, row2[2] = 0.0f, row2[3] = m.ty;
}

// Rounds to the nearest twip and holds the result at the 16-bit limits, about 1638 pixels either
// way, where a plain cast would wrap to the opposite side.
int16_t ToTwips(float pixels) { return int16_t(std::clamp(std::lround(pixels * 20.0f), -32768L, 32767L)); }

// Moves alpha from the lowest byte to the highest: 0x11223344 becomes 0x44112233.
uint32_t RgbaToArgb(uint32_t rgba) { return rgba >> 8 | rgba << 24; }

}   // namespace

gfxRENDERER::gfxRENDERER()
{
    int32_t width = 852;
    int32_t height = 472;
    if (const apCONFIG* config = apConfigGetGlobal()) {
        config->GetInt("CONFIG", "GFxVideoTextureWidth", width);
        config->GetInt("CONFIG", "GFxVideoTextureHeight", height);
    }
    txmMANAGER* manager = txmGetManager();
    // A side below 2 would give the halved U and V planes a size of zero. Returning here leaves
    // the plane references empty, and VideoTexture then answers null.
    if (!manager || width < 2 || height < 2)
        return;
    for (int plane = 0; plane < 4; ++plane) {
        char name[32];
        std::snprintf(name, sizeof name, "gfx_video_texture_%c", "YUVA"[plane]);
        txmTEXTURE* texture = manager->GetTexture(name, kCreateIfMissing);
        // U and V have half the width and half the height of Y and A: at the default 852 by 472
        // they are 426 by 236.
        const bool half = plane == 1 || plane == 2;
        const int32_t w = half ? width / 2 : width;
        const int32_t h = half ? height / 2 : height;
        // A plane that cannot be made keeps an empty reference and the loop goes on;
        // UploadVideoPlanes passes over such planes.
        if (!texture || !texture->Create(w, h, 1, kPlaneFormat, 1, 1))
            continue;
        m_planes[plane].Assign(texture);
        CountTexture(1, int64_t(w) * h);
        // Black in the UI shader's conversion (video range): Y 16, U and V
        // 128; the alpha plane clear.
        const uint8_t value = plane == 0 ? 16 : plane == 3 ? 0 : 128;
        // The copy in main memory takes its size from the texture itself, because
        // UploadVideoPlanes compares the two sizes before it copies.
        if (plane < 3)
            m_planePixels[plane].assign(size_t(texture->GetWidth()) * size_t(texture->GetHeight()), value);
        int32_t pitch = 0;
        if (uint8_t* pixels = texture->Lock(0, 0, pitch)) {
            // Filled row by row, since the pitch of a locked texture may be larger than its width.
            for (int32_t row = 0; row < texture->GetHeight(); ++row)
                std::memset(pixels + int64_t(row) * pitch, value, size_t(texture->GetWidth()));
            texture->Unlock(0);
        }
    }
}

gfxRENDERER::~gfxRENDERER()
{
    // The video texture was made with a reference to this renderer, so it goes first, while the
    // planes and the counters still exist.
    m_video.reset();
    for (txmTEXTURE_REF& plane : m_planes)
        plane.Release();
}

std::unique_ptr<gfxTEXTURE> gfxRENDERER::CreateTexture() { return std::make_unique<gfxTEXTURE>(*this, false); }

std::unique_ptr<gfxTEXTURE> gfxRENDERER::CreateVideoTexture() { return std::make_unique<gfxTEXTURE>(*this, true); }

// Makes the shared video texture at first use, in the size of the Y plane, and keeps it. When its
// set-up fails nothing is stored, so the next call tries again.
gfxTEXTURE* gfxRENDERER::VideoTexture()
{
    txmTEXTURE* y = m_planes[0].Get();
    if (!y)
        return nullptr;
    if (!m_video) {
        std::unique_ptr<gfxTEXTURE> video = CreateVideoTexture();
        // Without an alpha plane of its own (format 0): the kit's videos are opaque.
        if (!video->InitDynamic(y->GetWidth(), y->GetHeight(), 0, 1, gfxTEXTURE_USAGE_VIDEO))
            return nullptr;
        m_video = std::move(video);
    }
    return m_video.get();
}

// After true the planes stay mapped until UnmapVideo is called. The caller writes through the
// returned pointers in between.
bool gfxRENDERER::MapVideo(pltUI_VIDEO_PLANE planes[4])
{
    gfxTEXTURE* video = VideoTexture();
    if (!video || video->Map(0, 4, planes) != 4)
        return false;
    // The fourth pointer is left out of the test because the video is made without an alpha plane
    // of its own.
    if (!planes[0].pixels || !planes[1].pixels || !planes[2].pixels) {
        video->Unmap();
        return false;
    }
    return true;
}

// Gives the main-memory copy of Y, U or V (0 to 2). The answer is null for another index, and for
// a plane whose texture was not made, as its copy was never given a size.
uint8_t* gfxRENDERER::GetVideoPlanePixels(int plane)
{
    return plane >= 0 && plane < 3 && !m_planePixels[plane].empty() ? m_planePixels[plane].data() : nullptr;
}

void gfxRENDERER::UploadVideoPlanes()
{
    if (!m_planesChanged)
        return;
    // Cleared before copying, so several video batches drawn from the same frame cost one upload;
    // nothing is copied again until the flag is set anew.
    m_planesChanged = false;
    // The kit's frames carry Y, U and V; the alpha plane is written whole
    // where a video with alpha is made (gfxTEXTURE::InitDynamic).
    for (int plane = 0; plane < 3; ++plane) {
        txmTEXTURE* texture = m_planes[plane].Get();
        const std::vector<uint8_t>& copy = m_planePixels[plane];
        const int32_t width = texture ? texture->GetWidth() : 0;
        // The row copies below rely on both sides having the same size, so a plane whose copy does
        // not match its texture is passed over.
        if (!texture || copy.size() != size_t(width) * size_t(texture->GetHeight()))
            continue;
        int32_t pitch = 0;
        uint8_t* pixels = texture->Lock(0, 0, pitch);
        if (!pixels)
            continue;
        // The copy is packed at exactly `width` bytes a row while the texture advances by its
        // pitch, hence the two different steps.
        for (int32_t row = 0; row < texture->GetHeight(); ++row)
            std::memcpy(pixels + int64_t(row) * pitch, copy.data() + int64_t(row) * width, size_t(width));
        texture->Unlock(0);
    }
}

void gfxRENDERER::UnmapVideo()
{
    if (m_video)
        m_video->Unmap();
}

void gfxRENDERER::DrawVideo(const pltUI_RECT& rect, float s1, float t1, float alpha)
{
    gfxTEXTURE* video = VideoTexture();
    // Written as a negated test so that a width or height that is not a number is turned away too,
    // not just zero and negative ones.
    if (!video || !(rect.width > 0.0f && rect.height > 0.0f))
        return;
    // The rectangle goes from pixels to twips. The texture range starts at the top left corner, so
    // s1 = 0.5 shows the left half of the planes. The colour is opaque white, which leaves the
    // fading to the colour transform.
    const gfxBITMAP_DESC frame = {rect.left * 20.0f,
                                  rect.top * 20.0f,
                                  (rect.left + rect.width) * 20.0f,
                                  (rect.top + rect.height) * 20.0f,
                                  0.0f,
                                  0.0f,
                                  std::clamp(s1, 0.0f, 1.0f),
                                  std::clamp(t1, 0.0f, 1.0f),
                                  0xFFFFFFFFu};
    const gfxCXFORM kept = m_current.cxform;
    gfxCXFORM faded = kept;
    faded.mul[3] *= std::clamp(alpha, 0.0f, 1.0f);
    SetCxform(faded);
    DrawBitmaps(&frame, 0, 1, video, gfxMATRIX());
    // DrawBitmaps has captured the faded transform by now. Putting the old one back flags a change
    // when the two differ, so the next glyph draw does not join the faded batch.
    SetCxform(kept);
}

// The amounts are added as given, so negative ones take a texture out of the totals again.
void gfxRENDERER::CountTexture(int64_t objects, int64_t bytes)
{
    m_stats.textureObjects += objects;
    m_stats.textureBytes += bytes;
}

void gfxRENDERER::CountPicture(int64_t objects, int64_t bytes)
{
    m_stats.pictureObjects += objects;
    m_stats.pictureBytes += bytes;
}

void gfxRENDERER::ResetStats()
{
    // Only the drawing figures start over. The object and byte totals are running sums of what
    // exists, and clearing them would lose textures that were counted earlier.
    m_stats.drawCalls = 0;
    m_stats.maxTriangleMerge = 0;
    m_stats.maxLineMerge = 0;
    m_stats.maxGlyphMerge = 0;
    m_stats.textureChangeDraws = 0;
}

// --- display -------------------------------------------------------------------

void gfxRENDERER::BeginDisplay(const pltUI_VIEWPORT& viewport, float xMin, float xMax, float yMin, float yMax)
{
    // The stage bounds are in twips. A stage of 0 to 25600 is 1280 pixels wide; in a viewport of
    // 1920 at scale 1 that gives a horizontal scale of 1.5. An empty stage gets scale 1 in place
    // of a division by zero.
    const float stageWidth = (xMax - xMin) * kTwip;
    const float stageHeight = (yMax - yMin) * kTwip;
    m_scaleX = stageWidth > 0.0f ? float(viewport.width) * viewport.scale / stageWidth : 1.0f;
    m_scaleY = stageHeight > 0.0f ? float(viewport.height) * viewport.scale / stageHeight : 1.0f;
    m_left = float(viewport.left);
    m_top = float(viewport.top);
    m_current.blendMode = pltUI_BLEND_NONE;
    // Whatever is still batched from before is discarded here, not drawn; the resets match those
    // at the end of Flush.
    m_kind = BATCH_NONE;
    m_batchVertices = 0;
    m_vertices.clear();
    m_indices.clear();
    m_glyphs.clear();
    m_changed = 0;
    m_merged = 0;
    // TransformRows divides by the target size, so it must not be zero: the buffer size is taken
    // when given, else the viewport's, at least 1. A size reported by the driver replaces both.
    m_targetWidth = float(viewport.bufferWidth > 0 ? viewport.bufferWidth : std::max(viewport.width, 1));
    m_targetHeight = float(viewport.bufferHeight > 0 ? viewport.bufferHeight : std::max(viewport.height, 1));
    if (vidDRIVER* driver = vidGetDriver()) {
        if (driver->GetTargetWidth() > 0 && driver->GetTargetHeight() > 0) {
            m_targetWidth = float(driver->GetTargetWidth());
            m_targetHeight = float(driver->GetTargetHeight());
        }
        // The scissor takes the right and bottom edges, not a width and height.
        driver->SetScissor(viewport.left, viewport.top, viewport.left + viewport.width, viewport.top + viewport.height);
    }
    const vidREND_DRIVER* renderDriver = vidGetRendDriver();
    // On drivers with the half-pixel convention, TransformRows moves everything half a pixel left
    // and up, which lines texels up with pixels.
    m_pixelOffset = renderDriver && renderDriver->GetPixelCentre() == vidPIXEL_CENTRE::HALF_PIXEL_OFFSET ? -0.5f : 0.0f;
}

void gfxRENDERER::BeginDisplay(const pltUI_VIEWPORT& viewport, float stageWidth, float stageHeight,
                               float backgroundAlpha)
{
    (void)backgroundAlpha;   // the background is not drawn
    // Takes the stage size in pixels, where the other overload wants twips. That overload leaves
    // the matrices and the colour transform as the previous display set them, so they are put back
    // to their defaults afterwards.
    BeginDisplay(viewport, 0.0f, stageWidth * 20.0f, 0.0f, stageHeight * 20.0f);
    SetMatrix(gfxMATRIX());
    SetUserMatrix(gfxMATRIX());
    SetCxform(gfxCXFORM());
}

// Without this flush the last batch would still be waiting, and the next BeginDisplay would
// discard it.
void gfxRENDERER::EndDisplay() { Flush(); }

// --- state ------------------------------------------------------------------------

void gfxRENDERER::SetMatrix(const gfxMATRIX& matrix)
{
    m_current.matrix = matrix;
    // Compared with the state of the last captured draw, not with the previous value. Setters only
    // add flags; they never take one back. Setting another matrix and then the old one again
    // before the next draw therefore still ends the batch.
    if (!(matrix == m_batch.matrix))
        m_changed |= CHANGED_MATRIX;
}

void gfxRENDERER::SetUserMatrix(const gfxMATRIX& matrix)
{
    m_current.userMatrix = matrix;
    if (!(matrix == m_batch.userMatrix))
        m_changed |= CHANGED_USER_MATRIX;
}

void gfxRENDERER::SetCxform(const gfxCXFORM& cxform)
{
    m_current.cxform = cxform;
    if (!(cxform == m_batch.cxform))
        m_changed |= CHANGED_CXFORM;
}

// Modes up to pltUI_BLEND_LAYER do not replace the enclosing mode: a layer pushed inside MULTIPLY
// goes on multiplying. The old mode is pushed in either case, so that every push can be matched by
// one pop.
void gfxRENDERER::PushBlendMode(pltUI_BLEND_MODE mode)
{
    m_blendStack.push_back(m_current.blendMode);
    if (mode > pltUI_BLEND_LAYER)
        m_current.blendMode = mode;
}

void gfxRENDERER::PopBlendMode()
{
    // A pop without a matching push is ignored and the current mode stays.
    if (m_blendStack.empty())
        return;
    m_current.blendMode = m_blendStack.back();
    m_blendStack.pop_back();
}

// Chooses the value that DrawBatch passes on as the stereo depth. Only the first letter of a text
// counts, and the number is used only when there is no text. Anything else gives 0, not the value
// of the enclosing level, which returns with PopUserData.
void gfxRENDERER::PushUserData(const gfxUSER_DATA& data)
{
    m_userStack.push_back(m_current.userValue);
    float value = 0.0f;
    if (data.text && data.text[0] == 'h') {
        value = 0.8f;
    } else if (data.text && data.text[0] == 'c') {
        const ui_new::UI_MANAGER* manager = ui_new::UI_GetManager();
        value = manager ? manager->GetDepthValue() : 0.0f;
    } else if (!data.text && data.value) {
        value = *data.value;
    }
    m_current.userValue = value;
}

void gfxRENDERER::PopUserData()
{
    if (m_userStack.empty())
        return;
    m_current.userValue = m_userStack.back();
    m_userStack.pop_back();
}

// Keeps only the pointer. The draw methods copy what they need into the batch, so the array has to
// live until the draw call returns and no longer. A null array counts as empty, which makes later
// draws drop out at their range checks.
void gfxRENDERER::SetVertexData(const void* vertices, int32_t count, gfxVERTEX_FORMAT format)
{
    m_vertexData = static_cast<const uint8_t*>(vertices);
    m_vertexCount = vertices ? std::max(count, 0) : 0;
    m_vertexFormat = format;
}

void gfxRENDERER::SetIndexData(const uint16_t* indices, int32_t count, gfxINDEX_FORMAT format)
{
    m_indexData = indices;
    m_indexCount = indices ? std::max(count, 0) : 0;
    m_indexFormat = format;
}

// Applies the colour transform in 0 to 255 units and scales the result to 0 to 1: a channel of 128
// with mul 0.5 and add 0 gives 64 / 255, about 0.25. The transform is read when a style is set, so
// SetCxform has to come before LineStyleColor or FillStyleColor; a later one does not alter the
// stored colour.
void gfxRENDERER::Transformed(uint32_t rgba, float out[4]) const
{
    const int shifts[4] = {24, 16, 8, 0};
    for (int i = 0; i < 4; ++i) {
        const float channel = float((rgba >> shifts[i]) & 0xFF);
        out[i] = std::clamp((channel * m_current.cxform.mul[i] + m_current.cxform.add[i]) / 255.0f, 0.0f, 1.0f);
    }
}

void gfxRENDERER::LineStyleDisable()
{
    // A disabled line style means opaque white, not that line draws are left out.
    std::fill(m_current.lineColour, m_current.lineColour + 4, 1.0f);
    if (!std::equal(m_current.lineColour, m_current.lineColour + 4, m_batch.lineColour))
        m_changed |= CHANGED_LINE_COLOUR;
}

void gfxRENDERER::LineStyleColor(uint32_t rgba)
{
    Transformed(rgba, m_current.lineColour);
    if (!std::equal(m_current.lineColour, m_current.lineColour + 4, m_batch.lineColour))
        m_changed |= CHANGED_LINE_COLOUR;
}

void gfxRENDERER::FillStyleDisable()
{
    std::fill(m_current.fillColour, m_current.fillColour + 4, 1.0f);
    // No flag is needed for the texture, as DrawIndexedTriList compares the texture pointers
    // itself.
    m_current.texture = nullptr;
    m_current.fillMatrix = gfxMATRIX();
    if (!std::equal(m_current.fillColour, m_current.fillColour + 4, m_batch.fillColour))
        m_changed |= CHANGED_FILL_COLOUR;
    if (!(m_current.fillMatrix == m_batch.fillMatrix))
        m_changed |= CHANGED_FILL_MATRIX;
}

void gfxRENDERER::FillStyleColor(uint32_t rgba)
{
    m_current.fillKind = gfxFILL_COLOUR;
    Transformed(rgba, m_current.fillColour);
    m_current.texture = nullptr;
    if (!std::equal(m_current.fillColour, m_current.fillColour + 4, m_batch.fillColour))
        m_changed |= CHANGED_FILL_COLOUR;
}

void gfxRENDERER::FillStyleBitmap(const gfxFILL_TEXTURE& fill)
{
    m_current.fillKind = gfxFILL_BITMAP;
    m_current.texture = fill.texture;
    m_sampling = fill.sampling;
    m_current.fillMatrix = fill.matrix;
    if (!(fill.matrix == m_batch.fillMatrix))
        m_changed |= CHANGED_FILL_MATRIX;
}

// The texture is optional. Its absence is kept as a null pointer with an identity matrix, and
// DrawBatch picks the colour mode by it.
void gfxRENDERER::FillStyleGouraud(int32_t type, const gfxFILL_TEXTURE* texture)
{
    m_current.fillKind = gfxFILL_GOURAUD;
    m_current.gouraudType = type;
    m_current.texture = texture ? texture->texture : nullptr;
    m_current.fillMatrix = texture ? texture->matrix : gfxMATRIX();
    if (!(m_current.fillMatrix == m_batch.fillMatrix))
        m_changed |= CHANGED_FILL_MATRIX;
}

// --- batches ------------------------------------------------------------------------

int32_t gfxRENDERER::VertexSize(int32_t format)
{
    // Bytes per vertex: two 16-bit coordinates make 4, and the colour and the factor word add 4
    // each. An unknown format gives 0, which the draw methods take as a reason to drop the call.
    switch (format) {
    case gfxVERTEX_XY16I: return 4;
    case gfxVERTEX_XY16I_C32: return 8;
    case gfxVERTEX_XY16I_C32_F32: return 12;
    default: return 0;
    }
}

// Runs after each append, so the change flags always tell what was set since the last draw in the
// batch. The merge count is the number of appends, which Flush compares with the largest so far.
void gfxRENDERER::Capture()
{
    m_batch = m_current;
    m_changed = 0;
    ++m_merged;
}

// Adds the triangles to the batch with indices renumbered for it. With baseVertex 100, firstVertex
// 10 and 4 vertices, source vertices 110 to 113 are copied; index 12 becomes 2, and 10 when the
// batch already holds 8 vertices.
void gfxRENDERER::DrawIndexedTriList(int32_t baseVertex, int32_t firstVertex, int32_t vertexCount, int32_t firstIndex,
                                     int32_t triangleCount)
{
    const int32_t size = VertexSize(m_vertexFormat);
    // Sums are made in 64 bits, so that large arguments cannot overflow and slip past the range
    // checks.
    const int64_t from = int64_t(baseVertex) + firstVertex;
    const int64_t indexCount = int64_t(triangleCount) * 3;
    // A call that reads past its arrays or cannot be indexed in 16 bits is
    // dropped.
    if (size == 0 || m_indexFormat != gfxINDEX_16 || vertexCount <= 0 || triangleCount <= 0 || from < 0 ||
        from + vertexCount > m_vertexCount || firstIndex < 0 || firstIndex + indexCount > m_indexCount ||
        vertexCount > BATCH_VERTEX_LIMIT)
        return;
    // Each index is checked before the batch is touched, so a refused call neither flushes nor
    // leaves half its data behind.
    for (int64_t i = 0; i < indexCount; ++i) {
        const int32_t index = int32_t(m_indexData[firstIndex + i]) - firstVertex;
        if (index < 0 || index >= vertexCount)
            return;
    }
    if (m_kind != BATCH_TRIANGLES)
        Flush();
    if (m_batchVertices > 0 || !m_indices.empty()) {
        // Lists what one pass record cannot vary inside a batch. The line colour is not among it,
        // since triangles do not use it.
        const bool other = m_vertexFormat != m_batchVertexFormat || m_indexFormat != m_batchIndexFormat ||
                           (m_changed & (CHANGED_MATRIX | CHANGED_USER_MATRIX | CHANGED_CXFORM | CHANGED_FILL_COLOUR |
                                         CHANGED_FILL_MATRIX)) != 0 ||
                           m_current.blendMode != m_batch.blendMode || m_current.fillKind != m_batch.fillKind ||
                           m_current.gouraudType != m_batch.gouraudType || m_current.userValue != m_batch.userValue ||
                           m_batchVertices + vertexCount >= BATCH_VERTEX_LIMIT;
        // Kept apart from the other reasons so that the statistic counts only batches broken by
        // nothing but a change of texture.
        const bool texture = m_current.texture != m_batch.texture;
        if (other || texture) {
            if (!other)
                ++m_stats.textureChangeDraws;
            Flush();
        }
    }
    m_kind = BATCH_TRIANGLES;
    m_batchVertexFormat = m_vertexFormat;
    m_batchIndexFormat = m_indexFormat;
    // Indices are rebased before the vertex count grows, because the new vertices start at the old
    // count.
    for (int64_t i = 0; i < indexCount; ++i)
        m_indices.push_back(uint16_t(int32_t(m_indexData[firstIndex + i]) - firstVertex + m_batchVertices));
    const uint8_t* source = m_vertexData + from * size;
    m_vertices.insert(m_vertices.end(), source, source + int64_t(vertexCount) * size);
    m_batchVertices += vertexCount;
    Capture();
}

// A strip of 3 lines has 4 points and becomes the pairs 0-1, 1-2 and 2-3, which is 6 vertices.
// That is why lineCount + 1 vertices are required of the source but twice lineCount is held
// against the batch limit.
void gfxRENDERER::DrawLineStrip(int32_t baseVertex, int32_t lineCount)
{
    const int32_t size = VertexSize(m_vertexFormat);
    // Strips join one batch as separate lines (pairs of vertices), so that
    // one strip's end is never joined to the next one's start.
    const int64_t pairs = int64_t(lineCount) * 2;
    if (size == 0 || lineCount <= 0 || baseVertex < 0 || int64_t(baseVertex) + lineCount + 1 > m_vertexCount ||
        pairs > BATCH_VERTEX_LIMIT)
        return;
    if (m_kind != BATCH_LINES)
        Flush();
    // The colour transform is not tested: LineStyleColor has already worked it into the line
    // colour, which is.
    if (m_batchVertices > 0 &&
        (m_vertexFormat != m_batchVertexFormat ||
         (m_changed & (CHANGED_MATRIX | CHANGED_USER_MATRIX | CHANGED_LINE_COLOUR)) != 0 ||
         m_current.blendMode != m_batch.blendMode || m_batchVertices + pairs >= BATCH_VERTEX_LIMIT))
        Flush();
    m_kind = BATCH_LINES;
    m_batchVertexFormat = m_vertexFormat;
    const uint8_t* source = m_vertexData + int64_t(baseVertex) * size;
    for (int32_t i = 0; i < lineCount; ++i) {
        // Copies points i and i + 1; the end of the range is exclusive.
        m_vertices.insert(m_vertices.end(), source + int64_t(i) * size, source + int64_t(i + 2) * size);
    }
    m_batchVertices += int32_t(pairs);
    Capture();
}

// Appends textured quads that share one texture and one matrix. Texture coordinates and colour
// travel in each record, so neither the fill style nor the user matrix plays a part.
void gfxRENDERER::DrawBitmaps(const gfxBITMAP_DESC* records, int32_t first, int32_t count, gfxTEXTURE* texture,
                              const gfxMATRIX& matrix)
{
    if (!records || first < 0 || count <= 0)
        return;
    // Each record becomes four vertices, so this keeps one piece below the vertex limit. A longer
    // run is cut into pieces by the loop.
    constexpr int32_t kMaxGlyphs = BATCH_VERTEX_LIMIT / 4 - 1;
    while (count > 0) {
        const int32_t k = std::min(count, kMaxGlyphs);
        if (m_kind != BATCH_GLYPHS)
            Flush();
        if (!m_glyphs.empty()) {
            const bool other = !(matrix == m_batch.glyphMatrix) || m_current.blendMode != m_batch.blendMode ||
                               (m_changed & CHANGED_CXFORM) != 0 || m_current.userValue != m_batch.userValue ||
                               4 * (int64_t(m_glyphs.size()) + k) >= BATCH_VERTEX_LIMIT;
            if (other || texture != m_batch.glyphTexture) {
                if (!other)
                    ++m_stats.textureChangeDraws;
                Flush();
            }
        }
        m_kind = BATCH_GLYPHS;
        m_glyphs.insert(m_glyphs.end(), records + first, records + first + k);
        // Glyph texture and matrix have no setter of their own; they pass through the current
        // state so that Capture takes them along with the rest.
        m_current.glyphTexture = texture;
        m_current.glyphMatrix = matrix;
        Capture();
        first += k;
        count -= k;
    }
}

// --- masks ----------------------------------------------------------------------------

void gfxRENDERER::BeginMask()
{
    // Shapes still waiting belong to the time before the mask and have to be drawn under the old
    // stencil state.
    Flush();
    vidDRIVER* driver = vidGetDriver();
    if (vidDRIVER_INTERFACE* device = driver ? driver->GetInterface() : nullptr) {
        vidCLEAR_RECORD clear;
        // The stencil is cleared for each mask, so a new mask replaces the one before it and does
        // not intersect with it.
        clear.stencil = 0;
        driver->Clear(vidCLEAR_STENCIL, clear);
        // From here on every shape drawn writes 1 into the stencil where it covers a pixel,
        // whatever was there.
        device->SetStencil(true, kStencilAlways | kStencilPassReplace | kStencilDepthFailKeep, 1, kStencilAll,
                           kStencilAll);
    }
    m_maskWriting = true;
}

void gfxRENDERER::EndMask()
{
    // The mask's own shapes may still be batched. They must be drawn while the stencil is being
    // written and before m_maskWriting is cleared, because DrawBatch reads that flag.
    Flush();
    vidDRIVER* driver = vidGetDriver();
    if (vidDRIVER_INTERFACE* device = driver ? driver->GetInterface() : nullptr)
        device->SetStencil(true, kStencilEqual | kStencilPassKeep | kStencilDepthFailKeep, 1, kStencilAll, kStencilAll);
    m_maskWriting = false;
    m_maskInUse = true;
}

void gfxRENDERER::DisableMask()
{
    // Content under the mask that is still batched has to be drawn before the test is switched
    // off, or it would appear unclipped.
    Flush();
    vidDRIVER* driver = vidGetDriver();
    if (vidDRIVER_INTERFACE* device = driver ? driver->GetInterface() : nullptr)
        device->SetStencil(false, 0, 0, 0, 0);
    m_maskInUse = false;
}

// --- drawing ------------------------------------------------------------------------------

uint8_t gfxRENDERER::PassBlend(int32_t kitMode)
{
    // A mode without an entry here is drawn with ordinary blending.
    switch (kitMode) {
    case pltUI_BLEND_MULTIPLY: return vidUI_BLEND_MUL;
    case pltUI_BLEND_LIGHTEN: return vidUI_BLEND_LIGHTEN;
    case pltUI_BLEND_DARKEN: return vidUI_BLEND_DARKEN;
    case pltUI_BLEND_ADD: return vidUI_BLEND_ADD;
    case pltUI_BLEND_SUBTRACT: return vidUI_BLEND_SUBTRACT;
    case pltUI_BLEND_INVERT: return vidUI_BLEND_INVERT;
    default: return vidUI_BLEND_BLEND;
    }
}

// Joins the shape's matrix, the optional user matrix applied after it, and the display's placement
// into one step from twips to clip space. At scale 1 on a target 1280 wide with no offset, x =
// 12800 twips is pixel 640, and 640 * 2 / 1280 - 1 gives 0, the centre.
void gfxRENDERER::TransformRows(const gfxMATRIX& matrix, const gfxMATRIX* user, vidPASS_UI_PARAMS& record) const
{
    const gfxMATRIX m = user ? Multiply(*user, matrix) : matrix;
    // Twips to target pixels (the display's scale and corner), then to
    // clip space.
    const float kx = kTwip * m_scaleX * 2.0f / m_targetWidth;
    const float ky = kTwip * m_scaleY * 2.0f / m_targetHeight;
    record.transformMatrixRow1[0] = kx * m.a;
    record.transformMatrixRow1[1] = kx * m.b;
    record.transformMatrixRow1[2] = 0.0f;
    record.transformMatrixRow1[3] = kx * m.tx + (m_left + m_pixelOffset) * 2.0f / m_targetWidth - 1.0f;
    // The y row is negated because y grows downwards on the stage and upwards in clip space.
    record.transformMatrixRow2[0] = -ky * m.c;
    record.transformMatrixRow2[1] = -ky * m.d;
    record.transformMatrixRow2[2] = 0.0f;
    record.transformMatrixRow2[3] = 1.0f - ky * m.ty - (m_top + m_pixelOffset) * 2.0f / m_targetHeight;
}

// Draws what is batched and empties the batch; with nothing batched it only resets. The current
// state is left alone, so a draw method that flushes half-way goes on with the state it was called
// with.
void gfxRENDERER::Flush()
{
    if (m_kind != BATCH_NONE && (m_batchVertices > 0 || !m_glyphs.empty())) {
        DrawBatch();
        // The figure is the largest number of draw calls merged into one batch of that kind, not a
        // number of triangles, lines or glyphs.
        int64_t& largest = m_kind == BATCH_TRIANGLES ? m_stats.maxTriangleMerge
                           : m_kind == BATCH_LINES   ? m_stats.maxLineMerge
                                                     : m_stats.maxGlyphMerge;
        largest = std::max<int64_t>(largest, m_merged);
    }
    m_kind = BATCH_NONE;
    m_vertices.clear();
    m_indices.clear();
    m_glyphs.clear();
    m_batchVertices = 0;
    m_changed = 0;
    m_merged = 0;
}

// Reads the captured state, not the current one: when a state change causes the flush, the current
// state already belongs to the next draw.
void gfxRENDERER::DrawBatch()
{
    vidPASS_UI_PARAMS record;
    record.stereoDepth = m_batch.userValue;
    record.stencilMask = m_maskWriting ? 1 : 0;
    const bool invert = m_batch.blendMode == pltUI_BLEND_INVERT;
    if (m_kind == BATCH_GLYPHS) {
        gfxTEXTURE* texture = m_batch.glyphTexture;
        if (texture)
            texture->EnsureUploaded();
        // Glyph quads use their own matrix only, whereas shapes have the user matrix applied as
        // well.
        TransformRows(m_batch.glyphMatrix, nullptr, record);
        // An alpha-only texture, such as a font page, supplies just coverage, so it needs the text
        // mode; other textures bring their own colour.
        record.colorMode = texture && texture->IsAlphaOnly() ? vidUI_COLOR_TEXT_TEXTURE : vidUI_COLOR_TEXTURE;
        record.blendMode = vidUI_BLEND_BLEND;
        record.renderType = vidUI_RENDER_BITMAP;
        record.convertColors = 0;
        std::copy(m_batch.cxform.mul, m_batch.cxform.mul + 4, record.cxformMul);
        std::copy(m_batch.cxform.add, m_batch.cxform.add + 4, record.cxformAdd);
        // Glyph texture coordinates come with the vertices.
        const float identity[2][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};
        std::copy(identity[0], identity[0] + 4, record.texgenMatrixRow1);
        std::copy(identity[1], identity[1] + 4, record.texgenMatrixRow2);
        // A video has no single engine texture. Its planes fill the four texture slots in the
        // order Y, U, V, A, and the record asks for the conversion to RGB.
        if (texture && texture->IsVideo()) {
            UploadVideoPlanes();
            record.yuvToRgbNew = 1;
            record.tex.Assign(m_planes[0].Get());
            record.tex2.Assign(m_planes[1].Get());
            record.tex3.Assign(m_planes[2].Get());
            record.tex4.Assign(m_planes[3].Get());
        } else if (texture) {
            record.tex.Assign(texture->GetEngineTexture());
        }
        m_glyphVertices.clear();
        // The index list is free for use here because glyph batches collect none; Flush empties it
        // again afterwards.
        m_indices.clear();
        for (const gfxBITMAP_DESC& g : m_glyphs) {
            const uint16_t v = uint16_t(m_glyphVertices.size());
            m_glyphVertices.push_back({g.x0, g.y0, g.colour, g.s0, g.t0});
            m_glyphVertices.push_back({g.x1, g.y0, g.colour, g.s1, g.t0});
            m_glyphVertices.push_back({g.x1, g.y1, g.colour, g.s1, g.t1});
            m_glyphVertices.push_back({g.x0, g.y1, g.colour, g.s0, g.t1});
            // Corners run from the top left by way of the top right, and the two triangles share
            // the edge between corners 1 and 3. The second quad starts at v = 4 and gets 4, 5, 7,
            // 5, 6, 7.
            const uint16_t quad[6] = {
                v, uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3)};
            m_indices.insert(m_indices.end(), quad, quad + 6);
        }
        m_glyphsDrawn += int64_t(m_glyphs.size());
        Submit(record, kLayoutGlyph, kLayoutGlyphWord, m_glyphVertices.data(), int32_t(m_glyphVertices.size()),
               m_indices.data(), int32_t(m_glyphs.size()) * 2, false);
        return;
    }

    TransformRows(m_batch.matrix, &m_batch.userMatrix, record);
    record.convertColors = 1;
    const uint32_t layout = m_batchVertexFormat == gfxVERTEX_XY16I_C32       ? kLayoutXY16Colour
                            : m_batchVertexFormat == gfxVERTEX_XY16I_C32_F32 ? kLayoutXY16ColourFactor
                                                                             : kLayoutXY16;
    if (m_kind == BATCH_LINES) {
        record.colorMode = vidUI_COLOR_CONSTANT;
        record.renderType = vidUI_RENDER_LINE;
        record.blendMode = PassBlend(m_batch.blendMode);
        // Inverting does not depend on the line's colour, so plain white takes its place.
        if (invert)
            std::fill(record.colorConst, record.colorConst + 4, 1.0f);
        else
            std::copy(m_batch.lineColour, m_batch.lineColour + 4, record.colorConst);
        Submit(record, layout, 0, m_vertices.data(), m_batchVertices, nullptr, 0, true);
        return;
    }

    gfxTEXTURE* texture = m_batch.texture;
    if (texture)
        texture->EnsureUploaded();
    // A gouraud fill may come without a texture, and then no texture coordinates are to be
    // derived.
    const bool textured = m_batch.fillKind == gfxFILL_BITMAP || (m_batch.fillKind == gfxFILL_GOURAUD && texture);
    // Shape vertices carry no texture coordinates; the fill matrix derives them from the position
    // in twips.
    if (textured)
        SetRows(m_batch.fillMatrix, record.texgenMatrixRow1, record.texgenMatrixRow2);
    record.renderType = vidUI_RENDER_DIP;
    // For an inverted shape only its outline counts: the fill is replaced by white and no texture
    // is assigned.
    if (invert) {
        record.colorMode = vidUI_COLOR_CONSTANT;
        std::fill(record.colorConst, record.colorConst + 4, 1.0f);
        record.blendMode = vidUI_BLEND_INVERT;
    } else {
        record.blendMode = PassBlend(m_batch.blendMode);
        if (m_batch.fillKind == gfxFILL_COLOUR) {
            record.colorMode = vidUI_COLOR_CONSTANT;
            std::copy(m_batch.fillColour, m_batch.fillColour + 4, record.colorConst);
        } else if (m_batch.fillKind == gfxFILL_BITMAP) {
            record.colorMode = vidUI_COLOR_TEXTURE;
        } else {
            record.colorMode = texture                                          ? vidUI_COLOR_GOURAUD_TEXTURE
                               : m_batchVertexFormat == gfxVERTEX_XY16I_C32_F32 ? vidUI_COLOR_GOURAUD
                                                                                : vidUI_COLOR_GOURAUD_NO_SEPARATE_ALPHA;
        }
        if (texture && m_batch.fillKind != gfxFILL_COLOUR)
            record.tex.Assign(texture->GetEngineTexture());
    }
    // A solid colour already went through the colour transform in FillStyleColor, and sending the
    // transform along would apply it twice. Textures and vertex colours have not, so for them it
    // goes into the record.
    if (m_batch.fillKind != gfxFILL_COLOUR) {
        std::copy(m_batch.cxform.mul, m_batch.cxform.mul + 4, record.cxformMul);
        std::copy(m_batch.cxform.add, m_batch.cxform.add + 4, record.cxformAdd);
    }
    Submit(record, layout, 0, m_vertices.data(), m_batchVertices, m_indices.data(), int32_t(m_indices.size()) / 3,
           false);
    vidDRIVER* driver = vidGetDriver();
    if (vidDRIVER_INTERFACE* device = driver ? driver->GetInterface() : nullptr)
        device->SetTexture(nullptr, 3, 0, -1);
}

// Sets the pass up for one batch and draws it, as a list of separate lines or as indexed
// triangles. m_batches counts every attempt, while the drawCalls figure grows only when the driver
// was given something to draw.
void gfxRENDERER::Submit(vidPASS_UI_PARAMS& record, uint32_t layout, int32_t layoutWord, const void* vertices,
                         int32_t vertexCount, const uint16_t* indices, int32_t triangleCount, bool lines)
{
    ++m_batches;
    vidREND_DRIVER* renderDriver = vidGetRendDriver();
    if (!renderDriver)
        return;
    vidONE_OFF_DRAW draw;
    if (!renderDriver->BuildOneOffRecord(draw, vidPASS_INDEX_UI, &record, layout, uint32_t(layoutWord),
                                         vidOBJ_COORD_SCREEN, vidBLOCK_MAIN) ||
        !renderDriver->ApplyOneOffRecord(draw)) {
        // A batch that cannot be drawn (the pass's record pool is full) is
        // said once a run, not dropped unseen.
        static std::atomic<bool> said{false};
        // The exchange lets exactly one caller see false, so the message cannot appear twice even
        // with several threads. Relaxed order is enough, as no other data depends on the flag.
        if (!said.exchange(true, std::memory_order_relaxed)) {
            osErrorOutput("ui: a UI batch could not be drawn (the UI pass's records are used up); such batches are "
                          "left out\n");
        }
        return;
    }
    if (lines)
        renderDriver->DrawLines(vertices, vertexCount, layout, layoutWord);
    else
        renderDriver->DrawTriangles(vertices, vertexCount, indices, triangleCount, layout, layoutWord, STATS_TAG);
    ++m_stats.drawCalls;
}

// --- the kit's view calls --------------------------------------------------------------------

void gfxRENDERER::FillRect(const pltUI_RECT& rect, uint32_t rgba)
{
    if (!(rect.width > 0.0f && rect.height > 0.0f))
        return;
    const int16_t x0 = ToTwips(rect.left), y0 = ToTwips(rect.top);
    const int16_t x1 = ToTwips(rect.left + rect.width), y1 = ToTwips(rect.top + rect.height);
    const gfxXY16_VERTEX quad[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    // The rectangle is already in stage coordinates, so the shape matrix becomes identity and
    // stays so after the call. The user matrix and the colour transform still apply.
    SetMatrix(gfxMATRIX());
    FillStyleColor(rgba);
    SetVertexData(quad, 4, gfxVERTEX_XY16I);
    SetIndexData(kQuad, 6, gfxINDEX_16);
    DrawIndexedTriList(0, 0, 4, 0, 2);
    // The vertices were copied into the batch by the draw call. The pointers are cleared because
    // `quad` ends with this function, and a later draw must not read it.
    SetVertexData(nullptr, 0, gfxVERTEX_NONE);
    SetIndexData(nullptr, 0, gfxINDEX_NONE);
}

void gfxRENDERER::DrawImage(const pltUI_RECT& rect, pltUI_IMAGE& image, float alpha)
{
    // Only images of the engine's own class carry a texture this renderer can use; others are
    // passed over without drawing.
    auto* info = dynamic_cast<ui_new::implGFX_IMAGE_INFO*>(&image);
    gfxTEXTURE* texture = info ? info->GetTexture() : nullptr;
    if (!texture || !(rect.width > 0.0f && rect.height > 0.0f))
        return;
    const int16_t x0 = ToTwips(rect.left), y0 = ToTwips(rect.top);
    const int16_t x1 = ToTwips(rect.left + rect.width), y1 = ToTwips(rect.top + rect.height);
    const gfxXY16_VERTEX quad[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    // Twips of the rectangle onto 0-1 of the texture.
    gfxFILL_TEXTURE fill;
    fill.texture = texture;
    // Taken from the rounded corners, so the texture matches the quad that is drawn. For x0 = 200
    // and w = 2000, position 200 gives 200 / 2000 - 200 / 2000 = 0, and 2200 gives 1.
    const float w = float(x1 - x0), h = float(y1 - y0);
    fill.matrix.a = 1.0f / w, fill.matrix.tx = -float(x0) / w;
    fill.matrix.d = 1.0f / h, fill.matrix.ty = -float(y0) / h;
    const gfxCXFORM kept = m_current.cxform;
    gfxCXFORM faded = kept;
    faded.mul[3] *= std::clamp(alpha, 0.0f, 1.0f);
    // Has to precede the draw, which captures the transform for the batch; the fade reaches the
    // texture through the record, not through the vertices.
    SetCxform(faded);
    SetMatrix(gfxMATRIX());
    FillStyleBitmap(fill);
    SetVertexData(quad, 4, gfxVERTEX_XY16I);
    SetIndexData(kQuad, 6, gfxINDEX_16);
    DrawIndexedTriList(0, 0, 4, 0, 2);
    SetVertexData(nullptr, 0, gfxVERTEX_NONE);
    SetIndexData(nullptr, 0, gfxINDEX_NONE);
    SetCxform(kept);
}

std::unique_ptr<pltUI_TEXTURE> gfxRENDERER::CreateUpdatableTexture(int width, int height)
{
    std::unique_ptr<gfxTEXTURE> texture = CreateTexture();
    // On failure the unfinished texture is freed with its pointer and the caller gets null.
    if (!texture->InitDynamic(width, height, gfxIMAGE_FORMAT_ALPHA, 1, gfxTEXTURE_USAGE_UPDATABLE))
        return nullptr;
    return texture;
}

void gfxRENDERER::DrawGlyphs(pltUI_TEXTURE& texture, const pltUI_GLYPH_QUAD* quads, size_t count, uint32_t rgba)
{
    auto* own = dynamic_cast<gfxTEXTURE*>(&texture);
    // Textures of another class or another renderer are refused, as are empty runs.
    if (!own || own->GetRenderer() != this || !quads || count == 0)
        return;
    const uint32_t colour = RgbaToArgb(rgba);
    // The list is a member so that its memory is reused from call to call. DrawBitmaps copies the
    // records, so it can be refilled at the next call even while the batch is waiting.
    std::vector<gfxBITMAP_DESC>& records = m_quadRecords;
    records.clear();
    for (size_t i = 0; i < count; ++i) {
        const pltUI_GLYPH_QUAD& q = quads[i];
        // Positions stay floating point here, so glyphs are neither rounded to whole twips nor
        // held to the 16-bit range of ToTwips.
        records.push_back({q.x0 * 20.0f, q.y0 * 20.0f, q.x1 * 20.0f, q.y1 * 20.0f, q.s0, q.t0, q.s1, q.t1, colour});
    }
    // The texture is used again when the batch is flushed, which may be after this call has
    // returned.
    DrawBitmaps(records.data(), 0, int32_t(records.size()), own, gfxMATRIX());
}

}   // namespace gfx
