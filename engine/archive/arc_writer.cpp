/*
 * Entries are checked and compressed as they are added, and the finished archive is laid out in
 * memory on request. Add and AddInParent both pass through Check and keep a running size total, so
 * an entry that would make the file too big is refused before it is stored. Bytes then writes the
 * blocks, the packed entries and the directory from that list; it changes no member.
 */
#include "engine/archive/arc_writer.h"

#include <zlib.h>

#include <strings.h>

#include "engine/archive/arc_archive.h"

namespace {

constexpr size_t kMaxName = 255;
// Room kept below 2 GB for the blocks and the directory.
constexpr uint64_t kMaxPacked = 0x7F000000u;

// compressBound gives the worst-case length, so compress2 cannot run out of room; the second
// resize cuts the buffer to the bytes really written. Empty data still packs to a short, non-empty
// stream.
bool Pack(const unsigned char* data, size_t size, std::vector<unsigned char>& out)
{
    uLongf length = compressBound(uLong(size));
    out.resize(length);
    if (compress2(out.data(), &length, data, uLong(size), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    out.resize(length);
    return true;
}

void PutU32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutString(std::vector<unsigned char>& out, const std::string& text)
{
    PutU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// A framed block: unpacked size, packed size, the zlib stream.
void PutBlock(std::vector<unsigned char>& out, const std::vector<unsigned char>& unpacked)
{
    std::vector<unsigned char> packed;
    Pack(unpacked.data(), unpacked.size(), packed);
    PutU32(out, uint32_t(unpacked.size()));
    PutU32(out, uint32_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

}   // namespace

bool arcWRITER::Check(uint32_t bucket, const std::string& name, std::string& error) const
{
    if (name.empty() || name.size() > kMaxName) {
        error = "a name of 1 to 255 bytes";
        return false;
    }
    if (bucket >= uint32_t(arcMAX_BUCKETS)) {
        error = "bucket " + std::to_string(bucket) + " is not below " + std::to_string(arcMAX_BUCKETS);
        return false;
    }
    for (const ENTRY& e : m_entries)
        if (e.bucket == bucket && strcasecmp(e.name.c_str(), name.c_str()) == 0) {
            error = "bucket " + std::to_string(bucket) + " already holds \"" + name + "\"";
            return false;
        }
    return true;
}

bool arcWRITER::AddInParent(uint32_t bucket, const std::string& name, std::string& error)
{
    if (!Check(bucket, name, error))
        return false;
    // A directory record takes 24 bytes besides the name (the name's length and five words), so
    // the 32 counted here covers it.
    if (m_packedTotal + name.size() + 32 > kMaxPacked) {
        error = "the archive would reach 2 GB";
        return false;
    }
    m_packedTotal += name.size() + 32;
    ENTRY entry;
    entry.name = name;
    entry.bucket = bucket;
    entry.inParent = true;
    m_entries.push_back(std::move(entry));
    return true;
}

bool arcWRITER::Add(uint32_t bucket, const std::string& name, const std::vector<unsigned char>& data,
                    std::string& error)
{
    if (!Check(bucket, name, error))
        return false;
    ENTRY entry;
    entry.name = name;
    entry.bucket = bucket;
    // The cast may cut a huge size short, but the next test refuses any such data before the entry
    // is stored.
    entry.unpackedSize = uint32_t(data.size());
    // The size test comes first, so oversized data is never compressed. The total grows only once
    // everything has passed, so a refused entry leaves the writer as it was.
    if (data.size() > kMaxPacked || !Pack(data.data(), data.size(), entry.packed) ||
        m_packedTotal + entry.packed.size() + name.size() + 32 > kMaxPacked) {
        error = "the archive would reach 2 GB";
        return false;
    }
    m_packedTotal += entry.packed.size() + name.size() + 32;
    m_entries.push_back(std::move(entry));
    return true;
}

std::vector<unsigned char> arcWRITER::Bytes() const
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> block;
    PutU32(block, arcVERSION);
    PutBlock(out, block);
    block.clear();
    PutString(block, m_parent);
    PutBlock(out, block);
    const size_t directoryAt = out.size();
    // Holds the place of the directory's offset, which is known only after all entry data is
    // written and is patched in below.
    PutU32(out, 0);
    std::vector<unsigned char> directory;
    PutU32(directory, uint32_t(m_entries.size()));
    for (const ENTRY& e : m_entries) {
        // Taken before the data is appended, so it is where this entry's stream starts. An entry
        // in the parent has no packed bytes and adds only its directory record.
        const uint32_t offset = e.inParent ? arcIN_PARENT : uint32_t(out.size());
        out.insert(out.end(), e.packed.begin(), e.packed.end());
        PutString(directory, e.name);
        PutU32(directory, e.bucket);
        PutU32(directory, offset);
        PutU32(directory, 0);
        PutU32(directory, e.unpackedSize);
        PutU32(directory, uint32_t(e.packed.size()));
    }
    const uint32_t at = uint32_t(out.size());
    for (int i = 0; i < 4; ++i)
        out[directoryAt + size_t(i)] = static_cast<unsigned char>(at >> (8 * i));
    PutBlock(out, directory);
    return out;
}
