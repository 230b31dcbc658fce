/*
 * Keeps a texture's pixels in one picture, owned through m_pixels, and routes creation, upload,
 * locking and texel access to it. Pixels exist after a successful CreateDeviceObject or
 * UploadLevels; until then the accessors answer false or null. Both calls replace the picture, so
 * a pointer from an earlier Lock must not be used after them.
 */
#include "engine/video/txm_texture_sw.h"

#include <algorithm>

#include "engine/picture/pct_picture.h"

txmTEXTURE_SW::~txmTEXTURE_SW()
{
    pctPICTURE::Delete(m_pixels);
    m_pixels = nullptr;
}

bool txmTEXTURE_SW::ReadPixel(int32_t x, int32_t y, pctCOLOR& colour, int32_t face, int32_t layer)
{
    if (!m_pixels || !txmTEXTURE::ReadPixel(x, y, colour, face, layer))
        return false;
    return pctPICTURE::GetPixel(m_pixels, x, y, 0, colour, layer, face);
}

bool txmTEXTURE_SW::WritePixel(int32_t x, int32_t y, const pctCOLOR& colour, int32_t face, int32_t layer)
{
    if (!m_pixels || !txmTEXTURE::WritePixel(x, y, colour, face, layer))
        return false;
    return pctPICTURE::SetPixel(m_pixels, x, y, 0, colour, layer, face);
}

bool txmTEXTURE_SW::CreateDeviceObject()
{
    // The old picture goes before the new one is made, so a failed creation leaves no pixels and
    // memorySize 0.
    pctPICTURE::Delete(m_pixels);
    m_pixels = nullptr;
    int32_t levels = mipLevels;
    if (levels == 255) {
        // The whole chain: down to 1x1.
        int32_t side = std::max({int32_t(width), int32_t(height), int32_t(depth)});
        // One level more than the halvings of the longest side: 100 gives 50, 25, 12, 6, 3, 1, so
        // 7 levels.
        for (levels = 1; side > 1; side >>= 1)
            ++levels;
    }
    m_pixels = pctPICTURE::CreateWithFormat(format, width, height, levels, faces, depth);
    memorySize = m_pixels ? int32_t(pctPICTURE::TotalSize(m_pixels)) : 0;
    return m_pixels != nullptr;
}

bool txmTEXTURE_SW::UploadLevels(const pctPICTURE* picture)
{
    if (!picture || picture->width != width || picture->height != height || picture->depth != depth ||
        picture->count != faces || int32_t(picture->format) != format || picture->levels < 1)
        return false;
    // Cloning before the delete keeps the old pixels when the copy fails, and lets the source be
    // this texture's own picture.
    pctPICTURE* copy = pctPICTURE::Clone(picture);
    if (!copy)
        return false;
    pctPICTURE::Delete(m_pixels);
    m_pixels = copy;
    memorySize = int32_t(pctPICTURE::TotalSize(m_pixels));
    return true;
}

uint8_t* txmTEXTURE_SW::Lock(int32_t face, int32_t level, int32_t& pitch)
{
    pitch = 0;
    if (!m_pixels || face < 0 || face >= m_pixels->count || level < 0 || level >= m_pixels->levels)
        return nullptr;
    // A block level holds at least one row of blocks; a level of no pixels
    // has no rows and locks with pitch 0.
    const int32_t side = pctPICTURE::LevelHeight(m_pixels, level);
    // Rounds up to whole blocks: height 10 gives 3 rows, height 2 gives 1.
    const int32_t rows = pctIsBlockFormat(int32_t(m_pixels->format)) ? std::max((side + 3) / 4, 1) : side;
    const int64_t slices = int64_t(rows) * pctPICTURE::LevelDepth(m_pixels, level);
    // A level's size covers all its depth slices: 1024 bytes over 8 rows and 2 slices make a pitch
    // of 64.
    pitch = slices > 0 ? int32_t(pctPICTURE::LevelSize(m_pixels, level) / slices) : 0;
    return pctPICTURE::LevelData(m_pixels, level, face);
}

bool txmTEXTURE_SW::GetPicture(pctPICTURE& view)
{
    if (!m_pixels)
        return false;
    view = *m_pixels;
    return true;
}

bool txmTEXTURE_SW::DestroyDeviceObject()
{
    txmTEXTURE::DestroyDeviceObject();
    pctPICTURE::Delete(m_pixels);
    m_pixels = nullptr;
    return false;
}
