#include "platform/d3d9/d3d9_gl_system.h"

#include <epoxy/gl.h>

#include <cstdio>

#include "platform/d3d9/d3d9_gl_device.h"
#include "platform/d3d9/d3d9_gl_formats.h"
#include "platform/d3d9/d3d9_gl_objects.h"
#include "platform/d3d9/d3d9_gl_shader.h"

namespace {

// Mesa's software rasterisers name themselves in GL_RENDERER.
bool IsSoftwareRenderer(const std::string& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer.find(name) != std::string::npos)
            return true;
    return false;
}

// The null device's default adapter, named for this backend, with the
// formats the context makes; a software rasteriser rates as the lowest
// graphics score, so that the first start's quality detection picks the
// settings of the weakest adapters for it (a GPU has no rating: its
// description decides).
d3d9NULL_ADAPTER GlAdapter(const std::string& renderer)
{
    d3d9NULL_ADAPTER adapter = d3d9DefaultNullAdapter();
    adapter.graphicsScore = IsSoftwareRenderer(renderer) ? 1.0f : 0.0f;
    D3DADAPTER_IDENTIFIER9& id = adapter.identifier;
    std::snprintf(id.Driver, sizeof id.Driver, "%s", "tvx_gl_device");
    std::snprintf(id.Description, sizeof id.Description, "%s", "Torvexion OpenGL device (NV class, shader model 3.0)");
    const uint32_t plain = 1u << D3DRTYPE_TEXTURE | 1u << D3DRTYPE_CUBETEXTURE | 1u << D3DRTYPE_VOLUMETEXTURE;
    const uint32_t targets = 1u << D3DRTYPE_TEXTURE | 1u << D3DRTYPE_CUBETEXTURE | 1u << D3DRTYPE_SURFACE;
    const uint32_t depths = 1u << D3DRTYPE_TEXTURE | 1u << D3DRTYPE_SURFACE;
    adapter.formats.clear();
    adapter.depthFormats.clear();
    uint32_t count = 0;
    const d3d9GL_FORMAT* formats = d3d9GlFormats(count);
    for (uint32_t i = 0; i < count; ++i) {
        const d3d9GL_FORMAT& format = formats[i];
        const uint32_t usages = d3d9GlFormatCaps(format);
        if (usages == 0)
            continue;
        uint32_t types = plain;
        if (format.kind == d3d9GL_DEPTH || format.kind == d3d9GL_DEPTH_STENCIL)
            types = depths;
        else if (format.kind == d3d9GL_NO_STORAGE)
            types = targets;
        else if (usages & D3DUSAGE_RENDERTARGET)
            types |= targets;
        adapter.formats.push_back({format.format, usages, types});
        if (usages & D3DUSAGE_DEPTHSTENCIL)
            adapter.depthFormats.push_back(format.format);
    }
    return adapter;
}

}   // namespace

d3d9GL_SYSTEM::d3d9GL_SYSTEM(std::unique_ptr<d3d9GL_CONTEXT> context, d3d9NULL_ADAPTER adapter)
    : d3d9NULL_SYSTEM({std::move(adapter)}), m_context(std::move(context))
{
    SetRecording(false, false);
    m_name = "OpenGL 4.5 (" + m_context->Renderer() + ")";
}

d3d9GL_SYSTEM* d3d9GL_SYSTEM::Create(std::string& error)
{
    std::unique_ptr<d3d9GL_CONTEXT> context = d3d9GL_CONTEXT::Create(error);
    if (!context)
        return nullptr;
    d3d9NULL_ADAPTER adapter = GlAdapter(context->Renderer());
    return new d3d9GL_SYSTEM(std::move(context), std::move(adapter));
}

d3d9SYSTEM* d3d9CreateGlSystem(std::string& error) { return d3d9GL_SYSTEM::Create(error); }

void d3d9GL_SYSTEM::OnFinalRelease()
{
    d3d9GL_CONTEXT::CALL_SCOPE scope(*m_context);
    if (!scope.ok)
        return;
    DeletePending();
    for (auto& entry : m_programs)
        if (entry.second)
            glDeleteProgram(entry.second);
    m_programs.clear();
}

HRESULT d3d9GL_SYSTEM::CreateDevice(uint32_t adapter, D3DDEVTYPE type, pltWINDOW* focusWindow, uint32_t behaviour,
                                    D3DPRESENT_PARAMETERS* params, d3d9DEVICE** device)
{
    if (!Adapter(adapter) || !params || !device)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if ((behaviour & D3DCREATE_PUREDEVICE) && !(Adapter(adapter)->caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
        return D3DERR_INVALIDCALL;
    pltWINDOW* window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    auto* made = new d3d9GL_DEVICE(this, window);
    const HRESULT hr = made->Init(*params);
    if (d3d9Failed(hr)) {
        made->Release();
        return hr;
    }
    *device = made;
    return D3D_OK;
}

void d3d9GL_SYSTEM::Delete(d3d9GL_NAME kind, uintptr_t name)
{
    if (!name)
        return;
    if (!m_context->IsCurrentHere()) {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        m_pending.emplace_back(kind, name);
        m_hasPending.store(true, std::memory_order_relaxed);
        return;
    }
    const GLuint id = GLuint(name);
    switch (kind) {
    case d3d9GL_NAME_TEXTURE: glDeleteTextures(1, &id); break;
    case d3d9GL_NAME_BUFFER: glDeleteBuffers(1, &id); break;
    case d3d9GL_NAME_SHADER: glDeleteShader(id); break;
    case d3d9GL_NAME_QUERY: glDeleteQueries(1, &id); break;
    case d3d9GL_NAME_SYNC: glDeleteSync(reinterpret_cast<GLsync>(name)); break;
    case d3d9GL_NAME_PROGRAM: glDeleteProgram(id); break;
    }
}

void d3d9GL_SYSTEM::DeletePending()
{
    std::vector<std::pair<d3d9GL_NAME, uintptr_t>> pending;
    {
        std::lock_guard<std::mutex> hold(m_pendingLock);
        pending.swap(m_pending);
        m_hasPending.store(false, std::memory_order_relaxed);
    }
    for (const auto& entry : pending)
        Delete(entry.first, entry.second);
}

uint32_t d3d9GL_SYSTEM::Program(uint32_t vertexId, const d3d9GL_SHADER_CODE& vertex, uint32_t pixelId,
                                const d3d9GL_SHADER_CODE& pixel, uint32_t alphaVariant)
{
    const PROGRAM_KEY key = {vertexId, pixelId, alphaVariant};
    auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second;
    const uint32_t program = d3d9GlLinkProgram(vertex, pixel, alphaVariant);
    m_programs.emplace(key, program);
    return program;
}

void d3d9GL_SYSTEM::ShaderGone(uint32_t id)
{
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->first.vertexId == id || it->first.pixelId == id) {
            Delete(d3d9GL_NAME_PROGRAM, it->second);
            it = m_programs.erase(it);
        } else
            ++it;
    }
}
