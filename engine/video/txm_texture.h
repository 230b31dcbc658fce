// txmTEXTURE: the texture every drawing layer holds.
//
// A texture is a named image with its size, pixel format, mip chain,
// sampling description (desc) and flags, plus a table of virtual operations
// that a platform class fills in. The base class does everything that needs
// no device: creation parameters, the screen-relative sizes, the split-view
// halves, loading a picture from a file or a stream, saving, filling, CPU
// sampling and the use count. Every device-side step is a virtual operation
// whose base version does nothing and answers a fixed result, so a texture
// without a platform class is usable as a software holder.
//
// txmTEXTURE_SW (txm_texture_sw.h) keeps its pixels in memory as a picture;
// txmTEXTURE_REF (below) is a counted reference that protects a texture
// from being purged by the texture manager (txm_manager.h), which creates,
// registers, loads, binds and destroys textures.
//
// The use count changes only through interlocked operations, so references
// may be taken and dropped from any thread; file loads and device-object
// creation run under the video lock; nothing else takes a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/video/txm_desc.h"

class d3d9BASE_TEXTURE;
class fioFILE;
struct pctCOLOR;
struct pctHEADER;
struct pctPICTURE;

// The flag word: creation flags given by the caller of the manager and
// state flags kept by the texture.
inline constexpr uint32_t txmFLAG_SCREEN_SIZE = 0x1;      // size is the screen size
inline constexpr uint32_t txmFLAG_HALF_SCREEN = 0x2;      // half the screen size
inline constexpr uint32_t txmFLAG_QUARTER_SCREEN = 0x4;   // a quarter of the screen size
inline constexpr uint32_t txmFLAG_DOUBLE_HEIGHT = 0x8;    // screen width, twice the screen height
inline constexpr uint32_t txmFLAG_SPLIT_AWARE = 0x10;     // split view: full screen size and two halves
inline constexpr uint32_t txmFLAG_SRGB = 0x20;            // sampled with gamma-to-linear conversion
inline constexpr uint32_t txmFLAG_GENERATED = 0x40;       // content from code, never from a file
inline constexpr uint32_t txmFLAG_KEPT = 0x80;            // never purged, skipped by unload-all
inline constexpr uint32_t txmFLAG_NOISE = 0x100;          // the noise textures: point mip filtering
inline constexpr uint32_t txmFLAG_NO_MIPS = 0x200;        // render target (one mip level)
inline constexpr uint32_t txmFLAG_DEPTH_TARGET = 0x400;   // depth-stencil target
inline constexpr uint32_t txmFLAG_SYSTEM_COPY = 0x800;    // system-memory copy (readback target)
inline constexpr uint32_t txmFLAG_CUBE = 0x1000;          // cube texture (six faces, depth 1)
inline constexpr uint32_t txmFLAG_PRELOAD = 0x2000;       // loaded by the manager's bulk preload
inline constexpr uint32_t txmFLAG_FIXED_DROP = 0x4000;    // resolution fixed once loaded; never purged
inline constexpr uint32_t txmFLAG_USER = 0x8000;          // set and cleared by SetUserFlag
inline constexpr uint32_t txmFLAG_SPLIT_HALF = 0x20000;   // a split half
inline constexpr uint32_t txmFLAG_FIRST_HALF = 0x80000;   // the first split half
inline constexpr uint32_t txmFLAG_HALF = 0x100000;        // set on split halves
inline constexpr uint32_t txmFLAG_LOADED = 0x200000;      // content present
inline constexpr uint32_t txmFLAG_CREATED = 0x400000;     // device object exists
inline constexpr uint32_t txmFLAG_MISSING = 0x800000;     // load failed: no further file loads
inline constexpr uint32_t txmFLAG_MIPS_COLOURED = 0x1000000;
inline constexpr uint32_t txmFLAG_UPLOAD_PENDING = 0x2000000;      // keptPicture uploads at the next bind
inline constexpr uint32_t txmFLAG_SRGB_REQUESTED = 0x8000000;      // sRGB asked for by SetSRGB
inline constexpr uint32_t txmFLAG_NO_DEVICE_OBJECT = 0x10000000;   // Create skips the platform create
inline constexpr uint32_t txmFLAG_SHARED = 0x20000000;             // marked by MarkShared

// Bits of the description's usage word the texture reads (bit i is
// TEXTURE_DESC::kUsageNames[i]).
inline constexpr uint32_t txmUSAGE_DIFFUSE = 0x1;               // "MD"
inline constexpr uint32_t txmUSAGE_SPECULAR_COLOUR = 0x2;       // "MSC"
inline constexpr uint32_t txmUSAGE_SPECULAR_POWER = 0x4;        // "MSP"
inline constexpr uint32_t txmUSAGE_DETAIL = 0x10;               // "MDT"
inline constexpr uint32_t txmUSAGE_DETAIL_MASK = 0x20;          // "MDTM"
inline constexpr uint32_t txmUSAGE_TRANSLUCENT = 0x40;          // "MT"
inline constexpr uint32_t txmUSAGE_ALPHA_KILL = 0x80;           // "MAK"
inline constexpr uint32_t txmUSAGE_HEIGHT = 0x100;              // "MH"
inline constexpr uint32_t txmUSAGE_PACKED_MBR = 0x200;          // "MBR"
inline constexpr uint32_t txmUSAGE_PACKED_MBL = 0x400;          // "MBL"
inline constexpr uint32_t txmUSAGE_PACKED_MR = 0x800;           // "MR"
inline constexpr uint32_t txmUSAGE_PACKED_MF = 0x1000;          // "MF"
inline constexpr uint32_t txmUSAGE_LIGHTMAP = 0x6000;           // either of the two light-map bits
inline constexpr uint32_t txmUSAGE_MP_MASK = 0x8000;            // "MPM"
inline constexpr uint32_t txmUSAGE_REFLECTION_CUBE = 0x10000;   // "MRC"
inline constexpr uint32_t txmUSAGE_SPEC_IN_ALPHA = 0x40000;     // "MSCG"

// Channel selectors of channelLayout: 0-3 the source channels, 5 none.
inline constexpr int32_t txmCHANNEL_NONE = 5;
inline constexpr uint16_t txmCHANNEL_LAYOUT_PLAIN = 83;   // selectors 0, 1, 2, 3

// The path of a texture's picture file: `folder`, a separator unless the
// folder is empty or ends in one, the file-name part of `name` (what follows
// its last '/' or '\\'), then "." and `extension` when one is given. False,
// `path` empty, when that part is empty, "." or "..": a texture name never
// reaches outside its folder.
bool txmTextureFilePath(const char* folder, const char* name, const char* extension, dsSTRING& path);

class txmTEXTURE {
public:
    // Copies the name (null is empty), takes the description of the name's
    // suffix and the next serial number; mipLevels is 1 for a render target
    // (flag 0x200), else 255 (the whole chain).
    explicit txmTEXTURE(const char* name, uint32_t flags = 0);
    // Frees the kept picture; the halves belong to the manager.
    virtual ~txmTEXTURE();
    txmTEXTURE(const txmTEXTURE&) = delete;
    txmTEXTURE& operator=(const txmTEXTURE&) = delete;

    // The virtual operations, in slot order. Colours are four bytes: alpha,
    // red, green, blue.
    virtual int32_t PlatformHook1(int32_t width, int32_t height, int32_t flag);
    // Packs four channel selectors (a << 9 | b << 6 | c << 3 | d) and does
    // the same on both halves.
    virtual void SetChannelLayout(int32_t a, int32_t b, int32_t c, int32_t d);
    // Set or clear 0x8000000 and 0x20 (SetSRGB) or 0x8000 (SetUserFlag); in
    // the manager's split-view mode the call goes on to the half being drawn.
    virtual void SetSRGB(bool on);
    virtual void SetUserFlag(bool on);
    // 0x20000000 on the texture and its halves.
    virtual void MarkShared();
    // One texel of level 0 of a face and layer. False outside the texture
    // (nothing read or written); the base has no texels and answers true
    // inside.
    virtual bool ReadPixel(int32_t x, int32_t y, pctCOLOR& colour, int32_t face, int32_t layer);
    virtual bool WritePixel(int32_t x, int32_t y, const pctCOLOR& colour, int32_t face, int32_t layer);
    // A face's level for writing and its row pitch; null in the base.
    virtual uint8_t* Lock(int32_t face, int32_t level, int32_t& pitch);
    virtual void Unlock(int32_t face);
    // Creates the texture, or on a created one compares the request with
    // it (width, height 0 and format -1 match anything); see txm_texture.cpp.
    virtual bool Create(int32_t width, int32_t height, int32_t mipLevels, int32_t format, int32_t faces, int32_t depth);
    virtual bool CopyToSystem(txmTEXTURE* target);
    virtual uint32_t GetPlatformHandle(int32_t half);
    // Looks "<name>.<extension>" up in folder (the file-name part of the
    // name only); true with its path in path.
    virtual bool FindFile(const char* folder, const char* extension, dsSTRING& path);
    // Loads the picture of the texture from folder through the manager's
    // converting loader; false (and the failed flag) when it cannot.
    virtual bool LoadFromFile(const char* folder, const char* extension);
    // Loads the picture from an open stream; false without the failed flag.
    virtual bool LoadFromStream(fioFILE* file, int32_t extra);
    // Writes the texture's picture as "<folder>\<name>.<extension>".
    virtual bool SaveToFile(const char* folder, const char* extension);
    // When created: destroys the device object, frees the kept picture and
    // clears the loaded and created flags.
    virtual void Unload();
    // When created, every texel of every face through WritePixel.
    virtual bool Fill(const pctCOLOR& colour);
    // Uploads picture (the caller keeps it), or with deferred keeps a copy
    // until the next bind.
    virtual bool Upload(const pctPICTURE* picture, bool deferred);
    // Whether GetPicture succeeds; its header into header when given.
    virtual bool HasPicture(pctHEADER* header);
    virtual int32_t PlatformHook2(int32_t a);
    virtual bool FillLevel(int32_t level, const pctCOLOR& colour);
    // The device's lowest shown level: the top levels skipped at draw time.
    virtual int32_t SetLod(int32_t level);
    virtual int32_t GetLod();
    virtual bool LoadMipTestPattern();
    virtual int32_t PlatformHook3();
    // Corrects a size for the device; true when it changed something.
    virtual bool AdjustSize(int32_t& width, int32_t& height, int32_t& depth);
    virtual bool CreateDeviceObject();
    virtual bool UploadLevels(const pctPICTURE* picture);
    // A view of the texture's pixels as a picture (header and images; the
    // texture keeps owning them: never delete the view's buffers).
    virtual bool GetPicture(pctPICTURE& view);
    virtual bool DestroyDeviceObject();
    virtual bool RestoreDeviceObject();
    virtual void ReleaseDeviceObject();

    const dsSTRING& GetName() const { return m_name; }
    // The size; in the manager's split-view mode, that of the last texture
    // along the first-half chain.
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // Address modes of the description: 0 wrap, 1 clamp, 2 mirror.
    void SetAddressModes(int32_t u, int32_t v);
    // The per-view fields, on the texture and both halves.
    void SetViewInfo(uint8_t format, uint32_t value, int32_t width, int32_t height);
    // Takes a description (the manager, right after creation): sRGB, the
    // channel layout, the cube flag and wrap modes for light maps follow it.
    void ApplyDescription(const TEXTURE_DESC& description);
    // A bilinear sample of the loaded texture at (u, v) in texture space,
    // wrapped or clamped by the address modes: alpha, red, green, blue from
    // the high byte down; 0xFFFFFFFF when not loaded.
    uint32_t SampleBilinear(float u, float v);

    // One use more / less (interlocked); each answers the count after it.
    int32_t AddRef() { return useCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t DropRef() { return useCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int32_t GetRefCount() const { return useCount.load(std::memory_order_relaxed); }

    int16_t width = 0;
    int16_t height = 0;
    int16_t depth = 1;           // 1 for 2-D and cube textures
    int16_t format = -1;         // engine pixel-format id; -1 none
    uint8_t faces = 1;           // 6 for a cube
    uint8_t mipLevels = 255;     // 255: the whole chain
    uint8_t droppedLevels = 0;   // top levels removed at load time by the resolution policy
    // Per-view information, copied to split halves.
    uint8_t viewFormat = 255;
    uint32_t viewValue = 0;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    TEXTURE_DESC desc;
    uint16_t serial = 0;
    std::atomic<int32_t> useCount{0};   // texture references held
    int32_t lastUsedFrame = -1;         // the manager's frame counter at the last stamped bind
    uint32_t platformHandle = 0;
    int32_t memorySize = 0;   // bytes of the device copy
    uint16_t platformValue = 0;
    uint16_t channelLayout = txmCHANNEL_LAYOUT_PLAIN;
    uint32_t reserved = 0;
    uint32_t flags = 0;
    uint32_t flags2 = 0;                 // the renderer's pass-through flags
    pctPICTURE* keptPicture = nullptr;   // light maps and pending uploads
    txmTEXTURE* half1 = nullptr;         // split-view halves (the manager's)
    txmTEXTURE* half2 = nullptr;

    // How the render-state cache samples the texture beside the
    // description: the filter flags (bits 0-2 mip filter none, point,
    // linear; bits 3-5 minification point, linear, anisotropic; bits 6-7
    // magnification point, linear; bit 8 the "GET4" bias) and the device
    // texture (null until the device textures make it).
    uint32_t filterFlags = 0;
    d3d9BASE_TEXTURE* deviceTexture = nullptr;

private:
    // Steps of Create.
    void ApplyScreenSize();
    void CreateHalves();
    // The manager's lightmap merge after a light map loaded.
    bool IsLoneLightmap() const;

    dsSTRING m_name;
};

// A counted reference to a texture. Assigning counts a use of the new
// texture, then gives back the old one's; releasing gives the use back only
// while the texture manager exists (after it is gone its textures are too,
// and the count is left alone).
class txmTEXTURE_REF {
public:
    txmTEXTURE_REF() = default;
    explicit txmTEXTURE_REF(txmTEXTURE* texture) { Assign(texture); }
    txmTEXTURE_REF(const txmTEXTURE_REF& other) { Assign(other.m_texture); }
    txmTEXTURE_REF& operator=(const txmTEXTURE_REF& other)
    {
        Assign(other.m_texture);
        return *this;
    }
    ~txmTEXTURE_REF() { Release(); }

    void Assign(txmTEXTURE* texture);
    // An empty reference has nothing to give back (records clear many).
    void Release()
    {
        if (m_texture)
            ReleaseHeld();
    }
    txmTEXTURE* Get() const { return m_texture; }
    txmTEXTURE* operator->() const { return m_texture; }
    explicit operator bool() const { return m_texture != nullptr; }

private:
    void ReleaseHeld();

    txmTEXTURE* m_texture = nullptr;
};
