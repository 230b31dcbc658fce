/*
 * Creates the OpenGL 4.5 core context and decides which thread may use it. Without a real display
 * it comes from EGL with no surface, otherwise from SDL with a hidden window, and m_headless picks
 * the path in the methods that differ. m_owner names the thread that has the context, and m_held
 * tells a lasting Acquire from the loan a CALL_SCOPE takes for a single call; m_lock guards both
 * once creation is done. One piece of work can be put off with HoldWork, and it runs before the
 * context passes to another thread.
 */
#include "platform/d3d9/d3d9_gl_context.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9_gl_shader.h"
#include "platform/plt_window.h"

namespace {

// eglGetError also clears the error it reports, so this must be called straight after the EGL call
// that failed, and once only.
std::string EglError()
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
    return code;
}

std::atomic<d3d9GL_MESSAGE_HOOK> gMessageHook{nullptr};

// Whether the window layer runs on a real display: only then is there a
// window to draw into.
bool OnDesktop() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && !pltIsHeadless(); }

}   // namespace

d3d9GL_MESSAGE_HOOK d3d9SetGlMessageHook(d3d9GL_MESSAGE_HOOK hook) { return gMessageHook.exchange(hook); }

// Text beyond 2047 characters is cut off. The hook gets the line without a newline; stderr gets
// one added. The hook is loaded once, so the pointer tested is the pointer called even if another
// thread swaps it.
void d3d9GlMessage(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (d3d9GL_MESSAGE_HOOK hook = gMessageHook.load())
        hook(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

// Both Init methods leave the context current on the calling thread, which the version check and
// the memory probe rely on. That thread therefore starts as the holder and must call Release
// before another can take over. On failure the destructor clears up whatever was made so far.
std::unique_ptr<d3d9GL_CONTEXT> d3d9GL_CONTEXT::Create(std::string& error)
{
    std::unique_ptr<d3d9GL_CONTEXT> context(new d3d9GL_CONTEXT());
    context->m_headless = !OnDesktop();
    const bool made = context->m_headless ? context->InitHeadless(error) : context->InitDesktop(error);
    if (!made)
        return nullptr;
    context->m_owner = std::this_thread::get_id();
    context->m_held = true;
    if (!context->CheckVersion(error))
        return nullptr;
    context->m_sharesMemory = context->ProbeSharedMemory();
    return context;
}

bool d3d9GL_CONTEXT::InitHeadless(std::string& error)
{
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        error = "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return false;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        error = "EGL's surfaceless platform does not start (error " + EglError() + ")";
        return false;
    }
    // Stored only once the display has started, so the destructor finds either null or a display
    // it can use.
    m_display = display;
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") ||
        !epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") || !eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL gives no OpenGL context without a surface";
        return false;
    }
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        error = "EGL makes no OpenGL 4.5 core context (error " + EglError() + ")";
        return false;
    }
    m_eglContext = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = "the OpenGL context cannot be made current";
        return false;
    }
    return true;
}

bool d3d9GL_CONTEXT::InitDesktop(std::string& error)
{
    // SDL keeps these attributes for the whole program, so values set for an earlier window would
    // otherwise carry over into this one.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The device draws into framebuffers of its own and copies the back
    // buffer to the window: the window needs colour only.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // SDL needs a window to create a context. This one also stands in whenever UseWindow is given
    // null.
    m_ownWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_ownWindow) {
        error = std::string("no OpenGL window: ") + SDL_GetError();
        return false;
    }
    m_sdlContext = SDL_GL_CreateContext(m_ownWindow);
    if (!m_sdlContext) {
        error = std::string("no OpenGL 4.5 core context: ") + SDL_GetError();
        return false;
    }
    m_window = m_ownWindow;
    return true;
}

bool d3d9GL_CONTEXT::CheckVersion(std::string& error)
{
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    m_renderer = renderer ? renderer : "unknown renderer";
    // 4.5 gives 45 and passes, 4.6 gives 46 and passes, 3.3 gives 33 and is refused. The profile
    // is tested as well, so a compatibility context is refused whatever its number.
    if (major * 10 + minor < 45 || !(profile & GL_CONTEXT_CORE_PROFILE_BIT)) {
        error = "the OpenGL context is " + std::to_string(major) + "." + std::to_string(minor) +
                ((profile & GL_CONTEXT_CORE_PROFILE_BIT) ? " core" : "") + " (" + m_renderer + "), not 4.5 core";
        return false;
    }
    // The vertex stage reads its registers from the set of its draw within
    // a multi-draw (d3d9_gl_shader.h); without draw parameters or blocks
    // that large, from one set, and each draw goes alone.
    GLint blockSize = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &blockSize);
    // TVX_GL_ONE_REGISTER_SET (not empty) asks for one set where there are more.
    const char* oneSet = std::getenv("TVX_GL_ONE_REGISTER_SET");
    m_registerSets = d3d9GL_REGISTER_SETS;
    if ((oneSet && oneSet[0]) || !epoxy_has_gl_extension("GL_ARB_shader_draw_parameters") ||
        blockSize < GLint(d3d9GL_REGISTER_SETS * d3d9GL_REGISTER_SET_BYTES)) {
        d3d9GlMessage("gl device: %s has no shader draw parameters or %u-byte uniform blocks: draws go one by one",
                      m_renderer.c_str(), unsigned(d3d9GL_REGISTER_SETS * d3d9GL_REGISTER_SET_BYTES));
        m_registerSets = 1;
    }
    return true;
}

// Builds an anonymous file with the header at its start and room for the texels from byte 4096,
// then imports it as a memory object. For 65536 bytes the file is 69632 bytes long. Returns 0 on
// failure; otherwise the caller owns the memory object and deletes it. The context must be
// current.
uint32_t d3d9GL_CONTEXT::ImportTextureMemory(uint64_t bytes) const
{
    // The header llvmpipe's import checks, ahead of the texels at a page.
    struct HEADER {
        uint64_t size, offset;
        uint8_t driverHash[16];
    };
    static const uint8_t kLlvmpipeHash[16] = {0x6c, 0xb9, 0xee, 0x07, 0x4a, 0x0b, 0xad, 0x7b,
                                              0x01, 0x2e, 0x1b, 0xe9, 0x69, 0x7e, 0x53, 0x0f};
    const uint64_t offset = 4096;
    // Keeps the sum of offset and bytes from wrapping round to a small file size.
    if (bytes > UINT64_MAX - offset)
        return 0;
    HEADER header = {offset + bytes, offset, {}};
    std::memcpy(header.driverHash, kLlvmpipeHash, sizeof header.driverHash);
    const int fd = memfd_create("tvx texture memory", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    // ftruncate sets the full length and pwrite fills in the header alone; the rest of the file
    // reads as zeros. Until the import, each failure has to close the descriptor here.
    if (ftruncate(fd, off_t(header.size)) != 0 || pwrite(fd, &header, sizeof header, 0) != ssize_t(sizeof header)) {
        close(fd);
        return 0;
    }
    GLuint memory = 0;
    glCreateMemoryObjectsEXT(1, &memory);
    // The import owns the descriptor from here, whatever it answers.
    glImportMemoryFdEXT(memory, header.size, GL_HANDLE_TYPE_OPAQUE_FD_EXT, fd);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteMemoryObjectsEXT(1, &memory);
        return 0;
    }
    return memory;
}

// Finds out by trial whether two textures can share one piece of imported memory: both are placed
// at its start, one is cleared to a colour and the other is read back. Only a renderer whose name
// begins with llvmpipe is tried.
bool d3d9GL_CONTEXT::ProbeSharedMemory() const
{
    if (m_renderer.rfind("llvmpipe", 0) != 0 || !epoxy_has_gl_extension("GL_EXT_memory_object_fd"))
        return false;
    const GLuint memory = ImportTextureMemory(65536);
    if (!memory)
        return false;
    GLuint textures[2] = {};
    glCreateTextures(GL_TEXTURE_2D, 2, textures);
    for (GLuint texture : textures)
        glTextureStorageMem2DEXT(texture, 1, GL_RGBA8, 4, 4, memory, 0);
    // A failed import leaves the textures without storage, and no error.
    GLint width = 0;
    glGetTextureLevelParameteriv(textures[1], 0, GL_TEXTURE_WIDTH, &width);
    // 4 by 4 texels of 4 bytes make 64. The array starts as zeros, so if the import failed and
    // nothing is read, the comparison below fails at the first texel.
    uint8_t texels[64] = {};
    const uint8_t colour[4] = {0x12, 0x34, 0x56, 0x78};
    if (width == 4) {
        glClearTexImage(textures[0], 0, GL_RGBA, GL_UNSIGNED_BYTE, colour);
        glGetTextureImage(textures[1], 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof texels, texels);
    }
    glDeleteTextures(2, textures);
    glFinish();
    glDeleteMemoryObjectsEXT(1, &memory);
    // OpenGL can have several error flags set at once, so they are read until none is left; a
    // later glGetError would otherwise report an error of the probe.
    while (glGetError() != GL_NO_ERROR) {
    }
    for (size_t at = 0; at < sizeof texels; at += 4)
        if (std::memcmp(texels + at, colour, 4) != 0)
            return false;
    return true;
}

// Copes with a context that was only partly created, testing each handle first. The context is
// detached from the calling thread before it is destroyed, and the SDL context goes before the
// window it was made with.
d3d9GL_CONTEXT::~d3d9GL_CONTEXT()
{
    if (m_headless) {
        // The display stays initialised until the process ends: the
        // surfaceless display is one for the process, and terminating it
        // unloads Mesa's driver, which a later system would load again.
        if (m_display) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_eglContext)
                eglDestroyContext(m_display, m_eglContext);
        }
        return;
    }
    if (m_sdlContext) {
        SDL_GL_MakeCurrent(m_ownWindow, nullptr);
        SDL_GL_DeleteContext(m_sdlContext);
    }
    if (m_ownWindow)
        SDL_DestroyWindow(m_ownWindow);
}

// Only binds or unbinds on the calling thread. It neither takes m_lock nor updates m_owner, so its
// callers do both. EGL answers nonzero for success and SDL answers 0, hence the comparison.
bool d3d9GL_CONTEXT::MakeCurrent(bool current)
{
    if (m_headless)
        return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, current ? m_eglContext : EGL_NO_CONTEXT);
    return SDL_GL_MakeCurrent(m_window, current ? m_sdlContext : nullptr) == 0;
}

// Succeeds if the caller already has the context or nobody does; it does not wait for another
// thread. A default thread id stands for no owner.
bool d3d9GL_CONTEXT::Acquire()
{
    std::lock_guard<std::mutex> hold(m_lock);
    const std::thread::id self = std::this_thread::get_id();
    if (m_owner == self) {
        // Turns a loan into a lasting hold: a CALL_SCOPE open around this call sees m_held when it
        // ends and leaves the context here.
        m_held = true;
        return true;
    }
    if (m_owner != std::thread::id() || !MakeCurrent(true))
        return false;
    m_owner = self;
    m_held = true;
    return true;
}

// There is a single slot, so new work replaces what was waiting without running it, and a null run
// empties it. The slot has no lock of its own and belongs to the thread with the context.
void d3d9GL_CONTEXT::HoldWork(void (*run)(void*), void* owner)
{
    m_heldRun = run;
    m_heldOwner = run ? owner : nullptr;
}

void d3d9GL_CONTEXT::RunHeldWork()
{
    if (!m_heldRun)
        return;
    void (*run)(void*) = m_heldRun;
    void* owner = m_heldOwner;
    // Emptied before the call, so work that opens a CALL_SCOPE does not start itself again, and
    // work it puts in the slot is not wiped afterwards.
    m_heldRun = nullptr;
    m_heldOwner = nullptr;
    run(owner);
}

// Lets an owner that is going away withdraw its work, so run is not called later with a dead
// pointer. Work of other owners stays.
void d3d9GL_CONTEXT::DropHeldWorkOf(void* owner)
{
    if (owner && m_heldOwner == owner) {
        m_heldRun = nullptr;
        m_heldOwner = nullptr;
    }
}

// Does nothing to the context unless the calling thread has it. Held work runs before m_lock is
// taken, because the mutex is not recursive and a CALL_SCOPE inside that work would lock it again.
void d3d9GL_CONTEXT::Release()
{
    if (IsCurrentHere())
        RunHeldWork();
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_owner != std::this_thread::get_id())
        return;
    // What was asked of OpenGL reaches it before another thread takes over.
    glFlush();
    MakeCurrent(false);
    m_owner = std::thread::id();
    m_held = false;
}

bool d3d9GL_CONTEXT::IsCurrentHere()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_owner == std::this_thread::get_id();
}

// Callers must test ok before using OpenGL. A thread that already has the context just goes on, so
// with nested scopes only the outermost one borrows and gives back. If nobody has it, it is
// borrowed for this scope; if another thread does, ok stays false. keepHeld leaves waiting work
// where it is.
d3d9GL_CONTEXT::CALL_SCOPE::CALL_SCOPE(d3d9GL_CONTEXT& context, bool keepHeld)
    : ok(false), m_context(context), m_borrowed(false)
{
    {
        std::lock_guard<std::mutex> hold(context.m_lock);
        const std::thread::id self = std::this_thread::get_id();
        if (context.m_owner == self)
            ok = true;
        else if (context.m_owner != std::thread::id() || !context.MakeCurrent(true)) {
            d3d9GlMessage(
                "gl device: a call on a thread without the OpenGL context (the context is current elsewhere)");
            return;
        } else {
            context.m_owner = self;
            context.m_held = false;
            ok = m_borrowed = true;
        }
    }
    // Only the thread with the context holds work: a borrowing thread finds
    // none.
    if (!keepHeld)
        context.RunHeldWork();
}

d3d9GL_CONTEXT::CALL_SCOPE::~CALL_SCOPE()
{
    if (!m_borrowed)
        return;
    // Work put off during the loan has to run now, while the context is still current here, and
    // before m_lock is taken.
    m_context.RunHeldWork();
    std::lock_guard<std::mutex> hold(m_context.m_lock);
    // Still borrowed (no Acquire in between): given back.
    if (m_context.m_owner == std::this_thread::get_id() && !m_context.m_held) {
        glFlush();
        m_context.MakeCurrent(false);
        m_context.m_owner = std::thread::id();
    }
}

// Chooses the window that Swap and DrawableSize act on. The window must have been created for
// OpenGL. If the context is current here it is rebound at once; otherwise the next MakeCurrent
// binds it to the new window. On failure the previous window stays in use.
bool d3d9GL_CONTEXT::UseWindow(pltWINDOW* window)
{
    if (m_headless)
        return true;
    SDL_Window* target = window ? pltGetSdlWindow(window) : m_ownWindow;
    if (!target || !(SDL_GetWindowFlags(target) & SDL_WINDOW_OPENGL))
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_owner == std::this_thread::get_id() && SDL_GL_MakeCurrent(target, m_sdlContext) != 0)
        return false;
    m_window = target;
    return true;
}

// Gives 0 by 0 when headless. The size is in pixels, which on a high-density display can exceed
// the window's own size.
void d3d9GL_CONTEXT::DrawableSize(int& width, int& height)
{
    width = height = 0;
    if (!m_headless && m_window)
        SDL_GL_GetDrawableSize(m_window, &width, &height);
}

void d3d9GL_CONTEXT::Swap()
{
    if (!m_headless && m_window)
        SDL_GL_SwapWindow(m_window);
}

// SDL applies the interval to the context current on the calling thread, so that thread must have
// it. SDL's answer is dropped, so a refused interval goes unreported.
void d3d9GL_CONTEXT::SetSwapInterval(int interval)
{
    if (!m_headless)
        SDL_GL_SetSwapInterval(interval);
}
