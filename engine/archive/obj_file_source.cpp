/*
 * Checks a package block once, then finds and opens entries directly in its bytes. Create walks
 * the table and each record; the accessors behind Find and OpenEntry do no bounds checks of their
 * own and rely on that walk. Find turns a hash and name into an index, and OpenEntry turns the
 * index into a file over the entry's last part. Packed entries go through fioFILE_ARCHIVE, which
 * may hold an aligned copy of the stream.
 */
#include "engine/archive/obj_file_source.h"

#include <cstring>

#include "engine/fio/fio_file_inflate.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_system.h"
#include "engine/os/os_heap.h"

namespace {

// Built from single bytes, so p needs no alignment: part sizes follow names of arbitrary length.
uint32_t ReadLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t ReadLe16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Folds only ASCII letters; other bytes must match exactly.
char SourceLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Must stay a power of two, because kAlign - 1 serves as a bit mask.
constexpr uintptr_t kAlign = 16;

// Checks a version 2 part list at p (inside the block up to end): the part
// sizes add up to size. The bytes the list takes, or 0 when it is bad.
uint64_t CheckParts(const unsigned char* p, const unsigned char* end, uint32_t size)
{
    if (end - p < 2)
        return 0;
    const uint32_t count = ReadLe16(p);
    const uint64_t bytes = 2 + uint64_t(count) * 4;
    // A count of 0 is refused because GetEntryParts reads the size at count - 1.
    if (count == 0 || uint64_t(end - p) < bytes)
        return 0;
    // Summed in 64 bits so that a wrapped total cannot match: 0xFFFFFFFF + 2 would be 1 in 32
    // bits.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum += ReadLe32(p + 2 + 4 * i);
    return sum == size ? bytes : 0;
}

}   // namespace

fioFILE_SOURCE::~fioFILE_SOURCE()
{
    dsFree(m_name);
    if (m_owned)
        dsFree(const_cast<unsigned char*>(m_block));
}

fioFILE_SOURCE* fioFILE_SOURCE::Create(const char* name, const void* block, int32_t size, bool owned,
                                       uint32_t classMask)
{
    // The size test also turns away negative sizes, which the casts to uint64_t below would make
    // huge.
    if (!name || !block || size < fioFILE_SOURCE_HEADER_SIZE)
        return nullptr;
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    const uint32_t version = ReadLe32(bytes + 4);
    if (ReadLe32(bytes) != fioFILE_SOURCE_MAGIC ||
        (version != fioFILE_SOURCE_VERSION && version != fioFILE_SOURCE_VERSION_ONE_PART))
        return nullptr;
    uint32_t count = ReadLe32(bytes + 8);
    // In 32 bits a count of 0x10000000 times 16 would wrap to 0 and pass the test.
    uint64_t tableEnd = fioFILE_SOURCE_HEADER_SIZE + uint64_t(count) * fioFILE_SOURCE_ENTRY_SIZE;
    if (tableEnd > uint64_t(size))
        return nullptr;
    uint32_t previousHash = 0;
    for (uint32_t i = 0; i < count; i++) {
        const unsigned char* e = bytes + fioFILE_SOURCE_HEADER_SIZE + i * fioFILE_SOURCE_ENTRY_SIZE;
        uint32_t hash = ReadLe32(e), offset = ReadLe32(e + 4), unpacked = ReadLe32(e + 8), packed = ReadLe32(e + 12);
        // Find's binary search depends on this order; equal neighbours are allowed.
        if (i > 0 && hash < previousHash)
            return nullptr;
        previousHash = hash;
        // Both sizes are later handed on as int32_t. The offset must leave room for the two bytes
        // of the name length read next.
        if (unpacked > INT32_MAX || packed > INT32_MAX || uint64_t(offset) + 2 > uint64_t(size))
            return nullptr;
        uint32_t nameLength = uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8;
        uint64_t payload = uint64_t(offset) + 2 + nameLength;
        if (version == fioFILE_SOURCE_VERSION) {
            // A good list takes at least 6 bytes, so 0 can stand for failure.
            const uint64_t parts = payload <= uint64_t(size) ? CheckParts(bytes + payload, bytes + size, unpacked) : 0;
            if (parts == 0)
                return nullptr;
            payload += parts;
        }
        // Offset 100, a 5-byte name and one part put the payload at 107 + 6 = 113; with 50 packed
        // bytes it ends at 163, which may equal size but not exceed it.
        uint64_t payloadEnd = payload + (packed ? packed : unpacked);
        if (payloadEnd > uint64_t(size))
            return nullptr;
    }
    // Nothing is allocated before the checks are done, so a refused block is still the caller's.
    fioFILE_SOURCE* source = new fioFILE_SOURCE;
    source->m_name = dsStrDup(name);
    source->m_block = bytes;
    source->m_size = size;
    source->m_count = static_cast<int32_t>(count);
    source->m_owned = owned;
    source->m_classMask = classMask;
    source->m_version = version;
    return source;
}

fioFILE_SOURCE::ENTRY fioFILE_SOURCE::GetEntry(int32_t index) const
{
    const unsigned char* e = m_block + fioFILE_SOURCE_HEADER_SIZE + index * fioFILE_SOURCE_ENTRY_SIZE;
    return ENTRY{ReadLe32(e), ReadLe32(e + 4), ReadLe32(e + 8), ReadLe32(e + 12)};
}

const char* fioFILE_SOURCE::GetEntryName(const ENTRY& entry, int32_t* length) const
{
    const unsigned char* record = m_block + entry.offset;
    *length = int32_t(record[0]) | int32_t(record[1]) << 8;
    return reinterpret_cast<const char*>(record + 2);
}

int32_t fioFILE_SOURCE::Find(uint32_t hash, const char* name) const
{
    // Finds the first entry whose hash is not below the wanted one. For hashes 3, 7, 7, 9 and
    // wanted 7, high drops to 2, then 1, then low rises to 1.
    int32_t low = 0, high = m_count;
    while (low < high) {
        int32_t mid = low + (high - low) / 2;
        if (GetEntry(mid).hash < hash)
            low = mid + 1;
        else
            high = mid;
    }
    size_t nameLength = name ? strlen(name) : 0;
    // Different names can share a hash, so the whole run of equal hashes is compared by name.
    for (int32_t i = low; i < m_count; i++) {
        ENTRY entry = GetEntry(i);
        if (entry.hash != hash)
            break;
        if (!name)
            return i;
        int32_t storedLength;
        const char* stored = GetEntryName(entry, &storedLength);
        // Equal lengths also keep name[k] below from running past the terminator.
        if (size_t(storedLength) != nameLength)
            continue;
        int32_t k = 0;
        while (k < storedLength && SourceLower(stored[k]) == SourceLower(name[k]))
            k++;
        if (k == storedLength)
            return i;
    }
    return -1;
}

void fioFILE_SOURCE::GetEntryParts(const ENTRY& entry, uint32_t* earlier, uint32_t* last,
                                   const unsigned char** payload) const
{
    int32_t nameLength;
    GetEntryName(entry, &nameLength);
    const unsigned char* p = m_block + entry.offset + 2 + nameLength;
    *earlier = 0;
    *last = entry.size;
    // Part sizes 100, 50 and 30 give last 30 and earlier 150, and the payload starts 2 + 12 bytes
    // further on. A version 1 entry keeps the defaults, its whole size as the last part.
    if (m_version == fioFILE_SOURCE_VERSION) {
        // Checked by Create: the sizes add up to entry.size.
        const uint32_t count = ReadLe16(p);
        *last = ReadLe32(p + 2 + 4 * (count - 1));
        *earlier = entry.size - *last;
        p += 2 + 4 * count;
    }
    *payload = p;
}

fioFILE* fioFILE_SOURCE::OpenEntry(int32_t index, uint32_t mode) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    ENTRY entry = GetEntry(index);
    uint32_t earlier, last;
    const unsigned char* payload;
    GetEntryParts(entry, &earlier, &last, &payload);
    const bool align = (mode & fioFLAG_ALIGNED) != 0;
    // Write and look-up bits are dropped and reading is forced; alignment travels separately in
    // align.
    uint32_t fileMode =
        (mode & ~(fioFLAG_WRITE | fioFLAG_APPEND | fioFLAG_ALIGNED | fioOPEN_NAME_IS_HASH | fioOPEN_NAME_IS_LOWER)) |
        fioFLAG_READ;
    // In a stored entry the earlier parts are skipped by moving the pointer. In a packed one they
    // share the zlib stream, so their size is passed on instead.
    if (entry.packed == 0) {
        fioFILE_MEM* file = new fioFILE_MEM;
        // Borrowed and read-only: the package's bytes are never written.
        if (!file->OpenBuffer(const_cast<unsigned char*>(payload + earlier), static_cast<int32_t>(last), fileMode)) {
            delete file;
            return nullptr;
        }
        return file;
    }
    fioFILE_ARCHIVE* file = new fioFILE_ARCHIVE;
    if (!file->OpenEntry(payload, static_cast<int32_t>(entry.packed), static_cast<int32_t>(earlier),
                         static_cast<int32_t>(last), fileMode, align)) {
        delete file;
        return nullptr;
    }
    return file;
}

// --- the archive file ---------------------------------------------------------------

fioFILE_ARCHIVE::~fioFILE_ARCHIVE() { Close(); }

bool fioFILE_ARCHIVE::OpenEntry(const void* packed, int32_t packedSize, int32_t earlier, int32_t last, uint32_t mode,
                                bool align)
{
    // Releases the stream and copy of a previous entry before m_copy is set again.
    Close();
    if (!packed || packedSize < 0)
        return false;
    const void* bytes = packed;
    if (align) {
        // The copy keeps the bytes' offset within 16 bytes, so that data
        // aligned in the package stays aligned in the copy.
        const uintptr_t offset = reinterpret_cast<uintptr_t>(packed) & (kAlign - 1);
        // An offset of 5 and 30 packed bytes give (30 + 5 + 15) rounded down to 48, enough for the
        // copy that ends at byte 35.
        const size_t size = (size_t(packedSize) + offset + kAlign - 1) & ~size_t(kAlign - 1);
        m_copy = dsMallocAligned(size, kAlign);
        if (!m_copy)
            return false;
        std::memcpy(static_cast<unsigned char*>(m_copy) + offset, packed, size_t(packedSize));
        bytes = static_cast<unsigned char*>(m_copy) + offset;
    }
    if (!Open(bytes, packedSize, last, mode, earlier)) {
        // Also frees the aligned copy made above.
        Close();
        return false;
    }
    return true;
}

bool fioFILE_ARCHIVE::Close()
{
    // The base closes first, while the copy it may be reading from still exists. Clearing m_copy
    // afterwards lets Close run again, as the destructor does, without a second free.
    const bool ok = fioFILE_INFLATE::Close();
    if (m_copy) {
        dsFreeAligned(m_copy);
        m_copy = nullptr;
    }
    return ok;
}
