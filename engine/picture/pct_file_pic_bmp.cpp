/*
 * Converts ".pic" and ".bmp" files to and from pctPICTURE, working on whole files held in memory.
 * For each format a layout reader checks the header against the buffer size and fills a layout
 * record; the header reader and the pixel reader both start from it, so later steps index the
 * bytes without repeating those checks. The path functions only add file access: loading reads the
 * file into a vector first, and saving builds the full output in a vector before the disk is
 * touched. A pixel reader that fails midway deletes its picture and answers null, and a writer
 * that fails leaves its output vector empty.
 */
#include "engine/picture/pct_file_pic_bmp.h"

#include <algorithm>
#include <cstring>

#include "engine/fio/fio_system.h"
#include "engine/os/os_file.h"
#include "engine/picture/pct_header.h"

namespace {

constexpr uint32_t kPicMagic = 0x5380F634;
// Magic 4, version 4, comment 80, "PICT" 4, width and height 4, aspect 4, fields 2 and padding 2
// add up to 104; the packet descriptions start right after.
constexpr int32_t kPicHeaderBytes = 104;
constexpr int32_t kPicMaxPackets = 4;
// Bits of a packet's channel mask. The channels a packet holds are stored in this same order, red
// first and alpha last.
constexpr uint8_t kPicRed = 0x80, kPicGreen = 0x40, kPicBlue = 0x20, kPicAlpha = 0x10;
constexpr const char kPicComment[] = "Saved by QUARN graphic convertor";
constexpr int32_t kFormatArgb8888 = 0, kFormatRgb888 = 2, kFormatRgb565 = 5;

// The top byte is widened to unsigned before the shift, since shifting a promoted int by 24 could
// reach its sign bit.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// Sizes are read as signed, so the bytes 80 00 give -32768 and the layout reader's test for
// positive sides refuses them.
int32_t Be16Signed(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }
// Put together byte by byte, so the address needs no alignment and the host's byte order does not
// matter.
uint32_t PicLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

void PutBe32(dsVECTOR<uint8_t>& out, uint32_t v)
{
    // Highest byte first: 0x3F800000 goes out as 3F 80 00 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.Push(uint8_t(v >> shift));
}
void PutBe16(dsVECTOR<uint8_t>& out, uint32_t v)
{
    out.Push(uint8_t(v >> 8));
    out.Push(uint8_t(v));
}
void PicPutLe32(dsVECTOR<uint8_t>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.Push(uint8_t(v >> shift));
}
void PutLe16(dsVECTOR<uint8_t>& out, uint32_t v)
{
    out.Push(uint8_t(v));
    out.Push(uint8_t(v >> 8));
}

// The whole file of a path through the file system; false when it cannot
// be opened or read whole.
bool ReadWholeFile(const char* path, dsVECTOR<uint8_t>& bytes)
{
    if (!path)
        return false;
    fioFILE* file = fioSYSTEM::Get().Open(nullptr, path, nullptr, fioFLAG_READ);
    if (!file)
        return false;
    int32_t size = file->GetSize();
    bytes.Resize(size);
    // An empty file counts as read whole without a read call; the layout readers then refuse it
    // for its size. A short read and a read error both count as failure, and the file is closed in
    // either case before the answer is returned.
    bool whole = size == 0 || (file->ReadLarge(bytes.Data(), size) == size && !(file->GetFlags() & fioFLAG_READ_ERROR));
    fioCloseFile(file);
    return whole;
}

// --- ".pic" ---------------------------------------------------------------------

struct PIC_LAYOUT {
    // Filled by ReadPicLayout and to be used only when that answers true, because a refusal can
    // leave it partly set.
    int32_t width, height, fields;
    int32_t packetCount;
    // Only the first packetCount entries of type and mask are set.
    uint8_t type[kPicMaxPackets];
    uint8_t mask[kPicMaxPackets];
    int32_t format;
};

bool ReadPicLayout(const uint8_t* bytes, size_t size, PIC_LAYOUT& layout)
{
    // The size test comes before the reads and stops the evaluation, so the fixed offsets used
    // here and below (the last is 101) lie inside the buffer.
    if (!bytes || size < size_t(kPicHeaderBytes) || Be32(bytes) != kPicMagic || memcmp(bytes + 88, "PICT", 4) != 0)
        return false;
    layout.width = Be16Signed(bytes + 92);
    layout.height = Be16Signed(bytes + 94);
    layout.fields = Be16Signed(bytes + 100);
    if (layout.width <= 0 || layout.height <= 0 || layout.fields < 0 || layout.fields > 3)
        return false;
    if (int64_t(layout.width) * layout.height > pctMAX_FILE_PIXELS)
        return false;
    // Gathers the channels of all packets; the union decides the picture format after the loop.
    uint8_t channels = 0;
    layout.packetCount = 0;
    size_t at = size_t(kPicHeaderBytes);
    for (;;) {
        // Tested before each packet is read, so a chain that asks for a fifth packet is refused
        // instead of writing past the arrays, and the four description bytes are known to be
        // present.
        if (layout.packetCount == kPicMaxPackets || at + 4 > size)
            return false;
        const uint8_t* packet = bytes + at;
        uint8_t chained = packet[0], bits = packet[1], type = packet[2], mask = packet[3];
        // A mask below 0x10 names none of the four channels, so its packet would carry no pixel
        // bytes. Type 0 passes here, although pctReadPicBytes accepts only type 2.
        if (chained > 1 || bits != 8 || (type != 0 && type != 2) || mask < kPicAlpha)
            return false;
        layout.type[layout.packetCount] = type;
        layout.mask[layout.packetCount] = mask;
        layout.packetCount++;
        channels |= mask;
        at += 4;
        if (!chained)
            break;
    }
    // The union must match exactly: one packet E0, or E0 chained with 10 to give F0. Missing
    // colours are refused, and so are stray low bits, as in E1.
    if (channels == (kPicRed | kPicGreen | kPicBlue))
        layout.format = kFormatRgb888;
    else if (channels == (kPicRed | kPicGreen | kPicBlue | kPicAlpha))
        layout.format = kFormatArgb8888;
    else
        return false;
    return true;
}

int32_t ChannelCount(uint8_t mask)
{
    // This is also the number of bytes a packet stores per pixel: 3 for E0, 1 for 10. It is at
    // least 1 for every mask ReadPicLayout accepts.
    return ((mask & kPicRed) != 0) + ((mask & kPicGreen) != 0) + ((mask & kPicBlue) != 0) + ((mask & kPicAlpha) != 0);
}

// One pixel's channel bytes of a packet into a work pixel (memory order
// blue, green, red, alpha).
void PutChannels(const uint8_t* from, uint8_t mask, uint8_t* pixel)
{
    // The source pointer moves only for channels that are present, as the packet's bytes are
    // packed. Channels outside the mask keep their value, which lets a later alpha packet complete
    // the colours an earlier packet stored.
    if (mask & kPicRed)
        pixel[2] = *from++;
    if (mask & kPicGreen)
        pixel[1] = *from++;
    if (mask & kPicBlue)
        pixel[0] = *from++;
    if (mask & kPicAlpha)
        pixel[3] = *from++;
}

// Decodes one row of one packet; false when the data ends early or a run
// passes the row's end.
bool DecodePicRow(const uint8_t* bytes, size_t size, size_t& at, uint8_t mask, int32_t width, uint8_t* row)
{
    const size_t channels = size_t(ChannelCount(mask));
    int32_t x = 0;
    while (x < width) {
        if (at >= size)
            return false;
        // The count byte selects the form: 0..127 is count + 1 literal pixels, 128 is a run with a
        // 16-bit length, and 129..255 is a short run.
        uint8_t count = bytes[at++];
        if (count < 128) {
            int32_t n = count + 1;
            // Both limits are checked before anything is copied. With three channels a count byte
            // of 2 means 3 pixels, so 9 bytes must remain; the subtraction cannot wrap because at
            // never passes size.
            if (n > width - x || size - at < channels * size_t(n))
                return false;
            for (int32_t i = 0; i < n; ++i, at += channels)
                PutChannels(bytes + at, mask, row + 4 * size_t(x + i));
            x += n;
            continue;
        }
        int32_t n;
        if (count == 128) {
            if (size - at < 2)
                return false;
            // The length follows high byte first, so 01 2C is a run of 300 pixels.
            n = int32_t(uint32_t(bytes[at]) << 8 | bytes[at + 1]);
            at += 2;
        } else {
            // 129 gives 2 and 255 gives 128.
            n = count - 127;
        }
        // A run of nothing would never end the row.
        if (n == 0 || n > width - x || size - at < channels)
            return false;
        for (int32_t i = 0; i < n; ++i)
            PutChannels(bytes + at, mask, row + 4 * size_t(x + i));
        // The repeated pixel is stored once, so it is stepped over once, after the whole run is
        // written.
        at += channels;
        x += n;
    }
    return true;
}

// Alpha is left out on purpose of the comparison: the colour packet does not hold it, and pixels
// that differ only in alpha may share a run.
bool SameColour(const pctCOLOR& a, const pctCOLOR& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

void PushRgb(dsVECTOR<uint8_t>& out, const pctCOLOR& c)
{
    // Red, green, blue is the order in which PutChannels takes the bytes of mask E0.
    out.Push(c.r);
    out.Push(c.g);
    out.Push(c.b);
}

// One row's colour packet: runs of equal pixels and literal sequences.
void EncodePicRow(const pctCOLOR* row, int32_t width, dsVECTOR<uint8_t>& out)
{
    int32_t x0 = 0;
    while (x0 < width) {
        const pctCOLOR& first = row[x0];
        int32_t count = 1;
        if (x0 + 1 < width && SameColour(row[x0 + 1], first)) {
            // Runs stop at 128 because 128 + 127 = 255 is the largest count byte. A run of 5 is
            // written as 132, which the decoder turns back into 5; longer runs are split, and the
            // 16-bit form is not written.
            while (count < 128 && x0 + count < width && SameColour(row[x0 + count], first))
                count++;
            out.Push(uint8_t(count + 127));
            PushRgb(out, first);
        } else {
            // Collects pixels until two neighbours are equal. For A B B the count reaches 2, the
            // second B matches the first, and the count drops to 1, so A goes out alone and the
            // next pass starts a run at B. The count cannot fall to 0, because this branch is
            // entered only when the second pixel differs or does not exist.
            while (count < 128 && x0 + count < width) {
                if (SameColour(row[x0 + count], row[x0 + count - 1])) {
                    count--;   // that pixel starts the next run
                    break;
                }
                count++;
            }
            // A count of 1..128 becomes 0..127, which keeps it apart from the run codes.
            out.Push(uint8_t(count - 1));
            for (int32_t i = 0; i < count; ++i)
                PushRgb(out, row[x0 + i]);
        }
        x0 += count;
    }
}

// --- ".bmp" ---------------------------------------------------------------------

struct BMP_LAYOUT {
    // Filled by ReadBmpLayout and valid only when that answers true. The palette pointer refers
    // into the file bytes, so these must outlive the record.
    int32_t width, height;
    bool topDown;
    int32_t bits;
    size_t dataOffset;
    // Bytes from one file row to the next, padding included.
    size_t stride;
    // Masks of 16- and 32-bit pixels.
    uint32_t masks[4];   // red, green, blue, alpha
    // The palette of 1-, 4- and 8-bit files.
    const uint8_t* palette;
    int32_t paletteCount;
    int32_t paletteEntryBytes;
    int32_t format;
};

bool MaskIsContiguous(uint32_t mask)
{
    // Zero means the channel is absent. It must leave here, as the loop below would never find a
    // set bit.
    if (!mask)
        return true;
    while (!(mask & 1))
        mask >>= 1;
    // With the trailing zeros gone, an unbroken run of ones shares no bit with itself plus one:
    // 0x03E0 becomes 1F, and 1F & 20 is 0. A mask with a gap, such as 5, gives 5 & 6 = 4 and is
    // refused.
    return (mask & (mask + 1)) == 0;
}

// The channel of a pixel under a mask, scaled to 8 bits.
uint8_t MaskedChannel(uint32_t pixel, uint32_t mask)
{
    // Also keeps the search for the lowest set bit from running on without end.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        shift++;
    uint32_t maximum = mask >> shift;
    uint32_t value = (pixel & mask) >> shift;
    // The largest value of the channel maps to 255: in a 5-bit channel 31 gives 255 and 16 gives
    // 131. The product is 64-bit because a wide mask times 255 would overflow 32 bits.
    return uint8_t(uint64_t(value) * 255 / maximum);
}

bool ReadBmpLayout(const uint8_t* bytes, size_t size, BMP_LAYOUT& layout)
{
    // 26 bytes are the 14-byte file header plus the smallest info header of 12.
    if (!bytes || size < 26 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    layout.dataOffset = PicLe32(bytes + 10);
    const uint32_t infoSize = PicLe32(bytes + 14);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return false;
    // From here on all fields of the info header can be read without further size tests.
    if (size < 14 + size_t(infoSize))
        return false;
    const uint8_t* info = bytes + 14;
    // 64-bit, so that negating the lowest 32-bit height and multiplying the two sides cannot
    // overflow.
    int64_t width, height;
    uint32_t planes, compression = 0, coloursUsed = 0;
    // The 12-byte header has 16-bit unsigned sizes and neither a compression nor a colour count
    // field, so those two keep their zeros.
    if (infoSize == 12) {
        width = Le16(info + 4);
        height = Le16(info + 6);
        planes = Le16(info + 8);
        layout.bits = int32_t(Le16(info + 10));
    } else {
        width = int32_t(PicLe32(info + 4));
        height = int32_t(PicLe32(info + 8));
        planes = Le16(info + 12);
        layout.bits = int32_t(Le16(info + 14));
        compression = PicLe32(info + 16);
        coloursUsed = PicLe32(info + 32);
    }
    // A negative height marks rows stored from the top down; its size is the real height.
    layout.topDown = height < 0;
    if (height < 0)
        height = -height;
    if (planes != 1 || width <= 0 || height <= 0 || width * height > pctMAX_FILE_PIXELS)
        return false;
    layout.width = int32_t(width);
    layout.height = int32_t(height);
    const int32_t bits = layout.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // 0 plain, 3 bit fields, 6 bit fields with alpha; run-length forms are
    // not read.
    if (compression != 0 && compression != 3 && compression != 6)
        return false;
    if (compression != 0 && bits != 16 && bits != 32)
        return false;
    if (layout.topDown && infoSize == 12)
        return false;

    size_t after = 14 + size_t(infoSize);   // where masks (40-byte header) or the palette start
    uint32_t* masks = layout.masks;
    // A zero alpha mask means opaque: BmpPixel then leaves alpha at 255.
    masks[3] = 0;
    if (bits == 16) {
        // Without masks in the file, 16-bit pixels are 5-5-5 with the top bit unused.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    }
    if (compression != 0) {
        size_t maskCount = compression == 6 ? 4 : 3;
        const uint8_t* from = info + 40;
        if (infoSize == 40) {
            if (size < after + 4 * maskCount)
                return false;
            // With the 40-byte header the masks follow it, so they need their own size check, and
            // the position after the header moves past them.
            from = bytes + after;
            after += 4 * maskCount;
        } else {
            // Larger headers hold the masks themselves, as many as they have
            // room for (the 52-byte one has no alpha mask).
            maskCount = std::min<size_t>(maskCount, (infoSize - 40) / 4);
        }
        for (size_t i = 0; i < maskCount; ++i)
            masks[i] = PicLe32(from + 4 * i);
        // The alpha mask of the larger headers is taken whatever the compression, so an
        // uncompressed 32-bit file can carry alpha too.
        if (infoSize >= 56)
            masks[3] = PicLe32(info + 52);
    }
    // MaskedChannel scales by the mask's width and relies on unbroken masks. A 16-bit pixel has no
    // bits above 0xFFFF, so a mask reaching there is refused.
    for (uint32_t mask : layout.masks)
        if (!MaskIsContiguous(mask) || (bits == 16 && mask > 0xFFFF))
            return false;

    layout.palette = nullptr;
    layout.paletteCount = 0;
    // Files with the 12-byte header store palette entries as blue, green, red; the others add a
    // fourth byte, which is not used.
    layout.paletteEntryBytes = infoSize == 12 ? 3 : 4;
    if (bits <= 8) {
        // A colour count of 0 stands for the full palette: 2, 16 or 256 entries.
        uint32_t most = 1u << bits;
        uint32_t count = coloursUsed ? coloursUsed : most;
        // Dividing the remaining bytes avoids an overflowing product, and the test of size against
        // after comes first so that the subtraction cannot wrap.
        if (count > most || size < after || (size - after) / size_t(layout.paletteEntryBytes) < count)
            return false;
        layout.palette = bytes + after;
        layout.paletteCount = int32_t(count);
    }

    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, 16 bytes.
    layout.stride = (size_t(layout.width) * size_t(bits) + 31) / 32 * 4;
    // Once this passes, every row from 0 to height - 1 lies whole inside the buffer, which
    // pctReadBmpBytes relies on.
    if (layout.dataOffset > size || (size - layout.dataOffset) / layout.stride < size_t(layout.height))
        return false;
    // 16-bit files become 565 whatever their masks are, and palette files are expanded to 32-bit
    // pixels.
    layout.format = bits == 16 ? kFormatRgb565 : bits == 24 ? kFormatRgb888 : kFormatArgb8888;
    return true;
}

// The colour of pixel x of a file row; false for a palette index beyond the
// palette.
bool BmpPixel(const BMP_LAYOUT& layout, const uint8_t* row, int32_t x, pctCOLOR& colour)
{
    // Opaque unless an alpha mask below supplies a value.
    colour.a = 255;
    switch (layout.bits) {
    case 1:
    case 4:
    case 8: {
        const int32_t bits = layout.bits;
        const size_t bitAt = size_t(x) * size_t(bits);
        // The leftmost pixel sits in the highest bits of a byte. With 4 bits, x = 2 starts at bit
        // 8 and takes byte 1 shifted by 4, while x = 3 starts at bit 12 and takes the same byte
        // unshifted.
        const uint32_t index = (row[bitAt / 8] >> (8 - bits - int32_t(bitAt % 8))) & ((1u << bits) - 1);
        // A palette may be shorter than the index range, so each index is checked against the
        // entries the file really has.
        if (int32_t(index) >= layout.paletteCount)
            return false;
        const uint8_t* entry = layout.palette + size_t(index) * size_t(layout.paletteEntryBytes);
        colour.b = entry[0];
        colour.g = entry[1];
        colour.r = entry[2];
        return true;
    }
    case 24:
        colour.b = row[3 * x];
        colour.g = row[3 * x + 1];
        colour.r = row[3 * x + 2];
        return true;
    default: {
        const uint32_t pixel = layout.bits == 16 ? Le16(row + 2 * x) : PicLe32(row + 4 * x);
        colour.r = MaskedChannel(pixel, layout.masks[0]);
        colour.g = MaskedChannel(pixel, layout.masks[1]);
        colour.b = MaskedChannel(pixel, layout.masks[2]);
        if (layout.masks[3])
            colour.a = MaskedChannel(pixel, layout.masks[3]);
        return true;
    }
    }
}

}   // namespace

// --- ".pic" ---------------------------------------------------------------------

bool pctReadPicInfoBytes(const uint8_t* bytes, size_t size, pctHEADER& header)
{
    PIC_LAYOUT layout;
    // Only the layout is checked, so true does not promise that pctReadPicBytes will succeed: it
    // also requires fields 3, packets of type 2 and intact pixel data. The header is left as it
    // was on failure.
    if (!ReadPicLayout(bytes, size, layout))
        return false;
    header = {0x50494354, layout.width, layout.height, 1, 1, 1, uint32_t(layout.format)};
    return true;
}

pctPICTURE* pctReadPicBytes(const uint8_t* bytes, size_t size)
{
    PIC_LAYOUT layout;
    if (!ReadPicLayout(bytes, size, layout) || layout.fields != 3)
        return nullptr;
    for (int32_t i = 0; i < layout.packetCount; ++i)
        if (layout.type[i] != 2)
            return nullptr;
    // Each row of each packet takes at least two bytes.
    if ((size - size_t(kPicHeaderBytes)) / 2 / size_t(layout.packetCount) < size_t(layout.height))
        return nullptr;
    // The pixel data starts behind the packet descriptions. This position then runs on through all
    // rows and packets, since the encoded rows have no fixed length.
    size_t at = size_t(kPicHeaderBytes) + 4 * size_t(layout.packetCount);
    dsVECTOR<uint8_t> row;
    // Cleared once, not per row: each packet rewrites its channels over the full width, and
    // without an alpha packet the alpha byte stays 0.
    row.Resize(4 * layout.width, 0);
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(layout.format, layout.width, layout.height);
    if (!picture)
        return nullptr;
    for (int32_t y = 0; y < layout.height; ++y) {
        for (int32_t p = 0; p < layout.packetCount; ++p) {
            // Data is interleaved by row: all packets of row 0, then all of row 1. The row is
            // complete only after the last packet, so pixels are stored after this loop.
            if (!DecodePicRow(bytes, size, at, layout.mask[p], layout.width, row.Data())) {
                pctPICTURE::Delete(picture);
                return nullptr;
            }
        }
        for (int32_t x = 0; x < layout.width; ++x) {
            const uint8_t* pixel = row.Data() + 4 * size_t(x);
            // The work pixel is blue, green, red, alpha in memory, so its bytes are handed over in
            // reverse.
            pctCOLOR colour = {pixel[3], pixel[2], pixel[1], pixel[0]};
            pctPICTURE::SetPixel(picture, x, y, 0, colour);
        }
    }
    return picture;
}

bool pctWritePicBytes(const pctPICTURE* picture, dsVECTOR<uint8_t>& out)
{
    out.Resize(0);
    // The reader takes the sides as signed 16-bit numbers, so 32767 is the largest it can read
    // back.
    if (!picture || picture->width <= 0 || picture->height <= 0 || picture->width > 32767 || picture->height > 32767)
        return false;
    const bool alpha = pctFormatHasAlpha(int32_t(picture->format));
    const int32_t width = picture->width, height = picture->height;
    // Only an estimate, as runs shrink the data and count bytes enlarge it. The limit keeps the
    // value within int32_t.
    out.Reserve(int32_t(std::min<int64_t>(int64_t(width) * height * (alpha ? 4 : 3) + 128, INT32_MAX / 2)));
    PutBe32(out, kPicMagic);
    PutBe32(out, 0x3F800000);   // version 1.0
    char comment[80] = {};
    // The terminator is not copied; the rest of the 80 bytes stays zero. The fixed length puts
    // "PICT" at offset 4 + 4 + 80 = 88, where ReadPicLayout looks for it.
    memcpy(comment, kPicComment, sizeof kPicComment - 1);
    for (char c : comment)
        out.Push(uint8_t(c));
    for (char c : {'P', 'I', 'C', 'T'})
        out.Push(uint8_t(c));
    PutBe16(out, uint32_t(width));
    PutBe16(out, uint32_t(height));
    PutBe32(out, 0x3F800000);   // pixel aspect 1.0
    PutBe16(out, 3);            // full frame
    PutBe16(out, 0);
    const uint8_t colours = kPicRed | kPicGreen | kPicBlue;
    // Chained flag, bits per channel, type and mask. The flag is 1 only when the alpha packet
    // follows, because the reader goes on until it meets a 0.
    for (uint8_t b : {uint8_t(alpha ? 1 : 0), uint8_t(8), uint8_t(2), colours})
        out.Push(b);
    if (alpha)
        for (uint8_t b : {uint8_t(0), uint8_t(8), uint8_t(2), kPicAlpha})
            out.Push(b);

    dsVECTOR<pctCOLOR> row;
    row.Resize(width);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            if (!pctPICTURE::GetPixel(picture, x, y, 0, row[x])) {
                out.Resize(0);
                return false;
            }
        EncodePicRow(row.Data(), width, out);
        if (alpha)
            for (int32_t x = 0; x < width; ++x) {
                // Alpha is not compressed: each value is a literal sequence of one pixel, count
                // byte 0 and then the value, which costs two bytes a pixel.
                out.Push(0);
                out.Push(row[x].a);
            }
    }
    return true;
}

pctPICTURE* pctLoadPic(const char* path)
{
    dsVECTOR<uint8_t> bytes;
    return ReadWholeFile(path, bytes) ? pctReadPicBytes(bytes.Data(), size_t(bytes.Count())) : nullptr;
}

bool pctSavePic(const char* path, const pctPICTURE* picture)
{
    dsVECTOR<uint8_t> bytes;
    // The order matters: the file is written only after encoding has succeeded, so a picture that
    // cannot be encoded leaves an existing file alone.
    return path && pctWritePicBytes(picture, bytes) && osWriteWholeFile(path, bytes.Data(), bytes.Count());
}

bool pctReadPicInfo(const char* path, pctHEADER& header)
{
    // The whole file is read even though only its header is wanted.
    dsVECTOR<uint8_t> bytes;
    return ReadWholeFile(path, bytes) && pctReadPicInfoBytes(bytes.Data(), size_t(bytes.Count()), header);
}

// --- ".bmp" ---------------------------------------------------------------------

bool pctReadBmpInfoBytes(const uint8_t* bytes, size_t size, pctHEADER& header)
{
    BMP_LAYOUT layout;
    // Palette indices are not looked at here, so a file can pass and still be refused by
    // pctReadBmpBytes.
    if (!ReadBmpLayout(bytes, size, layout))
        return false;
    header = {0x50494354, layout.width, layout.height, 1, 1, 1, uint32_t(layout.format)};
    return true;
}

pctPICTURE* pctReadBmpBytes(const uint8_t* bytes, size_t size)
{
    BMP_LAYOUT layout;
    if (!ReadBmpLayout(bytes, size, layout))
        return nullptr;
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(layout.format, layout.width, layout.height);
    if (!picture)
        return nullptr;
    for (int32_t y = 0; y < layout.height; ++y) {
        // Files normally store the bottom row first: with height 3, picture row 0 is file row 2.
        const int32_t fileRow = layout.topDown ? y : layout.height - 1 - y;
        const uint8_t* row = bytes + layout.dataOffset + size_t(fileRow) * layout.stride;
        for (int32_t x = 0; x < layout.width; ++x) {
            pctCOLOR colour;
            // One index beyond the palette refuses the whole picture; no partly filled picture is
            // returned.
            if (!BmpPixel(layout, row, x, colour)) {
                pctPICTURE::Delete(picture);
                return nullptr;
            }
            pctPICTURE::SetPixel(picture, x, y, 0, colour);
        }
    }
    return picture;
}

bool pctWriteBmpBytes(const pctPICTURE* picture, dsVECTOR<uint8_t>& out)
{
    out.Resize(0);
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        int64_t(picture->width) * picture->height > pctMAX_FILE_PIXELS)
        return false;
    const int32_t width = picture->width, height = picture->height;
    // Three bytes a pixel, rounded up to a multiple of 4: width 5 gives 15 bytes, stored as 16.
    const int64_t stride = (int64_t(width) * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // pixels.
    const int64_t total = 54 + stride * height;
    out.Reserve(int32_t(total));
    out.Push('B');
    out.Push('M');
    PicPutLe32(out, uint32_t(total));
    PicPutLe32(out, 0);
    PicPutLe32(out, 54);
    PicPutLe32(out, 40);
    PicPutLe32(out, uint32_t(width));
    // The positive height declares rows from the bottom up, which is why both pixel loops below
    // run from the last row to the first.
    PicPutLe32(out, uint32_t(height));
    PutLe16(out, 1);
    // The output is 24-bit without a palette, so the picture's alpha is dropped.
    PutLe16(out, 24);
    PicPutLe32(out, 0);
    PicPutLe32(out, 0);
    PicPutLe32(out, 10000);
    PicPutLe32(out, 10000);
    PicPutLe32(out, 0);
    PicPutLe32(out, 0);
    // Four-byte pixels of 8-bit colour channels: each channel's byte as
    // it stands (what decoding an 8-bit channel gives), row after row.
    const int32_t id = int32_t(picture->format);
    const pctFORMAT& format = pctGetFormat(id);
    if (pctIsValidFormat(id) && format.bytes == 4 && !(format.flags & (pctFLAG_BLOCK | pctFLAG_PALETTE | pctFLAG_UV)) &&
        !pctIsSwizzledFormat(id) && format.width[pctSLOT_R] == 8 && format.width[pctSLOT_G] == 8 &&
        format.width[pctSLOT_B] == 8 && !(format.flags & pctFLAG_INTENSITY)) {
        // The 54 header bytes are already in the vector. It grows to its final size once, and rows
        // are then written in place instead of pushed byte by byte; the result must match what the
        // general loop below would produce.
        const int32_t header = out.Count();
        out.Resize(int32_t(total));
        uint8_t* row = out.Data() + header;
        for (int32_t y = height - 1; y >= 0; --y, row += stride) {
            const uint8_t* from = pctPICTURE::PixelAddress(picture, 0, y);
            if (!from) {
                out.Resize(0);
                return false;
            }
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t word = pctLoadPixelBytes(4, from + x * 4);
                // The cast keeps the low 8 bits after the shift, which is the whole channel since
                // its width was checked to be 8.
                row[x * 3] = uint8_t(word >> format.shift[pctSLOT_B]);
                row[x * 3 + 1] = uint8_t(word >> format.shift[pctSLOT_G]);
                row[x * 3 + 2] = uint8_t(word >> format.shift[pctSLOT_R]);
            }
            // Padding is written as zeros here, so it does not depend on what Resize leaves in the
            // new bytes.
            for (int64_t pad = int64_t(width) * 3; pad < stride; ++pad)
                row[pad] = 0;
        }
        return true;
    }
    for (int32_t y = height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < width; ++x) {
            pctCOLOR colour;
            // Every other format is decoded pixel by pixel through GetPixel; if one pixel fails,
            // the output is emptied so no truncated file can be saved.
            if (!pctPICTURE::GetPixel(picture, x, y, 0, colour)) {
                out.Resize(0);
                return false;
            }
            out.Push(colour.b);
            out.Push(colour.g);
            out.Push(colour.r);
        }
        for (int64_t pad = int64_t(width) * 3; pad < stride; ++pad)
            out.Push(0);
    }
    return true;
}

pctPICTURE* pctLoadBmp(const char* path)
{
    dsVECTOR<uint8_t> bytes;
    return ReadWholeFile(path, bytes) ? pctReadBmpBytes(bytes.Data(), size_t(bytes.Count())) : nullptr;
}

bool pctSaveBmp(const char* path, const pctPICTURE* picture)
{
    dsVECTOR<uint8_t> bytes;
    return path && pctWriteBmpBytes(picture, bytes) && osWriteWholeFile(path, bytes.Data(), bytes.Count());
}

bool pctReadBmpInfo(const char* path, pctHEADER& header)
{
    dsVECTOR<uint8_t> bytes;
    return ReadWholeFile(path, bytes) && pctReadBmpInfoBytes(bytes.Data(), size_t(bytes.Count()), header);
}
