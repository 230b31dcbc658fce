/*
 * Carries out the null device in plain memory: surfaces, textures and buffers are blocks of bytes,
 * clears and copies change those bytes, and draws are checked and recorded but rasterise nothing.
 * A logged call opens its entry through Enter (or the device's Begin), where an armed failure or
 * loss can strike, then checks its arguments, acts, and closes the entry through Leave or End with
 * the result. Objects hold a reference on the system and report to it when they go, which gives
 * back their default-pool charge and lowers the live count that Reset looks at.
 */
#include "platform/d3d9/d3d9_null.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/d3d9/d3d9_shader_blob.h"

namespace {

// Zeroed bytes from calloc. A device makes many large levels (the render
// targets at the screen's size, their depth surfaces) that are seldom all
// written at once: large blocks come as untouched zero pages, which cost
// nothing until a lock or a clear writes them, where a zero-filled vector
// would write every byte up front. Buffers take Undefined bytes instead: a
// device promises nothing of a new buffer's contents, and the allocator
// hands a block of megabytes freed before back from its heap, where calloc
// must write every byte (a rebuilt set of static buffers would cost a
// memset of all of them before the first upload).
class nullBYTES {
public:
    // An empty block has no memory: data() is null and size() is 0 until something is assigned to
    // it.
    nullBYTES() = default;
    // Zero bytes still ask for one, because calloc(0) may return null, which the private
    // constructor would take for a failed allocation. m_size keeps the size asked for, so empty()
    // is true all the same.
    explicit nullBYTES(size_t size) : nullBYTES(std::calloc(size ? size : 1, 1), size) {}
    // Bytes of undefined contents (what a lock hands out before anything
    // was written there).
    static nullBYTES Undefined(size_t size) { return nullBYTES(std::malloc(size ? size : 1), size); }
    // The copy's block comes from malloc because the memcpy writes its bytes at once; zeroing them
    // first would be wasted work. A copy shares no memory with its source, so either may be
    // written or freed alone.
    nullBYTES(const nullBYTES& other) : nullBYTES(std::malloc(other.m_size ? other.m_size : 1), other.m_size)
    {
        std::memcpy(m_data.get(), other.m_data.get(), m_size);
    }
    nullBYTES(nullBYTES&&) noexcept = default;
    nullBYTES& operator=(const nullBYTES& other)
    {
        // The new block is complete before the old one is given up, so an allocation that throws
        // leaves the old bytes in place.
        if (this != &other)
            *this = nullBYTES(other);
        return *this;
    }
    nullBYTES& operator=(nullBYTES&&) noexcept = default;

    // The accessors are const but hand out writable bytes: constness covers which block this is,
    // not what it holds.
    uint8_t* data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint8_t* begin() const { return m_data.get(); }
    uint8_t* end() const { return m_data.get() + m_size; }

private:
    // Takes ownership of a block fresh from malloc or calloc and turns a null one into
    // std::bad_alloc. The block must come from the C allocator, because FREE hands it to
    // std::free.
    nullBYTES(void* block, size_t size) : m_data(static_cast<uint8_t*>(block)), m_size(size)
    {
        if (!m_data)
            throw std::bad_alloc();
    }
    struct FREE {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t, FREE> m_data;
    size_t m_size = 0;
};

// Fills `bytes` bytes at `data` with copies of the `size`-byte texel: the
// texels written so far are doubled until the span is full.
void FillByDoubling(uint8_t* data, size_t bytes, const uint8_t* texel, size_t size)
{
    // The min covers a span shorter than one texel, where only the texel's first bytes are
    // written.
    std::memcpy(data, texel, std::min(size, bytes));
    // Each pass copies at most what is already there, so source and destination of the memcpy do
    // not overlap. For a 4-byte texel and 20 bytes the written length goes 4, 8, 16, 20, the last
    // pass being cut to the 4 bytes left. `done` is a multiple of `size` whenever a pass starts,
    // which keeps the pattern in phase.
    for (size_t done = size; done < bytes;) {
        const size_t n = std::min(done, bytes - done);
        std::memcpy(data + done, data, n);
        done += n;
    }
}

// The bytes of one surface level (or of one volume level, slice after slice).
//
// A clear of a whole level is kept as its texel (`fill`, `fillSize` bytes)
// and written out only when the bytes are next used: the renderer clears a
// dozen targets of the screen's size a frame, and copies between them, that
// the null device never draws into; writing each clear out was most of a
// headless frame. `store` is read only through Bytes(), which writes a kept
// clear out first (its size may be read directly).
struct nullLEVEL {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0, height = 0, depth = 1;
    // Bytes in one stored row, and the number of stored rows. For block formats a stored row is a
    // row of blocks, so `rows` is then smaller than `height`.
    uint32_t pitch = 0, rows = 0;
    nullBYTES store;
    // Set from a lock to its unlock. A level has one lock, whatever the rectangle, and surface
    // objects over the same level share it.
    bool locked = false;
    // One texel of the pending clear. Wider texels, such as the 16 bytes of A32B32G32R32F, cannot
    // be kept and are written out at once.
    uint8_t fill[8] = {};
    uint32_t fillSize = 0;   // 0: the bytes in `store` are the level's
    bool fresh = true;       // `store` still holds calloc's zeros

    nullBYTES& Bytes()
    {
        // A kept clear must reach `store` before anyone uses single bytes. `fresh` falls even for
        // a mere read, because the caller gets a writable reference and nothing tells later
        // whether it wrote through it.
        if (fillSize)
            WriteFill();
        fresh = false;
        return store;
    }
    // Whether a whole-level clear with texels of `size` bytes can be kept.
    bool CanKeepFill(uint32_t size) const
    {
        // One texel can stand for the level only if the store is nothing but that texel repeated:
        // a single slice, no blocks, no padding at the end of rows. A level 100 texels wide with
        // 4-byte texels needs a pitch of exactly 400.
        return depth == 1 && size <= sizeof(fill) && !d3d9IsBlockFormat(format) && size_t(width) * size == pitch;
    }

private:
    void WriteFill()
    {
        // Zeros over calloc's untouched zeros need no write, which leaves the pages unused.
        // Another value, or zeros over bytes that may have been written, is laid over the whole
        // store.
        const bool zero = std::all_of(fill, fill + fillSize, [](uint8_t b) { return b == 0; });
        if (!(fresh && zero) && !store.empty())
            FillByDoubling(store.data(), store.size(), fill, fillSize);
        // From here on the bytes in `store` are the level's again. Were fillSize left set, the
        // next Bytes() would paint the clear over whatever was written in between.
        fillSize = 0;
    }
};

// `to` takes `from`'s bytes (the same format and size), a kept clear as it is.
void CopyLevelBytes(nullLEVEL& to, nullLEVEL& from)
{
    // The kept texel is passed on instead of the bytes. `to`'s store and its `fresh` flag stay as
    // they are: the store was not touched, and a later WriteFill still has to know whether it
    // holds zeros.
    if (from.fillSize) {
        std::memcpy(to.fill, from.fill, sizeof(to.fill));
        to.fillSize = from.fillSize;
        return;
    }
    // A clear still pending on `to` is dropped, or the next Bytes() would write it over the copied
    // bytes.
    to.fillSize = 0;
    to.fresh = false;
    to.store = from.Bytes();
}

// Builds a level of zeroed bytes. A format for which d3d9RowBytes gives 0 ends with an empty
// store, and LockLevel and FillColour refuse such a level.
nullLEVEL MakeLevel(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth = 1)
{
    nullLEVEL level;
    level.format = format;
    level.width = width;
    level.height = height;
    level.depth = depth;
    level.pitch = d3d9RowBytes(format, width);
    level.rows = d3d9RowCount(format, height);
    level.store = nullBYTES(size_t(level.pitch) * level.rows * depth);
    return level;
}

// Bytes of a whole mip chain, for the memory charge. Sides halve but not below 1, as in the
// texture constructors: 8x2 at 4 bytes a texel with 4 levels takes 64 + 16 + 8 + 4 = 92 bytes. The
// two halvings must stay alike, or the charge no longer matches the memory made.
uint64_t ChainBytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels)
{
    uint64_t total = 0;
    for (uint32_t i = 0; i < levels; ++i) {
        total += uint64_t(d3d9RowBytes(format, width)) * d3d9RowCount(format, height) * depth;
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        depth = std::max(1u, depth / 2);
    }
    return total;
}

// Locks a rectangle of a level: the checks a device makes, then the address.
HRESULT LockLevel(nullLEVEL& level, bool lockable, bool dynamic, const RECT* rect, uint32_t flags,
                  D3DLOCKED_RECT* locked)
{
    // A level takes one lock at a time. An empty store is refused here, before an address is
    // worked out, as there is nothing to point at.
    if (!locked || !lockable || level.locked || level.store.empty())
        return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && !dynamic)
        return D3DERR_INVALIDCALL;
    uint32_t left = 0, top = 0;
    // A null rectangle means the whole level. The signed tests come before the casts to uint32_t,
    // so a negative side cannot turn into a large number and slip through.
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            uint32_t(rect->right) > level.width || uint32_t(rect->bottom) > level.height)
            return D3DERR_INVALIDCALL;
        left = uint32_t(rect->left);
        top = uint32_t(rect->top);
        // Block formats store 4x4 texels together, so a rectangle must start on multiples of 4.
        // The OR catches a low bit in either side: for (4, 6) it gives 6, and 6 & 3 is 2, so the
        // lock fails.
        if (d3d9IsBlockFormat(level.format) && ((left | top) & 3))
            return D3DERR_INVALIDCALL;
    }
    // Taken only after the checks, so a refused lock neither writes out a kept clear nor ends the
    // level's fresh state.
    nullBYTES& bytes = level.Bytes();
    // A discard promises nothing about the old contents. The whole level is overwritten even if
    // `rect` covers a part of it, so that code relying on old texels reads 0xCD instead.
    if (flags & D3DLOCK_DISCARD)
        std::fill(bytes.begin(), bytes.end(), uint8_t(0xCD));
    level.locked = true;
    locked->Pitch = int32_t(level.pitch);
    // Row and column become bytes by the format's own measures, which holds for blocks too: (8, 4)
    // in DXT1 is one block row down and two 8-byte blocks, 16 bytes, along.
    locked->pBits =
        bytes.data() + size_t(d3d9RowCount(level.format, top)) * level.pitch + d3d9RowBytes(level.format, left);
    return D3D_OK;
}

// Only the flag changes. The caller wrote straight into the level's store, so there is nothing to
// copy back.
HRESULT UnlockLevel(nullLEVEL& level)
{
    if (!level.locked)
        return D3DERR_INVALIDCALL;
    level.locked = false;
    return D3D_OK;
}

// Every object of the null device: its system, its memory charge, whether it
// counts among the default pool's objects.
template <class BASE>
class nullOBJECT : public BASE {
public:
    // `bytes` must already have been charged through ChargeMemory; the object only remembers the
    // sum to give it back. The reference on the system keeps it alive until this object's last
    // release.
    nullOBJECT(d3d9NULL_SYSTEM* system, bool defaultPool, uint64_t bytes)
        : BASE(system->NextId()), m_system(system), m_defaultPool(defaultPool), m_bytes(bytes)
    {
        system->AddRef();
        system->ObjectMade(defaultPool);
    }

protected:
    // ObjectGone comes before Release, because Release may end the system that m_system points to.
    // Overrides in derived classes do their own part first and call this last for the same reason.
    void OnFinalRelease() override
    {
        m_system->ObjectGone(this->GetId(), m_bytes, m_defaultPool);
        m_system->Release();
    }
    d3d9NULL_SYSTEM* m_system;
    bool m_defaultPool;
    uint64_t m_bytes;
};

// A surface over one nullLEVEL, either its own or one inside a texture. The work goes through
// m_level, so the methods need not know which it is. Two surface objects made for the same texture
// level share its bytes and its lock.
class nullSURFACE : public nullOBJECT<d3d9SURFACE> {
public:
    // A surface with bytes of its own.
    nullSURFACE(d3d9NULL_SYSTEM* system, const D3DSURFACE_DESC& desc, bool lockable, bool counted, uint64_t bytes)
        : nullOBJECT(system, counted && desc.Pool == D3DPOOL_DEFAULT, bytes), m_desc(desc), m_lockable(lockable)
    {
        m_own = MakeLevel(desc.Format, desc.Width, desc.Height);
        // m_level points into this very object, so a nullSURFACE must stay where it was made.
        m_level = &m_own;
    }
    // A level of a texture, which it keeps alive.
    nullSURFACE(d3d9NULL_SYSTEM* system, const D3DSURFACE_DESC& desc, bool lockable, bool dynamic, nullLEVEL* level,
                d3d9OBJECT* parent)
        : nullOBJECT(system, false, 0), m_desc(desc), m_lockable(lockable), m_dynamic(dynamic), m_level(level),
          m_parent(parent)
    {
        // The level lives in the parent's vector, so the parent must outlast the surface. This
        // also keeps a default-pool texture counted while only its surface is held; the surface
        // itself counts and charges nothing.
        parent->AddRef();
    }

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = m_desc;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override
    {
        // The shape of the logged calls: Enter may already return an armed failure, and then the
        // work is skipped, but Leave still runs so that the entry gets its result.
        HRESULT hr = m_system->Enter(d3d9OP_LockRect, GetId(), 0, flags, rect != nullptr);
        if (d3d9Succeeded(hr))
            hr = LockLevel(*m_level, m_lockable, m_dynamic, rect, flags, locked);
        return m_system->Leave(hr);
    }
    HRESULT UnlockRect() override
    {
        HRESULT hr = m_system->Enter(d3d9OP_UnlockRect, GetId());
        if (d3d9Succeeded(hr))
            hr = UnlockLevel(*m_level);
        return m_system->Leave(hr);
    }
    HRESULT FillColour(uint32_t argb) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_FillColour, GetId(), argb);
        uint8_t unit[16];
        // d3d9SolidUnit puts the repeating bytes into `unit` and returns how many they are; 0
        // makes the call fail below.
        const uint32_t size = d3d9SolidUnit(m_level->format, argb, unit);
        if (d3d9Succeeded(hr) && (size == 0 || m_level->locked || m_level->store.empty()))
            hr = D3DERR_INVALIDCALL;
        // A kept fill replaces an earlier pending one outright, since the whole level takes the
        // new value.
        if (d3d9Succeeded(hr) && m_level->CanKeepFill(size)) {
            std::memcpy(m_level->fill, unit, size);
            m_level->fillSize = size;
        } else if (d3d9Succeeded(hr)) {
            // Only whole units are written. The modulo relies on the test above, which has already
            // turned a size of 0 into a failure.
            nullBYTES& bytes = m_level->Bytes();
            FillByDoubling(bytes.data(), bytes.size() - bytes.size() % size, unit, size);
        }
        return m_system->Leave(hr);
    }

    nullLEVEL& Level() { return *m_level; }
    const D3DSURFACE_DESC& Desc() const { return m_desc; }

protected:
    void OnFinalRelease() override
    {
        // m_level may dangle once the parent is released, and nothing after this reads it. The
        // system outlives this step because the surface gives up its own reference only in the
        // base call.
        if (m_parent)
            m_parent->Release();
        nullOBJECT::OnFinalRelease();
    }

private:
    D3DSURFACE_DESC m_desc;
    bool m_lockable;
    bool m_dynamic = false;
    // Stays empty when the surface is a texture's level.
    nullLEVEL m_own;
    nullLEVEL* m_level;
    d3d9OBJECT* m_parent = nullptr;
};

// The cast is unchecked: a surface passed to this device must come from it or from one of its
// textures.
nullSURFACE* AsSurface(d3d9SURFACE* surface) { return static_cast<nullSURFACE*>(surface); }

// Render targets and depth textures are not lockable, default-pool textures only when dynamic, and
// the other pools are. Level surfaces get the same answer, so a level locks alike through its
// texture and through its surface.
bool TextureLockable(D3DPOOL pool, uint32_t usage)
{
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))
        return false;
    return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
}

// A 2D texture with one nullLEVEL for each mip level. A lock here and a lock through a surface
// from GetSurfaceLevel act on the same level, but the log shows the texture's id for the one and
// the surface's for the other.
class nullTEXTURE : public nullOBJECT<d3d9TEXTURE> {
public:
    nullTEXTURE(d3d9NULL_SYSTEM* system, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                D3DFORMAT format, D3DPOOL pool, uint64_t bytes)
        : nullOBJECT(system, pool == D3DPOOL_DEFAULT, bytes), m_usage(usage), m_pool(pool)
    {
        // The vector is filled here and not resized afterwards, which matters because level
        // surfaces keep pointers into it. Sides halve down to 1: 8x2, 4x1, 2x1, 1x1.
        for (uint32_t i = 0; i < levels; ++i) {
            m_levels.push_back(MakeLevel(format, width, height));
            width = std::max(1u, width / 2);
            height = std::max(1u, height / 2);
        }
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t GetLevelCount() override { return uint32_t(m_levels.size()); }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override
    {
        if (!desc || level >= m_levels.size())
            return D3DERR_INVALIDCALL;
        *desc = Desc(level);
        return D3D_OK;
    }
    HRESULT GetSurfaceLevel(uint32_t level, d3d9SURFACE** surface) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_GetSurfaceLevel, GetId(), level);
        if (d3d9Succeeded(hr) && (!surface || level >= m_levels.size()))
            hr = D3DERR_INVALIDCALL;
        // The caller owns the new surface's reference. After a failure, armed or not, *surface is
        // left untouched.
        if (d3d9Succeeded(hr))
            *surface = new nullSURFACE(m_system, Desc(level), TextureLockable(m_pool, m_usage),
                                       (m_usage & D3DUSAGE_DYNAMIC) != 0, &m_levels[level], this);
        return m_system->Leave(hr);
    }
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_LockRect, GetId(), level, flags, rect != nullptr);
        if (d3d9Succeeded(hr))
            hr = level < m_levels.size() ? LockLevel(m_levels[level], TextureLockable(m_pool, m_usage),
                                                     (m_usage & D3DUSAGE_DYNAMIC) != 0, rect, flags, locked)
                                         : D3DERR_INVALIDCALL;
        return m_system->Leave(hr);
    }
    HRESULT UnlockRect(uint32_t level) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_UnlockRect, GetId(), level);
        if (d3d9Succeeded(hr))
            hr = level < m_levels.size() ? UnlockLevel(m_levels[level]) : D3DERR_INVALIDCALL;
        return m_system->Leave(hr);
    }

private:
    D3DSURFACE_DESC Desc(uint32_t level) const
    {
        const nullLEVEL& l = m_levels[level];
        // A level reports the texture's usage and pool, so SetRenderTarget's usage test accepts a
        // level of a render-target texture like a plain target.
        return {l.format, D3DRTYPE_SURFACE, m_usage, m_pool, D3DMULTISAMPLE_NONE, 0, l.width, l.height};
    }
    uint32_t m_usage;
    D3DPOOL m_pool;
    std::vector<nullLEVEL> m_levels;
};

// Six faces with equal chains of square levels, kept face after face in one vector. Methods check
// face and level before they call At().
class nullCUBE_TEXTURE : public nullOBJECT<d3d9CUBE_TEXTURE> {
public:
    nullCUBE_TEXTURE(d3d9NULL_SYSTEM* system, uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                     D3DPOOL pool, uint64_t bytes)
        : nullOBJECT(system, pool == D3DPOOL_DEFAULT, bytes), m_usage(usage), m_pool(pool), m_levelCount(levels)
    {
        // At() depends on this order: all levels of face 0, then those of face 1, and so on.
        for (uint32_t face = 0; face < 6; ++face) {
            uint32_t size = edge;
            for (uint32_t i = 0; i < levels; ++i) {
                m_levels.push_back(MakeLevel(format, size, size));
                size = std::max(1u, size / 2);
            }
        }
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    uint32_t GetLevelCount() override { return m_levelCount; }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override
    {
        if (!desc || level >= m_levelCount)
            return D3DERR_INVALIDCALL;
        *desc = Desc(level);
        return D3D_OK;
    }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, uint32_t level, d3d9SURFACE** surface) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_GetCubeMapSurface, GetId(), face, level);
        // At() tests nothing itself: with 3 levels, face 6 would give index 18, one past the 18
        // entries there are.
        if (d3d9Succeeded(hr) && (!surface || face > 5 || level >= m_levelCount))
            hr = D3DERR_INVALIDCALL;
        if (d3d9Succeeded(hr))
            *surface = new nullSURFACE(m_system, Desc(level), TextureLockable(m_pool, m_usage),
                                       (m_usage & D3DUSAGE_DYNAMIC) != 0, &At(face, level), this);
        return m_system->Leave(hr);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect,
                     uint32_t flags) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_LockRect, GetId(), level, flags, rect != nullptr, face);
        if (d3d9Succeeded(hr))
            hr = face <= 5 && level < m_levelCount ? LockLevel(At(face, level), TextureLockable(m_pool, m_usage),
                                                               (m_usage & D3DUSAGE_DYNAMIC) != 0, rect, flags, locked)
                                                   : D3DERR_INVALIDCALL;
        return m_system->Leave(hr);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, uint32_t level) override
    {
        // The two zeros take the places of LockRect's flags and rectangle, so the face is the same
        // argument in both log entries.
        HRESULT hr = m_system->Enter(d3d9OP_UnlockRect, GetId(), level, 0, 0, face);
        if (d3d9Succeeded(hr))
            hr = face <= 5 && level < m_levelCount ? UnlockLevel(At(face, level)) : D3DERR_INVALIDCALL;
        return m_system->Leave(hr);
    }

private:
    // With 3 levels, level 1 of face 2 is entry 2 * 3 + 1 = 7.
    nullLEVEL& At(uint32_t face, uint32_t level) { return m_levels[size_t(face) * m_levelCount + level]; }
    D3DSURFACE_DESC Desc(uint32_t level) const
    {
        // Faces do not differ in size or format, so face 0's entry answers for all six.
        const nullLEVEL& l = m_levels[level];
        return {l.format, D3DRTYPE_SURFACE, m_usage, m_pool, D3DMULTISAMPLE_NONE, 0, l.width, l.height};
    }
    uint32_t m_usage;
    D3DPOOL m_pool;
    uint32_t m_levelCount;
    std::vector<nullLEVEL> m_levels;
};

// A volume texture. Each nullLEVEL holds its slices one after another in one store, so locking a
// box is locking the whole level and adding an offset.
class nullVOLUME_TEXTURE : public nullOBJECT<d3d9VOLUME_TEXTURE> {
public:
    nullVOLUME_TEXTURE(d3d9NULL_SYSTEM* system, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                       uint32_t usage, D3DFORMAT format, D3DPOOL pool, uint64_t bytes)
        : nullOBJECT(system, pool == D3DPOOL_DEFAULT, bytes), m_usage(usage), m_pool(pool)
    {
        // Depth halves along with the other sides, down to 1: 16x16x4 is followed by 8x8x2, 4x4x1,
        // 2x2x1 and 1x1x1.
        for (uint32_t i = 0; i < levels; ++i) {
            m_levels.push_back(MakeLevel(format, width, height, depth));
            width = std::max(1u, width / 2);
            height = std::max(1u, height / 2);
            depth = std::max(1u, depth / 2);
        }
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    uint32_t GetLevelCount() override { return uint32_t(m_levels.size()); }
    HRESULT GetLevelDesc(uint32_t level, D3DVOLUME_DESC* desc) override
    {
        if (!desc || level >= m_levels.size())
            return D3DERR_INVALIDCALL;
        const nullLEVEL& l = m_levels[level];
        *desc = {l.format, D3DRTYPE_VOLUME, m_usage, m_pool, l.width, l.height, l.depth};
        return D3D_OK;
    }
    HRESULT LockBox(uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box, uint32_t flags) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_LockBox, GetId(), level, flags, box != nullptr);
        if (d3d9Succeeded(hr) && (level >= m_levels.size() || !locked))
            hr = D3DERR_INVALIDCALL;
        if (d3d9Succeeded(hr)) {
            nullLEVEL& l = m_levels[level];
            uint32_t left = 0, top = 0, front = 0;
            if (box) {
                // The box's sides are unsigned, so there is no test for negative ones. An empty or
                // inverted box, or one reaching past the level, fails before LockLevel is asked,
                // so the level stays unlocked.
                if (box->Right <= box->Left || box->Bottom <= box->Top || box->Back <= box->Front ||
                    box->Right > l.width || box->Bottom > l.height || box->Back > l.depth)
                    hr = D3DERR_INVALIDCALL;
                left = box->Left, top = box->Top, front = box->Front;
            }
            D3DLOCKED_RECT rect = {};
            if (d3d9Succeeded(hr))
                hr = LockLevel(l, TextureLockable(m_pool, m_usage), (m_usage & D3DUSAGE_DYNAMIC) != 0, nullptr, flags,
                               &rect);
            if (d3d9Succeeded(hr)) {
                size_t slice = size_t(l.pitch) * l.rows;
                locked->RowPitch = int32_t(l.pitch);
                locked->SlicePitch = int32_t(slice);
                // Whole slices first, then rows, then bytes along the row. With a pitch of 32 and
                // 8 rows a slice is 256 bytes, so the corner (2, 1, 3) at 4 bytes a texel lies at
                // 3 * 256 + 32 + 8 = 808.
                locked->pBits = l.Bytes().data() + slice * front + size_t(d3d9RowCount(l.format, top)) * l.pitch +
                                d3d9RowBytes(l.format, left);
            }
        }
        return m_system->Leave(hr);
    }
    HRESULT UnlockBox(uint32_t level) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_UnlockBox, GetId(), level);
        if (d3d9Succeeded(hr))
            hr = level < m_levels.size() ? UnlockLevel(m_levels[level]) : D3DERR_INVALIDCALL;
        return m_system->Leave(hr);
    }

private:
    uint32_t m_usage;
    D3DPOOL m_pool;
    std::vector<nullLEVEL> m_levels;
};

// The bytes and lock of a vertex or index buffer.
struct nullBUFFER_STORE {
    nullBYTES bytes;
    uint32_t usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    bool locked = false;
    // The byte ranges {begin, end} locked for writing since `frame` began
    // (or since the last discard), sorted and merged.
    std::vector<std::pair<uint32_t, uint32_t>> written;
    // The frame that `written` speaks of. Once the system's frame number has moved on, the next
    // lock goes through Lock, which empties the ranges.
    uint32_t frame = 0;

    // *overwrite: a D3DLOCK_NOOVERWRITE lock over bytes already written in
    // this frame (a draw of the frame may still read them). `poison`: a
    // discard fills what it locks (see below).
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags, uint32_t currentFrame, bool poison,
                 bool* overwrite)
    {
        *overwrite = false;
        if (!data || locked || offset > bytes.size())
            return D3DERR_INVALIDCALL;
        // Size 0 asks for the rest of the buffer. At an offset equal to the length that rest is
        // empty: the lock succeeds and marks nothing as written.
        if (size == 0)
            size = uint32_t(bytes.size() - offset);
        // Compared by subtraction because offset + size could wrap in 32 bits; the offset is
        // already known to be within the length. In 100 bytes, offset 90 with size 20 fails
        // because 20 > 10.
        if (size > bytes.size() - offset)
            return D3DERR_INVALIDCALL;
        // Both flags belong to buffers made with D3DUSAGE_DYNAMIC.
        if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(usage & D3DUSAGE_DYNAMIC))
            return D3DERR_INVALIDCALL;
        // A discard hands out fresh memory of undefined contents: the bytes
        // locked read as 0xCD where a test may look at what draws read (a
        // system that keeps snapshots). Only those bytes: filling the whole
        // buffer would make each discard of a large ring cost as much as a
        // frame of writes, and no other byte can be read before it is
        // locked again. A system without snapshots (the game's, the
        // benchmarks') leaves them as they were: nobody reads them.
        if ((flags & D3DLOCK_DISCARD) && poison)
            std::fill_n(bytes.begin() + offset, size, uint8_t(0xCD));
        // A new frame or a discard starts the record over. This must happen before MarkWritten, or
        // the lock would be judged against ranges that no longer matter.
        if (frame != currentFrame || (flags & D3DLOCK_DISCARD)) {
            written.clear();
            frame = currentFrame;
        }
        // MarkWritten stands first in the && so that the range is recorded whatever the flags.
        // D3DLOCK_NOOVERWRITE only decides whether an overlap is reported: without it the caller
        // made no promise to stay off written bytes.
        if (!(flags & D3DLOCK_READONLY) && size > 0)
            *overwrite = MarkWritten(offset, offset + size) && (flags & D3DLOCK_NOOVERWRITE);
        locked = true;
        *data = bytes.data() + offset;
        return D3D_OK;
    }
    // The common ring lock decided at once: in range, not read-only, no
    // discard, right behind the last range written this frame (which it
    // extends; no overwrite can come of it). False, with nothing changed,
    // for every other lock, which Lock decides.
    bool LockNext(uint32_t offset, uint32_t size, void** data, uint32_t flags, uint32_t currentFrame)
    {
        // The frame test sends a frame's first lock to Lock, which resets the ranges. Starting at
        // the last range's end is enough to rule out an overlap, since the ranges are sorted and
        // none lies behind the last: after {0, 64}, a lock at 64 of 32 bytes makes it {0, 96}.
        const size_t length = bytes.size();
        if (!data || locked || size == 0 || offset > length || size > length - offset ||
            (flags & (D3DLOCK_DISCARD | D3DLOCK_READONLY)) || frame != currentFrame || written.empty() ||
            offset != written.back().second || ((flags & D3DLOCK_NOOVERWRITE) && !(usage & D3DUSAGE_DYNAMIC)))
            return false;
        written.back().second = offset + size;
        locked = true;
        *data = bytes.data() + offset;
        return true;
    }
    // Adds [begin, end) to the written ranges; true when it overlapped one.
    bool MarkWritten(uint32_t begin, uint32_t end)
    {
        // Ring writes come in order: a range at or past the last one only
        // extends it or follows it.
        if (written.empty() || begin > written.back().second) {
            // There is a gap before the new range, so it becomes the last entry and the list stays
            // sorted with its ranges apart.
            written.emplace_back(begin, end);
            return false;
        }
        // Touching is not overlapping: `end` is exclusive, so byte `begin` is the first one the
        // last range does not hold.
        if (begin == written.back().second) {
            written.back().second = end;
            return false;
        }
        return MergeWritten(begin, end);
    }
    // MarkWritten of a range before the last one: merged into the sorted
    // ranges.
    bool MergeWritten(uint32_t begin, uint32_t end)
    {
        // Finds the first range that ends at or after `begin`; those before it can neither overlap
        // nor touch the new one. The search is valid because the ranges are sorted and apart, so
        // their ends ascend as well.
        auto first = std::lower_bound(written.begin(), written.end(), begin,
                                      [](const std::pair<uint32_t, uint32_t>& r, uint32_t b) { return r.second < b; });
        bool overlap = false;
        auto last = first;
        // Swallows the ranges that overlap or touch, growing [begin, end) on the way. With {0,
        // 10}, {20, 30}, {40, 50} and a new [10, 25), the first only touches, the second overlaps
        // and the third is out of reach: {0, 30} and {40, 50} remain and the answer is true.
        while (last != written.end() && last->first <= end) {
            // The strict comparisons tell an overlap from mere contact. They must run before begin
            // and end grow, since the grown span contains the range being tested.
            overlap = overlap || (last->first < end && last->second > begin);
            begin = std::min(begin, last->first);
            end = std::max(end, last->second);
            ++last;
        }
        // erase returns the place where the merged range belongs, so the order holds without
        // sorting.
        first = written.erase(first, last);
        written.insert(first, {begin, end});
        return overlap;
    }
    HRESULT Unlock()
    {
        if (!locked)
            return D3DERR_INVALIDCALL;
        locked = false;
        return D3D_OK;
    }
};

// A vertex or index buffer: its bytes, usage and pool, locked through the
// logged device calls.
template <class INTERFACE>
class nullBUFFER : public nullOBJECT<INTERFACE> {
public:
    // The charge is the whole length, and it counts only in the default pool.
    nullBUFFER(d3d9NULL_SYSTEM* system, uint32_t length, uint32_t usage, D3DPOOL pool)
        : nullOBJECT<INTERFACE>(system, pool == D3DPOOL_DEFAULT, length)
    {
        m_store.bytes = nullBYTES::Undefined(length);
        m_store.usage = usage;
        m_store.pool = pool;
    }
    // With nothing armed and nothing logged (Quiet), a ring writer's lock
    // right behind its last one and its unlock are the store's alone: ring
    // writers lock and unlock thousands of times a frame.
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        // LockNext passes by the log, the armed failures and the overwrite report, so it is tried
        // only when the system is quiet. When it declines it has changed nothing, and LockCall
        // decides the lock from the start.
        if (this->m_system->Quiet() && m_store.LockNext(offset, size, data, flags, this->m_system->FrameNumber()))
            return D3D_OK;
        return LockCall(offset, size, data, flags);
    }
    HRESULT Unlock() override
    {
        // Both ways of unlocking work on the store's one flag, so a lock taken through the log may
        // be ended quietly and the other way round.
        if (this->m_system->Quiet())
            return m_store.Unlock();
        return UnlockCall();
    }

protected:
    nullBUFFER_STORE m_store;

private:
    // The logged calls (and every lock LockNext does not decide).
    [[gnu::noinline]] HRESULT LockCall(uint32_t offset, uint32_t size, void** data, uint32_t flags)
    {
        HRESULT hr = this->m_system->Enter(d3d9OP_Lock, this->GetId(), offset, size, flags);
        bool overwrite = false;
        // The frame number tells the store when to forget its ranges, and the snapshot setting
        // whether a discard is filled with 0xCD.
        if (d3d9Succeeded(hr))
            hr = m_store.Lock(offset, size, data, flags, this->m_system->FrameNumber(),
                              this->m_system->IsSnapshotting(), &overwrite);
        // An overwrite is reported, not refused: the lock still succeeds. The size is passed as
        // the caller gave it, so 0 here stands for the rest of the buffer.
        if (overwrite)
            this->m_system->FlagOverwrite(this->GetId(), offset, size);
        return this->m_system->Leave(hr);
    }
    [[gnu::noinline]] HRESULT UnlockCall()
    {
        HRESULT hr = this->m_system->Enter(d3d9OP_Unlock, this->GetId());
        if (d3d9Succeeded(hr))
            hr = m_store.Unlock();
        return this->m_system->Leave(hr);
    }
};

class nullVERTEX_BUFFER : public nullBUFFER<d3d9VERTEX_BUFFER> {
public:
    nullVERTEX_BUFFER(d3d9NULL_SYSTEM* system, uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool)
        : nullBUFFER(system, length, usage, pool), m_fvf(fvf)
    {
    }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = {D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER,          m_store.usage,
                 m_store.pool,   uint32_t(m_store.bytes.size()), m_fvf};
        return D3D_OK;
    }

private:
    // Kept only for GetDesc to report; nothing here interprets it.
    uint32_t m_fvf;
};

class nullINDEX_BUFFER : public nullBUFFER<d3d9INDEX_BUFFER> {
public:
    nullINDEX_BUFFER(d3d9NULL_SYSTEM* system, uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool)
        : nullBUFFER(system, length, usage, pool), m_format(format)
    {
    }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = {m_format, D3DRTYPE_INDEXBUFFER, m_store.usage, m_store.pool, uint32_t(m_store.bytes.size())};
        return D3D_OK;
    }
    // Indices the buffer holds.
    uint32_t IndexCount() const { return uint32_t(m_store.bytes.size() / (m_format == D3DFMT_INDEX32 ? 4 : 2)); }

private:
    // Decides the index size for IndexCount: 72 bytes hold 36 indices, or 18 with D3DFMT_INDEX32.
    D3DFORMAT m_format;
};

class nullVERTEX_DECLARATION : public nullOBJECT<d3d9VERTEX_DECLARATION> {
public:
    nullVERTEX_DECLARATION(d3d9NULL_SYSTEM* system, std::vector<D3DVERTEXELEMENT9> elements)
        : nullOBJECT(system, false, 0), m_elements(std::move(elements))
    {
    }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, uint32_t* count) override
    {
        if (!count)
            return D3DERR_INVALIDCALL;
        // A null `elements` asks for the count alone. The count includes the closing element, and
        // the array must have room for that many, as the caller gives no size to check against.
        if (elements)
            std::copy(m_elements.begin(), m_elements.end(), elements);
        *count = uint32_t(m_elements.size());
        return D3D_OK;
    }

private:
    std::vector<D3DVERTEXELEMENT9> m_elements;
};

template <class BASE>
class nullSHADER : public nullOBJECT<BASE> {
public:
    // Moves the define list out of `info`, which no longer holds it afterwards, and copies the
    // code bytes, so the shader does not depend on the blob's memory.
    nullSHADER(d3d9NULL_SYSTEM* system, d3d9SHADER_BLOB_INFO& info)
        : nullOBJECT<BASE>(system, false, 0), m_defines(std::move(info.defines)),
          m_code(info.code, info.code + info.codeSize)
    {
    }
    const std::vector<std::string>& Defines() const { return m_defines; }

private:
    std::vector<std::string> m_defines;
    std::vector<uint8_t> m_code;
};
using nullVERTEX_SHADER = nullSHADER<d3d9VERTEX_SHADER>;
using nullPIXEL_SHADER = nullSHADER<d3d9PIXEL_SHADER>;

// A query whose answer is fixed when D3DISSUE_END is issued and handed out by GetData once the set
// number of busy polls is used up. It keeps the device alive, since it asks the device for
// timestamps and for loss.
class nullQUERY : public nullOBJECT<d3d9QUERY> {
public:
    nullQUERY(d3d9NULL_SYSTEM* system, d3d9NULL_DEVICE* device, D3DQUERYTYPE type)
        : nullOBJECT(system, false, 0), m_device(device), m_type(type)
    {
        device->AddRef();
        system->QueryMade(+1);
    }
    D3DQUERYTYPE GetType() override { return m_type; }
    uint32_t GetDataSize() override
    {
        // Timestamps and their frequency are 64-bit values and the other kinds 32-bit. GetData
        // copies this many bytes and refuses a smaller buffer.
        return m_type == D3DQUERYTYPE_TIMESTAMP || m_type == D3DQUERYTYPE_TIMESTAMPFREQ ? 8 : 4;
    }
    HRESULT Issue(uint32_t flags) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_Issue, GetId(), flags);
        if (d3d9Succeeded(hr)) {
            // Only occlusion and disjoint queries span a stretch of work and so have a beginning.
            // For them BEGIN alone is accepted and changes nothing here.
            if ((flags & D3DISSUE_BEGIN) && m_type != D3DQUERYTYPE_OCCLUSION &&
                m_type != D3DQUERYTYPE_TIMESTAMPDISJOINT)
                hr = D3DERR_INVALIDCALL;
            else if (flags & D3DISSUE_END) {
                const d3d9NULL_QUERY_ANSWERS& answers = m_system->QueryAnswers();
                // Each END starts the countdown anew: with busyPolls 2 the next two GetData calls
                // answer S_FALSE and the third gives the result.
                m_busy = answers.busyPolls;
                // A callback, when set, goes before the fixed pixel count and gets the query's id,
                // so answers can differ from query to query. Further down, an event answers 1 for
                // passed and a disjoint query 0 for an undisturbed clock.
                if (m_type == D3DQUERYTYPE_OCCLUSION)
                    m_answer = answers.occlusion ? answers.occlusion(GetId()) : answers.occlusionPixels;
                else if (m_type == D3DQUERYTYPE_TIMESTAMP)
                    m_answer = m_device->NextTimestamp();
                else if (m_type == D3DQUERYTYPE_TIMESTAMPFREQ)
                    m_answer = answers.timestampFrequency;
                else
                    m_answer = m_type == D3DQUERYTYPE_EVENT ? 1 : 0;
            }
        }
        return m_system->Leave(hr);
    }
    HRESULT GetData(void* data, uint32_t size, uint32_t flags) override
    {
        HRESULT hr = m_system->Enter(d3d9OP_GetData, GetId(), size, flags);
        if (d3d9Succeeded(hr)) {
            // A null buffer must come with size 0. Such a call only asks whether the answer is
            // ready, and it uses up a busy poll like a call with a buffer.
            if ((data && size < GetDataSize()) || (!data && size))
                hr = D3DERR_INVALIDCALL;
            else if (m_device->IsLost())
                hr = D3DERR_DEVICELOST;
            else if (m_busy > 0) {
                // Loss is answered above this, so polls of a lost device do not count down.
                --m_busy;
                hr = S_FALSE;
            } else if (data) {
                if (GetDataSize() == 8)
                    std::memcpy(data, &m_answer, 8);
                else {
                    // The low 32 bits of the answer go out, by memcpy because the caller's pointer
                    // need not be aligned.
                    uint32_t value = uint32_t(m_answer);
                    std::memcpy(data, &value, 4);
                }
            }
        }
        return m_system->Leave(hr);
    }

protected:
    void OnFinalRelease() override
    {
        // Makes room under QueryLimit again. Releasing the device here cannot end the system,
        // because this object keeps its own reference until the base call.
        m_system->QueryMade(-1);
        m_device->Release();
        nullOBJECT::OnFinalRelease();
    }

private:
    d3d9NULL_DEVICE* m_device;
    D3DQUERYTYPE m_type;
    uint32_t m_busy = 0;
    uint64_t m_answer = 0;
};

// Null objects appear as 0 in the log and in snapshots.
uint32_t Id(d3d9OBJECT* object) { return object ? object->GetId() : 0; }

// Writes `texel` over a rectangle, changing only the bits set in `mask`. The cheapest way that
// fits is taken: no change at all, a kept clear, whole rows by memcpy, 32-bit words, and last
// single bytes.
void FillRect(nullLEVEL& level, RECT rect, const uint8_t* texel, uint32_t size, const uint8_t* mask)
{
    // Clipping is needed because the area of a Clear is the viewport's, which is checked against
    // target 0 only; another target or the depth surface may be smaller. The row arithmetic below
    // relies on it.
    rect = d3d9IntersectRect(rect, {0, 0, int32_t(level.width), int32_t(level.height)});
    if (rect.right <= rect.left || rect.bottom <= rect.top || size == 0)
        return;
    const bool allBytes = std::all_of(mask, mask + size, [](uint8_t m) { return m == 0xFF; });
    // Over a kept clear, a clear of any part that leaves its value changes nothing.
    if (level.fillSize == size) {
        bool same = true;
        // Compares the byte a masked write would leave with the one kept. Over a kept 0xFFFFFF00
        // (depth 1.0, stencil 0), clearing some rectangle's depth to 1.0 changes no byte, so the
        // level need not be written out.
        for (uint32_t i = 0; i < size; ++i)
            same = same && uint8_t((level.fill[i] & ~mask[i]) | (texel[i] & mask[i])) == level.fill[i];
        if (same)
            return;
    }
    // A clear of the whole level is kept (nullLEVEL): over a kept clear, or
    // over bytes never written, a masked one is too.
    if (rect.left == 0 && rect.top == 0 && uint32_t(rect.right) == level.width &&
        uint32_t(rect.bottom) == level.height && level.CanKeepFill(size) &&
        (allBytes || level.fillSize == size || (level.fillSize == 0 && level.fresh))) {
        for (uint32_t i = 0; i < size; ++i) {
            // What shows through the mask: the kept texel, or 0 from calloc's untouched zeros. It
            // has no effect when every byte is written. Over a kept 0xFFFFFF05, a clear to depth 0
            // with mask 0xFFFFFF00 leaves 0x00000005.
            const uint8_t under = level.fillSize ? level.fill[i] : 0;
            level.fill[i] = uint8_t((under & ~mask[i]) | (texel[i] & mask[i]));
        }
        level.fillSize = size;
        return;
    }
    // From here real bytes change. Bytes() first writes out a kept clear, so the texels outside
    // the rectangle hold its value.
    uint8_t* const data = level.Bytes().data();
    // Every byte written whole: the first row is filled by doubling the
    // texels written so far, the other rows are copies of it.
    if (allBytes) {
        const size_t bytes = size_t(rect.right - rect.left) * size;
        uint8_t* first = data + size_t(rect.top) * level.pitch + size_t(rect.left) * size;
        FillByDoubling(first, bytes, texel, size);
        for (int32_t y = rect.top + 1; y < rect.bottom; ++y)
            std::memcpy(data + size_t(y) * level.pitch + size_t(rect.left) * size, first, bytes);
        return;
    }
    // Four-byte texels (a depth clear that keeps the stencil) as words.
    if (size == 4 && level.pitch % 4 == 0 && reinterpret_cast<uintptr_t>(data) % 4 == 0) {
        uint32_t value;
        uint32_t keep;
        std::memcpy(&value, texel, 4);
        std::memcpy(&keep, mask, 4);
        // Masking the value once leaves one AND and one OR for each word: mask 0xFFFFFF00 and
        // value 0x80000000 turn 0x12345678 into 0x80000078.
        value &= keep;
        keep = ~keep;
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            uint32_t* word = reinterpret_cast<uint32_t*>(data + size_t(y) * level.pitch) + rect.left;
            uint32_t* const end = word + (rect.right - rect.left);
            for (; word != end; ++word)
                *word = (*word & keep) | value;
        }
        return;
    }
    // The general way for other texel sizes and alignments: each byte of a texel is merged under
    // its own mask byte.
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = data + size_t(y) * level.pitch;
        for (int32_t x = rect.left; x < rect.right; ++x)
            for (uint32_t i = 0; i < size; ++i) {
                uint8_t& byte = row[size_t(x) * size + i];
                byte = uint8_t((byte & ~mask[i]) | (texel[i] & mask[i]));
            }
    }
}

// The clear value of a colour format as texel bytes; 0 bytes when the null
// device leaves that format's targets alone.
uint32_t ColourTexel(D3DFORMAT format, D3DCOLOR colour, uint8_t* texel)
{
    uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    // A D3DCOLOR is 0xAARRGGBB, which on a little-endian machine already lies in memory in this
    // format's order, so the number is copied as it is.
    case D3DFMT_X8R8G8B8: std::memcpy(texel, &colour, 4); return 4;
    case D3DFMT_R5G6B5: {
        // Eight bits a channel are cut to 5, 6 and 5: 0xFFFF8000 has red 255, green 128 and blue
        // 0, giving 31 << 11 | 32 << 5 | 0 = 0xFC00.
        uint16_t value = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        std::memcpy(texel, &value, 2);
        return 2;
    }
    case D3DFMT_R32F: {
        // The only channel is red, scaled to 0..1: a red of 51 becomes 0.2.
        float value = float(r) / 255.0f;
        std::memcpy(texel, &value, 4);
        return 4;
    }
    default: return 0;
    }
}

}   // namespace

const char* d3d9OpName(d3d9OP op)
{
    // One string for each operation, made from the D3D9_NULL_OPS list. The d3d9OP value is the
    // index, so the enum and the list must keep the same order.
    static const char* const kNames[] = {
#define D3D9_NULL_OP_NAME(name) #name,
        D3D9_NULL_OPS(D3D9_NULL_OP_NAME)
#undef D3D9_NULL_OP_NAME
    };
    return op < d3d9OP_COUNT ? kNames[op] : "?";
}

std::string d3d9FormatCall(const d3d9CALL& call)
{
    char text[256];
    int length = std::snprintf(text, sizeof text, "%s", d3d9OpName(call.op));
    // Zeros at the end are dropped and zeros between other values stay: {4, 0, 3, 0, 0, 0} prints
    // as 4, 0, 3. A last argument that really was 0 is therefore not seen in the text.
    int used = 6;
    while (used > 0 && call.args[used - 1] == 0)
        --used;
    // Operations from GetSurfaceLevel on show the object they were called on: level 1 of object 7
    // prints as GetSurfaceLevel#7(1) = 0 on success. Reordering the enum changes which calls show
    // an id.
    bool objectCall = call.op >= d3d9OP_GetSurfaceLevel;
    if (objectCall)
        length += std::snprintf(text + length, sizeof text - size_t(length), "#%u", call.object);
    length += std::snprintf(text + length, sizeof text - size_t(length), "(");
    for (int i = 0; i < used; ++i)
        length += std::snprintf(text + length, sizeof text - size_t(length), i ? ", %lld" : "%lld",
                                static_cast<long long>(call.args[i]));
    std::snprintf(text + length, sizeof text - size_t(length), ") = %d", call.result);
    return text;
}

d3d9NULL_ADAPTER d3d9DefaultNullAdapter()
{
    // Starts from zeros, so a capability not set below reads as absent.
    d3d9NULL_ADAPTER adapter = {};
    D3DADAPTER_IDENTIFIER9& id = adapter.identifier;
    std::snprintf(id.Driver, sizeof id.Driver, "%s", "tvx_null_device");
    std::snprintf(id.Description, sizeof id.Description, "%s", "Torvexion null device (NV class, shader model 3.0)");
    std::snprintf(id.DeviceName, sizeof id.DeviceName, "%s", "\\\\.\\DISPLAY1");
    // The version is four 16-bit fields from the top down: 9.0.0.1.
    id.DriverVersion = (int64_t(9) << 48) | 1;
    id.VendorId = 0x10DE;
    id.DeviceId = 0x0402;
    id.WHQLLevel = 1;

    D3DCAPS9& caps = adapter.caps;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    // The pure-device bit is what lets CreateDevice accept D3DCREATE_PUREDEVICE on this adapter.
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps.RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS;
    caps.ZCmpCaps = 0xFF;
    caps.SrcBlendCaps = 0x1FFF;
    caps.DestBlendCaps = 0x1FFF;
    caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_MIPVOLUMEMAP;
    // These limits are enforced: CreateTexture and CreateCubeTexture compare with the texture
    // sizes, CreateVolumeTexture with MaxVolumeExtent.
    caps.MaxTextureWidth = 8192;
    caps.MaxTextureHeight = 8192;
    caps.MaxVolumeExtent = 2048;
    caps.MaxAnisotropy = 16;
    caps.StencilCaps = 0x1FF | D3DSTENCILCAPS_TWOSIDED;
    caps.MaxUserClipPlanes = 6;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = d3d9VsVersion(3, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = d3d9PsVersion(3, 0);
    caps.NumSimultaneousRTs = 4;
    caps.DeclTypes = 0x3FF;
    caps.MaxVertexShader30InstructionSlots = 32768;
    caps.MaxPixelShader30InstructionSlots = 32768;

    adapter.desktop = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    // clang-format off
    static const uint32_t kSizes[][2] = {
        {800, 600}, {1024, 768}, {1152, 864}, {1280, 720}, {1280, 800}, {1280, 1024},
        {1366, 768}, {1440, 900}, {1600, 900}, {1680, 1050}, {1920, 1080},
    };
    // clang-format on
    for (const auto& size : kSizes) {
        // Two rates for each of the 11 sizes make 22 modes, all X8R8G8B8, so asking for the modes
        // of another format finds none. A full-screen swap chain must use a size from this list.
        adapter.modes.push_back({size[0], size[1], 60, D3DFMT_X8R8G8B8});
        adapter.modes.push_back({size[0], size[1], 75, D3DFMT_X8R8G8B8});
    }

    // Sets of resource types with one bit for each D3DRESOURCETYPE value, tested in FormatAllowed
    // with 1u << type.
    const uint32_t plain = 1u << D3DRTYPE_TEXTURE | 1u << D3DRTYPE_CUBETEXTURE | 1u << D3DRTYPE_VOLUMETEXTURE;
    const uint32_t targets = 1u << D3DRTYPE_TEXTURE | 1u << D3DRTYPE_CUBETEXTURE | 1u << D3DRTYPE_SURFACE;
    const uint32_t depths = 1u << D3DRTYPE_TEXTURE | 1u << D3DRTYPE_SURFACE;
    const uint32_t filter = D3DUSAGE_QUERY_FILTER | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    const uint32_t srgb = D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE;
    const uint32_t rt = D3DUSAGE_RENDERTARGET;
    // Each row holds a format, the usages it may be asked for and the resource types it can be;
    // what is not listed is refused. The 32-bit float formats lack D3DUSAGE_QUERY_FILTER, so a
    // filtering query on them fails, and the DXT formats lack the render-target bit.
    adapter.formats = {
        {D3DFMT_A8R8G8B8, filter | srgb | rt, plain | targets},
        {D3DFMT_X8R8G8B8, filter | srgb | rt, plain | targets},
        {D3DFMT_R5G6B5, filter | rt, plain | targets},
        {D3DFMT_X1R5G5B5, filter | rt, plain | targets},
        {D3DFMT_A1R5G5B5, filter | rt, plain | targets},
        {D3DFMT_A4R4G4B4, filter, plain},
        {D3DFMT_A8, filter, plain},
        {D3DFMT_L8, filter | srgb, plain},
        {D3DFMT_A8L8, filter | srgb, plain},
        {D3DFMT_V8U8, filter, plain},
        {D3DFMT_G16R16, filter | rt, plain | targets},
        {D3DFMT_A2R10G10B10, filter | rt, plain | targets},
        {D3DFMT_A16B16G16R16, filter | rt, plain | targets},
        {D3DFMT_R16F, filter | rt, plain | targets},
        {D3DFMT_G16R16F, filter | rt, plain | targets},
        {D3DFMT_A16B16G16R16F, filter | rt, plain | targets},
        {D3DFMT_R32F, D3DUSAGE_DYNAMIC | rt | D3DUSAGE_QUERY_VERTEXTEXTURE, plain | targets},
        {D3DFMT_G32R32F, D3DUSAGE_DYNAMIC | rt, plain | targets},
        {D3DFMT_A32B32G32R32F, D3DUSAGE_DYNAMIC | rt | D3DUSAGE_QUERY_VERTEXTEXTURE, plain | targets},
        {D3DFMT_DXT1, filter | srgb, plain},
        {D3DFMT_DXT3, filter | srgb, plain},
        {D3DFMT_DXT5, filter | srgb, plain},
        {D3DFMT_ATI1, filter, plain},
        {D3DFMT_ATI2, filter, plain},
        {D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_QUERY_FILTER, depths},
        {D3DFMT_D24X8, D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_QUERY_FILTER, depths},
        {D3DFMT_D16, D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_QUERY_FILTER, depths},
        {D3DFMT_INTZ, D3DUSAGE_DEPTHSTENCIL, depths},
        {D3DFMT_NULL, rt, targets},
    };
    // CheckDepthStencilMatch accepts these whatever the render target's format is.
    adapter.depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_INTZ};
    return adapter;
}

// The system.

d3d9NULL_SYSTEM::d3d9NULL_SYSTEM(std::vector<d3d9NULL_ADAPTER> adapters)
    : d3d9SYSTEM(0), m_adapters(std::move(adapters))
{
}

void d3d9NULL_SYSTEM::SetRecording(bool calls, bool snapshots)
{
    // Takes effect from the next call on; entries and snapshots already held stay until ClearLog.
    m_logCalls = calls;
    m_snapshots = snapshots;
}

void d3d9NULL_SYSTEM::ClearLog()
{
    m_log.clear();
    m_snapshotList.clear();
    // A call still open now has lost its entry. Forgetting its index keeps its Leave from writing
    // the result into an entry logged later.
    m_open = SIZE_MAX;
}

size_t d3d9NULL_SYSTEM::CountCalls(d3d9OP op) const
{
    return size_t(std::count_if(m_log.begin(), m_log.end(), [op](const d3d9CALL& call) { return call.op == op; }));
}

std::vector<d3d9CALL> d3d9NULL_SYSTEM::Calls(d3d9OP op) const
{
    std::vector<d3d9CALL> calls;
    for (const d3d9CALL& call : m_log)
        if (call.op == op)
            calls.push_back(call);
    return calls;
}

std::string d3d9NULL_SYSTEM::LogText() const
{
    std::string text;
    for (const d3d9CALL& call : m_log)
        text += d3d9FormatCall(call) + "\n";
    return text;
}

// Arms one failure: the first `skip` calls of `op` pass, the next returns `result`, and the entry
// is used up. With skip 2 the third call fails.
void d3d9NULL_SYSTEM::FailNext(d3d9OP op, HRESULT result, uint32_t skip) { m_failures.push_back({op, result, skip}); }

HRESULT d3d9NULL_SYSTEM::EnterRecorded(d3d9OP op, uint32_t object, int64_t a0, int64_t a1, int64_t a2, int64_t a3,
                                       int64_t a4, int64_t a5)
{
    HRESULT result = D3D_OK;
    // Entries are tried in the order they were armed. One that still has calls to skip counts this
    // call and the search goes on, so a later entry for the same operation may strike; entries
    // behind the one that strikes do not count the call.
    for (size_t i = 0; i < m_failures.size(); ++i) {
        if (m_failures[i].op != op)
            continue;
        if (m_failures[i].skip > 0) {
            --m_failures[i].skip;
            continue;
        }
        result = m_failures[i].result;
        m_failures.erase(m_failures.begin() + ptrdiff_t(i));
        break;
    }
    if (m_logCalls) {
        // The open entry is remembered by index, because the vector may grow before the call ends:
        // objects destroyed during it add entries of their own. There is one such index, so logged
        // calls must not nest.
        m_open = m_log.size();
        m_log.push_back({op, result, object, {a0, a1, a2, a3, a4, a5}});
    }
    return result;
}

void d3d9NULL_SYSTEM::FlagOverwrite(uint32_t buffer, uint32_t offset, uint32_t size)
{
    // Kept apart from the call log, so overwrites are noted even when calls are not logged.
    m_overwrites.push_back({buffer, offset, size});
}

void d3d9NULL_SYSTEM::LeaveRecorded(HRESULT result)
{
    // SIZE_MAX marks that no entry is open and is not below the log's size, so nothing is written
    // for a call that was not logged.
    if (m_open < m_log.size())
        m_log[m_open].result = result;
    m_open = SIZE_MAX;
}

// Takes `bytes` from the budget, or changes nothing and answers false. Memory outside the default
// pool is not counted and passes.
bool d3d9NULL_SYSTEM::ChargeMemory(uint64_t bytes, bool defaultPool)
{
    if (!defaultPool)
        return true;
    // Arranged so that no sum can overflow; the first test makes the subtraction valid. With a
    // budget of 100 and 80 in use, 30 bytes fail because 80 > 70.
    if (bytes > m_memoryBudget || m_memoryUsed > m_memoryBudget - bytes)
        return false;
    m_memoryUsed += bytes;
    return true;
}

void d3d9NULL_SYSTEM::ObjectGone(uint32_t id, uint64_t bytes, bool defaultPool)
{
    --m_liveObjects;
    if (defaultPool) {
        --m_liveDefault;
        // The min keeps the unsigned total from wrapping below zero.
        m_memoryUsed -= std::min(m_memoryUsed, bytes);
    }
    // Added complete and without touching m_open. An object released within a logged call thus
    // appears after that call's entry, and the call can still fill in its own result.
    if (m_logCalls)
        m_log.push_back({d3d9OP_Destroy, D3D_OK, id, {}});
}

void d3d9NULL_SYSTEM::DeviceGone(d3d9NULL_DEVICE* device)
{
    // A device whose Init failed was not stored here, so its release must not wipe the pointer to
    // another device.
    if (m_device == device)
        m_device = nullptr;
}

HRESULT d3d9NULL_SYSTEM::CreateWindowedDevice(d3d9DEVICE** device, uint32_t width, uint32_t height)
{
    // Fields left at zero get their defaults in MakeSwapChain: one back buffer and no automatic
    // depth surface.
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    return CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, device);
}

uint32_t d3d9NULL_SYSTEM::GetAdapterVideoMemory(uint32_t adapter)
{
    const d3d9NULL_ADAPTER* a = Adapter(adapter);
    return a ? a->videoMemoryMb : 0;
}

float d3d9NULL_SYSTEM::GetAdapterGraphicsScore(uint32_t adapter)
{
    const d3d9NULL_ADAPTER* a = Adapter(adapter);
    return a ? a->graphicsScore : 0.0f;
}

uint32_t d3d9NULL_SYSTEM::GetAdapterMaxMultiSamples(uint32_t adapter)
{
    const d3d9NULL_ADAPTER* a = Adapter(adapter);
    // An unknown adapter and a count of 0 both answer 1, so the result is not 0 for any adapter
    // number.
    return a && a->maxMultiSamples > 0 ? a->maxMultiSamples : 1;
}

const d3d9NULL_ADAPTER* d3d9NULL_SYSTEM::Adapter(uint32_t adapter) const
{
    // The bounds check for adapter numbers. Callers test the result for null before they index
    // m_adapters themselves.
    return adapter < m_adapters.size() ? &m_adapters[adapter] : nullptr;
}

bool d3d9NULL_SYSTEM::FormatAllowed(uint32_t adapter, uint32_t usage, D3DRESOURCETYPE type, D3DFORMAT format) const
{
    const d3d9NULL_ADAPTER* a = Adapter(adapter);
    if (!a)
        return false;
    // The first entry for the format decides. Each usage bit asked for must be listed, except
    // D3DUSAGE_WRITEONLY, which is ignored: a render-target L8 texture leaves its target bit over
    // and is refused on the default adapter. The resource type's bit must be set too.
    for (const d3d9NULL_FORMAT& entry : a->formats)
        if (entry.format == format)
            return (usage & ~(entry.usages | D3DUSAGE_WRITEONLY)) == 0 && (entry.resourceTypes & (1u << type));
    return false;
}

uint32_t d3d9NULL_SYSTEM::GetAdapterCount() { return uint32_t(m_adapters.size()); }

HRESULT d3d9NULL_SYSTEM::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier)
{
    HRESULT hr = Enter(d3d9OP_GetAdapterIdentifier, 0, adapter, flags);
    if (d3d9Succeeded(hr) && (!Adapter(adapter) || !identifier))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        *identifier = m_adapters[adapter].identifier;
    return Leave(hr);
}

uint32_t d3d9NULL_SYSTEM::GetAdapterModeCount(uint32_t adapter, D3DFORMAT format)
{
    const d3d9NULL_ADAPTER* a = Adapter(adapter);
    if (!a)
        return 0;
    return uint32_t(std::count_if(a->modes.begin(), a->modes.end(),
                                  [format](const D3DDISPLAYMODE& mode) { return mode.Format == format; }));
}

HRESULT d3d9NULL_SYSTEM::EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t index, D3DDISPLAYMODE* mode)
{
    HRESULT hr = Enter(d3d9OP_EnumAdapterModes, 0, adapter, format, index);
    const d3d9NULL_ADAPTER* a = Adapter(adapter);
    if (d3d9Succeeded(hr)) {
        hr = D3DERR_INVALIDCALL;
        // The index counts down only on modes of the wanted format, since && skips the decrement
        // for the others. On the default adapter index 1 of X8R8G8B8 is 800x600 at 75 Hz. A null
        // adapter or `mode` ends the loop at once and leaves the failure set above.
        for (size_t i = 0; a && mode && i < a->modes.size(); ++i)
            if (a->modes[i].Format == format && index-- == 0) {
                *mode = a->modes[i];
                hr = D3D_OK;
                break;
            }
    }
    return Leave(hr);
}

HRESULT d3d9NULL_SYSTEM::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode)
{
    HRESULT hr = Enter(d3d9OP_GetAdapterDisplayMode, 0, adapter);
    if (d3d9Succeeded(hr) && (!Adapter(adapter) || !mode))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        *mode = m_adapters[adapter].desktop;
    return Leave(hr);
}

HRESULT d3d9NULL_SYSTEM::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    HRESULT hr = Enter(d3d9OP_GetDeviceCaps, 0, adapter, type);
    // A bad adapter or a null `caps` is an invalid call; a device type other than HAL, with those
    // in order, is only not available.
    if (d3d9Succeeded(hr) && (!Adapter(adapter) || !caps || type != D3DDEVTYPE_HAL))
        hr = Adapter(adapter) && caps ? D3DERR_NOTAVAILABLE : D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr)) {
        *caps = m_adapters[adapter].caps;
        // The ordinal is the adapter's index in this system, whatever its record holds.
        caps->AdapterOrdinal = adapter;
    }
    return Leave(hr);
}

HRESULT d3d9NULL_SYSTEM::CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                         D3DFORMAT backBufferFormat, int32_t windowed)
{
    HRESULT hr = Enter(d3d9OP_CheckDeviceType, 0, adapter, type, displayFormat, backBufferFormat, windowed);
    if (d3d9Succeeded(hr)) {
        bool display = displayFormat == D3DFMT_X8R8G8B8 || displayFormat == D3DFMT_R5G6B5;
        // The two 32-bit formats go with either display format; another back buffer format must
        // equal the display's, so R5G6B5 needs an R5G6B5 display.
        bool back = backBufferFormat == D3DFMT_A8R8G8B8 || backBufferFormat == D3DFMT_X8R8G8B8 ||
                    backBufferFormat == displayFormat;
        if (!Adapter(adapter))
            hr = D3DERR_INVALIDCALL;
        else if (type != D3DDEVTYPE_HAL || !display || !back)
            hr = D3DERR_NOTAVAILABLE;
    }
    return Leave(hr);
}

HRESULT d3d9NULL_SYSTEM::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, uint32_t usage,
                                           D3DRESOURCETYPE resourceType, D3DFORMAT format)
{
    HRESULT hr = Enter(d3d9OP_CheckDeviceFormat, 0, adapter, type, displayFormat, usage, resourceType, format);
    if (d3d9Succeeded(hr)) {
        // The display format is logged but has no part in the answer.
        if (!Adapter(adapter))
            hr = D3DERR_INVALIDCALL;
        else if (type != D3DDEVTYPE_HAL || !FormatAllowed(adapter, usage, resourceType, format))
            hr = D3DERR_NOTAVAILABLE;
    }
    return Leave(hr);
}

HRESULT d3d9NULL_SYSTEM::CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                                D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat)
{
    HRESULT hr = Enter(d3d9OP_CheckDepthStencilMatch, 0, adapter, type, displayFormat, renderTargetFormat, depthFormat);
    if (d3d9Succeeded(hr)) {
        const d3d9NULL_ADAPTER* a = Adapter(adapter);
        if (!a)
            hr = D3DERR_INVALIDCALL;
        else if (std::find(a->depthFormats.begin(), a->depthFormats.end(), depthFormat) == a->depthFormats.end())
            hr = D3DERR_NOTAVAILABLE;
    }
    return Leave(hr);
}

HRESULT d3d9NULL_SYSTEM::CreateDevice(uint32_t adapter, D3DDEVTYPE type, pltWINDOW* focusWindow, uint32_t behaviour,
                                      D3DPRESENT_PARAMETERS* params, d3d9DEVICE** device)
{
    (void)focusWindow;
    HRESULT hr = Enter(d3d9OP_CreateDevice, 0, adapter, type, behaviour, params ? params->PresentationInterval : 0);
    if (d3d9Succeeded(hr) && (!Adapter(adapter) || !params || !device))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr) && type != D3DDEVTYPE_HAL)
        hr = D3DERR_NOTAVAILABLE;
    // Indexing m_adapters is valid here because hr would already be a failure if the adapter did
    // not exist.
    if (d3d9Succeeded(hr) && (behaviour & D3DCREATE_PUREDEVICE) &&
        !(m_adapters[adapter].caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr)) {
        // The swap chain's surfaces log nothing: the entry stays open.
        auto* made = new d3d9NULL_DEVICE(this, adapter, behaviour);
        // If Init fails, the release also gives back the device's hold on the system. On success
        // the reference passes to the caller: m_device is a plain pointer that DeviceGone clears,
        // so the system does not keep the device alive.
        hr = made->Init(*params);
        if (d3d9Failed(hr))
            made->Release();
        else {
            m_device = made;
            *device = made;
        }
    }
    return Leave(hr);
}

// The device.

d3d9NULL_DEVICE::d3d9NULL_DEVICE(d3d9NULL_SYSTEM* system, uint32_t adapter, uint32_t behaviour)
    : d3d9DEVICE(system->NextId()), m_system(system), m_adapter(adapter), m_behaviour(behaviour)
{
    system->AddRef();
    DefaultStates();
}

HRESULT d3d9NULL_DEVICE::Init(const D3DPRESENT_PARAMETERS& params) { return MakeSwapChain(params); }

// Used by Init and by Reset. The checks come before anything is made, and both surfaces exist
// before a member changes, so a refused request leaves the device's surfaces and parameters as
// they were.
HRESULT d3d9NULL_DEVICE::MakeSwapChain(const D3DPRESENT_PARAMETERS& given)
{
    D3DPRESENT_PARAMETERS params = given;
    const d3d9NULL_ADAPTER& adapter = *m_system->Adapter(m_adapter);
    // A window may leave a side at 0 and gets the desktop's: 640 by 0 becomes 640x1080 on the
    // default adapter. Full screen gets no such default and fails on a 0 below.
    if (params.Windowed && (params.BackBufferWidth == 0 || params.BackBufferHeight == 0)) {
        params.BackBufferWidth = params.BackBufferWidth ? params.BackBufferWidth : adapter.desktop.Width;
        params.BackBufferHeight = params.BackBufferHeight ? params.BackBufferHeight : adapter.desktop.Height;
    }
    if (params.BackBufferFormat == D3DFMT_UNKNOWN && params.Windowed)
        params.BackBufferFormat = adapter.desktop.Format;
    bool formatOk = params.BackBufferFormat == D3DFMT_A8R8G8B8 || params.BackBufferFormat == D3DFMT_X8R8G8B8 ||
                    params.BackBufferFormat == D3DFMT_R5G6B5;
    // Up to 3 back buffers are accepted, though one surface stands for them all.
    if (!formatOk || params.BackBufferWidth == 0 || params.BackBufferHeight == 0 || params.BackBufferCount > 3 ||
        params.BackBufferWidth > 16384 || params.BackBufferHeight > 16384)
        return D3DERR_INVALIDCALL;
    if (params.EnableAutoDepthStencil && !d3d9IsDepthFormat(params.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    // A full-screen size must be among the adapter's modes; refresh rate and format are not
    // compared.
    if (!params.Windowed) {
        bool listed = false;
        for (const D3DDISPLAYMODE& mode : adapter.modes)
            listed |= mode.Width == params.BackBufferWidth && mode.Height == params.BackBufferHeight;
        if (!listed)
            return D3DERR_INVALIDCALL;
    }
    if (params.BackBufferCount == 0)
        params.BackBufferCount = 1;

    D3DSURFACE_DESC desc = {params.BackBufferFormat, D3DRTYPE_SURFACE,       D3DUSAGE_RENDERTARGET,
                            D3DPOOL_DEFAULT,         D3DMULTISAMPLE_NONE,    0,
                            params.BackBufferWidth,  params.BackBufferHeight};
    // Made uncounted and without a memory charge. The device holds its chain while Reset checks
    // for live default-pool objects, and a counted back buffer would make that check fail.
    auto* back = new nullSURFACE(m_system, desc, false, false, 0);
    nullSURFACE* depth = nullptr;
    if (params.EnableAutoDepthStencil) {
        desc.Format = params.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        depth = new nullSURFACE(m_system, desc, false, false, 0);
    }
    // d3d9Rebind takes a reference of its own, so the one from `new` is dropped after it. Without
    // an automatic depth surface `depth` is null and the rebind lets the old one go.
    d3d9Rebind(m_backBuffer, static_cast<d3d9SURFACE*>(back));
    back->Release();
    d3d9Rebind(m_autoDepth, static_cast<d3d9SURFACE*>(depth));
    if (depth)
        depth->Release();
    // The new surfaces become the current target and depth without log entries, and viewport and
    // scissor cover the new size.
    d3d9Rebind(m_renderTargets[0], m_backBuffer);
    d3d9Rebind(m_depth, m_autoDepth);
    m_params = params;
    m_viewport = {0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
    m_scissor = {0, 0, int32_t(params.BackBufferWidth), int32_t(params.BackBufferHeight)};
    return D3D_OK;
}

void d3d9NULL_DEVICE::DefaultStates()
{
    // Covers the render states, sampler states and stream settings only; bindings are left to
    // DropBindings and shader constants to Reset.
    d3d9DefaultStates(m_renderStates, m_samplerStates);
    for (d3d9STREAM_BINDING& stream : m_streamInfo)
        stream = {};
}

// Lets go of what is bound, the back buffer's and automatic depth surface's bindings included.
// Those two surfaces live on through their own members.
void d3d9NULL_DEVICE::DropBindings()
{
    for (auto*& target : m_renderTargets)
        d3d9Rebind(target, static_cast<d3d9SURFACE*>(nullptr));
    d3d9Rebind(m_depth, static_cast<d3d9SURFACE*>(nullptr));
    for (auto*& texture : m_textures)
        d3d9Rebind(texture, static_cast<d3d9BASE_TEXTURE*>(nullptr));
    for (auto*& stream : m_streams)
        d3d9Rebind(stream, static_cast<d3d9VERTEX_BUFFER*>(nullptr));
    d3d9Rebind(m_indices, static_cast<d3d9INDEX_BUFFER*>(nullptr));
    d3d9Rebind(m_decl, static_cast<d3d9VERTEX_DECLARATION*>(nullptr));
    d3d9Rebind(m_vs, static_cast<d3d9VERTEX_SHADER*>(nullptr));
    d3d9Rebind(m_ps, static_cast<d3d9PIXEL_SHADER*>(nullptr));
}

void d3d9NULL_DEVICE::OnFinalRelease()
{
    // Bound objects go while the device still holds the system. The system's Release comes last,
    // as it may end the system.
    DropBindings();
    d3d9Rebind(m_backBuffer, static_cast<d3d9SURFACE*>(nullptr));
    d3d9Rebind(m_autoDepth, static_cast<d3d9SURFACE*>(nullptr));
    m_system->DeviceGone(this);
    m_system->Release();
}

HRESULT d3d9NULL_DEVICE::Begin(d3d9OP op, int64_t a0, int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5)
{
    // Enter for the device's calls, with a loss that can be set to strike at one operation. The
    // loss is set before the caller looks at m_lost, so the call that triggers it feels it
    // already: a Present outside a scene then returns D3DERR_DEVICELOST.
    HRESULT hr = m_system->Enter(op, GetId(), a0, a1, a2, a3, a4, a5);
    if (op == m_lossAt) {
        // Disarmed before it strikes, so it happens once; d3d9OP_COUNT is no operation's value.
        m_lossAt = d3d9OP_COUNT;
        InjectLoss(1);
    }
    return hr;
}

void d3d9NULL_DEVICE::InjectLoss(uint32_t lostPolls)
{
    // `lostPolls` is how many TestCooperativeLevel calls still answer lost before a Reset is let
    // through.
    m_lost = true;
    m_lostPolls = lostPolls;
}

uint32_t d3d9NULL_DEVICE::RenderState(D3DRENDERSTATETYPE state) const
{
    return state < d3d9RENDER_STATE_COUNT ? m_renderStates[state] : 0;
}

uint32_t d3d9NULL_DEVICE::SamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type) const
{
    // A sampler number is not a table index: d3d9SamplerSlot maps it to a slot, negative when
    // there is none. Such samplers read as 0 here and do not fail.
    int slot = d3d9SamplerSlot(sampler);
    return slot >= 0 && type < d3d9SAMPLER_STATE_COUNT ? m_samplerStates[slot][type] : 0;
}

d3d9BASE_TEXTURE* d3d9NULL_DEVICE::Texture(uint32_t sampler) const
{
    int slot = d3d9SamplerSlot(sampler);
    return slot >= 0 ? m_textures[slot] : nullptr;
}

HRESULT d3d9NULL_DEVICE::MakeCurrent(bool current)
{
    // Has no effect beyond its log entry and what is armed for it, as there is no graphics context
    // behind this device.
    HRESULT hr = Begin(d3d9OP_MakeCurrent, current ? 1 : 0);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::TestCooperativeLevel()
{
    // Ring writers ask before every lock: with nothing logged or armed and
    // no loss due, the answer is plain.
    if (!m_lost && m_lossAt != d3d9OP_TestCooperativeLevel && m_system->Quiet())
        return D3D_OK;
    HRESULT hr = Begin(d3d9OP_TestCooperativeLevel);
    if (d3d9Succeeded(hr) && m_lost) {
        // After InjectLoss(2) two polls answer lost; from the third on the answer is not reset,
        // until a Reset succeeds.
        if (m_lostPolls > 0) {
            --m_lostPolls;
            hr = D3DERR_DEVICELOST;
        } else
            hr = D3DERR_DEVICENOTRESET;
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::Reset(D3DPRESENT_PARAMETERS* params)
{
    HRESULT hr = Begin(d3d9OP_Reset, params ? params->BackBufferWidth : 0, params ? params->BackBufferHeight : 0,
                       params ? params->PresentationInterval : 0);
    if (d3d9Succeeded(hr) && !params)
        hr = D3DERR_INVALIDCALL;
    // A device still counting down its lost polls cannot be reset, while one that is not lost can.
    if (d3d9Succeeded(hr) && m_lost && m_lostPolls > 0)
        hr = D3DERR_DEVICELOST;
    if (d3d9Succeeded(hr)) {
        // The device's own bindings must go first, or a default-pool texture that lives only by
        // being bound would fail the count below. They stay dropped even if the reset then fails.
        DropBindings();
        if (m_system->LiveDefaultPoolObjects() > 0)
            hr = D3DERR_INVALIDCALL;
    }
    if (d3d9Succeeded(hr))
        hr = MakeSwapChain(*params);
    // Only a Reset that got its swap chain restores the states, zeroes the constants and ends the
    // loss. After a failure a lost device stays lost.
    if (d3d9Succeeded(hr)) {
        DefaultStates();
        std::memset(m_vsConstants, 0, sizeof m_vsConstants);
        std::memset(m_psConstants, 0, sizeof m_psConstants);
        m_lost = false;
        m_inScene = false;
        ++m_resets;
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::Present(const RECT* source, const RECT* dest, pltWINDOW* window, const void* dirtyRegion)
{
    HRESULT hr = Begin(d3d9OP_Present, source != nullptr, dest != nullptr, window != nullptr, dirtyRegion != nullptr);
    if (d3d9Succeeded(hr)) {
        // An open scene is reported before a loss. Only a Present that passes both counts as work
        // and ends the system's frame.
        if (m_inScene)
            hr = D3DERR_INVALIDCALL;
        else if (m_lost)
            hr = D3DERR_DEVICELOST;
        else {
            ++m_presents;
            ++m_work;
            m_system->EndFrame();
        }
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::GetDeviceCaps(D3DCAPS9* caps)
{
    HRESULT hr = Begin(d3d9OP_GetDeviceCaps);
    if (d3d9Succeeded(hr) && !caps)
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr)) {
        *caps = m_system->Adapter(m_adapter)->caps;
        caps->AdapterOrdinal = m_adapter;
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::BeginScene()
{
    HRESULT hr = Begin(d3d9OP_BeginScene);
    // Scenes do not nest: a second BeginScene fails until EndScene. Draws need m_inScene set,
    // Present needs it clear.
    if (d3d9Succeeded(hr) && m_inScene)
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        m_inScene = true;
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::EndScene()
{
    HRESULT hr = Begin(d3d9OP_EndScene);
    if (d3d9Succeeded(hr) && !m_inScene)
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        m_inScene = false;
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::Clear(uint32_t count, const RECT* rects, uint32_t flags, D3DCOLOR color, float z,
                               uint32_t stencil)
{
    // z is logged by its bits, so the integer argument holds the float exactly: 1.0 appears as
    // 1065353216.
    HRESULT hr = Begin(d3d9OP_Clear, count, flags, color, std::bit_cast<uint32_t>(z), stencil);
    if (d3d9Succeeded(hr)) {
        D3DFORMAT depthFormat = m_depth ? AsSurface(m_depth)->Desc().Format : D3DFMT_UNKNOWN;
        // The depth formats with stencil bits. A stencil clear on another format fails, as does a
        // depth or stencil clear with no depth surface. Missing colour targets are no error and
        // are passed over.
        bool stencilFormat = depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D24X4S4 ||
                             depthFormat == D3DFMT_D15S1 || depthFormat == D3DFMT_INTZ;
        if ((count > 0 && !rects) || ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depth) ||
            ((flags & D3DCLEAR_STENCIL) && !stencilFormat) ||
            (flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0)
            hr = D3DERR_INVALIDCALL;
    }
    if (d3d9Succeeded(hr)) {
        ++m_work;
        // The viewport bounds the clear, and so does the scissor when its test is on. Given
        // rectangles are cut to that area, and a count of 0 clears the area itself. Pieces that
        // come out empty are dropped in FillRect.
        RECT area = {int32_t(m_viewport.X), int32_t(m_viewport.Y), int32_t(m_viewport.X + m_viewport.Width),
                     int32_t(m_viewport.Y + m_viewport.Height)};
        if (m_renderStates[D3DRS_SCISSORTESTENABLE])
            area = d3d9IntersectRect(area, m_scissor);
        std::vector<RECT> areas;
        for (uint32_t i = 0; i < count; ++i)
            areas.push_back(d3d9IntersectRect(area, rects[i]));
        if (count == 0)
            areas.push_back(area);
        uint8_t texel[8];
        const uint8_t all[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        if (flags & D3DCLEAR_TARGET)
            for (uint32_t i = 0; i < 4; ++i) {
                // The bit d3d9CLEAR_KEEP_TARGET0 << i spares target i: with the one for target 0
                // set, only targets 1 to 3 are cleared.
                d3d9SURFACE* target = m_renderTargets[i];
                if (!target || (flags & (d3d9CLEAR_KEEP_TARGET0 << i)))
                    continue;
                nullLEVEL& level = AsSurface(target)->Level();
                // Worked out for each target, since their formats may differ.
                uint32_t size = ColourTexel(level.format, color, texel);
                for (const RECT& r : areas)
                    if (size)
                        FillRect(level, r, texel, size, all);
            }
        if (m_depth && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
            nullLEVEL& level = AsSurface(m_depth)->Level();
            float depth = std::clamp(z, 0.0f, 1.0f);
            uint32_t size = d3d9RowBytes(level.format, 1);
            uint8_t mask[8] = {};
            if (size == 4) {
                // Depth takes the upper 24 bits and stencil the lower 8. For z 0.5 the product
                // 8388607.5 rounds to 8388608, so with stencil 1 the texel is 0x80000001.
                uint32_t value = (uint32_t(std::lround(depth * 16777215.0f)) << 8) | (stencil & 0xFF);
                // Only the parts asked for are let through, so a depth clear keeps the stencil
                // byte and a stencil clear keeps the depth.
                uint32_t bits = (flags & D3DCLEAR_ZBUFFER ? 0xFFFFFF00u : 0) | (flags & D3DCLEAR_STENCIL ? 0xFFu : 0);
                std::memcpy(texel, &value, 4);
                std::memcpy(mask, &bits, 4);
            } else if (size == 2) {
                // Here depth fills all 16 bits: 0.5 gives 32767.5, rounded to 32768.
                uint16_t value = uint16_t(std::lround(depth * 65535.0f));
                std::memcpy(texel, &value, 2);
                std::memset(mask, flags & D3DCLEAR_ZBUFFER ? 0xFF : 0, 2);
            }
            for (const RECT& r : areas)
                if (size)
                    FillRect(level, r, texel, size, mask);
        }
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::GetRenderTarget(uint32_t index, d3d9SURFACE** surface)
{
    HRESULT hr = Begin(d3d9OP_GetRenderTarget, index);
    if (d3d9Succeeded(hr) && (!surface || index >= 4))
        hr = D3DERR_INVALIDCALL;
    // The slot is read only while hr is good, which proves that index is below 4. An empty slot is
    // D3DERR_NOTFOUND and not an invalid call.
    if (d3d9Succeeded(hr) && !m_renderTargets[index])
        hr = D3DERR_NOTFOUND;
    if (d3d9Succeeded(hr)) {
        // The caller gets a reference of its own and must release it.
        m_renderTargets[index]->AddRef();
        *surface = m_renderTargets[index];
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetRenderTarget(uint32_t index, d3d9SURFACE* surface)
{
    HRESULT hr = Begin(d3d9OP_SetRenderTarget, index, Id(surface));
    // Target 0 can be replaced but not removed; slots 1 to 3 accept null.
    if (d3d9Succeeded(hr) && (index >= 4 || (index == 0 && !surface) ||
                              (surface && !(AsSurface(surface)->Desc().Usage & D3DUSAGE_RENDERTARGET))))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr)) {
        d3d9Rebind(m_renderTargets[index], surface);
        // Setting target 0 resets viewport and scissor to its full size, even for the surface
        // already bound, so a caller's own viewport must be set after the target.
        if (index == 0) {
            const D3DSURFACE_DESC& desc = AsSurface(surface)->Desc();
            m_viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
            m_scissor = {0, 0, int32_t(desc.Width), int32_t(desc.Height)};
        }
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::GetDepthStencilSurface(d3d9SURFACE** surface)
{
    HRESULT hr = Begin(d3d9OP_GetDepthStencilSurface);
    if (d3d9Succeeded(hr) && !surface)
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr) && !m_depth)
        hr = D3DERR_NOTFOUND;
    if (d3d9Succeeded(hr)) {
        m_depth->AddRef();
        *surface = m_depth;
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetDepthStencilSurface(d3d9SURFACE* surface)
{
    HRESULT hr = Begin(d3d9OP_SetDepthStencilSurface, Id(surface));
    // Null is accepted and takes the depth surface away, after which depth and stencil clears
    // fail.
    if (d3d9Succeeded(hr) && surface && !(AsSurface(surface)->Desc().Usage & D3DUSAGE_DEPTHSTENCIL))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        d3d9Rebind(m_depth, surface);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t lockable,
                                            d3d9SURFACE** surface)
{
    HRESULT hr = Begin(d3d9OP_CreateRenderTarget, width, height, format, multiSample, lockable);
    (void)quality;
    if (d3d9Succeeded(hr) && (!surface || !width || !height ||
                              !m_system->FormatAllowed(m_adapter, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format)))
        hr = D3DERR_INVALIDCALL;
    uint64_t bytes = uint64_t(d3d9RowBytes(format, width)) * d3d9RowCount(format, height);
    // The charge is the last check. Nothing after it may refuse the call, because only an object
    // that exists gives the charge back.
    if (d3d9Succeeded(hr) && !m_system->ChargeMemory(bytes, true))
        hr = D3DERR_OUTOFVIDEOMEMORY;
    if (d3d9Succeeded(hr))
        *surface = new nullSURFACE(
            m_system,
            {format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, quality, width, height},
            lockable != 0, true, bytes);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t discard,
                                                   d3d9SURFACE** surface)
{
    HRESULT hr = Begin(d3d9OP_CreateDepthStencilSurface, width, height, format, multiSample, discard);
    // Takes whatever d3d9IsDepthFormat calls a depth format, without asking the adapter's list.
    if (d3d9Succeeded(hr) && (!surface || !width || !height || !d3d9IsDepthFormat(format)))
        hr = D3DERR_INVALIDCALL;
    uint64_t bytes = uint64_t(d3d9RowBytes(format, width)) * d3d9RowCount(format, height);
    if (d3d9Succeeded(hr) && !m_system->ChargeMemory(bytes, true))
        hr = D3DERR_OUTOFVIDEOMEMORY;
    if (d3d9Succeeded(hr)) {
        bool lockable = format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE;
        *surface = new nullSURFACE(
            m_system,
            {format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, quality, width, height},
            lockable, true, bytes);
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                     d3d9SURFACE** surface)
{
    HRESULT hr = Begin(d3d9OP_CreateOffscreenPlainSurface, width, height, format, pool);
    if (d3d9Succeeded(hr) && (!surface || !width || !height || pool == D3DPOOL_MANAGED ||
                              d3d9RowBytes(format, 1) == 0 || d3d9IsDepthFormat(format)))
        hr = D3DERR_INVALIDCALL;
    uint64_t bytes = uint64_t(d3d9RowBytes(format, width)) * d3d9RowCount(format, height);
    // Only the default pool is charged. In the pools accepted here the surface is lockable.
    if (d3d9Succeeded(hr) && !m_system->ChargeMemory(bytes, pool == D3DPOOL_DEFAULT))
        hr = D3DERR_OUTOFVIDEOMEMORY;
    if (d3d9Succeeded(hr))
        *surface = new nullSURFACE(m_system, {format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height},
                                   true, true, bytes);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::GetRenderTargetData(d3d9SURFACE* renderTarget, d3d9SURFACE* dest)
{
    HRESULT hr = Begin(d3d9OP_GetRenderTargetData, Id(renderTarget), Id(dest));
    if (d3d9Succeeded(hr)) {
        if (!renderTarget || !dest)
            hr = D3DERR_INVALIDCALL;
        else {
            const D3DSURFACE_DESC& from = AsSurface(renderTarget)->Desc();
            const D3DSURFACE_DESC& to = AsSurface(dest)->Desc();
            if (!(from.Usage & D3DUSAGE_RENDERTARGET) || from.Pool != D3DPOOL_DEFAULT || to.Pool != D3DPOOL_SYSTEMMEM ||
                from.Width != to.Width || from.Height != to.Height || from.Format != to.Format ||
                AsSurface(dest)->Level().locked)
                hr = D3DERR_INVALIDCALL;
            else {
                // For a target that was only cleared this passes on the kept texel. The pixels are
                // written out when the copy is first locked.
                CopyLevelBytes(AsSurface(dest)->Level(), AsSurface(renderTarget)->Level());
                ++m_work;
            }
        }
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::StretchRect(d3d9SURFACE* source, const RECT* sourceRect, d3d9SURFACE* dest,
                                     const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    HRESULT hr = Begin(d3d9OP_StretchRect, Id(source), sourceRect != nullptr, Id(dest), destRect != nullptr, filter);
    if (d3d9Succeeded(hr) && (!source || !dest || source == dest))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr)) {
        nullLEVEL& from = AsSurface(source)->Level();
        nullLEVEL& to = AsSurface(dest)->Level();
        // A null rectangle stands for the whole level on either side.
        RECT s = sourceRect ? *sourceRect : RECT{0, 0, int32_t(from.width), int32_t(from.height)};
        RECT d = destRect ? *destRect : RECT{0, 0, int32_t(to.width), int32_t(to.height)};
        auto inside = [](const RECT& r, const nullLEVEL& l) {
            return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && uint32_t(r.right) <= l.width &&
                   uint32_t(r.bottom) <= l.height;
        };
        bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
        if (AsSurface(source)->Desc().Pool != D3DPOOL_DEFAULT || AsSurface(dest)->Desc().Pool != D3DPOOL_DEFAULT ||
            from.format != to.format || !inside(s, from) || !inside(d, to) || from.locked || to.locked ||
            (d3d9IsBlockFormat(from.format) && !sameSize) || d3d9RowBytes(from.format, 1) == 0)
            hr = D3DERR_INVALIDCALL;
        else if (d3d9IsBlockFormat(from.format) || d3d9IsDepthFormat(from.format)) {
            if (s.left || s.top || d.left || d.top || from.width != to.width || from.height != to.height)
                hr = D3DERR_INVALIDCALL;
            else
                CopyLevelBytes(to, from);
        } else if (from.fillSize) {
            // A kept clear is copied as the same clear of the destination.
            static const uint8_t all[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            // A uniform source looks the same at any scale, so its rectangle does not matter and
            // `from` keeps its clear. The formats are equal here, so fillSize is the destination's
            // texel size as well.
            FillRect(to, d, from.fill, from.fillSize, all);
        } else {
            // Nearest texel of the source for each destination texel (the
            // null device does not filter).
            uint32_t size = d3d9RowBytes(from.format, 1);
            const uint8_t* fromBytes = from.Bytes().data();
            uint8_t* toBytes = to.Bytes().data();
            int32_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
            for (int32_t y = 0; y < dh; ++y) {
                // Rows are mapped in 64 bits so that the product cannot overflow: 4 source rows
                // onto 2 read rows 0 and 2, and 2 onto 4 read 0, 0, 1, 1. As y is below dh, sy
                // stays inside the source rectangle.
                int32_t sy = s.top + int32_t(int64_t(y) * sh / dh);
                if (sw == dw) {   // a row of the same width is one copy
                    std::memcpy(toBytes + size_t(d.top + y) * to.pitch + size_t(d.left) * size,
                                fromBytes + size_t(sy) * from.pitch + size_t(s.left) * size, size_t(dw) * size);
                    continue;
                }
                for (int32_t x = 0; x < dw; ++x) {
                    int32_t sx = s.left + int32_t(int64_t(x) * sw / dw);
                    std::memcpy(toBytes + size_t(d.top + y) * to.pitch + size_t(d.left + x) * size,
                                fromBytes + size_t(sy) * from.pitch + size_t(sx) * size, size);
                }
            }
        }
    }
    if (d3d9Succeeded(hr))
        ++m_work;
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetViewport(const D3DVIEWPORT9* viewport)
{
    HRESULT hr = Begin(d3d9OP_SetViewport, viewport ? viewport->X : 0, viewport ? viewport->Y : 0,
                       viewport ? viewport->Width : 0, viewport ? viewport->Height : 0,
                       viewport ? std::bit_cast<uint32_t>(viewport->MinZ) : 0,
                       viewport ? std::bit_cast<uint32_t>(viewport->MaxZ) : 0);
    if (d3d9Succeeded(hr)) {
        // The viewport must lie within target 0. The sums below are made in 64 bits: X 0xFFFFFFFF
        // with width 2 would wrap to 1 in 32 bits and pass.
        const nullLEVEL* target = m_renderTargets[0] ? &AsSurface(m_renderTargets[0])->Level() : nullptr;
        if (!viewport || !target || uint64_t(viewport->X) + viewport->Width > target->width ||
            uint64_t(viewport->Y) + viewport->Height > target->height || viewport->MinZ < 0.0f ||
            viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ)
            hr = D3DERR_INVALIDCALL;
        else
            m_viewport = *viewport;
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::GetViewport(D3DVIEWPORT9* viewport)
{
    // This call is not logged, so an armed failure does not reach it.
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT d3d9NULL_DEVICE::SetScissorRect(const RECT* rect)
{
    HRESULT hr = Begin(d3d9OP_SetScissorRect, rect ? rect->left : 0, rect ? rect->top : 0, rect ? rect->right : 0,
                       rect ? rect->bottom : 0);
    // Empty rectangles pass, and the scissor is not compared with the target's size.
    if (d3d9Succeeded(hr) && (!rect || rect->right < rect->left || rect->bottom < rect->top))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        m_scissor = *rect;
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    HRESULT hr = Begin(d3d9OP_SetRenderState, state, value);
    if (d3d9Succeeded(hr) && state >= d3d9RENDER_STATE_COUNT)
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        m_renderStates[state] = value;
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value)
{
    HRESULT hr = Begin(d3d9OP_SetSamplerState, sampler, type, value);
    int slot = d3d9SamplerSlot(sampler);
    // Type 0 names no sampler state and is refused like one past the table.
    if (d3d9Succeeded(hr) && (slot < 0 || type == 0 || type >= d3d9SAMPLER_STATE_COUNT))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        m_samplerStates[slot][type] = value;
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetTexture(uint32_t sampler, d3d9BASE_TEXTURE* texture)
{
    HRESULT hr = Begin(d3d9OP_SetTexture, sampler, Id(texture));
    int slot = d3d9SamplerSlot(sampler);
    if (d3d9Succeeded(hr) && slot < 0)
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        d3d9Rebind(m_textures[slot], texture);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                       D3DFORMAT format, D3DPOOL pool, d3d9TEXTURE** texture)
{
    HRESULT hr = Begin(d3d9OP_CreateTexture, width, height, levels, usage, format, pool);
    const D3DCAPS9& caps = m_system->Adapter(m_adapter)->caps;
    // A side of 0 gives a chain of 0, so d3d9FullMipChain is not asked about an empty texture; the
    // call is refused below.
    uint32_t chain = width && height ? d3d9FullMipChain(width, height) : 0;
    bool targetUsage = usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    // Refuses more levels than the full chain has, targets outside the default pool and dynamic
    // managed textures. Scratch textures need not be in the adapter's format list.
    if (d3d9Succeeded(hr) &&
        (!texture || !width || !height || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
         levels > chain || (targetUsage && pool != D3DPOOL_DEFAULT) ||
         ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
         (pool != D3DPOOL_SCRATCH && !m_system->FormatAllowed(m_adapter, usage, D3DRTYPE_TEXTURE, format))))
        hr = D3DERR_INVALIDCALL;
    // 0 asks for the full chain. With D3DUSAGE_AUTOGENMIPMAP one level is made whatever was asked.
    // This stands after the check against `chain` and before the charge, which needs the real
    // number of levels.
    if (levels == 0 || (usage & D3DUSAGE_AUTOGENMIPMAP))
        levels = usage & D3DUSAGE_AUTOGENMIPMAP ? 1 : chain;
    uint64_t bytes = d3d9Succeeded(hr) ? ChainBytes(format, width, height, 1, levels) : 0;
    if (d3d9Succeeded(hr) && !m_system->ChargeMemory(bytes, pool == D3DPOOL_DEFAULT))
        hr = D3DERR_OUTOFVIDEOMEMORY;
    if (d3d9Succeeded(hr))
        *texture = new nullTEXTURE(m_system, width, height, levels, usage, format, pool, bytes);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                           D3DPOOL pool, d3d9CUBE_TEXTURE** texture)
{
    HRESULT hr = Begin(d3d9OP_CreateCubeTexture, edge, levels, usage, format, pool);
    const D3DCAPS9& caps = m_system->Adapter(m_adapter)->caps;
    uint32_t chain = edge ? d3d9FullMipChain(edge, edge) : 0;
    bool targetUsage = usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    if (d3d9Succeeded(hr) &&
        (!texture || !edge || edge > caps.MaxTextureWidth || levels > chain ||
         (targetUsage && pool != D3DPOOL_DEFAULT) || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
         (pool != D3DPOOL_SCRATCH && !m_system->FormatAllowed(m_adapter, usage, D3DRTYPE_CUBETEXTURE, format))))
        hr = D3DERR_INVALIDCALL;
    if (levels == 0 || (usage & D3DUSAGE_AUTOGENMIPMAP))
        levels = usage & D3DUSAGE_AUTOGENMIPMAP ? 1 : chain;
    // One face's chain times the six faces the constructor makes.
    uint64_t bytes = d3d9Succeeded(hr) ? ChainBytes(format, edge, edge, 1, levels) * 6 : 0;
    if (d3d9Succeeded(hr) && !m_system->ChargeMemory(bytes, pool == D3DPOOL_DEFAULT))
        hr = D3DERR_OUTOFVIDEOMEMORY;
    if (d3d9Succeeded(hr))
        *texture = new nullCUBE_TEXTURE(m_system, edge, levels, usage, format, pool, bytes);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                             uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                             d3d9VOLUME_TEXTURE** texture)
{
    // The pool is not in the log entry, since the other arguments fill its six places.
    HRESULT hr = Begin(d3d9OP_CreateVolumeTexture, width, height, depth, levels, usage, format);
    const D3DCAPS9& caps = m_system->Adapter(m_adapter)->caps;
    uint32_t chain = width && height && depth ? d3d9FullMipChain(width, height, depth) : 0;
    // One limit holds for all three sides, and a volume can be neither a render target nor a depth
    // surface.
    if (d3d9Succeeded(hr) &&
        (!texture || !width || !height || !depth || width > caps.MaxVolumeExtent || height > caps.MaxVolumeExtent ||
         depth > caps.MaxVolumeExtent || levels > chain || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
         (pool != D3DPOOL_SCRATCH && !m_system->FormatAllowed(m_adapter, usage, D3DRTYPE_VOLUMETEXTURE, format))))
        hr = D3DERR_INVALIDCALL;
    if (levels == 0)
        levels = chain;
    uint64_t bytes = d3d9Succeeded(hr) ? ChainBytes(format, width, height, depth, levels) : 0;
    if (d3d9Succeeded(hr) && !m_system->ChargeMemory(bytes, pool == D3DPOOL_DEFAULT))
        hr = D3DERR_OUTOFVIDEOMEMORY;
    if (d3d9Succeeded(hr))
        *texture = new nullVOLUME_TEXTURE(m_system, width, height, depth, levels, usage, format, pool, bytes);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                            d3d9VERTEX_BUFFER** buffer)
{
    HRESULT hr = Begin(d3d9OP_CreateVertexBuffer, length, usage, fvf, pool);
    if (d3d9Succeeded(hr) && (!buffer || !length || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
                              (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr) && !m_system->ChargeMemory(length, pool == D3DPOOL_DEFAULT))
        hr = D3DERR_OUTOFVIDEOMEMORY;
    if (d3d9Succeeded(hr))
        *buffer = new nullVERTEX_BUFFER(m_system, length, usage, fvf, pool);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                           d3d9INDEX_BUFFER** buffer)
{
    HRESULT hr = Begin(d3d9OP_CreateIndexBuffer, length, usage, format, pool);
    // Only the 16-bit and 32-bit index formats pass; IndexCount relies on that when it takes
    // anything but D3DFMT_INDEX32 as two bytes.
    if (d3d9Succeeded(hr) && (!buffer || !length || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
                              ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
                              (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr) && !m_system->ChargeMemory(length, pool == D3DPOOL_DEFAULT))
        hr = D3DERR_OUTOFVIDEOMEMORY;
    if (d3d9Succeeded(hr))
        *buffer = new nullINDEX_BUFFER(m_system, length, usage, format, pool);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetStreamSource(uint32_t stream, d3d9VERTEX_BUFFER* buffer, uint32_t offset, uint32_t stride)
{
    HRESULT hr = Begin(d3d9OP_SetStreamSource, stream, Id(buffer), offset, stride);
    if (d3d9Succeeded(hr) && stream >= d3d9STREAM_COUNT)
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr)) {
        // Offset and stride are stored unchecked, also with a null buffer. The frequency stays as
        // it was: it belongs to the stream and is changed only by SetStreamSourceFreq, a Reset
        // aside.
        d3d9Rebind(m_streams[stream], buffer);
        m_streamInfo[stream].buffer = Id(buffer);
        m_streamInfo[stream].offset = offset;
        m_streamInfo[stream].stride = stride;
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetStreamSourceFreq(uint32_t stream, uint32_t setting)
{
    HRESULT hr = Begin(d3d9OP_SetStreamSourceFreq, stream, setting);
    // The two top bits mark indexed or instance data, not both at once, and the low 30 bits hold
    // the count or step, which must not be 0. Stream 0 cannot carry instance data. A setting of 1
    // is the plain case.
    uint32_t kinds = setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
    if (d3d9Succeeded(hr) &&
        (stream >= d3d9STREAM_COUNT || kinds == (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA) ||
         (stream == 0 && (setting & D3DSTREAMSOURCE_INSTANCEDATA)) || (setting & 0x3FFFFFFF) == 0))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        m_streamInfo[stream].frequency = setting;
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetIndices(d3d9INDEX_BUFFER* buffer)
{
    HRESULT hr = Begin(d3d9OP_SetIndices, Id(buffer));
    if (d3d9Succeeded(hr))
        d3d9Rebind(m_indices, buffer);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, d3d9VERTEX_DECLARATION** decl)
{
    HRESULT hr = Begin(d3d9OP_CreateVertexDeclaration);
    std::vector<D3DVERTEXELEMENT9> list;
    if (d3d9Succeeded(hr) && (!elements || !decl))
        hr = D3DERR_INVALIDCALL;
    // Copies the elements up to and including the closing one. The limit counts the closing
    // element too, so a list without one fails at d3d9MAX_DECL_ELEMENTS and is not read further.
    for (uint32_t i = 0; d3d9Succeeded(hr); ++i) {
        if (i >= d3d9MAX_DECL_ELEMENTS) {
            hr = D3DERR_INVALIDCALL;
            break;
        }
        list.push_back(elements[i]);
        // The end is recognised before the other fields are checked: D3DDECL_END has the type
        // D3DDECLTYPE_UNUSED, which the test below would refuse.
        if (elements[i].Stream == 0xFF)
            break;
        if (elements[i].Stream >= d3d9STREAM_COUNT || elements[i].Type >= D3DDECLTYPE_UNUSED ||
            elements[i].Usage > D3DDECLUSAGE_SAMPLE)
            hr = D3DERR_INVALIDCALL;
    }
    if (d3d9Succeeded(hr))
        *decl = new nullVERTEX_DECLARATION(m_system, std::move(list));
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetVertexDeclaration(d3d9VERTEX_DECLARATION* decl)
{
    HRESULT hr = Begin(d3d9OP_SetVertexDeclaration, Id(decl));
    if (d3d9Succeeded(hr))
        d3d9Rebind(m_decl, decl);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateVertexShader(const void* blob, size_t size, d3d9VERTEX_SHADER** shader)
{
    HRESULT hr = Begin(d3d9OP_CreateVertexShader, int64_t(size));
    d3d9SHADER_BLOB_INFO info;
    // Tested from left to right: the blob is not read for a null `shader`, and info.kind is looked
    // at only once reading succeeded. A pixel shader's blob is refused.
    if (d3d9Succeeded(hr) && (!shader || !d3d9ReadShaderBlob(blob, size, info) || info.kind != d3d9SHADER_VERTEX))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        *shader = new nullVERTEX_SHADER(m_system, info);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreatePixelShader(const void* blob, size_t size, d3d9PIXEL_SHADER** shader)
{
    HRESULT hr = Begin(d3d9OP_CreatePixelShader, int64_t(size));
    d3d9SHADER_BLOB_INFO info;
    if (d3d9Succeeded(hr) && (!shader || !d3d9ReadShaderBlob(blob, size, info) || info.kind != d3d9SHADER_PIXEL))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        *shader = new nullPIXEL_SHADER(m_system, info);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetVertexShader(d3d9VERTEX_SHADER* shader)
{
    HRESULT hr = Begin(d3d9OP_SetVertexShader, Id(shader));
    if (d3d9Succeeded(hr))
        d3d9Rebind(m_vs, shader);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetPixelShader(d3d9PIXEL_SHADER* shader)
{
    HRESULT hr = Begin(d3d9OP_SetPixelShader, Id(shader));
    if (d3d9Succeeded(hr))
        d3d9Rebind(m_ps, shader);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    HRESULT hr = Begin(d3d9OP_SetVertexShaderConstantF, start, count);
    // There are 256 registers of four floats, 16 bytes each. The subtraction avoids a wrap in
    // start + count: start 250 has room for 6 registers and not for 7, and start 256 only for 0.
    if (d3d9Succeeded(hr) && (!data || start > 256 || count > 256 - start))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr) && count)
        std::memcpy(m_vsConstants[start], data, size_t(count) * 16);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    HRESULT hr = Begin(d3d9OP_SetPixelShaderConstantF, start, count);
    if (d3d9Succeeded(hr) && (!data || start > 256 || count > 256 - start))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr) && count)
        std::memcpy(m_psConstants[start], data, size_t(count) * 16);
    return End(hr);
}

// A draw needs an open scene and a declaration. Missing shaders or vertex buffers do not stop it.
bool d3d9NULL_DEVICE::CanDraw() const { return m_inScene && m_decl != nullptr; }

// Stands in the place of drawing: it counts the draw and, with snapshots on, copies the state the
// draw would use. Objects are noted by id, so a snapshot does not keep them alive and can still be
// read once they are gone.
void d3d9NULL_DEVICE::Snapshot(d3d9OP op, int64_t a0, int64_t a1, int64_t a2, int64_t a3, int64_t a4, int64_t a5)
{
    ++m_draws;
    ++m_work;
    if (!m_system->IsSnapshotting())
        return;
    d3d9DRAW_SNAPSHOT shot;
    shot.op = op;
    int64_t args[6] = {a0, a1, a2, a3, a4, a5};
    std::copy(args, args + 6, shot.args);
    // The newest log entry at this moment; 0 can also mean that the log is empty.
    shot.logIndex = m_system->Log().empty() ? 0 : m_system->Log().size() - 1;
    shot.vertexShader = Id(m_vs);
    shot.pixelShader = Id(m_ps);
    // The define list is copied, so it outlives the shader. The cast relies on shaders being made
    // by this device.
    if (m_vs)
        shot.vsDefines = static_cast<nullVERTEX_SHADER*>(m_vs)->Defines();
    if (m_ps)
        shot.psDefines = static_cast<nullPIXEL_SHADER*>(m_ps)->Defines();
    std::memcpy(shot.renderStates, m_renderStates, sizeof m_renderStates);
    std::memcpy(shot.samplerStates, m_samplerStates, sizeof m_samplerStates);
    for (uint32_t i = 0; i < d3d9SAMPLER_SLOT_COUNT; ++i)
        shot.textures[i] = Id(m_textures[i]);
    std::copy(std::begin(m_streamInfo), std::end(m_streamInfo), shot.streams);
    shot.indexBuffer = Id(m_indices);
    shot.declaration = Id(m_decl);
    for (uint32_t i = 0; i < 4; ++i)
        shot.renderTargets[i] = Id(m_renderTargets[i]);
    shot.depthSurface = Id(m_depth);
    shot.viewport = m_viewport;
    shot.scissor = m_scissor;
    std::memcpy(shot.vsConstants, m_vsConstants, sizeof m_vsConstants);
    std::memcpy(shot.psConstants, m_psConstants, sizeof m_psConstants);
    m_system->AddSnapshot(std::move(shot));
}

HRESULT d3d9NULL_DEVICE::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount)
{
    HRESULT hr = Begin(d3d9OP_DrawPrimitive, type, startVertex, primitiveCount);
    if (d3d9Succeeded(hr) && (!CanDraw() || d3d9PrimitiveVertices(type, primitiveCount) == 0))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        Snapshot(d3d9OP_DrawPrimitive, type, startVertex, primitiveCount, 0, 0, 0);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                                              uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    HRESULT hr =
        Begin(d3d9OP_DrawIndexedPrimitive, type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
    // The indices the draw reads, in 64 bits so that the sum below cannot wrap. Two triangles of a
    // list read 6: starting at 30 they fit a buffer of 36, starting at 31 they do not. baseVertex,
    // minIndex and vertexCount are recorded unchecked.
    uint64_t indices = d3d9PrimitiveVertices(type, primitiveCount);
    if (d3d9Succeeded(hr) && (!CanDraw() || !m_indices || indices == 0 ||
                              uint64_t(startIndex) + indices > static_cast<nullINDEX_BUFFER*>(m_indices)->IndexCount()))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr))
        Snapshot(d3d9OP_DrawIndexedPrimitive, type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                         uint32_t stride)
{
    HRESULT hr = Begin(d3d9OP_DrawPrimitiveUP, type, primitiveCount, vertices != nullptr, stride);
    if (d3d9Succeeded(hr) && (!CanDraw() || !vertices || !stride || d3d9PrimitiveVertices(type, primitiveCount) == 0))
        hr = D3DERR_INVALIDCALL;
    if (d3d9Succeeded(hr)) {
        // A draw from the caller's memory takes over stream 0. Its buffer is unbound, and the
        // snapshot sees no buffer, the given stride and the stream's own frequency.
        d3d9Rebind(m_streams[0], static_cast<d3d9VERTEX_BUFFER*>(nullptr));
        m_streamInfo[0] = {0, 0, stride, m_streamInfo[0].frequency};
        // The 1 stands where the log entry has vertices != nullptr, so both carry the same
        // arguments.
        Snapshot(d3d9OP_DrawPrimitiveUP, type, primitiveCount, 1, stride, 0, 0);
        // The stride was set for the snapshot only. Stream 0 is left empty and must be set again
        // before a draw that reads a buffer from it.
        m_streamInfo[0].stride = 0;
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::CreateQuery(D3DQUERYTYPE type, d3d9QUERY** query)
{
    HRESULT hr = Begin(d3d9OP_CreateQuery, type, query != nullptr);
    bool known = type == D3DQUERYTYPE_EVENT || type == D3DQUERYTYPE_OCCLUSION || type == D3DQUERYTYPE_TIMESTAMP ||
                 type == D3DQUERYTYPE_TIMESTAMPDISJOINT || type == D3DQUERYTYPE_TIMESTAMPFREQ;
    if (d3d9Succeeded(hr) && !known)
        hr = D3DERR_NOTAVAILABLE;
    // A null query asks only whether the type is supported.
    if (d3d9Succeeded(hr) && query) {
        // The limit counts live queries, so releasing one makes room. Support is tested earlier,
        // so an unknown type is not available even when the limit is reached.
        if (m_system->LiveQueries() >= m_system->QueryLimit())
            hr = E_OUTOFMEMORY;
        else
            *query = new nullQUERY(m_system, this, type);
    }
    return End(hr);
}

HRESULT d3d9NULL_DEVICE::EvictManagedResources()
{
    // Nothing is evicted: managed resources are ordinary memory here, and the call leaves only its
    // log entry.
    HRESULT hr = Begin(d3d9OP_EvictManagedResources);
    return End(hr);
}
