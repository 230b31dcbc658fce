// Immediate drawing: small geometry (debug shapes, the screen quads of
// post-processing passes, flares) copied into the video driver's dynamic
// geometry buffer and drawn with one call, without draw items.
//
// vidIMM_DRAW is one such draw; vidImmDraw runs it through a dynamic
// geometry buffer and hands it to the device. vidDYNGEOM_BUFFER is the
// frame's record of those draws: while recording it keeps what each draw
// copied and how it was drawn, so that callers (and tests) can read every
// draw back; the running game's driver does not record. vidPOLY_BATCH gathers
// polygons of one vertex format into one indexed triangle list;
// vidMakeScreenQuad builds a quad over the render target. The render
// driver's drawing operations (vidREND_DRIVER) are in vid_rend_driver.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class rendDRIVER;
class txmTEXTURE;

// Primitive kinds.
enum : int32_t {
    vidPRIM_TRIANGLE_LIST = 0,
    vidPRIM_POLYGON = 1,
    vidPRIM_LINE_LIST = 2,
    vidPRIM_LINE_STRIP = 3,
};

// A four-character tag, first character in the lowest byte.
constexpr uint32_t vidMakeTag(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// Vertex formats of the drawing operations (flags, variant).
inline constexpr uint32_t vidFORMAT_COLOURED = 0x40000001;   // vidIMM_VERTEX, with variant 16
inline constexpr int32_t vidFORMAT_COLOURED_VARIANT = 16;
inline constexpr uint32_t vidFORMAT_POSITION = 1;   // three floats, with variant 0

// The vertex of the coloured drawing operations: flags 0x40000001, variant 16.
struct vidIMM_VERTEX {
    float x, y, z;
    uint32_t colour;   // ARGB
    float u, v;
};

struct vidVERTEX_FORMAT {
    uint32_t flags;
    int32_t variant;
    int32_t size;   // bytes per vertex
};
// The descriptor of (flags, variant), or null for a format not known here.
const vidVERTEX_FORMAT* vidFindVertexFormat(uint32_t flags, int32_t variant);

struct vidIMM_DRAW {
    int32_t kind = vidPRIM_TRIANGLE_LIST;
    const void* vertices = nullptr;
    int32_t vertexCount = 0;
    const uint16_t* indices = nullptr;   // null: drawn without indices
    int32_t indexCount = 0;
    uint32_t formatFlags = 0;
    int32_t formatVariant = 0;
    uint32_t tag = 0;
    // Bytes per vertex when the caller knows them (screen quads, polygon
    // batches); 0 takes the size of the format's descriptor.
    int32_t vertexSize = 0;
};

// The draw state of the coloured drawing operations.
struct vidDRAW_STATE {
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};   // red, green, blue, alpha
    txmTEXTURE* texture = nullptr;                // not held: valid while the draw runs
    int32_t value = 0;
    uint32_t formatFlags = 0;
    int32_t formatVariant = 0;
    int32_t constants[2] = {};
};

// One draw of the dynamic geometry buffer, with copies of what it drew.
struct vidIMM_DRAW_RECORD {
    uint32_t tag = 0;
    int32_t kind = 0;
    vidVERTEX_FORMAT format = {};
    int32_t firstVertex = -1;
    int32_t vertexCount = 0;
    int32_t firstIndex = -1;
    int32_t indexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    vidDRAW_STATE state;   // the buffer's state when drawn
};

// The dynamic geometry buffer's record: a frame's vertices and indices
// fill two areas of fixed capacity; a block begun with a tag takes vertices
// and indices, is drawn and ended. The draws of the frame are kept until
// NewFrame empties the areas and the records. The records' storage is kept
// for the next ones, so a warm frame allocates nothing.
//
// The record is only a copy: vidImmDraw hands each draw to the device
// whether or not the record takes it. A draw past the areas is counted
// (Overflows) and said once a frame on stderr. With recording off (the
// running game's driver, where nobody reads the records) vidImmDraw copies
// nothing into the areas and only the blocks are counted.
class vidDYNGEOM_BUFFER {
public:
    explicit vidDYNGEOM_BUFFER(size_t vertexBytes = 1 << 20, size_t indexCount = 1 << 16);

    void Begin(uint32_t tag);
    // The first vertex (or index) of the copy in the frame's area; -1 (and
    // nothing copied) when it does not fit, outside a block or for a
    // negative count or a size of 0 or less.
    int32_t AddVertices(const void* vertices, int32_t count, int32_t vertexSize);
    int32_t AddIndices(const uint16_t* indices, int32_t count);
    // Records the draw of the block's data with the current state.
    void Draw(const vidVERTEX_FORMAT& format, int32_t kind, int32_t firstVertex, int32_t vertexCount,
              int32_t firstIndex, int32_t indexCount);
    void End();
    void NewFrame();

    void SetState(const vidDRAW_STATE& state) { m_state = state; }
    const vidDRAW_STATE& GetState() const { return m_state; }
    bool InBlock() const { return m_inBlock; }
    int32_t BlocksEnded() const { return m_blocksEnded; }
    const std::vector<vidIMM_DRAW_RECORD>& Draws() const { return m_draws; }
    // Empties the records (their storage kept), not the areas.
    void ClearDraws();

    // Recording is on when made.
    void SetRecording(bool on) { m_recording = on; }
    bool IsRecording() const { return m_recording; }
    // A draw the areas cannot hold: counted, and the first of the frame is
    // said on stderr with its tag.
    void NoteOverflow(uint32_t tag);
    // The draws of this frame (since NewFrame) and of the buffer's life that
    // the record could not hold.
    int32_t Overflows() const { return m_frameOverflows; }
    int64_t TotalOverflows() const { return m_totalOverflows; }

private:
    std::vector<uint8_t> m_vertexArea;
    std::vector<uint16_t> m_indexArea;
    size_t m_vertexFill = 0;    // bytes
    size_t m_vertexCount = 0;   // vertices of the frame (of any size)
    size_t m_indexFill = 0;
    uint32_t m_tag = 0;
    bool m_inBlock = false;
    int32_t m_blocksEnded = 0;
    // The block's copies, for the record of its draw.
    size_t m_blockVertexStart = 0;
    size_t m_blockVertexBytes = 0;
    size_t m_blockIndexStart = 0;
    size_t m_blockIndexCount = 0;
    vidDRAW_STATE m_state;
    std::vector<vidIMM_DRAW_RECORD> m_draws;
    // Records of earlier frames, their vectors' storage reused by Draw.
    std::vector<vidIMM_DRAW_RECORD> m_spare;
    bool m_recording = true;
    int32_t m_frameOverflows = 0;
    int64_t m_totalOverflows = 0;
};

// Begins a block labelled with the draw's tag; while the buffer records,
// copies the vertices (when there are any) and the indices (when the count
// is above 0) and records the draw; ends the block. A copy that does not
// fit is counted as the record's overflow (vidDYNGEOM_BUFFER::NoteOverflow)
// and the draw is not recorded.
//
// While the running video driver's device is open, the draw goes to the
// device through the driver's dynamic geometry buffer
// (engine/video/vid_dyn_geom.h), in its kind (vidImmDynGeomKind) and with
// the vertex-format descriptor of its format (vidImmDeviceFormat), whether
// or not the record took it; a format without a descriptor is only
// recorded.
//
// True when the device drew it or the record took it. False, with nothing
// drawn or recorded, for a format without a descriptor or size, a negative
// count or a missing array for a count above 0; and when neither the
// device nor the record took the draw.
bool vidImmDraw(vidDYNGEOM_BUFFER& buffer, const vidIMM_DRAW& draw);

// The vertex-format word (engine/video/vid_fvf_descr.h) of an immediate
// format: the flags, with the variant as the high word. Flags 0x40000001
// with variant 16 are position, first colour and first texture set, the
// 24 bytes of vidIMM_VERTEX; with variant 0 position and first colour, 16
// bytes.
uint64_t vidImmFormatWord(uint32_t flags, int32_t variant);
// The device's descriptor of the format's word from the running format
// table (vidGetFormatTable), all of it in stream 0; null without a table,
// for a layout the table refuses, or when its vertex size differs from the
// format's (the device would read the vertices out of step).
class vidFVF_DESCR;
const vidFVF_DESCR* vidImmDeviceFormat(const vidVERTEX_FORMAT& format);
// The dynamic geometry buffer's kind of an immediate kind: triangle list
// 0, polygon 1 (a fan), line list 3, line strip 2; -1 for another.
int32_t vidImmDynGeomKind(int32_t kind);

// A batch of polygons drawn as one indexed triangle list (e.g. the flares).
// The owner provides the vertex buffer and the triangle index buffer (three
// indices a triangle, maxTriangles triangles) and writes each polygon's
// vertices after the batch's current ones before adding it.
struct vidPOLY_BATCH {
    uint32_t formatFlags = 0;
    int32_t formatVariant = 0;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    int32_t vertexBytes = 0;
    uint8_t* vertices = nullptr;
    uint16_t* triangles = nullptr;
    int32_t maxTriangles = 0;

    // Adds the polygon of n vertices (vertexSize bytes each) written after
    // the current ones: the first format given is kept; its n - 2 fan
    // triangles (first, i - 1, i) are appended and n vertices counted, so a
    // polygon of fewer than 3 vertices adds no triangle but counts its
    // vertices. False, with nothing changed, for a negative n, triangles past
    // maxTriangles or indices past 16 bits.
    bool AddPolygon(uint32_t flags, int32_t variant, int32_t vertexSize, int32_t n);
    // With vertices and triangles: the world matrix cleared and one indexed
    // triangle list drawn (tag "PBAT"); then the format and counts cleared.
    void Flush(rendDRIVER& driver);
};

// Where a driver puts a pixel's centre relative to the target's pixel grid:
// half a pixel off (the Direct3D 9 convention: screen quads move by -1/width
// and +1/height) or on it.
enum class vidPIXEL_CENTRE {
    HALF_PIXEL_OFFSET,
    EXACT,
};

// A screen-quad corner: position (x, y, z, 0) and texture coordinates.
struct vidSCREEN_VERTEX {
    float x, y, z, w;
    float u, v;
};

// The four corners, clockwise from the top left, of a quad over the target
// (width x height) at depth z. The source rectangle (x0, y0, x1, y1 in
// texels of a textureWidth x textureHeight texture; null: the whole
// texture) gives the texture coordinates. The destination rectangle (left,
// top, right, bottom, 0 to 1 of the target; null: the whole target) places
// the quad. Answers the destination rectangle (null without one).
const float* vidMakeScreenQuad(vidSCREEN_VERTEX out[4], float width, float height, float z, float textureWidth,
                               float textureHeight, const float* source, const float* destination,
                               vidPIXEL_CENTRE centre = vidPIXEL_CENTRE::HALF_PIXEL_OFFSET);
