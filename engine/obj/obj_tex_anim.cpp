/*
 * Moves texture offsets over time through hooks that register themselves in one shared list when
 * constructed and leave it when destroyed. A tick advances the shared clock, walks that list and
 * updates each attached object's animators together. Update turns the clock into seconds since
 * attach and hands them to the subclass's Apply, which writes the offsets to the object. The
 * flip-book also writes a blend weight into the geometry's colour, so its frame and weight must
 * come from the same time.
 */
#include "engine/obj/obj_tex_anim.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <vector>

#include "engine/m3d/m3d_rand.h"

namespace {

// Tests against this are written as !(period > limit), so a NaN period is refused as well and no
// division by a tiny period takes place.
constexpr float kTexAnimMinPeriod = 1e-6f;
constexpr float kTexAnimClockWrap = 86400.0f;

std::atomic<float> gTexAnimClock{0.0f};

// A function-local static exists from its first use, so an animator built during static
// initialisation still finds the list.
std::vector<texANIMATOR*>& TexAnimLive()
{
    static std::vector<texANIMATOR*> live;
    return live;
}

// The fraction of x in [0, 1); 0 for a value too large for a fraction or
// no number.
float TexAnimWrap01(float x)
{
    // -0.25 gives -0.25 - (-1) = 0.75. A tiny negative such as -1e-9 rounds to exactly 1.0 and is
    // turned into 0 by the range test.
    const float w = x - std::floor(x);
    return w >= 0.0f && w < 1.0f ? w : 0.0f;
}

// The first texture animator among the hooks.
const texANIMATOR* TexAnimFirstOf(const dsVECTOR<m3dOBJECT_HOOK*>& hooks)
{
    for (int32_t i = 0; i < hooks.Count(); ++i)
        if (const auto* anim = dynamic_cast<const texANIMATOR*>(hooks[i]))
            return anim;
    return nullptr;
}

}   // namespace

// --- the base ----------------------------------------------------------------------------------

texANIMATOR::texANIMATOR(int32_t priority) : m3dOBJECT_HOOK(priority)
{
    SetMask(kMask);
    TexAnimLive().push_back(this);
}

texANIMATOR::~texANIMATOR()
{
    std::vector<texANIMATOR*>& live = TexAnimLive();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // The derived part is already destroyed here, so the owner may use the pointer to recognise
    // the animator but not to call its Apply. The link is cleared first, so GetOwner is null
    // during the call.
    if (texANIM_OWNER* owner = m_owner) {
        m_owner = nullptr;
        owner->AnimatorGone(this);
    }
}

void texANIMATOR::SetClock(float seconds) { gTexAnimClock.store(seconds, std::memory_order_relaxed); }

float texANIMATOR::GetClock() { return gTexAnimClock.load(std::memory_order_relaxed); }

float texANIMATOR::Now() const { return m_clock ? m_clock() : GetClock(); }

int texANIMATOR::Attach(m3dOBJECT* object)
{
    // A failed attach leaves the old start time; a successful one restarts the animation from
    // zero.
    const int done = m3dOBJECT_HOOK::Attach(object);
    if (done)
        startTime = Now();
    return done;
}

bool texANIMATOR::Update()
{
    const m3dOBJECT* object = GetObject();
    // Pausing does not move startTime, so a resumed animator jumps to where it would have been had
    // it kept running.
    if (!(controlFlags & texANIM_PAUSED) && object && object->geom)
        Apply(Now() - startTime);
    return true;
}

int32_t texTickAnimations(float dt)
{
    // The clock wraps after a day so that its fraction keeps its precision.
    float clock = texANIMATOR::GetClock() + dt;
    // The negated test also catches NaN, for which both comparisons are false.
    if (!(clock >= 0.0f && clock < kTexAnimClockWrap))
        clock = 0.0f;
    texANIMATOR::SetClock(clock);
    // An update may not add or remove animators; a copy keeps the walk safe
    // if one ever does. The animators of one object update in its hook
    // order, as the object's own modifier update runs them, so that both
    // leave the same one last on a texture set.
    const std::vector<texANIMATOR*> live = TexAnimLive();
    for (texANIMATOR* anim : live) {
        const m3dOBJECT* object = anim->GetObject();
        if (!object)
            continue;
        const dsVECTOR<m3dOBJECT_HOOK*>* hooks = object->GetHooks();
        // An object with two animators appears twice in the list. Only its first one in hook order
        // passes this test and runs both, so neither is updated twice in a tick.
        if (!hooks || TexAnimFirstOf(*hooks) != anim)
            continue;
        for (int32_t i = 0; i < hooks->Count(); ++i)
            if (auto* each = dynamic_cast<texANIMATOR*>((*hooks)[i]))
                each->Update();
    }
    // The count includes paused and unattached animators.
    return int32_t(live.size());
}

int32_t texLiveAnimations() { return int32_t(TexAnimLive().size()); }

int32_t texCountAnimations(const m3dOBJECT* object, const texANIM_OWNER* owner)
{
    const dsVECTOR<m3dOBJECT_HOOK*>* hooks = object ? object->GetHooks() : nullptr;
    int32_t count = 0;
    for (int32_t i = 0; hooks && i < hooks->Count(); ++i) {
        const auto* anim = dynamic_cast<const texANIMATOR*>((*hooks)[i]);
        count += anim && anim->GetOwner() == owner ? 1 : 0;
    }
    return count;
}

texANIMATOR* texFirstAnimation(const m3dOBJECT* object, const texANIM_OWNER* owner)
{
    const dsVECTOR<m3dOBJECT_HOOK*>* hooks = object ? object->GetHooks() : nullptr;
    for (int32_t i = 0; hooks && i < hooks->Count(); ++i)
        if (auto* anim = dynamic_cast<texANIMATOR*>((*hooks)[i]); anim && anim->GetOwner() == owner)
            return anim;
    return nullptr;
}

// --- the flip-book -----------------------------------------------------------------------------

texFRAME_ANIM::texFRAME_ANIM(int32_t rows_, int32_t columns_, int32_t count_, float period_, float offset_)
    : texANIMATOR(kPriority), rows(rows_), columns(columns_), count(count_), period(period_), offset(offset_)
{
    // A grid too large to count holds as many frames as an int32_t does.
    if (count < 0)
        count = int32_t(std::clamp<int64_t>(int64_t(rows) * int64_t(columns), 0, INT32_MAX));
}

void texSetupFrameAnim(texFRAME_ANIM& anim, const texFRAME_RECORD& record)
{
    // Or'ing keeps bits set earlier, such as texANIM_RANDOM from the random animator's
    // constructor.
    anim.controlFlags |= record.flags;
    anim.rows = std::max(record.rows, 1);
    anim.columns = std::max(record.columns, 1);
    // A count of 0 means the full grid here, whereas the constructor keeps 0 as an empty sheet.
    // The product uses the rows and columns already raised to at least 1, so they must be set
    // first.
    anim.count = record.frameCount;
    if (anim.count < 1)
        anim.count = int32_t(std::min<int64_t>(int64_t(anim.rows) * int64_t(anim.columns), INT32_MAX));
    anim.period = record.cycleTime;
    anim.offset = record.startTime;
}

texFRAME_RECORD texFRAME_ANIM::GetRecord() const
{
    // Values go by position: period and offset are both floats, so swapping them would still
    // compile.
    return texFRAME_RECORD{controlFlags, rows, columns, period, offset, count};
}

int32_t texFRAME_ANIM::FrameAt(float t) const
{
    if (fixedFrame >= 0)
        return fixedFrame;
    if (count <= 0 || !(period > kTexAnimMinPeriod))
        return 0;
    // Before the time offset has passed, the animation stands at its first frame.
    t = std::fmax(t - offset, 0.0f);
    if (controlFlags & texANIM_ONE_SHOT) {
        if (t >= period)
            return count - 1;
    } else {
        t = std::fmod(t, period);
    }
    // With count 8, period 2 and t 2.375, a cycling sheet wraps t to 0.375 and gets 4 x 0.375 =
    // 1.5, frame 1.
    const double f = std::floor(double(count) / double(period) * double(t));
    return f >= double(count) ? count - 1 : f < 0.0 ? 0 : int32_t(f);
}

m3dV2 texFRAME_ANIM::CellOffset(int32_t frame) const
{
    if (rows <= 0 || columns <= 0)
        return {0.0f, 0.0f};
    const int64_t cells = int64_t(rows) * int64_t(columns);
    // The second modulo brings negative frames into range: on a sheet of 2 rows and 4 columns, -1
    // becomes cell 7, at (0.75, 0.5).
    const int64_t cell = ((int64_t(frame) % cells) + cells) % cells;
    return {float(cell % columns) / float(columns), float(cell / columns) / float(rows)};
}

void texFRAME_ANIM::Apply(float t)
{
    m3dOBJECT* object = GetObject();
    if (!object || !object->geom || rows <= 0 || columns <= 0 || count <= 0)
        return;
    const bool fixed = fixedFrame >= 0;
    if (!fixed && !(period > kTexAnimMinPeriod))
        return;
    const int32_t f = FrameAt(t);
    currentFrame = f;
    object->SetTexCoordOffset(CellOffset(f), 0);
    // Set 1 holds the next frame for blending, and the last frame is followed by frame 0. The sum
    // is 64-bit so that f + 1 cannot overflow.
    object->SetTexCoordOffset(CellOffset(fixed ? f : int32_t((int64_t(f) + 1) % count)), 1);
    float weight = 0.0f;   // of set 0
    if (!fixed) {
        const float local = std::fmax(t - offset, 0.0f);
        if ((controlFlags & texANIM_ONE_SHOT) && local >= period) {
            weight = 1.0f;   // held on the last frame
        } else {
            // The same formula as in FrameAt, so the fraction belongs to the frame written above.
            // For 1.5 the weight is 0.5 and the alpha 127.
            const double x = double(count) / double(period) * double(std::fmod(local, period));
            weight = 1.0f - float(x - std::floor(x));
        }
    }
    const uint32_t alpha = uint32_t(std::fmin(std::fmax(weight, 0.0f), 1.0f) * 255.0f) & 255u;
    object->geom->constantColor = (object->geom->constantColor & 0x00FFFFFFu) | (alpha << 24);
}

// --- the random frame --------------------------------------------------------------------------

texRANDOM_FRAME_ANIM::texRANDOM_FRAME_ANIM() { controlFlags |= texANIM_RANDOM; }

m3dV2 texRANDOM_FRAME_ANIM::OffsetAt(float t)
{
    if (fixedFrame != -1)
        return CellOffset(fixedFrame);
    // This changes state: a call between updates can use up the draw and advance the shared
    // generator.
    if (!m_drawn || !(period > 0.0f) || t - m_lastDraw >= period || t < m_lastDraw) {
        m_drawn = true;
        m_lastDraw = t;
        currentFrame = m3dSharedRand().NextIntRange(0, std::max(count - 1, 0));
    }
    return CellOffset(currentFrame);
}

void texRANDOM_FRAME_ANIM::Apply(float t)
{
    if (m3dOBJECT* object = GetObject())
        object->SetTexCoordOffset(OffsetAt(t), 0);
}

// --- the scroll --------------------------------------------------------------------------------

texUV_SCROLL::texUV_SCROLL(float speedU, float speedV, float offsetU, float offsetV)
    : texANIMATOR(kPriority), speed{speedU, speedV}, offsetStart{offsetU, offsetV}
{
}

float texUV_SCROLL::PositionAt(int32_t axis, float now) const
{
    // Uses the absolute clock time, while OffsetAt takes time with the start already subtracted.
    return speed[axis] * (now - startTime) + offsetStart[axis];
}

m3dV2 texUV_SCROLL::OffsetAt(float t)
{
    return {TexAnimWrap01(speed[0] * t + offsetStart[0]), TexAnimWrap01(speed[1] * t + offsetStart[1])};
}

void texUV_SCROLL::Apply(float t)
{
    if (m3dOBJECT* object = GetObject())
        object->SetTexCoordOffset(OffsetAt(t), 0);
}

void texUV_SET::Apply(float)
{
    if (m3dOBJECT* object = GetObject())
        object->SetTexCoordOffset(value, 0);
}

void texUV_SCROLL::FixOffset(int32_t axis, float value)
{
    speed[axis] = 0.0f;
    offsetStart[axis] = value;
}

void texUV_SCROLL::ChangeSpeed(int32_t axis, float value)
{
    // Both axes rebased before the shared start time moves, so that the
    // other axis stays where it is.
    const float now = Now();
    // PositionAt reads the old speed and start time, so both are replaced only after this loop.
    // With speed 0.5, offset 0 and start 0, a change at 4 s stores offset 2 and start 4, and the
    // axis goes on from 2.
    for (int32_t a = 0; a < 2; ++a)
        offsetStart[a] = PositionAt(a, now);
    startTime = now;
    speed[axis] = value;
}
