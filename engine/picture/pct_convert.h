// Picture conversion: change of pixel format, copying a level into memory
// of any described format, importing foreign pixel memory, box-filtered
// downsampling in a chosen gamma space, mip-chain generation, cubic
// resizing, block decompression and cropping.
//
// Every operation that answers a new picture leaves its argument as it was
// and answers null when it cannot (the argument then stays valid). Pixels
// are read and written through pctPICTURE::GetPixel / SetPixel and the
// format table, with quicker paths that give the same bytes: "ARGB8888"
// bytes read directly, conversions between plain formats through tables of
// target words, and mip means turned into bytes through threshold tables
// for the converters declared here. Block formats need the block pixel
// decoder and the block transcoder hooks, which the block codecs fill.
//
// Floats become channel bytes by truncation toward zero.
#pragma once

#include <cstdint>

#include "engine/picture/pct_picture.h"

// Between stored channel values and linear light, both 0..1. The base
// class is the identity.
class pctGAMMA_SPACE_CONV {
public:
    virtual ~pctGAMMA_SPACE_CONV() = default;
    virtual float ToLinear(float value) const { return value; }
    virtual float FromLinear(float value) const { return value; }
};

// Power 2.2 and its inverse.
class pctGAMMA_SPACE_CONV_SRGB : public pctGAMMA_SPACE_CONV {
public:
    float ToLinear(float value) const override;
    float FromLinear(float value) const override;
};

// The piecewise-linear curve of 10-bit linear light over 8-bit codes.
class pctGAMMA_SPACE_CONV_PWL : public pctGAMMA_SPACE_CONV {
public:
    float ToLinear(float value) const override;
    float FromLinear(float value) const override;
};

// Told once per finished row or level; optional everywhere.
class pctPROGRESS {
public:
    virtual ~pctPROGRESS() = default;
    virtual void Report(int32_t done, int32_t total) = 0;
};

// Rewrites one level of block data from one block format into another:
// (width, height, source, source format, destination, destination format,
// destination pitch, depth). False when the pair is not supported.
using pctBLOCK_TRANSCODER = bool (*)(int32_t width, int32_t height, const uint8_t* source, int32_t sourceFormat,
                                     uint8_t* destination, int32_t destinationFormat, int32_t pitch, int32_t depth);
void pctSetBlockTranscoder(pctBLOCK_TRANSCODER transcoder);

// A new picture of the same size, depth, count and levels in format; null
// for a format above 37, a palette format, a picture without images, or
// block data that the transcoder cannot rewrite. A block target other than
// the transcoded pairs is compressed (pctCompressCopy: null for a picture
// of 3 x 3 pixels or less).
pctPICTURE* pctConvertFormat(const pctPICTURE* picture, int32_t format, pctPROGRESS* progress = nullptr);

// Where pctCopyLevelTo writes.
struct pctCOPY_REQUEST {
    int32_t level;
    const pctFORMAT* format;   // a record of the format table
    int32_t pitch;             // bytes from one row to the next
    void* pixels;
    int32_t slicePitch;   // bytes from one slice to the next
};
// Writes one level of one image into the request's memory in its format.
// False when nothing could be written (a palette destination with another
// source, block pairs without the transcoder, a missing level).
bool pctCopyLevelTo(const pctPICTURE* picture, int32_t image, const pctCOPY_REQUEST& request);

// Fills level 0 of image 0 from foreign memory of a plain format: rows are
// copied when size and channel layout agree, else every target pixel takes
// the source pixel at (x * across, y * down), its channels rescaled (an
// absent source alpha gives opaque pixels).
bool pctImportPixels(int32_t sourceWidth, int32_t sourceHeight, const pctFORMAT* sourceFormat, int32_t sourcePitch,
                     const void* sourcePixels, pctPICTURE* picture);
// A locked surface into the picture's own size and format (pctImportPixels).
bool pctConvertRows(int32_t width, int32_t height, const pctFORMAT* sourceFormat, int32_t sourcePitch,
                    const void* sourcePixels, pctPICTURE* picture);

// A one-level picture 2^exponent times smaller (the depth too when it is
// not 1), each pixel the mean of its block in the converter's linear space
// (null: the identity). Null unless the sides divide.
pctPICTURE* pctDownsample(const pctPICTURE* picture, int32_t exponent, const pctGAMMA_SPACE_CONV* converter);
// Rebuilds the mip chain in place from level 0: levelCount levels (-1: as
// many as the sides allow), each the box average of level 0. The sRGB
// converter when converter is null. Flat plain pictures take each level's
// linear means from the level above, a row at a time; a converter of
// another class than those declared here costs a FromLinear call per
// channel of every new pixel.
bool pctGenerateMips(pctPICTURE* picture, int32_t levelCount, const pctGAMMA_SPACE_CONV* converter = nullptr,
                     pctPROGRESS* progress = nullptr);

// Cubic convolution with a = 0.15 into a one-level picture of image 0.
// Sides of 1 or more are used as they are; 0 or less shift the current
// side right by their negation (0 keeps, -1 halves). format -1 keeps the
// format; a palette or block target is refused. Columns and rows each take
// their own source index and weights.
pctPICTURE* pctResize(const pctPICTURE* picture, int32_t width, int32_t height, int32_t depth, int32_t format,
                      pctPROGRESS* progress = nullptr);
pctPICTURE* pctResize2D(const pctPICTURE* picture, int32_t width, int32_t height, int32_t format,
                        pctPROGRESS* progress = nullptr);
// The four cubic weights for the taps at -1, 0, +1, +2.
void pctCubicWeights(float a, float t, float weights[4]);

// A plain copy of a block picture: "ARGB8888" when it has alpha or alpha is
// wanted, else "RGB888"; null when a pixel cannot be decoded.
pctPICTURE* pctDecompress(const pctPICTURE* picture, bool alphaWanted);
// A block picture resized to fit the limit (pctFitToSize) in "ARGB8888" or
// "RGB888"; the old picture is deleted on success. Other pictures come back
// unchanged. Null on failure, the old picture still valid.
pctPICTURE* pctLimitBlockSize(pctPICTURE* picture, int32_t limit);
// The rectangle x0 <= x < x1, y0 <= y < y1 of level 0 of image 0 in the
// same plain format; null for an empty or outside rectangle.
pctPICTURE* pctCrop(const pctPICTURE* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Clone, then pctGenerateMips with the sRGB converter.
pctPICTURE* pctCloneWithMips(const pctPICTURE* picture, int32_t levelCount);
// Bilinear sample of level 0 of image 0 at (x, y) in pixel units (pixel
// centres at .5).
bool pctSampleBilinear(const pctPICTURE* picture, float x, float y, pctCOLOR& colour);
