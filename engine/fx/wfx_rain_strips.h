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
// The draw: the complete buffer's records become the instance stream of
// one instanced draw a strip of the sprite mesh (its vertices {x, y, u,
// v / "numShapeSprites"}, 16 bytes), through the sparks pass with a record
// of its own; the strip's constants {points - 2, sprites per strip, the
// scroll phase + 0.321 x the strip's number, 0, then two rows a point:
// (position, weight), (side, u)} load from vertex c40 (the pass's trail
// constants), and a record without vertices per instance (0) tells the
// pass's vertex stage to place the sprites along them.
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
class txmTEXTURE;
class vidFVF_DESCR;
class vidREND_DRIVER;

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

// A vertex of the sprite mesh as the draw streams it.
struct wfxSTRIP_VERTEX {
    float x, y, u, v;
};
static_assert(sizeof(wfxSTRIP_VERTEX) == 16);

// The strips' draw format (the sprite mesh in stream 0, the records in
// stream 15); null without a format table.
const vidFVF_DESCR* wfxStripFormat();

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
    // The sprite mesh from an object with vertices and faces (Init's work):
    // its vertices, indices and its first part's base texture.
    void SetSpriteMesh(const m3dOBJECT& mesh);
    const std::vector<wfxSTRIP_VERTEX>& SpriteVertices() const { return m_spriteVertices; }
    const std::vector<uint16_t>& SpriteIndices() const { return m_spriteIndices; }
    // The constants of strip `strip` with its phase, as the draw loads them.
    const std::vector<float>& FillStripConstants(int32_t strip, float phase);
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
    // The render call's draw (see the file comment) at the clock's seconds:
    // the newest complete buffer taken, one instanced draw a strip, the
    // buffer given back. Answers the draws made: none without a driver, a
    // device, a buffer with placements or a sprite mesh.
    int32_t Draw(vidREND_DRIVER* driver, float seconds);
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
    std::vector<wfxSTRIP_VERTEX> m_spriteVertices;
    std::vector<uint16_t> m_spriteIndices;
    txmTEXTURE* m_texture = nullptr;       // the shape template's, which outlives the renderer
    std::vector<float> m_stripConstants;   // one strip's, room for the longest
};
