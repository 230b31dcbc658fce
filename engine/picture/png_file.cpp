/*
 * Reads and writes PNG files as pctPICTURE objects, using zlib for the compressed data. Reading
 * walks the chunks one by one: the header creates the picture and the raw buffer, the data chunks
 * are inflated into that buffer, and the end chunk unfilters the rows and moves the pixels into
 * place. Nearly all reading state sits in one PNG_READ, whose destructor releases it on a failed
 * return. Writing goes the other way, from unfiltered rows through one deflate call to a single
 * data chunk. The chunk, filter and Adam7 helpers stand alone, and pngRegisterFileType hooks the
 * path functions into the file type table.
 */
#include "engine/picture/png_file.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_inflate.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/pct_header.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// These have to agree with the numbers held in pctPICTURE::format, since the code casts that field
// and compares it directly.
constexpr int32_t kArgb8888 = 0, kRgb888 = 2, kI8 = 8, kAi88 = 10, kPal8 = 18, kPal4 = 19, kXrgb8888 = 22;
// The largest chunk length PNG allows; it also keeps the casts of a length to int32_t from going
// negative.
constexpr uint32_t kMaxChunk = 0x7FFFFFFF;

// Each byte is widened before its shift, because a first byte of 0x80 or more shifted as an int
// would run into the sign bit.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Adam7 pass origins and steps.
// clang-format off
constexpr int32_t kPassX0[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int32_t kPassY0[7] = {0, 0, 4, 0, 2, 0, 1};
// The tables are indexed by pass - 1. Pass 4, for example, starts at column 2, row 0 and takes
// every 4th column of every 4th row.
constexpr int32_t kPassDx[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int32_t kPassDy[7] = {8, 8, 8, 4, 4, 2, 2};
// clang-format on

// The PNG form of a picture format: colour type and bit depth; false for a
// format that is not written.
bool PngKindOf(int32_t format, int32_t& colourType, int32_t& bitDepth)
{
    // Eight bits is the default that only kPal4 overrides. On a false return colourType is left
    // unset, so callers must test the result first.
    bitDepth = 8;
    switch (format) {
    case kArgb8888:
    // Both four-byte formats share colour type 6 and their fourth byte goes out as alpha. Read
    // back, either one becomes kArgb8888, as FormatOf has only that answer for type 6.
    case kXrgb8888: colourType = 6; return true;
    case kRgb888: colourType = 2; return true;
    case kI8: colourType = 0; return true;
    case kAi88: colourType = 4; return true;
    case kPal8: colourType = 3; return true;
    case kPal4:
        colourType = 3;
        bitDepth = 4;
        return true;
    default: return false;
    }
}

// Bytes of one pixel in a PNG row (at least 1: the filter distance).
int32_t PngPixelBytes(int32_t colourType)
{
    switch (colourType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// Length of one row without its filter byte. Four-bit rows round up to whole bytes: a width of 5
// takes (5 + 1) / 2 = 3, the last low nibble being spare. The result is 64-bit so that callers can
// multiply by the height before they check a limit.
int64_t RowBytes(int32_t width, int32_t colourType, int32_t bitDepth)
{
    return bitDepth == 4 ? (int64_t(width) + 1) / 2 : int64_t(width) * PngPixelBytes(colourType);
}

// The stored bytes of pixel x of a row into a PNG row (colour bytes
// reversed), and back.
void StoreToPng(int32_t format, const pctPICTURE* picture, int32_t x, int32_t y, uint8_t* png)
{
    // Covers formats with whole-byte pixels only; "PAL_4 " goes through Pal4Byte instead. The
    // default case copies a single byte, a grey value or a palette index.
    const uint8_t* at = pctPICTURE::PixelAddress(picture, x, y);
    switch (format) {
    case kArgb8888:
    case kXrgb8888: png[0] = at[2], png[1] = at[1], png[2] = at[0], png[3] = at[3]; break;
    case kRgb888: png[0] = at[2], png[1] = at[1], png[2] = at[0]; break;
    case kAi88: png[0] = at[0], png[1] = at[1]; break;
    default: png[0] = at[0]; break;
    }
}

// The palette index of a "PAL_4 " pixel: pixels are packed over the whole
// level, the even one of a byte in its high nibble.
uint8_t& Pal4Byte(const pctPICTURE* picture, int32_t x, int32_t y, int& shift)
{
    // The picture does not start a row on a fresh byte, while a PNG row does. With width 3, pixel
    // (0, 1) has index 3 and so lies in the low nibble of byte 1. The reference returned is
    // writable even through a const picture, which PutPixel relies on.
    const int64_t index = int64_t(x) + int64_t(picture->width) * y;
    shift = (index & 1) ? 0 : 4;
    return picture->images[0][index / 2];
}

// Feeds one data chunk to the stream, which keeps its state between calls, so the compressed data
// may be split anywhere. It stops without error once the output is full or the stream has ended;
// later chunks then pass through untouched. False means that zlib reported an error.
bool Inflate(z_stream& stream, const uint8_t* input, uInt size, bool& ended)
{
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = size;
    while (stream.avail_in > 0 && stream.avail_out > 0 && !ended) {
        int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            ended = true;
        else if (result != Z_OK)
            return false;
    }
    return true;
}

// Everything one read owns. An early return frees it through the destructor, so a reader that
// succeeds must take the picture out and null the pointer first.
struct PNG_READ {
    bool haveHeader = false;
    int32_t width = 0, height = 0, bitDepth = 0, colourType = 0, interlace = 0;
    pctPICTURE* picture = nullptr;
    pctPALETTE* palette = nullptr;
    uint8_t* pixels = nullptr;   // level 0 of the picture, rows of width texels
    int32_t storedBytes = 0;     // bytes of one stored texel (palette 4: none)
    // The inflated rows, sized to what the image needs; left unset, as the
    // image is decoded only once the stream filled every byte.
    std::unique_ptr<uint8_t[]> raw;
    // Counts the filter byte of each row too. ReadHeader keeps it within INT32_MAX, so it fits
    // zlib's avail_out.
    int64_t rawBytes = 0;
    z_stream stream = {};
    // streamOpen is set only after inflateInit succeeded, so inflateEnd never sees a stream that
    // was not set up.
    bool streamOpen = false, streamEnded = false;

    ~PNG_READ()
    {
        if (streamOpen)
            inflateEnd(&stream);
        pctPICTURE::Delete(picture);
        if (palette) {
            delete[] palette->entries;
            delete palette;
        }
    }
    // Gives 0 when no data chunk came. As rawBytes is at least 2 (a filter byte and one pixel
    // byte), DecodeImage then refuses the image.
    int64_t Produced() const { return streamOpen ? int64_t(stream.total_out) : 0; }
};

// The exact size of the inflated data. Empty passes add nothing, not even filter bytes. A 2 x 2
// grey image takes 2 * (1 + 2) = 6 bytes plain, but 7 interlaced: passes 1 and 6 hold one pixel
// each (2 + 2) and pass 7 a row of two (3).
int64_t ImageBytes(const PNG_READ& r)
{
    if (!r.interlace)
        return int64_t(r.height) * (1 + RowBytes(r.width, r.colourType, r.bitDepth));
    int64_t total = 0;
    for (int32_t pass = 1; pass <= 7; ++pass) {
        int32_t pw = pngAdam7PassWidth(pass, r.width), ph = pngAdam7PassHeight(pass, r.height);
        if (pw > 0 && ph > 0)
            total += int64_t(ph) * (1 + RowBytes(pw, r.colourType, r.bitDepth));
    }
    return total;
}

// Undoes one row's filter in place. previous is null for the first row of an image or pass, and
// must otherwise be already restored. A filter number above 4 fails the whole decode.
bool Unfilter(uint8_t filter, const uint8_t* previous, uint8_t* row, int32_t length, int32_t distance)
{
    switch (filter) {
    case 0: return true;
    case 1: pngUnfilterSub(previous, row, length, distance); return true;
    case 2: pngUnfilterUp(previous, row, length, distance); return true;
    case 3: pngUnfilterAverage(previous, row, length, distance); return true;
    case 4: pngUnfilterPaeth(previous, row, length, distance); return true;
    default: return false;
    }
}

// A whole row of a plain (not interlaced) image in a colour type without a
// palette into the picture's row (PutPixel's form for one pixel too).
void StoreRow(int32_t colourType, const uint8_t* png, uint8_t* at, int32_t width)
{
    // Only the colour types with red, green and blue need reordering; grey, grey with alpha and
    // one-byte rows have the same layout on both sides and are copied whole.
    switch (colourType) {
    case 6:
        for (int32_t c = 0; c < width; ++c, png += 4, at += 4)
            at[0] = png[2], at[1] = png[1], at[2] = png[0], at[3] = png[3];
        break;
    case 2:
        for (int32_t c = 0; c < width; ++c, png += 3, at += 3)
            at[0] = png[2], at[1] = png[1], at[2] = png[0];
        break;
    case 4: memcpy(at, png, size_t(width) * 2); break;
    default: memcpy(at, png, size_t(width)); break;
    }
}

// One PNG pixel (column c of an unfiltered row) into the picture at (x, y).
bool PutPixel(PNG_READ& r, const uint8_t* row, int32_t c, int32_t x, int32_t y)
{
    pctPICTURE* p = r.picture;
    if (r.colourType == 3) {
        // PNG packs four-bit pixels per row, the even column in the high nibble, so the column
        // within the row picks the nibble here, not the target position.
        uint8_t index = r.bitDepth == 4 ? uint8_t((row[c / 2] >> ((c & 1) ? 0 : 4)) & 0x0F) : row[c];
        // An index past the palette rejects the image, so no decoded pixel refers to an entry that
        // does not exist.
        if (!p->palette || index >= p->palette->count)
            return false;
        if (r.bitDepth == 4) {
            int shift = 0;
            uint8_t& byte = Pal4Byte(p, x, y, shift);
            // Replaces one nibble and keeps its neighbour: byte 0xA0 with index 5 and shift 0
            // becomes 0xA5. Interlaced passes reach the two pixels of a byte at different times,
            // so the other half must survive.
            byte = uint8_t((byte & ~(0x0F << shift)) | index << shift);
        } else {
            r.pixels[size_t(y) * size_t(r.width) + size_t(x)] = index;
        }
        return true;
    }
    // Assumes rows of the level follow each other without padding, as does the whole-row path in
    // DecodeImage.
    uint8_t* at = r.pixels + (size_t(y) * size_t(r.width) + size_t(x)) * size_t(r.storedBytes);
    StoreRow(r.colourType, row + size_t(c) * size_t(PngPixelBytes(r.colourType)), at, 1);
    return true;
}

bool DecodeImage(PNG_READ& r)
{
    // The raw buffer starts uninitialised, so nothing in it may be read unless the stream filled
    // it to the last byte.
    if (r.Produced() != r.rawBytes)
        return false;
    const int32_t distance = PngPixelBytes(r.colourType);
    size_t at = 0;
    // Pass 0 stands for a plain image and runs once; an interlaced one runs passes 1 to 7.
    for (int32_t pass = r.interlace ? 1 : 0; pass <= (r.interlace ? 7 : 0); ++pass) {
        const int32_t pw = pass ? pngAdam7PassWidth(pass, r.width) : r.width;
        const int32_t ph = pass ? pngAdam7PassHeight(pass, r.height) : r.height;
        // An empty pass has no bytes in the stream, so it must be skipped without moving the read
        // position.
        if (pw <= 0 || ph <= 0)
            continue;
        const int32_t length = int32_t(RowBytes(pw, r.colourType, r.bitDepth));
        for (int32_t y = 0; y < ph; ++y) {
            const uint8_t filter = r.raw[at];
            uint8_t* row = r.raw.get() + at + 1;
            // Rows are restored in place, so the previous row of the pass is
            // the one just before.
            const uint8_t* previous = y ? row - length - 1 : nullptr;
            if (!Unfilter(filter, previous, row, length, distance))
                return false;
            // Plain rows without a palette are stored in one go. Palette rows go pixel by pixel
            // because each index is checked, and interlaced ones because their pixels are
            // scattered.
            if (!pass && r.colourType != 3) {
                StoreRow(r.colourType, row, r.pixels + size_t(y) * size_t(r.width) * size_t(r.storedBytes), pw);
            } else {
                for (int32_t c = 0; c < pw; ++c) {
                    int32_t x = c, py = y;
                    if (pass)
                        pngAdam7Place(pass, y, c, x, py);
                    if (!PutPixel(r, row, c, x, py))
                        return false;
                }
            }
            // Steps over the row and its filter byte. The pass sizes are those ImageBytes added
            // up, so the position ends exactly at rawBytes.
            at += size_t(length) + 1;
        }
    }
    return true;
}

// Expects a pair ReadHeader has already accepted; the default case therefore means colour type 3.
int32_t FormatOf(int32_t colourType, int32_t bitDepth)
{
    switch (colourType) {
    case 0: return kI8;
    case 2: return kRgb888;
    case 4: return kAi88;
    case 6: return kArgb8888;
    default: return bitDepth == 4 ? kPal4 : kPal8;
    }
}

// Checks the header and sets up the picture and the raw buffer. A second header, or one that is
// not 13 bytes long, is refused.
bool ReadHeader(PNG_READ& r, const pngCHUNK& chunk)
{
    if (r.haveHeader || chunk.data.Count() != 13)
        return false;
    const uint8_t* d = chunk.data.Data();
    const uint32_t width = Be32(d), height = Be32(d + 4);
    r.bitDepth = d[8];
    r.colourType = d[9];
    r.interlace = d[12];
    // Compression and filter method have 0 as their only accepted value; interlace is 0 for none
    // or 1 for Adam7.
    if (d[10] != 0 || d[11] != 0 || r.interlace > 1)
        return false;
    // Samples of 1, 2 and 16 bits are refused, as is four-bit grey; four bits are taken with a
    // palette only.
    const bool eightBit = r.bitDepth == 8 && (r.colourType == 0 || r.colourType == 2 || r.colourType == 4 ||
                                              r.colourType == 3 || r.colourType == 6);
    const bool fourBitPalette = r.bitDepth == 4 && r.colourType == 3;
    if (!eightBit && !fourBitPalette)
        return false;
    // The sides are limited as unsigned values before they are cast to int32_t, and the product is
    // formed in 64 bits so that it cannot wrap.
    if (width == 0 || height == 0 || width > 0xFFFFFF || height > 0xFFFFFF ||
        int64_t(width) * height > pctMAX_FILE_PIXELS)
        return false;
    r.width = int32_t(width);
    r.height = int32_t(height);
    r.picture = pctPICTURE::CreateWithFormat(FormatOf(r.colourType, r.bitDepth), r.width, r.height);
    if (!r.picture)
        return false;
    // Zeroed, so that the spare nibble of an odd "PAL_4 " picture is defined
    // (other pictures have every byte decoded before they are handed out).
    if (r.bitDepth == 4)
        memset(r.picture->images[0], 0, size_t(pctPICTURE::ImageSize(r.picture)));
    r.pixels = r.picture->images[0];
    r.storedBytes = pctPICTURE::BytesPerPixel(r.picture);
    const int64_t bytes = ImageBytes(r);
    if (bytes > INT32_MAX)
        return false;
    r.raw.reset(new uint8_t[size_t(bytes)]);
    r.rawBytes = bytes;
    // Set last, once the picture and the buffer exist. The other chunk handlers test this flag
    // before they use r.picture.
    r.haveHeader = true;
    return true;
}

}   // namespace

// --- chunks -------------------------------------------------------------------------

bool pngWriteChunk(fioFILE* file, const char* type, const uint8_t* data, uint32_t length)
{
    // Writes length, type, data and checksum. data may be null when length is 0, as for the end
    // chunk.
    if (!file || !type || strlen(type) != 4 || length > kMaxChunk)
        return false;
    uint8_t head[8];
    PutBe32(head, length);
    memcpy(head + 4, type, 4);
    // The checksum covers the type and the data but not the length, so it starts at the fifth byte
    // of the head.
    uLong crc = crc32(0, head + 4, 4);
    if (length)
        crc = crc32(crc, data, length);
    uint8_t tail[4];
    PutBe32(tail, uint32_t(crc));
    file->Write(head, 8);
    if (length)
        file->Write(data, int32_t(length));
    file->Write(tail, 4);
    // The three writes are not tested one by one; the file's error flag answers for them together.
    return !(file->GetFlags() & fioFLAG_WRITE_ERROR);
}

// Reads one chunk into a caller's pngCHUNK, which is reused from chunk to chunk. False on a short
// read, an impossible length or a checksum that does not match.
bool pngReadChunk(fioFILE* file, pngCHUNK& chunk)
{
    uint8_t head[8];
    if (!file || file->Read(head, 8) != 8 || (file->GetFlags() & fioFLAG_READ_ERROR))
        return false;
    const uint32_t length = Be32(head);
    // The length is compared with what the file still holds, plus 4 for the checksum, before
    // memory is taken, so a damaged length cannot cause a huge allocation.
    if (length > kMaxChunk || int64_t(length) + 4 > int64_t(file->GetBytesLeft()))
        return false;
    memcpy(chunk.type, head + 4, 4);
    // The terminator lets the reader compare types with strcmp.
    chunk.type[4] = 0;
    chunk.data.Resize(int32_t(length));
    if (length && file->Read(chunk.data.Data(), int32_t(length)) != int32_t(length))
        return false;
    uint8_t tail[4];
    if (file->Read(tail, 4) != 4 || (file->GetFlags() & fioFLAG_READ_ERROR))
        return false;
    uLong crc = crc32(0, head + 4, 4);
    if (length)
        crc = crc32(crc, chunk.data.Data(), length);
    return uint32_t(crc) == Be32(tail);
}

// --- filters and Adam7 --------------------------------------------------------------

int32_t pngPaeth(int32_t left, int32_t above, int32_t upperLeft)
{
    // Picks the neighbour nearest to left + above - upperLeft. For 10, 20 and 12 the estimate is
    // 18, the distances are 8, 2 and 6, and above (20) wins. Ties go to left, then above; encoders
    // use the same order, so changing it would corrupt images.
    const int32_t estimate = left + above - upperLeft;
    const int32_t toLeft = std::abs(estimate - left), toAbove = std::abs(estimate - above),
                  toUpperLeft = std::abs(estimate - upperLeft);
    if (toLeft <= toAbove && toLeft <= toUpperLeft)
        return left;
    return toAbove <= toUpperLeft ? above : upperLeft;
}

void pngUnfilterSub(const uint8_t*, uint8_t* row, int32_t length, int32_t distance)
{
    // Runs upwards because each byte adds the already restored one a pixel to its left; the first
    // pixel has none and stays. Sums wrap at 256: 200 + 100 gives 44.
    for (int32_t i = distance; i < length; ++i)
        row[i] = uint8_t(row[i] + row[i - distance]);
}

void pngUnfilterUp(const uint8_t* previous, uint8_t* row, int32_t length, int32_t)
{
    // Without a row above, the missing bytes count as 0 and the row is already right.
    if (previous)
        for (int32_t i = 0; i < length; ++i)
            row[i] = uint8_t(row[i] + previous[i]);
}

// The first pixel (no left neighbour) and the rest apart, each loop without
// the tests of the other; the first row reads its missing row above as 0.
void pngUnfilterAverage(const uint8_t* previous, uint8_t* row, int32_t length, int32_t distance)
{
    if (!previous) {
        for (int32_t i = distance; i < length; ++i)
            row[i] = uint8_t(row[i] + row[i - distance] / 2);
        return;
    }
    const int32_t first = distance < length ? distance : length;
    for (int32_t i = 0; i < first; ++i)
        row[i] = uint8_t(row[i] + previous[i] / 2);
    // The two neighbours are added as ints, so the sum does not wrap before it is halved: 200 and
    // 101 give 150.
    for (int32_t i = first; i < length; ++i)
        row[i] = uint8_t(row[i] + (row[i - distance] + previous[i]) / 2);
}

void pngUnfilterPaeth(const uint8_t* previous, uint8_t* row, int32_t length, int32_t distance)
{
    // Without a row above the estimate is always the left byte: a Sub.
    if (!previous) {
        pngUnfilterSub(previous, row, length, distance);
        return;
    }
    const int32_t first = distance < length ? distance : length;
    // With left and upper left both 0 the Paeth choice is always the byte above, so the first
    // pixel needs no call.
    for (int32_t i = 0; i < first; ++i)
        row[i] = uint8_t(row[i] + previous[i]);
    for (int32_t i = first; i < length; ++i)
        row[i] = uint8_t(row[i] + pngPaeth(row[i - distance], previous[i], previous[i - distance]));
}

// Columns of the image that fall into a pass, rounded up; 0 for a pass outside 1..7 or an image
// too narrow to reach its first column. Width 10 in pass 4 gives (10 - 2 + 3) / 4 = 2, the columns
// 2 and 6.
int32_t pngAdam7PassWidth(int32_t pass, int32_t width)
{
    if (pass < 1 || pass > 7 || width <= kPassX0[pass - 1])
        return 0;
    return (width - kPassX0[pass - 1] + kPassDx[pass - 1] - 1) / kPassDx[pass - 1];
}

// The same count for rows. Pass 3 starts at row 4, so a height of 4 gives 0 and a height of 5
// gives (5 - 4 + 7) / 8 = 1.
int32_t pngAdam7PassHeight(int32_t pass, int32_t height)
{
    if (pass < 1 || pass > 7 || height <= kPassY0[pass - 1])
        return 0;
    return (height - kPassY0[pass - 1] + kPassDy[pass - 1] - 1) / kPassDy[pass - 1];
}

// Maps a pixel of a pass to its place in the image. The pass is not checked and must be 1..7. Pass
// 6, row 1, column 2 lands at x = 1 + 2 * 2 = 5, y = 0 + 1 * 2 = 2.
void pngAdam7Place(int32_t pass, int32_t passRow, int32_t passColumn, int32_t& x, int32_t& y)
{
    x = kPassX0[pass - 1] + passColumn * kPassDx[pass - 1];
    y = kPassY0[pass - 1] + passRow * kPassDy[pass - 1];
}

// --- reading ------------------------------------------------------------------------

pctPICTURE* pctReadPngFile(fioFILE* file)
{
    // Reads from the file's current position and stops after the end chunk; the file stays open
    // for the caller, who also owns the returned picture.
    uint8_t signature[8];
    if (!file || file->Read(signature, 8) != 8 || memcmp(signature, kSignature, 8) != 0)
        return nullptr;
    PNG_READ r;
    pngCHUNK chunk;
    for (;;) {
        if (!pngReadChunk(file, chunk))
            return nullptr;
        const char* type = chunk.type;
        if (strcmp(type, "IHDR") == 0) {
            if (!ReadHeader(r, chunk))
                return nullptr;
        } else if (strcmp(type, "PLTE") == 0) {
            // The palette needs the header's picture to hang on, may come only once, and holds
            // whole triples, at most 256 of them.
            if (!r.haveHeader || r.picture->palette || chunk.data.Count() % 3 != 0 || chunk.data.Count() > 256 * 3)
                return nullptr;
            const int32_t count = chunk.data.Count() / 3;
            // At least one entry is allocated, so entries is a real array even when count is 0.
            auto* palette = new pctPALETTE{new uint32_t[size_t(count > 0 ? count : 1)](), count, count > 0 ? count : 1};
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* rgb = chunk.data.Data() + 3 * i;
                // Alpha starts at 255, so entries that get no transparency value stay opaque.
                pctCOLOR colour = {255, rgb[0], rgb[1], rgb[2]};
                memcpy(&palette->entries[i], &colour, 4);
            }
            r.picture->palette = palette;
        } else if (strcmp(type, "tRNS") == 0) {
            if (!r.haveHeader)
                return nullptr;
            // For grey and RGB images this chunk names a single transparent colour, which is
            // ignored here.
            if (r.colourType == 0 || r.colourType == 2)
                continue;
            if (r.colourType != 3 || !r.picture->palette)
                return nullptr;
            pctPALETTE* palette = r.picture->palette;
            // The chunk may be shorter than the palette; surplus values are dropped.
            for (int32_t i = 0; i < chunk.data.Count() && i < palette->count; ++i)
                reinterpret_cast<pctCOLOR*>(&palette->entries[i])->a = chunk.data[i];
        } else if (strcmp(type, "IDAT") == 0) {
            if (!r.haveHeader)
                return nullptr;
            // The stream is opened at the first data chunk and its output set to the whole raw
            // buffer once; later data chunks carry on where the last one stopped.
            if (!r.streamOpen) {
                r.stream.zalloc = fioZlibAlloc;
                r.stream.zfree = fioZlibFree;
                if (inflateInit(&r.stream) != Z_OK)
                    return nullptr;
                r.streamOpen = true;
                r.stream.next_out = r.raw.get();
                r.stream.avail_out = uInt(r.rawBytes);
            }
            // Bytes beyond what the image needs are not inflated.
            if (!Inflate(r.stream, chunk.data.Data(), uInt(chunk.data.Count()), r.streamEnded))
                return nullptr;
        } else if (strcmp(type, "IEND") == 0) {
            // Decoding waits for the end chunk, when all the data chunks have been inflated and
            // any palette is in place.
            if (!r.haveHeader || !DecodeImage(r))
                return nullptr;
            pctPICTURE* picture = r.picture;
            // Takes the picture away from r, whose destructor would otherwise delete it on return.
            r.picture = nullptr;
            return picture;
        } else if (type[0] >= 'A' && type[0] <= 'Z') {
            return nullptr;   // a critical chunk not known here
        }
    }
}

pctPICTURE* pctReadPngBytes(const uint8_t* bytes, size_t size)
{
    // The size must fit the int32_t that OpenBuffer is given.
    if (!bytes || size > size_t(INT32_MAX))
        return nullptr;
    fioFILE_MEM file;
    if (!file.OpenBuffer(const_cast<uint8_t*>(bytes), int32_t(size), fioFLAG_READ))
        return nullptr;
    return pctReadPngFile(&file);
}

pctPICTURE* pctReadPng(const char* path)
{
    if (!path)
        return nullptr;
    fioFILE* file = fioSYSTEM::Get().Open(nullptr, path, nullptr, fioFLAG_READ);
    if (!file)
        return nullptr;
    // The result may be null, and the file is closed in either case.
    pctPICTURE* picture = pctReadPngFile(file);
    fioCloseFile(file);
    return picture;
}

// --- writing ------------------------------------------------------------------------

int pctWritePngToFile(fioFILE* file, const pctPICTURE* picture)
{
    int32_t colourType, bitDepth;
    // Only a single image of one level and one slice can be written. This and the palette and size
    // checks come before the first write, so a refused picture puts nothing into the file.
    if (!file || !picture || picture->count != 1 || picture->levels != 1 || picture->depth != 1 ||
        picture->width <= 0 || picture->height <= 0 || !picture->images || !picture->images[0] ||
        !PngKindOf(int32_t(picture->format), colourType, bitDepth))
        return 0;
    const int32_t format = int32_t(picture->format);
    const bool palette = colourType == 3;
    if (palette && (!picture->palette || !picture->palette->entries || picture->palette->count <= 0 ||
                    picture->palette->count > 256))
        return 0;
    const int64_t rowBytes = RowBytes(picture->width, colourType, bitDepth);
    const int64_t rawBytes = int64_t(picture->height) * (1 + rowBytes);
    // Half the int32_t range leaves room for deflateBound, which is somewhat larger than the input
    // and is cast to int32_t below.
    if (rawBytes > INT32_MAX / 2)
        return 0;

    file->Write(kSignature, 8);
    uint8_t header[13];
    PutBe32(header, uint32_t(picture->width));
    PutBe32(header + 4, uint32_t(picture->height));
    header[8] = uint8_t(bitDepth);
    header[9] = uint8_t(colourType);
    header[10] = header[11] = header[12] = 0;
    if (!pngWriteChunk(file, "IHDR", header, 13))
        return 0;
    if (palette) {
        const pctPALETTE* p = picture->palette;
        dsVECTOR<uint8_t> rgb, alpha;
        // PNG keeps colours and alpha in separate chunks, so each entry is split. The alpha chunk
        // is written even when every entry is opaque, and has to follow the palette.
        for (int32_t i = 0; i < p->count; ++i) {
            pctCOLOR colour;
            memcpy(&colour, &p->entries[i], 4);
            rgb.Push(colour.r);
            rgb.Push(colour.g);
            rgb.Push(colour.b);
            alpha.Push(colour.a);
        }
        if (!pngWriteChunk(file, "PLTE", rgb.Data(), uint32_t(rgb.Count())) ||
            !pngWriteChunk(file, "tRNS", alpha.Data(), uint32_t(alpha.Count())))
            return 0;
    }

    dsVECTOR<uint8_t> raw;
    raw.Resize(int32_t(rawBytes), 0);
    const int32_t pixelBytes = PngPixelBytes(colourType);
    for (int32_t y = 0; y < picture->height; ++y) {
        uint8_t* row = raw.Data() + size_t(y) * size_t(rowBytes + 1) + 1;   // the filter byte stays 0
        for (int32_t x = 0; x < picture->width; ++x) {
            if (format == kPal4) {
                int shift = 0;
                const uint8_t byte = Pal4Byte(picture, x, y, shift);
                const uint8_t index = uint8_t((byte >> shift) & 0x0F);
                // The nibble is merged by OR, which works because raw was zeroed. The source
                // nibble follows the running pixel index, the target nibble the column alone.
                row[x / 2] = uint8_t(row[x / 2] | index << ((x & 1) ? 0 : 4));
            } else {
                StoreToPng(format, picture, x, y, row + size_t(x) * size_t(pixelBytes));
            }
        }
    }
    z_stream stream = {};
    stream.zalloc = fioZlibAlloc;
    stream.zfree = fioZlibFree;
    if (deflateInit(&stream, 9) != Z_OK)
        return 0;
    dsVECTOR<uint8_t> packed;
    // deflateBound needs the initialised stream. With a buffer of that size, one deflate call with
    // Z_FINISH can complete the whole image.
    packed.Resize(int32_t(deflateBound(&stream, uLong(rawBytes))));
    stream.next_in = raw.Data();
    stream.avail_in = uInt(rawBytes);
    stream.next_out = packed.Data();
    stream.avail_out = uInt(packed.Count());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    // The count is read before the stream is closed, and the stream is closed before the result is
    // tested, so a failure does not leak it.
    const uint32_t packedBytes = uint32_t(stream.total_out);
    deflateEnd(&stream);
    if (!done || !pngWriteChunk(file, "IDAT", packed.Data(), packedBytes) || !pngWriteChunk(file, "IEND", nullptr, 0))
        return 0;
    return 1;
}

int pctWritePng(const char* path, const pctPICTURE* picture)
{
    if (!path)
        return 0;
    fioFILE_DISK file;
    if (!file.Open(path, fioFLAG_WRITE, 0))
        return 0;
    // A failure can come after part of the file has been written, so the output is discarded, not
    // closed.
    if (!pctWritePngToFile(&file, picture)) {
        file.Discard();   // the old file stays whole
        return 0;
    }
    // Success also depends on Close, not only on the writes before it.
    return file.Close() ? 1 : 0;
}

namespace {

// Turns the int result into the bool that the table's save entry takes.
bool SavePng(const char* path, const pctPICTURE* picture) { return pctWritePng(path, picture) != 0; }

}   // namespace

// Changes an existing "png" entry and adds none: without one the call does nothing. Working on a
// copy keeps the entry's other fields as they were.
void pngRegisterFileType()
{
    const pctFILE_TYPE* current = pctFindFileType("png");
    if (!current)
        return;
    pctFILE_TYPE entry = *current;
    entry.load = pctReadPng;
    entry.loadFromMemory = pctReadPng;
    entry.save = SavePng;
    pctSetFileType(entry);
}
