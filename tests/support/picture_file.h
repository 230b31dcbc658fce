// Test support: ".pct" picture files holding only their header chunks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/picture/pct_header.h"

namespace tvxtest {

// Writes the header chunks {id, end offset, payload} of a picture:
// `format` 0 is 4 bytes a pixel.
inline void WritePicture(const std::filesystem::path& path, int32_t width, int32_t height, int32_t levels,
                         int32_t format = 0)
{
    std::vector<char> bytes;
    auto chunk = [&bytes](uint16_t id, std::vector<int32_t> values) {
        const int32_t end = int32_t(bytes.size() + 6 + 4 * values.size());
        bytes.insert(bytes.end(), reinterpret_cast<const char*>(&id), reinterpret_cast<const char*>(&id) + 2);
        bytes.insert(bytes.end(), reinterpret_cast<const char*>(&end), reinterpret_cast<const char*>(&end) + 4);
        for (int32_t v : values)
            bytes.insert(bytes.end(), reinterpret_cast<const char*>(&v), reinterpret_cast<const char*>(&v) + 4);
    };
    chunk(240, {int32_t(pctMAGIC)});
    chunk(241, {width, height});
    chunk(242, {format});
    chunk(249, {levels});
    chunk(1, {});
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

}   // namespace tvxtest
