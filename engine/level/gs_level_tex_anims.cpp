/*
 * Moves textures on level objects by writing a new offset into the geometry on every tick. Each
 * gsTEX_ANIM enters one shared list when built and leaves it when destroyed; gsTickTextureAnims
 * advances the shared clock and walks that list. Update then asks the virtual OffsetAt for the
 * offset at that clock, which comes from a sheet cell, a randomly drawn cell or a steady scroll.
 */
#include "engine/level/gs_level_tex_anims.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kMinCycle = 1e-6f;

float Wrap01(float x)
{
    // floor rounds down, so negative input wraps upward: -0.25 - (-1) = 0.75.
    const float w = x - std::floor(x);
    // A value too large for a fraction, or not a number, gives 0.
    return w >= 0.0f && w < 1.0f ? w : 0.0f;
}

std::vector<gsTEX_ANIM*>& LiveAnims()
{
    // Built at first use, so an animation with static lifetime can register whatever the order of
    // initialization.
    static std::vector<gsTEX_ANIM*> live;
    return live;
}

}   // namespace

std::atomic<float> gsTEX_ANIM::s_clock{0.0f};

gsTEX_ANIM::gsTEX_ANIM() : m3dOBJECT_HOOK(kPriority)
{
    SetMask(kMask);
    LiveAnims().push_back(this);
}

gsTEX_ANIM::~gsTEX_ANIM()
{
    std::vector<gsTEX_ANIM*>& live = LiveAnims();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

int32_t gsTickTextureAnims(float dt)
{
    // The clock wraps after a day so that its fraction keeps its precision.
    float clock = gsTEX_ANIM::GetClock() + dt;
    // The negated range test also sends a NaN clock back to 0.
    if (!(clock >= 0.0f && clock < 86400.0f))
        clock = 0.0f;
    gsTEX_ANIM::SetClock(clock);
    // Update must not create or destroy an animation, as that would change the vector under this
    // loop.
    for (gsTEX_ANIM* anim : LiveAnims())
        anim->Update();
    return int32_t(LiveAnims().size());
}

int32_t gsLiveTextureAnims() { return int32_t(LiveAnims().size()); }

bool gsTEX_ANIM::Update()
{
    m3dOBJECT* object = GetObject();
    if (object && object->geom)
        object->geom->texOffsets[0] = OffsetAt(GetClock());
    return true;
}

void texSetupFrameAnim(texFRAME_ANIM& anim, const texFRAME_RECORD& record)
{
    texFRAME_RECORD r = record;
    r.rows = std::max(r.rows, 1);
    r.columns = std::max(r.columns, 1);
    // Comes after rows and columns are raised to 1, so the count is at least 1 and FrameAt's clamp
    // has a valid range.
    if (r.frameCount < 1)
        r.frameCount = r.rows * r.columns;
    // Catches NaN as well as small values, and keeps FrameAt from dividing by zero.
    if (!(r.cycleTime >= kMinCycle))
        r.cycleTime = kMinCycle;
    anim.m_record = r;
}

int32_t texFRAME_ANIM::FrameAt(float t) const
{
    // With a cycle time of 2, start time 0 and 8 frames, t = 4.5 gives 2.25, phase 0.25 and frame
    // 2.
    const float phase = Wrap01((t - m_record.startTime) / m_record.cycleTime);
    const int32_t frame = int32_t(phase * float(m_record.frameCount));
    return std::clamp(frame, 0, m_record.frameCount - 1);
}

m3dV2 texFRAME_ANIM::CellOffset(int32_t frame) const
{
    const int32_t cells = m_record.rows * m_record.columns;
    // The second remainder wraps negative frames: with 8 cells, -1 becomes 7. Cells run along a
    // row first, so in 2 rows of 4 columns frame 5 is column 1, row 1, offset (0.25, 0.5).
    const int32_t cell = cells > 0 ? ((frame % cells) + cells) % cells : 0;
    return {float(cell % m_record.columns) / float(m_record.columns),
            float(cell / m_record.columns) / float(m_record.rows)};
}

m3dV2 texFRAME_ANIM::OffsetAt(float t) { return CellOffset(FrameAt(t)); }

texRANDOM_FRAME_ANIM::texRANDOM_FRAME_ANIM() : controllerFlags(0x20), m_random{0x4652u} {}

m3dV2 texRANDOM_FRAME_ANIM::OffsetAt(float t)
{
    if (fixedFrame != -1)
        return CellOffset(fixedFrame);
    // The last test covers the clock's return to 0; without it the old frame would stay until the
    // clock caught up.
    if (!m_drawn || t - m_lastDraw >= m_record.cycleTime || t < m_lastDraw) {
        m_drawn = true;
        m_lastDraw = t;
        m_current = m_random.NextIntRange(0, std::max(m_record.frameCount - 1, 0));
    }
    return CellOffset(m_current);
}

m3dV2 texUV_SCROLL::OffsetAt(float t)
{
    return {Wrap01(m_offset.u + m_speed.u * t), Wrap01(m_offset.v + m_speed.v * t)};
}

int32_t gsCountTextureAnims(const m3dOBJECT* object)
{
    const dsVECTOR<m3dOBJECT_HOOK*>* hooks = object ? object->GetHooks() : nullptr;
    int32_t count = 0;
    for (int32_t i = 0; hooks && i < hooks->Count(); ++i)
        count += dynamic_cast<const gsTEX_ANIM*>((*hooks)[i]) ? 1 : 0;
    return count;
}

gsTEX_ANIM* gsFirstTextureAnim(const m3dOBJECT* object)
{
    const dsVECTOR<m3dOBJECT_HOOK*>* hooks = object ? object->GetHooks() : nullptr;
    for (int32_t i = 0; hooks && i < hooks->Count(); ++i)
        if (auto* anim = dynamic_cast<gsTEX_ANIM*>((*hooks)[i]))
            return anim;
    return nullptr;
}
