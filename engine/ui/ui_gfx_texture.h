// gfx::gfxTEXTURE: a texture of the movie kit, for three uses. A movie's
// image file is the engine texture of the file's lower-case base name
// ("Textures/HUD_Icon.dds" is "hud_icon"), the texture manager's default
// texture when it has none. An updatable texture (the font cache) keeps a
// CPU picture the kit writes into; the renderer uploads it once before it
// draws with it, however often it changed. The video texture is the
// renderer's Y, U, V and A planes.
//
// Counted in its renderer's statistics (texture objects and bytes,
// pictures); the renderer must outlive it. Main thread or the
// loading-screen thread, under the kit manager's lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/video/txm_texture.h"
#include "platform/uikit/plt_ui_font_cache.h"
#include "platform/uikit/plt_ui_movie.h"

struct pctPICTURE;

namespace gfx {

class gfxRENDERER;

// The kit's image formats a texture takes.
enum : int32_t {
    gfxIMAGE_FORMAT_FILE = 1,          // an engine texture of a file
    gfxIMAGE_FORMAT_VIDEO_ALPHA = 2,   // a video texture with its alpha plane
    gfxIMAGE_FORMAT_ALPHA = 9,         // one byte a pixel
};
// Usages of InitDynamic.
enum : int32_t {
    gfxTEXTURE_USAGE_UPDATABLE = 16,
    gfxTEXTURE_USAGE_VIDEO = 32,
};

// A rectangle of an update: where it goes, and the source's left, top,
// right and bottom (right and bottom excluded).
struct gfxUPDATE_RECT {
    int32_t destX = 0, destY = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// A source picture of an update: one byte a pixel, pitch bytes a row.
struct gfxSOURCE_IMAGE {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};
// A mapped plane.
using gfxMAPPED_PLANE = pltUI_VIDEO_PLANE;

class gfxTEXTURE final : public pltUI_TEXTURE {
public:
    // A new texture counted by the renderer (not owned); video: made by the
    // renderer's video-texture call.
    gfxTEXTURE(gfxRENDERER& renderer, bool video);
    ~gfxTEXTURE() override;
    gfxTEXTURE(const gfxTEXTURE&) = delete;
    gfxTEXTURE& operator=(const gfxTEXTURE&) = delete;

    // Decoded images of the kit are not taken: false.
    bool InitFromImage() { return false; }
    // Usage gfxTEXTURE_USAGE_UPDATABLE: an updatable texture of that size
    // and format; gfxTEXTURE_USAGE_VIDEO: the video texture; false for any
    // other usage or a size below 1.
    bool InitDynamic(int32_t width, int32_t height, int32_t format, int32_t levels, int32_t usage);
    // The engine texture of the file name's lower-case base name, or the
    // texture manager's default texture; true.
    bool InitFromFile(const char* fileName);
    // Copies the rectangles (clipped to the source and the picture) into
    // the picture of an updatable texture and marks it changed.
    void Update(int32_t level, int32_t count, const gfxUPDATE_RECT* rects, const gfxSOURCE_IMAGE& source);
    // The video texture's four planes (4: the renderer's copies of Y, U and
    // V, which the planes take when the video is next drawn, and an empty
    // alpha plane, which the video wrote when it was made), or the engine
    // texture's top level (1); 0 when it cannot be locked or count is too
    // small.
    int32_t Map(int32_t level, int32_t count, gfxMAPPED_PLANE* planes);
    bool Unmap();
    gfxRENDERER* GetRenderer() const { return m_renderer; }
    bool IsValid() const { return true; }
    // Before a draw: an updatable texture gets its engine texture (the
    // manager's shared UI texture when it fits) and, when changed, the
    // picture uploaded; true.
    bool EnsureUploaded();

    // pltUI_TEXTURE: one rectangle of one-byte pixels, clipped to the
    // picture (the font cache's glyph pages).
    void Update(int x, int y, int width, int height, const uint8_t* pixels, size_t pitch) override;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    int32_t GetFormat() const { return m_format; }
    bool IsVideo() const { return m_video; }
    bool IsUpdatable() const { return m_updatable; }
    bool IsAlphaOnly() const { return m_format == gfxIMAGE_FORMAT_ALPHA; }
    txmTEXTURE* GetEngineTexture() const { return m_texture.Get(); }
    const dsSTRING& GetName() const { return m_name; }
    const pctPICTURE* GetPicture() const { return m_picture; }
    // Uploads of the picture so far.
    int32_t GetUploadCount() const { return m_uploads; }

private:
    void SetEngineTexture(txmTEXTURE* texture);
    int32_t BytesPerPixel() const { return IsAlphaOnly() ? 1 : 4; }

    gfxRENDERER* m_renderer;
    int32_t m_width = -1;
    int32_t m_height = -1;
    int32_t m_format = 0;
    bool m_video = false;
    bool m_mapped = false;
    txmTEXTURE_REF m_texture;
    int64_t m_countedBytes = 0;   // what the engine texture added to the statistics
    pctPICTURE* m_picture = nullptr;
    bool m_updatable = false;
    bool m_dirty = false;
    int32_t m_uploads = 0;
    dsSTRING m_name;
};

}   // namespace gfx
