/*
 * Owns the OpenGL context and what is shared through it: the adapter description, the compiled
 * shader stages, the programs linked from them and the deletion of OpenGL names. Creation runs
 * from the context to the adapter, then to the system, which makes the devices. Stages are shared
 * by source text and counted by users; Program joins two of them and caches the result until
 * ReleaseStage drops one. A name deleted where the context is not current waits in a locked list
 * for DeletePending. Generation counters, raised when textures, buffers or stages go, tell caches
 * of those names that they are stale.
 */
#include "platform/d3d9/d3d9_gl_system.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/d3d9/d3d9_gl_device.h"
#include "platform/d3d9/d3d9_gl_formats.h"
#include "platform/d3d9/d3d9_gl_objects.h"
#include "platform/d3d9/d3d9_gl_shader.h"

namespace {

// Mesa's software rasterisers name themselves in GL_RENDERER.
bool IsSoftwareRenderer(const std::string& renderer)
{
    // The names are searched anywhere in the string, because the renderer's string can carry more
    // text, such as a version, around them.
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
    // The default adapter's own lists are replaced, so only formats from this backend's table with
    // at least one usage are offered.
    adapter.formats.clear();
    adapter.depthFormats.clear();
    uint32_t count = 0;
    const d3d9GL_FORMAT* formats = d3d9GlFormats(count);
    for (uint32_t i = 0; i < count; ++i) {
        const d3d9GL_FORMAT& format = formats[i];
        const uint32_t usages = d3d9GlFormatCaps(format);
        if (usages == 0)
            continue;
        // The kind is tested before the usage, so a depth format never gets the cube or volume
        // type. A colour format that can be a target ends with all four: texture, cube, volume and
        // surface.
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
    // Reads the member, because the context parameter has already been moved from and is null
    // here.
    m_name = "OpenGL 4.5 (" + m_context->Renderer() + ")";
    // True only when the name starts with llvmpipe, which is narrower than IsSoftwareRenderer: the
    // other software rasterisers get neither behaviour.
    m_renameUploads = m_holdsBatches = m_context->Renderer().rfind("llvmpipe", 0) == 0;
}

d3d9GL_SYSTEM* d3d9GL_SYSTEM::Create(std::string& error)
{
    std::unique_ptr<d3d9GL_CONTEXT> context = d3d9GL_CONTEXT::Create(error);
    if (!context)
        return nullptr;
    // The adapter needs the renderer's name, so it is built before the context is moved into the
    // system.
    d3d9NULL_ADAPTER adapter = GlAdapter(context->Renderer());
    return new d3d9GL_SYSTEM(std::move(context), std::move(adapter));
}

d3d9SYSTEM* d3d9CreateGlSystem(std::string& error) { return d3d9GL_SYSTEM::Create(error); }

void d3d9GL_SYSTEM::OnFinalRelease()
{
    if (std::getenv("TVX_GL_COUNTS")) {
        const COUNTS& c = m_counts;
        std::fprintf(stderr,
                     "gl counts: %llu presents, %llu target changes, %llu clears, %llu draws (%llu "
                     "joined), %llu copies, "
                     "%llu uploads, %llu read-backs, %llu fence polls, %llu fence waits (%.1f ms bound), %llu query "
                     "polls, %llu query waits, %llu queries held\n",
                     (unsigned long long)c.presents, (unsigned long long)c.targetChanges, (unsigned long long)c.clears,
                     (unsigned long long)c.draws, (unsigned long long)c.joinedDraws, (unsigned long long)c.copies,
                     (unsigned long long)c.uploads, (unsigned long long)c.readbacks, (unsigned long long)c.fencePolls,
                     (unsigned long long)c.fenceWaits, double(c.fenceWaitNs) / 1.0e6, (unsigned long long)c.queryPolls,
                     (unsigned long long)c.queryWaits, (unsigned long long)c.queriesHeld);
    }
    // Deleting needs the context on this thread. If it cannot be entered, the names are left alone
    // and only the counts have been printed.
    d3d9GL_CONTEXT::CALL_SCOPE scope(*m_context);
    if (!scope.ok)
        return;
    DeletePending();
    for (auto& entry : m_programs)
        DeleteProgram(entry.second);
    m_programs.clear();
    for (auto& entry : m_stages) {
        // The map's key is the shader's own name, and the separable programs linked from it are
        // deleted before it. A variant that was never linked or failed holds 0, which Delete
        // ignores.
        for (uint32_t separable : entry.second.separable)
            Delete(d3d9GL_NAME_PROGRAM, separable);
        Delete(d3d9GL_NAME_SHADER, entry.first);
    }
    m_stages.clear();
    m_stageBySource.clear();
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
    // The window in the parameters takes precedence and the focus window fills in when there is
    // none.
    pltWINDOW* window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    auto* made = new d3d9GL_DEVICE(this, window);
    const HRESULT hr = made->Init(*params);
    if (d3d9Failed(hr)) {
        // A device whose Init fails is given up through its reference count, and the caller's
        // pointer stays unwritten.
        made->Release();
        return hr;
    }
    *device = made;
    return D3D_OK;
}

// The name is a uintptr_t because a sync object is a pointer, which the 32-bit id below could not
// hold. A name of 0 is ignored, so callers need not test for it.
void d3d9GL_SYSTEM::Delete(d3d9GL_NAME kind, uintptr_t name)
{
    if (!name)
        return;
    if (!m_context->IsCurrentHere()) {
        // Other threads may add names at the same time, so the list is changed only under the
        // lock.
        std::lock_guard<std::mutex> hold(m_pendingLock);
        m_pending.emplace_back(kind, name);
        m_hasPending.store(true, std::memory_order_relaxed);
        return;
    }
    // A held draw may still read the object.
    m_context->RunHeldWork();
    const GLuint id = GLuint(name);
    switch (kind) {
    case d3d9GL_NAME_TEXTURE:
    case d3d9GL_NAME_SAMPLED_TEXTURE:
        glDeleteTextures(1, &id);
        // Makes ApplySamplers bind its units again. Only the first texture kind also raises the
        // attached generation, which makes ApplyTargets send its attachments anew.
        ++m_textureGeneration;
        if (kind == d3d9GL_NAME_TEXTURE)
            ++m_attachedGeneration;
        break;
    case d3d9GL_NAME_BUFFER:
        glDeleteBuffers(1, &id);
        // Makes ApplyVertexFormat drop its cached bindings, since the deleted name may come back
        // for another buffer.
        ++m_bufferGeneration;
        break;
    case d3d9GL_NAME_SHADER: glDeleteShader(id); break;
    case d3d9GL_NAME_QUERY: glDeleteQueries(1, &id); break;
    case d3d9GL_NAME_SYNC: glDeleteSync(reinterpret_cast<GLsync>(name)); break;
    case d3d9GL_NAME_PROGRAM: glDeleteProgram(id); break;
    case d3d9GL_NAME_PIPELINE: glDeleteProgramPipelines(1, &id); break;
    case d3d9GL_NAME_MEMORY:
        // The rasteriser knows the texels by their textures, not by the
        // memory: drawing still queued over them must end before they go.
        glFinish();
        glDeleteMemoryObjectsEXT(1, &id);
        break;
    }
}

void d3d9GL_SYSTEM::DeletePending()
{
    std::vector<std::pair<d3d9GL_NAME, uintptr_t>> pending;
    {
        // The list is swapped out and the lock let go before the deleting, because Delete takes
        // the same lock when the context is not current here and would block on itself. In that
        // case the names simply go back to the list.
        std::lock_guard<std::mutex> hold(m_pendingLock);
        pending.swap(m_pending);
        m_hasPending.store(false, std::memory_order_relaxed);
    }
    for (const auto& entry : pending)
        Delete(entry.first, entry.second);
}

bool d3d9GL_SYSTEM::AcquireStage(const d3d9SHADER_BLOB_INFO& info, d3d9GL_SHADER_CODE& code)
{
    std::string entry, source;
    const uint32_t sets = m_context->RegisterSets();
    const bool wellFormed = d3d9GlShaderSource(info, entry, source, 0, sets);
    if (wellFormed) {
        // Equal text means one shared shader: two blobs with the same source raise users to 2 and
        // compile once.
        const auto found = m_stageBySource.find(source);
        if (found != m_stageBySource.end()) {
            STAGE& stage = m_stages.at(found->second);
            ++stage.users;
            // The same text names the same entry: only the defines differ.
            code = stage.code;
            code.defines = info.defines;
            return true;
        }
    }
    if (!d3d9GlCompileShader(info, code, sets))
        return false;
    STAGE& stage = m_stages[code.name];
    stage.code = code;
    stage.users = 1;
    // The iterator is kept so that ReleaseStage can erase the text without generating the source
    // again; it must stay valid as long as the stage lives.
    stage.bySource = m_stageBySource.emplace(std::move(source), code.name).first;
    return true;
}

void d3d9GL_SYSTEM::ReleaseStage(const d3d9GL_SHADER_CODE& code)
{
    // An unknown name is ignored. With two users the first release only lowers the count to 1, and
    // the second takes the stage down.
    const auto found = m_stages.find(code.name);
    if (found == m_stages.end() || --found->second.users > 0)
        return;
    // Programs are keyed by shader names, which OpenGL may use again. An entry left behind would
    // later hand a new shader the program of the deleted one.
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->first.vertex == code.name || it->first.pixel == code.name) {
            DeleteProgram(it->second);
            it = m_programs.erase(it);
        } else
            ++it;
    }
    for (uint32_t separable : found->second.separable)
        Delete(d3d9GL_NAME_PROGRAM, separable);
    Delete(d3d9GL_NAME_SHADER, code.name);
    // Must come before the stage is erased, since the iterator lives in the stage.
    m_stageBySource.erase(found->second.bySource);
    m_stages.erase(found);
    ++m_programGeneration;
}

void d3d9GL_SYSTEM::DeleteProgram(const PROGRAM& program)
{
    // Pipelines and programs have separate name spaces in OpenGL, so the flag decides which call
    // gets the name.
    Delete(program.pipeline ? d3d9GL_NAME_PIPELINE : d3d9GL_NAME_PROGRAM, program.name);
}

uint32_t d3d9GL_SYSTEM::Separable(STAGE& stage, uint32_t alphaVariant)
{
    // Each variant is linked at most once, on first need. A failure is remembered as 0 and not
    // tried again. alphaVariant indexes the arrays unchecked, so the caller keeps it below
    // d3d9GL_ALPHA_VARIANTS, as Program does.
    if (!stage.tried[alphaVariant]) {
        stage.tried[alphaVariant] = true;
        stage.separable[alphaVariant] = d3d9GlLinkSeparable(stage.code, alphaVariant);
        if (stage.separable[alphaVariant])
            stage.variables[alphaVariant] = d3d9GlStageInterface(stage.separable[alphaVariant], stage.code.kind);
    }
    return stage.separable[alphaVariant];
}

d3d9GL_SYSTEM::PROGRAM d3d9GL_SYSTEM::Program(const d3d9GL_SHADER_CODE& vertex, const d3d9GL_SHADER_CODE& pixel,
                                              uint32_t alphaVariant)
{
    const PROGRAM_KEY key = {vertex.name, pixel.name, alphaVariant};
    const auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second;
    PROGRAM program;
    const auto vertexStage = m_stages.find(vertex.name);
    const auto pixelStage = m_stages.find(pixel.name);
    if (vertexStage != m_stages.end() && pixelStage != m_stages.end() && alphaVariant < d3d9GL_ALPHA_VARIANTS) {
        // The vertex stage always uses variant 0, as the alpha test concerns the pixel stage
        // alone. If its link fails, the pixel stage is not linked for nothing.
        const uint32_t vertexProgram = Separable(vertexStage->second, 0);
        const uint32_t pixelProgram = vertexProgram ? Separable(pixelStage->second, alphaVariant) : 0;
        // Separately linked stages are paired only when their variables are the same. This saves
        // links: 10 vertex and 10 pixel shaders in one variant need 20 instead of 100 for all
        // pairs.
        if (pixelProgram && vertexStage->second.variables[0] == pixelStage->second.variables[alphaVariant]) {
            glCreateProgramPipelines(1, &program.name);
            glUseProgramStages(program.name, GL_VERTEX_SHADER_BIT, vertexProgram);
            glUseProgramStages(program.name, GL_FRAGMENT_SHADER_BIT, pixelProgram);
            program.pipeline = true;
        }
    }
    // Reached with no name when a stage is unknown, a separable link failed or the variables
    // differ; the pair is then linked as one program.
    if (!program.name)
        program.name = d3d9GlLinkProgram(vertex, pixel, alphaVariant);
    m_programs.emplace(key, program);
    return program;
}
