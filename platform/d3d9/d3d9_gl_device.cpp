/*
 * Carries out the Direct3D 9 device calls on OpenGL: state setters mostly record a value and a
 * dirty mark, and a draw sends what changed just before it goes out. Work that reaches OpenGL runs
 * inside a CALL_SCOPE, which supplies the current context, and Usable then runs deletions that
 * were waiting for one. A plain draw is not issued at once but held, so that later draws with the
 * same state can join it; JoinsHeld decides, CopyHeldVertices gathers their vertices and SendHeld
 * issues them as one multi-draw. A scope made without keepHeld sends the held draw first, which
 * keeps OpenGL's order equal to the caller's. Clears, copies and presents change some OpenGL state
 * directly and mark it dirty, so that the next draw sets it again.
 */
#include "platform/d3d9/d3d9_gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/d3d9/d3d9_gl_formats.h"
#include "platform/d3d9/d3d9_gl_objects.h"
#include "platform/d3d9/d3d9_gl_shader.h"
#include "platform/d3d9/d3d9_gl_system.h"
#include "platform/d3d9/d3d9_shader_blob.h"

namespace {

using SCOPE = d3d9GL_CONTEXT::CALL_SCOPE;

// A triangle list, and any type not named here, falls to the default. Draw checks the vertex count
// of the type before it asks for the mode.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Whether the rectangle is non-empty and lies within the level. The edges are exclusive on the
// right and bottom: on a level 256 wide, right 256 passes and 257 does not, and left 10 with right
// 10 fails as empty. The sign tests come before the casts, since a negative edge cast to unsigned
// would turn into a huge number.
bool Inside(const RECT& r, const d3d9GL_LEVEL& l)
{
    return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && uint32_t(r.right) <= l.width &&
           uint32_t(r.bottom) <= l.height;
}

// Attaches the surface's level to a framebuffer attachment point.
void Attach(GLuint framebuffer, GLenum attachment, const d3d9GL_SURFACE* surface)
{
    // Attaching texture 0 empties the attachment point, so a framebuffer does not keep the surface
    // it had before when the new one is null or has no OpenGL texture.
    if (!surface || !surface->Store().Name()) {
        glNamedFramebufferTexture(framebuffer, attachment, 0, 0);
        return;
    }
    const d3d9GL_STORE& store = surface->Store();
    // A cube level attached with the plain call would be a layered attachment of all six faces.
    // Naming the layer picks the one face this surface stands for.
    if (store.Target() == GL_TEXTURE_CUBE_MAP)
        glNamedFramebufferTextureLayer(framebuffer, attachment, store.Name(), GLint(surface->LevelIndex()),
                                       GLint(surface->Face()));
    else
        glNamedFramebufferTexture(framebuffer, attachment, store.Name(), GLint(surface->LevelIndex()));
}

}   // namespace

// No OpenGL call is made here: Init makes the OpenGL objects once a context is current. The
// reference taken on the system is given back at the end of OnFinalRelease, so the system and its
// context outlive the device.
d3d9GL_DEVICE::d3d9GL_DEVICE(d3d9GL_SYSTEM* system, pltWINDOW* window)
    : d3d9DEVICE(system->NextId()), m_system(system), m_window(window)
{
    system->AddRef();
    DefaultStates();
}

// The gate after each CALL_SCOPE of this device that may use OpenGL: false means no context here
// and the caller must return without an OpenGL call. Deletions left waiting are carried out at
// this point because they too need the context that the scope has just made current.
bool d3d9GL_DEVICE::Usable(const SCOPE& scope)
{
    if (!scope.ok)
        return false;
    if (m_system->HasPending())
        m_system->DeletePending();
    return true;
}

HRESULT d3d9GL_DEVICE::Init(const D3DPRESENT_PARAMETERS& params)
{
    SCOPE scope(m_system->Context());
    // The scope is tested first: the window can be switched to only while the context is current
    // on this thread.
    if (!Usable(scope) || !m_system->Context().UseWindow(m_window))
        return D3DERR_NOTAVAILABLE;
    // The layer's clip space: depth 0-1, row 0 at the top.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Core OpenGL draws nothing without a vertex array object, so one is made for the device's
    // lifetime and stays bound. Stream and index bindings are stored in it.
    glCreateVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glCreateFramebuffers(1, &m_drawFramebuffer);
    glCreateFramebuffers(1, &m_readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFramebuffer);
    glCreateBuffers(3, m_uniformBuffers);
    // Room for several whole sets of vertex registers. Set 0 serves ordinary draws and the first
    // draw of a batch; SendHeld fills the later sets just before a multi-draw.
    glNamedBufferData(m_uniformBuffers[0], GLsizeiptr(d3d9GL_REGISTER_SETS) * d3d9GL_REGISTER_SET_BYTES, nullptr,
                      GL_DYNAMIC_DRAW);
    glNamedBufferData(m_uniformBuffers[1], sizeof m_psConstants, nullptr, GL_DYNAMIC_DRAW);
    glNamedBufferData(m_uniformBuffers[2], sizeof(d3d9GL_DEVICE_UNIFORMS), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, d3d9GL_VERTEX_REGISTERS, m_uniformBuffers[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, d3d9GL_PIXEL_REGISTERS, m_uniformBuffers[1]);
    glBindBufferBase(GL_UNIFORM_BUFFER, d3d9GL_DEVICE_STATE, m_uniformBuffers[2]);
    glCreateSamplers(d3d9SAMPLER_SLOT_COUNT, m_samplers);
    // Rows are packed without padding. OpenGL's default alignment of 4 would expect a row of 5
    // one-byte texels to take 8 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Seamless cube edges, as the layer's hardware filters them.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // The new uniform buffers hold undefined contents, so both ranges cover all 256 registers and
    // the first draw uploads each of them, set by the caller or not.
    m_vsDirtyFirst = m_psDirtyFirst = 0;
    m_vsDirtyEnd = m_psDirtyEnd = 256;
    return MakeSwapChain(params);
}

// Makes the back buffer and the automatic depth surface for Init and Reset, and binds them as
// target 0 and depth. The parameters are completed and checked on a copy before anything is
// replaced, so a refused call leaves the surfaces in place as they were.
HRESULT d3d9GL_DEVICE::MakeSwapChain(const D3DPRESENT_PARAMETERS& given)
{
    D3DPRESENT_PARAMETERS params = given;
    const d3d9NULL_ADAPTER& adapter = *m_system->Adapter(0);
    // Only a windowed device may leave a size at 0, and each side is filled in by itself: width 0
    // and height 600 on a 1920 x 1080 desktop gives 1920 x 600. Full screen, a 0 stays and is
    // refused below.
    if (params.Windowed && (params.BackBufferWidth == 0 || params.BackBufferHeight == 0)) {
        params.BackBufferWidth = params.BackBufferWidth ? params.BackBufferWidth : adapter.desktop.Width;
        params.BackBufferHeight = params.BackBufferHeight ? params.BackBufferHeight : adapter.desktop.Height;
    }
    if (params.BackBufferFormat == D3DFMT_UNKNOWN && params.Windowed)
        params.BackBufferFormat = adapter.desktop.Format;
    const bool formatOk = params.BackBufferFormat == D3DFMT_A8R8G8B8 || params.BackBufferFormat == D3DFMT_X8R8G8B8 ||
                          params.BackBufferFormat == D3DFMT_R5G6B5;
    if (!formatOk || params.BackBufferWidth == 0 || params.BackBufferHeight == 0 || params.BackBufferCount > 3 ||
        params.BackBufferWidth > 16384 || params.BackBufferHeight > 16384)
        return D3DERR_INVALIDCALL;
    if (params.EnableAutoDepthStencil && !d3d9IsDepthFormat(params.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (params.BackBufferCount == 0)
        params.BackBufferCount = 1;

    auto back =
        std::make_unique<d3d9GL_STORE>(m_system, GL_TEXTURE_2D, params.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                       D3DPOOL_DEFAULT, params.BackBufferWidth, params.BackBufferHeight, 1, 1, 1);
    // The new surface starts with one reference, held by this function. d3d9Rebind takes the
    // member's own, so the Release after it leaves the member as the owner; the depth surface
    // below goes the same way.
    auto* backSurface = new d3d9GL_SURFACE(m_system, std::move(back), false, false);
    d3d9Rebind(m_backBuffer, static_cast<d3d9SURFACE*>(backSurface));
    backSurface->Release();
    d3d9SURFACE* depth = nullptr;
    if (params.EnableAutoDepthStencil) {
        auto store = std::make_unique<d3d9GL_STORE>(m_system, GL_TEXTURE_2D, params.AutoDepthStencilFormat,
                                                    D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, params.BackBufferWidth,
                                                    params.BackBufferHeight, 1, 1, 1);
        depth = new d3d9GL_SURFACE(m_system, std::move(store), false, false);
    }
    // Without an automatic depth surface this stores null, which lets go of the one from an
    // earlier swap chain.
    d3d9Rebind(m_autoDepth, depth);
    if (depth)
        depth->Release();
    // Only target 0 is bound. Targets 1 to 3 are empty already: a new device has none and Reset
    // drops them before it comes here.
    d3d9Rebind(m_renderTargets[0], m_backBuffer);
    d3d9Rebind(m_depth, m_autoDepth);
    // The completed copy is kept, with the size, format and count that were filled in, not the
    // caller's values.
    m_params = params;
    m_viewport = {0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
    m_scissor = {0, 0, int32_t(params.BackBufferWidth), int32_t(params.BackBufferHeight)};
    // Immediate is the one interval without vertical sync; every other value, the default among
    // them, becomes an interval of 1.
    m_system->Context().SetSwapInterval(params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    m_dirty = DIRTY_ALL;
    return D3D_OK;
}

// Puts the recorded states back to their defaults and marks all of them to be sent. It touches
// neither the viewport nor the scissor, so Reset can call it after MakeSwapChain without losing
// the new sizes.
void d3d9GL_DEVICE::DefaultStates()
{
    d3d9DefaultStates(m_renderStates, m_samplerStates);
    for (STREAM& stream : m_streams)
        stream.frequency = 1;
    // One bit for each sampler slot, all set: a count of 20 gives 0xFFFFF. The next draw therefore
    // looks at every slot.
    m_samplerDirty = (1u << d3d9SAMPLER_SLOT_COUNT) - 1;
    m_dirty = DIRTY_ALL;
}

// Releases each object the caller can bind. The back buffer and the automatic depth surface keep
// the device's own references and stay alive.
void d3d9GL_DEVICE::DropBindings()
{
    for (auto*& target : m_renderTargets)
        d3d9Rebind(target, static_cast<d3d9SURFACE*>(nullptr));
    d3d9Rebind(m_depth, static_cast<d3d9SURFACE*>(nullptr));
    for (auto*& texture : m_textures)
        d3d9Rebind(texture, static_cast<d3d9BASE_TEXTURE*>(nullptr));
    for (STREAM& stream : m_streams) {
        // The buffer is let go through d3d9Rebind before the slot is overwritten. Assigning a
        // fresh STREAM first would lose the pointer with its reference still counted.
        d3d9Rebind(stream.buffer, static_cast<d3d9VERTEX_BUFFER*>(nullptr));
        stream = STREAM();
    }
    d3d9Rebind(m_indices, static_cast<d3d9INDEX_BUFFER*>(nullptr));
    d3d9Rebind(m_decl, static_cast<d3d9VERTEX_DECLARATION*>(nullptr));
    d3d9Rebind(m_vs, static_cast<d3d9VERTEX_SHADER*>(nullptr));
    d3d9Rebind(m_ps, static_cast<d3d9PIXEL_SHADER*>(nullptr));
}

// Runs when the last reference to the device goes. Bindings go first, then the device's OpenGL
// objects, then the reference on the system.
void d3d9GL_DEVICE::OnFinalRelease()
{
    DropBindings();
    d3d9Rebind(m_backBuffer, static_cast<d3d9SURFACE*>(nullptr));
    d3d9Rebind(m_autoDepth, static_cast<d3d9SURFACE*>(nullptr));
    {
        // The block ends the scope before the system is released below: the scope refers to the
        // system's context, which may go away with that reference.
        d3d9GL_CONTEXT::CALL_SCOPE scope(m_system->Context());
        if (scope.ok) {
            // A held draw uses the vertex array, framebuffer and uniform buffers deleted next, so
            // it has to go out before them. When the scope has already run it, the count is 0 and
            // this does nothing.
            SendHeld();
            glDeleteVertexArrays(1, &m_vertexArray);
            if (m_heldBuffer)
                glDeleteBuffers(1, &m_heldBuffer);
            glDeleteFramebuffers(1, &m_drawFramebuffer);
            glDeleteFramebuffers(1, &m_readFramebuffer);
            glDeleteBuffers(3, m_uniformBuffers);
            glDeleteSamplers(d3d9SAMPLER_SLOT_COUNT, m_samplers);
            if (m_userVertices)
                glDeleteBuffers(1, &m_userVertices);
            // Dropping the bindings may have left OpenGL objects waiting for a context. This is
            // the device's last chance to have them deleted while one is current.
            m_system->DeletePending();
        } else
            // No context here: the held draw cannot go out, and the context
            // must not run it on a device that is gone.
            m_system->Context().DropHeldWorkOf(this);
    }
    m_system->Release();
}

// Takes or gives up the context for the calling thread. Draws are held for joining only on a
// thread that took it this way: in a borrowed scope Draw issues them at once.
HRESULT d3d9GL_DEVICE::MakeCurrent(bool current)
{
    if (!current) {
        m_system->Context().Release();
        return D3D_OK;
    }
    if (!m_system->Context().Acquire())
        return D3DERR_INVALIDCALL;
    // Another thread may have drawn meanwhile; the state OpenGL keeps per
    // context is the same, so nothing is sent again.
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    // Bindings are dropped before the live objects are counted: a default-pool texture the caller
    // has released but left bound would otherwise still be alive and block the reset.
    DropBindings();
    // The device still holds its old back buffer and depth surface here. A count of 0 is asked for
    // all the same, so those two must stay out of the system's count.
    if (m_system->LiveDefaultPoolObjects() > 0)
        return D3DERR_INVALIDCALL;
    const HRESULT hr = MakeSwapChain(*params);
    if (d3d9Failed(hr))
        return hr;
    // Also sets the stream frequencies back to 1, which DropBindings overwrote with those of a
    // fresh STREAM. Draw and JoinsHeld read them.
    DefaultStates();
    std::memset(m_vsConstants, 0, sizeof m_vsConstants);
    std::memset(m_psConstants, 0, sizeof m_psConstants);
    // The registers were just cleared on this side only. Marking all 256 makes the next draw carry
    // the zeros to the uniform buffers.
    m_vsDirtyFirst = m_psDirtyFirst = 0;
    m_vsDirtyEnd = m_psDirtyEnd = 256;
    m_inScene = false;
    return D3D_OK;
}

// Copies the back buffer to the window and shows it, or only flushes when there is no drawable
// area. The scope does not keep held work, so the frame's last draws are issued before the copy.
HRESULT d3d9GL_DEVICE::Present(const RECT* source, const RECT* dest, pltWINDOW* window, const void* dirtyRegion)
{
    (void)dirtyRegion;
    (void)window;
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    int width = 0, height = 0;
    m_system->Context().DrawableSize(width, height);
    d3d9GlSurfaceOf(m_backBuffer)->Store().SendPending();
    if (width > 0 && height > 0) {
        const d3d9GL_LEVEL& back = d3d9GlSurfaceOf(m_backBuffer)->Level();
        // Either rectangle may be null and then stands for the whole of its side. If the back
        // buffer and the drawable differ in size, the blit scales with linear filtering.
        RECT s = source ? *source : RECT{0, 0, int32_t(back.width), int32_t(back.height)};
        RECT d = dest ? *dest : RECT{0, 0, width, height};
        glNamedFramebufferTexture(m_readFramebuffer, GL_COLOR_ATTACHMENT0,
                                  d3d9GlSurfaceOf(m_backBuffer)->Store().Name(), 0);
        // A blit is clipped by the scissor test and would encode into an sRGB window. Both are
        // switched off for a plain copy, and the dirty marks after it bring back what the draws
        // had.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_FRAMEBUFFER_SRGB);
        // The window's rows run bottom up: the copy turns the image over.
        glBlitNamedFramebuffer(m_readFramebuffer, 0, s.left, s.top, s.right, s.bottom, d.left, height - d.top, d.right,
                               height - d.bottom, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        m_dirty |= DIRTY_SCISSOR | DIRTY_SRGB;
        m_system->Context().Swap();
    } else
        glFlush();
    // Batch end and the present count are reached with and without a window, so a headless run
    // counts its frames as well.
    m_system->EndBatch();
    m_system->CountWork();
    ++m_system->Counts().presents;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = m_system->Adapter(0)->caps;
    // The caps are copied from adapter 0 and the ordinal is written to agree with that.
    caps->AdapterOrdinal = 0;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::BeginScene()
{
    // Scenes do not nest: a second BeginScene, or an EndScene without one, is refused. The flag
    // gates other calls too, as draws need an open scene and Present needs a closed one.
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::EndScene()
{
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

// --- targets and copies ------------------------------------------------------------------

HRESULT d3d9GL_DEVICE::Clear(uint32_t count, const RECT* rects, uint32_t flags, D3DCOLOR color, float z,
                             uint32_t stencil)
{
    // The depth format is looked up to tell a depth-only surface from one with stencil: a stencil
    // clear on the former is refused, as is a depth or stencil clear with no depth surface bound.
    const d3d9GL_FORMAT* depthFormat = m_depth ? d3d9GlSurfaceOf(m_depth)->Store().GlFormat() : nullptr;
    const bool stencilFormat = depthFormat && depthFormat->kind == d3d9GL_DEPTH_STENCIL;
    if ((count > 0 && !rects) || ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depth) ||
        ((flags & D3DCLEAR_STENCIL) && !stencilFormat) ||
        (flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0)
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    // The clears below name m_drawFramebuffer, so it must carry the targets bound now, not those
    // of the last draw. What the stores still have to send goes next, ahead of the clear, or it
    // would overwrite the cleared texels afterwards.
    ApplyTargets();
    SendTargetsPending();
    // The viewport limits a clear, and the scissor rectangle too when its test is on. With a
    // viewport of 800 x 600 and a scissor of 100..300 by 50..150, a clear without rectangles
    // touches just the scissor's area.
    RECT area = {int32_t(m_viewport.X), int32_t(m_viewport.Y), int32_t(m_viewport.X + m_viewport.Width),
                 int32_t(m_viewport.Y + m_viewport.Height)};
    if (m_renderStates[D3DRS_SCISSORTESTENABLE])
        area = d3d9IntersectRect(area, m_scissor);
    std::vector<RECT> areas;
    // Each caller rectangle is cut to that area: -10..100 in a viewport starting at 0 becomes
    // 0..100. One that misses the area ends up empty and is skipped in the loop below.
    for (uint32_t i = 0; i < count; ++i)
        areas.push_back(d3d9IntersectRect(area, rects[i]));
    if (count == 0)
        areas.push_back(area);
    // Clears write every channel of the value as given. A clear of the depth
    // alone or of the whole of every target has sRGB writes on where the
    // last draw into the first sRGB target had them, the colour of an sRGB
    // target then handed over decoded so that the encode on writing gives
    // the value back: the clear takes the framebuffer the draws into the
    // target take, and a rasteriser that starts a batch at each change of it
    // draws the clear and those draws in one. A partial colour clear may be
    // drawn as a quad, whose encode need not give every value back: sRGB
    // writes are off for it.
    const bool keepSrgb =
        (!(flags & D3DCLEAR_TARGET) || (areas.size() == 1 && CoversTargets(areas[0]))) && TargetsDrawnSrgb();
    // The scissor box is what confines an OpenGL clear to a rectangle, so the test is on here
    // whatever the render state says.
    glEnable(GL_SCISSOR_TEST);
    if (keepSrgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
    else
        glDisable(GL_FRAMEBUFFER_SRGB);
    // OpenGL clears obey the colour, depth and stencil write masks. They are opened so that masks
    // left by the last draw cannot hold back part of the clear.
    for (uint32_t i = 0; i < 4; ++i)
        glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is packed as ARGB and OpenGL wants RGBA. 0x80FF4000 becomes red 1.0, green 64/255
    // = 0.251, blue 0 and alpha 128/255 = 0.502.
    const float colour[4] = {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                             float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f};
    // The colour an sRGB target's encode turns back into `colour`.
    float decoded[4] = {colour[0], colour[1], colour[2], colour[3]};
    // Only red, green and blue are decoded, as alpha is stored linearly in an sRGB format. A
    // channel of 0.5 is handed over as about 0.214, and the encode on writing brings it back to
    // 0.5.
    if (keepSrgb)
        for (int c = 0; c < 3; ++c)
            decoded[c] = d3d9GlSrgbDecode(colour[c]);
    const float depth = std::clamp(z, 0.0f, 1.0f);
    for (const RECT& r : areas) {
        // An empty area would give glScissor a negative or zero size; a negative one is an OpenGL
        // error and would leave the previous box in force.
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Each bound target is cleared by its own index, so one clear can hand the decoded colour
        // to sRGB targets and the plain one to the others. A d3d9CLEAR_KEEP_TARGET0 bit shifted by
        // the index leaves that target out.
        if (flags & D3DCLEAR_TARGET)
            for (uint32_t i = 0; i < 4; ++i)
                if (const d3d9GL_SURFACE* target = d3d9GlSurfaceOf(m_renderTargets[i]);
                    target && target->Store().Name() && !(flags & (d3d9CLEAR_KEEP_TARGET0 << i)))
                    glClearNamedFramebufferfv(m_drawFramebuffer, GL_COLOR, GLint(i),
                                              target->Store().GlFormat()->srgb ? decoded : colour);
        const bool clearDepth = (flags & D3DCLEAR_ZBUFFER) != 0;
        const bool clearStencil = (flags & D3DCLEAR_STENCIL) != 0;
        // Depth and stencil share one surface here, so clearing both takes a single call. The
        // stencil value is cut to 8 bits: 0x1FF clears to 0xFF.
        if (clearDepth && clearStencil)
            glClearNamedFramebufferfi(m_drawFramebuffer, GL_DEPTH_STENCIL, 0, depth, GLint(stencil & 0xFF));
        else if (clearDepth)
            glClearNamedFramebufferfv(m_drawFramebuffer, GL_DEPTH, 0, &depth);
        else if (clearStencil) {
            const GLint value = GLint(stencil & 0xFF);
            glClearNamedFramebufferiv(m_drawFramebuffer, GL_STENCIL, 0, &value);
        }
    }
    // Everything set directly above no longer matches the recorded render states. Without these
    // marks the next draw would run with open masks and the clear's scissor box.
    m_dirty |= DIRTY_SCISSOR | DIRTY_SRGB | DIRTY_MASKS | DIRTY_DEPTH | DIRTY_STENCIL;
    m_system->CountWork();
    ++m_system->Counts().clears;
    // False leaves each target's record of sRGB writes alone, so a later clear still follows the
    // last draw and not this clear.
    MarkTargetsDrawn(false);
    return D3D_OK;
}

// The first bound target with an sRGB format answers for all of them. Without such a target the
// answer is false and Clear keeps sRGB writes off.
bool d3d9GL_DEVICE::TargetsDrawnSrgb() const
{
    for (d3d9SURFACE* target : m_renderTargets)
        if (const d3d9GL_SURFACE* surface = d3d9GlSurfaceOf(target); surface && surface->Store().GlFormat()->srgb)
            return surface->Store().DrawnSrgb();
    return false;
}

// True when the area reaches over the full size of each bound target; empty slots do not count.
// With targets of 800 x 600 and 400 x 300, only an area covering 800 x 600 will do.
bool d3d9GL_DEVICE::CoversTargets(const RECT& area) const
{
    for (d3d9SURFACE* target : m_renderTargets) {
        if (!target)
            continue;
        const D3DSURFACE_DESC desc = d3d9GlSurfaceOf(target)->Desc();
        if (area.left > 0 || area.top > 0 || area.right < int32_t(desc.Width) || area.bottom < int32_t(desc.Height))
            return false;
    }
    return true;
}

// Called before a clear or a draw writes to the targets, so that data a store has not yet sent to
// OpenGL goes in underneath the drawing and not over it.
void d3d9GL_DEVICE::SendTargetsPending()
{
    for (d3d9SURFACE* target : m_renderTargets)
        if (target)
            d3d9GlSurfaceOf(target)->Store().SendPending();
    if (m_depth)
        d3d9GlSurfaceOf(m_depth)->Store().SendPending();
}

// Tells the bound surfaces that OpenGL has changed their contents. A draw also records whether
// sRGB writes were on, which TargetsDrawnSrgb reads at the next clear.
void d3d9GL_DEVICE::MarkTargetsDrawn(bool byDraw)
{
    for (d3d9SURFACE* target : m_renderTargets)
        if (target) {
            d3d9GlSurfaceOf(target)->Drawn();
            if (byDraw)
                d3d9GlSurfaceOf(target)->Store().SetDrawnSrgb(m_renderStates[D3DRS_SRGBWRITEENABLE] != 0);
        }
    if (m_depth)
        d3d9GlSurfaceOf(m_depth)->Drawn();
}

HRESULT d3d9GL_DEVICE::GetRenderTarget(uint32_t index, d3d9SURFACE** surface)
{
    if (!surface || index >= 4)
        return D3DERR_INVALIDCALL;
    if (!m_renderTargets[index])
        return D3DERR_NOTFOUND;
    // The caller receives a reference of its own and must release it; the device's binding keeps a
    // separate one.
    m_renderTargets[index]->AddRef();
    *surface = m_renderTargets[index];
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetRenderTarget(uint32_t index, d3d9SURFACE* surface)
{
    // Target 0 may not be unbound, while null in slots 1 to 3 empties them. A surface that was not
    // created with render target usage is refused.
    if (index >= 4 || (index == 0 && !surface) ||
        (surface && !(d3d9GlSurfaceOf(surface)->Desc().Usage & D3DUSAGE_RENDERTARGET)))
        return D3DERR_INVALIDCALL;
    d3d9Rebind(m_renderTargets[index], surface);
    // A new target 0 sets the viewport and scissor to its full size. A caller that wants a smaller
    // area has to set it after this call, not before.
    if (index == 0) {
        const D3DSURFACE_DESC desc = d3d9GlSurfaceOf(surface)->Desc();
        m_viewport = {0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
        m_scissor = {0, 0, int32_t(desc.Width), int32_t(desc.Height)};
        m_dirty |= DIRTY_VIEWPORT | DIRTY_SCISSOR | DIRTY_UNIFORMS;
    }
    m_dirty |= DIRTY_TARGETS;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::GetDepthStencilSurface(d3d9SURFACE** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    if (!m_depth)
        return D3DERR_NOTFOUND;
    m_depth->AddRef();
    *surface = m_depth;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetDepthStencilSurface(d3d9SURFACE* surface)
{
    // Null is accepted and leaves the device without depth; Clear then refuses depth and stencil
    // clears.
    if (surface && !(d3d9GlSurfaceOf(surface)->Desc().Usage & D3DUSAGE_DEPTHSTENCIL))
        return D3DERR_INVALIDCALL;
    d3d9Rebind(m_depth, surface);
    m_dirty |= DIRTY_TARGETS | DIRTY_RASTER;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t lockable,
                                          d3d9SURFACE** surface)
{
    (void)multiSample, (void)quality;
    // The arguments are checked before a scope is taken, so a bad call neither borrows the context
    // nor pushes out a held draw. The multisample arguments play no part in the result.
    if (!surface || !width || !height || !m_system->FormatAllowed(0, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format))
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    auto store = std::make_unique<d3d9GL_STORE>(m_system, GL_TEXTURE_2D, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                                width, height, 1, 1, 1);
    *surface = new d3d9GL_SURFACE(m_system, std::move(store), lockable != 0, true);
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                 D3DMULTISAMPLE_TYPE multiSample, uint32_t quality, int32_t discard,
                                                 d3d9SURFACE** surface)
{
    (void)multiSample, (void)quality, (void)discard;
    if (!surface || !width || !height || !d3d9IsDepthFormat(format) || !d3d9GlFormat(format))
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    auto store = std::make_unique<d3d9GL_STORE>(m_system, GL_TEXTURE_2D, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                                width, height, 1, 1, 1);
    // This call has no lockable argument: the format itself says it, and just these two depth
    // formats give a surface that can be locked.
    const bool lockable = format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE;
    *surface = new d3d9GL_SURFACE(m_system, std::move(store), lockable, true);
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                   d3d9SURFACE** surface)
{
    // A row size of 0 marks a format whose layout is not known. Managed and depth surfaces cannot
    // be made here.
    if (!surface || !width || !height || pool == D3DPOOL_MANAGED || d3d9RowBytes(format, 1) == 0 ||
        d3d9IsDepthFormat(format))
        return D3DERR_INVALIDCALL;
    const bool onDevice = pool == D3DPOOL_DEFAULT;
    if (onDevice && !d3d9GlFormat(format))
        return D3DERR_INVALIDCALL;
    // Only a default-pool surface needs OpenGL. The scope is made inside the optional for that
    // case alone, so a system memory surface can be created on a thread without the context and
    // leaves a held draw where it is; made here, the scope lives until the function returns.
    std::optional<SCOPE> scope;
    if (onDevice && !Usable(scope.emplace(m_system->Context())))
        return D3DERR_INVALIDCALL;
    // A target of 0 asks for a store without an OpenGL texture.
    auto store =
        std::make_unique<d3d9GL_STORE>(m_system, onDevice ? GL_TEXTURE_2D : 0, format, 0, pool, width, height, 1, 1, 1);
    *surface = new d3d9GL_SURFACE(m_system, std::move(store), true, true);
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::GetRenderTargetData(d3d9SURFACE* renderTarget, d3d9SURFACE* dest)
{
    if (!renderTarget || !dest)
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC from = d3d9GlSurfaceOf(renderTarget)->Desc();
    const D3DSURFACE_DESC to = d3d9GlSurfaceOf(dest)->Desc();
    d3d9GL_LEVEL& target = d3d9GlSurfaceOf(dest)->Level();
    // The call is a plain copy of bytes from the device to system memory, so size and format must
    // agree exactly; nothing is scaled or converted. A destination that is locked is in the
    // caller's hands and is refused.
    if (!(from.Usage & D3DUSAGE_RENDERTARGET) || from.Pool != D3DPOOL_DEFAULT || to.Pool != D3DPOOL_SYSTEMMEM ||
        from.Width != to.Width || from.Height != to.Height || from.Format != to.Format || target.locked ||
        !d3d9GlSurfaceOf(renderTarget)->Store().HasStorage())
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    d3d9GL_SURFACE* source = d3d9GlSurfaceOf(renderTarget);
    // The order matters: the fetch first brings the texels into the source level's own bytes, and
    // the size of those is then used to allocate a destination that has none yet.
    if (!source->Store().FetchBytes(source->Face(), source->LevelIndex()) ||
        (target.bytes.Empty() && !target.bytes.Allocate(source->Level().bytes.Size())))
        return E_OUTOFMEMORY;
    // The smaller of the two sizes bounds the copy, so it stays within both blocks.
    std::memcpy(target.bytes.Data(), source->Level().bytes.Data(),
                std::min(target.bytes.Size(), source->Level().bytes.Size()));
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::StretchRect(d3d9SURFACE* source, const RECT* sourceRect, d3d9SURFACE* dest, const RECT* destRect,
                                   D3DTEXTUREFILTERTYPE filter)
{
    if (!source || !dest || source == dest)
        return D3DERR_INVALIDCALL;
    d3d9GL_SURFACE* from = d3d9GlSurfaceOf(source);
    d3d9GL_SURFACE* to = d3d9GlSurfaceOf(dest);
    const d3d9GL_LEVEL& f = from->Level();
    const d3d9GL_LEVEL& t = to->Level();
    const RECT s = sourceRect ? *sourceRect : RECT{0, 0, int32_t(f.width), int32_t(f.height)};
    const RECT d = destRect ? *destRect : RECT{0, 0, int32_t(t.width), int32_t(t.height)};
    // Sizes are compared, not positions: 0..64 to 100..164 is an equal-sized copy, while 0..64 to
    // 0..128 needs the scaling path.
    const bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
    const D3DFORMAT format = from->Store().Format();
    // Both sides must have the same format, lie in the default pool and be unlocked. Block and
    // depth formats are held to equal sizes because the scaling path attaches both surfaces as
    // colour, which they cannot be.
    if (from->Desc().Pool != D3DPOOL_DEFAULT || to->Desc().Pool != D3DPOOL_DEFAULT || format != to->Store().Format() ||
        !Inside(s, f) || !Inside(d, t) || f.locked || t.locked || !from->Store().HasStorage() ||
        !to->Store().HasStorage() || ((d3d9IsBlockFormat(format) || d3d9IsDepthFormat(format)) && !sameSize))
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    // What either store still has to send goes first: the source must be complete before it is
    // read, and late data for the destination would overwrite the copy.
    from->Store().SendPending();
    to->Store().SendPending();
    // llvmpipe copies on this thread; a draw queued may still sample `to`.
    to->Store().BeforeWrite();
    if (sameSize) {
        // Moves the texels bit for bit without a framebuffer, so the filter plays no part. The
        // face serves as the layer, which selects one side of a cube.
        glCopyImageSubData(from->Store().Name(), from->Store().Target(), GLint(from->LevelIndex()), s.left, s.top,
                           GLint(from->Face()), to->Store().Name(), to->Store().Target(), GLint(to->LevelIndex()),
                           d.left, d.top, GLint(to->Face()), s.right - s.left, s.bottom - s.top, 1);
    } else {
        GLuint scratch = 0;
        // The destination gets a framebuffer of its own for this blit. Using m_drawFramebuffer
        // would replace the targets the device has attached there.
        glCreateFramebuffers(1, &scratch);
        Attach(m_readFramebuffer, GL_COLOR_ATTACHMENT0, from);
        Attach(scratch, GL_COLOR_ATTACHMENT0, to);
        // Scissor and sRGB encoding would both act on the blit: one would clip it and the other
        // change the values on the way into an sRGB destination. The dirty marks below have the
        // next draw restore them.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glBlitNamedFramebuffer(m_readFramebuffer, scratch, s.left, s.top, s.right, s.bottom, d.left, d.top, d.right,
                               d.bottom, GL_COLOR_BUFFER_BIT,
                               filter == D3DTEXF_NONE || filter == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
        glDeleteFramebuffers(1, &scratch);
        // Let go of the source: a texture left attached would outlive its
        // deletion (and the memory of a sampled target with it).
        glNamedFramebufferTexture(m_readFramebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
        m_dirty |= DIRTY_SCISSOR | DIRTY_SRGB;
    }
    m_system->CountWork();
    ++m_system->Counts().copies;
    to->Drawn();
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetViewport(const D3DVIEWPORT9* viewport)
{
    // The viewport must lie inside target 0. The sums are taken in 64 bits since X 0xFFFFFFFF with
    // width 2 would wrap to 1 in 32 and pass. On a target 640 wide, X 600 with width 100 reaches
    // 700 and is refused.
    const d3d9GL_LEVEL* target = m_renderTargets[0] ? &d3d9GlSurfaceOf(m_renderTargets[0])->Level() : nullptr;
    if (!viewport || !target || uint64_t(viewport->X) + viewport->Width > target->width ||
        uint64_t(viewport->Y) + viewport->Height > target->height || viewport->MinZ < 0.0f || viewport->MaxZ > 1.0f ||
        viewport->MinZ > viewport->MaxZ)
        return D3DERR_INVALIDCALL;
    m_viewport = *viewport;
    m_dirty |= DIRTY_VIEWPORT | DIRTY_UNIFORMS;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetScissorRect(const RECT* rect)
{
    // An empty rectangle is accepted and one with crossed edges is not. It is not compared with
    // the target's size.
    if (!rect || rect->right < rect->left || rect->bottom < rect->top)
        return D3DERR_INVALIDCALL;
    m_scissor = *rect;
    m_dirty |= DIRTY_SCISSOR;
    return D3D_OK;
}

// --- states and bindings -------------------------------------------------------------------

HRESULT d3d9GL_DEVICE::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    if (state >= d3d9RENDER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    // Setting a state to the value it has leaves no dirty mark, so a caller that repeats its
    // states before each draw does not stop those draws from joining.
    if (m_renderStates[state] != value) {
        m_renderStates[state] = value;
        MarkState(state);
    }
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value)
{
    const int slot = d3d9SamplerSlot(sampler);
    // A negative slot means the sampler number has no place in the arrays. State type 0 is refused
    // too, as the valid types start at 1.
    if (slot < 0 || type == 0 || type >= d3d9SAMPLER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (m_samplerStates[slot][type] != value) {
        m_samplerStates[slot][type] = value;
        m_samplerDirty |= 1u << slot;
    }
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetTexture(uint32_t sampler, d3d9BASE_TEXTURE* texture)
{
    const int slot = d3d9SamplerSlot(sampler);
    if (slot < 0)
        return D3DERR_INVALIDCALL;
    // The same texture again changes nothing. A different one marks the slot, and any marked slot
    // makes JoinsHeld refuse, so the held draw goes out with the texture it was made for.
    if (m_textures[slot] != texture) {
        d3d9Rebind(m_textures[slot], texture);
        m_samplerDirty |= 1u << slot;
    }
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                     D3DPOOL pool, d3d9TEXTURE** texture)
{
    const D3DCAPS9& caps = m_system->Adapter(0)->caps;
    // The number of levels down to 1 x 1, which is the most a caller may ask for: 256 x 64 allows
    // 9. A zero side gives 0 and is refused in the check that follows.
    const uint32_t chain = width && height ? d3d9FullMipChain(width, height) : 0;
    const bool targetUsage = usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    // Targets must live in the default pool, and dynamic textures may not be managed. Scratch
    // textures skip the format question, as the device does not sample them.
    if (!texture || !width || !height || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        levels > chain || (targetUsage && pool != D3DPOOL_DEFAULT) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        (pool != D3DPOOL_SCRATCH && !m_system->FormatAllowed(0, usage, D3DRTYPE_TEXTURE, format)))
        return D3DERR_INVALIDCALL;
    // Level count 0 stands for the full chain. With automatic mipmaps the store is asked for one
    // level whatever count was passed.
    if (levels == 0 || (usage & D3DUSAGE_AUTOGENMIPMAP))
        levels = usage & D3DUSAGE_AUTOGENMIPMAP ? 1 : chain;
    // Default and managed textures have an OpenGL side and need the context. Those of the other
    // pools are made without a scope, on any thread, and get target 0.
    const bool onDevice = pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED;
    std::optional<SCOPE> scope;
    if (onDevice && !Usable(scope.emplace(m_system->Context())))
        return D3DERR_INVALIDCALL;
    auto store = std::make_unique<d3d9GL_STORE>(m_system, onDevice ? GL_TEXTURE_2D : 0, format, usage, pool, width,
                                                height, 1, levels, 1);
    *texture = d3d9GlMakeTexture(m_system, std::move(store));
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                         d3d9CUBE_TEXTURE** texture)
{
    const D3DCAPS9& caps = m_system->Adapter(0)->caps;
    const uint32_t chain = edge ? d3d9FullMipChain(edge, edge) : 0;
    const bool targetUsage = usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    // The edge serves as both width and height, so the 2D limits apply to it unchanged.
    if (!texture || !edge || edge > caps.MaxTextureWidth || levels > chain ||
        (targetUsage && pool != D3DPOOL_DEFAULT) || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        (pool != D3DPOOL_SCRATCH && !m_system->FormatAllowed(0, usage, D3DRTYPE_CUBETEXTURE, format)))
        return D3DERR_INVALIDCALL;
    if (levels == 0 || (usage & D3DUSAGE_AUTOGENMIPMAP))
        levels = usage & D3DUSAGE_AUTOGENMIPMAP ? 1 : chain;
    const bool onDevice = pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED;
    std::optional<SCOPE> scope;
    if (onDevice && !Usable(scope.emplace(m_system->Context())))
        return D3DERR_INVALIDCALL;
    // The last argument is the number of faces: six for a cube, where the other stores made here
    // have one.
    auto store = std::make_unique<d3d9GL_STORE>(m_system, onDevice ? GL_TEXTURE_CUBE_MAP : 0, format, usage, pool, edge,
                                                edge, 1, levels, 6);
    *texture = d3d9GlMakeCubeTexture(m_system, std::move(store));
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                           uint32_t usage, D3DFORMAT format, D3DPOOL pool, d3d9VOLUME_TEXTURE** texture)
{
    const D3DCAPS9& caps = m_system->Adapter(0)->caps;
    // The depth counts towards the chain as well: 16 x 16 x 64 has 7 levels, set by its longest
    // side.
    const uint32_t chain = width && height && depth ? d3d9FullMipChain(width, height, depth) : 0;
    // Volumes have their own, separate size limit and can be neither render target nor depth
    // surface.
    if (!texture || !width || !height || !depth || width > caps.MaxVolumeExtent || height > caps.MaxVolumeExtent ||
        depth > caps.MaxVolumeExtent || levels > chain || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) ||
        (pool != D3DPOOL_SCRATCH && !m_system->FormatAllowed(0, usage, D3DRTYPE_VOLUMETEXTURE, format)))
        return D3DERR_INVALIDCALL;
    if (levels == 0)
        levels = chain;
    const bool onDevice = pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED;
    std::optional<SCOPE> scope;
    if (onDevice && !Usable(scope.emplace(m_system->Context())))
        return D3DERR_INVALIDCALL;
    auto store = std::make_unique<d3d9GL_STORE>(m_system, onDevice ? GL_TEXTURE_3D : 0, format, usage, pool, width,
                                                height, depth, levels, 1);
    *texture = d3d9GlMakeVolumeTexture(m_system, std::move(store));
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                          d3d9VERTEX_BUFFER** buffer)
{
    // Length 0, target usages and a dynamic buffer in the managed pool are refused before the
    // context is asked for.
    if (!buffer || !length || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    *buffer = d3d9GlMakeVertexBuffer(m_system, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                         d3d9INDEX_BUFFER** buffer)
{
    // Only 16 and 32-bit indices exist. Draw relies on this when it takes any format other than
    // the 32-bit one as 2 bytes an index.
    if (!buffer || !length || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    *buffer = d3d9GlMakeIndexBuffer(m_system, length, usage, format, pool);
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetStreamSource(uint32_t stream, d3d9VERTEX_BUFFER* buffer, uint32_t offset, uint32_t stride)
{
    if (stream >= d3d9STREAM_COUNT)
        return D3DERR_INVALIDCALL;
    STREAM& s = m_streams[stream];
    d3d9Rebind(s.buffer, buffer);
    s.offset = offset;
    s.stride = stride;
    // Marked even when nothing changed. This mark alone does not prevent joining: JoinsHeld leaves
    // it out of its mask and compares buffers and strides itself. Offsets may differ, because
    // joined vertices are copied.
    m_dirty |= DIRTY_FORMAT;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetStreamSourceFreq(uint32_t stream, uint32_t setting)
{
    // The two top bits say what the number in the lower 30 means: with the indexed flag it counts
    // instances, with the instance flag it is a step rate. Both flags together, a number of 0, or
    // instance data on stream 0 are refused.
    const uint32_t kinds = setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
    if (stream >= d3d9STREAM_COUNT || kinds == (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA) ||
        (stream == 0 && (setting & D3DSTREAMSOURCE_INSTANCEDATA)) || (setting & 0x3FFFFFFF) == 0)
        return D3DERR_INVALIDCALL;
    m_streams[stream].frequency = setting;
    m_dirty |= DIRTY_FORMAT;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetIndices(d3d9INDEX_BUFFER* buffer)
{
    // No dirty mark is needed: Draw compares the buffer's name with the one in the vertex array at
    // each indexed draw.
    d3d9Rebind(m_indices, buffer);
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, d3d9VERTEX_DECLARATION** decl)
{
    if (!elements || !decl)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    for (uint32_t i = 0;; ++i) {
        // The bound is tested before the element is read, so a list without its end marker stops
        // at the limit. The marker itself counts as one of the elements.
        if (i >= d3d9MAX_DECL_ELEMENTS)
            return D3DERR_INVALIDCALL;
        list.push_back(elements[i]);
        // The end marker has stream 0xFF and must be recognised before the stream check, which
        // would refuse it. It has already been added, so the stored list ends with it.
        if (elements[i].Stream == 0xFF)
            break;
        if (elements[i].Stream >= d3d9STREAM_COUNT || elements[i].Type >= D3DDECLTYPE_UNUSED ||
            elements[i].Usage > D3DDECLUSAGE_SAMPLE)
            return D3DERR_INVALIDCALL;
    }
    *decl = d3d9GlMakeDeclaration(m_system, std::move(list));
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetVertexDeclaration(d3d9VERTEX_DECLARATION* decl)
{
    // The same declaration again costs nothing. A different one with equal elements still lets a
    // draw join, since JoinsHeld compares the elements and not the pointers.
    if (m_decl != decl) {
        d3d9Rebind(m_decl, decl);
        m_dirty |= DIRTY_FORMAT;
    }
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateVertexShader(const void* blob, size_t size, d3d9VERTEX_SHADER** shader)
{
    d3d9SHADER_BLOB_INFO info;
    // The blob is read and its kind checked without the context, so a pixel shader passed here is
    // turned down before any OpenGL work.
    if (!shader || !d3d9ReadShaderBlob(blob, size, info) || info.kind != d3d9SHADER_VERTEX)
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    d3d9GL_SHADER_CODE code;
    // The system supplies the compiled stage for the blob. On failure no shader object is made and
    // the caller's pointer is not written.
    if (!m_system->AcquireStage(info, code))
        return D3DERR_INVALIDCALL;
    *shader = d3d9GlMakeVertexShader(m_system, std::move(code));
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreatePixelShader(const void* blob, size_t size, d3d9PIXEL_SHADER** shader)
{
    d3d9SHADER_BLOB_INFO info;
    // As for vertex shaders, with the kind turned round: a vertex blob is refused here.
    if (!shader || !d3d9ReadShaderBlob(blob, size, info) || info.kind != d3d9SHADER_PIXEL)
        return D3DERR_INVALIDCALL;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    d3d9GL_SHADER_CODE code;
    if (!m_system->AcquireStage(info, code))
        return D3DERR_INVALIDCALL;
    *shader = d3d9GlMakePixelShader(m_system, std::move(code));
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetVertexShader(d3d9VERTEX_SHADER* shader)
{
    // No dirty mark here or in SetPixelShader: CurrentProgram looks up the pair of shaders at
    // every draw.
    d3d9Rebind(m_vs, shader);
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetPixelShader(d3d9PIXEL_SHADER* shader)
{
    d3d9Rebind(m_ps, shader);
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    // Written as a subtraction because start + count could wrap: 1 + 0xFFFFFFFF is 0. With start
    // 250 there is room for 6 registers, so a count of 10 is refused. Start 256 passes only with
    // count 0, which changes nothing.
    if (!data || start > 256 || count > 256 - start)
        return D3DERR_INVALIDCALL;
    if (count) {
        std::memcpy(m_vsConstants[start], data, size_t(count) * 16);
        // The range grows to cover each change since the last upload. It may differ between joined
        // draws, as each of them keeps its own copy of the vertex registers.
        m_vsDirtyFirst = std::min(m_vsDirtyFirst, start);
        m_vsDirtyEnd = std::max(m_vsDirtyEnd, start + count);
    }
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (!data || start > 256 || count > 256 - start)
        return D3DERR_INVALIDCALL;
    if (count) {
        std::memcpy(m_psConstants[start], data, size_t(count) * 16);
        // Unlike a vertex register change, this one stops joining: there is a single set of pixel
        // registers for a whole batch, and JoinsHeld refuses while the range is not empty.
        m_psDirtyFirst = std::min(m_psDirtyFirst, start);
        m_psDirtyEnd = std::max(m_psDirtyEnd, start + count);
    }
    return D3D_OK;
}

// --- draws -------------------------------------------------------------------------------------

void d3d9GL_DEVICE::SendConstants()
{
    // One run from the lowest to the highest changed register goes out, with the unchanged ones
    // between. Registers 10..13 and 200 changed give bytes 160 to 3216, that is 191 registers of
    // 16 bytes. The run lands in set 0, so a held draw must have gone out first.
    if (m_vsDirtyFirst < m_vsDirtyEnd)
        glNamedBufferSubData(m_uniformBuffers[0], GLintptr(m_vsDirtyFirst) * 16,
                             GLsizeiptr(m_vsDirtyEnd - m_vsDirtyFirst) * 16, m_vsConstants[m_vsDirtyFirst]);
    if (m_psDirtyFirst < m_psDirtyEnd)
        glNamedBufferSubData(m_uniformBuffers[1], GLintptr(m_psDirtyFirst) * 16,
                             GLsizeiptr(m_psDirtyEnd - m_psDirtyFirst) * 16, m_psConstants[m_psDirtyFirst]);
    // First 256 with end 0 is the empty range: any later change lowers one and raises the other
    // through min and max.
    m_vsDirtyFirst = m_psDirtyFirst = 256;
    m_vsDirtyEnd = m_psDirtyEnd = 0;
}

d3d9GL_SYSTEM::PROGRAM d3d9GL_DEVICE::CurrentProgram()
{
    const d3d9GL_SHADER_CODE* vertex = d3d9GlShaderOf(m_vs);
    const d3d9GL_SHADER_CODE* pixel = d3d9GlShaderOf(m_ps);
    // Both stages must be set and compiled, otherwise the empty program tells PrepareDraw to skip
    // the draw.
    if (!vertex || !pixel || !vertex->name || !pixel->name)
        return {};
    // The alpha test is compiled into the program only where it can reject
    // a pixel: the states choose the program at every draw.
    const uint32_t alphaVariant =
        d3d9GlAlphaVariant(m_renderStates[D3DRS_ALPHATESTENABLE], m_renderStates[D3DRS_ALPHAFUNC]);
    return m_system->Program(*vertex, *pixel, alphaVariant);
}

// Brings OpenGL up to date with the recorded state for a draw issued right after it. Any held draw
// must already be out: this call changes the program, bindings and registers it depends on.
bool d3d9GL_DEVICE::PrepareDraw()
{
    const d3d9GL_SYSTEM::PROGRAM program = CurrentProgram();
    if (!program.name) {
        // The draw is counted and left out. Its caller still answers D3D_OK, so a missing program
        // does not show as an error.
        ++m_skippedDraws;
        return false;
    }
    // A name bound before programs were deleted may name another since.
    if (program != m_boundProgram || m_boundGeneration != m_system->ProgramGeneration()) {
        // A program in use overrides the bound pipeline: none is in use
        // while a pipeline draws.
        if (program.pipeline) {
            glUseProgram(0);
            glBindProgramPipeline(program.name);
        } else
            glUseProgram(program.name);
        // The generation is stored with the name, so that a program deleted and replaced under the
        // same number is bound afresh.
        m_boundProgram = program;
        m_boundGeneration = m_system->ProgramGeneration();
    }
    ApplyStates();
    SendTargetsPending();
    SendConstants();
    return true;
}

// Whether a new draw can share one multi-draw with the held ones, which needs all but the vertex
// registers, stream offsets and draw ranges to be equal. It changes nothing. With one register set
// the count limit is reached by the first held draw, so nothing joins.
bool d3d9GL_DEVICE::JoinsHeld(uint32_t mode, bool indexed, uint32_t indexType)
{
    // States, samplers, textures, targets and pixel registers as they were
    // sent for the held draw (no buffer or texture was written since: a
    // lock or an unlock that reaches OpenGL takes a call scope, and a fill
    // sends the held draw); the format is compared below.
    if (m_held.count == 0 || m_held.count >= m_system->Context().RegisterSets() ||
        (m_dirty & ~uint32_t(DIRTY_FORMAT)) || m_samplerDirty || m_psDirtyFirst < m_psDirtyEnd || m_held.mode != mode ||
        m_held.indexType != (indexed ? indexType : 0))
        return false;
    // A multi-draw reads one index buffer, so it must be the one already in the vertex array.
    // Where each draw starts in it may differ.
    if (indexed) {
        D3DFORMAT format = D3DFMT_INDEX16;
        const d3d9GL_BUFFER* indices = d3d9GlIndexBufferOf(m_indices, &format);
        if (!indices || indices->Name() != m_elementBuffer)
            return false;
    }
    // Shaders and the alpha test leave no dirty mark that would show a change of program, so the
    // choice is made again and compared with the bound one.
    if (m_boundGeneration != m_system->ProgramGeneration() || CurrentProgram() != m_boundProgram)
        return false;
    // Each bound texture samples the level of detail it was sent with
    // (SetLOD since then is applied by a draw that goes alone).
    for (uint32_t slot = 0; slot < d3d9SAMPLER_SLOT_COUNT; ++slot) {
        // The level asked for is limited to the last one there is: level 5 of a texture with 4
        // levels means level 3. If that differs from the level the store was last set to, the draw
        // has to go through PrepareDraw.
        d3d9GL_TEXTURE_BASE* texture = slot == 16 ? nullptr : d3d9GlTextureOf(m_textures[slot]);
        if (texture && std::min(texture->Lod(), texture->Store().LevelCount() - 1) != texture->Store().BaseLevel())
            return false;
    }
    // The same elements from the same buffers with the same strides, every
    // stream read per vertex.
    const std::vector<D3DVERTEXELEMENT9>& elements = d3d9GlDeclarationOf(m_decl);
    // The sizes are compared first, so the byte comparison stays within both lists.
    if (elements.size() != m_formatElements.size() ||
        std::memcmp(elements.data(), m_formatElements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9)) != 0)
        return false;
    for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream) {
        const STREAM& s = m_streams[stream];
        const d3d9GL_BUFFER* buffer = d3d9GlVertexBufferOf(s.buffer);
        // The names are compared for all streams, used or not, with 0 for an empty one. Any
        // frequency but 1 means instancing, which a multi-draw of single instances cannot give.
        if ((buffer ? buffer->Name() : 0) != m_held.names[stream] || s.frequency != 1)
            return false;
        // The held draw read each stream per vertex too.
        const STREAM_BINDING& bound = m_streamBindings[stream];
        // Vertices are copied whole at the stream's stride, and the runs are read with the stride
        // already bound. A stride of 0 has no vertices to copy, so such a draw goes alone.
        if ((m_formatUsedStreams & (1u << stream)) && (s.stride != bound.stride || s.stride == 0 || bound.divisor))
            return false;
    }
    return true;
}

// Appends the vertices draw i reads to one run per stream and works out the base that finds them
// there. False leaves the runs and the count as they were, since all checks come before the first
// copy. The runs stay in step: each holds copiedVertices vertices, so one vertex number fits every
// stream.
bool d3d9GL_DEVICE::CopyHeldVertices(uint32_t i, const uint32_t* offsets)
{
    // A bound on the copies a batch makes (a larger draw is not worth
    // scanning: it goes alone).
    constexpr uint32_t kMostVertices = 65536;
    // The first vertex the draw reads and how many.
    int64_t first = int64_t(m_held.starts[i]);
    int64_t lowIndex = 0;
    uint32_t count = uint32_t(m_held.counts[i]);
    if (count > kMostVertices)
        return false;
    // An indexed draw names its vertices through the buffer, so the span it reads has to be found
    // by scanning. It needs the indices readable on this side; without them the draw cannot join.
    if (m_held.indexType) {
        D3DFORMAT format = D3DFMT_INDEX16;
        const d3d9GL_BUFFER* indices = d3d9GlIndexBufferOf(m_indices, &format);
        const uint8_t* bytes = indices ? indices->Bytes() : nullptr;
        if (!bytes)
            return false;
        uint32_t low = UINT32_MAX, high = 0;
        const uint8_t* at = bytes + m_held.starts[i];
        // The lowest and highest index of the draw, of the buffer's width.
        auto range = [&](auto index) {
            for (uint32_t k = 0; k < count; ++k) {
                // memcpy reads the index whatever its alignment, as the buffer's bytes are untyped
                // here.
                std::memcpy(&index, at + size_t(k) * sizeof index, sizeof index);
                low = std::min<uint32_t>(low, index), high = std::max<uint32_t>(high, index);
            }
        };
        // The argument's value is not used; its type tells the lambda how wide an index is.
        if (m_held.indexType == GL_UNSIGNED_INT)
            range(uint32_t(0));
        else
            range(uint16_t(0));
        lowIndex = low;
        // The whole span from lowest to highest index is copied, unused vertices between included,
        // so the indices can stay as they are. Indices 40 to 59 with base vertex 1000 give first
        // 1040 and count 20.
        first = int64_t(m_held.baseVertices[i]) + low;
        count = high - low + 1;
    }
    // A negative base can point before the buffer's start. The limit is for the batch together:
    // with 65000 vertices copied, a draw of 537 or more no longer fits.
    if (first < 0 || count > kMostVertices - m_held.copiedVertices)
        return false;
    for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream) {
        if (!(m_formatUsedStreams & (1u << stream)))
            continue;
        const d3d9GL_BUFFER* buffer = d3d9GlVertexBufferOf(m_streams[stream].buffer);
        const uint64_t stride = m_streams[stream].stride;
        // Done in 64 bits, so that a large start or stride does not wrap before it is compared
        // with the buffer's size.
        const uint64_t from = offsets[stream] + uint64_t(first) * stride;
        if (!buffer || !buffer->Bytes() || from + count * stride > buffer->Size())
            return false;
    }
    for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream) {
        if (!(m_formatUsedStreams & (1u << stream)))
            continue;
        const uint8_t* bytes = d3d9GlVertexBufferOf(m_streams[stream].buffer)->Bytes();
        const size_t stride = m_streams[stream].stride;
        const uint8_t* from = bytes + offsets[stream] + size_t(first) * stride;
        m_heldVertices[stream].insert(m_heldVertices[stream].end(), from, from + count * stride);
    }
    // Indices are not rewritten, so the base makes up for where the copy lies. With 100 vertices
    // copied before and indices 40 to 59, the base is 100 - 40 = 60 and index 40 reads vertex 100.
    // Without indices lowIndex is 0 and this is the draw's first vertex.
    m_held.copyBases[i] = int32_t(int64_t(m_held.copiedVertices) - lowIndex);
    m_held.copiedVertices += count;
    return true;
}

// The context stores a plain function and a pointer, so this static step leads back to the device
// that held the draw.
void d3d9GL_DEVICE::SendHeldOf(void* device) { static_cast<d3d9GL_DEVICE*>(device)->SendHeld(); }

// Issues whatever is held, as a single draw or a multi-draw, and leaves nothing held. It relies on
// OpenGL still being as PrepareDraw left it for the first draw, so it must run before any state is
// sent for another.
void d3d9GL_DEVICE::SendHeld()
{
    const uint32_t count = m_held.count;
    if (count == 0)
        return;
    // Cleared before the OpenGL calls, and the context's note of it with it, so the same draws
    // cannot be run a second time.
    m_held.count = 0;
    m_system->Context().HoldWork(nullptr, nullptr);
    const GLenum mode = m_held.mode;
    // A draw nobody joined reads its original buffers, which are still bound. No vertices were
    // copied for it.
    if (count == 1) {
        if (m_held.indexType)
            glDrawElementsBaseVertex(mode, m_held.counts[0], m_held.indexType,
                                     reinterpret_cast<const void*>(m_held.starts[0]), m_held.baseVertices[0]);
        else
            glDrawArrays(mode, GLint(m_held.starts[0]), m_held.counts[0]);
        return;
    }
    // Set 0 already holds the first draw's registers from SendConstants, so the upload starts at
    // set 1. With 3 draws, sets 1 and 2 are sent.
    glNamedBufferSubData(m_uniformBuffers[0], d3d9GL_REGISTER_SET_BYTES,
                         GLsizeiptr(count - 1) * d3d9GL_REGISTER_SET_BYTES, m_heldRegisters[1]);
    // The copies in fresh storage (draws made before may still read the
    // last), a run a stream, each stream bound to its run.
    size_t total = 0;
    size_t runs[d3d9STREAM_COUNT] = {};
    for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream)
        if (m_formatUsedStreams & (1u << stream)) {
            runs[stream] = total;
            // Each run starts at a multiple of 16 bytes: a run of 100 bytes takes up 112.
            total += (m_heldVertices[stream].size() + 15) & ~size_t(15);
        }
    if (!m_heldBuffer)
        glCreateBuffers(1, &m_heldBuffer);
    glNamedBufferData(m_heldBuffer, GLsizeiptr(total), nullptr, GL_STREAM_DRAW);
    for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream)
        if (m_formatUsedStreams & (1u << stream)) {
            std::vector<uint8_t>& run = m_heldVertices[stream];
            glNamedBufferSubData(m_heldBuffer, GLintptr(runs[stream]), GLsizeiptr(run.size()), run.data());
            run.clear();
            // The record of what is bound is kept true to the vertex array. The stride stays, as
            // the copies have the same layout as their sources.
            STREAM_BINDING& bound = m_streamBindings[stream];
            bound.name = m_heldBuffer;
            bound.offset = uint32_t(runs[stream]);
            glVertexArrayVertexBuffer(m_vertexArray, stream, bound.name, GLintptr(bound.offset), GLsizei(bound.stride));
        }
    // The next draw binds its own streams again.
    m_dirty |= DIRTY_FORMAT;
    if (m_held.indexType) {
        const void* offsets[d3d9GL_REGISTER_SETS];
        for (uint32_t i = 0; i < count; ++i)
            offsets[i] = reinterpret_cast<const void*>(m_held.starts[i]);
        // The index buffer and the start offsets are the original ones; only the base vertices are
        // replaced, so that the indices point into the copies.
        glMultiDrawElementsBaseVertex(mode, m_held.counts, m_held.indexType, offsets, GLsizei(count), m_held.copyBases);
    } else
        glMultiDrawArrays(mode, m_held.copyBases, m_held.counts, GLsizei(count));
}

// The common path of the two buffer draws. It checks the call, tries to join the held draw, and
// otherwise sends that one, prepares the state and either holds the new draw or issues it.
HRESULT d3d9GL_DEVICE::Draw(D3DPRIMITIVETYPE type, uint32_t primitiveCount, bool indexed, int32_t baseVertex,
                            uint32_t start)
{
    // Counted in 64 bits and limited to what OpenGL's signed counts can carry. Ten triangles are
    // 30 vertices as a list and 12 as a strip.
    const uint64_t vertices = d3d9PrimitiveVertices(type, primitiveCount);
    if (!m_inScene || !m_decl || vertices == 0 || vertices > INT32_MAX)
        return D3DERR_INVALIDCALL;
    D3DFORMAT indexFormat = D3DFMT_INDEX16;
    const d3d9GL_BUFFER* indices = indexed ? d3d9GlIndexBufferOf(m_indices, &indexFormat) : nullptr;
    const uint32_t indexBytes = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Compared in indices, not bytes: 120 bytes of 16-bit indices hold 60, so start 30 with 30
    // indices passes and with 33 does not.
    if (indexed && (!indices || uint64_t(start) + vertices > indices->Size() / indexBytes || !indices->Name()))
        return D3DERR_INVALIDCALL;
    if (!indexed && uint64_t(start) + vertices > INT32_MAX)
        return D3DERR_INVALIDCALL;
    // The one scope in this device that keeps held work, since running it here would leave nothing
    // to join.
    SCOPE scope(m_system->Context(), true);
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    // Only this device's held draw may be joined (or held over): another
    // device's goes out first.
    if (m_system->Context().HeldOwner() != this)
        m_system->Context().RunHeldWork();
    // Stream 0 counted as indexed data: that many instances.
    GLsizei instances = 1;
    // The low 30 bits carry the count: the indexed flag with 50 draws 50 instances. Without the
    // flag it is 1, which alone can be held or joined.
    if (m_streams[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA)
        instances = GLsizei(std::max(1u, m_streams[0].frequency & 0x3FFFFFFF));
    const GLenum mode = PrimitiveMode(type);
    const GLenum glType = indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // OpenGL takes the start of an indexed draw as a byte offset, so index 30 of a 16-bit buffer
    // becomes 60. For other draws it stays a vertex number.
    const uintptr_t first = indexed ? uintptr_t(start) * indexBytes : start;
    if (instances == 1 && m_joinDraws && JoinsHeld(mode, indexed, glType)) {
        // Slot i is filled in before it is known whether the draw can join. As long as the count
        // is not raised, the entry has no effect.
        const uint32_t i = m_held.count;
        m_held.counts[i] = GLsizei(vertices);
        m_held.starts[i] = first;
        m_held.baseVertices[i] = baseVertex;
        // The first draw's vertices are copied once another joins it: its
        // buffers are unchanged (as above), or locked, which gives no bytes.
        uint32_t offsets[d3d9STREAM_COUNT];
        for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream)
            offsets[stream] = m_streams[stream].offset;
        // The first draw's vertices are copied only when i is 1; for later draws they are there
        // already. The first draw uses the offsets saved with it, since the streams may have moved
        // since.
        const bool copied = (i > 1 || CopyHeldVertices(0, m_held.offsets)) && CopyHeldVertices(i, offsets);
        if (copied) {
            m_held.count = i + 1;
            // The draw's registers are kept now, because the caller may change them before the
            // batch goes out. The dirty range is left alone, so the next PrepareDraw still sends
            // them to set 0.
            std::memcpy(m_heldRegisters[i], m_vsConstants, sizeof m_vsConstants);
            ++m_system->Counts().joinedDraws;
            MarkTargetsDrawn(true);
            return D3D_OK;
        }
        // The second draw could not join, so the first goes out alone from its own buffers and its
        // copy is thrown away. With i above 1 the draws already joined are still a valid batch and
        // keep theirs.
        if (i == 1) {
            for (std::vector<uint8_t>& run : m_heldVertices)
                run.clear();
            m_held.copiedVertices = 0;
        }
    }
    // Sent before PrepareDraw touches any state, because the held draws depend on the old one.
    SendHeld();
    if (!PrepareDraw())
        return D3D_OK;
    // The generation guards against a deleted buffer whose name has been given to a new one: the
    // number would match but the vertex array would not hold the new buffer.
    if (indexed && (indices->Name() != m_elementBuffer || m_elementGeneration != m_system->BufferGeneration())) {
        glVertexArrayElementBuffer(m_vertexArray, indices->Name());
        m_elementBuffer = indices->Name();
        m_elementGeneration = m_system->BufferGeneration();
    }
    // A borrowed context is given up when this call ends, so holding the draw would gain nothing;
    // it is issued at once, as instanced draws are.
    if (instances == 1 && !scope.Borrowed()) {
        // Held for the draws that may join it.
        m_held.count = 1;
        m_held.mode = mode;
        m_held.indexType = indexed ? glType : 0;
        for (uint32_t stream = 0; stream < d3d9STREAM_COUNT; ++stream) {
            const d3d9GL_BUFFER* buffer = d3d9GlVertexBufferOf(m_streams[stream].buffer);
            // The buffers' names and the offsets are noted as they are now: JoinsHeld compares the
            // names, and CopyHeldVertices needs the offsets if a second draw joins.
            m_held.names[stream] = buffer ? buffer->Name() : 0;
            m_held.offsets[stream] = m_streams[stream].offset;
        }
        m_held.copiedVertices = 0;
        m_held.counts[0] = GLsizei(vertices);
        m_held.starts[0] = first;
        m_held.baseVertices[0] = baseVertex;
        // From here the context can run the draw by itself, before a call that does not keep it or
        // before the context is given up.
        m_system->Context().HoldWork(&SendHeldOf, this);
    } else if (indexed)
        glDrawElementsInstancedBaseVertex(mode, GLsizei(vertices), glType, reinterpret_cast<const void*>(first),
                                          instances, baseVertex);
    else
        glDrawArraysInstanced(mode, GLint(start), GLsizei(vertices), instances);
    m_system->CountWork();
    ++m_system->Counts().draws;
    MarkTargetsDrawn(true);
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount)
{
    // The start vertex is passed as the start, with no base vertex, which only indexed draws use.
    return Draw(type, primitiveCount, false, 0, startVertex);
}

HRESULT d3d9GL_DEVICE::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                                            uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    (void)minIndex, (void)vertexCount;
    // The index range the caller states is not relied on; CopyHeldVertices reads the real one from
    // the buffer when it needs it.
    return Draw(type, primitiveCount, true, baseVertex, startIndex);
}

HRESULT d3d9GL_DEVICE::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                       uint32_t stride)
{
    const uint64_t count = d3d9PrimitiveVertices(type, primitiveCount);
    // The byte count must fit 32 bits, as it is stored in one. The product is formed in 64 bits,
    // so it cannot wrap before the test.
    if (!m_inScene || !m_decl || !vertices || !stride || count == 0 || count * stride > UINT32_MAX)
        return D3DERR_INVALIDCALL;
    // This scope sends the held draw first, so the stream and state changes below cannot reach it.
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    const uint32_t bytes = uint32_t(count * stride);
    if (!m_userVertices)
        glCreateBuffers(1, &m_userVertices);
    // Fresh storage each time: an earlier draw may still read the last.
    m_userVerticesSize = std::max(m_userVerticesSize, bytes);
    // The allocation keeps the largest size used so far, while only the bytes of this draw are
    // written into it.
    glNamedBufferData(m_userVertices, GLsizeiptr(m_userVerticesSize), nullptr, GL_STREAM_DRAW);
    glNamedBufferSubData(m_userVertices, 0, GLsizeiptr(bytes), vertices);
    // Stream 0 is unbound afterwards, as the layer says.
    d3d9Rebind(m_streams[0].buffer, static_cast<d3d9VERTEX_BUFFER*>(nullptr));
    // These fields describe the caller's data while PrepareDraw runs; the stride goes back to 0 at
    // the end.
    m_streams[0].offset = 0;
    m_streams[0].stride = stride;
    m_dirty |= DIRTY_FORMAT;
    if (PrepareDraw()) {
        // Bound after PrepareDraw, because stream 0 has no buffer object of the layer to bind and
        // this puts the caller's data in its place. The record next to it is updated so that it
        // matches the vertex array.
        glBindVertexBuffer(0, m_userVertices, 0, GLsizei(stride));
        m_streamBindings[0].name = m_userVertices;
        m_streamBindings[0].offset = 0;
        m_streamBindings[0].stride = stride;
        glDrawArrays(PrimitiveMode(type), 0, GLsizei(count));
        m_system->CountWork();
        ++m_system->Counts().draws;
        MarkTargetsDrawn(true);
    }
    m_streams[0].stride = 0;
    // Marked once more because the vertex array now holds the caller's data in stream 0, and the
    // next draw has to bind its own streams.
    m_dirty |= DIRTY_FORMAT;
    return D3D_OK;
}

HRESULT d3d9GL_DEVICE::CreateQuery(D3DQUERYTYPE type, d3d9QUERY** query)
{
    const bool known = type == D3DQUERYTYPE_EVENT || type == D3DQUERYTYPE_OCCLUSION || type == D3DQUERYTYPE_TIMESTAMP ||
                       type == D3DQUERYTYPE_TIMESTAMPDISJOINT || type == D3DQUERYTYPE_TIMESTAMPFREQ;
    // An unsupported type is answered before the null test below, so a caller that only asks gets
    // the right reply for either case without the context being needed.
    if (!known)
        return D3DERR_NOTAVAILABLE;
    // A null query asks only whether the type is supported.
    if (!query)
        return D3D_OK;
    SCOPE scope(m_system->Context());
    if (!Usable(scope))
        return D3DERR_INVALIDCALL;
    *query = d3d9GlMakeQuery(m_system, type);
    return D3D_OK;
}
