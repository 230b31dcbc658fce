/*
 * Reads and writes pictures stored as a list of chunks, and routes loads, saves and header queries
 * to a table of file types picked by extension. A full read goes from pctReadPictureFile through
 * pctReadPicture to ReadPictureChunks, which fills a header and hands palette and pixel buffers
 * out through pctLOAD_OUT. The shape chunks must come before the pixel chunk, because the header
 * sizes the buffers. pctReadLevels walks the same chunks but puts chosen levels straight into the
 * caller's memory. Two pieces of state outlive a call: the type table, which pctSetFileType can
 * change, and a per-thread pointer to the record that receives the extra values.
 */
#include "engine/picture/pct_file.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "engine/ds/ds_string.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/picture/pct_file_pic_bmp.h"

namespace {

constexpr int32_t kMaxPaletteEntries = 256;
constexpr int64_t kMaxFileBytes = 0x7FFFFFFF;
constexpr int32_t kHeaderReadAhead = 256;

// The caller's record while one pctLoadByNameWithExtra runs.
thread_local pctEXTRA_INFO* gExtraTarget = nullptr;

// True when the file holds bytes more bytes at its position; a file that
// ends before them is refused as ending early.
bool PctHas(fioFILE* file, int64_t bytes)
{
    // The sum is made in 64 bits, so a huge count taken from the file cannot wrap round and pass
    // as small.
    if (int64_t(file->GetPosition()) + bytes <= file->GetSize())
        return true;
    return fioFailEarlyEnd(*file, "%lld bytes due at byte %d", static_cast<long long>(bytes), file->GetPosition());
}

bool PctReadInt(fioFILE* file, int32_t& value) { return PctHas(file, 4) && file->Read(&value, 4, 4) == 4; }
bool PctReadFloat(fioFILE* file, float& value) { return PctHas(file, 4) && file->Read(&value, 4, 4) == 4; }

// Moves on without reading. The range test comes first, so the narrowing cast is reached only with
// a target that does not pass the file's size.
bool SkipBytes(fioFILE* file, int64_t bytes)
{
    if (bytes < 0 || !PctHas(file, bytes))
        return false;
    file->SetPosition(int32_t(file->GetPosition() + bytes));
    return !file->HasError();
}

bool PctReadBytes(fioFILE* file, void* destination, int64_t bytes)
{
    if (bytes < 0 || !PctHas(file, bytes))
        return false;
    // Nothing to read counts as success without touching the file. The casts to 32 bits rely on
    // PctHas having bounded the count by what the file still holds.
    return bytes == 0 || file->ReadLarge(destination, int32_t(bytes)) == int32_t(bytes);
}

// The next chunk header. False for a header cut short (fioReadListHeader
// refuses it) and for a chunk whose recorded end lies past the file, both
// early ends; the content is read by its id, so an end that lies before it
// (one never filled in) is not held against the chunk.
bool ReadPictureChunkHeader(fioFILE* file, fioCHUNK& chunk)
{
    if (file->GetBytesLeft() < 6)
        return fioReadListHeader(*file, chunk);
    file->ReadChunkHeader(&chunk);
    return !file->HasError() && fioCheckChunkInFile(*file, chunk);
}

// Leaves a chunk by its end offset, which must lie ahead within the file
// (an offset that points back would read the same chunks for ever).
bool SkipToChunkEnd(fioFILE* file, const fioCHUNK& chunk)
{
    if (chunk.end < file->GetPosition() || chunk.end > file->GetSize())
        return false;
    file->SetPosition(chunk.end);
    return !file->HasError();
}

// The record comes from new and its entries from new[], as ReadPalette makes them; a palette built
// any other way must not end up here.
void FreePalette(pctPALETTE* palette)
{
    if (palette) {
        delete[] palette->entries;
        delete palette;
    }
}

// Frees the first out.count buffers and then the pointer array, all through the picture allocator.
// out.count must therefore be the number of slots filled so far, not the count the header
// declares. Afterwards the pointer is null and the count 0, so a second call does nothing.
void FreeImages(pctLOAD_OUT& out)
{
    if (out.images && *out.images) {
        pctALLOCATOR* allocator = pctGetAllocator();
        uint8_t** images = *out.images;
        for (int32_t i = 0; i < out.count; ++i)
            if (images[i])
                allocator->Free(images[i]);
        allocator->Free(images);
        *out.images = nullptr;
    }
    out.count = 0;
}

// A block format keeps only the levels whose shorter side reaches 4 pixels
// (at least one). The count is the file's: it is cut to what the side
// allows, never used as a shift.
void TrimBlockLevels(pctHEADER& header)
{
    if (!pctIsBlockFormat(int32_t(header.format)))
        return;
    // Example: 64 x 16 has a shorter side of 16; shifted by 1 and 2 it gives 8 and 4, by 3 it
    // gives 2, so whole ends at 3 and a stated 7 levels become 3. A side below 4 still keeps one
    // level.
    const int32_t side = std::min(header.width, header.height);
    int32_t whole = 1;   // levels whose shorter side reaches 4
    while (whole < 31 && (side >> whole) >= 4)
        ++whole;
    if (header.levels > whole)
        header.levels = whole;
}

bool ReadPalette(fioFILE* file, pctLOAD_OUT& out)
{
    int32_t count = 0;
    // The unsigned compare refuses a negative count along with one above 256.
    if (!PctReadInt(file, count) || uint32_t(count) > uint32_t(kMaxPaletteEntries))
        return false;
    // A caller that wants no palette still has to get past its bytes, because the next chunk
    // header is looked for right behind them.
    if (!out.palette)
        return SkipBytes(file, int64_t(count) * 4);
    if (!PctHas(file, int64_t(count) * 4))
        return false;
    FreePalette(*out.palette);
    *out.palette = nullptr;
    // At least one entry is allocated, so entries is not null even for a count of 0. The palette
    // is handed to out before its entries are read; if that read fails, the caller's
    // pctReleaseLoadOut frees it.
    auto* palette = new pctPALETTE{new uint32_t[size_t(std::max(count, 1))](), count, std::max(count, 1)};
    *out.palette = palette;
    return count == 0 || file->Read(palette->entries, count * 4, 4) == count * 4;
}

// Needs a complete header, so a pixel chunk ahead of the size or format fails here. On failure the
// buffers made so far stay in out, and pctReadPicture releases them.
bool ReadPixels(fioFILE* file, const pctHEADER& header, pctLOAD_OUT& out)
{
    if (!pctFileHeaderIsValid(header))
        return false;
    // ImageSize takes a picture, so the header is copied into an empty one that serves only for
    // this sum.
    pctPICTURE sizes{};
    static_cast<pctHEADER&>(sizes) = header;
    const int64_t imageSize = pctPICTURE::ImageSize(&sizes);
    const int64_t total = imageSize * header.count;
    // A file that cannot hold the pixels it declares is refused before the
    // buffers are allocated.
    if (!PctHas(file, total))
        return false;
    if (!out.images)
        return SkipBytes(file, total);
    // A second pixel chunk replaces the first one's buffers.
    FreeImages(out);
    // The count stays 0 until a buffer exists. A failure while allocating the array or the first
    // image then leaves nothing for FreeImages to walk past.
    out.count = 0;
    pctALLOCATOR* allocator = pctGetAllocator();
    auto* images = static_cast<uint8_t**>(allocator->Alloc(sizeof(uint8_t*) * size_t(header.count)));
    if (!images)
        return false;
    for (int32_t i = 0; i < header.count; ++i)
        images[i] = nullptr;
    *out.images = images;
    for (int32_t i = 0; i < header.count; ++i) {
        images[i] = static_cast<uint8_t*>(allocator->Alloc(size_t(std::max<int64_t>(imageSize, 1))));
        if (!images[i])
            return false;
        // Counted before its bytes are read, so a buffer whose read fails is freed with the
        // others.
        out.count = i + 1;
        if (!PctReadBytes(file, images[i], imageSize))
            return false;
    }
    return true;
}

// Reads the opening chunk of a picture file: the magic number.
bool ReadPictureMagic(fioFILE* file)
{
    fioCHUNK chunk;
    int32_t magic = 0;
    return ReadPictureChunkHeader(file, chunk) && chunk.id == pctCHUNK_MAGIC && PctReadInt(file, magic) &&
           uint32_t(magic) == pctMAGIC;
}

// A picture ends with its end chunk: a file that stops before it was cut.
bool NoEndChunk(fioFILE* file) { return fioFailEarlyEnd(*file, "no end chunk"); }

// Reads the body of a chunk that gives the picture's shape (size, format,
// levels) into header; ok tells whether the read went well. False for any
// other chunk, whose body is left unread.
bool ReadShapeChunk(fioFILE* file, uint16_t id, pctHEADER& header, bool& ok)
{
    int32_t ignored = 0;
    switch (id) {
    case pctCHUNK_SIZE:
        ok = PctReadInt(file, header.width) && PctReadInt(file, header.height) && PctReadInt(file, header.depth) &&
             PctReadInt(file, header.count);
        return true;
    // The older size chunk holds two numbers only; depth and count keep what the caller preset in
    // the header.
    case pctCHUNK_SIZE_OLD: ok = PctReadInt(file, header.width) && PctReadInt(file, header.height); return true;
    case pctCHUNK_FORMAT: ok = PctReadInt(file, reinterpret_cast<int32_t&>(header.format)); return true;
    case pctCHUNK_LEVELS: ok = PctReadInt(file, header.levels); return true;
    case pctCHUNK_ONE_LEVEL:
        // The chunk's number has to be consumed to reach the next chunk, but its value plays no
        // part: the level count becomes 1 whatever it says.
        ok = PctReadInt(file, ignored);
        header.levels = 1;
        return true;
    default: return false;
    }
}

// Each body is consumed by its id and the chunk's end offset is not used to move on. A case that
// reads too few or too many bytes would make the next header come from the wrong place, so an id
// without a case has to fail.
bool ReadPictureChunks(fioFILE* file, pctHEADER& header, pctLOAD_OUT& out, bool& sawPixels)
{
    if (!ReadPictureMagic(file))
        return false;
    fioCHUNK chunk;
    pctEXTRA_INFO extra{};
    for (;;) {
        if (file->IsEof())
            return NoEndChunk(file);
        if (!ReadPictureChunkHeader(file, chunk))
            return false;
        const uint16_t id = chunk.id;
        // The buffers were sized by the header: it cannot change after them.
        if (sawPixels && (id == pctCHUNK_SIZE || id == pctCHUNK_SIZE_OLD || id == pctCHUNK_FORMAT ||
                          id == pctCHUNK_LEVELS || id == pctCHUNK_ONE_LEVEL))
            return false;
        bool ok = true;
        if (ReadShapeChunk(file, id, header, ok)) {
            if (!ok)
                return false;
            continue;
        }
        int32_t ignored = 0;
        float ignoredFloat = 0.0f;
        switch (id) {
        // Levels are trimmed only here, after the pixels were read with the file's own count. The
        // buffers may thus hold more bytes than the final header describes. The jump is needed
        // because a break would leave just the switch.
        case pctCHUNK_END: TrimBlockLevels(header); goto done;
        case pctCHUNK_EMPTY: break;
        case 245:
        case 246:
        case 247: ok = PctReadInt(file, ignored); break;
        case 248: ok = PctReadFloat(file, ignoredFloat); break;
        case pctCHUNK_EXTRA_VALUE: ok = PctReadInt(file, extra.value); break;
        case pctCHUNK_EXTRA_FLOAT_A: ok = PctReadFloat(file, extra.a); break;
        case pctCHUNK_EXTRA_FLOAT_B: ok = PctReadFloat(file, extra.b); break;
        case pctCHUNK_EXTRA_BYTE: ok = PctHas(file, 1) && file->Read(&extra.flag, 1) == 1; break;
        case pctCHUNK_PALETTE: ok = ReadPalette(file, out); break;
        case pctCHUNK_PIXELS:
            ok = ReadPixels(file, header, out);
            sawPixels = true;
            break;
        case pctCHUNK_SKIP_29: ok = SkipBytes(file, 29); break;
        default: return false;
        }
        if (!ok)
            return false;
    }
done:
    // The extra values are delivered in one go at the end chunk, so a file that breaks off earlier
    // leaves the caller's record untouched.
    if (gExtraTarget)
        *gExtraTarget = extra;
    // Checked again although ReadPixels did so: a file without a pixel chunk has not been checked
    // yet, and the trimming may have changed the levels. Missing pixels are no failure here;
    // LoadNewPicture tests for them.
    return pctFileHeaderIsValid(header);
}

fioFILE* OpenForReading(const char* path)
{
    return path ? fioSYSTEM::Get().Open(nullptr, path, nullptr, fioFLAG_READ) : nullptr;
}

// clang-format off
const pctFILE_TYPE kFileTypes[pctFILE_TYPE_COUNT] = {
    {"pic", pctLoadPic,     pctLoadPic,     pctSavePic,     pctReadPicInfo},
    {"tga", nullptr, nullptr, nullptr, nullptr},
    {"pct", pctLoadPicture, pctLoadPicture, pctSavePicture, pctReadPictureInfo},
    {"bmp", pctLoadBmp,     pctLoadBmp,     pctSaveBmp,     pctReadBmpInfo},
    {"dds", nullptr, nullptr, nullptr, nullptr},
    {"png", nullptr, nullptr, nullptr, nullptr},
};
// clang-format on

pctFILE_TYPE gFileTypes[pctFILE_TYPE_COUNT] = {kFileTypes[0], kFileTypes[1], kFileTypes[2],
                                               kFileTypes[3], kFileTypes[4], kFileTypes[5]};

// Case is ignored, so "BMP" finds "bmp". The index serves both tables, since pctSetFileType keeps
// each slot's extension as it was.
int32_t FileTypeIndex(const char* extension)
{
    if (!extension)
        return -1;
    for (int32_t i = 0; i < pctFILE_TYPE_COUNT; ++i)
        if (strcasecmp(gFileTypes[i].extension, extension) == 0)
            return i;
    return -1;
}

// The three routing steps with one operation of the table; try answers
// true when the name it was given loaded.
template <class TRY>
bool Route(const char* path, const char* defaultExtension, dsSTRING* outPath, TRY&& tryOne)
{
    if (!path)
        return false;
    dsSTRING name;
    // Example: "a/b.bmp" with the default "pct" is tried as "a/b.bmp", then "a/b.pct", then as
    // "a/b" with each extension of the table. The first step uses the path as given, and outPath
    // is written only for the name that succeeded.
    const int32_t own = FileTypeIndex(pctPathExtension(path));
    if (own >= 0 && tryOne(gFileTypes[own], path)) {
        if (outPath)
            *outPath = path;
        return true;
    }
    const int32_t fallback = FileTypeIndex(defaultExtension);
    if (fallback >= 0) {
        pctPathWithExtension(path, gFileTypes[fallback].extension, name);
        if (tryOne(gFileTypes[fallback], name.CStr())) {
            if (outPath)
                *outPath = name;
            return true;
        }
    }
    // Table order decides which file wins when several exist under the same stem. Names from the
    // first two steps can come up again, so tryOne must stand being called twice for one name.
    for (const pctFILE_TYPE& type : gFileTypes) {
        pctPathWithExtension(path, type.extension, name);
        if (tryOne(type, name.CStr())) {
            if (outPath)
                *outPath = name;
            return true;
        }
    }
    return false;
}

pctPICTURE* LoadByName(const char* path, const char* defaultExtension, dsSTRING* outPath, bool fromMemory)
{
    pctPICTURE* picture = nullptr;
    Route(path, defaultExtension, outPath, [&](const pctFILE_TYPE& type, const char* name) {
        // A type without a loader, as tga, dds and png are at the start, counts as a miss and the
        // search goes on.
        pctLOAD_FN load = fromMemory ? type.loadFromMemory : type.load;
        picture = load ? load(name) : nullptr;
        return picture != nullptr;
    });
    return picture;
}

}   // namespace

// Frees what out points at but keeps out's own pointers, so the same record can take another read.
// It may be called repeatedly, and the failure paths do so.
void pctReleaseLoadOut(pctLOAD_OUT& out)
{
    if (out.palette) {
        FreePalette(*out.palette);
        *out.palette = nullptr;
    }
    FreeImages(out);
}

bool pctFileHeaderIsValid(const pctHEADER& h)
{
    // The unsigned compare bounds the format on both sides before it is used with the format
    // helpers below. Levels stop at 30, which keeps a shift of a 32-bit side by a level defined.
    if (h.format >= uint32_t(pctFORMAT_COUNT) || h.levels < 1 || h.levels > 30)
        return false;
    if (h.width < 1 || h.height < 1 || h.depth < 1 || h.count < 1)
        return false;
    if (h.width > pctMAX_FILE_SIDE || h.height > pctMAX_FILE_SIDE || h.depth > pctMAX_FILE_SIDE ||
        h.count > pctMAX_FILE_IMAGES)
        return false;
    if (!pctSidesFitFormat(h))
        return false;
    // Sides up to 2^16 keep every level size within 64 bits.
    return pctMemory(h) <= kMaxFileBytes;
}

// Whatever out already owns is released first, so its targets must hold null or real buffers on
// entry. On failure out is emptied and the file closed; on success the file stays open for the
// caller. In neither case is the file object itself freed.
bool pctReadPicture(fioFILE* file, pctHEADER& header, pctLOAD_OUT& out)
{
    pctReleaseLoadOut(out);
    if (!file)
        return false;
    fioClearEarlyEnd();
    bool sawPixels = false;
    if (ReadPictureChunks(file, header, out, sawPixels))
        return true;
    pctReleaseLoadOut(out);
    file->Close();
    return false;
}

namespace {

// A new picture that read(header, out) fills with its header and levels;
// null when the read fails or leaves the picture without all its images.
template <typename READ>
pctPICTURE* LoadNewPicture(READ&& read)
{
    auto* picture = new pctPICTURE{};
    static_cast<pctHEADER&>(*picture) = {pctMAGIC, 0, 0, 1, 1, 1, 0};
    pctLOAD_OUT out;
    // The targets are the new picture's own fields, so palette and images land in it without a
    // copy.
    out.palette = &picture->palette;
    out.images = &picture->images;
    // out.count tells how many images were really read and the picture's count how many the header
    // declares; both must agree, or a later walk over the images would run into missing ones.
    if (!read(*picture, out) || !picture->images || out.count != picture->count) {
        pctReleaseLoadOut(out);
        delete picture;
        return nullptr;
    }
    picture->magic = pctMAGIC;
    return picture;
}

}   // namespace

pctPICTURE* pctLoadPictureFromFile(fioFILE* file)
{
    return LoadNewPicture([file](pctHEADER& header, pctLOAD_OUT& out) { return pctReadPicture(file, header, out); });
}

bool pctReadPictureFile(const char* path, pctHEADER& header, pctLOAD_OUT& out)
{
    fioFILE* file = OpenForReading(path);
    if (!file) {
        pctReleaseLoadOut(out);
        return false;
    }
    // Without image targets the pixels are skipped by moving the position, so a small read-ahead
    // is enough.
    if (!out.images)
        file->SetReadAhead(kHeaderReadAhead);
    bool ok = pctReadPicture(file, header, out);
    // Close stands first so that it runs even after a failed read; a failed close also turns the
    // result into a failure and releases the buffers.
    ok = file->Close() && ok;
    fioCloseFile(file);
    if (!ok)
        pctReleaseLoadOut(out);
    return ok;
}

pctPICTURE* pctLoadPicture(const char* path)
{
    return LoadNewPicture(
        [path](pctHEADER& header, pctLOAD_OUT& out) { return pctReadPictureFile(path, header, out); });
}

// With no targets set, palette and pixels are skipped, yet their bytes must still be present: a
// file cut within its pixels gives false here too.
bool pctReadPictureInfo(const char* path, pctHEADER& header)
{
    header = {pctMAGIC, 0, 0, 1, 1, 0, 0};
    pctLOAD_OUT out;
    return pctReadPictureFile(path, header, out);
}

bool pctWritePicture(fioFILE* file, const pctPICTURE* picture)
{
    if (!file || !picture || !picture->images || !pctFileHeaderIsValid(*picture))
        return false;
    for (int32_t i = 0; i < picture->count; ++i)
        if (!picture->images[i])
            return false;
    fioCHUNK chunk;
    auto chunkOfInts = [&](uint16_t id, std::initializer_list<int32_t> values) {
        file->BeginChunk(id, &chunk);
        for (int32_t v : values)
            file->WriteSwapped(&v, 4, 4);
        file->EndChunk(&chunk);
    };
    chunkOfInts(pctCHUNK_MAGIC, {int32_t(pctMAGIC)});
    // Size, format and levels go out before the pixels because ReadPixels needs them to size its
    // buffers, and shape chunks after the pixels are refused.
    chunkOfInts(pctCHUNK_SIZE, {picture->width, picture->height, picture->depth, picture->count});
    chunkOfInts(pctCHUNK_FORMAT, {int32_t(picture->format)});
    chunkOfInts(pctCHUNK_LEVELS, {picture->levels});
    if (pctIsPaletteFormat(int32_t(picture->format))) {
        const pctPALETTE* palette = picture->palette;
        // A palette picture without a palette writes a count of 0. The upper bound is the one
        // ReadPalette accepts, so further entries are dropped rather than making a file that
        // cannot be read back.
        const int32_t count = palette && palette->entries ? std::clamp(palette->count, 0, kMaxPaletteEntries) : 0;
        file->BeginChunk(pctCHUNK_PALETTE, &chunk);
        file->WriteSwapped(&count, 4, 4);
        if (count > 0)
            file->WriteSwapped(palette->entries, count * 4, 4);
        file->EndChunk(&chunk);
    }
    // Each image buffer must hold this many bytes, computed from the header. The cast below fits
    // because the header was checked against the 31-bit size limit.
    const int64_t imageSize = pctPICTURE::ImageSize(picture);
    file->BeginChunk(pctCHUNK_PIXELS, &chunk);
    for (int32_t i = 0; i < picture->count; ++i)
        file->Write(picture->images[i], int32_t(imageSize));
    file->EndChunk(&chunk);
    file->WriteEndChunk();
    return !file->HasError();
}

bool pctSavePicture(const char* path, const pctPICTURE* picture)
{
    if (!path)
        return false;
    fioFILE_DISK file;
    if (!file.Open(path, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 0))
        return false;
    if (!pctWritePicture(&file, picture)) {
        file.Discard();   // the old file stays whole
        return false;
    }
    return file.Close();
}

// Rows lie packed in the file and are spread by pitch in memory; the bytes between them are left
// alone. On failure, rows already read stay written.
bool pctReadRows(fioFILE* file, void* destination, int32_t format, int32_t width, int32_t height, int32_t pitch,
                 int64_t capacity)
{
    if (!file || !destination || !pctIsValidFormat(format) || width < 0 || height < 0 || pitch < 0)
        return false;
    // A plain level of no pixels reads nothing; block rows count whole blocks.
    if (!pctIsBlockFormat(format) && (width == 0 || height == 0))
        return true;
    int64_t rowBytes, rows;
    if (pctIsBlockFormat(format)) {
        const int32_t blockBytes = (format == 12 || format == 13 || format == 37) ? 8 : 16;
        // Example: format 12 at 64 x 32 has 16 blocks of 8 bytes, so 128 bytes a row, and 8 rows.
        // A 2 x 2 level still takes one whole block.
        rowBytes = int64_t(std::max(width / 4, 1)) * blockBytes;
        rows = std::max(height / 4, 1);
    } else {
        rowBytes = int64_t(width) * pctGetFormat(format).bytes;
        rows = height;
    }
    // The rows must fit the caller's memory, whatever the file says.
    if (pitch < rowBytes || (rows - 1) * pitch + rowBytes > capacity)
        return false;
    auto* out = static_cast<uint8_t*>(destination);
    for (int64_t row = 0; row < rows; ++row, out += pitch)
        if (!PctReadBytes(file, out, rowBytes))
            return false;
    return true;
}

// Reads consecutive levels of the first image only. The file is left open on success and failure
// alike, unlike with pctReadPicture, and a false result may leave some targets already filled.
bool pctReadLevels(fioFILE* file, const pctLEVEL_REQUEST& request, pctHEADER* outHeader)
{
    if (!file || request.firstLevel < 0 || request.levelCount < 0 || (request.levelCount > 0 && !request.targets))
        return false;
    fioClearEarlyEnd();
    pctHEADER header = {pctMAGIC, 0, 0, 1, 1, 0, 0};
    if (!ReadPictureMagic(file))
        return false;
    fioCHUNK chunk;
    bool read = false;
    for (;;) {
        if (file->IsEof())
            return NoEndChunk(file);
        if (!ReadPictureChunkHeader(file, chunk))
            return false;
        const uint16_t id = chunk.id;
        bool ok = true;
        if (ReadShapeChunk(file, id, header, ok)) {
            if (!ok)
                return false;
            continue;
        }
        switch (id) {
        case pctCHUNK_END: goto done;
        case pctCHUNK_EMPTY: break;
        case pctCHUNK_SKIP_29: ok = SkipBytes(file, 29); break;
        case pctCHUNK_STOP: return false;
        case pctCHUNK_PIXELS: {
            // One operand is widened so that two large request values cannot overflow and slip
            // under the level count.
            if (!pctFileHeaderIsValid(header) || request.firstLevel + int64_t(request.levelCount) > header.levels)
                return false;
            // Levels are stored one after another from the largest, so those before the first
            // wanted one are passed over by their sizes.
            for (int32_t level = 0; ok && level < request.firstLevel; ++level)
                ok = SkipBytes(file, pctLevelSize(header, level));
            for (int32_t i = 0; ok && i < request.levelCount; ++i) {
                const int32_t level = request.firstLevel + i;
                const pctLEVEL_TARGET& target = request.targets[i];
                ok = pctReadRows(file, target.pixels, int32_t(header.format), header.width >> level,
                                 header.height >> level, target.pitch, target.capacity);
            }
            if (ok) {
                // The remaining levels and images are left unread, so the chunk's end offset is
                // the only way to the next header.
                ok = SkipToChunkEnd(file, chunk);
                read = ok;
            }
            break;
        }
        default:
            // Other ids inside this range are passed over by their end offset; outside it the id
            // is taken as damage and the read fails.
            if (id < pctCHUNK_SIZE_OLD || id > pctCHUNK_SIZE)
                return false;
            ok = SkipToChunkEnd(file, chunk);
            break;
        }
        if (!ok)
            return false;
    }
done:
    // This header keeps the level count the file states, since TrimBlockLevels is not applied
    // here. It is written even when no pixel chunk came and the result is false.
    if (outHeader)
        *outHeader = header;
    return read && !file->HasError();
}

// --- the picture-file table ---

const pctFILE_TYPE* pctFindFileType(const char* extension)
{
    const int32_t index = FileTypeIndex(extension);
    // The pointer goes into the live table, so a later pctSetFileType or pctResetFileTypes shows
    // through it.
    return index >= 0 ? &gFileTypes[index] : nullptr;
}

// An index out of range gives the nearest end of the table: -1 the first entry, a large one the
// last.
const pctFILE_TYPE& pctGetFileType(int32_t index) { return gFileTypes[std::clamp(index, 0, pctFILE_TYPE_COUNT - 1)]; }

// Replaces the functions of a slot that already exists; a new extension cannot be added. The old
// record is saved before the overwrite, and passing it back later restores the slot.
bool pctSetFileType(const pctFILE_TYPE& entry, pctFILE_TYPE* previous)
{
    const int32_t index = FileTypeIndex(entry.extension);
    if (index < 0)
        return false;
    if (previous)
        *previous = gFileTypes[index];
    // The table keeps its own extension text.
    const char* extension = kFileTypes[index].extension;
    gFileTypes[index] = entry;
    gFileTypes[index].extension = extension;
    return true;
}

void pctResetFileTypes()
{
    for (int32_t i = 0; i < pctFILE_TYPE_COUNT; ++i)
        gFileTypes[i] = kFileTypes[i];
}

namespace {

// The dot that starts the path's extension; null when the name has none.
const char* ExtensionDot(const char* path)
{
    if (!path)
        return nullptr;
    // Only dots behind the last slash of either kind count: "a.b/c" has no extension, while
    // "a.b/c.pic" has "pic".
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return std::strrchr(name, '.');
}

}   // namespace

const char* pctPathExtension(const char* path)
{
    const char* dot = ExtensionDot(path);
    // The result points into path and lives as long as it does. A name without a dot gives the
    // terminating zero of path, which reads as an empty string, so callers need no null test.
    return dot ? dot + 1 : path ? path + std::strlen(path) : "";
}

void pctPathWithExtension(const char* path, const char* extension, dsSTRING& out)
{
    if (!path)
        path = "";
    const char* dot = ExtensionDot(path);
    // Example: "maps/a.tga" with "dds" copies the 6 characters before the dot and becomes
    // "maps/a.dds". The name is built apart and assigned last, so path may be the text of out
    // itself.
    dsSTRING name(path, dot ? int(dot - path) : int(std::strlen(path)));
    name.AppendChar('.');
    name.Append(extension ? extension : "");
    out = name;
}

pctPICTURE* pctLoadByName(const char* path, const char* defaultExtension, dsSTRING* outPath)
{
    return LoadByName(path, defaultExtension, outPath, false);
}

pctPICTURE* pctLoadByNameFromMemory(const char* path, const char* defaultExtension, dsSTRING* outPath)
{
    return LoadByName(path, defaultExtension, outPath, true);
}

pctPICTURE* pctLoadByNameWithExtra(const char* path, const char* defaultExtension, pctEXTRA_INFO& extra,
                                   dsSTRING* outPath)
{
    extra = {};
    // The earlier target is put back afterwards, so a call made from within a loader does not take
    // the record away from the outer one. The record stays zeroed when the loader that runs does
    // not go through ReadPictureChunks.
    pctEXTRA_INFO* saved = gExtraTarget;
    gExtraTarget = &extra;
    pctPICTURE* picture = LoadByName(path, defaultExtension, outPath, false);
    gExtraTarget = saved;
    return picture;
}

// Every try gets the same header, and a failed one may have changed it; its contents count only
// when the result is true.
bool pctReadInfoByName(const char* path, const char* defaultExtension, pctHEADER& header, dsSTRING* outPath)
{
    return Route(path, defaultExtension, outPath, [&](const pctFILE_TYPE& type, const char* name) {
        return type.readInfo && type.readInfo(name, header);
    });
}

bool pctSaveByName(const char* path, const pctPICTURE* picture, const char* defaultExtension, dsSTRING* outPath)
{
    if (!path)
        return false;
    // Unlike loading, the choice depends on whether a type has a save function, not on whether
    // saving works. A failed save is not tried again under another name, and outPath is set before
    // the attempt, so it names the target even then.
    const pctFILE_TYPE* type = pctFindFileType(pctPathExtension(path));
    if (type && type->save) {
        if (outPath)
            *outPath = path;
        return type->save(path, picture);
    }
    type = pctFindFileType(defaultExtension);
    if (!type || !type->save)
        return false;
    dsSTRING name;
    pctPathWithExtension(path, type->extension, name);
    if (outPath)
        *outPath = name;
    return type->save(name.CStr(), picture);
}
