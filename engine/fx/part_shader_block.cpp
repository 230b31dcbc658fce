/*
 * Turns a particle description into the shader's constants and the two vertex words. Colour and
 * alpha may have curves with different keys, so partMergeKeyTimes first picks four shared times
 * and partBuildShaderBlock then samples both curves there; size keeps its own key times. Key slots
 * left over get rising times, so all four are filled however few keys a curve has.
 */
#include "engine/fx/part_shader_block.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/fx/part_desc.h"

namespace {

constexpr float kBlockKeyGap = 0.05f;
constexpr int32_t kBlockBlendAdd = 3;
constexpr int32_t kBlockBlendBlendAdd = 11;

// 1 / x, or 0 for a gap too small to divide by.
float BlockInverse(float x) { return std::fabs(x) > 1e-6f ? 1.0f / x : 0.0f; }

// Distance of t to the nearest taken time, with the ends measured to their
// one neighbour.
float BlockGapTo(const std::vector<float>& taken, float t)
{
    if (taken.empty())
        return 1e30f;
    if (t <= taken.front())
        return taken.front() - t;
    if (t >= taken.back())
        return t - taken.back();
    // t lies strictly between the ends here, so it has a neighbour on both sides. The search
    // relies on the list being sorted.
    const auto next = std::lower_bound(taken.begin(), taken.end(), t);
    return std::min(*next - t, t - *(next - 1));
}

void BlockCurveTimes(const m3dSPL* curve, std::vector<float>& out)
{
    out.clear();
    if (curve)
        for (int i = 0; i < curve->GetKeyCount(); ++i)
            out.push_back(curve->GetKeyTime(i));
}

float BlockLastTime(const m3dSPL* curve)
{
    return curve && curve->GetKeyCount() > 0 ? curve->GetKeyTime(curve->GetKeyCount() - 1) : 0.0f;
}

// A quantised component 0-63 of c against the brightness scale s.
float BlockQuantise(float c, float s) { return std::trunc(std::clamp(c * s, 0.0f, 63.0f)); }

}   // namespace

// Colour keys 0, 1 with alpha keys 0, 0.4, 0.5, 1: the alpha gaps are 0, 0.4, 0.5, 0, so 0.5 joins
// and the result is 0, 0.5, 1, 2.
void partMergeKeyTimes(const float* colourTimes, int32_t colourCount, const float* alphaTimes, int32_t alphaCount,
                       float out[4])
{
    std::vector<float> taken;
    if (colourCount > 0) {
        taken.assign(colourTimes, colourTimes + std::min(colourCount, 4));
        std::vector<float> rest(alphaTimes, alphaTimes + std::max(alphaCount, 0));
        // With three or more colour keys no alpha time is used. The gaps are measured again in
        // each round, because the time just added may lie close to another candidate.
        while (taken.size() < 3 && !rest.empty()) {
            size_t best = rest.size();
            float bestGap = kBlockKeyGap;
            for (size_t i = 0; i < rest.size(); ++i) {
                const float gap = BlockGapTo(taken, rest[i]);
                if (gap > bestGap) {
                    bestGap = gap;
                    best = i;
                }
            }
            if (best == rest.size())
                break;
            // Inserted in order, as BlockGapTo needs a sorted list.
            taken.insert(std::upper_bound(taken.begin(), taken.end(), rest[best]), rest[best]);
            rest.erase(rest.begin() + std::ptrdiff_t(best));
        }
    } else if (alphaCount > 0) {
        taken.assign(alphaTimes, alphaTimes + std::min(alphaCount, 4));
    }
    // Without any keys the times are 1, 2, 3, 4.
    for (int32_t k = 0; k < 4; ++k) {
        if (k < int32_t(taken.size()))
            out[k] = taken[size_t(k)];
        else
            out[k] = k == 0 ? 1.0f : out[k - 1] + 1.0f;
    }
}

void partBuildShaderBlock(const DParticles& desc, partSHADER_BLOCK& out)
{
    float* slot = out.slots;
    const bool velocityRatio = (desc.flags & partDESC_RATIO_DEPEND_ON_VELOCITY) != 0;
    for (int32_t i = 0; i < 4; ++i)
        slot[partBLOCK_RECT + i] = desc.texRect[i];
    slot[partBLOCK_EMITTER_INTENSITY] = 0.0f;
    slot[partBLOCK_RATIO] = velocityRatio ? desc.ratioXY : -desc.ratioXY;
    slot[partBLOCK_FRAMES_X] = float(desc.nFrameX);
    slot[partBLOCK_FRAMES_Y] = float(desc.nFrameY);
    const sfxDEGRADATION& nearDeg = desc.degNear;
    const sfxDEGRADATION& farDeg = desc.degFar;
    // Equal radii give a slope of 0 here instead of a division by zero.
    slot[partBLOCK_DEG_NEAR + 0] = BlockInverse(nearDeg.radStart - nearDeg.radEnd);
    slot[partBLOCK_DEG_NEAR + 1] = nearDeg.radEnd;
    slot[partBLOCK_DEG_NEAR + 2] = nearDeg.scaleSize;
    slot[partBLOCK_DEG_NEAR + 3] = nearDeg.scaleAlpha;
    slot[partBLOCK_DEG_FAR + 0] = farDeg.radStart;
    slot[partBLOCK_DEG_FAR + 1] = BlockInverse(farDeg.radEnd - farDeg.radStart);
    slot[partBLOCK_DEG_FAR + 2] = farDeg.scaleSize;
    slot[partBLOCK_DEG_FAR + 3] = farDeg.scaleAlpha;

    // Colour and alpha at four shared key times.
    const m3dSPL_COLOR* colourCurve = desc.color.spline.get();
    const m3dSPL_LINEAR1D* alphaCurve = desc.alpha.spline.get();
    std::vector<float> colourTimes;
    std::vector<float> alphaTimes;
    BlockCurveTimes(colourCurve, colourTimes);
    BlockCurveTimes(alphaCurve, alphaTimes);
    float* times = slot + partBLOCK_COLOR_TIMES;
    partMergeKeyTimes(colourTimes.data(), int32_t(colourTimes.size()), alphaTimes.data(), int32_t(alphaTimes.size()),
                      times);
    // Both start at the constant value, used when there is no curve, and live across the loop so
    // that a key past a curve's end repeats the previous key's value.
    float colour[4] = {desc.color.value[0], desc.color.value[1], desc.color.value[2], desc.color.value[3]};
    float alpha = std::clamp(desc.alpha.value, 0.0f, 255.0f);
    for (int32_t k = 0; k < 4; ++k) {
        const float t = times[k];
        // A filler time past the last key is not sampled. The first key always is, since a curve
        // that ends before it would otherwise leave the constant in place.
        if (colourCurve && colourCurve->GetKeyCount() > 0 && (k == 0 || t <= BlockLastTime(colourCurve)))
            colourCurve->Evaluate(t, colour);
        if (alphaCurve && alphaCurve->GetKeyCount() > 0 && (k == 0 || t <= BlockLastTime(alphaCurve)))
            alpha = alphaCurve->Evaluate(t);
        float c[4];
        float brightest = 0.0f;
        for (int32_t i = 0; i < 4; ++i) {
            c[i] = colour[i] * (1.0f / 255.0f);
            brightest = std::max(brightest, c[i]);
        }
        // Dividing by the brightest component lets even a dim colour use the full range 0-63, and
        // the intensity slot multiplies r back in. Below 0.1 the colour is stored unscaled, so
        // black does not divide by zero.
        const float r = brightest < 0.1f ? 1.0f : brightest;
        const float s = 63.0f / r;
        // Four components of 6 bits make 24, just what a float holds exactly. Colour 255, 127.5,
        // 0, 0 has r = 1 and quantises to 63, 31, 0, 0, packed as 63 x 4096 + 31 x 64 = 260032.
        slot[partBLOCK_COLORS + k] = BlockQuantise(c[0], s) * 4096.0f + BlockQuantise(c[1], s) * 64.0f +
                                     BlockQuantise(c[2], s) + BlockQuantise(c[3], s) / 64.0f;
        slot[partBLOCK_INTENSITY + k] = alpha / 255.0f * r;
    }

    // Size over life.
    const m3dSPL_LINEAR1D* sizeCurve = desc.size.spline.get();
    // Keys after the fourth are dropped, and a curve without keys falls back to the constant size.
    const int32_t sizeKeys = sizeCurve ? std::min(sizeCurve->GetKeyCount(), 4) : 0;
    if (sizeKeys == 0) {
        for (int32_t k = 0; k < 4; ++k) {
            slot[partBLOCK_SIZE_TIMES + k] = float(k);
            slot[partBLOCK_SIZES + k] = desc.size.value;
        }
    } else {
        float value = 0.0f;
        for (int32_t k = 0; k < sizeKeys; ++k) {
            slot[partBLOCK_SIZE_TIMES + k] = sizeCurve->GetKeyTime(k);
            sizeCurve->GetKeyValue(k, &value);
            slot[partBLOCK_SIZES + k] = value;
        }
        // The fillers repeat the last size at later times: keys at 0 and 0.8 are followed by 2.8
        // and 3.8.
        const float last = slot[partBLOCK_SIZE_TIMES + sizeKeys - 1];
        for (int32_t k = sizeKeys; k < 4; ++k) {
            slot[partBLOCK_SIZE_TIMES + k] = last + float(k);
            slot[partBLOCK_SIZES + k] = value;
        }
    }

    // A depth of 0.5 gives 32, 0.01 gives 1 and 10 gives 255.
    const float depth = desc.depth * 64.0f;
    out.depthByte = depth >= 1.0f ? int32_t(std::min(depth, 255.0f)) : 1;
    int32_t flags = 0;
    if (desc.blendType == kBlockBlendBlendAdd)
        flags |= partSHADER_BLEND_ADD;
    if (desc.blendType == kBlockBlendAdd)
        flags |= partSHADER_ADD;
    // The curve bits follow the presence of a spline, not its key count, so a size spline without
    // keys sets its bit although the slots hold the constant size.
    if (desc.size.spline)
        flags |= partSHADER_SIZE_CURVE;
    if (desc.color.spline || desc.alpha.spline)
        flags |= partSHADER_COLOR_CURVE;
    out.shaderFlags = flags;
}
