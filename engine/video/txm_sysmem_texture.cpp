/*
 * Keeps the texels in one zeroed block, face after face with each face's levels in a row.
 * Initialise records the byte offset of each level in that order, and LockFace finds it again as
 * face * levels + level.
 */
#include "engine/video/txm_sysmem_texture.h"

bool txmSYSMEM_TEXTURE::Initialise(int32_t w, int32_t h, int32_t levels, int32_t pixelFormat, int32_t kind,
                                   int32_t depth)
{
    if (w < 1 || h < 1 || levels < 1 || depth < 1)
        return false;
    if (w > INT16_MAX || h > INT16_MAX || levels > 255 || depth > INT16_MAX)
        return false;
    width = int16_t(w);
    height = int16_t(h);
    txmTEXTURE::depth = int16_t(depth);
    format = int16_t(pixelFormat);
    mipLevels = uint8_t(levels);
    m_faces = kind == txmKIND_CUBE ? 6 : 1;
    faces = uint8_t(m_faces);
    m_levels = levels;
    if (kind == txmKIND_CUBE)
        flags |= txmFLAG_CUBE;
    m_offsets.clear();
    size_t total = 0;
    for (int32_t f = 0; f < m_faces; ++f) {
        for (int32_t l = 0; l < levels; ++l) {
            m_offsets.push_back(total);
            // Sides stop at 1, so 8x2 goes 8x2, 4x1, 2x1, 1x1. The depth is not halved: each level
            // holds all layers.
            const size_t lw = size_t(w >> l > 0 ? w >> l : 1), lh = size_t(h >> l > 0 ? h >> l : 1);
            total += lw * lh * 4 * size_t(depth);
        }
    }
    // This may move the block, so pointers from an earlier LockFace are void afterwards.
    m_texels.assign(total, 0);
    memorySize = int32_t(total);
    return true;
}

uint8_t* txmSYSMEM_TEXTURE::LockFace(int32_t face, int32_t level, int32_t& pitch)
{
    pitch = 0;
    if (face < 0 || face >= m_faces || level < 0 || level >= m_levels)
        return nullptr;
    pitch = (width >> level > 0 ? width >> level : 1) * 4;
    return m_texels.data() + m_offsets[size_t(face * m_levels + level)];
}

void txmSYSMEM_TEXTURE::UnlockFace(int32_t, int32_t) {}
