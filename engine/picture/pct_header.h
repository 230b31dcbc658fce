// Picture headers and pixel formats: the header record, the table of the 38
// pixel formats with their channels, pixel encoding and decoding, the
// picture allocator and mip-level sizes.
//
// pctHEADER is the field set that fixes a picture's size, depth, image
// count, mip levels and pixel format. The format table gives each of the 38
// format ids its name and its bytes per pixel; the level sizes follow the
// picture buffer layout (block formats count whole 4x4 blocks, 4-bit
// palettes two pixels per byte). Reading and writing ".pct" files is in
// pct_file.h.
//
// The format table is constant; the queries may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t pctMAGIC = 0x50494354;
inline constexpr int32_t pctFORMAT_COUNT = 38;

struct pctHEADER {
    uint32_t magic;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t count;
    int32_t levels;
    uint32_t format;
};

// Kind bits of a pixel format.
enum : uint32_t {
    pctFLAG_ALPHA = 1,            // an alpha channel is present
    pctFLAG_INTENSITY = 2,        // one grey channel stored in the red slot
    pctFLAG_UV = 4,               // two signed offsets in the alpha and red slots
    pctFLAG_BLOCK = 8,            // 4x4 block-compressed
    pctFLAG_PREMULTIPLIED = 16,   // colour premultiplied by alpha
    pctFLAG_PALETTE = 32,         // palette indices
    pctFLAG_SWIZZLED = 64,        // pixels in interleaved memory order
};

// Channel slots of the mask, shift and width arrays.
enum { pctSLOT_A = 0, pctSLOT_R = 1, pctSLOT_G = 2, pctSLOT_B = 3 };

// What the table says of one pixel format. The channel fields describe the
// plain formats only; block and palette pixels are never decoded through them.
struct pctFORMAT {
    int32_t channels;
    uint32_t flags;
    int32_t bytes;      // bytes per pixel of the plain formats (2 block, 1 palette)
    int32_t bits;       // bits per pixel
    uint32_t mask[4];   // alpha, red, green, blue
    int32_t shift[4];
    uint8_t width[4];   // bits per channel; 0 when the channel is absent
    const char* name;   // some names end in a blank, which belongs to the name
};

// The colour exchanged with pixels: alpha, red, green, blue bytes.
struct pctCOLOR {
    uint8_t a;
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// The picture allocator: every image array and pixel buffer comes from the
// process-wide one.
class pctALLOCATOR {
public:
    virtual ~pctALLOCATOR() = default;
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* block) = 0;
    // The block to use from now on (null when it cannot grow; the old block
    // then stays valid).
    virtual void* Resize(void* block, size_t size) = 0;
};
// The engine-heap allocator installed by pctInitFormats.
pctALLOCATOR* pctDefaultAllocator();
pctALLOCATOR* pctGetAllocator();
// Null puts the default allocator back.
void pctSetAllocator(pctALLOCATOR* allocator);

// Installs the default allocator and marks the format table ready. The
// table itself is constant data.
bool pctInitFormats();
void pctShutdownFormats();
bool pctFormatsReady();

// The record of a format id; null for an id outside 0..37.
const pctFORMAT* pctPixelFormat(int32_t id);
// The record of a format id known to be valid.
const pctFORMAT& pctGetFormat(int32_t id);
// The first id whose name matches case-insensitively (blanks included); -1.
int32_t pctFindFormat(const char* name);
// The id of a table record; -1 for any other pointer.
int32_t pctFormatIdOf(const pctFORMAT* record);

bool pctIsValidFormat(int32_t id);
bool pctIsBlockFormat(int32_t id);
bool pctIsSwizzledFormat(int32_t id);
bool pctIsPaletteFormat(int32_t id);
bool pctIsPalette4(int32_t id);   // 4-bit indices, two pixels per byte
// The formats the picture tools treat as carrying alpha.
bool pctFormatHasAlpha(int32_t id);
// The format a picture becomes when its alpha is dropped.
int32_t pctFormatWithoutAlpha(int32_t id);
// "$" gives 17 ("XT5"), "%" gives 12 ("OXT1"), anything else -1.
int32_t pctFormatFromSuffixChar(char c);
// The text after the last underscore; null when there is none.
const char* pctNameSuffix(const char* name);

// Pixel words of the plain formats.
void pctEncodePixel(int32_t id, void* destination, const pctCOLOR& colour);
void pctDecodePixel(int32_t id, const void* source, pctCOLOR& colour);

float pctChannelToUnit(uint32_t value, uint32_t mask, int32_t shift, int32_t width);
uint32_t pctUnitToChannel(float x, int32_t width, int32_t shift);
uint32_t pctRescaleChannel(uint32_t value, uint32_t mask, int32_t shift, int32_t destinationShift, float scale);
// A pixel word of 1 to 4 bytes, least significant byte first. Loading any
// other count gives 0xFFFFFFFF; storing one writes nothing.
void pctStorePixelBytes(int32_t count, void* destination, uint32_t value);
uint32_t pctLoadPixelBytes(int32_t count, const void* source);
// Radiance RGBE word to red, green, blue, 1.
void pctDecodeRGBE(uint32_t word, float out[4]);
float pctAverage3(const pctCOLOR& colour);
float pctGrey765(const pctCOLOR& colour);
bool pctIsPowerOfTwo(uint32_t n);

// Bytes of one level of one image; 0 for a level outside 0..levels-1 or an
// unknown format.
int64_t pctLevelSize(const pctHEADER& header, int32_t level);
// Bytes of all mip levels of all images.
int64_t pctMemory(const pctHEADER& header);
// Bytes of the n largest mip levels of all images (n clipped to the levels).
int64_t pctMipMemory(const pctHEADER& header, int32_t n);
