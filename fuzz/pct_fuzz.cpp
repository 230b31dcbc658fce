// Fuzz target for the picture-file readers: any input becomes a ".pct"
// file read by pctReadPicture (palette and pixels wanted or not), by
// pctLoadPictureFromFile and by pctReadLevels. Nothing may touch memory
// outside a buffer, leak or hang; a picture that loads must have a valid
// header, every image buffer of its full size, and pass through a format
// change and mip generation; a file refused as ending early names the end
// of the file.
//
// Input layout:
//   byte 0      bit 0 palette wanted, bit 1 pixels wanted, bit 2 stream
//               levels, bits 4-7 the first level streamed
//   the rest    the file
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/picture/pct_convert.h"
#include "engine/picture/pct_file.h"
#include "fuzz/fuzz_check.h"

namespace {

// Reads every byte of the picture's buffers (the sanitizer sees any short one).
uint32_t Touch(const pctPICTURE* picture)
{
    uint32_t sum = 0;
    const int64_t size = pctPICTURE::ImageSize(picture);
    for (int32_t i = 0; i < picture->count; ++i)
        for (int64_t b = 0; b < size; ++b)
            sum += picture->images[i][b];
    return sum;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    const int32_t length = int32_t(bytes.size());

    {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), length, fioFLAG_READ);
        pctHEADER header = {pctMAGIC, 0, 0, 1, 1, 1, 0};
        pctPALETTE* palette = nullptr;
        uint8_t** images = nullptr;
        pctLOAD_OUT out;
        out.palette = (mode & 1) ? &palette : nullptr;
        out.images = (mode & 2) ? &images : nullptr;
        if (pctReadPicture(&file, header, out)) {
            tvxfuzz::Check(pctFileHeaderIsValid(header));
            tvxfuzz::Check(!palette || palette->count <= 256);
            tvxfuzz::Check(fioGetEarlyEnd() == nullptr);
            if (images)
                tvxfuzz::Check(out.count == header.count);
        } else {
            tvxfuzz::Check(!palette && !images);
            tvxfuzz::Check(!fioGetEarlyEnd() || fioGetEarlyEnd()->offset == length);
        }
        pctReleaseLoadOut(out);
    }

    {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), length, fioFLAG_READ);
        if (pctPICTURE* picture = pctLoadPictureFromFile(&file)) {
            tvxfuzz::Check(pctFileHeaderIsValid(*picture));
            Touch(picture);
            // Small pictures only: the conversions walk every pixel.
            if (pctPICTURE::TotalSize(picture) <= 1 << 16) {
                pctPICTURE::Delete(pctConvertFormat(picture, 0));
                pctPICTURE::Delete(pctResize2D(picture, -1, -1, -1));
                if (picture->format <= 11)
                    pctGenerateMips(picture, -1);
                Touch(picture);
            }
            pctPICTURE::Delete(picture);
        }
    }

    if (mode & 4) {
        fioFILE_MEM file;
        file.OpenBuffer(bytes.data(), length, fioFLAG_READ);
        std::vector<uint8_t> level(4096);
        pctLEVEL_TARGET target = {level.data(), 0, 64, int64_t(level.size())};
        pctLEVEL_REQUEST request = {mode >> 4, 1, &target};
        if (!pctReadLevels(&file, request))
            tvxfuzz::Check(!fioGetEarlyEnd() || fioGetEarlyEnd()->offset == length);
    }
    return 0;
}
