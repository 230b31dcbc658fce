// Words of a file's bytes held in memory, read where they stand (any
// alignment, the machine's byte order): the in-memory readers' one-step
// header checks compare them with what the writer puts there.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t fioBytes16(const unsigned char* at)
{
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

inline uint32_t fioBytes32(const unsigned char* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
