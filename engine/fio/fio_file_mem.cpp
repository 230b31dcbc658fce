/*
 * Keeps a file's content in one memory block, which reads copy out of and writes copy into at
 * m_position. Growth goes through Grow, so writes, loads and reservations share one size limit and
 * one error flag. ReadRaw and WriteRaw leave m_position and m_size as they are. Background loads
 * and saves work directly on the block: from their start until PollAsync or CancelAsync ends them,
 * the block must stay in place and m_size unchanged.
 */
#include "engine/fio/fio_file_mem.h"

#include <cstring>

#include "engine/os/os_heap.h"

namespace {
// Sizes are kept as int32_t, so sums are made in 64 bits and held to this limit before they are
// narrowed.
constexpr int64_t kMaxSize = 0x7FFFFFFF;
constexpr size_t kAlignment = 8192;
constexpr int32_t kAsyncUnit = 2048;
}   // namespace

fioFILE_MEM::~fioFILE_MEM()
{
    // The handle is closed before the event and the buffer that its request refers to.
    CloseAsyncHandle();
    if (m_request.event)
        osCloseHandle(m_request.event);
    ReleaseOwned();
}

// A borrowed block is only forgotten. m_owned, m_size and m_position stay, so an owned file can
// allocate again through Grow.
void fioFILE_MEM::ReleaseOwned()
{
    if (m_owned && m_memory) {
        if (m_alignedBuffer)
            dsFreeAligned(m_memory);
        else
            dsFree(m_memory);
    }
    m_memory = nullptr;
    m_capacity = 0;
    m_alignedBuffer = false;
}

void fioFILE_MEM::CloseAsyncHandle()
{
    if (m_asyncReplacement) {
        osAbandonReplace(m_asyncReplacement);   // a save that did not complete
        m_asyncReplacement = nullptr;
        // The handle belongs to the replacement just abandoned, so it is cleared to keep it from
        // being closed again below.
        m_asyncHandle = nullptr;
    }
    if (m_asyncHandle) {
        osCloseFile(m_asyncHandle);
        m_asyncHandle = nullptr;
    }
}

// Keeps the old content and never shrinks. Without withStep the new capacity is exactly `needed`;
// with it, room is added so that a run of small writes does not reallocate each time.
bool fioFILE_MEM::Grow(int64_t needed, bool withStep)
{
    if (needed <= m_capacity)
        return true;
    if (!m_owned || needed > kMaxSize) {
        m_flags |= fioFLAG_WRITE_ERROR;
        return false;
    }
    int64_t capacity = needed;
    if (withStep) {
        if (m_growthStep == -1) {
            // Doubling starts at 1024 or more: from capacity 1000, a need of 5000 goes through
            // 2000 and 4000 to 8000.
            capacity = int64_t(m_capacity) * 2 > 1024 ? int64_t(m_capacity) * 2 : 1024;
            while (capacity < needed)
                capacity *= 2;
        } else {
            capacity = needed + (m_growthStep > 0 ? m_growthStep : 0);
        }
        // Still enough, since `needed` itself was checked against the limit above.
        if (capacity > kMaxSize)
            capacity = kMaxSize;
    }
    // The aligned flag can differ from the one the block was allocated under, so m_alignedBuffer,
    // not the flag, tells how the old block must be freed. Only a plain block that stays plain may
    // go to dsRealloc.
    bool aligned = (m_flags & fioFLAG_ALIGNED) != 0;
    // Saved because ReleaseOwned sets m_capacity to 0, and the copy and the clearing below need
    // the old value.
    int32_t old = m_capacity;
    unsigned char* grown;
    if (aligned) {
        grown = static_cast<unsigned char*>(dsMallocAligned(static_cast<size_t>(capacity), kAlignment));
        if (m_memory)
            memcpy(grown, m_memory, static_cast<size_t>(old));
        ReleaseOwned();
    } else if (m_alignedBuffer) {
        grown = static_cast<unsigned char*>(dsMalloc(static_cast<size_t>(capacity)));
        memcpy(grown, m_memory, static_cast<size_t>(old));
        ReleaseOwned();
    } else {
        grown = static_cast<unsigned char*>(dsRealloc(m_memory, static_cast<size_t>(capacity)));
    }
    m_memory = grown;
    m_alignedBuffer = aligned;
    m_capacity = static_cast<int32_t>(capacity);
    // Only the added bytes are cleared, so a write placed beyond the old capacity leaves zeros in
    // the gap before it.
    memset(m_memory + old, 0, static_cast<size_t>(m_capacity - old));
    return true;
}

bool fioFILE_MEM::CanAccess(int32_t bytes) { return int64_t(m_position) + bytes < m_capacity || m_owned; }

// There is nothing to move, as reads and writes index the block by m_position.
void fioFILE_MEM::SeekRaw(int32_t) { m_flags &= ~fioFLAG_READ_ERROR; }

int32_t fioFILE_MEM::ReadRaw(void* destination, int32_t bytes)
{
    if (bytes <= 0)
        return 0;
    // All or nothing, against the size and not the capacity: at position 8 of 10 bytes, a read of
    // 4 copies nothing.
    if (m_position < 0 || int64_t(m_position) + bytes > m_size || !m_memory) {
        m_flags |= fioFLAG_READ_ERROR;
        return 0;
    }
    // Chunk ids, ends and counts take fixed-size moves: the C library's copy
    // of so few bytes stores them in a form that the caller's next load of
    // the value has to wait for, which made the chunk headers a large part
    // of reading a record from memory.
    const unsigned char* from = m_memory + m_position;
    switch (bytes) {
    case 1: memcpy(destination, from, 1); break;
    case 2: memcpy(destination, from, 2); break;
    case 4: memcpy(destination, from, 4); break;
    case 8: memcpy(destination, from, 8); break;
    default: memcpy(destination, from, static_cast<size_t>(bytes)); break;
    }
    return bytes;
}

void fioFILE_MEM::WriteRaw(const void* source, int32_t bytes)
{
    if (bytes <= 0)
        return;
    // A file opened for reading only never writes: its buffer may be a
    // package's or a record's bytes that other files read.
    int64_t end = int64_t(m_position) + bytes;
    if (!(m_flags & fioFLAG_WRITE) || (end > m_capacity && !Grow(end, true))) {
        m_flags |= fioFLAG_WRITE_ERROR;
        return;
    }
    // Computed after Grow, which may have moved the block.
    unsigned char* cursor = m_memory + m_position;
    switch (bytes) {
    case 1: *cursor = *static_cast<const unsigned char*>(source); break;
    case 2: memcpy(cursor, source, 2); break;
    case 4: memcpy(cursor, source, 4); break;
    default: memcpy(cursor, source, static_cast<size_t>(bytes)); break;
    }
}

bool fioFILE_MEM::Close()
{
    // Taken before the base class closes the file and put back afterwards, so that SaveFile can
    // still write out the finished bytes.
    bool wasWriting = (m_flags & fioFLAG_WRITE) != 0;
    int32_t position = m_position, size = m_size;
    bool ok = fioFILE::Close();
    if (wasWriting) {
        m_position = position;
        m_size = size;
    }
    return ok;
}

bool fioFILE_MEM::OpenBuffer(void* buffer, int32_t size, uint32_t mode)
{
    // Must come before the fields below change, since ReleaseOwned needs the old pointer and
    // alignment to free the block.
    if (m_owned)
        ReleaseOwned();
    m_flags = mode;
    m_position = 0;
    m_size = 0;
    FreeChunkTable();
    m_memory = static_cast<unsigned char*>(buffer);
    m_capacity = buffer && size > 0 ? size : 0;
    m_owned = buffer == nullptr;
    m_alignedBuffer = false;
    // Tested before read, so a file opened for both starts empty even over a filled buffer.
    if (mode & fioFLAG_WRITE)
        return true;
    if (mode & fioFLAG_READ) {
        m_size = m_capacity;
        return true;
    }
    return false;
}

bool fioFILE_MEM::OpenWrite(int32_t reserve, uint32_t mode)
{
    if (!(mode & fioFLAG_WRITE))
        return false;
    if (!m_owned) {
        m_memory = nullptr;   // borrowed: dropped, not freed
        m_capacity = 0;
        m_owned = true;
    }
    // Set before Grow, which takes the alignment from the flags.
    m_flags = mode;
    m_position = 0;
    m_size = 0;
    FreeChunkTable();
    if (reserve == 0)
        ReleaseOwned();
    else if (reserve > m_capacity && !Grow(reserve, false))
        return false;
    return true;
}

// Size and content stay, so bytes written before a Close can be read again from the start.
void fioFILE_MEM::Reopen(uint32_t mode)
{
    m_flags = mode;
    m_owned = true;
    m_position = 0;
}

// Takes over the handle and closes it whether or not the read succeeds. An empty file is a success
// and needs no read.
bool fioFILE_MEM::LoadResolved(osFILE_HANDLE h)
{
    if (!h) {
        Close();
        return false;
    }
    int32_t size = osGetFileSize(h);
    bool ok = size >= 0 && Grow(size, false);
    if (ok && size > 0)
        ok = osReadFile(h, m_memory, size) == size;
    osCloseFile(h);
    if (!ok) {
        Close();
        return false;
    }
    m_size = size;
    return true;
}

bool fioFILE_MEM::LoadFile(const char* path)
{
    if (!path || !*path)
        return false;
    return LoadResolved(osOpenFile(path, osFILE_READ));
}

bool fioFILE_MEM::LoadFileW(const char16_t* path)
{
    if (!path || !*path)
        return false;
    return LoadResolved(osOpenFileW(path, osFILE_READ));
}

// Does not rewind `other`, so the caller positions it at its start first.
bool fioFILE_MEM::LoadFrom(fioFILE* other)
{
    if (!other || other == this)
        return false;
    int32_t size = other->GetSize();
    if (size < 0 || !Grow(size, false)) {
        Close();
        return false;
    }
    m_size = size;
    if (size > 0 && other->ReadLarge(m_memory, size, 1) != size) {
        Close();
        return false;
    }
    return true;
}

bool fioFILE_MEM::SaveFile(const char* path) { return path && osWriteWholeFile(path, m_memory, m_size); }

bool fioFILE_MEM::SaveFileW(const char16_t* path) { return path && osWriteWholeFile(path, m_memory, m_size); }

bool fioFILE_MEM::LoadFileAsync(const char* path)
{
    CloseAsyncHandle();
    m_asyncHandle = path ? osOpenFileOverlapped(path, osFILE_READ) : nullptr;
    if (!m_asyncHandle)
        return false;
    int32_t size = osGetFileSize(m_asyncHandle);
    // A size of 5000 gives 3 units, 6144 bytes; an exact 4096 also gives 3. The buffer must hold
    // the whole rounded length, not just the file's size.
    int64_t length = (int64_t(size) / kAsyncUnit + 1) * kAsyncUnit;
    if (size < 0 || length > kMaxSize || !Grow(length, false)) {
        CloseAsyncHandle();
        return false;
    }
    // Set before the data arrives: the content counts only once PollAsync has answered true.
    m_size = size;
    if (!m_request.event)
        m_request.event = osCreateEvent(true, false);
    m_position = 0;
    if (!osStartRead(m_asyncHandle, m_memory, 0, static_cast<int32_t>(length), &m_request)) {
        CloseAsyncHandle();
        return false;
    }
    return true;
}

// False also means that the request is still running or that none was started.
bool fioFILE_MEM::PollAsync()
{
    int32_t bytes = 0;
    if (!m_asyncHandle || !osPollRequest(m_asyncHandle, &m_request, &bytes))
        return false;
    bool ok = true;
    if (m_asyncReplacement) {
        // A save: the written file takes the old one's place only whole.
        ok = bytes == m_size && osCommitReplace(m_asyncReplacement);
        if (bytes != m_size)
            osAbandonReplace(m_asyncReplacement);
        // The replacement has been dealt with, so CloseAsyncHandle must find neither field set.
        m_asyncReplacement = nullptr;
        m_asyncHandle = nullptr;
    }
    CloseAsyncHandle();
    m_position = 0;
    return ok;
}

bool fioFILE_MEM::CancelAsync()
{
    if (!m_asyncHandle)
        return false;
    // Requests are cancelled while the handle is still open; closing then abandons a save's
    // replacement.
    osCancelRequests(m_asyncHandle);
    CloseAsyncHandle();
    return true;
}

bool fioFILE_MEM::SaveFileAsync(const char* path)
{
    CloseAsyncHandle();
    m_asyncReplacement = path ? osBeginReplace(path, 0) : nullptr;
    m_asyncHandle = osGetReplaceFile(m_asyncReplacement);
    if (!m_asyncHandle)
        return false;
    if (!m_request.event)
        m_request.event = osCreateEvent(true, false);
    // Written straight from the buffer, without a copy. PollAsync compares the bytes written with
    // m_size, so a changed size would make the save fail.
    if (!osStartWrite(m_asyncHandle, m_memory, 0, m_size, &m_request)) {
        CloseAsyncHandle();
        return false;
    }
    return true;
}

// Room is counted from the position, not from the size: at position 100, 50 bytes ask for a
// capacity of 150.
bool fioFILE_MEM::Reserve(int32_t bytes)
{
    int64_t needed = int64_t(m_position) + bytes;
    if (!m_owned)
        return needed < m_capacity;
    return Grow(needed, true);
}

// Also moves the position to the new end, so the next write appends. Bytes within the old capacity
// are not cleared.
bool fioFILE_MEM::SetSize(int32_t bytes)
{
    if (bytes < 0)
        return false;
    if (m_owned) {
        if (!Grow(bytes, true))
            return false;
    } else if (m_capacity < bytes) {
        return false;
    }
    m_size = bytes;
    m_position = bytes;
    if (!m_readAhead)
        SeekRaw(bytes);
    return true;
}

// Ownership is unchanged: an owned file can grow a new block, while a borrowed one is left with no
// room.
void fioFILE_MEM::FreeBuffer()
{
    if (m_owned)
        ReleaseOwned();
    m_memory = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_position = 0;
}
