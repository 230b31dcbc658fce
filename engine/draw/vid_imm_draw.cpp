// Immediate drawing: the draw routine, the recording dynamic geometry
// buffer, polygon batches and screen quads.
#include "engine/draw/vid_imm_draw.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/draw/rend_driver.h"
#include "engine/video/vid_dyn_geom.h"
#include "engine/video/vid_fvf_descr.h"

namespace {

// clang-format off
constexpr vidVERTEX_FORMAT kVertexFormats[] = {
    {vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT, int32_t(sizeof(vidIMM_VERTEX))},
    {vidFORMAT_POSITION, 0,                          12},
    // The UI pass's batches: 16-bit positions, with one or two colours;
    // float positions, a colour and a texture set.
    {0xD,                0,                          4},
    {0x4000000D,         0,                          8},
    {0xC000000D,         0,                          12},
    {0x40000005,         16,                         20},
};
// clang-format on

}   // namespace

// Flags and variant must both match: 0x40000001 is found with variant 16 (24 bytes) but not with
// variant 0, so a draw in that second format has to bring its own vertexSize.
const vidVERTEX_FORMAT* vidFindVertexFormat(uint32_t flags, int32_t variant)
{
    for (const vidVERTEX_FORMAT& f : kVertexFormats)
        if (f.flags == flags && f.variant == variant)
            return &f;
    return nullptr;
}

// Both areas get their full size here and never grow; the Add methods measure what still fits
// against these sizes.
vidDYNGEOM_BUFFER::vidDYNGEOM_BUFFER(size_t vertexBytes, size_t indexCount)
    : m_vertexArea(vertexBytes), m_indexArea(indexCount)
{
}

// Only the block's spans restart here. The fill positions run on from block to block until
// NewFrame, so a block that adds nothing has empty spans at the current fill.
void vidDYNGEOM_BUFFER::Begin(uint32_t tag)
{
    m_tag = tag;
    m_inBlock = true;
    m_blockVertexStart = m_vertexFill;
    m_blockVertexBytes = 0;
    m_blockIndexStart = m_indexFill;
    m_blockIndexCount = 0;
}

int32_t vidDYNGEOM_BUFFER::AddVertices(const void* vertices, int32_t count, int32_t vertexSize)
{
    // A count of 0 is valid even with a null array: nothing is copied and the current vertex total
    // is returned.
    if (!m_inBlock || count < 0 || vertexSize <= 0 || (count > 0 && !vertices))
        return -1;
    const size_t bytes = size_t(count) * size_t(vertexSize);
    // The fill never passes the area's size, so the subtraction cannot wrap. The second test keeps
    // the running vertex total within the int32_t that is returned.
    if (bytes > m_vertexArea.size() - m_vertexFill || m_vertexCount + size_t(count) > size_t(INT32_MAX))
        return -1;
    if (bytes)
        std::memcpy(m_vertexArea.data() + m_vertexFill, vertices, bytes);
    // Several calls in one block lie back to back, so the start of the first copy and a byte total
    // describe them all.
    if (m_blockVertexBytes == 0)
        m_blockVertexStart = m_vertexFill;
    m_vertexFill += bytes;
    m_blockVertexBytes += bytes;
    // The result counts the frame's vertices of whatever size, not bytes. After 10 vertices of 24
    // bytes, a next copy answers 10 though its bytes start at 240; after mixed sizes the number
    // times a vertex size is no byte offset.
    const int32_t first = int32_t(m_vertexCount);
    m_vertexCount += size_t(count);
    return first;
}

// Index values are stored as given, not shifted by the first vertex of the block, so they stay
// relative to the draw's own vertices. The result is a position in the index area, counted in
// indices.
int32_t vidDYNGEOM_BUFFER::AddIndices(const uint16_t* indices, int32_t count)
{
    if (!m_inBlock || count < 0 || (count > 0 && !indices))
        return -1;
    if (size_t(count) > m_indexArea.size() - m_indexFill)
        return -1;
    if (count)
        std::memcpy(m_indexArea.data() + m_indexFill, indices, size_t(count) * sizeof(uint16_t));
    if (m_blockIndexCount == 0)
        m_blockIndexStart = m_indexFill;
    const int32_t first = int32_t(m_indexFill);
    m_indexFill += size_t(count);
    m_blockIndexCount += size_t(count);
    return first;
}

void vidDYNGEOM_BUFFER::Draw(const vidVERTEX_FORMAT& format, int32_t kind, int32_t firstVertex, int32_t vertexCount,
                             int32_t firstIndex, int32_t indexCount)
{
    if (!m_inBlock)
        return;
    // A record of an earlier frame lends its vectors' storage: assign
    // reuses it, so a warm frame allocates nothing.
    if (m_spare.empty()) {
        m_draws.emplace_back();
    } else {
        // A reused record still holds its old values, so every field has to be assigned below; a
        // field added to the record needs its line here too.
        m_draws.push_back(std::move(m_spare.back()));
        m_spare.pop_back();
    }
    vidIMM_DRAW_RECORD& r = m_draws.back();
    r.tag = m_tag;
    r.kind = kind;
    r.format = format;
    r.firstVertex = firstVertex;
    r.vertexCount = vertexCount;
    r.firstIndex = firstIndex;
    r.indexCount = indexCount;
    // The copied ranges come from the block's own spans; firstVertex, firstIndex and the counts
    // are only noted. Two draws in one block therefore each copy all the data added so far.
    r.vertices.assign(m_vertexArea.begin() + long(m_blockVertexStart),
                      m_vertexArea.begin() + long(m_blockVertexStart + m_blockVertexBytes));
    r.indices.assign(m_indexArea.begin() + long(m_blockIndexStart),
                     m_indexArea.begin() + long(m_blockIndexStart + m_blockIndexCount));
    r.state = m_state;
}

void vidDYNGEOM_BUFFER::End()
{
    if (!m_inBlock)
        return;
    m_inBlock = false;
    // Counts over the buffer's life: NewFrame does not reset it.
    ++m_blocksEnded;
}

void vidDYNGEOM_BUFFER::ClearDraws()
{
    // Moving hands over the vectors' storage without copying; the emptied shells left in m_draws
    // are then dropped.
    for (vidIMM_DRAW_RECORD& r : m_draws)
        m_spare.push_back(std::move(r));
    m_draws.clear();
}

void vidDYNGEOM_BUFFER::NewFrame()
{
    // The areas' bytes stay as they are and are overwritten by later blocks. The draw state, the
    // recording switch and the total overflow count carry over into the new frame.
    ClearDraws();
    m_vertexFill = 0;
    m_vertexCount = 0;
    m_indexFill = 0;
    m_frameOverflows = 0;
}

void vidDYNGEOM_BUFFER::NoteOverflow(uint32_t tag)
{
    if (m_frameOverflows++ == 0) {
        char text[5] = {};
        // Takes the lowest byte first, the order vidMakeTag packs, so "PBAT" reads back as
        // written. Bytes that cannot be printed become '?', and the uint8_t keeps the argument
        // within the range isprint accepts.
        for (int i = 0; i < 4; ++i) {
            const auto c = uint8_t(tag >> (8 * i));
            text[i] = std::isprint(c) ? char(c) : '?';
        }
        std::fprintf(stderr,
                     "draw: the immediate record is full (%zu vertex bytes, %zu indices): draw \"%s\" and any other "
                     "past it this frame are not recorded (the device still draws them)\n",
                     m_vertexArea.size(), m_indexArea.size(), text);
    }
    ++m_totalOverflows;
}

bool vidImmDraw(vidDYNGEOM_BUFFER& buffer, const vidIMM_DRAW& draw)
{
    // A size given by the caller wins and the format table is not consulted, so formats missing
    // from it can still be drawn.
    vidVERTEX_FORMAT format = {draw.formatFlags, draw.formatVariant, draw.vertexSize};
    if (draw.vertexSize <= 0) {
        const vidVERTEX_FORMAT* known = vidFindVertexFormat(draw.formatFlags, draw.formatVariant);
        if (!known)
            return false;
        format = *known;
    }
    // Checked before Begin, so a refused draw neither counts as a block nor as an overflow.
    if (draw.vertexCount < 0 || draw.indexCount < 0 || (draw.vertexCount > 0 && !draw.vertices) ||
        (draw.indexCount > 0 && !draw.indices))
        return false;
    buffer.Begin(draw.tag);
    bool recorded = false;
    if (buffer.IsRecording()) {
        int32_t firstVertex = -1;
        int32_t firstIndex = -1;
        bool fits = true;
        // Without vertices or indices the matching first position stays -1 and the draw still
        // counts as fitting.
        if (draw.vertexCount >= 1) {
            firstVertex = buffer.AddVertices(draw.vertices, draw.vertexCount, format.size);
            fits = firstVertex >= 0;
        }
        if (fits && draw.indexCount > 0) {
            firstIndex = buffer.AddIndices(draw.indices, draw.indexCount);
            fits = firstIndex >= 0;
        }
        if (fits) {
            buffer.Draw(format, draw.kind, firstVertex, draw.vertexCount, firstIndex, draw.indexCount);
            recorded = true;
        } else {
            buffer.NoteOverflow(draw.tag);
        }
    }
    buffer.End();
    // The device draws from its own buffer: what the record could hold does
    // not decide what is drawn.
    bool drawn = false;
    // A kind the device buffer has no match for gives -1; the device is then not asked for, though
    // the record may already hold the draw.
    const int32_t deviceKind = vidImmDynGeomKind(draw.kind);
    if (vidDRIVER_DYNGEOM_BUFFER* device = deviceKind >= 0 ? vidGetDynGeom() : nullptr) {
        // The device's buffer retries a lock that restarts one of its rings.
        if (const vidFVF_DESCR* descriptor = vidImmDeviceFormat(format))
            drawn = vidDynGeomDraw(*device, descriptor, deviceKind, draw.vertices, uint32_t(format.size),
                                   draw.vertexCount, draw.indices, draw.indexCount);
    }
    return drawn || recorded;
}

// The variant is widened to 64 bits before the shift, as a 32-bit value cannot be shifted by 32.
// Flags 0x40000001 with variant 16 give 0x1040000001.
uint64_t vidImmFormatWord(uint32_t flags, int32_t variant) { return uint64_t(uint32_t(variant)) << 32 | flags; }

const vidFVF_DESCR* vidImmDeviceFormat(const vidVERTEX_FORMAT& format)
{
    vidFVF_TABLE* table = vidGetFormatTable();
    const vidFVF_DESCR* descriptor = table ? table->GetFormat(vidImmFormatWord(format.flags, format.variant)) : nullptr;
    // Every element lives in stream 0: its stride is the vertex the caller
    // wrote, or the device would read the vertices out of step.
    if (!descriptor || format.size <= 0 || descriptor->streamStride[0] != format.size)
        return nullptr;
    return descriptor;
}

// The two numberings differ for lines: a line list is 2 here and 3 there, a line strip 3 here and
// 2 there. Passing the kind through unchanged would swap them.
int32_t vidImmDynGeomKind(int32_t kind)
{
    switch (kind) {
    case vidPRIM_TRIANGLE_LIST: return vidDYNGEOM_TRIANGLE_LIST;
    case vidPRIM_POLYGON: return vidDYNGEOM_TRIANGLE_FAN;
    case vidPRIM_LINE_LIST: return vidDYNGEOM_LINE_LIST;
    case vidPRIM_LINE_STRIP: return vidDYNGEOM_LINE_STRIP;
    default: return -1;
    }
}

bool vidPOLY_BATCH::AddPolygon(uint32_t flags, int32_t variant, int32_t vertexSize, int32_t n)
{
    if (n < 0 || vertexSize < 0)
        return false;
    const int32_t added = n >= 3 ? n - 2 : 0;
    // All limits are tested before anything is written. The highest new index is vertexCount + n -
    // 1, so a total of 0x10000 vertices still fits 16 bits.
    if (added > 0 && (!triangles || triangleCount + added > maxTriangles || vertexCount + n > 0x10000))
        return false;
    if (vertexCount == 0 && triangleCount == 0 && vertexBytes == 0) {
        formatFlags = flags;
        formatVariant = variant;
    }
    uint16_t* out = triangles ? triangles + 3 * size_t(triangleCount) : nullptr;
    // With 4 vertices in the batch, a polygon of 5 appends (4, 5, 6), (4, 6, 7) and (4, 7, 8).
    for (int32_t i = 2; i < n; ++i) {
        *out++ = uint16_t(vertexCount);
        *out++ = uint16_t(vertexCount + i - 1);
        *out++ = uint16_t(vertexCount + i);
    }
    triangleCount += added;
    vertexCount += n;
    vertexBytes += n * vertexSize;
    return true;
}

void vidPOLY_BATCH::Flush(rendDRIVER& driver)
{
    // Vertices that formed no triangle are not drawn, but the reset below still discards them.
    if (vertexCount > 0 && triangleCount > 0) {
        driver.SetWorldMatrix(nullptr);
        vidIMM_DRAW draw;
        draw.kind = vidPRIM_TRIANGLE_LIST;
        draw.vertices = vertices;
        draw.vertexCount = vertexCount;
        draw.indices = triangles;
        draw.indexCount = triangleCount * 3;
        draw.formatFlags = formatFlags;
        draw.formatVariant = formatVariant;
        draw.tag = vidMakeTag("PBAT");
        // The average is the true vertex size only when all polygons of the batch used the same
        // one: 4 and 3 vertices of 24 bytes give 168 / 7 = 24.
        draw.vertexSize = vertexBytes / vertexCount;
        driver.DrawImmediate(draw);
    }
    // The buffer pointers and maxTriangles stay, so the owner writes the next batch from the start
    // of the same buffers.
    formatFlags = 0;
    formatVariant = 0;
    vertexCount = 0;
    triangleCount = 0;
    vertexBytes = 0;
}

const float* vidMakeScreenQuad(vidSCREEN_VERTEX out[4], float width, float height, float z, float textureWidth,
                               float textureHeight, const float* source, const float* destination,
                               vidPIXEL_CENTRE centre)
{
    const bool offset = centre == vidPIXEL_CENTRE::HALF_PIXEL_OFFSET;
    // The target spans 2 units, so a pixel is 2 / width wide and 1 / width is half of one.
    const float dx = offset ? -1.0f / width : 0.0f;
    const float dy = offset ? 1.0f / height : 0.0f;
    float left = -1.0f + dx, right = 1.0f + dx, top = 1.0f + dy, bottom = -1.0f + dy;
    // Destination y runs down while the quad's y runs up, hence the subtractions. Without the
    // offset, (0.5, 0, 1, 0.5) gives left 0, right 1, top 1, bottom 0: the upper right quarter.
    // Right and bottom build on left and top, which already hold the offset.
    if (destination) {
        left = -1.0f + dx + 2.0f * destination[0];
        right = left + 2.0f * (destination[2] - destination[0]);
        top = 1.0f + dy - 2.0f * destination[1];
        bottom = top - 2.0f * (destination[3] - destination[1]);
    }
    const float x0 = source ? source[0] : 0.0f, y0 = source ? source[1] : 0.0f;
    const float x1 = source ? source[2] : textureWidth, y1 = source ? source[3] : textureHeight;
    static constexpr float kUnit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    for (int k = 0; k < 4; ++k) {
        out[k].x = xs[k];
        out[k].y = ys[k];
        out[k].z = z;
        out[k].w = 0.0f;
        // Texels become fractions of the texture: a source from x 64 to 128 in a width of 256
        // gives u from 0.25 to 0.5. The texture sizes must not be 0, even without a source.
        out[k].u = (x0 + kUnit[k][0] * (x1 - x0)) / textureWidth;
        out[k].v = (y0 + kUnit[k][1] * (y1 - y0)) / textureHeight;
    }
    return destination;
}
