// txmSYSMEM_TEXTURE: a texture whose texels live in system memory, the
// least of a lockable texture until device textures exist: Initialise sizes
// every level of every face (six faces for a cube), LockFace gives a level's
// texels and row pitch. Four bytes a texel.
//
// One thread writes it at a time (its owner's).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/video/txm_texture.h"

inline constexpr int32_t txmKIND_PLAIN = 0;
inline constexpr int32_t txmKIND_CUBE = 1;

class txmSYSMEM_TEXTURE : public txmTEXTURE {
public:
    explicit txmSYSMEM_TEXTURE(const char* name) : txmTEXTURE(name) {}

    // False (nothing changed) for sizes or counts below 1.
    bool Initialise(int32_t w, int32_t h, int32_t levels, int32_t pixelFormat, int32_t kind, int32_t depth);
    // The texels of a face's level and its row pitch in bytes; null (pitch
    // 0) outside the texture.
    uint8_t* LockFace(int32_t face, int32_t level, int32_t& pitch);
    void UnlockFace(int32_t face, int32_t level);
    // The texture's Lock and Unlock are the face locks.
    uint8_t* Lock(int32_t face, int32_t level, int32_t& pitch) override { return LockFace(face, level, pitch); }
    void Unlock(int32_t) override {}
    int32_t GetFaceCount() const { return m_faces; }
    int32_t GetLevelCount() const { return m_levels; }

private:
    int32_t m_faces = 0;
    int32_t m_levels = 0;
    std::vector<size_t> m_offsets;   // per face and level
    std::vector<uint8_t> m_texels;
};
