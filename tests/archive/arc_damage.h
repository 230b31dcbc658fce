// Damaged archives for the reader's tests, made from the archive writer's
// output (engine/archive/arc_writer.h; the layout is in arc_archive.h):
// the directory inflated, changed and packed again in its place at the end
// of the file, or the version block replaced (everything after it moved,
// offsets kept right).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/archive/arc_archive.h"
#include "engine/archive/arc_writer.h"

namespace arctest {

using BYTES = std::vector<unsigned char>;

// One directory entry as the file holds it.
struct DIRECTORY_ENTRY {
    std::string name;
    uint32_t bucket = 0;
    uint32_t offset = 0;
    uint32_t parentIndex = 0;
    uint32_t unpackedSize = 0;
    uint32_t packedSize = 0;
};

inline uint32_t GetU32(const BYTES& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, &b[at], 4);
    return v;
}
inline void PutU32(BYTES& b, uint32_t v)
{
    b.insert(b.end(), reinterpret_cast<unsigned char*>(&v), reinterpret_cast<unsigned char*>(&v) + 4);
}
inline void SetU32(BYTES& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// A framed block: unpacked size, packed size, zlib data.
inline BYTES Block(const BYTES& unpacked)
{
    uLongf n = compressBound(uLong(unpacked.size()));
    BYTES packed(n);
    compress2(packed.data(), &n, unpacked.data(), uLong(unpacked.size()), 6);
    packed.resize(n);
    BYTES out;
    PutU32(out, uint32_t(unpacked.size()));
    PutU32(out, uint32_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

inline BYTES Inflate(const BYTES& archive, size_t at)
{
    BYTES out(GetU32(archive, at));
    uLongf n = uLongf(out.size());
    uncompress(out.data(), &n, &archive[at + 8], uLong(GetU32(archive, at + 4)));
    return out;
}

// Where the directory offset word lies: after the version and parent blocks.
inline size_t DirectoryWordAt(const BYTES& archive)
{
    const size_t second = 8 + GetU32(archive, 4);
    return second + 8 + GetU32(archive, second + 4);
}

inline std::vector<DIRECTORY_ENTRY> ReadDirectory(const BYTES& archive)
{
    const BYTES d = Inflate(archive, GetU32(archive, DirectoryWordAt(archive)));
    std::vector<DIRECTORY_ENTRY> entries(GetU32(d, 0));
    size_t at = 4;
    for (DIRECTORY_ENTRY& e : entries) {
        const uint32_t length = GetU32(d, at);
        e.name.assign(reinterpret_cast<const char*>(&d[at + 4]), length);
        at += 4 + length;
        e.bucket = GetU32(d, at);
        e.offset = GetU32(d, at + 4);
        e.parentIndex = GetU32(d, at + 8);
        e.unpackedSize = GetU32(d, at + 12);
        e.packedSize = GetU32(d, at + 16);
        at += 20;
    }
    return entries;
}

// The archive with its directory changed by `change`.
inline BYTES RewriteDirectory(const BYTES& archive, const std::function<void(std::vector<DIRECTORY_ENTRY>&)>& change)
{
    std::vector<DIRECTORY_ENTRY> entries = ReadDirectory(archive);
    change(entries);
    BYTES d;
    PutU32(d, uint32_t(entries.size()));
    for (const DIRECTORY_ENTRY& e : entries) {
        PutU32(d, uint32_t(e.name.size()));
        d.insert(d.end(), e.name.begin(), e.name.end());
        for (uint32_t v : {e.bucket, e.offset, e.parentIndex, e.unpackedSize, e.packedSize})
            PutU32(d, v);
    }
    BYTES out(archive.begin(), archive.begin() + GetU32(archive, DirectoryWordAt(archive)));
    const BYTES block = Block(d);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// The archive with another version number.
inline BYTES RewriteVersion(const BYTES& archive, uint32_t version)
{
    BYTES v;
    PutU32(v, version);
    BYTES out = Block(v);
    const size_t oldEnd = 8 + GetU32(archive, 4);
    const int64_t shift = int64_t(out.size()) - int64_t(oldEnd);
    out.insert(out.end(), archive.begin() + int64_t(oldEnd), archive.end());
    const size_t word = DirectoryWordAt(out);
    SetU32(out, word, uint32_t(int64_t(GetU32(out, word)) + shift));
    return RewriteDirectory(out, [shift](std::vector<DIRECTORY_ENTRY>& entries) {
        for (DIRECTORY_ENTRY& e : entries)
            if (e.offset != arcIN_PARENT)
                e.offset = uint32_t(int64_t(e.offset) + shift);
    });
}

// An archive of entries {bucket, name, data}; a name already used in its
// bucket is written under a stand-in name and renamed in the directory, so
// that the reader meets the duplicate.
struct ENTRY {
    std::string name;
    uint32_t bucket = 0;
    std::string data;
    bool inParent = false;
};

inline BYTES Archive(const std::vector<ENTRY>& entries, const std::string& parent = std::string())
{
    arcWRITER writer;
    writer.SetParent(parent);
    std::string error;
    std::vector<size_t> renamed;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ENTRY& e = entries[i];
        const bool added = e.inParent ? writer.AddInParent(e.bucket, e.name, error)
                                      : writer.Add(e.bucket, e.name, BYTES(e.data.begin(), e.data.end()), error);
        if (!added) {
            writer.Add(e.bucket, "#duplicate" + std::to_string(i), BYTES(e.data.begin(), e.data.end()), error);
            renamed.push_back(i);
        }
    }
    BYTES out = writer.Bytes();
    if (renamed.empty())
        return out;
    return RewriteDirectory(out, [&](std::vector<DIRECTORY_ENTRY>& directory) {
        for (size_t i : renamed)
            directory[i].name = entries[i].name;
    });
}

inline bool Save(const BYTES& bytes, const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}   // namespace arctest
