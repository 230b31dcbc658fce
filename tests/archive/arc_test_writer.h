// Writes ".q3darc" archives for the archive tests, the fuzz seeds and the
// benchmark: version block, parent-name block, directory offset, entry data,
// directory. Fields can be set by hand to build damaged archives.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// The three overrides are signed 64-bit with -1 for "use the real value", so that any 32-bit
// number, 0 and 0xFFFFFFFF included, can be forced. They change the directory's words and leave
// the written data as it is.
struct ARC_TEST_ENTRY {
    std::string name;
    uint32_t bucket = 0;
    std::string data;            // unpacked content
    bool inParent = false;       // offset 0xFFFFFFFF
    int64_t unpackedSize = -1;   // overrides the directory's sizes when set
    int64_t packedSize = -1;
    int64_t offset = -1;   // overrides the data offset when set
};

// Nothing is checked here: duplicates, empty names and false sizes go into the archive as given.
struct ARC_TEST_WRITER {
    uint32_t version = 1;
    std::string parent;
    std::vector<ARC_TEST_ENTRY> entries;

    // The buffer has zlib's worst-case size; compress2 puts the real length into n and out is cut
    // to it.
    static std::vector<unsigned char> Pack(const std::string& data)
    {
        uLongf n = compressBound(uLong(data.size()));
        std::vector<unsigned char> out(n);
        compress2(out.data(), &n, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 6);
        out.resize(n);
        return out;
    }
    // Copies the value in the machine's own byte order.
    static void U32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
    static void Str(std::string& out, const std::string& s)
    {
        U32(out, uint32_t(s.size()));
        out += s;
    }
    static void Block(std::string& out, const std::string& unpacked)
    {
        std::vector<unsigned char> p = Pack(unpacked);
        U32(out, uint32_t(unpacked.size()));
        U32(out, uint32_t(p.size()));
        out.append(reinterpret_cast<const char*>(p.data()), p.size());
    }

    std::string Bytes() const
    {
        std::string out;
        std::string v;
        U32(v, version);
        Block(out, v);
        std::string parentBlock;
        Str(parentBlock, parent);
        Block(out, parentBlock);
        // The directory's place is known only after all the data, so a zero word holds the spot
        // until the memcpy below fills it.
        size_t directoryAt = out.size();
        U32(out, 0);
        std::string dir;
        U32(dir, uint32_t(entries.size()));
        for (const ARC_TEST_ENTRY& e : entries) {
            // These values stay for an entry in the parent: no data is written and its packed size
            // is 0, but its unpacked size still comes from e.data.
            uint32_t offset = 0xFFFFFFFF;
            uint32_t packed = 0;
            if (!e.inParent) {
                std::vector<unsigned char> p = Pack(e.data);
                // Offsets count from the archive's start, and the data has no size words before
                // it, unlike a Block.
                offset = uint32_t(out.size());
                packed = uint32_t(p.size());
                out.append(reinterpret_cast<const char*>(p.data()), p.size());
            }
            Str(dir, e.name);
            U32(dir, e.bucket);
            U32(dir, e.offset >= 0 ? uint32_t(e.offset) : offset);
            // The parent index, 0 for each entry.
            U32(dir, 0);
            U32(dir, e.unpackedSize >= 0 ? uint32_t(e.unpackedSize) : uint32_t(e.data.size()));
            U32(dir, e.packedSize >= 0 ? uint32_t(e.packedSize) : packed);
        }
        uint32_t at = uint32_t(out.size());
        std::memcpy(&out[directoryAt], &at, 4);
        Block(out, dir);
        return out;
    }
    bool Save(const std::string& path) const
    {
        std::ofstream f(path, std::ios::binary);
        std::string b = Bytes();
        f.write(b.data(), std::streamsize(b.size()));
        return bool(f);
    }
};
