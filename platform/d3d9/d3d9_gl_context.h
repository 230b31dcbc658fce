// The OpenGL context of the OpenGL backend (d3d9_gl_system.h): an OpenGL
// 4.5 core context, reached through libepoxy, and the thread it is current
// on.
//
// Headless (the window layer runs without a display, or is not started) the
// context comes from EGL on Mesa's surfaceless platform and draws only into
// framebuffers of its own; no X server is needed. On a desktop it is an SDL
// context, made on a hidden window of its own so that it exists before the
// device (the system answers format questions from it), and moved to the
// device's window (pltGetSdlWindow; the window layer makes its windows
// OpenGL windows on a display) when the device is made.
//
// A context is current on one thread at a time. Acquire makes it current on
// the calling thread for good (the thread that takes the video lock) and
// Release gives it up; a call from a thread that holds nothing borrows it
// for the call (CALL_SCOPE). A thread that finds it current on another
// thread gets nothing: the call fails rather than reach OpenGL without a
// context.
//
// Texture memory shared between two textures (ImportTextureMemory): Mesa's
// llvmpipe tracks what its queued drawing writes by texture, and a draw that
// samples a texture a queued draw still writes makes the caller wait for
// the rasteriser to drain. It draws its queue strictly in order, so a
// texture that reads the memory another texture is drawn into sees every
// queued write without that wait. The memory is a memfd with the header
// llvmpipe's import reads (the mapping's size, the offset of the texels,
// the first 16 bytes of the SHA-1 of "llvmpipe"); the context checks once
// that two textures over one import really share their texels, and offers
// none where they do not (another driver, another header).
//
// The backend's messages (a context it cannot make, shader compile errors)
// go to stderr, or to the hook a test sets.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct pltWINDOW;
struct SDL_Window;

typedef void (*d3d9GL_MESSAGE_HOOK)(const char* line);
// Installs the hook of the backend's messages (null: stderr); answers the
// previous one.
d3d9GL_MESSAGE_HOOK d3d9SetGlMessageHook(d3d9GL_MESSAGE_HOOK hook);
// One message line (printf form; the newline is added).
void d3d9GlMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

class d3d9GL_CONTEXT {
public:
    // An OpenGL 4.5 core context, current on the calling thread; null with
    // the reason in `error` when none can be made.
    static std::unique_ptr<d3d9GL_CONTEXT> Create(std::string& error);
    ~d3d9GL_CONTEXT();
    d3d9GL_CONTEXT(const d3d9GL_CONTEXT&) = delete;
    d3d9GL_CONTEXT& operator=(const d3d9GL_CONTEXT&) = delete;

    bool IsHeadless() const { return m_headless; }
    // "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string& Renderer() const { return m_renderer; }
    // The vertex register sets a multi-draw's draws read (1: draws go to
    // OpenGL one by one).
    uint32_t RegisterSets() const { return m_registerSets; }

    // Makes the context current on the calling thread until Release there;
    // false when another thread has it.
    bool Acquire();
    // Gives the context up when the calling thread has it.
    void Release();
    // Whether the context is current on the calling thread.
    bool IsCurrentHere();

    // Desktop: draws to the window from now on (null: the context's own
    // hidden window); false when the window is no OpenGL window. Headless:
    // nothing to do.
    bool UseWindow(pltWINDOW* window);
    // The size of the window's drawable (0 x 0 headless).
    void DrawableSize(int& width, int& height);
    // Shows the window's back buffer (nothing headless).
    void Swap();
    // 0 immediate, 1 vertical sync (desktop only).
    void SetSwapInterval(int interval);

    // Whether ImportTextureMemory gives memory two textures share.
    bool SharesTextureMemory() const { return m_sharesMemory; }
    // A new OpenGL memory object of at least `bytes` of texel memory, for
    // glTextureStorageMem*EXT (each texture made over it reads and writes
    // the same texels); 0 when there is none. The context must be current.
    uint32_t ImportTextureMemory(uint64_t bytes) const;
    // Work the thread that has the context left for later (the device holds
    // back a draw to join the next like it): run on that thread by the next
    // call scope that does not keep it, by a deletion of an OpenGL object
    // (d3d9GL_SYSTEM::Delete), and before the context is given up, so that
    // OpenGL sees it ahead of any other call. One at a time; `run` null
    // clears it.
    void HoldWork(void (*run)(void*), void* owner);
    void RunHeldWork();
    // Whose work is held (null: none).
    void* HeldOwner() const { return m_heldOwner; }
    // Clears the held work when it is the owner's, without running it (the
    // owner goes away where it cannot be run).
    void DropHeldWorkOf(void* owner);

    // For one call of the backend: the context current on this thread for
    // the call, borrowed when no thread had it. `ok` false: no context here.
    // Held work runs first unless `keepHeld` (a draw that may join it).
    class CALL_SCOPE {
    public:
        explicit CALL_SCOPE(d3d9GL_CONTEXT& context, bool keepHeld = false);
        ~CALL_SCOPE();
        CALL_SCOPE(const CALL_SCOPE&) = delete;
        CALL_SCOPE& operator=(const CALL_SCOPE&) = delete;
        // Whether the context is given up at the scope's end.
        bool Borrowed() const { return m_borrowed; }
        bool ok;

    private:
        d3d9GL_CONTEXT& m_context;
        bool m_borrowed;
    };

private:
    d3d9GL_CONTEXT() = default;
    bool MakeCurrent(bool current);
    bool InitHeadless(std::string& error);
    bool InitDesktop(std::string& error);
    bool CheckVersion(std::string& error);
    // Whether two textures over one imported memory share their texels.
    bool ProbeSharedMemory() const;

    bool m_headless = true;
    bool m_sharesMemory = false;
    std::string m_renderer;
    uint32_t m_registerSets = 1;
    // EGL (headless).
    void* m_display = nullptr;
    void* m_eglContext = nullptr;
    // SDL (desktop).
    SDL_Window* m_ownWindow = nullptr;
    SDL_Window* m_window = nullptr;
    void* m_sdlContext = nullptr;

    std::mutex m_lock;
    std::thread::id m_owner;
    bool m_held = false;
    // The held work (HoldWork): only the thread that has the context sets,
    // clears and runs it.
    void (*m_heldRun)(void*) = nullptr;
    void* m_heldOwner = nullptr;
};
