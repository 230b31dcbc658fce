/*
 * Works out picture sizes in bytes and reads picture headers from a chunked file. pctReadHeader
 * fills a pctHEADER and accepts it only with a known format, 1 to 30 levels and positive sides;
 * the size functions then need nothing but that record. pctMemory goes through pctMipMemory, which
 * sums pctLevelSize over the levels and multiplies by the image count.
 */
#include "engine/obj/pct_header.h"

#include <algorithm>

#include "engine/fio/fio_file.h"
#include "engine/fio/fio_system.h"

namespace {

// The position is the format id, so moving or inserting an entry would also put the case numbers
// in pctLevelSize out of step.
const pctFORMAT kFormats[pctFORMAT_COUNT] = {
    {"ARGB8888", 4, 32},
    {"ARGB4444", 2, 16},
    {"RGB888", 3, 24},
    {"A8", 1, 8},
    {"RGB332", 1, 8},
    {"RGB565", 2, 16},
    {"ARGB8332", 2, 16},
    {"ARGB1555", 2, 16},
    {"I8", 1, 8},
    {"AI44", 1, 8},
    {"AI88", 2, 16},
    {"UV88", 2, 16},
    {"OXT1", 2, 16},
    {"AXT1", 2, 16},
    {"XT2 ", 2, 16},
    {"XT3 ", 2, 16},
    {"XT4 ", 2, 16},
    {"XT5", 2, 16},
    {"PAL_8 ", 1, 8},
    {"PAL_4 ", 1, 4},
    {"PAL_A8 ", 1, 8},
    {"PAL_A4 ", 1, 4},
    {"XRGB8888", 4, 32},
    {"ARGB7888R", 4, 32},
    {"ARGB1555R", 2, 16},
    {"RGB555R", 2, 16},
    {"RGB888R", 3, 24},
    {"SWZ_ARGB8888", 4, 32},
    {"SWZ_ARGB4444", 2, 16},
    {"SWZ_RGB888", 3, 24},
    {"SWZ_RGB565", 2, 16},
    {"SWZ_ARGB1555", 2, 16},
    {"SWZ_UV88", 2, 16},
    {"SWZ_XRGB8888", 4, 32},
    {"SWZ_PAL_8 ", 1, 8},
    {"SWZ_PAL_A8 ", 1, 8},
    {"DXN", 2, 16},
    {"DXT5A", 2, 4},
};

constexpr uint16_t kChunkMagic = 240;
constexpr uint16_t kChunkEnd = 1;

bool ReadInt(fioFILE* file, int32_t& value) { return file->Read(&value, 4, 4) == 4; }

}   // namespace

const pctFORMAT* pctPixelFormat(int32_t id) { return id >= 0 && id < pctFORMAT_COUNT ? &kFormats[id] : nullptr; }

int64_t pctLevelSize(const pctHEADER& h, int32_t level)
{
    if (level < 0 || level >= h.levels || level > 30 || h.format >= uint32_t(pctFORMAT_COUNT))
        return 0;
    // A side that has reached one pixel stays one pixel in the smaller levels.
    int64_t w = std::max(h.width >> level, 1), hh = std::max(h.height >> level, 1);
    int64_t d = h.depth < 2 ? 1 : std::max(h.depth >> level, 1);
    int64_t bw = std::max<int64_t>(w, 4), bh = std::max<int64_t>(hh, 4);
    int64_t slices = h.depth >= 2 ? d : 1;
    int64_t n = w * hh * d;
    switch (h.format) {
    case 12:
    // Half a byte per pixel, each side counted as at least 4: a 2x2 level gives (4 * 4 * 4 + 7) >>
    // 3 = 8 bytes.
    case 13: return ((bw * bh * 4 + 7) >> 3) * slices;
    case 14:
    case 15:
    case 16:
    case 17:
    case 36: return bw * bh * slices;
    case 19:
    // Two pixels share a byte and an odd last one takes its own: 3x3 gives 4 + 1 = 5.
    case 21: return n / 2 + n % 2;
    case 37: return (slices * bw * bh) >> 1;
    default: return n * kFormats[h.format].bytes;
    }
}

int64_t pctMipMemory(const pctHEADER& header, int32_t n)
{
    int64_t sum = 0;
    for (int32_t level = 0; level < n && level < header.levels; ++level)
        sum += pctLevelSize(header, level);
    // 8x8 in format 0 with two levels and six images gives (256 + 64) * 6 = 1920; a negative count
    // gives 0.
    return sum * std::max(header.count, 0);
}

int64_t pctMemory(const pctHEADER& header) { return pctMipMemory(header, header.levels); }

bool pctReadHeader(const char* path, pctHEADER& header)
{
    // Levels start at 0, which the final check refuses, so the file must supply them through chunk
    // 249 or 243. Without chunk 242 the format stays 0, which passes.
    header = {pctMAGIC, 0, 0, 1, 1, 0, 0};
    fioFILE* file = fioSYSTEM::Get().Open(nullptr, path, nullptr, fioFLAG_READ);
    if (!file)
        return false;
    bool ok = false;
    fioCHUNK chunk;
    int32_t magic = 0;
    if (file->ReadChunkHeader(&chunk) == kChunkMagic && ReadInt(file, magic) && uint32_t(magic) == pctMAGIC) {
        ok = true;
        // Header chunks come before the pixel data; the palette or the pixel
        // chunk ends the header. Every chunk is left by its end offset.
        for (int guard = 0; ok && guard < 64; ++guard) {
            uint16_t id = file->ReadChunkHeader(&chunk);
            // These ids end the loop with ok still true; the final check then judges what has been
            // read so far.
            if (id == kChunkEnd || id == 0xFFFF || id == 253 || id == 255)
                break;
            if (id == 258)
                ok = ReadInt(file, header.width) && ReadInt(file, header.height) && ReadInt(file, header.depth) &&
                     ReadInt(file, header.count);
            else if (id == 241)
                ok = ReadInt(file, header.width) && ReadInt(file, header.height);
            else if (id == 242)
                ok = ReadInt(file, reinterpret_cast<int32_t&>(header.format));
            else if (id == 249)
                ok = ReadInt(file, header.levels);
            else if (id == 243)
                header.levels = 1;
            // Moves past payloads read in part or not at all, so an unknown id does no harm to the
            // chunks after it.
            file->SkipChunk(&chunk);
        }
    }
    fioCloseFile(file);
    return ok && header.format < uint32_t(pctFORMAT_COUNT) && header.levels >= 1 && header.levels <= 30 &&
           header.width >= 1 && header.height >= 1 && header.count >= 1;
}
