/*
 * Backs the movie kit's textures with engine textures, reached by three routes: found by file
 * name, fed from a CPU picture, or taken from the renderer's video planes. InitFromFile or
 * InitDynamic picks the route and sets size and format. For an updatable texture, Update only
 * writes into the picture and marks it dirty, and EnsureUploaded later finds or creates the engine
 * texture and uploads. Map and Unmap give direct access to pixels and branch on the video flag
 * given at construction. Every change of engine texture goes through SetEngineTexture, which keeps
 * the renderer's statistics balanced.
 */
#include "engine/ui/ui_gfx_texture.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/picture/pct_picture.h"
#include "engine/ui/ui_gfx_renderer.h"
#include "engine/video/txm_manager.h"

namespace gfx {

namespace {

constexpr uint32_t kCreateTextureFlags = 0x4004040;
constexpr int32_t kAlphaFormat = 3;   // the picture layer's one-byte format

}   // namespace

gfxTEXTURE::gfxTEXTURE(gfxRENDERER& renderer, bool video) : m_renderer(&renderer), m_video(video)
{
    // The object itself counts as one texture of no bytes; its engine texture is counted
    // separately, with its bytes, by SetEngineTexture.
    m_renderer->CountTexture(1, 0);
}

gfxTEXTURE::~gfxTEXTURE()
{
    m_renderer->CountTexture(-1, 0);
    // Assigning null takes the engine texture's count and bytes back out of the statistics, so
    // this must run while m_renderer is still alive.
    SetEngineTexture(nullptr);
    if (m_picture) {
        m_renderer->CountPicture(-1, -pctPICTURE::TotalSize(m_picture));
        pctPICTURE::Delete(m_picture);
    }
}

// Set m_width, m_height and m_format before calling this, because the byte estimate reads them.
void gfxTEXTURE::SetEngineTexture(txmTEXTURE* texture)
{
    // The old texture is taken out with the bytes remembered when it was added, not with a fresh
    // estimate, so the sums cancel even if the size or format fields have changed since.
    if (m_texture)
        m_renderer->CountTexture(-1, -m_countedBytes);
    m_texture.Assign(texture);
    m_countedBytes = 0;
    if (!texture)
        return;
    // Without a reported memory size the top level is estimated: a 256 x 128 texture that is not
    // alpha-only counts 4 * 256 * 128 = 131072 bytes. A size still at its initial -1 is clamped
    // and counts 0.
    m_countedBytes = texture->memorySize > 0 ? texture->memorySize
                                             : int64_t(BytesPerPixel()) * std::max(m_width, 0) * std::max(m_height, 0);
    m_renderer->CountTexture(1, m_countedBytes);
}

// A null or empty name skips the lookup and goes to the built-in fallback. m_name keeps the
// requested base name even when the fallback is used.
bool gfxTEXTURE::InitFromFile(const char* fileName)
{
    std::string name = fileName ? fileName : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // The directory is already gone, so a dot in a folder name cannot cut the name short. Only the
    // last extension goes: "a.b.dds" becomes "a.b".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can give.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    m_name = name.c_str();
    m_updatable = false;
    m_format = gfxIMAGE_FORMAT_FILE;
    txmMANAGER* manager = txmGetManager();
    txmTEXTURE* texture = manager && !name.empty() ? manager->FindTexture(name.c_str()) : nullptr;
    if (!texture && manager)
        texture = manager->GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP);
    if (texture) {
        m_width = texture->GetWidth();
        m_height = texture->GetHeight();
    }
    SetEngineTexture(texture);
    return true;
}

bool gfxTEXTURE::InitDynamic(int32_t width, int32_t height, int32_t format, int32_t levels, int32_t usage)
{
    (void)levels;   // one level
    if (width < 1 || height < 1 || (usage != gfxTEXTURE_USAGE_UPDATABLE && usage != gfxTEXTURE_USAGE_VIDEO))
        return false;
    if (usage == gfxTEXTURE_USAGE_VIDEO) {
        // m_texture holds just the Y plane here; Map asks the renderer for all the planes by
        // index.
        txmTEXTURE* y = m_renderer->GetVideoPlane(0);
        m_width = width;
        m_height = height;
        m_format = format;
        SetEngineTexture(y);
        txmTEXTURE* alpha = m_renderer->GetVideoPlane(3);
        int32_t pitch = 0;
        uint8_t* pixels = format == gfxIMAGE_FORMAT_VIDEO_ALPHA && alpha ? alpha->Lock(0, 0, pitch) : nullptr;
        if (pixels) {
            // Opaque over the video's own rectangle, clear elsewhere.
            const int32_t rows = alpha->GetHeight();
            // A 1280 x 720 video in a 1920 x 1088 alpha plane gets 1280 bytes of 255 and 640 of 0
            // in rows 0 to 719, and zeros in the rows from 720 on.
            const int32_t opaqueWidth = std::min(width, alpha->GetWidth());
            for (int32_t row = 0; row < rows; ++row) {
                uint8_t* line = pixels + int64_t(row) * pitch;
                std::memset(line, 0, size_t(alpha->GetWidth()));
                if (row < height)
                    std::memset(line, 255, size_t(opaqueWidth));
            }
            alpha->Unlock(0);
        }
        return true;
    }
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(kAlphaFormat, width, height, 1);
    if (!picture)
        return false;
    // Cleared so that pixels no Update has written upload as zero.
    std::memset(pctPICTURE::LevelData(picture, 0), 0, size_t(pctPICTURE::LevelSize(picture, 0)));
    m_picture = picture;
    m_renderer->CountPicture(1, pctPICTURE::TotalSize(picture));
    m_width = width;
    m_height = height;
    m_format = format;
    m_updatable = true;
    // Dirty from the start, so the first EnsureUploaded sends the cleared picture even if nothing
    // was written.
    m_dirty = true;
    char name[64];
    // The name is built from the object's address; EnsureUploaded passes it to the texture manager
    // when it needs a texture of its own.
    std::snprintf(name, sizeof name, "newui_texture_%08x_updateable.pct", unsigned(uintptr_t(this)));
    m_name = name;
    return true;
}

void gfxTEXTURE::Update(int32_t level, int32_t count, const gfxUPDATE_RECT* rects, const gfxSOURCE_IMAGE& source)
{
    if (level != 0 || !m_picture || !rects || !source.pixels)
        return;
    uint8_t* target = pctPICTURE::LevelData(m_picture, 0);
    for (int32_t i = 0; i < count; ++i) {
        const gfxUPDATE_RECT& r = rects[i];
        // Clipped to the source and to the picture.
        int32_t left = std::max(r.left, 0), top = std::max(r.top, 0);
        // Source and target corners move together, so clipping one side never shifts the image.
        // With left 0, right 10 and destX -3, left becomes 3, destX 0 and the width 7.
        int32_t destX = r.destX + (left - r.left), destY = r.destY + (top - r.top);
        if (destX < 0)
            left -= destX, destX = 0;
        if (destY < 0)
            top -= destY, destY = 0;
        int32_t width = std::min(r.right, source.width) - left;
        int32_t height = std::min(r.bottom, source.height) - top;
        width = std::min(width, m_width - destX);
        height = std::min(height, m_height - destY);
        if (width <= 0 || height <= 0)
            continue;
        // The picture holds one byte a pixel with rows m_width bytes apart, while the source steps
        // by its own pitch.
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(target + int64_t(destY + row) * m_width + destX,
                        source.pixels + int64_t(top + row) * source.pitch + left, size_t(width));
        // Set only once something was copied; a rectangle clipped away entirely causes no upload.
        m_dirty = true;
    }
}

void gfxTEXTURE::Update(int x, int y, int width, int height, const uint8_t* pixels, size_t pitch)
{
    // The pitch must cover a row and fit the int32_t field it is narrowed to below. Null pixels
    // are turned away by the other Update.
    if (width <= 0 || height <= 0 || pitch < size_t(width) || pitch > size_t(INT32_MAX))
        return;
    const gfxUPDATE_RECT rect = {x, y, 0, 0, width, height};
    Update(0, 1, &rect, gfxSOURCE_IMAGE{pixels, width, height, int32_t(pitch)});
}

int32_t gfxTEXTURE::Map(int32_t level, int32_t count, gfxMAPPED_PLANE* planes)
{
    if (!planes)
        return 0;
    if (m_video) {
        // The video case fills four entries, so a shorter array is refused before anything is
        // written.
        if (count < 4)
            return 0;
        for (int plane = 0; plane < 4; ++plane) {
            txmTEXTURE* texture = m_renderer->GetVideoPlane(plane);
            gfxMAPPED_PLANE& out = planes[plane];
            out = gfxMAPPED_PLANE();
            if (!texture)
                continue;
            // The renderer's copy: the planes take it when the video is
            // drawn, on the drawing thread. A frame has no alpha plane: the
            // video's alpha was written when it was made.
            out.pixels = m_renderer->GetVideoPlanePixels(plane);
            if (!out.pixels)
                continue;
            out.pitch = texture->GetWidth();
            out.width = texture->GetWidth();
            out.height = texture->GetHeight();
        }
        // Set even if some planes came back without pixels, so callers must check each plane
        // before writing.
        m_mapped = true;
        return 4;
    }
    txmTEXTURE* texture = m_texture.Get();
    if (count < 1 || !texture)
        return 0;
    planes[0] = gfxMAPPED_PLANE();
    planes[0].pixels = texture->Lock(0, level, planes[0].pitch);
    if (!planes[0].pixels)
        return 0;
    planes[0].width = texture->GetWidth();
    planes[0].height = texture->GetHeight();
    m_mapped = true;
    return 1;
}

bool gfxTEXTURE::Unmap()
{
    // Unmapping without a successful Map does nothing and succeeds, so no unmatched Unlock reaches
    // the engine texture.
    if (!m_mapped)
        return true;
    if (m_video) {
        // The video branch of Map handed out the renderer's copies and locked nothing, so there is
        // only a change to report.
        m_renderer->MarkVideoPlanesChanged();
        m_mapped = false;
        return true;
    }
    if (m_texture)
        m_texture->Unlock(0);
    m_mapped = false;
    return true;
}

// Returns true on every path, including failures; a caller that needs the texture must look at
// GetEngineTexture.
bool gfxTEXTURE::EnsureUploaded()
{
    if (!m_updatable)
        return true;
    if (!m_texture) {
        txmMANAGER* manager = txmGetManager();
        if (!manager)
            return true;
        txmTEXTURE* shared = manager->GetBuiltIn(txmBUILT_IN_SPARE_3);
        // The shared texture is taken only when its size matches exactly and both sides agree on
        // being one-byte alpha or not.
        if (shared && shared->GetWidth() == m_width && shared->GetHeight() == m_height &&
            (shared->format == kAlphaFormat) == IsAlphaOnly()) {
            SetEngineTexture(shared);
        } else {
            txmTEXTURE* texture = manager->GetTexture(m_name.CStr(), kCreateTextureFlags);
            // On failure m_texture stays empty and m_dirty stays set, so the next call tries
            // again.
            if (!texture || !texture->Create(m_width, m_height, 1, kAlphaFormat, 1, 1))
                return true;
            SetEngineTexture(texture);
        }
    }
    // The flag is cleared only after a successful upload, so a failed one is repeated at the next
    // call. Ten updates between two calls cost one upload.
    if (m_dirty && m_texture->Upload(m_picture, false)) {
        m_dirty = false;
        ++m_uploads;
    }
    return true;
}

}   // namespace gfx
