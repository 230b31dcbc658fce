/*
 * Creates, addresses, edits and frees pictures in which each image is one buffer holding its mip
 * levels back to back, largest first. Create checks the header and takes the buffers from the
 * current allocator; Delete gives them back. A plain pixel is reached from GetPixel or SetPixel
 * through PixelAddress and LevelData to LevelOffset, which adds up the sizes of the levels before.
 * Palette pixels are looked up instead, and block pixels need a decoder installed beforehand.
 * Swizzled levels interleave coordinate bits, by masks when whole levels are converted and bit by
 * bit for a single pixel.
 */
#include "engine/picture/pct_picture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Beyond this a picture's buffers cannot be addressed safely by the level
// arithmetic (int64 offsets, size_t allocations).
constexpr int64_t kMaxImageBytes = int64_t(1) << 40;
// Together with the cap of 64 images and at most 4 bytes per pixel this keeps the size arithmetic
// in range: level 0 is at most 2^16 * 2^16 * 2^16 * 4 = 2^50 bytes, so all levels of 64 images
// stay below 2^57 and pctMemory cannot overflow before it is compared with the limit.
constexpr int32_t kMaxSide = 1 << 16;

// Null until set; until then GetPixel returns false for the block formats.
pctBLOCK_PIXEL_DECODER gBlockDecoder = nullptr;
pctBLOCK_LEVEL_DECODER gBlockLevelDecoder = nullptr;

// The ranges are checked before pctMemory multiplies the sides. More levels than the sides can be
// halved are accepted; in the plain formats the surplus levels take no bytes.
bool HeaderCanBeCreated(const pctHEADER& h)
{
    if (h.format >= uint32_t(pctFORMAT_COUNT) || h.levels < 1 || h.levels > 30)
        return false;
    if (h.width < 1 || h.height < 1 || h.depth < 1 || h.count < 1)
        return false;
    if (h.width > kMaxSide || h.height > kMaxSide || h.depth > kMaxSide || h.count > 64)
        return false;
    if (!pctSidesFitFormat(h))
        return false;
    return pctMemory(h) <= kMaxImageBytes;
}

bool PaletteLookup(const pctPICTURE* p, int32_t x, int32_t y, int32_t level, pctCOLOR& colour, int32_t z, int32_t image)
{
    return pctReadPaletteTexel(p, x, y, level, colour, z, image);
}

// Steps a value deposited into a mask to the next one.
uint64_t NextInMask(uint64_t current, uint64_t mask) { return (current - mask) & mask; }

// Copies the texels of the levels between row order and swizzled order.
void MoveLevels(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t depth, int32_t bytes,
                int32_t levelCount, bool toSwizzled)
{
    // source and target have to be separate buffers: texels go straight to their new places, and
    // in a shared buffer they would overwrite others that are still unread.
    if (!source || !target || bytes < 1 || bytes > 4 || depth < 1)
        return;
    int64_t levelStart = 0;
    for (int32_t level = 0; level < levelCount && level < 31; ++level) {
        const int32_t w = width >> level, h = height >> level;
        if (w <= 0 || h <= 0)
            continue;
        uint64_t xMask, yMask, zMask;
        pctSwizzleMasks(w, h, depth, xMask, yMask, zMask);
        int64_t linear = 0;
        uint64_t zBits = 0;
        for (int32_t z = 0; z < depth; ++z, zBits = NextInMask(zBits, zMask)) {
            uint64_t yBits = 0;
            for (int32_t y = 0; y < h; ++y, yBits = NextInMask(yBits, yMask)) {
                // NextInMask counts within the mask, because subtracting the mask carries through
                // its gaps. With mask 5 the values run 0, 1, 4, 5 and back to 0.
                uint64_t xBits = 0;
                for (int32_t x = 0; x < w; ++x, xBits = NextInMask(xBits, xMask), ++linear) {
                    // The three masks share no bits, so OR puts the index together. In a 4 x 2
                    // level the x mask is 5 and the y mask 2: texel (1, 1) is number 5 in row
                    // order and 1 | 2 = 3 swizzled. This needs sides that are powers of two.
                    const int64_t swizzled = int64_t(xBits | yBits | zBits);
                    const int64_t from = levelStart + (toSwizzled ? linear : swizzled) * bytes;
                    const int64_t to = levelStart + (toSwizzled ? swizzled : linear) * bytes;
                    std::memcpy(target + to, source + from, size_t(bytes));
                }
            }
        }
        levelStart += int64_t(w) * h * depth * bytes;
    }
}

}   // namespace

void pctSetBlockPixelDecoder(pctBLOCK_PIXEL_DECODER decoder) { gBlockDecoder = decoder; }
void pctSetBlockLevelDecoder(pctBLOCK_LEVEL_DECODER decoder) { gBlockLevelDecoder = decoder; }

bool pctDecodeBlockLevel(const pctPICTURE* picture, int32_t level, pctCOLOR* out, int32_t z, int32_t image)
{
    return picture && pctIsValidFormat(int32_t(picture->format)) && pctIsBlockFormat(int32_t(picture->format)) &&
           gBlockLevelDecoder && gBlockLevelDecoder(picture, level, out, z, image);
}

pctPICTURE* pctPICTURE::Create(pctHEADER& header)
{
    // Written into the caller's header as well, and before the check, so it is set there even when
    // the picture is refused.
    header.magic = pctMAGIC;
    if (!HeaderCanBeCreated(header))
        return nullptr;
    auto* picture = new (std::nothrow) pctPICTURE{};
    if (!picture)
        return nullptr;
    static_cast<pctHEADER&>(*picture) = header;
    pctALLOCATOR* allocator = pctGetAllocator();
    picture->images = static_cast<uint8_t**>(allocator->Alloc(sizeof(uint8_t*) * size_t(header.count)));
    if (!picture->images) {
        delete picture;
        return nullptr;
    }
    const size_t imageSize = size_t(ImageSize(picture));
    // All slots are cleared before the first allocation so that Delete, called when a later one
    // fails, frees only the buffers already obtained.
    for (int32_t i = 0; i < header.count; ++i)
        picture->images[i] = nullptr;
    for (int32_t i = 0; i < header.count; ++i) {
        picture->images[i] = static_cast<uint8_t*>(allocator->Alloc(imageSize));
        if (!picture->images[i]) {
            Delete(picture);
            return nullptr;
        }
    }
    return picture;
}

pctPICTURE* pctPICTURE::CreateWithFormat(int32_t format, int32_t width, int32_t height, int32_t levels, int32_t count,
                                         int32_t depth)
{
    pctHEADER header = {pctMAGIC, width, height, depth, count, levels, uint32_t(format)};
    return Create(header);
}

// Makes a picture around the caller's memory without allocating. images points at the slot inside
// the view, so the view must not be copied or moved while in use, and its picture must not go to
// Delete, which would free the caller's pixels and the slot.
void pctPICTURE::Wrap(void* pixels, int32_t width, int32_t height, int32_t depth, const pctFORMAT* format,
                      pctPICTURE_VIEW& view)
{
    view.slot = static_cast<uint8_t*>(pixels);
    pctPICTURE& p = view.picture;
    p.magic = pctMAGIC;
    p.width = width;
    p.height = height;
    p.depth = depth;
    p.count = 1;
    p.levels = 1;
    // A record that is not from the table gives -1, stored as 0xFFFFFFFF; the format checks in
    // GetPixel and SetPixel then refuse the picture.
    p.format = uint32_t(pctFormatIdOf(format));
    p.palette = nullptr;
    p.images = &view.slot;
}

void pctPICTURE::Delete(pctPICTURE* picture)
{
    if (!picture)
        return;
    // The palette does not come from the picture allocator: whoever attaches one must create it
    // with new and its entries with new[].
    if (picture->palette) {
        delete[] picture->palette->entries;
        delete picture->palette;
    }
    FreeImages(picture);
    delete picture;
}

void pctPICTURE::FreeImages(pctPICTURE* picture)
{
    if (!picture || !picture->images)
        return;
    // This must be the allocator that was current when the picture was made, and count must not
    // have changed since, because it tells how many slots to free.
    pctALLOCATOR* allocator = pctGetAllocator();
    for (int32_t i = 0; i < picture->count; ++i)
        if (picture->images[i])
            allocator->Free(picture->images[i]);
    allocator->Free(picture->images);
    picture->images = nullptr;
}

pctPICTURE* pctPICTURE::Clone(const pctPICTURE* picture)
{
    if (!picture || !picture->images)
        return nullptr;
    pctHEADER header = *picture;
    pctPICTURE* copy = Create(header);
    if (!copy)
        return nullptr;
    const size_t size = size_t(ImageSize(picture));
    for (int32_t i = 0; i < picture->count; ++i)
        if (picture->images[i])
            std::memcpy(copy->images[i], picture->images[i], size);
    return copy;
}

int64_t pctPICTURE::LevelSize(const pctPICTURE* picture, int32_t level)
{
    return picture ? pctLevelSize(*picture, level) : 0;
}

int64_t pctPICTURE::ImageSize(const pctPICTURE* picture) { return picture ? LevelOffset(picture, picture->levels) : 0; }

int64_t pctPICTURE::TotalSize(const pctPICTURE* picture) { return picture ? pctMemory(*picture) : 0; }

// An 8 x 8 picture in "RGB565" with 4 levels has level sizes 128, 32, 8 and 2, so level 2 starts
// at 160. A level past the last one is clipped and gives the whole image size, here 170, which is
// how ImageSize gets its result.
int64_t pctPICTURE::LevelOffset(const pctPICTURE* picture, int32_t level)
{
    int64_t offset = 0;
    for (int32_t l = 0; picture && l < level && l < picture->levels; ++l)
        offset += LevelSize(picture, l);
    return offset;
}

uint8_t* pctPICTURE::LevelData(const pctPICTURE* picture, int32_t level, int32_t image)
{
    if (!picture || !picture->images || image < 0 || image >= picture->count || level < 0 || level >= picture->levels ||
        !picture->images[image])
        return nullptr;
    return picture->images[image] + LevelOffset(picture, level);
}

namespace {

// A level number a side can be shifted by; others have no pixels.
bool IsLevelShift(int32_t level) { return level >= 0 && level <= 30; }

}   // namespace

int32_t pctPICTURE::LevelWidth(const pctPICTURE* p, int32_t level)
{
    return p && IsLevelShift(level) ? p->width >> level : 0;
}

int32_t pctPICTURE::LevelHeight(const pctPICTURE* p, int32_t level)
{
    return p && IsLevelShift(level) ? p->height >> level : 0;
}

int32_t pctPICTURE::LevelDepth(const pctPICTURE* p, int32_t level)
{
    if (!p || !IsLevelShift(level))
        return 0;
    // Has to follow the depth rule in pctLevelSize, or the range check on z would allow slices
    // that have no bytes.
    return p->depth < 2 ? 1 : p->depth >> level;
}

// For 4-bit pixels this is the address of the byte that two neighbours share: x = 5 in the first
// row gives 5 * 4 / 8 = 2, and the caller has to pick the half.
uint8_t* pctPICTURE::PixelAddress(const pctPICTURE* p, int32_t x, int32_t y, int32_t level, int32_t z, int32_t image)
{
    uint8_t* data = LevelData(p, level, image);
    if (!data)
        return nullptr;
    const int64_t w = LevelWidth(p, level), h = LevelHeight(p, level);
    if (x < 0 || y < 0 || z < 0 || x >= w || y >= h || z >= LevelDepth(p, level))
        return nullptr;
    const pctFORMAT& f = pctGetFormat(int32_t(p->format));
    if (f.flags & pctFLAG_SWIZZLED)
        return data + (z * w * h * f.bits) / 8 + pctSwizzledOffset(int32_t(w), int32_t(h), f.bits, x, y);
    return data + ((x + w * (y + z * h)) * f.bits) / 8;
}

bool pctPICTURE::GetPixel(const pctPICTURE* p, int32_t x, int32_t y, int32_t level, pctCOLOR& colour, int32_t z,
                          int32_t image)
{
    if (!p || !pctIsValidFormat(int32_t(p->format)))
        return false;
    if (IsPaletteFormat(p))
        return PaletteLookup(p, x, y, level, colour, z, image);
    // PixelAddress serves only as a check of the coordinates here, since a pixel inside a block
    // has no address of its own.
    if (IsBlockFormat(p))
        return gBlockDecoder && PixelAddress(p, x, y, level, z, image) &&
               gBlockDecoder(p, x, y, level, colour, z, image);
    const uint8_t* at = PixelAddress(p, x, y, level, z, image);
    if (!at)
        return false;
    pctDecodePixel(int32_t(p->format), at, colour);
    return true;
}

bool pctPICTURE::SetPixel(pctPICTURE* p, int32_t x, int32_t y, int32_t level, const pctCOLOR& colour, int32_t z,
                          int32_t image)
{
    // A single pixel of a block cannot be written without encoding the block again, and a palette
    // picture would first need the index of a matching entry, so both kinds are refused.
    if (!p || !pctIsValidFormat(int32_t(p->format)) || IsPaletteFormat(p) || IsBlockFormat(p))
        return false;
    uint8_t* at = PixelAddress(p, x, y, level, z, image);
    if (!at)
        return false;
    pctEncodePixel(int32_t(p->format), at, colour);
    return true;
}

bool pctPICTURE::GetPixelClamped(const pctPICTURE* p, int32_t x, int32_t y, int32_t level, pctCOLOR& colour)
{
    if (!p)
        return false;
    x = std::clamp(x, 0, p->width - 1);
    y = std::clamp(y, 0, p->height - 1);
    return GetPixel(p, x, y, level, colour);
}

void pctPICTURE::FillLevel(pctPICTURE* p, const pctCOLOR& colour, int32_t level)
{
    if (!p || !pctIsValidFormat(int32_t(p->format)) || IsPaletteFormat(p) || IsBlockFormat(p))
        return;
    const int32_t w = LevelWidth(p, level), h = LevelHeight(p, level), d = LevelDepth(p, level);
    for (int32_t z = 0; z < d; ++z)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                SetPixel(p, x, y, level, colour, z);
}

void pctPICTURE::Fill(pctPICTURE* p, const pctCOLOR& colour)
{
    for (int32_t level = 0; p && level < p->levels; ++level)
        FillLevel(p, colour, level);
}

void pctPICTURE::SetAlpha(pctPICTURE* p, uint8_t alpha)
{
    if (!p || !pctIsValidFormat(int32_t(p->format)) || IsPaletteFormat(p) || IsBlockFormat(p))
        return;
    for (int32_t level = 0; level < p->levels; ++level) {
        const int32_t w = LevelWidth(p, level), h = LevelHeight(p, level), d = LevelDepth(p, level);
        for (int32_t z = 0; z < d; ++z)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    // Cleared because pctDecodePixel leaves some fields unwritten in UV and
                    // intensity formats; pctEncodePixel would otherwise be handed indeterminate
                    // values.
                    pctCOLOR c = {};
                    if (GetPixel(p, x, y, level, c, z)) {
                        c.a = alpha;
                        SetPixel(p, x, y, level, c, z);
                    }
                }
    }
}

bool pctPICTURE::DropTopLevel(pctPICTURE* p)
{
    if (!p || !p->images || p->levels <= 1)
        return false;
    if (!pctIsPowerOfTwo(uint32_t(p->width)) || !pctIsPowerOfTwo(uint32_t(p->height)) ||
        !pctIsPowerOfTwo(uint32_t(p->depth)))
        return false;
    if (IsBlockFormat(p) && (p->width == 4 || p->height == 4 || (p->depth != 1 && p->depth == 4)))
        return false;
    // A side of one pixel would leave a level 0 of no pixels.
    if (p->width < 2 || p->height < 2)
        return false;
    // Both sizes are taken before the header changes, because LevelSize and ImageSize work from
    // its fields.
    const int64_t top = LevelSize(p, 0);
    const int64_t oldSize = ImageSize(p);
    p->width >>= 1;
    p->height >>= 1;
    if (p->depth > 1)
        p->depth >>= 1;
    --p->levels;
    pctALLOCATOR* allocator = pctGetAllocator();
    for (int32_t i = 0; i < p->count; ++i) {
        if (!p->images[i])
            continue;
        // memmove because the ranges can overlap. For 8 x 8 "RGB565" with 4 levels, 170 - 128 = 42
        // bytes move to the front, just what 4 x 4, 2 x 2 and 1 x 1 need: 32 + 8 + 2.
        std::memmove(p->images[i], p->images[i] + top, size_t(oldSize - top));
        // A buffer that cannot shrink stays as it is; it is only larger.
        if (void* resized = allocator->Resize(p->images[i], size_t(ImageSize(p))))
            p->images[i] = static_cast<uint8_t*>(resized);
    }
    return true;
}

bool pctPICTURE::IsPalette4(const pctPICTURE* p) { return p && pctIsPalette4(int32_t(p->format)); }
bool pctPICTURE::IsPaletteFormat(const pctPICTURE* p) { return p && pctIsPaletteFormat(int32_t(p->format)); }
bool pctPICTURE::IsBlockFormat(const pctPICTURE* p) { return p && pctIsBlockFormat(int32_t(p->format)); }
bool pctPICTURE::IsSwizzled(const pctPICTURE* p) { return p && pctIsSwizzledFormat(int32_t(p->format)); }
const pctFORMAT* pctPICTURE::FormatRecord(const pctPICTURE* p)
{
    return p ? pctPixelFormat(int32_t(p->format)) : nullptr;
}

int32_t pctPICTURE::BytesPerPixel(const pctPICTURE* p)
{
    const pctFORMAT* f = FormatRecord(p);
    return f ? f->bytes : 0;
}

void pctSwizzleMasks(int32_t width, int32_t height, int32_t depth, uint64_t& xMask, uint64_t& yMask, uint64_t& zMask)
{
    xMask = yMask = zMask = 0;
    uint64_t bit = 1;
    // Deals out index bits from the lowest up, one per round to x, y and z in turn, and skips a
    // side once step has reached it, so the longest side takes the bits that are left. For 4 x 2 x
    // 1 this gives x mask 5, y mask 2 and z mask 0.
    for (int64_t step = 1; bit;) {
        const uint64_t before = bit;
        if (step < width) {
            xMask |= bit;
            bit <<= 1;
        }
        if (step < height) {
            yMask |= bit;
            bit <<= 1;
        }
        if (step < depth) {
            zMask |= bit;
            bit <<= 1;
        }
        if (bit == before)
            break;
        step <<= 1;
    }
}

// The target comes second here but after the depth in pctUnswizzleLevels; mind the order when
// turning one call into the other.
void pctSwizzleLevels(const uint8_t* source, uint8_t* target, int32_t width, int32_t height, int32_t depth,
                      int32_t bytesPerTexel, int32_t levelCount)
{
    MoveLevels(source, target, width, height, depth, bytesPerTexel, levelCount, true);
}

void pctUnswizzleLevels(const uint8_t* source, int32_t width, int32_t height, int32_t depth, uint8_t* target,
                        int32_t bytesPerTexel, int32_t levelCount)
{
    MoveLevels(source, target, width, height, depth, bytesPerTexel, levelCount, false);
}

bool pctReadPaletteTexel(const pctPICTURE* p, int32_t x, int32_t y, int32_t level, pctCOLOR& colour, int32_t z,
                         int32_t image)
{
    if (!p || !pctPICTURE::IsPaletteFormat(p) || !p->palette || !p->palette->entries)
        return false;
    const uint8_t* data = pctPICTURE::LevelData(p, level, image);
    if (!data)
        return false;
    const int64_t w = pctPICTURE::LevelWidth(p, level), h = pctPICTURE::LevelHeight(p, level);
    if (x < 0 || y < 0 || z < 0 || x >= w || y >= h || z >= pctPICTURE::LevelDepth(p, level))
        return false;
    int64_t number = x + w * y;
    if (pctIsSwizzledFormat(int32_t(p->format))) {
        uint64_t xMask, yMask, zMask;
        pctSwizzleMasks(int32_t(w), int32_t(h), 1, xMask, yMask, zMask);
        number = 0;
        // Each index bit belongs to x or y and takes the lowest unused bit of that coordinate. The
        // loop can end once both are 0, as the index bits still to come would be 0 too.
        for (uint64_t bit = 1, xs = uint64_t(x), ys = uint64_t(y); bit && (xs || ys); bit <<= 1) {
            if (xMask & bit) {
                number |= int64_t(xs & 1) ? int64_t(bit) : 0;
                xs >>= 1;
            } else if (yMask & bit) {
                number |= int64_t(ys & 1) ? int64_t(bit) : 0;
                ys >>= 1;
            }
        }
    }
    number += int64_t(z) * w * h;
    const bool nibbles = pctPICTURE::IsPalette4(p);
    const int64_t byteAt = nibbles ? number / 2 : number;
    if (byteAt >= pctPICTURE::LevelSize(p, level))
        return false;
    uint32_t index = data[byteAt];
    // The even texel is in the high half: from byte 0xA3 texel 0 reads index 10 and texel 1 reads
    // index 3.
    if (nibbles)
        index = (number & 1) ? (index & 0x0F) : (index >> 4);
    // Indices come from the pixel data and may lie past the palette; colour then stays as it was.
    if (int32_t(index) >= p->palette->count)
        return false;
    std::memcpy(&colour, &p->palette->entries[index], 4);
    return true;
}

int64_t pctSwizzledOffset(int32_t levelWidth, int32_t levelHeight, int32_t bitsPerPixel, int32_t x, int32_t y)
{
    // The bits follow the order of pctSwizzleMasks with depth 1. In a 4 x 2 level at 16 bits, (2,
    // 1) takes 0 from x, 1 from y and 1 from x: index 6, byte 12.
    uint64_t index = 0;
    int32_t bit = 0;
    for (int32_t w = 1, h = 1; w < levelWidth || h < levelHeight;) {
        if (w < levelWidth) {
            index |= uint64_t(x & 1) << bit++;
            x >>= 1;
            w <<= 1;
        }
        if (h < levelHeight) {
            index |= uint64_t(y & 1) << bit++;
            y >>= 1;
            h <<= 1;
        }
    }
    return int64_t(index) * bitsPerPixel / 8;
}

// Looser than the check in Create: sides, depth and count are not looked at. The 37 is the last
// format id and has to follow pctFORMAT_COUNT.
bool pctHeaderIsValid(const pctHEADER& h)
{
    return h.format <= 37 && h.levels >= 1 && h.levels <= 30 && h.magic == pctMAGIC;
}

bool pctHeaderIsValidPow2(const pctHEADER& h) { return pctHeaderIsValid(h) && pctIsPowerOfTwoSize(h.width, h.height); }

int32_t pctMipLevelCount(int32_t width, int32_t height, int32_t depth)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return 0;
    // Noted before the loop, since a depth of 1 halves to 0 there and must not be tested.
    const bool withDepth = depth != 1;
    int32_t count = 1;
    // Stops at the first odd side: 12 x 8 goes to 6 x 4 and 3 x 2, giving 3 levels, and 8 x 8 goes
    // down to 1 x 1, giving 4.
    while (width % 2 == 0 && height % 2 == 0 && (!withDepth || depth % 2 == 0)) {
        width /= 2;
        height /= 2;
        depth /= 2;
        ++count;
    }
    return count;
}

// Rounds each side up to a power of two, then shrinks all together: 300 x 100 x 1 with limit 256
// becomes 512 x 128 x 1 and then 256 x 64 x 1. No side goes below 1, which also ends the loop for
// a limit of 0 or less.
bool pctFitToSize(int32_t width, int32_t height, int32_t depth, int32_t limit, int32_t& outWidth, int32_t& outHeight,
                  int32_t& outDepth)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return false;
    auto pow2 = [](int32_t n) {
        int64_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    };
    int64_t side[3] = {pow2(width), pow2(height), pow2(depth)};
    // Each side in turn: while it exceeds the limit all three halve.
    for (int64_t& s : side)
        while (s > limit && s > 1)
            for (int64_t& t : side)
                t = std::max<int64_t>(t >> 1, 1);
    if (side[0] > INT32_MAX || side[1] > INT32_MAX || side[2] > INT32_MAX)
        return false;
    outWidth = int32_t(side[0]);
    outHeight = int32_t(side[1]);
    outDepth = int32_t(side[2]);
    return true;
}

bool pctFitToSize(int32_t width, int32_t height, int32_t limit, int32_t& outWidth, int32_t& outHeight)
{
    int32_t depth = 1;
    return pctFitToSize(width, height, 1, limit, outWidth, outHeight, depth);
}

void pctFitLevelsToBudget(int32_t targetWidth, int32_t targetHeight, int32_t limit, pctHEADER& header)
{
    // The new sides come from the target, not from the header's own sides, and only one level is
    // kept.
    if (targetWidth < header.width || targetHeight < header.height) {
        int32_t w = 0, h = 0;
        if (pctFitToSize(targetWidth, targetHeight, limit, w, h)) {
            header.width = w;
            header.height = h;
        }
        header.levels = 1;
        return;
    }
    int64_t sum = 0;
    int32_t fitting = 0;
    for (int32_t j = 0; j < header.levels && j < 31; ++j) {
        sum += header.width >> j;
        // Counts how many levels fit side by side in the target width: width 256 with target 400
        // sums to 256, 384, then 448, so 2 levels. Level 0 fits, as the branch above has dealt
        // with narrower targets.
        if (sum > targetWidth)
            break;
        fitting = j + 1;
    }
    if (fitting > 0)
        header.levels = fitting;
}

int64_t pctMipChainLength(int32_t length, int32_t levels)
{
    int64_t sum = 0;
    // 256 with 3 levels gives 256 + 128 + 64 = 448. The bound of 31 keeps the shift within a
    // 32-bit integer.
    for (int32_t i = 0; i < levels && i < 31; ++i)
        sum += length >> i;
    return sum;
}

bool pctIsPowerOfTwoSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && pctIsPowerOfTwo(uint32_t(width)) && pctIsPowerOfTwo(uint32_t(height));
}

// Interleaved indices fill a level without gaps only when both sides are powers of two. In a 3 x 3
// level, pixel (2, 2) would get index 4 + 8 = 12 although there are only 9 pixels.
bool pctSidesFitFormat(const pctHEADER& header)
{
    return !pctIsSwizzledFormat(int32_t(header.format)) || pctIsPowerOfTwoSize(header.width, header.height);
}

bool pctIsPowerOfTwoSizeWithPoint(int32_t width, int32_t height, int32_t x, int32_t y)
{
    return pctIsPowerOfTwoSize(width, height) && x >= 0 && y >= 0 && x < width && y < height;
}
