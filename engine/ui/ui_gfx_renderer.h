// gfx::gfxRENDERER: the engine's renderer of the movie kit. The kit's
// views draw through it (pltUI_RENDERER); it turns their rectangles and
// images into the calls it takes itself (set matrix, fill, draw indexed
// triangles, draw line strip, draw glyph bitmaps, masks and blend modes)
// and merges consecutive calls of one kind and one state into a batch held
// in its own vertex and index arrays. Each batch becomes one draw of the
// UI pass (vidPASS_UI, pass 32) through the render driver, from CPU
// memory, with one vidPASS_UI_PARAMS record.
//
// Positions of the calls are in twips (1/20 pixel) of the movie's stage;
// BeginDisplay maps the stage onto the viewport. Indices are 16-bit: a
// batch that would reach 65,536 vertices is drawn and a new one begun.
// Masks write the stencil (nothing without the device's stencil: masked
// content then draws unmasked). The renderer also owns the four video
// planes "gfx_video_texture_Y", "_U", "_V" and "_A" (black when made:
// Y 16, U and V 128, A 0), which the kit's videos decode into, and counts
// textures, pictures and draw calls.
//
// Not thread-safe: the UI layer draws under the kit manager's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pass/vid_pass_ui.h"
#include "engine/video/txm_texture.h"
#include "platform/uikit/plt_ui_font_cache.h"
#include "platform/uikit/plt_ui_movie.h"

namespace gfx {

class gfxTEXTURE;

// A 2x3 matrix {a, b, tx; c, d, ty}: x' = a x + b y + tx, y' = c x + d y + ty.
struct gfxMATRIX {
    float a = 1.0f, b = 0.0f, tx = 0.0f;
    float c = 0.0f, d = 1.0f, ty = 0.0f;
    bool operator==(const gfxMATRIX& o) const = default;
};

// Colour transform: channel' = channel * mul + add (r, g, b, a; add in 0-255).
struct gfxCXFORM {
    float mul[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float add[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool operator==(const gfxCXFORM& o) const = default;
};

// Vertex formats of the triangle and line calls: 16-bit positions in
// twips, then a colour (0xAARRGGBB), then a second colour (the factor).
enum gfxVERTEX_FORMAT : int32_t {
    gfxVERTEX_NONE = 0,
    gfxVERTEX_XY16I = 1,           // 4 bytes
    gfxVERTEX_XY16I_C32 = 3,       // 8 bytes
    gfxVERTEX_XY16I_C32_F32 = 4,   // 12 bytes
};
enum gfxINDEX_FORMAT : int32_t {
    gfxINDEX_NONE = 0,
    gfxINDEX_16 = 1,
};

struct gfxXY16_VERTEX {
    int16_t x, y;
};
struct gfxXY16_COLOUR_VERTEX {
    int16_t x, y;
    uint32_t colour;
};

// One glyph (or bitmap) of a glyph call: a rectangle in twips, its texture
// coordinates and its colour (0xAARRGGBB).
struct gfxBITMAP_DESC {
    float x0, y0, x1, y1;
    float s0, t0, s1, t1;
    uint32_t colour;
};
static_assert(sizeof(gfxBITMAP_DESC) == 36);

// The glyph batch's vertex: position in twips, colour, texture coordinates.
struct gfxGLYPH_VERTEX {
    float x, y;
    uint32_t colour;
    float s, t;
};

// A fill: colour, bitmap or Gouraud (vertex colours).
enum gfxFILL_KIND : int32_t {
    gfxFILL_COLOUR = 0,
    gfxFILL_BITMAP = 1,
    gfxFILL_GOURAUD = 2,
};

// What a bitmap fill or a textured Gouraud fill draws: the texture (null:
// none), the sampling word and the matrix from twips to texture space.
struct gfxFILL_TEXTURE {
    gfxTEXTURE* texture = nullptr;
    uint32_t sampling = 0;
    gfxMATRIX matrix;
};

// User data of a clip: a text ('h' gives depth 0.8, 'c' the UI manager's
// depth value) or a float; neither gives 0.
struct gfxUSER_DATA {
    const char* text = nullptr;
    const float* value = nullptr;
};

// The counters, read together in this order; a reset clears the last five.
struct gfxRENDER_STATS {
    int64_t textureObjects = 0;
    int64_t textureBytes = 0;
    int64_t pictureObjects = 0;
    int64_t pictureBytes = 0;
    int64_t drawCalls = 0;
    int64_t maxTriangleMerge = 0;   // kit calls merged into one triangle batch, at most
    int64_t maxLineMerge = 0;
    int64_t maxGlyphMerge = 0;
    int64_t textureChangeDraws = 0;   // draws forced by a change of texture alone
};

class gfxRENDERER;

// A render target of the kit: rendering into targets is not supported.
class gfxRENDERTARGET {
public:
    explicit gfxRENDERTARGET(gfxRENDERER* renderer) : m_renderer(renderer) {}
    // False: no target can be made.
    bool Initialize() { return false; }
    gfxRENDERER* GetRenderer() const { return m_renderer; }

private:
    gfxRENDERER* m_renderer;
};

class gfxRENDERER final : public pltUI_RENDERER {
public:
    // The largest vertex count of one batch plus one: 16-bit indices.
    static constexpr int32_t BATCH_VERTEX_LIMIT = 65536;
    static constexpr uint32_t STATS_TAG = 0x20204955;   // "UI  "

    // Makes the video planes ("CONFIG" "GFxVideoTextureWidth", default 852,
    // and "GFxVideoTextureHeight", 472; U and V at half size) through the
    // texture manager; without one there are none.
    gfxRENDERER();
    ~gfxRENDERER() override;
    gfxRENDERER(const gfxRENDERER&) = delete;
    gfxRENDERER& operator=(const gfxRENDERER&) = delete;

    // --- textures -------------------------------------------------------------
    // New textures counted in this renderer's statistics, which must
    // outlive them.
    std::unique_ptr<gfxTEXTURE> CreateTexture();
    std::unique_ptr<gfxTEXTURE> CreateVideoTexture();
    gfxRENDERTARGET* CreateRenderTarget() { return new gfxRENDERTARGET(this); }
    // Plane 0-3: Y, U, V, A (null without a texture manager).
    txmTEXTURE* GetVideoPlane(int plane) const { return plane >= 0 && plane < 4 ? m_planes[plane].Get() : nullptr; }
    // The copy of plane 0-2 (Y, U, V) the kit writes a video frame into, the
    // plane's width x height bytes, row after row (null without the plane,
    // and for the alpha plane, which a video with alpha writes whole when it
    // is made). The plane textures take the copies when a video is next
    // drawn, on the thread that draws (the one the device's context is
    // current on), not on the one that decodes; MarkVideoPlanesChanged says
    // they changed.
    uint8_t* GetVideoPlanePixels(int plane);
    void MarkVideoPlanesChanged() { m_planesChanged = true; }

    // --- the kit's calls --------------------------------------------------------
    // The stage from (xMin, yMin) to (xMax, yMax) in twips onto the viewport:
    // scales, blend mode normal, the batch emptied, the scissor set to the
    // viewport. The background is not drawn.
    void BeginDisplay(const pltUI_VIEWPORT& viewport, float xMin, float xMax, float yMin, float yMax);
    // Draws the open batch.
    void EndDisplay() override;

    void SetMatrix(const gfxMATRIX& matrix);
    void SetUserMatrix(const gfxMATRIX& matrix);
    void SetCxform(const gfxCXFORM& cxform);
    // The kit's blend mode (pltUI_BLEND_MODE) for what follows; "normal" and
    // "layer" keep the enclosing mode.
    void PushBlendMode(pltUI_BLEND_MODE mode) override;
    void PopBlendMode() override;
    void PushUserData(const gfxUSER_DATA& data);
    void PopUserData();

    // The vertex and index arrays the draw calls read (borrowed until the
    // next call that gives others).
    void SetVertexData(const void* vertices, int32_t count, gfxVERTEX_FORMAT format);
    void SetIndexData(const uint16_t* indices, int32_t count, gfxINDEX_FORMAT format);
    // Triangles of the index data from firstIndex, whose indices count from
    // firstVertex, over the vertices from baseVertex + firstVertex.
    void DrawIndexedTriList(int32_t baseVertex, int32_t firstVertex, int32_t vertexCount, int32_t firstIndex,
                            int32_t triangleCount);
    // A strip of lineCount lines over the vertices from baseVertex.
    void DrawLineStrip(int32_t baseVertex, int32_t lineCount);
    // Glyphs first .. first + count - 1 of the records, of the texture
    // (the video texture draws a YUV frame) under the matrix.
    void DrawBitmaps(const gfxBITMAP_DESC* records, int32_t first, int32_t count, gfxTEXTURE* texture,
                     const gfxMATRIX& matrix);

    void LineStyleDisable();
    // Colours 0xRRGGBBAA, through the colour transform.
    void LineStyleColor(uint32_t rgba);
    void FillStyleDisable();
    void FillStyleColor(uint32_t rgba);
    void FillStyleBitmap(const gfxFILL_TEXTURE& fill);
    // Vertex colours (the vertex format says whether with a factor); the
    // first texture of a textured fill, none when null.
    void FillStyleGouraud(int32_t type, const gfxFILL_TEXTURE* texture);

    // What is drawn until EndMask writes the mask (stencil 1), what follows
    // draws inside it, until DisableMask.
    void BeginMask() override;
    void EndMask() override;
    void DisableMask() override;

    // --- the kit's view calls (pltUI_RENDERER), in stage pixels ----------------
    void BeginDisplay(const pltUI_VIEWPORT& viewport, float stageWidth, float stageHeight,
                      float backgroundAlpha) override;
    void FillRect(const pltUI_RECT& rect, uint32_t rgba) override;
    void DrawImage(const pltUI_RECT& rect, pltUI_IMAGE& image, float alpha) override;
    // An updatable alpha-only texture (gfxTEXTURE) of that size: a font
    // cache page; null for a size below 1.
    std::unique_ptr<pltUI_TEXTURE> CreateUpdatableTexture(int width, int height) override;
    // Glyph quads of one of this renderer's textures join the glyph batch,
    // tinted rgba; other textures draw nothing.
    void DrawGlyphs(pltUI_TEXTURE& texture, const pltUI_GLYPH_QUAD* quads, size_t count, uint32_t rgba) override;
    // The video planes through the renderer's own video texture (made on
    // first use); DrawVideo is a bitmap of it with the colour transform's
    // alpha times alpha.
    bool MapVideo(pltUI_VIDEO_PLANE planes[4]) override;
    void UnmapVideo() override;
    void DrawVideo(const pltUI_RECT& rect, float s1, float t1, float alpha) override;

    // --- statistics -------------------------------------------------------------
    const gfxRENDER_STATS& GetStats() const { return m_stats; }
    void ResetStats();
    // The texture objects' and pictures' counters (gfxTEXTURE).
    void CountTexture(int64_t objects, int64_t bytes);
    void CountPicture(int64_t objects, int64_t bytes);
    // Batches drawn since the renderer was made (one draw call each).
    int64_t GetBatchCount() const { return m_batches; }
    // Glyphs (and bitmaps) of the glyph batches drawn since then.
    int64_t GetGlyphCount() const { return m_glyphsDrawn; }

private:
    enum BATCH_KIND { BATCH_NONE = 0, BATCH_TRIANGLES = 1, BATCH_LINES = 2, BATCH_GLYPHS = 3 };
    // What a batch was extended under.
    struct STATE {
        gfxMATRIX matrix;
        gfxMATRIX userMatrix;
        gfxCXFORM cxform;
        int32_t blendMode = 0;
        int32_t fillKind = gfxFILL_COLOUR;
        int32_t gouraudType = 0;
        float fillColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        gfxTEXTURE* texture = nullptr;
        gfxMATRIX fillMatrix;
        float lineColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float userValue = 0.0f;
        gfxTEXTURE* glyphTexture = nullptr;
        gfxMATRIX glyphMatrix;
    };
    // Change flags: a setter's new value differs from the batch's.
    enum : uint32_t {
        CHANGED_MATRIX = 0x1,
        CHANGED_USER_MATRIX = 0x2,
        CHANGED_CXFORM = 0x4,
        CHANGED_FILL_COLOUR = 0x8,
        CHANGED_FILL_MATRIX = 0x10,
        CHANGED_LINE_COLOUR = 0x20,
        CHANGED_GLYPH_MATRIX = 0x40,
    };

    void Flush();
    void DrawBatch();
    void Capture();
    // The record's transform rows of a matrix in twips (then the user
    // matrix), to clip space of the target.
    void TransformRows(const gfxMATRIX& matrix, const gfxMATRIX* user, vidPASS_UI_PARAMS& record) const;
    void Transformed(uint32_t rgba, float out[4]) const;
    static int32_t VertexSize(int32_t format);
    static uint8_t PassBlend(int32_t kitMode);
    void Submit(vidPASS_UI_PARAMS& record, uint32_t layout, int32_t layoutWord, const void* vertices,
                int32_t vertexCount, const uint16_t* indices, int32_t triangleCount, bool lineStrip);

    // Current state.
    STATE m_current;
    const uint8_t* m_vertexData = nullptr;
    int32_t m_vertexCount = 0;
    int32_t m_vertexFormat = gfxVERTEX_NONE;
    const uint16_t* m_indexData = nullptr;
    int32_t m_indexCount = 0;
    int32_t m_indexFormat = gfxINDEX_NONE;
    uint32_t m_sampling = 0;
    std::vector<int32_t> m_blendStack;
    std::vector<float> m_userStack;
    bool m_maskWriting = false;
    bool m_maskInUse = false;

    // The open batch.
    int32_t m_kind = BATCH_NONE;
    std::vector<uint8_t> m_vertices;
    int32_t m_batchVertices = 0;
    int32_t m_batchVertexFormat = gfxVERTEX_NONE;
    int32_t m_batchIndexFormat = gfxINDEX_NONE;
    std::vector<uint16_t> m_indices;
    std::vector<gfxBITMAP_DESC> m_glyphs;
    std::vector<gfxGLYPH_VERTEX> m_glyphVertices;
    std::vector<gfxBITMAP_DESC> m_quadRecords;
    STATE m_batch;
    uint32_t m_changed = 0;
    int32_t m_merged = 0;

    // Display.
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_targetWidth = 1.0f;
    float m_targetHeight = 1.0f;
    float m_pixelOffset = 0.0f;

    gfxTEXTURE* VideoTexture();
    // The plane copies into their textures when they changed.
    void UploadVideoPlanes();

    txmTEXTURE_REF m_planes[4];
    std::vector<uint8_t> m_planePixels[3];
    bool m_planesChanged = false;
    std::unique_ptr<gfxTEXTURE> m_video;   // the texture of the kit's videos, null until used
    gfxRENDER_STATS m_stats;
    int64_t m_batches = 0;
    int64_t m_glyphsDrawn = 0;
};

}   // namespace gfx
