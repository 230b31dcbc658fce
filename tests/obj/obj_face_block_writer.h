// A writer of compressed face index blocks for tests and benchmarks: the
// same layout the decoder reads (engine/obj/obj_face_block.h). Each
// triangle takes the edge code of the previous one when its first two
// indices are one of the coded edges in that order, else code 3; a stream
// entry equal to the next new vertex takes a clear flag, every other one a
// packed value; B and W are the least that hold every lane delta.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct objFACE_BLOCK_WRITE_OPTIONS {
    bool edgeCodes = true;   // false: every triangle takes code 3
    int forceWidth = 0;      // a width above the least one (0: the least)
};

// The block for the triangles (3 indices each); the caller decodes it with
// the index count indices.size().
inline std::vector<uint8_t> objWriteFaceBlock(const std::vector<uint16_t>& indices,
                                              const objFACE_BLOCK_WRITE_OPTIONS& options = {})
{
    const size_t triangles = indices.size() / 3;
    std::vector<uint8_t> codes((triangles * 2 + 7) / 8, 0);
    std::vector<uint16_t> stream;
    for (size_t t = 0; t < triangles; ++t) {
        const uint16_t* tri = &indices[3 * t];
        int code = 3;
        if (options.edgeCodes && t > 0) {
            const uint16_t* p = &indices[3 * (t - 1)];
            if (tri[0] == p[0] && tri[1] == p[2])
                code = 0;
            else if (tri[0] == p[2] && tri[1] == p[1])
                code = 1;
            else if (tri[0] == p[1] && tri[1] == p[0])
                code = 2;
        }
        codes[t / 4] |= static_cast<uint8_t>(code << (6 - 2 * (t % 4)));
        if (code == 3)
            stream.insert(stream.end(), tri, tri + 3);
        else
            stream.push_back(tri[2]);
    }

    std::vector<uint8_t> flags((stream.size() + 7) / 8, 0);
    std::vector<uint16_t> values;
    uint32_t counter = 0;
    for (size_t k = 0; k < stream.size(); ++k) {
        if (stream[k] == counter) {
            ++counter;
        } else {
            flags[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
            values.push_back(stream[k]);
        }
    }

    // Lane deltas d_i = value i - value (i - 8), coded as d_i + B.
    std::vector<int32_t> deltas(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        deltas[i] = int32_t(values[i]) - (i >= 8 ? int32_t(values[i - 8]) : 0);
    const int32_t low = deltas.empty() ? 0 : *std::min_element(deltas.begin(), deltas.end());
    const int32_t high = deltas.empty() ? 0 : *std::max_element(deltas.begin(), deltas.end());
    const uint16_t bias = static_cast<uint16_t>(-low);
    uint32_t width = 1;
    while (width < 16 && (uint32_t(high - low) >> width) != 0)
        ++width;
    width = std::max<uint32_t>(width, uint32_t(options.forceWidth));

    std::vector<uint8_t> packed((values.size() * width + 7) / 8, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t raw = uint32_t(deltas[i] - low) & 0xFFFF;
        for (uint32_t b = 0; b < width; ++b) {
            if ((raw >> (width - 1 - b)) & 1) {
                const size_t bit = i * width + b;
                packed[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            }
        }
    }

    std::vector<uint8_t> block;
    auto word = [&block](uint32_t v) {
        block.push_back(static_cast<uint8_t>(v >> 8));
        block.push_back(static_cast<uint8_t>(v));
    };
    word(uint32_t(values.size()));
    word(bias);
    word(uint32_t(flags.size()));
    block.push_back(static_cast<uint8_t>(width));
    block.push_back(0);
    block.insert(block.end(), flags.begin(), flags.end());
    block.insert(block.end(), codes.begin(), codes.end());
    block.insert(block.end(), packed.begin(), packed.end());
    return block;
}
