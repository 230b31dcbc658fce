// The archive writer: builds a ".q3darc" archive (arc_archive.h gives the
// layout) from named entries, for tools and the build. Entries are written
// in the order added, each as its own zlib stream, followed by the
// directory; the archive names no parent.
//
// Limits: the whole archive below 2 GB (the reader's offsets are 32-bit
// and checked against the file), a bucket below arcMAX_BUCKETS, a name of
// 1 to 255 bytes. Add refuses what breaks one, naming why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class arcWRITER {
public:
    // Adds an entry; false (with the reason in `error`) for an empty or
    // too long name, a bucket of arcMAX_BUCKETS or more, an entry of that
    // bucket and name (ignoring case) already added, or an archive that
    // would reach 2 GB.
    bool Add(uint32_t bucket, const std::string& name, const std::vector<unsigned char>& data, std::string& error);
    // The archive's bytes.
    std::vector<unsigned char> Bytes() const;
    int32_t GetCount() const { return int32_t(m_entries.size()); }

private:
    struct ENTRY {
        std::string name;
        uint32_t bucket = 0;
        uint32_t unpackedSize = 0;
        std::vector<unsigned char> packed;
    };
    std::vector<ENTRY> m_entries;
    uint64_t m_packedTotal = 0;
};
