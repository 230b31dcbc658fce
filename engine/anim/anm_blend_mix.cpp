#include "engine/anim/anm_blend_mix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

#include <xmmintrin.h>

#include "engine/fio/fio_file.h"

namespace {

constexpr float kMixEps = 1e-6f;
// The old side's share at which a fade is done.
constexpr float kFadeDoneShare = 0.01f;
// Fade rates: short fades, and the range long fades are mapped onto.
constexpr float kFadeShortTime = 0.099999f;
constexpr float kFadeShortRate = 15.0f;
constexpr float kFadeRateAtShort = 10.0f;   // at T = 0.1
constexpr float kFadeRateAtLong = 6.0f;     // at T = 0.5
constexpr float kFadeDefaultMinStep = 0.005f;

float MixClamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The cycle a play state runs through at its rates (0.01 s without timing).
float MixCycleLength(const animSEQ_CURSOR* state) { return state ? state->Duration() : 0.01f; }

// The position and scale of m3dXFORM::Blend of a to b by t, and rot as its
// rotation, into a.
void BlendWithRotation(m3dXFORM& a, const m3dXFORM& b, float t, const m3dQUAT& rot)
{
    if (a.Has(m3dXFORM_POS) && b.Has(m3dXFORM_POS))
        a.pos = a.pos + (b.pos - a.pos) * t;
    else if (!a.Has(m3dXFORM_POS))
        a.pos = b.pos;
    if (a.Has(m3dXFORM_SCALE) && b.Has(m3dXFORM_SCALE))
        a.scale = a.scale + (b.scale - a.scale) * t;
    else if (!a.Has(m3dXFORM_SCALE))
        a.scale = b.scale;
    a.rot = rot;
    a.weight = 1.0f;
    a.flags = (a.flags | b.flags) & m3dXFORM_FULL;
}

}   // namespace

// a[i] = a[i] blended to b[i] by t, as m3dXFORM::Blend gives it, the
// rotations of four bones at a time: their slerp weights are the series of
// m3dSlerpSeriesWeights in the four lanes, taken to its last term (which
// the scalar slerp leaves out for the smaller angles, where the term is
// below 2e-8) and summed as a polynomial in d = 1 - cos(theta) whose
// coefficients t fixes, in pairs (Estrin's scheme) rather than term by term.
// A bone outside the series' range (an angle of 31.8 degrees or more,
// rotations within 1e-6 of each other, not a number) takes the scalar
// slerp, as do four bones not all with rotations on both sides.
void animBlendRun(m3dXFORM* a, const m3dXFORM* b, int32_t n, float t)
{
    static_assert(offsetof(m3dXFORM, pos) == offsetof(m3dXFORM, weight) + 4 &&
                  offsetof(m3dXFORM, rot) == offsetof(m3dXFORM, scale) + 12);
    int32_t i = 0;
    if (t >= 0.0f && t <= 1.0f) {
        // w (1 + f_1 (1 + f_2 (1 + ...))) with f_i = c_i d, c_i = (i^2 - w^2) /
        // (i (2i + 1)), is w (1 + p_1 d + p_2 d^2 + ... + p_6 d^6) with p_k the
        // product of c_1 .. c_k; for w = 1 - t (s0) and w = t (s1).
        __m128 p0[7], p1[7];
        float c0 = 1.0f, c1 = 1.0f;
        for (int k = 1; k <= 6; ++k) {
            const float kk = float(k * k), inv = 1.0f / float(k * (2 * k + 1));
            c0 *= (kk - (1.0f - t) * (1.0f - t)) * inv;
            c1 *= (kk - t * t) * inv;
            p0[k] = _mm_set1_ps(c0);
            p1[k] = _mm_set1_ps(c1);
        }
        const auto series = [](const __m128* p, __m128 d, __m128 d2, __m128 d4) {
            const __m128 low = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(p[1], d));
            const __m128 mid = _mm_add_ps(p[2], _mm_mul_ps(p[3], d));
            const __m128 high = _mm_add_ps(_mm_add_ps(p[4], _mm_mul_ps(p[5], d)), _mm_mul_ps(p[6], d2));
            return _mm_add_ps(_mm_add_ps(low, _mm_mul_ps(mid, d2)), _mm_mul_ps(high, d4));
        };
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 w0 = _mm_set1_ps(1.0f - t);
        const __m128 w1 = _mm_set1_ps(t);
        const __m128 signBit = _mm_set1_ps(-0.0f);
        for (; i + 4 <= n; i += 4) {
            m3dXFORM* x = a + i;
            const m3dXFORM* y = b + i;
            const uint32_t both =
                x[0].flags & x[1].flags & x[2].flags & x[3].flags & y[0].flags & y[1].flags & y[2].flags & y[3].flags;
            if (!(both & m3dXFORM_ROT)) {
                for (int j = 0; j < 4; ++j)
                    x[j].Blend(y[j], t, x[j]);
                continue;
            }
            // Lanes are bones: qa = {w, x, y, z} of the four a's, qb the b's.
            __m128 aw = _mm_loadu_ps(&x[0].rot.w), ax = _mm_loadu_ps(&x[1].rot.w);
            __m128 ay = _mm_loadu_ps(&x[2].rot.w), az = _mm_loadu_ps(&x[3].rot.w);
            _MM_TRANSPOSE4_PS(aw, ax, ay, az);
            __m128 bw = _mm_loadu_ps(&y[0].rot.w), bx = _mm_loadu_ps(&y[1].rot.w);
            __m128 by = _mm_loadu_ps(&y[2].rot.w), bz = _mm_loadu_ps(&y[3].rot.w);
            _MM_TRANSPOSE4_PS(bw, bx, by, bz);
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(aw, bw), _mm_mul_ps(ax, bx)),
                                          _mm_add_ps(_mm_mul_ps(ay, by), _mm_mul_ps(az, bz)));
            // b is taken negated where it lies nearer to -a (a . b < 0).
            const __m128 sign = _mm_and_ps(dot, signBit);
            const __m128 d = _mm_sub_ps(one, _mm_xor_ps(dot, sign));
            const int inRange = _mm_movemask_ps(
                _mm_and_ps(_mm_cmpgt_ps(d, _mm_set1_ps(1e-6f)), _mm_cmplt_ps(d, _mm_set1_ps(m3dSLERP_SERIES_LIMIT))));
            const __m128 d2 = _mm_mul_ps(d, d);
            const __m128 d4 = _mm_mul_ps(d2, d2);
            const __m128 s0 = _mm_mul_ps(w0, series(p0, d, d2, d4));
            const __m128 s1 = _mm_xor_ps(_mm_mul_ps(w1, series(p1, d, d2, d4)), sign);
            __m128 rw = _mm_add_ps(_mm_mul_ps(s0, aw), _mm_mul_ps(s1, bw));
            __m128 rx = _mm_add_ps(_mm_mul_ps(s0, ax), _mm_mul_ps(s1, bx));
            __m128 ry = _mm_add_ps(_mm_mul_ps(s0, ay), _mm_mul_ps(s1, by));
            __m128 rz = _mm_add_ps(_mm_mul_ps(s0, az), _mm_mul_ps(s1, bz));
            _MM_TRANSPOSE4_PS(rw, rx, ry, rz);
            const uint32_t any =
                x[0].flags | x[1].flags | x[2].flags | x[3].flags | y[0].flags | y[1].flags | y[2].flags | y[3].flags;
            const bool plain = (both & m3dXFORM_POS) && !(any & m3dXFORM_SCALE);
            if (inRange == 0xF && plain) {
                // The common four: each bone's parts stored whole, in the
                // order the record lies (B's scale with the float after
                // it, which the rotation's store then covers).
                const __m128 rot[4] = {rw, rx, ry, rz};
                for (int j = 0; j < 4; ++j) {
                    const __m128 pa = _mm_loadu_ps(&x[j].weight);
                    const __m128 pb = _mm_loadu_ps(&y[j].weight);
                    _mm_storeu_ps(&x[j].weight, _mm_move_ss(_mm_add_ps(pa, _mm_mul_ps(_mm_sub_ps(pb, pa), w1)), one));
                    _mm_storeu_ps(&x[j].scale.x, _mm_loadu_ps(&y[j].scale.x));
                    _mm_storeu_ps(&x[j].rot.w, rot[j]);
                    x[j].flags = (x[j].flags | y[j].flags) & m3dXFORM_FULL;
                }
                continue;
            }
            alignas(16) m3dQUAT r[4];
            _mm_store_ps(&r[0].w, rw);
            _mm_store_ps(&r[1].w, rx);
            _mm_store_ps(&r[2].w, ry);
            _mm_store_ps(&r[3].w, rz);
            for (int j = 0; j < 4; ++j) {
                if (!(inRange & (1 << j)))
                    m3dQUAT::Slerp(x[j].rot, y[j].rot, t, r[j]);
                if (!plain) {
                    BlendWithRotation(x[j], y[j], t, r[j]);
                    continue;
                }
                // Positions on both sides and no scales: the weight and the
                // position lie side by side and blend in one register, the
                // weight lane then set to 1.
                const __m128 pa = _mm_loadu_ps(&x[j].weight);
                const __m128 pb = _mm_loadu_ps(&y[j].weight);
                _mm_storeu_ps(&x[j].weight, _mm_move_ss(_mm_add_ps(pa, _mm_mul_ps(_mm_sub_ps(pb, pa), w1)), one));
                x[j].scale = y[j].scale;   // neither has one: B's, as m3dXFORM::Blend leaves it
                x[j].rot = r[j];
                x[j].flags = (x[j].flags | y[j].flags) & m3dXFORM_FULL;
            }
        }
    }
    for (; i < n; ++i)
        a[i].Blend(b[i], t, a[i]);
}

// --- two inputs -----------------------------------------------------------------

animMIX_NODE::animMIX_NODE(int32_t value, animNODE_REF childA, animNODE_REF childB)
    : ownerValue(value), a(std::move(childA)), b(std::move(childB))
{
}

bool animMIX_NODE::EvalRotations(const animROTATION_CONTEXT& context, m3dQUAT* out, int32_t count) const
{
    count = std::min(count, animBLEND_BONES);
    m3dQUAT fromB[animBLEND_BONES];
    const bool hasA = a && a->EvalRotations(context, out, count);
    const bool hasB = b && b->EvalRotations(context, fromB, count);
    if (!hasA && !hasB)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!hasA)
            out[i] = fromB[i];
        else if (hasB)
            m3dQUAT::Slerp(out[i], fromB[i], weight, out[i]);
    }
    return true;
}

void animMIX_NODE::EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const
{
    if (!a || !b) {
        if (a || b)
            (a ? a : b)->EvalBone(context, out);
        else
            out = m3dXFORM::Default();
        return;
    }
    m3dXFORM fromA;
    m3dXFORM fromB;
    a->EvalBone(context, fromA);
    b->EvalBone(context, fromB);
    fromA.Blend(fromB, weight, out);
}

void animMIX_NODE::EvalBones(const animBONE_CONTEXT* bones, int32_t count, m3dXFORM* out) const
{
    if (!a || !b) {
        animBLEND_NODE::EvalBones(bones, count, out);
        return;
    }
    // Runs short enough for B's transforms to stay on the stack and in the
    // cache, however deep the tree.
    constexpr int32_t kRun = 32;
    // Left unset: B writes every transform of the run before it is read.
    union RUN {
        RUN() {}
        m3dXFORM transforms[kRun];
    } fromB;
    for (int32_t start = 0; start < count; start += kRun) {
        const int32_t n = count - start < kRun ? count - start : kRun;
        m3dXFORM* run = out + start;
        a->EvalBones(bones + start, n, run);
        b->EvalBones(bones + start, n, fromB.transforms);
        animBlendRun(run, fromB.transforms, n, weight);
    }
}

int32_t animMIX_NODE::GetCollapseState()
{
    const int32_t below = a ? a->GetCollapseState() : 0;
    if (below == 0)
        return 1;
    if (below == 1) {
        animNODE_REF replacement;
        a->GetReplacement(replacement);
        a = std::move(replacement);
    }
    return 2;
}

bool animMIX_NODE::GetRootDelta(m3dV& translation, m3dQUAT& rotation) const
{
    m3dV ta{0.0f, 0.0f, 0.0f};
    m3dV tb{0.0f, 0.0f, 0.0f};
    m3dQUAT ra{1.0f, 0.0f, 0.0f, 0.0f};
    m3dQUAT rb{1.0f, 0.0f, 0.0f, 0.0f};
    const bool hasA = a && a->GetRootDelta(ta, ra);
    const bool hasB = b && b->GetRootDelta(tb, rb);
    if (!hasA && !hasB)
        return false;
    translation = m3dV{ta.x + tb.x, ta.y + tb.y, ta.z + tb.z};
    m3dQUAT::Mul(ra, rb, rotation);
    return true;
}

void animMIX_NODE::ApplyTransition(const animTRANSITION& record)
{
    if (b)
        b->ApplyTransition(record);
}

void animMIX_NODE::SetWeights(const float* weights, int32_t count)
{
    if (b)
        b->SetWeights(weights, count);
}

const animSEQ_CURSOR* animMIX_NODE::GetCurrentSeqState() const
{
    const animBLEND_NODE* shown = weight < kMixEps ? a.Get() : b.Get();
    return shown ? shown->GetSeqState() : nullptr;
}

void animMIX_NODE::Advance(float dt)
{
    if (a)
        a->Advance(dt);
    if (b)
        b->Advance(dt);
}

void animMIX_NODE::Update(uint32_t& flags)
{
    if (a && a->IsFinished(1.0f - weight)) {
        animNODE_REF replacement;
        a->GetReplacement(replacement);
        a = std::move(replacement);
    }
    if (a)
        a->Update(flags);
    if (b)
        b->Update(flags);
}

void animMIX_NODE::SetPaused(bool paused, bool both)
{
    if (a && (paused || paused != both))
        a->SetPaused(paused, both);
    if (b)
        b->SetPaused(paused, both);
    running = !paused;
}

void animMIX_NODE::OnInterrupted()
{
    if (a)
        a->OnInterrupted();
    if (b)
        b->OnInterrupted();
}

void animMIX_NODE::GetReplacement(animNODE_REF& out) const
{
    if (a) {
        animNODE_REF dropped;
        a->GetReplacement(dropped);
    }
    out = b;
}

void animMIX_NODE::Write(fioFILE& file) const
{
    const int32_t code = StreamCode();
    file.WriteSwapped(&code, 4, 4);
    if (code == animBLEND_CODE_NONE)
        return;
    animWriteBlendNode(a.Get(), file);
    animWriteBlendNode(b.Get(), file);
    file.WriteSwapped(&weight, 4, 4);
}

void animMIX_NODE::VisitWeighted(animNODE_VISITOR& visitor, float w) const
{
    if (a)
        a->VisitWeighted(visitor, (1.0f - weight) * w);
    if (b)
        b->VisitWeighted(visitor, weight * w);
}

void animMIX_NODE::VisitTarget(animNODE_VISITOR& visitor, float w) const
{
    if (b)
        b->VisitTarget(visitor, weight * w);
}

void animMIX_NODE::PinBone(const animSEQ_CURSOR& state, const animPINNED_BONE& pin)
{
    if (a)
        a->PinBone(state, pin);
    if (b)
        b->PinBone(state, pin);
}

void animMIX_NODE::Reset()
{
    if (a)
        a->Reset();
    if (b)
        b->Reset();
}

// --- fades ----------------------------------------------------------------------

animFADE_NODE::animFADE_NODE(int32_t value, animNODE_REF childA, animNODE_REF childB, const animTRANSITION& record,
                             bool smoothingOff)
    : animMIX_NODE(value, std::move(childA), std::move(childB)), noSmoothing(smoothingOff), blendTime(record.blendTime)
{
    if (!noSmoothing) {
        minStep = record.minStep;
        if (record.initialAdvance > kMixEps)
            StepElapsed(record.initialAdvance);
    }
    // A fade without blend time has reached B from the start: its parent
    // replaces it at the first update.
    if (blendTime <= 0.0f)
        weight = 1.0f;
}

void animFADE_NODE::StepElapsed(float dt)
{
    // Without smoothing the fade is linear.
    if (!running || noSmoothing) {
        elapsed += dt;
        return;
    }
    float rate = kFadeShortRate;
    if (blendTime > kFadeShortTime) {
        const float along = (blendTime - 0.1f) / (0.5f - 0.1f);
        rate = kFadeRateAtShort + along * (kFadeRateAtLong - kFadeRateAtShort);
        rate = std::clamp(rate, kFadeRateAtLong, kFadeRateAtShort);
    }
    const float remaining = blendTime - elapsed;
    float step = std::min(remaining * rate * dt, dt);
    step = std::max(step, minStep >= 0.0f ? minStep : kFadeDefaultMinStep);
    step = std::min(step, remaining);
    elapsed += step;
}

void animFADE_NODE::UpdateWeight() { weight = blendTime > 0.0f ? MixClamp01(elapsed / blendTime) : 1.0f; }

void animFADE_NODE::SetFadeProgress(float fraction) { elapsed = MixClamp01(fraction) * blendTime; }

void animFADE_NODE::SetTime(const animHANDLE& sequence, float time)
{
    if (a)
        a->SetTime(sequence, time);
    if (b)
        b->SetTime(sequence, time);
}

void animFADE_NODE::Advance(float dt)
{
    animMIX_NODE::Advance(dt);
    StepElapsed(dt);
}

void animFADE_NODE::Update(uint32_t& flags)
{
    UpdateWeight();
    animMIX_NODE::Update(flags);
}

bool animFADE_NODE::IsFinished(float received) const { return (1.0f - weight) * received <= kFadeDoneShare; }

void animFADE_NODE::Write(fioFILE& file) const
{
    animMIX_NODE::Write(file);
    file.WriteSwapped(&blendTime, 4, 4);
    file.WriteSwapped(&elapsed, 4, 4);
}

void animSYNC_FADE_NODE::Advance(float dt)
{
    elapsed += dt;
    const float f = blendTime > 0.0f ? MixClamp01(elapsed / blendTime) : 1.0f;
    const float cycleA = MixCycleLength(a ? a->GetSeqState() : nullptr);
    const float cycleB = MixCycleLength(b ? b->GetSeqState() : nullptr);
    float stepA = dt;
    float stepB = dt;
    // Cycles that cannot be compared (a stopped rate) advance as they are.
    if (std::isfinite(cycleA) && std::isfinite(cycleB) && cycleA > 0.0f && cycleB > 0.0f) {
        stepA = (cycleA / cycleB * f + (1.0f - f)) * dt;
        stepB = (cycleB / cycleA * (1.0f - f) + f) * dt;
    }
    if (a)
        a->Advance(stepA);
    if (b)
        b->Advance(stepB);
}

// --- pose node ------------------------------------------------------------------

animPOSE_NODE::animPOSE_NODE(int32_t value, animNODE_REF childA, animNODE_REF childB, const animBONE_MODIFIER* modifier,
                             dsVECTOR<BONE> bones)
    : animMIX_NODE(value, std::move(childA), std::move(childB)), m_modifier(modifier), m_bones(std::move(bones))
{
    weight = 1.0f;
    m_cache.Reserve(animBLEND_BONES);
}

void animPOSE_NODE::EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const
{
    const int32_t index = context.boneIndex;
    if (m_frozen) {
        out = index >= 0 && index < m_cache.Count() ? m_cache[index] : m3dXFORM::Default();
        return;
    }
    if (b)
        b->EvalBone(context, out);
    else
        out = m3dXFORM::Default();
    if (m_modifier) {
        for (const BONE& entry : m_bones) {
            if (entry.bone != context.boneIndex)
                continue;
            animBONE_CONTEXT withA = context;
            withA.below = a.Get();
            m_modifier->Apply(withA, entry.item, 1.0f, out);
            break;
        }
    }
    if (index < 0)
        return;
    while (m_cache.Count() <= index)
        m_cache.Push(m3dXFORM::Default());
    m_cache[index] = out;
}

bool animPOSE_NODE::AffectsBone(const animBONE_CONTEXT& context) const
{
    if (!m_modifier)
        return false;
    animBONE_CONTEXT withB = context;
    withB.below = b.Get();
    return m_modifier->Affects(withB, -1.0f);
}

bool animPOSE_NODE::CollectSequences(dsVECTOR<animHANDLE>& list) const
{
    if (b)
        b->CollectSequences(list);
    if (a)
        a->CollectSequences(list);
    return true;
}

bool animPOSE_NODE::GetRootDelta(m3dV& translation, m3dQUAT& rotation) const
{
    return b && b->GetRootDelta(translation, rotation);
}

void animPOSE_NODE::ApplyTransition(const animTRANSITION& record)
{
    if (b)
        b->ApplyTransition(record);
    if (a)
        a->ApplyTransition(record);
}

void animPOSE_NODE::OnInterrupted()
{
    animMIX_NODE::OnInterrupted();
    m_frozen = true;
}

bool animPOSE_NODE::HasSequence(const animHANDLE& sequence) const
{
    return (b && b->HasSequence(sequence)) || (a && a->HasSequence(sequence));
}

// --- multi-mix ------------------------------------------------------------------

animMULTI_MIX_NODE::animMULTI_MIX_NODE(animTREE_OWNER* owner, const animMULTI_MIX_ENTRY* entries, int32_t count,
                                       int32_t mainIndex)
    : m_owner(owner)
{
    if (count <= 0)
        return;
    animTRANSITION record;
    record.startKind = animSTART_CYCLIC;
    auto leaf = [&](int32_t i) {
        record.sequence = entries[i].sequence;
        return animCreateSeqNode(record, m_owner, 0.0f);
    };
    m_root = leaf(count - 1);
    if (count - 1 == mainIndex)
        m_main = m_root;
    for (int32_t i = count - 2; i >= 0; --i) {
        animNODE_REF entryLeaf = leaf(i);
        if (i == mainIndex)
            m_main = entryLeaf;
        animNODE_REF link(new (std::nothrow) animMIX_LINK_NODE(0, m_root, std::move(entryLeaf)));
        if (!link)
            break;
        m_links.Push(link);
        m_root = std::move(link);
    }
}

const animMIX_LINK_NODE* animMULTI_MIX_NODE::GetLink(int32_t i) const
{
    return i >= 0 && i < m_links.Count() ? static_cast<const animMIX_LINK_NODE*>(m_links[i].Get()) : nullptr;
}

bool animMULTI_MIX_NODE::EvalRotations(const animROTATION_CONTEXT& context, m3dQUAT* out, int32_t count) const
{
    return m_main && m_main->EvalRotations(context, out, count);
}

void animMULTI_MIX_NODE::EvalBone(const animBONE_CONTEXT& context, m3dXFORM& out) const
{
    if (m_root)
        m_root->EvalBone(context, out);
    else
        out = m3dXFORM::Default();
}

void animMULTI_MIX_NODE::EvalBones(const animBONE_CONTEXT* bones, int32_t count, m3dXFORM* out) const
{
    if (m_root)
        m_root->EvalBones(bones, count, out);
    else
        animBLEND_NODE::EvalBones(bones, count, out);
}

bool animMULTI_MIX_NODE::CollectSequences(dsVECTOR<animHANDLE>& list) const
{
    return m_main && m_main->CollectSequences(list);
}

bool animMULTI_MIX_NODE::GetRootDelta(m3dV& translation, m3dQUAT& rotation) const
{
    return m_main && m_main->GetRootDelta(translation, rotation);
}

bool animMULTI_MIX_NODE::GetRootDeltaMatrix(m3dMATR& out) const { return m_main && m_main->GetRootDeltaMatrix(out); }

void animMULTI_MIX_NODE::SetWeights(const float* weights, int32_t count)
{
    // The link whose B is entry k carries entry k's share of what entries
    // k .. n have together, so each entry ends with its weight over the sum.
    const int32_t n = m_links.Count();
    if (!weights || count < n + 1)
        return;
    float rest = 0.0f;
    for (int32_t k = n; k >= 0; --k) {
        rest += weights[k];
        if (k == n)
            continue;
        auto* link = static_cast<animMIX_LINK_NODE*>(m_links[n - 1 - k].Get());
        link->weight = rest > kMixEps ? weights[k] / rest : 0.0f;
    }
}

void animMULTI_MIX_NODE::Advance(float dt)
{
    if (m_root)
        m_root->Advance(dt);
}

void animMULTI_MIX_NODE::Update(uint32_t& flags)
{
    if (m_root)
        m_root->Update(flags);
}

void animMULTI_MIX_NODE::SetPaused(bool paused, bool)
{
    if (m_root)
        m_root->SetPaused(paused, true);
}

void animMULTI_MIX_NODE::Write(fioFILE& file) const { animWriteBlendNode(nullptr, file); }

void animMULTI_MIX_NODE::VisitWeighted(animNODE_VISITOR& visitor, float) const
{
    if (m_root)
        m_root->VisitWeighted(visitor, 1.0f);
}

void animMULTI_MIX_NODE::VisitTarget(animNODE_VISITOR& visitor, float) const
{
    if (m_root)
        m_root->VisitTarget(visitor, 1.0f);
}

void animMULTI_MIX_NODE::Reset()
{
    if (!m_root)
        return;
    m_root->SetPaused(false, true);
    m_root->Reset();
}
