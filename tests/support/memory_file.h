// Test support: memory files being written or read, with their bytes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/fio/fio_file_mem.h"

namespace tvxtest {

using BYTES = std::vector<unsigned char>;

// A memory file being written; Bytes() is what it holds so far.
struct OUT_FILE {
    explicit OUT_FILE(uint32_t extraFlags = 0) { file.OpenWrite(256, fioFLAG_WRITE | extraFlags); }
    BYTES Bytes() { return BYTES(file.GetBuffer(), file.GetBuffer() + file.GetSize()); }
    fioFILE_MEM file;
};

// A memory file reading its own copy of `bytes`.
struct IN_FILE {
    explicit IN_FILE(BYTES b, uint32_t extraFlags = 0) : bytes(std::move(b))
    {
        file.OpenBuffer(bytes.data(), int32_t(bytes.size()), fioFLAG_READ | extraFlags);
    }
    BYTES bytes;
    fioFILE_MEM file;
};

}   // namespace tvxtest
