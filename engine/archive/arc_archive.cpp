/*
 * Opens zlib-packed archives, finds their entries by bucket and name, and hands out streams that
 * inflate an entry on first use. The manager parses an archive once and shares it by reference
 * count: callers, the mounted list, child archives and streams not yet loaded each hold a
 * reference. An entry may defer to the parent archive, so opening one can walk up the parent
 * chain. Sizes read from a file are checked against its length and the inflation limit before they
 * are used. Loading borrows buffers from the manager's small pool, and the packed one goes back
 * afterwards.
 */
#include "engine/archive/arc_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/ds/ds_string.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/os/os_heap.h"

namespace {

arcMANAGER* gArcManager = nullptr;

// The largest inflation zlib can reach is about 1032 to 1; a size beyond it
// cannot be real and is refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kMaxUnpacked = 0x40000000;   // 1 GB
// Bytes of the smallest directory entry: an empty name and five words.
constexpr uint32_t kMinEntryBytes = 24;
// A pooled buffer with this many spare bytes or more is passed over by TakeBuffer.
constexpr uint64_t kPoolSlack = 1000000000;

std::string Lower(const char* text)
{
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return s;
}

// The 64-bit product cannot overflow for 32-bit sizes. With 10 packed bytes the limit is 10 * 1032
// + 64 = 10384 unpacked bytes.
bool Plausible(uint64_t unpacked, uint64_t packed)
{
    return unpacked <= kMaxUnpacked && unpacked <= packed * kMaxInflateRatio + 64;
}

// One-shot inflation that must give exactly `size` bytes.
bool InflateExact(unsigned char* out, uint32_t size, const unsigned char* in, uint32_t packed)
{
    // uncompress takes the room in `length` and leaves the bytes produced there. A short result
    // still returns Z_OK, so the length must be compared too. The dummy gives zlib a valid output
    // pointer when nothing is expected.
    uLongf length = size;
    unsigned char dummy = 0;
    int rc = uncompress(size ? out : &dummy, &length, in, packed);
    return rc == Z_OK && length == size;
}

// Capacity only grows, so a reused buffer keeps its memory when a smaller size is asked for.
void GrowTo(arcBUFFER& b, uint32_t size)
{
    if (b.capacity < size) {
        void* p = dsRealloc(b.data, size);
        b.data = static_cast<unsigned char*>(p);
        b.capacity = size;
    }
    b.size = size;
}

// Reads the framed block at the file's position (unpacked size, packed
// size, zlib data) and inflates it into out.
bool ReadBlock(fioFILE* file, std::vector<unsigned char>& out)
{
    uint32_t sizes[2];
    if (file->Read(sizes, 8, 4) != 8 || file->HasError())
        return false;
    // The packed size is held against what remains of the file before it sizes an allocation, so a
    // bad header cannot ask for more than the file has.
    int64_t left = int64_t(file->GetSize()) - file->GetPosition();
    if (sizes[1] > left || !Plausible(sizes[0], sizes[1]))
        return false;
    std::vector<unsigned char> packed(sizes[1]);
    if (sizes[1] && (file->Read(packed.data(), int32_t(sizes[1])) != int32_t(sizes[1]) || file->HasError()))
        return false;
    out.resize(sizes[0]);
    return InflateExact(out.data(), sizes[0], packed.data(), sizes[1]);
}

// A cursor over an inflated block; every read is checked against its end.
struct BLOCK_READER {
    // `at` moves only after a check, so it never passes the end and the unsigned subtraction
    // cannot wrap. With 10 bytes and `at` 8, U32 sees 2 left and fails.
    const std::vector<unsigned char>& bytes;
    size_t at = 0;
    bool U32(uint32_t& v)
    {
        if (bytes.size() - at < 4)
            return false;
        std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return true;
    }
    bool String(std::string& s)
    {
        uint32_t n;
        if (!U32(n) || bytes.size() - at < n)
            return false;
        const char* p = reinterpret_cast<const char*>(bytes.data() + at);
        // The text stops at the first zero byte, but the cursor skips all n bytes so that the next
        // field is still read from its own place.
        s.assign(p, strnlen(p, n));
        at += n;
        return true;
    }
    size_t Left() const { return bytes.size() - at; }
};

// Keeps a parent name from leading out of the search folders: separators, a drive colon and any
// ".." are refused, even inside a name such as "a..b".
bool IsBareName(const std::string& name)
{
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find(':') == std::string::npos && name != "." && name.find("..") == std::string::npos;
}

}   // namespace

// --- entry streams -------------------------------------------------------------

arcENTRY_STREAM::arcENTRY_STREAM(arcARCHIVE* archive, uint32_t offset, uint32_t unpackedSize, uint32_t packedSize)
    : m_archive(archive), m_offset(offset), m_unpackedSize(unpackedSize), m_packedSize(packedSize)
{
    // The stream's reference keeps the archive and its file alive until Load has read the data.
    // Nothing is read here, yet the size is already known.
    ++m_archive->m_refs;
    m_flags = fioFLAG_READ | fioFLAG_PATCH_CHUNKS;
    m_size = int32_t(unpackedSize);
    m_position = 0;
}

arcENTRY_STREAM::~arcENTRY_STREAM()
{
    // The buffer belongs to this stream, not to the memory file below.
    OpenBuffer(nullptr, 0, fioFLAG_READ);
    arcFreeBuffer(m_buffer);
    if (m_archive && gArcManager)
        gArcManager->Release(m_archive);
}

// Reads and inflates the entry once. Afterwards m_archive is null, so later calls just repeat the
// first result. Seeking, reading and CanAccess all come through here first.
bool arcENTRY_STREAM::Load()
{
    if (!m_archive)
        return !m_failed;
    arcMANAGER* manager = gArcManager;
    arcBUFFER scratch;
    bool ok = false;
    fioFILE* file = m_archive->m_file;
    if (manager) {
        manager->TakeBuffer(m_buffer, m_unpackedSize);
        manager->TakeBuffer(scratch, m_packedSize);
    } else {
        GrowTo(m_buffer, m_unpackedSize);
        GrowTo(scratch, m_packedSize);
    }
    if (file && Plausible(m_unpackedSize, m_packedSize)) {
        // Streams of one archive share its file, so the position left by another read cannot be
        // relied on.
        if (m_offset != arcIN_PARENT)
            file->Seek(int32_t(m_offset), 1);
        if (m_packedSize == 0 || file->Read(scratch.data, int32_t(m_packedSize)) == int32_t(m_packedSize))
            ok = !file->HasError() && InflateExact(m_buffer.data, m_unpackedSize, scratch.data, m_packedSize);
    }
    if (manager)
        manager->ReturnBuffer(scratch);
    else
        arcFreeBuffer(scratch);
    // The pointer is cleared so that the destructor does not release the archive a second time.
    // The release itself waits until the file is no longer needed, since it may delete the
    // archive.
    arcARCHIVE* archive = m_archive;
    m_archive = nullptr;
    // The position from before the load is put back after OpenBuffer.
    int32_t position = m_position;
    if (ok) {
        OpenBuffer(m_buffer.data, int32_t(m_unpackedSize), fioFLAG_READ | fioFLAG_PATCH_CHUNKS);
        m_position = position;
    } else {
        // The failure is remembered: the size drops to 0, and later reads return 0 bytes without
        // another attempt.
        m_failed = true;
        m_size = 0;
        m_flags |= fioFLAG_READ_ERROR;
    }
    if (manager)
        manager->Release(archive);
    return ok;
}

void arcENTRY_STREAM::SeekRaw(int32_t position)
{
    Load();
    if (!m_failed)
        fioFILE_MEM::SeekRaw(position);
}

int32_t arcENTRY_STREAM::ReadRaw(void* destination, int32_t bytes)
{
    if (!Load())
        return 0;
    return fioFILE_MEM::ReadRaw(destination, bytes);
}

// The sum is made in 64 bits so that a large `bytes` cannot overflow it.
bool arcENTRY_STREAM::CanAccess(int32_t bytes) { return Load() && int64_t(m_position) + bytes <= m_size; }

void arcCloseStream(arcENTRY_STREAM* stream) { delete stream; }

void arcFreeBuffer(arcBUFFER& buffer)
{
    dsFree(buffer.data);
    buffer = arcBUFFER{};
}

// --- archives ------------------------------------------------------------------

arcARCHIVE::~arcARCHIVE() { delete m_file; }

// Binary search through the bucket's entry indices, which Parse keeps sorted with this same
// case-insensitive comparison; changing one without the other breaks lookups. Only the low byte
// picks the bucket: 0x1A05 looks in bucket 5. Returns an index into m_entries, or -1.
int32_t arcARCHIVE::FindEntry(uint32_t bucket, const char* name) const
{
    uint32_t b = bucket & 0xFF;
    if (!name || b >= m_buckets.size())
        return -1;
    const std::vector<int32_t>& list = m_buckets[b];
    size_t lo = 0, hi = list.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = dsStrCompareNoCase(m_entries[size_t(list[mid])].name.c_str(), name);
        if (c == 0)
            return list[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// The caller owns the stream and ends it with arcCloseStream. A deferred entry is opened by the
// parent, so the stream holds the archive that has the data, not this one. A parentIndex of -1
// gives null there.
arcENTRY_STREAM* arcARCHIVE::OpenEntry(int32_t index)
{
    if (index < 0 || size_t(index) >= m_entries.size())
        return nullptr;
    const arcENTRY& e = m_entries[size_t(index)];
    if (e.offset == arcIN_PARENT)
        return m_parent ? m_parent->OpenEntry(e.parentIndex) : nullptr;
    return new arcENTRY_STREAM(this, e.offset, e.unpackedSize, e.packedSize);
}

// Follows deferred entries up to the archive that holds the data. The file stays the archive's
// own, so the caller must not delete it.
fioFILE* arcARCHIVE::FileOfEntry(int32_t index)
{
    arcARCHIVE* a = this;
    // A chain is at most arcMAX_PARENT_DEPTH deep, so this ends.
    while (a && index >= 0 && size_t(index) < a->m_entries.size()) {
        const arcENTRY& e = a->m_entries[size_t(index)];
        if (e.offset != arcIN_PARENT)
            return a->m_file;
        index = e.parentIndex;
        a = a->m_parent;
    }
    return nullptr;
}

// --- the manager -----------------------------------------------------------------

arcMANAGER* arcGetManager() { return gArcManager; }

void arcCreateManager()
{
    if (!gArcManager)
        gArcManager = new arcMANAGER();
}

void arcDestroyManager()
{
    delete gArcManager;
    gArcManager = nullptr;
}

arcMANAGER::~arcMANAGER()
{
    // Streams still open forget their archive; every archive goes, mounted
    // or not, with its file.
    std::vector<arcARCHIVE*> open;
    // Reference counts are ignored here. Parents are in m_open as well, so deleting each listed
    // archive once covers whole chains.
    open.swap(m_open);
    m_mounted.clear();
    for (arcARCHIVE* a : open)
        delete a;
    for (arcBUFFER& b : m_pool)
        arcFreeBuffer(b);
}

void arcMANAGER::AddSearchPath(const char* folder)
{
    if (!folder || !*folder)
        return;
    // Lower case and a closing separator make equal folders compare equal: "Data" becomes "data\".
    // OpenAt searches from the last folder back, so one added later wins.
    std::string path = Lower(folder);
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    if (std::find(m_paths.begin(), m_paths.end(), path) == m_paths.end())
        m_paths.push_back(path);
}

arcARCHIVE* arcMANAGER::FindOpen(const std::string& name) const
{
    for (arcARCHIVE* a : m_open)
        if (a->m_name == name)
            return a;
    return nullptr;
}

arcARCHIVE* arcMANAGER::Open(const char* name)
{
    if (!name || !*name)
        return nullptr;
    std::vector<std::string> chain;
    return OpenAt(Lower(name), 0, chain);
}

// Returns the archive with one reference for the caller, whether it was already open or is parsed
// now. `chain` holds the names being parsed: they are not in m_open yet, so a loop such as a, b, a
// shows only there.
arcARCHIVE* arcMANAGER::OpenAt(const std::string& name, int32_t depth, std::vector<std::string>& chain)
{
    if (arcARCHIVE* a = FindOpen(name)) {
        ++a->m_refs;
        return a;
    }
    if (std::find(chain.begin(), chain.end(), name) != chain.end())
        return nullptr;   // a parent chain that loops
    fioFILE_DISK* file = new fioFILE_DISK();
    // A parent is a bare name and found only under the search folders.
    bool opened = depth == 0 && file->Open(name.c_str(), fioFLAG_READ, 0);
    for (size_t i = m_paths.size(); !opened && i-- > 0;)
        opened = file->Open((m_paths[i] + name).c_str(), fioFLAG_READ, 0);
    if (!opened) {
        delete file;
        return nullptr;
    }
    chain.push_back(name);
    arcARCHIVE* a = Parse(file, name, depth, chain);
    chain.pop_back();
    // A failed Parse leaves the file with this function; a successful one gives it to the archive.
    if (!a)
        delete file;
    return a;
}

// The file starts with a version block, a parent name block and a plain 4-byte directory offset;
// the directory block lies at that offset. Each ReadBlock replaces `block`, so a value must be
// taken out before the next read.
arcARCHIVE* arcMANAGER::Parse(fioFILE_DISK* file, const std::string& name, int32_t depth,
                              std::vector<std::string>& chain)
{
    std::vector<unsigned char> block;
    uint32_t version = 0;
    if (!ReadBlock(file, block) || block.size() < 4)
        return nullptr;
    std::memcpy(&version, block.data(), 4);
    if (version != arcVERSION)
        return nullptr;
    std::string parentName;
    if (!ReadBlock(file, block) || !BLOCK_READER{block}.String(parentName))
        return nullptr;
    uint32_t directory = 0;
    if (file->Read(&directory, 4, 4) != 4 || file->HasError() || directory > uint32_t(file->GetSize()))
        return nullptr;
    file->Seek(int32_t(directory), 1);
    if (file->HasError() || !ReadBlock(file, block))
        return nullptr;

    // The parent is opened before the entries are read, because deferred ones are looked up in it.
    // The returns above this point therefore have no reference to give back.
    arcARCHIVE* parent = nullptr;
    if (!parentName.empty()) {
        std::string lowered = Lower(parentName.c_str());
        if (depth >= arcMAX_PARENT_DEPTH || !IsBareName(lowered))
            return nullptr;
        parent = OpenAt(lowered, depth + 1, chain);
        if (!parent)
            return nullptr;
    }

    arcARCHIVE* a = new arcARCHIVE();
    a->m_name = name;
    a->m_parent = parent;
    a->m_file = file;
    a->m_refs = 1;
    BLOCK_READER r{block};
    uint32_t count = 0;
    // Bounds the count before the resize: with 100 bytes left, at most 100 / 24 = 4 entries are
    // accepted.
    bool ok = r.U32(count) && count <= r.Left() / kMinEntryBytes;
    if (ok) {
        a->m_entries.resize(count);
        a->m_buckets.reserve(32);
    }
    uint32_t fileSize = uint32_t(file->GetSize());
    for (uint32_t i = 0; ok && i < count; ++i) {
        arcENTRY& e = a->m_entries[i];
        uint32_t parentIndex = 0;
        ok = r.String(e.name) && r.U32(e.bucket) && r.U32(e.offset) && r.U32(parentIndex) && r.U32(e.unpackedSize) &&
             r.U32(e.packedSize);
        if (!ok)
            break;
        e.parentIndex = int32_t(parentIndex);
        if (e.offset == arcIN_PARENT) {
            // The index stored in the file is replaced by a lookup by name in the parent as it is
            // now. A missing entry gets -1 and does not fail the archive.
            e.parentIndex = parent ? parent->FindEntry(e.bucket, e.name.c_str()) : -1;
        } else if (e.offset > fileSize || e.packedSize > fileSize - e.offset ||
                   !Plausible(e.unpackedSize, e.packedSize)) {
            ok = false;
            break;
        }
        uint32_t b = e.bucket & 0xFF;
        if (a->m_buckets.size() <= b)
            a->m_buckets.resize(b + 1);
        std::vector<int32_t>& list = a->m_buckets[b];
        // Inserting at the lower bound keeps the bucket sorted for FindEntry.
        auto at = std::lower_bound(list.begin(), list.end(), e.name, [&](int32_t idx, const std::string& n) {
            return dsStrCompareNoCase(a->m_entries[size_t(idx)].name.c_str(), n.c_str()) < 0;
        });
        // A second entry of one name is left out: lookups find the first.
        if (at == list.end() || dsStrCompareNoCase(a->m_entries[size_t(*at)].name.c_str(), e.name.c_str()) != 0)
            list.insert(at, int32_t(i));
    }
    if (!ok) {
        // Detached because the archive's destructor would delete the file, and OpenAt deletes it
        // after a null result.
        a->m_file = nullptr;   // the caller closes it
        a->m_parent = nullptr;
        delete a;
        if (parent)
            Release(parent);
        return nullptr;
    }
    // Only a fully parsed archive is listed, so FindOpen never returns a partial one.
    m_open.push_back(a);
    return a;
}

bool arcMANAGER::Mount(const char* name)
{
    arcARCHIVE* a = Open(name);
    if (!a)
        return false;
    if (std::find(m_mounted.begin(), m_mounted.end(), a) != m_mounted.end()) {
        // Undoes the reference Open just added. The count cannot reach 0 here, so the plain
        // decrement is enough.
        --a->m_refs;   // already mounted: the mounted list holds one reference
        return true;
    }
    m_mounted.push_back(a);
    return true;
}

// Drops one reference. At 0 the archive goes, and the loop then drops the reference it held on its
// parent: a child and parent with one reference each both go in one call.
void arcMANAGER::Release(arcARCHIVE* archive)
{
    // Parents are released in a loop, at most arcMAX_PARENT_DEPTH of them.
    while (archive) {
        if (--archive->m_refs > 0)
            return;
        arcARCHIVE* parent = archive->m_parent;
        m_mounted.erase(std::remove(m_mounted.begin(), m_mounted.end(), archive), m_mounted.end());
        m_open.erase(std::remove(m_open.begin(), m_open.end(), archive), m_open.end());
        delete archive;
        archive = parent;
    }
}

// Takes the smallest pooled buffer that fits and leaves the caller's old one in its slot. For 100
// bytes and pool capacities 50, 400, 150 and 0, the 150 is taken. Without a fit, GrowTo enlarges
// the caller's own buffer.
void arcMANAGER::TakeBuffer(arcBUFFER& buffer, uint32_t size)
{
    if (size == 0) {
        buffer.size = 0;
        return;
    }
    if (buffer.capacity < size) {
        int best = -1;
        for (int i = 0; i < 4; ++i) {
            const arcBUFFER& p = m_pool[i];
            if (p.capacity >= size && uint64_t(p.capacity) - size < kPoolSlack &&
                (best < 0 || p.capacity < m_pool[best].capacity))
                best = i;
        }
        if (best >= 0)
            std::swap(buffer, m_pool[best]);
    }
    GrowTo(buffer, size);
}

// Keeps the larger buffers: the returned one displaces the smallest slot only if it has more
// capacity, and the loser is freed. With capacities 10, 40, 20 and 30, returning 25 frees the 10.
void arcMANAGER::ReturnBuffer(arcBUFFER& buffer)
{
    int smallest = 0;
    for (int i = 1; i < 4; ++i)
        if (m_pool[i].capacity < m_pool[smallest].capacity)
            smallest = i;
    if (buffer.capacity > m_pool[smallest].capacity)
        std::swap(m_pool[smallest], buffer);
    m_pool[smallest].size = 0;
    arcFreeBuffer(buffer);
}
