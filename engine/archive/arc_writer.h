// The archive writer: builds a ".q3darc" archive (arc_archive.h gives the
// layout) from named entries, for tools and the build. Entries are written
// in the order added, each as its own zlib stream, followed by the
// directory. An archive may name a parent archive (a bare file name) and
// list entries that live in it.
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
    // Adds an entry whose data the parent archive holds under the same
    // bucket and name; refused as Add refuses.
    bool AddInParent(uint32_t bucket, const std::string& name, std::string& error);
    // The parent archive's name; empty (the default) for none.
    void SetParent(const std::string& name) { m_parent = name; }
    // The archive's bytes.
    std::vector<unsigned char> Bytes() const;
    int32_t GetCount() const { return int32_t(m_entries.size()); }

private:
    struct ENTRY {
        std::string name;
        uint32_t bucket = 0;
        uint32_t unpackedSize = 0;
        std::vector<unsigned char> packed;
        bool inParent = false;
    };
    bool Check(uint32_t bucket, const std::string& name, std::string& error) const;

    std::vector<ENTRY> m_entries;
    std::string m_parent;
    uint64_t m_packedTotal = 0;
};
