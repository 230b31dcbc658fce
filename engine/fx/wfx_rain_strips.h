// Sprite strips of a "sparks" template: small sprites scrolling along paths
// in the cells of the template's typed grid.
//
// The paths come from the objects of the template "tplTrail": each object
// with more than one face gives a strip of at most wfxSTRIP_MAX_POINTS
// points, its vertices merged by their texture u (within 0.001), sorted by
// u, with a point added before the first and after the last. Sprites per
// strip: the mean over the strips of max(1, int(length / "spacing")).
//
// Two buffers of wfxSTRIP_RECORDS instance records: the update writes one
// (BeginWrite, Push per placement, EndWrite) while the render call draws
// the last complete one (AcquireDrawBuffer, ReleaseDrawBuffer). A buffer is
// never written and drawn at once; when both are busy nothing is written
// and the last complete buffer is drawn again. The busy flags, stamps and
// write index change under the rain lock (wfxRainLock), a recursive lock
// shared by all renderers.
//
// Update on the main thread; the draw may run on the render thread.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/fx/wfx_rain.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;

inline constexpr int32_t wfxSTRIP_RECORDS = 512;
inline constexpr int32_t wfxSTRIP_MAX_POINTS = 76;

std::recursive_mutex& wfxRainLock();

struct wfxSTRIP_POINT {
    m3dV position{0.0f, 0.0f, 0.0f};
    float weight = 1.0f;
    m3dV side{0.0f, 0.0f, 0.0f};
    float u = 0.0f;
};
static_assert(sizeof(wfxSTRIP_POINT) == 32);

struct wfxSTRIP {
    std::vector<wfxSTRIP_POINT> points;   // at most wfxSTRIP_MAX_POINTS + 2
    float length = 0.0f;
};

// One sprite of a placement: the transposed placement matrix (rows: the x,
// y and z components of the axes and the position), its frame, its number
// along the strip, its opacity.
struct wfxSTRIP_RECORD {
    float matrix[12];
    uint8_t frame;
    uint8_t sprite;
    uint8_t opacity;
    uint8_t unused;
};
static_assert(sizeof(wfxSTRIP_RECORD) == 52);

struct wfxSTRIP_BUFFER {
    std::array<wfxSTRIP_RECORD, wfxSTRIP_RECORDS> records;
    int32_t placements = 0;
    uint8_t busy = 0;
    uint16_t stamp = 0;
};

// The strip of one trail object in world space; false (no strip) for an
// object without more than one face, or whose vertices give at most one
// point.
bool wfxBuildStrip(const m3dOBJECT& object, wfxSTRIP& out);

class wfxSTRIP_RENDERER {
public:
    explicit wfxSTRIP_RENDERER(const wfxSPLASH_TPL& tpl);

    // The strips of the template's trail objects (from the scene's
    // templates) and the sprite mesh of its shape template.
    void Init();
    // Strips of the given trail objects (Init's work, for any tree).
    void BuildStrips(const std::vector<const m3dOBJECT*>& trails);
    bool IsValid() const { return !m_strips.empty() && m_hasMesh; }

    // Under the rain lock: takes a free buffer (the older complete one),
    // marked busy, as the write buffer; none when both are busy.
    void BeginWrite();
    // Under the rain lock: the write buffer complete (stamp raised), free.
    void EndWrite();
    // The records of one placement; ignored without a write buffer or when
    // they would not all fit.
    void Push(const m3dMATR& matrix, float opacity);
    // Under the rain lock: the newest complete buffer with placements,
    // marked busy; -1 for none. ReleaseDrawBuffer frees it.
    int32_t AcquireDrawBuffer();
    void ReleaseDrawBuffer(int32_t buffer);
    // The render call's draw: the newest complete buffer taken and given
    // back; its instanced draw is still to come (a stand-in).
    void Draw();
    // The scroll phase of the strips at the clock's seconds.
    float ScrollPhase(float seconds) const;

    const wfxSPLASH_TPL& Template() const { return m_tpl; }
    const std::vector<wfxSTRIP>& Strips() const { return m_strips; }
    int32_t SpritesPerStrip() const { return m_spritesPerStrip; }
    int32_t WriteIndex() const { return m_write; }
    const wfxSTRIP_BUFFER& Buffer(int32_t i) const { return m_buffers[size_t(i & 1)]; }
    // Marks a buffer busy or free by hand (tests of the render thread's
    // side).
    void SetBusy(int32_t i, bool busy);

private:
    wfxSPLASH_TPL m_tpl;
    std::array<wfxSTRIP_BUFFER, 2> m_buffers;
    int32_t m_write = -1;
    std::vector<wfxSTRIP> m_strips;
    int32_t m_spritesPerStrip = 1;
    int32_t m_totalSprites = 0;
    bool m_hasMesh = false;
};
