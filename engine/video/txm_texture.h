// txmTEXTURE: a texture of the texture manager.
//
// A texture is known by its name; once its picture is loaded it has a size,
// a mip chain, a pixel format and a memory figure. The flag word carries the
// manager's state bits; the texture description (desc) says what the texture
// is used for (its usage word: light-map bits, the detail bit) and whether it
// is ultra-high resolution.
//
// The least the memory statistics and the material layers need: the fields
// they read and the reference count that layers holding the texture keep
// (changed by interlocked increments and decrements, so any thread may hold
// or drop a reference). The texture subsystem completes the object (device
// texture, loading, streaming) in place.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/video/txm_desc.h"

class d3d9BASE_TEXTURE;

// Flag word.
inline constexpr uint32_t txmFLAG_GENERATED = 0x40;      // made in memory, not from a file
inline constexpr uint32_t txmFLAG_NO_MIPS = 0x200;       // no mip chain (render targets)
inline constexpr uint32_t txmFLAG_CUBE = 0x1000;         // cube map
inline constexpr uint32_t txmFLAG_FIXED_DROP = 0x4000;   // drop count fixed once loaded
inline constexpr uint32_t txmFLAG_LOADED = 0x200000;
inline constexpr uint32_t txmFLAG_MISSING = 0x800000;
inline constexpr uint32_t txmFLAG_MIPS_COLOURED = 0x1000000;

inline constexpr uint32_t txmFLAG_SRGB = 0x20;     // sampled with gamma-to-linear conversion
inline constexpr uint32_t txmFLAG_NOISE = 0x100;   // the noise textures: point mip filtering

// Bits of the description's usage word.
inline constexpr uint32_t txmUSAGE_DETAIL = 0x10;
inline constexpr uint32_t txmUSAGE_LIGHTMAP = 0x6000;   // either of the two light-map bits

class txmTEXTURE {
public:
    explicit txmTEXTURE(const char* name) : m_name(name ? name : "") {}
    virtual ~txmTEXTURE() = default;
    txmTEXTURE(const txmTEXTURE&) = delete;
    txmTEXTURE& operator=(const txmTEXTURE&) = delete;

    const dsSTRING& GetName() const { return m_name; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }

    // One reference more / less; each answers the count after the change.
    int32_t AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t DropRef() { return m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    virtual int32_t GetSkippedLevels() const { return skippedLevels; }
    virtual void SetSkippedLevels(int32_t n) { skippedLevels = n; }

    uint32_t flags = 0;
    TEXTURE_DESC desc;
    int32_t format = -1;   // pixel format id; -1 none
    int32_t width = 0;
    int32_t height = 0;
    uint8_t mipCount = 0;
    int32_t memory = 0;           // bytes
    int32_t skippedLevels = 0;    // top levels dropped when loaded
    uint8_t downsampleBias = 0;   // non-zero: one more level dropped by default

    // How the render-state cache samples the texture (vid_driver_interface):
    // the description's address modes (0 wrap, 1 clamp, 2 mirror),
    // anisotropy (the texture's own when 1 or more) and mip bias; the
    // filter flags (bits 0-2 mip filter none, point, linear; bits 3-5
    // minification point, linear, anisotropic; bits 6-7 magnification point,
    // linear; bit 8 the "GET4" bias); the device texture (null until the
    // device textures make it).
    int32_t addressU = 0;
    int32_t addressV = 0;
    int32_t anisotropy = 0;
    float lodBias = 0.0f;
    uint32_t filterFlags = 0;
    d3d9BASE_TEXTURE* deviceTexture = nullptr;

private:
    dsSTRING m_name;
    std::atomic<int32_t> m_refCount{0};
};
