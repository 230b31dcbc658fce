/*
 * Keeps compiled shader bytecode in two kinds of store, both searched by shader kind and define
 * mask. The local archive parses a whole file into a plain record, checks it against the current
 * sources and defines, and only then fills its sorted entries; adding marks it dirty and saving
 * rewrites the file. The prebuilt archive opens named members of a package, and its load must
 * build the macro-to-define map before preload keys or lookups can be translated. Both parse
 * through one bounds-checked reader, and both match stored define names to the pass's current
 * bits.
 */
#include "engine/video/vid_sdrc_archive.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/fio/fio_file_mem.h"
#include "engine/fio/fio_source.h"
#include "engine/fio/fio_system.h"
#include "engine/fio/fnm_name.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/video/vid_pass.h"

namespace vid_sdrc {
namespace {

// Reads little-endian numbers and strings, never past the end.
class SDRC_READER {
public:
    // Borrows the bytes, which must outlive the reader and the pointers that Bytes hands out.
    SDRC_READER(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    // Cannot wrap: m_at moves only after a check that the bytes are there.
    size_t Left() const { return m_size - m_at; }
    bool Int(int32_t& value)
    {
        uint32_t word;
        if (!Word(word))
            return false;
        value = int32_t(word);
        return true;
    }
    // Put together byte by byte, so neither the host's byte order nor alignment matters: 05 01 00
    // 00 reads as 261. On failure the position does not move.
    bool Word(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        const uint8_t* p = m_bytes + m_at;
        value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_at += 4;
        return true;
    }
    bool Byte(uint8_t& value)
    {
        if (Left() < 1)
            return false;
        value = m_bytes[m_at++];
        return true;
    }
    // A string's bytes (the stored length, zero bytes included).
    bool Bytes(const uint8_t*& data, int32_t& length)
    {
        // The length is used up even when this check fails, so callers give up at the first false.
        if (!Int(length) || length < 0 || size_t(length) > Left())
            return false;
        data = m_bytes + m_at;
        m_at += size_t(length);
        return true;
    }
    // A string, stopped at its first zero byte.
    bool Text(std::string& text)
    {
        const uint8_t* data;
        int32_t length;
        if (!Bytes(data, length))
            return false;
        const void* zero = std::memchr(data, 0, size_t(length));
        text.assign(reinterpret_cast<const char*>(data),
                    zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size_t(length));
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

void PutWord(dsVECTOR<uint8_t>& out, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    out.InsertRange(out.Count(), bytes, 4);
}

void PutText(dsVECTOR<uint8_t>& out, const void* text, size_t length)
{
    PutWord(out, uint32_t(length));
    out.InsertRange(out.Count(), static_cast<const uint8_t*>(text), int32_t(length));
}

// The pass define index of a name: the first entry with that name, or -1.
int32_t FindDefine(const vidPASS_DEFINES& defines, const std::string& name)
{
    // Unused slots have a null name and are passed over, since a string cannot be compared with
    // null.
    for (int32_t k = 0; k < vidPASS_MAX_DEFINES; ++k)
        if (defines.entries[k].name && name == defines.entries[k].name)
            return k;
    return -1;
}

// Entries by mask, then kind.
int CompareEntry(const uint32_t* mask, uint8_t kind, const LOCAL_ARCHIVE::ENTRY& entry)
{
    // The mask decides first here, while ComparePreload puts the kind first; each list must be
    // searched and filled with its own order.
    if (int c = CompareMasks(mask, entry.mask))
        return c;
    return kind < entry.kind ? -1 : (kind > entry.kind ? 1 : 0);
}

}   // namespace

int CompareMasks(const uint32_t* a, const uint32_t* b)
{
    // The highest word decides first: a mask with only bit 32 set ranks above one with all of bits
    // 0-31 set.
    for (int32_t w = SDR_MASK_WORDS - 1; w >= 0; --w)
        if (a[w] != b[w])
            return a[w] < b[w] ? -1 : 1;
    return 0;
}

// Parses in file order and stops at the first fault. Each entry's `code` points into `bytes`, so
// the buffer must stay alive as long as `file` is used. Counts are checked against the bytes left
// before their loops: with 100 bytes left, an include count above 12 is refused at once.
bool ReadLocalArchiveFile(const uint8_t* bytes, size_t size, LOCAL_ARCHIVE_FILE& file, std::string& error)
{
    file = LOCAL_ARCHIVE_FILE();
    // Null bytes count as an empty file and end in "no version".
    SDRC_READER in(bytes, bytes ? size : 0);
    int32_t version = 0, count = 0;
    if (!in.Int(version))
        return error = "no version", false;
    if (version != SDRC_LOCAL_VERSION)
        return error = "version " + std::to_string(version) + ", not " + std::to_string(SDRC_LOCAL_VERSION), false;
    // Each include takes at least 8 bytes, each entry at least 9.
    if (!in.Int(count) || count < 0 || size_t(count) > in.Left() / 8)
        return error = "include count past the end", false;
    for (int32_t i = 0; i < count; ++i) {
        LOCAL_ARCHIVE_FILE::INCLUDE include;
        if (!in.Text(include.name) || !in.Word(include.stamp))
            return error = "include " + std::to_string(i) + " past the end", false;
        file.includes.push_back(std::move(include));
    }
    if (!in.Int(count))
        return error = "define slot count past the end", false;
    // Exactly 192 names are needed, because the bit bytes below and the map in Load index the list
    // without another size check.
    if (count != SDRC_DEFINE_SLOTS)
        return error = "define slot count " + std::to_string(count) + ", not 192", false;
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (!in.Text(name))
            return error = "define name " + std::to_string(i) + " past the end", false;
        file.defines.push_back(std::move(name));
    }
    if (!in.Int(count) || count < 0 || size_t(count) > in.Left() / 9)
        return error = "entry count past the end", false;
    for (int32_t i = 0; i < count; ++i) {
        LOCAL_ARCHIVE_FILE::ENTRY entry{};
        const uint8_t* bits = nullptr;
        int32_t bitCount = 0;
        const std::string where = "entry " + std::to_string(i);
        if (!in.Byte(entry.kind) || !in.Bytes(bits, bitCount))
            return error = where + " past the end", false;
        if (entry.kind > 1)
            return error = where + ": kind " + std::to_string(entry.kind), false;
        if (bitCount > SDRC_DEFINE_SLOTS)
            return error = where + ": " + std::to_string(bitCount) + " bits", false;
        for (int32_t b = 0; b < bitCount; ++b) {
            // Bit byte 1 stands for define 0 and 192 for define 191. The range is tested before
            // the name is looked up, which keeps the index inside the list.
            if (bits[b] == 0 || bits[b] > SDRC_DEFINE_SLOTS || file.defines[bits[b] - 1u].empty())
                return error = where + ": bit byte " + std::to_string(bits[b]) + " names no define", false;
            entry.bits.push_back(bits[b]);
        }
        if (!in.Bytes(entry.code, entry.size))
            return error = where + ": bytecode past the end", false;
        if (entry.size > SDRC_MAX_ENTRY_BYTES)
            return error = where + ": " + std::to_string(entry.size) + " bytes, over 1048576", false;
        file.entries.push_back(std::move(entry));
    }
    return true;
}

LOCAL_ARCHIVE::~LOCAL_ARCHIVE() { Clear(); }

// The entries hold plain pointers, so their blocks must be freed before the list is emptied. The
// dirty flag is left as it is.
void LOCAL_ARCHIVE::Clear()
{
    for (ENTRY& entry : m_entries)
        dsFree(entry.bytecode);
    m_entries.Clear();
}

// The result of Load is not passed on: an archive that fails to load simply starts empty and fills
// through Add. Entries not saved before are dropped.
void LOCAL_ARCHIVE::Open(const char* path)
{
    m_path = path ? path : "";
    m_dirty = false;
    Load();
}

// Every check comes before the first entry or include is added, so a failure leaves both lists
// empty rather than half filled.
bool LOCAL_ARCHIVE::Load()
{
    Clear();
    ClearIncludes();
    fioFILE_MEM memory;
    if (!m_defines || m_path.Length() == 0 || !memory.LoadFile(m_path.CStr()))
        return false;
    LOCAL_ARCHIVE_FILE file;
    std::string error;
    if (!ReadLocalArchiveFile(memory.GetBuffer(), size_t(memory.GetSize()), file, error))
        return false;
    // A source changed since an entry was compiled: every entry may be stale.
    for (const LOCAL_ARCHIVE_FILE::INCLUDE& include : file.includes)
        if (!m_owner || m_owner->GetSourceStamp(include.name.c_str()) != include.stamp)
            return false;
    // Maps a stored define index to the pass's current bit, -1 for an empty slot. If the name
    // stored at index 3 is now define 7, bit byte 4 goes through map[3] and sets 0x80 in word 0.
    int32_t map[SDRC_DEFINE_SLOTS];
    for (int32_t i = 0; i < SDRC_DEFINE_SLOTS; ++i) {
        map[i] = file.defines[i].empty() ? -1 : FindDefine(*m_defines, file.defines[i]);
        // One unknown name refuses the whole file, even when no entry uses it.
        if (!file.defines[i].empty() && map[i] < 0)
            return false;
    }
    for (const LOCAL_ARCHIVE_FILE::INCLUDE& include : file.includes)
        AddIncludeStamp(include.name.c_str(), include.stamp);
    for (const LOCAL_ARCHIVE_FILE::ENTRY& stored : file.entries) {
        uint32_t mask[SDR_MASK_WORDS] = {};
        for (uint8_t b : stored.bits) {
            // Never -1 here: the reader refused bit bytes of empty names, and the loop above
            // refused names the pass lacks.
            const int32_t bit = map[b - 1];
            mask[bit / 32] |= 1u << (bit % 32);
        }
        // Add copies the code, which still points into `memory`.
        Add(mask, stored.kind, stored.code, uint32_t(stored.size));
    }
    // AddIncludeStamp and Add set the flag, but what was just loaded needs no saving.
    m_dirty = false;
    return true;
}

// Walks the list from the front, so of several entries with the same mask and kind the one placed
// first is served.
bool LOCAL_ARCHIVE::Find(const uint32_t* mask, int32_t kind, dsVECTOR<uint8_t>& bytecode) const
{
    for (const ENTRY& entry : m_entries) {
        if (entry.kind != kind || CompareMasks(entry.mask, mask) != 0)
            continue;
        bytecode.Resize(int32_t(entry.size));
        if (entry.size)
            std::memcpy(bytecode.begin(), entry.bytecode, entry.size);
        return true;
    }
    return false;
}

// `mask` must have six words. An entry with the same mask and kind is not replaced; both stay in
// the list and both are saved.
void LOCAL_ARCHIVE::Add(const uint32_t* mask, int32_t kind, const void* bytecode, uint32_t size)
{
    ENTRY entry{};
    std::memcpy(entry.mask, mask, sizeof entry.mask);
    entry.kind = uint8_t(kind);
    entry.size = size;
    // Asks for at least one byte, so that an entry of size 0 also has a block for Clear to free.
    entry.bytecode = static_cast<uint8_t*>(dsRealloc(nullptr, size ? size : 1));
    if (size)
        std::memcpy(entry.bytecode, bytecode, size);
    int32_t at = 0;
    // Stops at the first entry that is not smaller, which puts the new one ahead of its equals.
    while (at < m_entries.Count() && CompareEntry(entry.mask, entry.kind, m_entries[at]) > 0)
        ++at;
    m_entries.Insert(at, entry);
    m_dirty = true;
}

// Keeping the first stamp matters because older entries were compiled from that state of the
// source. If 10 is recorded and the file later has stamp 11, the list still says 10, and the next
// load sees the difference and drops the entries.
void LOCAL_ARCHIVE::AddIncludeStamp(const char* name, uint32_t stamp)
{
    int32_t at = 0;
    while (at < m_includes.Count() && std::strcmp(m_includes[at].name.CStr(), name) < 0)
        ++at;
    if (at < m_includes.Count() && std::strcmp(m_includes[at].name.CStr(), name) == 0)
        return;
    m_includes.Insert(at, INCLUDE_STAMP{dsSTRING(name), stamp});
    m_dirty = true;
}

// Builds the whole file in memory before touching the disk. A clean archive answers true at once,
// even without a path or define table.
bool LOCAL_ARCHIVE::Save()
{
    if (!m_dirty)
        return true;
    if (!m_defines || m_path.Length() == 0)
        return false;
    dsVECTOR<uint8_t> out;
    PutWord(out, uint32_t(SDRC_LOCAL_VERSION));
    PutWord(out, uint32_t(m_includes.Count()));
    for (const INCLUDE_STAMP& include : m_includes) {
        PutText(out, include.name.CStr(), size_t(include.name.Length()));
        PutWord(out, include.stamp);
    }
    PutWord(out, uint32_t(SDRC_DEFINE_SLOTS));
    // Slots without a define are written as empty names, so a name's position remains its define
    // index.
    for (int32_t i = 0; i < SDRC_DEFINE_SLOTS; ++i) {
        const char* name = m_defines->entries[i].name ? m_defines->entries[i].name : "";
        PutText(out, name, std::strlen(name));
    }
    PutWord(out, uint32_t(m_entries.Count()));
    for (const ENTRY& entry : m_entries) {
        out.Push(entry.kind);
        uint8_t bits[SDRC_DEFINE_SLOTS];
        size_t bitCount = 0;
        // Defines 0 and 33 are written as bytes 1 and 34. A mask should set only bits whose define
        // has a name: the reader refuses the entire file for a bit byte that names none.
        for (int32_t j = 0; j < SDRC_DEFINE_SLOTS; ++j)
            if (entry.mask[j / 32] & (1u << (j % 32)))
                bits[bitCount++] = uint8_t(j + 1);
        PutText(out, bits, bitCount);
        PutText(out, entry.bytecode, entry.size);
    }

    char folder[fioMAX_PATH];
    if (fioGetDirPart(m_path.CStr(), folder) && folder[0])
        osCreateDirectoryPath(folder);
    fioFILE_MEM memory;
    if (!memory.OpenBuffer(out.begin(), out.Count(), fioFLAG_READ) || !memory.SaveFile(m_path.CStr()))
        return false;
    // Cleared only after the write succeeded, so a failed save can be tried again.
    m_dirty = false;
    return true;
}

namespace {

// Preload records by kind, then mask.
int ComparePreload(uint8_t kind, const uint32_t* mask, const PREBUILD_ARCHIVE::PRELOAD& record)
{
    // The binary search in FindBinaryIndex and the insertion in ReadPreload both rely on this
    // order.
    if (kind != record.kind)
        return kind < record.kind ? -1 : 1;
    return CompareMasks(mask, record.mask);
}

}   // namespace

bool PREBUILD_ARCHIVE::ReadMember(const char* member, std::vector<uint8_t>& bytes) const
{
    // Lower-cased as the package's names are hashed; only the registered
    // sources are searched (never a disk path made of a key's bytes).
    std::string name(member);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // The file is closed below whether or not it could be read, and `bytes` is replaced only on
    // success.
    fioFILE* file =
        fioSYSTEM::Get().Open(m_basePath.CStr(), name.c_str(), nullptr, fioFLAG_READ | fioOPEN_NAME_IS_LOWER);
    if (!file)
        return false;
    fioFILE_MEM memory;
    const bool ok = memory.LoadFrom(file);
    fioCloseFile(file);
    if (!ok)
        return false;
    bytes.assign(memory.GetBuffer(), memory.GetBuffer() + memory.GetSize());
    return true;
}

// The macro map and the unmapped mask keep their old words; with m_loaded false no lookup gets as
// far as using them, and Load fills them again.
void PREBUILD_ARCHIVE::Reset()
{
    m_loaded = false;
    m_basePath = "";
    m_preload.Clear();
    m_macroCount = 0;
}

// The macro list must be read before the preload table, whose keys are numbers into it. m_loaded
// is set last, so lookups fail after a load that stopped halfway.
bool PREBUILD_ARCHIVE::Load(const char* basePath)
{
    Reset();
    m_basePath = basePath ? basePath : "";
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    // "src" is read and not checked.
    if (!m_defines || !ReadMember("src", bytes))
        return false;
    SDRC_READER src(bytes.data(), bytes.size());
    if (!src.Int(count) || count < 0 || size_t(count) > src.Left() / 8)
        return false;
    // The names and stamps are dropped; the walk only makes sure that the list is complete.
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t stamp;
        if (!src.Text(name) || !src.Word(stamp))
            return false;
    }
    // Only has to exist: its bytes are not looked at and the next read replaces them.
    if (!ReadMember("binarydictionarysize", bytes))
        return false;

    if (!ReadMember("macro", bytes))
        return false;
    SDRC_READER macros(bytes.data(), bytes.size());
    if (!macros.Int(count) || count < 0 || count > MAX_MACROS || size_t(count) > macros.Left() / 4)
        return false;
    // Every bit starts as unmapped and each macro the pass knows clears its own. Macros for
    // defines 0 and 2 alone leave word 0 at 0xFFFFFFFA.
    for (uint32_t& word : m_unmapped)
        word = ~0u;
    for (int32_t j = 0; j < count; ++j) {
        std::string name;
        if (!macros.Text(name))
            return false;
        // A macro the pass lacks is no error here. It keeps its place in the map, because keys
        // count macros by their position in the list.
        m_macroMap[j] = NO_DEFINE;
        if (name.empty())
            continue;
        const int32_t k = FindDefine(*m_defines, name);
        if (k >= 0) {
            m_macroMap[j] = uint8_t(k);
            m_unmapped[k / 32] &= ~(1u << (k % 32));
        }
    }
    // Must be set before ReadPreload, which checks key bytes against it.
    m_macroCount = count;

    bool dropped = false;
    // A missing table is accepted and leaves the lookups to the probe members; a damaged one fails
    // the load.
    if (ReadMember("filenamespreload", bytes) && !ReadPreload(bytes, dropped)) {
        m_preload.Clear();
        m_macroCount = 0;
        return false;
    }
    // Records read before the unknown macro go too, so the archive does not answer from part of a
    // table.
    if (dropped)
        m_preload.Clear();
    m_loaded = true;
    return true;
}

// Has three outcomes: false for a damaged table, true with `dropped` set when reading stopped at a
// macro the pass lacks, and true alone when every record was stored.
bool PREBUILD_ARCHIVE::ReadPreload(const std::vector<uint8_t>& bytes, bool& dropped)
{
    SDRC_READER in(bytes.data(), bytes.size());
    int32_t count = 0;
    if (!in.Int(count) || count < 0 || size_t(count) > in.Left() / 8)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* key = nullptr;
        int32_t length = 0;
        PRELOAD record{};
        if (!in.Bytes(key, length) || !in.Int(record.index) || length < 1 || key[0] < 1 || key[0] > 2)
            return false;
        // Key bytes 2, 1, 3 mean kind 1 with macros 0 and 2. If those map to defines 5 and 40, the
        // mask gets 0x20 in word 0 and 0x100 in word 1.
        record.kind = uint8_t(key[0] - 1);
        for (int32_t b = 1; b < length; ++b) {
            if (key[b] < 1 || key[b] > m_macroCount)
                return false;
            const uint8_t bit = m_macroMap[key[b] - 1];
            if (bit == NO_DEFINE) {
                dropped = true;   // the table cannot be trusted for this pass
                return true;
            }
            record.mask[bit / 32] |= 1u << (bit % 32);
        }
        // Kept sorted while inserting, as the binary search needs it.
        int32_t at = 0;
        while (at < m_preload.Count() && ComparePreload(record.kind, record.mask, m_preload[at]) > 0)
            ++at;
        m_preload.Insert(at, record);
    }
    return true;
}

// Searches the preload table when it has records and otherwise opens a member named by the key. A
// variant absent from a filled table is not probed for.
bool PREBUILD_ARCHIVE::FindBinaryIndex(const uint32_t* mask, int32_t kind, int32_t& index) const
{
    if (!m_loaded || kind < 0 || kind > 1)
        return false;
    // This has to come before the search by key: the key would simply leave such a define out and
    // could find the bytecode of a variant without it.
    for (int32_t w = 0; w < SDR_MASK_WORDS; ++w)
        if (mask[w] & m_unmapped[w])
            return false;   // a define the archive cannot express
    if (!m_preload.IsEmpty()) {
        // Narrows down to the first record not below the wanted one. That may be the end of the
        // list or a larger record, hence the test for equality after the loop.
        int32_t low = 0, high = m_preload.Count();
        while (low < high) {
            const int32_t middle = low + (high - low) / 2;
            if (ComparePreload(uint8_t(kind), mask, m_preload[middle]) > 0)
                low = middle + 1;
            else
                high = middle;
        }
        if (low >= m_preload.Count() || ComparePreload(uint8_t(kind), mask, m_preload[low]) != 0)
            return false;
        index = m_preload[low].index;
        return true;
    }
    // The probe member named by the key.
    char key[MAX_MACROS + 2];
    // The buffer holds the kind byte, up to 255 macro bytes and the closing zero.
    int32_t length = 0;
    key[length++] = char(kind + 1);
    for (int32_t j = 0; j < m_macroCount; ++j) {
        const uint8_t bit = m_macroMap[j];
        // Kind 1 with macros 0 and 2 set gives bytes 2, 1, 3. As j + 1 runs from 1 to 255, no byte
        // is zero and the key stays one C string.
        if (bit != NO_DEFINE && (mask[bit / 32] & (1u << (bit % 32))))
            key[length++] = char(j + 1);
    }
    key[length] = 0;
    std::vector<uint8_t> bytes;
    // No member of that name means the archive lacks the variant.
    if (!ReadMember(key, bytes))
        return false;
    SDRC_READER in(bytes.data(), bytes.size());
    return in.Int(index);
}

// Finds the index first, then reads the member named after it: index 42 opens
// "shaderbinary000042". A negative stored index counts as not found.
int32_t PREBUILD_ARCHIVE::GetBinary(int32_t kind, const uint32_t* mask, dsVECTOR<uint8_t>& bytecode) const
{
    int32_t index = -1;
    if (!FindBinaryIndex(mask, kind, index) || index < 0)
        return -1;
    char member[32];
    std::snprintf(member, sizeof member, "shaderbinary%06d", index);
    std::vector<uint8_t> bytes;
    // The size must fit the 32-bit count that Resize takes.
    if (!ReadMember(member, bytes) || bytes.size() > size_t(INT32_MAX))
        return -1;
    bytecode.Resize(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(bytecode.begin(), bytes.data(), bytes.size());
    return index;
}

}   // namespace vid_sdrc
