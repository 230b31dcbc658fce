// Fuzz target for the level-object records (".slo"): the input is read as
// a file. Nothing may touch memory outside a buffer, leak or hang; every
// record handed out lies inside the file, with a class name it holds, and
// a file that reads, written again, reads back to the same records.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/obj_slo_file.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    fioFILE_MEM file;
    file.OpenBuffer(bytes.empty() ? nullptr : bytes.data(), int32_t(bytes.size()), fioFLAG_READ);
    objSLO_HEADER header;
    dsSTRING error;
    std::vector<objSLO_RECORD> records;
    const bool read = objReadSloFile(
        file, header,
        [&](const objSLO_RECORD& record) {
            tvxfuzz::Check(record.end <= int32_t(bytes.size()) && file.GetPosition() <= record.end);
            tvxfuzz::Check(record.className.Length() <= objSLO_MAX_CLASS_NAME);
            records.push_back(record);
        },
        error);
    if (!read || records.empty())
        return 0;
    fioFILE_MEM out;
    out.OpenWrite(0, fioFLAG_WRITE | fioFLAG_READ);
    tvxfuzz::Check(objWriteSloFile(out, records.data(), int32_t(records.size())));
    out.SetPosition(0);
    std::vector<objSLO_RECORD> again;
    tvxfuzz::Check(objReadSloFile(
        out, header, [&](const objSLO_RECORD& record) { again.push_back(record); }, error));
    tvxfuzz::Check(again.size() == records.size());
    for (size_t i = 0; i < again.size(); ++i)
        tvxfuzz::Check(std::string(again[i].className.CStr()) == records[i].className.CStr() &&
                       again[i].flag == records[i].flag);
    return 0;
}
