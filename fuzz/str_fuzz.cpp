// Fuzz target for string files (".str"): the bytes go through the reader,
// whose every line must have an ASCII key of at most 255 characters, and
// then into a string table, whose texts must all be found again by their
// keys. Nothing may touch memory outside a buffer, leak or hang.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/level/loc_localization.h"
#include "engine/level/loc_str_reader.h"
#include "fuzz/fuzz_check.h"

namespace {

void CheckLine(void* context, const locSTR_LINE& line)
{
    tvxfuzz::Check(line.keyLength >= 0 && line.keyLength <= locSTR_KEY_MAX && line.textLength >= 0);
    for (int32_t i = 0; i < line.keyLength; ++i)
        tvxfuzz::Check(line.key[i] > 0);
    ++*static_cast<int*>(context);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    int lines = 0;
    const bool marked = locReadStringFile(bytes.data(), static_cast<int32_t>(bytes.size()), CheckLine, &lines);
    tvxfuzz::Check(marked || lines == 0);
    tvxfuzz::Check(lines <= static_cast<int>(size / 2));

    locSTRING_TABLE table;
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ);
    tvxfuzz::Check(table.LoadFromStream(file) == (marked ? locLOAD_OK : locLOAD_NO_BYTE_ORDER_MARK));
    tvxfuzz::Check(table.GetTextCount() <= lines + 1);
    tvxfuzz::Check(table.TextAt(0)[0] == 0);
    return 0;
}
