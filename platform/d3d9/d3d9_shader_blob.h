// Our compiled shader blob, the form in which shaders reach the device:
//   "TVXS", kind (u8: 0 vertex, 1 pixel), define count (u16), each define
//   as length (u16) and bytes, code length (u32) and the code's bytes.
// Numbers little-endian. The shader compiler writes it; a backend reads
// the kind, the defines (the null device records them with every draw)
// and the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t d3d9SHADER_VERTEX = 0;
constexpr uint8_t d3d9SHADER_PIXEL = 1;

struct d3d9SHADER_BLOB_INFO {
    uint8_t kind = 0;
    std::vector<std::string> defines;   // sorted
    const uint8_t* code = nullptr;      // inside the blob read
    size_t codeSize = 0;
};

// Writes a blob of the kind with the defines (in any order) and the code.
std::vector<uint8_t> d3d9BuildShaderBlob(uint8_t kind, const std::vector<std::string>& defines, const void* code,
                                         size_t codeSize);
// Reads a blob; false (info untouched) when it is short, carries another
// magic or kind, or a length runs past its end.
bool d3d9ReadShaderBlob(const void* blob, size_t size, d3d9SHADER_BLOB_INFO& info);
