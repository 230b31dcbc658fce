/*
 * Compresses pictures into block formats by handing each slice to the texture-compression kit as
 * 32-bit pixels. pctCompressCopy does the work: it checks the target, converts the source when its
 * format is not one the kit takes, creates the result and lets CompressLevels fill it.
 * pctCompressPicture adds the in-place case in front of it, and the automatic variant picks a
 * target from the alpha and goes through pctCompressPicture. A temporary conversion and a
 * half-filled result are deleted here before returning.
 */
#include "engine/picture/pct_compress.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/picture/pct_block_texel.h"
#include "engine/picture/pct_tools.h"
#include "platform/texcompress/plt_texcompress.h"

namespace {

constexpr int32_t kFormatArgb = 0, kFormatXrgb = 22, kFormatXt5 = 17, kFormatDxn = 36;

// No value means the id is not a target, and pctCompressCopy then gives up before it has allocated
// anything. Two pairs of ids share one kit format; the result keeps the id that was asked for.
std::optional<pltTEX_BLOCK_FORMAT> KitFormat(int32_t target)
{
    switch (target) {
    case 12: return pltTEX_BLOCK_FORMAT::BC1;
    case 13: return pltTEX_BLOCK_FORMAT::BC1_ALPHA;
    case 14:
    case 15: return pltTEX_BLOCK_FORMAT::BC2;
    case 16:
    case 17: return pltTEX_BLOCK_FORMAT::BC3;
    case 36: return pltTEX_BLOCK_FORMAT::BC5_3DC;
    case 37: return pltTEX_BLOCK_FORMAT::BC4;
    default: return std::nullopt;
    }
}

// One missing image is enough to refuse the picture, so the loops further down can rely on the
// image pointers.
bool HasPixels(const pctPICTURE* picture)
{
    if (!picture || !picture->images || picture->count < 1)
        return false;
    for (int32_t i = 0; i < picture->count; ++i)
        if (!picture->images[i])
            return false;
    return true;
}

// Compresses every image, level and slice of an "ARGB8888" or "XRGB8888"
// source into the result's levels.
bool CompressLevels(const pctPICTURE* source, pctPICTURE* result, pltTEX_BLOCK_FORMAT kit, pctPROGRESS* progress)
{
    // The unused byte has to be set to 255 for the kinds that could carry it as alpha. BC1 is left
    // out, as that target takes alpha as opaque anyway, and this saves the copy.
    const bool opaqueX = source->format == uint32_t(kFormatXrgb) && kit != pltTEX_BLOCK_FORMAT::BC1;
    std::vector<uint8_t> slice;
    const int32_t total = source->levels * source->count;
    for (int32_t image = 0; image < source->count; ++image)
        for (int32_t level = 0; level < source->levels; ++level) {
            const int32_t w = pctPICTURE::LevelWidth(source, level), h = pctPICTURE::LevelHeight(source, level);
            const int32_t depth = pctPICTURE::LevelDepth(source, level);
            const uint8_t* from = pctPICTURE::LevelData(source, level, image);
            uint8_t* to = pctPICTURE::LevelData(result, level, image);
            const int64_t size = pctPICTURE::LevelSize(result, level);
            if (!from || !to)
                return false;
            // A level whose side reached 0 keeps its one block cleared; a
            // volume level of no slices takes no bytes.
            if (w < 1 || h < 1 || depth < 1) {
                memset(to, 0, size_t(size));
            } else {
                // Slices are tight on both sides: w * h * 4 source bytes each, and an equal share
                // of the level's bytes in the result, so a 64-byte level of two slices gives 32 to
                // each.
                const int64_t sourceSlice = int64_t(w) * h * 4, targetSlice = size / depth;
                for (int32_t z = 0; z < depth; ++z) {
                    const uint8_t* pixels = from + z * sourceSlice;
                    if (opaqueX) {
                        // A copy, because the source must stay unchanged. The vector lives outside
                        // the loops so that its storage is reused from slice to slice.
                        slice.assign(pixels, pixels + sourceSlice);
                        for (int64_t at = 3; at < sourceSlice; at += 4)
                            slice[size_t(at)] = 255;
                        pixels = slice.data();
                    }
                    if (!pltTexCompressSlice(pixels, w, h, w * 4, kit, to + z * targetSlice, targetSlice))
                        return false;
                }
            }
            // Counts over the images: with 2 images of 3 levels, level 0 of image 1 reports 1 * 3
            // + 0 + 1 = 4 of 6.
            if (progress)
                progress->Report(image * source->levels + level + 1, total);
        }
    return true;
}

}   // namespace

pctPICTURE* pctCompressPicture(pctPICTURE* picture, int32_t target, pctPROGRESS* progress)
{
    // Checked here too, because the in-place branch below does not pass through pctCompressCopy.
    if (!HasPixels(picture) || (picture->width <= 3 && picture->height <= 3))
        return nullptr;
    // The answer may be the argument itself, so a caller must compare the two before deleting
    // either.
    if (picture->format == uint32_t(kFormatDxn) && target == kFormatXt5)
        return pctConvertDxnToXt5(picture, false) ? picture : nullptr;
    return pctCompressCopy(picture, target, progress);
}

pctPICTURE* pctCompressCopy(const pctPICTURE* picture, int32_t target, pctPROGRESS* progress)
{
    if (!HasPixels(picture) || (picture->width <= 3 && picture->height <= 3))
        return nullptr;
    const std::optional<pltTEX_BLOCK_FORMAT> kit = KitFormat(target);
    if (!kit)
        return nullptr;
    if (picture->format == uint32_t(kFormatDxn) && target == kFormatXt5) {
        pctPICTURE* copy = pctPICTURE::Clone(picture);
        if (copy && !pctConvertDxnToXt5(copy, false)) {
            pctPICTURE::Delete(copy);
            return nullptr;
        }
        return copy;
    }
    pctPICTURE* converted = nullptr;
    const pctPICTURE* source = picture;
    if (picture->format != uint32_t(kFormatArgb) && picture->format != uint32_t(kFormatXrgb)) {
        // pctConvertFormat itself calls pctCompressCopy for block targets. The target here is a
        // plain format, so the two do not call each other without end.
        converted = pctConvertFormat(picture, kFormatArgb);
        if (!converted)
            return nullptr;
        source = converted;
    }
    // Sides, depth, levels and image count come along with the header; the format is the one field
    // that differs.
    pctHEADER header = *source;
    header.format = uint32_t(target);
    pctPICTURE* result = pctPICTURE::Create(header);
    if (result && !CompressLevels(source, result, *kit, progress)) {
        pctPICTURE::Delete(result);
        result = nullptr;
    }
    pctPICTURE::Delete(converted);
    return result;
}

pctPICTURE* pctCompressPictureAuto(pctPICTURE* picture, bool preferXt5)
{
    if (!picture)
        return nullptr;
    int twoLevel = 0;
    int32_t target = 12;
    // The target stays 12 when no alpha is reported. A two-level alpha fits the one-bit form, and
    // preferXt5 decides between the remaining two.
    if (pctAnalyseAlpha(picture, nullptr, &twoLevel))
        target = twoLevel ? 13 : preferXt5 ? 17 : 15;
    return pctCompressPicture(picture, target);
}
