// Picture tools over pctPICTURE pixels.
#include "engine/picture/pct_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_noise.h"
#include "engine/m3d/m3d_scalar.h"
#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_file.h"

namespace {

// Assembles cubes, volumes and frame sheets from other pictures, edits and derives normal maps,
// rescales RGBE colour and inspects alpha. Pixel edits go through the visitor templates below: a
// lambda gets the coordinates, reads with GetPixel, changes the colour and writes with SetPixel,
// so a format that SetPixel refuses keeps its pixels. Functions that return a picture allocate a
// new one, which the caller releases with pctPICTURE::Delete; null means bad input or a failed
// step, and a half-built result is deleted first. The cube builder leans on the two RGBE functions
// further down, and the two height converters share one gradient routine.
const m3dV kAxisZ = {0.0f, 0.0f, 1.0f};
// Rotations turn about the origin because normals are directions: another centre would add a shift
// to them.
const m3dV kOrigin = {0.0f, 0.0f, 0.0f};

// Truncation toward zero, held to a byte (NaN and negatives give 0).
uint8_t ToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(v);
}

// Every pixel of image 0: every slice of every level.
template <class VISIT>
void ForEachPixel(const pctPICTURE* picture, VISIT visit)
{
    if (!picture || !picture->images)
        return;
    for (int32_t level = 0; level < picture->levels; ++level) {
        const int32_t w = pctPICTURE::LevelWidth(picture, level);
        const int32_t h = pctPICTURE::LevelHeight(picture, level);
        const int32_t d = pctPICTURE::LevelDepth(picture, level);
        // A side that has reached 0 makes its loop empty, so long thin pictures need no special
        // case: a 4 x 1 picture has a level 1 of 2 x 0 pixels and nothing is visited there.
        for (int32_t z = 0; z < d; ++z)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    visit(level, x, y, z);
    }
}

// Level 0, slice 0 of image 0.
template <class VISIT>
void ForEachTopPixel(const pctPICTURE* picture, VISIT visit)
{
    if (!picture || !picture->images)
        return;
    for (int32_t y = 0; y < picture->height; ++y)
        for (int32_t x = 0; x < picture->width; ++x)
            visit(x, y);
}

// Maps 0..255 onto -1..1. No byte gives exactly 0: 127 becomes about -0.004 and 128 about +0.004,
// so a flat normal read back is slightly tilted.
float ByteToNormal(uint8_t b) { return (float(b) / 255.0f - 0.5f) * 2.0f; }

// The slack keeps a decoded byte's normal on its byte: (b / 255 - 0.5) * 2
// written back gives b, where rounding alone could land just below it.
uint8_t NormalToByte(float n) { return ToByte((n + 1.0f) * 127.5f + 0.001f); }

// Red, green and blue become x, y and z as stored, without normalising. On false, out is
// untouched.
bool GetNormalAt(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level, int32_t z, m3dV& out)
{
    pctCOLOR c;
    if (!pctPICTURE::GetPixel(picture, x, y, level, c, z))
        return false;
    out = {ByteToNormal(c.r), ByteToNormal(c.g), ByteToNormal(c.b)};
    return true;
}

bool SetNormalAt(pctPICTURE* picture, int32_t x, int32_t y, int32_t level, int32_t z, const m3dV& n)
{
    pctCOLOR c;
    if (!pctPICTURE::GetPixel(picture, x, y, level, c, z))
        return false;
    c.r = NormalToByte(n.x);
    c.g = NormalToByte(n.y);
    c.b = NormalToByte(n.z);
    return pctPICTURE::SetPixel(picture, x, y, level, c, z);
}

// Compares sides, depth and format but not level or image counts, so callers check those
// themselves. Both pointers must be non-null.
bool SameLayout(const pctPICTURE* a, const pctPICTURE* b)
{
    return a->width == b->width && a->height == b->height && a->depth == b->depth && a->format == b->format;
}

// Packs the pixel into one word with alpha in the top byte and blue in the lowest, the form the
// decoder takes. The array has four elements, of which the callers here read the first three.
void RGBEOf(const pctCOLOR& c, float rgb[4])
{
    pctDecodeRGBE(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b, rgb);
}

// The Sobel gradients of the grey height of level 0 at (x, y), clamped.
void HeightGradients(const pctPICTURE* picture, int32_t x, int32_t y, float& gx, float& gy)
{
    // Grey height in 0..1: the three channels sum to at most 3 * 255 = 765. The colour starts at
    // zero, so a pixel that cannot be read counts as height 0.
    auto h = [picture](int32_t px, int32_t py) {
        pctCOLOR c = {};
        pctPICTURE::GetPixelClamped(picture, px, py, 0, c);
        return float(int(c.r) + int(c.g) + int(c.b)) / 765.0f;
    };
    // gx is positive where the height rises towards larger x, gy where it rises towards smaller y.
    // The weights 1, 2, 1 put both in -4..4: black on the left and white on the right gives gx =
    // 4.
    gx = (h(x + 1, y - 1) + 2 * h(x + 1, y) + h(x + 1, y + 1)) - (h(x - 1, y - 1) + 2 * h(x - 1, y) + h(x - 1, y + 1));
    gy = (h(x - 1, y - 1) + 2 * h(x, y - 1) + h(x + 1, y - 1)) - (h(x - 1, y + 1) + 2 * h(x, y + 1) + h(x + 1, y + 1));
}

}   // namespace

// The images of the cube follow the order of the faces array. When average is given, the faces are
// taken as RGBE pixels and level 0 is rewritten relative to their mean luminance, which is
// returned through it.
pctPICTURE* pctMakeCube(const pctPICTURE* const faces[6], int32_t levelCount, float* average)
{
    if (!faces || levelCount < 1)
        return nullptr;
    bool allLevels = true;
    for (int i = 0; i < 6; ++i) {
        if (!faces[i] || !faces[i]->images || !faces[i]->images[0] || !SameLayout(faces[0], faces[i]))
            return nullptr;
        // One face with too few levels is enough to fall back to copying level 0 alone and
        // generating the rest, so that all six sides get their lower levels the same way.
        allLevels = allLevels && faces[i]->levels >= levelCount;
    }
    pctHEADER header = *faces[0];
    header.count = 6;
    header.levels = allLevels ? levelCount : 1;
    pctPICTURE* cube = pctPICTURE::Create(header);
    if (!cube)
        return nullptr;
    // The faces share the cube's layout, so the cube's levels are the first
    // bytes of each face's image.
    const size_t imageBytes = size_t(pctPICTURE::ImageSize(cube));
    for (int i = 0; i < 6; ++i)
        std::memcpy(cube->images[i], faces[i]->images[0], imageBytes);
    if (average) {
        // The mean and the rescaling both read the source faces, not the cube, so rewriting one
        // side cannot disturb the others. All six must be summed before the first is rewritten,
        // since they share one range.
        float sum = 0.0f;
        for (int i = 0; i < 6; ++i)
            sum += pctAverageLuminanceRGBE(faces[i], 0);
        *average = sum * 0.16666667f;
        for (int i = 0; i < 6; ++i)
            pctRGBEToScaled(cube, i, faces[i], *average);
    }
    // Comes after the rescaling on purpose: the cube holds nothing but level 0 here, so the
    // generated levels come from the final pixels.
    if (!allLevels && levelCount > 1) {
        pctGAMMA_SPACE_CONV_SRGB srgb;
        if (!pctGenerateMips(cube, levelCount, &srgb)) {
            pctPICTURE::Delete(cube);
            return nullptr;
        }
    }
    return cube;
}

// Stacks level 0 of the pictures as the slices of one image; their lower levels are ignored. A
// levelCount of 1 or less gives a single level, where pctMakeCube refuses a count below 1.
pctPICTURE* pctMakeVolume(const pctPICTURE* const* pictures, int32_t count, int32_t levelCount)
{
    if (!pictures || count < 1)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const pctPICTURE* p = pictures[i];
        // The slices are copied as raw bytes, so each input must be flat and match the first in
        // size and format.
        if (!p || !p->images || !p->images[0] || p->depth != 1 || !SameLayout(pictures[0], p))
            return nullptr;
    }
    pctHEADER header = *pictures[0];
    header.levels = 1;
    header.count = 1;
    header.depth = count;
    pctPICTURE* volume = pctPICTURE::Create(header);
    if (!volume)
        return nullptr;
    // Slices lie one after another: with 64 x 64 pixels of 4 bytes a slice takes 16384 bytes, and
    // picture 2 starts at byte 32768.
    const size_t sliceBytes = size_t(pctPICTURE::LevelSize(pictures[0], 0));
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(volume->images[0] + size_t(i) * sliceBytes, pctPICTURE::LevelData(pictures[i], 0), sliceBytes);
    if (levelCount > 1) {
        pctGAMMA_SPACE_CONV identity;
        if (!pctGenerateMips(volume, levelCount, &identity)) {
            pctPICTURE::Delete(volume);
            return nullptr;
        }
    }
    return volume;
}

bool pctGetNormal(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level, m3dV& out)
{
    return GetNormalAt(picture, x, y, level, 0, out);
}

bool pctSetNormal(pctPICTURE* picture, int32_t x, int32_t y, int32_t level, const m3dV& normal)
{
    return SetNormalAt(picture, x, y, level, 0, normal);
}

// Works on image 0, in place. Pixels that cannot be read are skipped and alpha is kept.
void pctNormalizeNormals(pctPICTURE* picture)
{
    ForEachPixel(picture, [picture](int32_t level, int32_t x, int32_t y, int32_t z) {
        m3dV n;
        if (GetNormalAt(picture, x, y, level, z, n))
            SetNormalAt(picture, x, y, level, z, n.NormalizeOrUp());
    });
}

// Tilts the detail normals by the base normals and stores the result in base. The answer is 0 for
// a null picture or differing sides and 1 otherwise, even if single pixels were skipped.
int pctCombineNormals(pctPICTURE* base, const pctPICTURE* detail)
{
    if (!base || !detail || base->width != detail->width || base->height != detail->height)
        return 0;
    ForEachPixel(base, [base, detail](int32_t level, int32_t x, int32_t y, int32_t z) {
        m3dV b, d;
        // The level test comes first so that detail is not read past its last level; levels that
        // base has beyond it keep their normals.
        if (level >= detail->levels || !GetNormalAt(base, x, y, level, z, b) || !GetNormalAt(detail, x, y, level, z, d))
            return;
        b.NormalizeOrUp();
        d.NormalizeOrUp();
        // The rotation that carries +Z onto the base normal is applied to the detail normal. A
        // detail of exactly +Z thus gives the base normal back, and a base of +Z leaves the detail
        // as it was.
        m3dMATR turn;
        turn.SetRotationFromToAround(kOrigin, kAxisZ, b);
        turn.RotateVector(d);
        SetNormalAt(base, x, y, level, z, d.NormalizeOrUp());
    });
    return 1;
}

// Changes the angle t between the normal and +Z to (1 - (1 - t / 180) ^ exponent) * 180 degrees,
// keeping the direction of the tilt. With exponent 2, 45 degrees becomes (1 - 0.75 * 0.75) * 180 =
// 78.75. Exponent 1 keeps the angle, larger ones steepen it and those between 0 and 1 flatten it.
m3dV pctSharpenNormal(const m3dV& normal, float exponent)
{
    const float t = m3dV::AngleDeg(normal, kAxisZ);
    // At 0 and 180 degrees the normal is parallel to +Z and the cross product below has no
    // direction to turn about. The negated comparison also sends a NaN angle out here. The normal
    // is returned exactly as given.
    if (!(t >= 0.000001f) || t >= 180.0f)
        return normal;
    m3dV axis = m3dV::Cross(kAxisZ, normal);
    if (!axis.Normalize())
        return normal;
    m3dMATR turn;
    turn.SetRotationAround(kOrigin, axis, (1.0f - std::pow(1.0f - t / 180.0f, exponent)) * 180.0f);
    m3dV out = kAxisZ;
    turn.RotateVector(out);
    return out.NormalizeOrUp();
}

void pctSharpenNormals(pctPICTURE* picture, float exponent)
{
    ForEachPixel(picture, [picture, exponent](int32_t level, int32_t x, int32_t y, int32_t z) {
        m3dV n;
        if (!GetNormalAt(picture, x, y, level, z, n))
            return;
        const m3dV out = pctSharpenNormal(n, exponent);
        // Normals that pctSharpenNormal hands back untouched are not rewritten.
        if (out.x != n.x || out.y != n.y || out.z != n.z)
            SetNormalAt(picture, x, y, level, z, out);
    });
}

// Leaves the source alone and returns a copy of its image 0 with depth 1, in which the normals are
// blended towards +Z by an amount that depends on the level.
pctPICTURE* pctFadeNormalMips(const pctPICTURE* picture)
{
    if (!picture || !picture->images || !picture->images[0])
        return nullptr;
    pctPICTURE* out =
        pctPICTURE::CreateWithFormat(int32_t(picture->format), picture->width, picture->height, picture->levels);
    if (!out)
        return nullptr;
    // The copy has the same format, sides and level count, so the levels match byte for byte;
    // alpha comes along with them.
    for (int32_t level = 0; level < out->levels; ++level)
        std::memcpy(pctPICTURE::LevelData(out, level), pctPICTURE::LevelData(picture, level),
                    size_t(pctPICTURE::LevelSize(out, level)));
    ForEachPixel(out, [out](int32_t level, int32_t x, int32_t y, int32_t z) {
        m3dV n;
        if (!GetNormalAt(out, x, y, level, z, n))
            return;
        n.NormalizeOrUp();
        // t weighs the stored normal against +Z: 1 keeps the normal, 0 gives a flat one. The
        // straight blend shortens the vector, hence the second normalisation before it is stored.
        const float t = m3dRemapClamped(1.0f, 0.0f, 0.0f, 3.0f, float(level));
        m3dV v = {kAxisZ.x + (n.x - kAxisZ.x) * t, kAxisZ.y + (n.y - kAxisZ.y) * t, kAxisZ.z + (n.z - kAxisZ.z) * t};
        SetNormalAt(out, x, y, level, z, v.NormalizeOrUp());
    });
    return out;
}

pctPICTURE* pctHeightToBump(const pctPICTURE* height)
{
    if (!height || !height->images)
        return nullptr;
    pctPICTURE* out = pctPICTURE::CreateWithFormat(pctFindFormat("UV88"), height->width, height->height);
    if (!out)
        return nullptr;
    ForEachTopPixel(height, [height, out](int32_t x, int32_t y) {
        float gx, gy;
        HeightGradients(height, x, y, gx, gy);
        // The surface normal leans away from rising ground, so the gradients are negated; a flat
        // area gives (0, 0, 1).
        m3dV v = {-gx, -gy, 1.0f};
        v.NormalizeOrUp();
        // x and y are stored as signed bytes in red and green, and z is dropped. For gx = 1 and gy
        // = 0, x is -0.7071, which scales to -89.8, truncates to -89 and is stored as 167.
        pctCOLOR c = {255, uint8_t(int8_t(v.x * 127.0f)), uint8_t(int8_t(v.y * 127.0f)), 0};
        pctPICTURE::SetPixel(out, x, y, 0, c);
    });
    return out;
}

pctPICTURE* pctHeightToNormal(const pctPICTURE* height)
{
    if (!height || !height->images)
        return nullptr;
    pctPICTURE* out = pctPICTURE::CreateWithFormat(pctFindFormat("RGB888"), height->width, height->height);
    if (!out)
        return nullptr;
    ForEachTopPixel(height, [height, out](int32_t x, int32_t y) {
        float gx, gy;
        HeightGradients(height, x, y, gx, gy);
        // Up is y here, not z as in pctHeightToBump. Flat ground is (0, 1, 0) and is stored as red
        // 127, green 255, blue 127.
        m3dV v = {-gx, 1.0f, -gy};
        v.NormalizeOrUp();
        pctCOLOR c = {255, NormalToByte(v.x), NormalToByte(v.y), NormalToByte(v.z)};
        pctPICTURE::SetPixel(out, x, y, 0, c);
    });
    return out;
}

pctPICTURE* pctBumpToColour(const pctPICTURE* picture)
{
    if (!picture || !picture->images || int32_t(picture->format) != pctFindFormat("UV88"))
        return nullptr;
    pctPICTURE* out = pctPICTURE::CreateWithFormat(pctFindFormat("RGB888"), picture->width, picture->height);
    if (!out)
        return nullptr;
    ForEachTopPixel(picture, [picture, out](int32_t x, int32_t y) {
        pctCOLOR c = {};
        pctPICTURE::GetPixel(picture, x, y, 0, c);
        // Moves the signed bytes to unsigned ones centred on 127, relying on the cast to wrap: a
        // stored 0 gives 127, 127 gives 254, and -127, stored as 129, gives 256 and so 0. Blue is
        // a constant, not a rebuilt z.
        const pctCOLOR rgb = {255, uint8_t(c.r + 127), uint8_t(c.g + 127), 255};
        pctPICTURE::SetPixel(out, x, y, 0, rgb);
    });
    return out;
}

// Averages over the first slice of image 0. Bad arguments and levels without pixels give 0, which
// also keeps the final division from being by zero.
float pctAverageLuminanceRGBE(const pctPICTURE* picture, int32_t level)
{
    if (!picture || !picture->images || level < 0 || level >= picture->levels)
        return 0.0f;
    const int32_t w = pctPICTURE::LevelWidth(picture, level), h = pctPICTURE::LevelHeight(picture, level);
    if (w < 1 || h < 1)   // a level of no pixels
        return 0.0f;
    // Summed in double so that small values are not lost against a large running total.
    double sum = 0.0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            pctCOLOR c;
            // A pixel that cannot be read still counts in the divisor, so it acts as black.
            if (!pctPICTURE::GetPixel(picture, x, y, level, c))
                continue;
            float rgb[4];
            RGBEOf(c, rgb);
            sum += 0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
        }
    }
    return float(sum / (double(w) * double(h)));
}

// Rewrites level 0 of one target image from level 0 of source. Colour is stored divided by the
// pixel's largest value and alpha holds range divided by the same value, so rgb / alpha * range
// gives the colour back, up to rounding.
void pctRGBEToScaled(pctPICTURE* target, int32_t image, const pctPICTURE* source, float range)
{
    if (!target || !source || image < 0 || image >= target->count)
        return;
    ForEachTopPixel(source, [&](int32_t x, int32_t y) {
        pctCOLOR c;
        if (!pctPICTURE::GetPixel(source, x, y, 0, c))
            return;
        float rgb[4];
        RGBEOf(c, rgb);
        // Including range keeps alpha from passing 255. For (2, 1, 0.5) and range 1, top is 2 and
        // s is 0.5, which stores alpha 127 and colour 255, 127, 63.
        const float top = std::max({rgb[0], rgb[1], rgb[2], range});
        // A black pixel with range 0 would divide by zero; it is stored as all zeros instead.
        const float s = top > 0.0f ? 1.0f / top : 0.0f;
        const pctCOLOR out = {ToByte(s * range * 255.0f), ToByte(s * rgb[0] * 255.0f), ToByte(s * rgb[1] * 255.0f),
                              ToByte(s * rgb[2] * 255.0f)};
        pctPICTURE::SetPixel(target, x, y, 0, out, 0, image);
    });
}

// Flips left and right in place, for all images, levels and slices, unlike the visitors above,
// which stay in image 0.
void pctMirror(pctPICTURE* picture)
{
    if (!picture || !picture->images)
        return;
    for (int32_t image = 0; image < picture->count; ++image) {
        for (int32_t level = 0; level < picture->levels; ++level) {
            const int32_t w = pctPICTURE::LevelWidth(picture, level);
            const int32_t h = pctPICTURE::LevelHeight(picture, level);
            const int32_t d = pctPICTURE::LevelDepth(picture, level);
            for (int32_t z = 0; z < d; ++z) {
                for (int32_t y = 0; y < h; ++y) {
                    // Stops at the middle, since going on would swap the pairs back. In a row of
                    // 5, pixels 0 and 4 and then 1 and 3 change places, and pixel 2 stays.
                    for (int32_t x = 0; x < w / 2; ++x) {
                        pctCOLOR a, b;
                        // Both pixels are read before either is written, and the pair is left
                        // alone if one read fails.
                        if (!pctPICTURE::GetPixel(picture, x, y, level, a, z, image) ||
                            !pctPICTURE::GetPixel(picture, w - 1 - x, y, level, b, z, image))
                            continue;
                        pctPICTURE::SetPixel(picture, x, y, level, b, z, image);
                        pctPICTURE::SetPixel(picture, w - 1 - x, y, level, a, z, image);
                    }
                }
            }
        }
    }
}

// Copies alpha into the three colour channels of image 0 and keeps alpha itself. Formats without
// alpha and block formats are left unchanged.
void pctAlphaToGrey(pctPICTURE* picture)
{
    if (!picture || pctIsBlockFormat(int32_t(picture->format)) || !pctFormatHasAlpha(int32_t(picture->format)))
        return;
    ForEachPixel(picture, [picture](int32_t level, int32_t x, int32_t y, int32_t z) {
        pctCOLOR c;
        if (!pctPICTURE::GetPixel(picture, x, y, level, c, z))
            return;
        c.r = c.g = c.b = c.a;
        pctPICTURE::SetPixel(picture, x, y, level, c, z);
    });
}

// Fills level 0 with opaque grey; lower levels are not updated. Without a noise object the picture
// stays as it is.
void pctFillNoise(pctPICTURE* picture, float z)
{
    m3dNOISE_GRAD* noise = m3dGlobalNoise();
    if (!noise)
        return;
    ForEachTopPixel(picture, [picture, noise, z](int32_t x, int32_t y) {
        // The picture spans 10 noise units each way whatever its pixel size, so the pattern scales
        // with it. z picks the slice through the noise.
        const m3dV at = {float(x) / float(picture->width) * 10.0f, float(y) / float(picture->height) * 10.0f, z};
        // Maps -1..1 onto 0..255; ToByte holds any value beyond that.
        const uint8_t grey = ToByte((noise->Evaluate(at) + 1.0f) * 0.5f * 255.0f);
        pctPICTURE::SetPixel(picture, x, y, 0, {255, grey, grey, grey});
    });
}

namespace {

// A format without a record counts as having no alpha.
bool HasAlphaFlag(const pctPICTURE* picture)
{
    const pctFORMAT* f = pctPixelFormat(int32_t(picture->format));
    return f && (f->flags & pctFLAG_ALPHA);
}

// Calls visit(alpha) for each readable pixel of level 0 until it answers false.
template <class VISIT>
void ForEachTopAlpha(const pctPICTURE* picture, VISIT visit)
{
    for (int32_t y = 0; y < picture->height; ++y) {
        for (int32_t x = 0; x < picture->width; ++x) {
            pctCOLOR c;
            // Unreadable pixels are passed over without ending the scan.
            if (pctPICTURE::GetPixel(picture, x, y, 0, c) && !visit(c.a))
                return;
        }
    }
}

}   // namespace

// Also 1 for a null picture, a format without the alpha flag, or when no pixel can be read.
int pctIsAlphaClear(const pctPICTURE* picture)
{
    if (!picture || !HasAlphaFlag(picture))
        return 1;
    bool clear = true;
    // The assignment is the answer as well: the first non-zero alpha sets clear to false and ends
    // the scan.
    ForEachTopAlpha(picture, [&clear](uint8_t a) { return clear = a == 0; });
    return clear ? 1 : 0;
}

int pctIsAlphaBinary(const pctPICTURE* picture)
{
    if (!picture || !HasAlphaFlag(picture))
        return 1;
    bool binary = true;
    // Allows a step of one at both ends: 0, 1, 254 and 255 pass, while 2 and 253 do not.
    ForEachTopAlpha(picture, [&binary](uint8_t a) { return binary = a < 2 || a > 253; });
    return binary ? 1 : 0;
}

// On 0 the outputs are not written, so callers must test the result before using them. Either
// output pointer may be null.
int pctAnalyseAlpha(const pctPICTURE* picture, int* constant, int* twoLevel)
{
    if (!picture || !pctFormatHasAlpha(int32_t(picture->format)))
        return 0;
    int isConstant = 1, isTwoLevel = 1;
    int low = 255, high = 0;
    ForEachTopAlpha(picture, [&](uint8_t a) {
        low = std::min(low, int(a));
        high = std::max(high, int(a));
        if (a > 3 && a < 252)
            isTwoLevel = 0;
        return true;
    });
    // Constant means a spread of at most 3 that also reaches 0..3 or 252..255: alphas 253..255
    // qualify, 100..102 do not. If no pixel could be read, low stays 255 and high 0, and the
    // second test answers not constant.
    if (high - low > 3 || (low > 3 && high < 252))
        isConstant = 0;
    if (constant)
        *constant = isConstant;
    if (twoLevel)
        *twoLevel = isTwoLevel;
    return 1;
}

// Swaps the requested format for one without alpha when the picture's alpha is constant, be it
// near 0 or near 255. Other formats come back unchanged, and a null picture gives -1.
int32_t pctSuggestOpaqueFormat(const pctPICTURE* picture, int32_t format)
{
    if (!picture)
        return -1;
    int constant = 0;
    if (!pctAnalyseAlpha(picture, &constant, nullptr) || !constant)
        return format;
    static const char* const kOpaque[][2] = {
        {"ARGB8888", "RGB888"}, {"ARGB4444", "RGB565"}, {"ARGB1555", "RGB565"}, {"ARGB8332", "RGB332"}};
    for (const auto& pair : kOpaque)
        if (format == pctFindFormat(pair[0]))
            return pctFindFormat(pair[1]);
    return format;
}

// Loads numbered frames from the folder of firstFrame, lays them out row by row in a picture made
// from header, and saves that beside them. The result is that of the save; a missing frame does
// not make it false.
bool pctBuildSheet(const char* firstFrame, const pctHEADER& header, int32_t columns, int32_t rows, int32_t lastFrame,
                   int32_t step)
{
    if (!firstFrame || columns < 1 || rows < 1)
        return false;
    const std::string name = firstFrame;
    const size_t slash = name.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    // The name splits at its first dot, which the frame number must follow: walk.12.tga gives base
    // walk and frame 12. Cutting off the folder first keeps dots in folder names out of this.
    const size_t dot = file.find('.');
    int frame = 0;
    if (dot == std::string::npos || std::sscanf(file.c_str() + dot, ".%d", &frame) != 1)
        return false;
    const std::string base = file.substr(0, dot);

    // Create takes a header it may write to, so it gets a copy.
    pctHEADER sheetHeader = header;
    pctPICTURE* sheet = pctPICTURE::Create(sheetHeader);
    if (!sheet)
        return false;
    // Whole pixels per tile: a width of 510 in 4 columns gives tiles of 127, and the last 2 pixel
    // columns stay clear.
    const int32_t tileWidth = sheet->width / columns, tileHeight = sheet->height / rows;
    if (tileWidth < 1 || tileHeight < 1) {
        pctPICTURE::Delete(sheet);
        return false;
    }
    // Tiles without a frame stay clear.
    for (int32_t i = 0; i < sheet->count; ++i)
        std::memset(sheet->images[i], 0, size_t(pctPICTURE::ImageSize(sheet)));

    // Tried in this order for each frame, so a pct file wins over a tga of the same number. The
    // extension of firstFrame plays no part.
    static const char* const kExtensions[] = {"pct", "tga", "bmp", "pic"};
    bool done = frame > lastFrame;
    for (int32_t r = 0; r < rows && !done; ++r) {
        for (int32_t c = 0; c < columns && !done; ++c) {
            // The number is written without leading zeros, so frame 7 is looked for as walk.7.
            const std::string stem = folder + "/" + base + "." + std::to_string(frame);
            pctPICTURE* picture = nullptr;
            for (const char* extension : kExtensions) {
                const pctFILE_TYPE* type = pctFindFileType(extension);
                if (type && type->load && (picture = type->load((stem + "." + extension).c_str())))
                    break;
            }
            // Leaves the column loop without advancing the frame, so the following rows look for
            // the same number again.
            if (!picture)
                break;
            if (picture->width != tileWidth || picture->height != tileHeight) {
                pctPICTURE* resized = pctResize(picture, tileWidth, tileHeight, 1, -1);
                pctPICTURE::Delete(picture);
                picture = resized;
            }
            // A failed resize leaves its tile clear, but the frame is still counted and the next
            // one goes into the next tile.
            if (picture) {
                for (int32_t y = 0; y < tileHeight; ++y) {
                    for (int32_t x = 0; x < tileWidth; ++x) {
                        pctCOLOR colour;
                        if (pctPICTURE::GetPixel(picture, x, y, 0, colour))
                            pctPICTURE::SetPixel(sheet, x + c * tileWidth, y + r * tileHeight, 0, colour);
                    }
                }
                pctPICTURE::Delete(picture);
            }
            // Frames past the last one are not taken, in this row or the next.
            frame += step;
            done = frame > lastFrame;
        }
    }
    // Frames named walk in 4 columns and 2 rows are saved as walk_4x2.pct.
    const std::string out = folder + "/" + base + "_" + std::to_string(columns) + "x" + std::to_string(rows) + ".pct";
    const bool saved = pctSavePicture(out.c_str(), sheet);
    pctPICTURE::Delete(sheet);
    return saved;
}
