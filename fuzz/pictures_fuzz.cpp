// Fuzz target for the ".pic", ".bmp" and ".png" picture readers: any input
// becomes a file of the kind byte 0 chooses. Nothing may touch memory outside a
// buffer, leak or hang; a picture that loads must agree with the header
// reader, and what the writer of its kind makes of it must load again with
// the same size.
//
// Input layout:
//   byte 0      bits 0-1: 0 ".pic", 1 ".bmp", 2 or 3 ".png"
//   the rest    the file
#include <cstdint>
#include <cstdlib>

#include "engine/fio/fio_file_mem.h"
#include "engine/picture/pct_file_pic_bmp.h"
#include "engine/picture/png_file.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] & 3;
    data++;
    size--;
    if (kind >= 2) {
        pctPICTURE* picture = pctReadPngBytes(data, size);
        if (!picture)
            return 0;
        fioFILE_MEM file;
        tvxfuzz::Check(file.OpenWrite(1024, fioFLAG_WRITE));
        tvxfuzz::Check(pctWritePngToFile(&file, picture) == 1);
        dsVECTOR<uint8_t> written;
        written.Resize(file.GetSize());
        file.SetPosition(0);
        file.Read(written.Data(), written.Count());
        pctPICTURE* again = pctReadPngBytes(written.Data(), size_t(written.Count()));
        tvxfuzz::Check(again && again->width == picture->width && again->height == picture->height &&
                       again->format == picture->format);
        pctPICTURE::Delete(again);
        pctPICTURE::Delete(picture);
        return 0;
    }
    const bool bmp = kind == 1;
    pctHEADER header;
    const bool info = bmp ? pctReadBmpInfoBytes(data, size, header) : pctReadPicInfoBytes(data, size, header);
    pctPICTURE* picture = bmp ? pctReadBmpBytes(data, size) : pctReadPicBytes(data, size);
    if (!picture)
        return 0;
    tvxfuzz::Check(info && header.width == picture->width && header.height == picture->height &&
                   header.format == picture->format);
    uint32_t sum = 0;
    for (int32_t y = 0; y < picture->height; ++y)
        for (int32_t x = 0; x < picture->width; ++x) {
            pctCOLOR colour;
            tvxfuzz::Check(pctPICTURE::GetPixel(picture, x, y, 0, colour));
            sum += colour.r + colour.g + colour.b + colour.a;
        }
    dsVECTOR<uint8_t> written;
    tvxfuzz::Check(bmp ? pctWriteBmpBytes(picture, written) : pctWritePicBytes(picture, written));
    pctPICTURE* again = bmp ? pctReadBmpBytes(written.Data(), size_t(written.Count()))
                            : pctReadPicBytes(written.Data(), size_t(written.Count()));
    tvxfuzz::Check(again && again->width == picture->width && again->height == picture->height);
    pctPICTURE::Delete(again);
    pctPICTURE::Delete(picture);
    return sum == 0xFFFFFFFF;
}
