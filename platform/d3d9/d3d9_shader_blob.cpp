/*
 * Packs a shader's kind, define list and code into one byte vector, and parses such bytes back.
 * The writer and reader walk the same field order, so a change to one needs the same change in the
 * other. The reader copies the defines but leaves the code in place.
 */
#include "platform/d3d9/d3d9_shader_blob.h"

#include <algorithm>
#include <cstring>

namespace {

const char kBlobMagic[4] = {'T', 'V', 'X', 'S'};

void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    // Low byte first: 0x1234 goes out as 34 12, and bits above 16 are dropped.
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

}   // namespace

std::vector<uint8_t> d3d9BuildShaderBlob(uint8_t kind, const std::vector<std::string>& defines, const void* code,
                                         size_t codeSize)
{
    std::vector<uint8_t> out(kBlobMagic, kBlobMagic + 4);
    out.push_back(kind);
    size_t count = std::min<size_t>(defines.size(), 0xFFFF);
    PutU16(out, uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        size_t length = std::min<size_t>(defines[i].size(), 0xFFFF);
        PutU16(out, uint32_t(length));
        out.insert(out.end(), defines[i].begin(), defines[i].begin() + ptrdiff_t(length));
    }
    PutU32(out, uint32_t(codeSize));
    const uint8_t* bytes = static_cast<const uint8_t*>(code);
    // With a codeSize of 0, code may be null.
    if (codeSize)
        out.insert(out.end(), bytes, bytes + codeSize);
    return out;
}

bool d3d9ReadShaderBlob(const void* blob, size_t size, d3d9SHADER_BLOB_INFO& info)
{
    const uint8_t* p = static_cast<const uint8_t*>(blob);
    // 7 bytes are the fixed head: magic 4, kind 1, define count 2.
    if (!p || size < 7 || std::memcmp(p, kBlobMagic, 4) != 0)
        return false;
    d3d9SHADER_BLOB_INFO read;
    read.kind = p[4];
    if (read.kind != d3d9SHADER_VERTEX && read.kind != d3d9SHADER_PIXEL)
        return false;
    size_t count = size_t(p[5]) | (size_t(p[6]) << 8);
    size_t at = 7;
    for (size_t i = 0; i < count; ++i) {
        // at never passes size, since each advance follows a check, so the unsigned subtraction
        // cannot wrap.
        if (size - at < 2)
            return false;
        size_t length = size_t(p[at]) | (size_t(p[at + 1]) << 8);
        at += 2;
        if (size - at < length)
            return false;
        read.defines.emplace_back(reinterpret_cast<const char*>(p + at), length);
        at += length;
    }
    if (size - at < 4)
        return false;
    size_t codeSize = size_t(p[at]) | (size_t(p[at + 1]) << 8) | (size_t(p[at + 2]) << 16) | (size_t(p[at + 3]) << 24);
    at += 4;
    if (size - at < codeSize)
        return false;
    // Points into the caller's blob, which must outlive info's use of it.
    read.code = p + at;
    read.codeSize = codeSize;
    std::sort(read.defines.begin(), read.defines.end());
    info = std::move(read);
    return true;
}
