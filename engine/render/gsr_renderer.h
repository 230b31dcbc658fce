// The scene renderer: the render pipeline's state object.
//
// One instance, created with the other singletons before start-up and
// reached through gsrGetRenderer.
//
// The least the shell and the frame need: the object and its global, the
// video system's flag word (bits that stop scene rendering), the count of
// prepared frames not yet released ("prepare_render" raises it,
// "unprepare_render" lowers it) and the rendered-frame counter the frame
// advances before each scene render. The render pipeline builds the renderer
// in place (cameras, passes, targets, the preparation itself).
//
// The frame's jobs touch the counts from the main thread and read the flag
// word while worker threads render: the fields are atomic.
#pragma once

#include <atomic>
#include <cstdint>

// Bits of the video system's flag word.
enum : uint32_t {
    gsrVIDEO_NO_SCENE = 0x100,       // bit 8: neither scene nor user interface renders
    gsrVIDEO_SKIP_FINISH = 0x40000   // bit 18: no end of scene and no present
};

class gsrRENDERER {
public:
    gsrRENDERER() = default;
    gsrRENDERER(const gsrRENDERER&) = delete;
    gsrRENDERER& operator=(const gsrRENDERER&) = delete;
    virtual ~gsrRENDERER() = default;

    uint32_t GetVideoFlags() const { return m_videoFlags.load(std::memory_order_relaxed); }
    void SetVideoFlags(uint32_t flags) { m_videoFlags.store(flags, std::memory_order_relaxed); }

    // Frames prepared and not yet released.
    int32_t GetPreparedFrameCount() const { return m_preparedFrames.load(std::memory_order_relaxed); }
    void AddPreparedFrame() { m_preparedFrames.fetch_add(1, std::memory_order_relaxed); }
    // Lowers the count; a release without a preparation leaves it at 0.
    void ReleasePreparedFrame();

    uint32_t GetRenderedFrameCount() const { return m_renderedFrames.load(std::memory_order_relaxed); }
    void CountRenderedFrame() { m_renderedFrames.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_videoFlags{0};
    std::atomic<int32_t> m_preparedFrames{0};
    std::atomic<uint32_t> m_renderedFrames{0};
};

// The renderer; null before it is created and after it is released.
gsrRENDERER* gsrGetRenderer();
void gsrSetRenderer(gsrRENDERER* renderer);
