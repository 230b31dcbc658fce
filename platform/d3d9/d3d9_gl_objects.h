// The objects of the OpenGL device (d3d9_gl_device.h): textures and their
// surfaces, render targets and depth surfaces, vertex and index buffers,
// declarations, shaders and queries, each over its OpenGL object.
//
// Storage: a texture, render target or depth surface is one OpenGL texture
// (a store); its levels keep the bytes the caller locks. A lock hands out
// those bytes (read back from OpenGL first when the device drew into the
// level since); the rows an unlock may have written go to OpenGL when the
// device next uses the store (SendPending: draws, copies, read-backs), so
// that many locks of one texture between draws cost one upload.
// System-memory and scratch resources have bytes only. Buffers keep
// their bytes beside the OpenGL buffer and send the locked range at unlock
// (a discard lock orphans the OpenGL storage first), but a dynamic
// write-only buffer on the device (the frame's vertex and index rings): its
// lock maps the range of OpenGL's storage itself (a discard lock orphaning
// it, a no-overwrite lock not waiting for the draws queued), so what the
// caller writes is copied once.
//
// Every object holds a reference to its system, whose context its OpenGL
// calls need (d3d9GL_SYSTEM::Context); an object released where the
// context is not current leaves its OpenGL names to the system, which
// deletes them the next time the context is current.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_gl_formats.h"

class d3d9GL_SYSTEM;
class d3d9GL_DEVICE;

// Zeroed bytes from calloc: large levels cost nothing until written.
class d3d9GL_BYTES {
public:
    // False when the memory cannot be had.
    bool Allocate(size_t size);
    uint8_t* Data() const { return m_data.get(); }
    size_t Size() const { return m_size; }
    bool Empty() const { return !m_data; }

private:
    struct FREE {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t, FREE> m_data;
    size_t m_size = 0;
};

// One level of one face (or one volume level, slice after slice).
struct d3d9GL_LEVEL {
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t pitch = 0, rows = 0;
    d3d9GL_BYTES bytes;
    // The bytes hold what OpenGL holds (or there is no OpenGL storage).
    bool bytesCurrent = true;
    bool locked = false;
    uint32_t lockFlags = 0;
    uint32_t lockTop = 0, lockBottom = 0;   // rows of texels locked
    // Rows written through locks that OpenGL does not have yet.
    uint32_t pendingTop = UINT32_MAX, pendingBottom = 0;
};

// The storage of a texture or of a surface of its own.
class d3d9GL_STORE {
public:
    // `glTarget` 0: bytes only (system memory, scratch).
    d3d9GL_STORE(d3d9GL_SYSTEM* system, uint32_t glTarget, D3DFORMAT format, uint32_t usage, D3DPOOL pool,
                 uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t faces);
    ~d3d9GL_STORE();
    d3d9GL_STORE(const d3d9GL_STORE&) = delete;
    d3d9GL_STORE& operator=(const d3d9GL_STORE&) = delete;

    // The OpenGL texture (0: bytes only, or a format without storage). A
    // target's or depth surface's storage is made the first time it is
    // asked for (the context must be current then): what the device never
    // draws into, samples or reads costs no memory, and OpenGL's storage
    // would start as zeros either way.
    uint32_t Name() const
    {
        if (m_deferred)
            MakeStorage();
        return m_name;
    }
    // The texture a draw samples: a texture of its own over the same memory
    // when the store is a sampled target made so (SampleThroughAlias), so
    // that llvmpipe, which knows the texels by the texture drawn into, does
    // not wait for its queued drawing to end; Name() otherwise. Everything
    // else (framebuffers, copies, read-backs, uploads) goes through Name(),
    // which keeps the rasteriser's own ordering of those.
    uint32_t SampleName() const
    {
        const uint32_t name = Name();
        return m_alias ? m_alias : name;
    }
    // A texture's target or depth store whose storage is not made yet gets
    // the sampling texture beside it where the system makes them
    // (d3d9GL_SYSTEM::AliasesTargets).
    void SampleThroughAlias();
    // Before OpenGL writes the texels from the calling thread (an upload, a
    // copy): a queued draw may still read them through the sampling texture,
    // which the rasteriser does not wait for; it waits here.
    void BeforeWrite() const;

    // Whether there is or will be an OpenGL texture, asked without a call to
    // OpenGL (what checks use before the context is had).
    bool HasStorage() const { return m_name != 0 || m_deferred; }
    uint32_t Target() const { return m_target; }
    D3DFORMAT Format() const { return m_format; }
    const d3d9GL_FORMAT* GlFormat() const { return m_glFormat; }
    uint32_t Usage() const { return m_usage; }
    D3DPOOL Pool() const { return m_pool; }
    uint32_t LevelCount() const { return m_levelCount; }
    d3d9GL_LEVEL& Level(uint32_t face, uint32_t level) { return m_levels[size_t(face) * m_levelCount + level]; }
    bool Lockable() const;
    D3DSURFACE_DESC Desc(uint32_t level) const;

    HRESULT Lock(uint32_t face, uint32_t level, const RECT* rect, const D3DBOX* box, uint32_t flags,
                 D3DLOCKED_RECT* locked, D3DLOCKED_BOX* lockedBox);
    HRESULT Unlock(uint32_t face, uint32_t level);
    // Sets every texel of the level to the colour (d3d9SolidUnit).
    HRESULT Fill(uint32_t face, uint32_t level, uint32_t argb);
    // The device wrote the level: a later lock reads it back.
    void Drawn(uint32_t face, uint32_t level) { Level(face, level).bytesCurrent = !HasStorage(); }
    // Whether the last draw into the store had sRGB writes on (what a clear
    // of all of it takes, to share the framebuffer of the draws after it).
    bool DrawnSrgb() const { return m_drawnSrgb; }
    void SetDrawnSrgb(bool on) { m_drawnSrgb = on; }
    // The level's bytes as OpenGL holds them (read back when stale); false
    // when the bytes cannot be allocated.
    bool FetchBytes(uint32_t face, uint32_t level);
    // Sends what locks wrote since the last time (before the device uses
    // the store); the context must be current.
    void SendPending()
    {
        if (m_hasPending)
            SendAllPending();
    }
    // A draw is about to sample the store's texture.
    void MarkSampled() { m_sampled = true; }
    // The base level sampled (SetLOD), applied when it changed.
    void ApplyBaseLevel(uint32_t lod);
    uint32_t BaseLevel() const { return m_baseLevel; }

private:
    void MakeStorage() const;
    // The two textures over one memory; false (nothing made) when the
    // memory or either texture cannot be had.
    bool MakeAliasedStorage() const;
    // Sends rows [top, bottom) of the level's bytes to OpenGL.
    void SendRows(uint32_t face, uint32_t level, uint32_t top, uint32_t bottom);
    // Before rows [top, bottom) of a level are sent: where the system
    // renames uploads and they are the whole of a sampled texture of one
    // level, a new texture of the same storage takes the store's name's
    // place (the old one goes once the queued draws are done with it), so
    // that the upload does not wait for the draws that sampled the old.
    void RenameForUpload(uint32_t top, uint32_t bottom);
    void SendAllPending();
    void MarkPending(d3d9GL_LEVEL& level, uint32_t top, uint32_t bottom);

    d3d9GL_SYSTEM* m_system;
    mutable uint32_t m_name = 0;
    // The sampling texture and the memory object under both (0: none).
    mutable uint32_t m_alias = 0, m_memory = 0;
    mutable bool m_deferred = false;
    bool m_aliasWanted = false;
    uint32_t m_storageLevels = 0;
    uint32_t m_target;
    D3DFORMAT m_format;
    const d3d9GL_FORMAT* m_glFormat;
    uint32_t m_usage;
    D3DPOOL m_pool;
    uint32_t m_levelCount;
    uint32_t m_faces;
    uint32_t m_baseLevel = 0;
    bool m_hasPending = false;
    bool m_drawnSrgb = false;
    // A draw sampled the texture named m_name (MarkSampled).
    bool m_sampled = false;
    std::vector<d3d9GL_LEVEL> m_levels;
};

// A surface: one level (and face) of a store, its own or its texture's.
class d3d9GL_SURFACE : public d3d9SURFACE {
public:
    // A surface of its own store (render target, depth surface, plain
    // surface, back buffer); `counted`: among the default pool's objects.
    d3d9GL_SURFACE(d3d9GL_SYSTEM* system, std::unique_ptr<d3d9GL_STORE> store, bool lockable, bool counted);
    // A level of a texture, which it keeps alive.
    d3d9GL_SURFACE(d3d9GL_SYSTEM* system, d3d9GL_STORE* store, uint32_t face, uint32_t level, d3d9OBJECT* parent);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    HRESULT FillColour(uint32_t argb) override;

    d3d9GL_STORE& Store() const { return *m_store; }
    uint32_t Face() const { return m_face; }
    uint32_t LevelIndex() const { return m_level; }
    d3d9GL_LEVEL& Level() const { return m_store->Level(m_face, m_level); }
    D3DSURFACE_DESC Desc() const { return m_store->Desc(m_level); }
    void Drawn() const { m_store->Drawn(m_face, m_level); }

protected:
    void OnFinalRelease() override;

private:
    d3d9GL_SYSTEM* m_system;
    std::unique_ptr<d3d9GL_STORE> m_own;
    d3d9GL_STORE* m_store;
    uint32_t m_face = 0, m_level = 0;
    d3d9OBJECT* m_parent = nullptr;
    bool m_lockable = true;
    bool m_counted = false;
};

inline d3d9GL_SURFACE* d3d9GlSurfaceOf(d3d9SURFACE* surface) { return static_cast<d3d9GL_SURFACE*>(surface); }

// What the device reads of every texture kind.
class d3d9GL_TEXTURE_BASE {
public:
    virtual d3d9GL_STORE& Store() = 0;
    virtual uint32_t Lod() const = 0;

protected:
    ~d3d9GL_TEXTURE_BASE() = default;
};
d3d9GL_TEXTURE_BASE* d3d9GlTextureOf(d3d9BASE_TEXTURE* texture);

// A vertex or index buffer.
class d3d9GL_BUFFER {
public:
    d3d9GL_BUFFER(d3d9GL_SYSTEM* system, uint32_t length, uint32_t usage, D3DPOOL pool);
    ~d3d9GL_BUFFER();
    d3d9GL_BUFFER(const d3d9GL_BUFFER&) = delete;
    d3d9GL_BUFFER& operator=(const d3d9GL_BUFFER&) = delete;
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HRESULT Unlock();
    uint32_t Name() const { return m_name; }
    uint32_t Size() const { return m_size; }
    uint32_t Usage() const { return m_usage; }
    D3DPOOL Pool() const { return m_pool; }
    // The contents OpenGL's storage holds (null for a buffer written in
    // place or while locked).
    const uint8_t* Bytes() const { return m_inPlace || m_locked ? nullptr : m_bytes.data(); }

private:
    d3d9GL_SYSTEM* m_system;
    uint32_t m_name = 0;
    uint32_t m_size;
    std::vector<uint8_t> m_bytes;   // the contents, but of a buffer written in place
    uint32_t m_usage;
    D3DPOOL m_pool;
    // A dynamic write-only buffer on the device: its locks map OpenGL's
    // storage (one copy of what is written, not two).
    bool m_inPlace;
    bool m_locked = false;
    uint32_t m_lockOffset = 0, m_lockSize = 0, m_lockFlags = 0;
};
d3d9GL_BUFFER* d3d9GlVertexBufferOf(d3d9VERTEX_BUFFER* buffer);
// `format` gets D3DFMT_INDEX16 or D3DFMT_INDEX32.
d3d9GL_BUFFER* d3d9GlIndexBufferOf(d3d9INDEX_BUFFER* buffer, D3DFORMAT* format);

// A compiled shader stage: the OpenGL shader, or 0 when it did not compile;
// a pixel stage's GLSL ahead of main, from which its alpha-tested variants
// are compiled (d3d9_gl_shader.h).
struct d3d9GL_SHADER_CODE {
    uint32_t name = 0;
    uint8_t kind = 0;
    std::string entry;
    std::vector<std::string> defines;
    std::string text;
};
const d3d9GL_SHADER_CODE* d3d9GlShaderOf(d3d9VERTEX_SHADER* shader);
const d3d9GL_SHADER_CODE* d3d9GlShaderOf(d3d9PIXEL_SHADER* shader);

// The elements of a declaration.
const std::vector<D3DVERTEXELEMENT9>& d3d9GlDeclarationOf(d3d9VERTEX_DECLARATION* declaration);

// Factories of the device's objects (each takes a reference to the system).
d3d9TEXTURE* d3d9GlMakeTexture(d3d9GL_SYSTEM* system, std::unique_ptr<d3d9GL_STORE> store);
d3d9CUBE_TEXTURE* d3d9GlMakeCubeTexture(d3d9GL_SYSTEM* system, std::unique_ptr<d3d9GL_STORE> store);
d3d9VOLUME_TEXTURE* d3d9GlMakeVolumeTexture(d3d9GL_SYSTEM* system, std::unique_ptr<d3d9GL_STORE> store);
d3d9VERTEX_BUFFER* d3d9GlMakeVertexBuffer(d3d9GL_SYSTEM* system, uint32_t length, uint32_t usage, uint32_t fvf,
                                          D3DPOOL pool);
d3d9INDEX_BUFFER* d3d9GlMakeIndexBuffer(d3d9GL_SYSTEM* system, uint32_t length, uint32_t usage, D3DFORMAT format,
                                        D3DPOOL pool);
d3d9VERTEX_DECLARATION* d3d9GlMakeDeclaration(d3d9GL_SYSTEM* system, std::vector<D3DVERTEXELEMENT9> elements);
d3d9VERTEX_SHADER* d3d9GlMakeVertexShader(d3d9GL_SYSTEM* system, d3d9GL_SHADER_CODE code);
d3d9PIXEL_SHADER* d3d9GlMakePixelShader(d3d9GL_SYSTEM* system, d3d9GL_SHADER_CODE code);
d3d9QUERY* d3d9GlMakeQuery(d3d9GL_SYSTEM* system, D3DQUERYTYPE type);
