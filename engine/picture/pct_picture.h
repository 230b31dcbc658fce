// The in-memory picture: a header (size, depth, image count, mip levels,
// pixel format), an optional palette and one buffer per image holding all of
// that image's levels from level 0 down.
//
// Image arrays and pixel buffers come from the process-wide picture
// allocator (pctGetAllocator); the picture object and the palette from the
// engine heap. Level sizes follow pctLevelSize, the one rule every caller
// uses. Pixels of palette formats are read through the palette; pixels of
// block formats through the block decoder hook (null until the block
// codecs exist: such reads then fail).
//
// A picture belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "engine/picture/pct_header.h"

struct pctPALETTE {
    uint32_t* entries;   // new[]; each entry's bytes are alpha, red, green, blue
    int32_t count;
    int32_t capacity;
};

struct pctPICTURE;

// Decodes one pixel of a block-compressed level; false when it cannot.
using pctBLOCK_PIXEL_DECODER = bool (*)(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level,
                                        pctCOLOR& colour, int32_t z, int32_t image);
void pctSetBlockPixelDecoder(pctBLOCK_PIXEL_DECODER decoder);
// Decodes one slice of a block-compressed level into width * height colours,
// row after row, each as the pixel decoder answers it; false when it cannot
// decode every pixel (those it can are written). Whole-level conversions take
// it before going pixel by pixel.
using pctBLOCK_LEVEL_DECODER = bool (*)(const pctPICTURE* picture, int32_t level, pctCOLOR* out, int32_t z,
                                        int32_t image);
void pctSetBlockLevelDecoder(pctBLOCK_LEVEL_DECODER decoder);
// The level decoder's answer; false when none is set or it cannot decode
// every pixel.
bool pctDecodeBlockLevel(const pctPICTURE* picture, int32_t level, pctCOLOR* out, int32_t z, int32_t image);

// A view of a single-level pixel block that the caller owns (pctPICTURE::Wrap).
struct pctPICTURE_VIEW;

struct pctPICTURE : pctHEADER {
    pctPALETTE* palette;
    uint8_t** images;   // count buffers

    // Null when the header is not a valid picture (format, levels 1..30,
    // sizes and count at least 1, total size within reach) or an allocation
    // fails; nothing allocated is kept then. Sets header.magic. Pixels are
    // not initialised.
    static pctPICTURE* Create(pctHEADER& header);
    static pctPICTURE* CreateWithFormat(int32_t format, int32_t width, int32_t height, int32_t levels = 1,
                                        int32_t count = 1, int32_t depth = 1);
    // A view of caller-owned pixels: count 1, levels 1, the format of the
    // record (-1 when it is not a table record). The view carries its own
    // image array; it owns nothing and never goes to Delete.
    static void Wrap(void* pixels, int32_t width, int32_t height, int32_t depth, const pctFORMAT* format,
                     pctPICTURE_VIEW& view);
    static void Delete(pctPICTURE* picture);
    static void FreeImages(pctPICTURE* picture);
    // A copy of the header and every image's pixels; the palette is not copied.
    static pctPICTURE* Clone(const pctPICTURE* picture);

    static int64_t LevelSize(const pctPICTURE* picture, int32_t level);
    static int64_t ImageSize(const pctPICTURE* picture);
    static int64_t TotalSize(const pctPICTURE* picture);
    static int64_t LevelOffset(const pctPICTURE* picture, int32_t level);
    static uint8_t* LevelData(const pctPICTURE* picture, int32_t level, int32_t image = 0);
    // The level's own size: each side halved per level, reaching 0 in the
    // levels below a side of one pixel (such a level has no pixels).
    static int32_t LevelWidth(const pctPICTURE* picture, int32_t level);
    static int32_t LevelHeight(const pctPICTURE* picture, int32_t level);
    static int32_t LevelDepth(const pctPICTURE* picture, int32_t level);

    // Address of the byte holding the pixel; null outside the picture. In a
    // 4-bit palette format the even pixel is the high nibble of its byte.
    static uint8_t* PixelAddress(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level = 0, int32_t z = 0,
                                 int32_t image = 0);
    static bool GetPixel(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level, pctCOLOR& colour,
                         int32_t z = 0, int32_t image = 0);
    // Palette and block formats are left unchanged (false).
    static bool SetPixel(pctPICTURE* picture, int32_t x, int32_t y, int32_t level, const pctCOLOR& colour,
                         int32_t z = 0, int32_t image = 0);
    static bool GetPixelClamped(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level, pctCOLOR& colour);
    // Image 0 only; palette and block formats are left unchanged.
    static void Fill(pctPICTURE* picture, const pctCOLOR& colour);
    static void FillLevel(pctPICTURE* picture, const pctCOLOR& colour, int32_t level);
    static void SetAlpha(pctPICTURE* picture, uint8_t alpha);
    // Removes level 0 of a power-of-two picture with more than one level;
    // false (nothing changed) otherwise.
    static bool DropTopLevel(pctPICTURE* picture);

    static bool IsPalette4(const pctPICTURE* picture);
    static bool IsPaletteFormat(const pctPICTURE* picture);
    static bool IsBlockFormat(const pctPICTURE* picture);
    static bool IsSwizzled(const pctPICTURE* picture);
    static const pctFORMAT* FormatRecord(const pctPICTURE* picture);
    static int32_t BytesPerPixel(const pctPICTURE* picture);
};

struct pctPICTURE_VIEW {
    pctPICTURE picture{};
    uint8_t* slot = nullptr;

    pctPICTURE_VIEW() = default;
    pctPICTURE_VIEW(const pctPICTURE_VIEW&) = delete;
    pctPICTURE_VIEW& operator=(const pctPICTURE_VIEW&) = delete;
};

// Byte offset of (x, y) in a swizzled level: the bits of x and y
// interleaved as far as both sides reach, the rest of the longer side above.
int64_t pctSwizzledOffset(int32_t levelWidth, int32_t levelHeight, int32_t bitsPerPixel, int32_t x, int32_t y);

// The swizzle masks of a level of (width, height, depth): starting at bit 1
// and side step 1, each pass gives the next bit to x while the step is below
// the width, then to y while below the height, then to z while below the
// depth; the step doubles; building ends after a pass that gave no bit. A
// texel's swizzled index is x deposited into the x mask, ORed with y into
// the y mask and z into the z mask.
void pctSwizzleMasks(int32_t width, int32_t height, int32_t depth, uint64_t& xMask, uint64_t& yMask, uint64_t& zMask);
// Moves the texels of levelCount levels between row order and swizzled
// order; level l is (width >> l) x (height >> l) x depth texels of
// bytesPerTexel (1 to 4) bytes, the levels one after another; a level with a
// zero side moves nothing.
void pctSwizzleLevels(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t depth,
                      int32_t bytesPerTexel, int32_t levelCount);
void pctUnswizzleLevels(const uint8_t* source, int32_t width, int32_t height, int32_t depth, uint8_t* target,
                        int32_t bytesPerTexel, int32_t levelCount);
// The palette colour of a texel of a palette picture: the texel number is
// its swizzled index in a swizzled format, else x + y * level width (slices
// after one another); 4-bit formats hold the texel with the even number in
// the high nibble. False, colour unchanged, outside the picture, its levels
// or its palette.
bool pctReadPaletteTexel(const pctPICTURE* picture, int32_t x, int32_t y, int32_t level, pctCOLOR& colour,
                         int32_t z = 0, int32_t image = 0);

// Format up to 37, levels 1..30 and the magic.
bool pctHeaderIsValid(const pctHEADER& header);
// The same with width and height positive powers of two.
bool pctHeaderIsValidPow2(const pctHEADER& header);
// 1 plus the number of times all sides (depth only when it is not 1) can
// be halved together while each is even; 0 for a side below 1.
int32_t pctMipLevelCount(int32_t width, int32_t height, int32_t depth = 1);
// Raises each side to a power of two, then halves all sides while one
// exceeds the limit (never below 1). False for a side below 1.
bool pctFitToSize(int32_t width, int32_t height, int32_t depth, int32_t limit, int32_t& outWidth, int32_t& outHeight,
                  int32_t& outDepth);
bool pctFitToSize(int32_t width, int32_t height, int32_t limit, int32_t& outWidth, int32_t& outHeight);
// Shrinks the header to a target: a smaller target becomes one fitted
// level; otherwise the levels are cut to those whose widths sum within the
// target width.
void pctFitLevelsToBudget(int32_t targetWidth, int32_t targetHeight, int32_t limit, pctHEADER& header);
// Sum of length >> i over the first levels levels.
int64_t pctMipChainLength(int32_t length, int32_t levels);
bool pctIsPowerOfTwoSize(int32_t width, int32_t height);
// Whether the header's sides suit its format: swizzled order interleaves the
// bits of x and y, so it exists only for sides that are powers of two (other
// sides would address past a level); every other format takes any side.
bool pctSidesFitFormat(const pctHEADER& header);
bool pctIsPowerOfTwoSizeWithPoint(int32_t width, int32_t height, int32_t x, int32_t y);
