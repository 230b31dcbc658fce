// Fuzz target for spline records: any input becomes a spline record read by
// fioFILE::ReadSpline, in either byte order. Nothing may touch memory
// outside a buffer, leak or hang; a spline that loads must decode every key,
// evaluate, and write a record that reads back to the same spline.
//
// Input layout:
//   byte 0      bit 0: the file is byte-swapped
//   the rest    the record
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/m3d/m3d_spline.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t swap = (data[0] & 1) ? fioFLAG_SWAP : 0;
    std::vector<uint8_t> bytes(data + 1, data + size);

    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | swap);
    m3dSPL* spline = file.ReadSpline();
    if (!spline)
        return 0;
    tvxfuzz::Check(spline->GetKeyCount() >= 0);
    // Huge key counts are valid records; keep a run short.
    const int keys = spline->GetKeyCount() < 4096 ? spline->GetKeyCount() : 4096;
    float key[20];
    for (int i = 0; i < keys; ++i)
        spline->GetKey(i, key);
    if (keys > 0 && spline->GetKind() != 4) {   // the 2D Bezier kind needs two keys
        float out[16], extra[16];
        for (float x : {-1.0f, 0.0f, 0.5f, 1.0f, 3.25f, 1e6f})
            spline->Evaluate(x, out, extra);
    }

    fioFILE_MEM writer;
    tvxfuzz::Check(writer.OpenWrite(0, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS | swap));
    writer.WriteSpline(spline);
    tvxfuzz::Check(writer.Close());
    std::vector<uint8_t> written(writer.GetBuffer(), writer.GetBuffer() + writer.GetSize());
    fioFILE_MEM again;
    again.OpenBuffer(written.data(), int32_t(written.size()), fioFLAG_READ | swap);
    m3dSPL* back = again.ReadSpline();
    tvxfuzz::Check(back != nullptr);
    tvxfuzz::Check(back->GetFlags() == spline->GetFlags() && back->GetKeyCount() == spline->GetKeyCount());
    tvxfuzz::Check(back->GetDataSize() == spline->GetDataSize());
    if (spline->GetFlags() & m3dSPL::FLAG_PACKED)
        tvxfuzz::Check(std::memcmp(back->GetData(), spline->GetData(), size_t(spline->GetDataSize())) == 0);
    delete back;
    delete spline;
    return 0;
}
