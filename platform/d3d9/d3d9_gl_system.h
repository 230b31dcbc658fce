// The OpenGL backend's system object: the adapter the null device's default
// adapter describes (an NV-class adapter with shader model 3.0, so that
// adapter detection, the capability check and "_platforms.sd" take it
// unchanged), with the formats the OpenGL 4.5 context can really make
// (d3d9GlFormatCaps) in place of the null adapter's list, rated 1.0 by
// GetAdapterGraphicsScore on a software rasteriser (llvmpipe, softpipe),
// and the factory of OpenGL devices (d3d9_gl_device.h).
//
// The adapter queries are those of the null system over that adapter
// record (with logging off); the system owns the context, the program
// cache of the shader pairs drawn with, and the OpenGL names left by
// objects released where the context was not current.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9_gl_context.h"
#include "platform/d3d9/d3d9_null.h"

struct d3d9GL_SHADER_CODE;

// The kinds of OpenGL names the system deletes.
enum d3d9GL_NAME : uint8_t {
    d3d9GL_NAME_TEXTURE,
    d3d9GL_NAME_BUFFER,
    d3d9GL_NAME_SHADER,
    d3d9GL_NAME_QUERY,
    d3d9GL_NAME_SYNC,
    d3d9GL_NAME_PROGRAM,
};

class d3d9GL_SYSTEM : public d3d9NULL_SYSTEM {
public:
    // A system over a new OpenGL 4.5 core context; null with the reason in
    // `error` when the context cannot be had. The caller owns the reference.
    static d3d9GL_SYSTEM* Create(std::string& error);

    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, pltWINDOW* focusWindow, uint32_t behaviour,
                         D3DPRESENT_PARAMETERS* params, d3d9DEVICE** device) override;
    // "OpenGL 4.5 (RENDERER)".
    const char* GetBackendName() override { return m_name.c_str(); }

    d3d9GL_CONTEXT& Context() { return *m_context; }
    // Deletes the name now when the context is current here, else the next
    // time it is (DeletePending).
    void Delete(d3d9GL_NAME kind, uintptr_t name);
    // Deletes what was left; the context must be current.
    void DeletePending();
    bool HasPending() const { return m_hasPending.load(std::memory_order_relaxed); }

    // The linked program of a shader pair with the pixel stage's alpha
    // variant (d3d9GlAlphaVariant), linked the first time a draw asks for
    // it (0 when the pair does not link, reported that time). The context
    // must be current.
    uint32_t Program(uint32_t vertexId, const d3d9GL_SHADER_CODE& vertex, uint32_t pixelId,
                     const d3d9GL_SHADER_CODE& pixel, uint32_t alphaVariant);
    // A shader is gone: its programs go with it.
    void ShaderGone(uint32_t id);
    // The programs linked (or failed) and kept.
    size_t ProgramCount() const { return m_programs.size(); }

    // Counts of the default pool's live objects, which Reset requires gone.
    void DefaultPoolMade() { ObjectMade(true); }
    void DefaultPoolGone() { ObjectGone(0, 0, true); }

protected:
    void OnFinalRelease() override;

private:
    d3d9GL_SYSTEM(std::unique_ptr<d3d9GL_CONTEXT> context, d3d9NULL_ADAPTER adapter);

    std::unique_ptr<d3d9GL_CONTEXT> m_context;
    std::string m_name;
    std::mutex m_pendingLock;
    std::vector<std::pair<d3d9GL_NAME, uintptr_t>> m_pending;
    std::atomic<bool> m_hasPending{false};
    // Linked programs by (vertex shader id, pixel shader id, alpha
    // variant); 0 for one that did not link.
    struct PROGRAM_KEY {
        uint32_t vertexId, pixelId, alphaVariant;
        auto operator<=>(const PROGRAM_KEY&) const = default;
    };
    std::map<PROGRAM_KEY, uint32_t> m_programs;
};

// The OpenGL system when a 4.5 core context can be had; null with the
// reason in `error` otherwise.
d3d9SYSTEM* d3d9CreateGlSystem(std::string& error);
