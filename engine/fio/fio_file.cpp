/*
 * Moves bytes between callers and a medium that derived classes supply through SeekRaw, ReadRaw
 * and WriteRaw, and keeps the logical position, size and chunk table. Reset prepares the state,
 * reads and writes follow, and Close patches and clears it. With a read-ahead block attached the
 * logical position runs apart from the medium's, so a refill, or SetReadAhead when it detaches the
 * block, seeks the medium to it. Chunk ends are collected in a table while writing and can go into
 * the headers at Close. One spare read-ahead block is shared by all files under a lock, while
 * swapped writes use a scratch buffer per thread.
 */
#include "engine/fio/fio_file.h"

#include <atomic>
#include <cstring>

#include "engine/os/ap_keep_alive.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_lock.h"

// The read-ahead block: a header followed by the buffered bytes.
struct fioREAD_AHEAD {
    // Limits how far a refill fills the block. It can be smaller than capacity when a larger spare
    // is reused: a request for 4096 may get a 65536-byte block and still uses 4096.
    uint32_t requested;   // bytes asked for
    uint32_t capacity;    // bytes that fit
    int32_t offset;       // file offset of data[0]; -1: nothing buffered
    int32_t valid;        // buffered bytes
    // The first of the buffered bytes; the allocation in SetReadAhead adds room for the rest
    // behind the struct.
    unsigned char data[1];
};

namespace {

constexpr int64_t kMaxPosition = 0x7FFFFFFF;
constexpr int32_t kKeepBehind = 16;

// The spare block shared by all files, so that opening and closing many
// files does not reallocate it, and the lock that guards it.
struct SPARE {
    osCRITICAL_SECTION lock;
    fioREAD_AHEAD* block = nullptr;
    ~SPARE()
    {
        dsFree(block);
        block = nullptr;
    }
} gSpare;

std::atomic<fioOPEN_HOOK> gOpenHook{nullptr};

// The calling thread's scratch buffer for byte-swapped writes.
struct SCRATCH {
    unsigned char* bytes = nullptr;
    int32_t capacity = 0;
    ~SCRATCH() { dsFree(bytes); }
    unsigned char* Get(int32_t n)
    {
        if (n > capacity) {
            int32_t c = n > 1024 ? n : 1024;
            // The buffer only grows, and growing may move it, so the pointer holds just until the
            // thread's next Get.
            bytes = static_cast<unsigned char*>(dsRealloc(bytes, static_cast<size_t>(c)));
            capacity = c;
        }
        return bytes;
    }
};
thread_local SCRATCH tlsScratch;

// Reverses each whole element of n bytes at p in place.
void SwapElements(unsigned char* p, int32_t n, int32_t elementSize)
{
    if (elementSize <= 1)
        return;
    // A part element at the end stays as it is: with n 10 and elementSize 4, bytes 0 to 7 are
    // reversed in fours and bytes 8 and 9 are left.
    for (int32_t e = 0; e + elementSize <= n; e += elementSize)
        for (int32_t i = 0, j = elementSize - 1; i < j; i++, j--) {
            unsigned char t = p[e + i];
            p[e + i] = p[e + j];
            p[e + j] = t;
        }
}

}   // namespace

// Close is not called here: its patching and seeking go through the derived class's raw calls, and
// that part of the object is already gone. A file that needs its chunk ends written must be closed
// first.
fioFILE::~fioFILE()
{
    FreeChunkTable();
    DropReadAhead();
}

bool fioFILE::CanAccess(int32_t) { return true; }

void fioFILE::FreeChunkTable()
{
    dsFree(m_chunks);
    m_chunks = nullptr;
    m_chunkCount = 0;
    m_chunkCapacity = 0;
}

void fioFILE::DropReadAhead()
{
    if (!m_readAhead)
        return;
    dsLOCK_GUARD guard(&gSpare.lock);
    // The larger block survives as the spare, since it can serve more of the later requests.
    if (!gSpare.block || gSpare.block->capacity < m_readAhead->capacity) {
        dsFree(gSpare.block);
        gSpare.block = m_readAhead;
    } else {
        dsFree(m_readAhead);
    }
    m_readAhead = nullptr;
}

bool fioFILE::Reset(uint32_t flags, int32_t readAhead)
{
    // Flags and position are set before SetReadAhead, which decides by the flags whether a block
    // is allowed and seeks to the position when it detaches one.
    m_flags = flags;
    m_position = 0;
    m_size = 0;
    FreeChunkTable();
    SetReadAhead(readAhead);
    return true;
}

void fioFILE::SetReadAhead(int32_t n)
{
    if (n < 0)
        n = fioDEFAULT_READ_AHEAD;
    // WriteSwapped does not look at buffered bytes, so a block on a writable file would go stale;
    // such files get none.
    if ((m_flags & (fioFLAG_READ | fioFLAG_WRITE)) != fioFLAG_READ)
        n = 0;
    bool detached = false;
    {
        dsLOCK_GUARD guard(&gSpare.lock);
        if (m_readAhead && m_readAhead->requested == static_cast<uint32_t>(n))
            return;
        if (m_readAhead) {
            detached = true;
            // The old block is offered as the spare before the new one is chosen, so a file that
            // asks for a smaller size can take its own block straight back.
            if (!gSpare.block || gSpare.block->capacity < m_readAhead->capacity) {
                dsFree(gSpare.block);
                gSpare.block = m_readAhead;
            } else {
                dsFree(m_readAhead);
            }
            m_readAhead = nullptr;
        }
        if (n > 0) {
            if (gSpare.block && gSpare.block->capacity >= static_cast<uint32_t>(n)) {
                m_readAhead = gSpare.block;
                gSpare.block = nullptr;
            } else {
                m_readAhead = static_cast<fioREAD_AHEAD*>(dsMalloc(sizeof(fioREAD_AHEAD) + static_cast<size_t>(n)));
                m_readAhead->capacity = static_cast<uint32_t>(n);
            }
            m_readAhead->requested = static_cast<uint32_t>(n);
            // An empty block needs no raw seek here, as ReadGeneral seeks before each refill.
            m_readAhead->offset = -1;
            m_readAhead->valid = 0;
            return;
        }
    }
    // The medium's position lagged behind the buffered reads.
    if (detached)
        SeekRaw(m_position);
}

void fioFILE::Seek(int32_t offset, int origin)
{
    // Summed in 64 bits so that overflow is seen instead of wrapping: position 0x7FFFFFF0 plus
    // 0x20 gives 0x80000010, which is refused. A target beyond m_size is accepted.
    int64_t target;
    if (origin == 0)
        target = int64_t(m_position) + offset;
    else if (origin == 1)
        target = offset;
    else
        return;
    if (target < 0 || target > kMaxPosition) {
        m_flags |= fioFLAG_READ_ERROR;
        return;
    }
    m_position = static_cast<int32_t>(target);
    // With a block attached the medium stays where it is until a refill, so a seek inside the
    // buffered range costs no medium access.
    if (!m_readAhead)
        SeekRaw(m_position);
}

int32_t fioFILE::ReadGeneral(void* destination, int32_t bytes, int32_t elementSize)
{
    if (bytes <= 0 || !destination)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(destination);
    int32_t done;
    if (!m_readAhead) {
        done = ReadRaw(out, bytes);
        if (int64_t(m_position) + bytes > kMaxPosition) {
            m_flags |= fioFLAG_READ_ERROR;
        } else {
            m_position += bytes;
        }
    } else {
        // With size 100 and position 90, a read of 20 becomes 10. At or past the end nothing is
        // left, and 0 is answered with the error set.
        bool pastEnd = int64_t(m_position) + bytes > m_size;
        if (pastEnd) {
            m_flags |= fioFLAG_READ_ERROR;
            bytes = m_size - m_position;
        }
        if (bytes <= 0)
            return 0;
        fioREAD_AHEAD* ra = m_readAhead;
        done = 0;
        while (done < bytes) {
            if (ra->offset >= 0 && m_position >= ra->offset && m_position < ra->offset + ra->valid) {
                int32_t n = ra->offset + ra->valid - m_position;
                if (n > bytes - done)
                    n = bytes - done;
                memcpy(out + done, ra->data + (m_position - ra->offset), static_cast<size_t>(n));
                m_position += n;
                done += n;
                continue;
            }
            // Refill, keeping the 16 bytes before the position so that a
            // small step back still finds them.
            int32_t keep = 0;
            // Keeping needs a block of more than 16 bytes, or there would be no room for new ones.
            // With 65536 bytes buffered from offset 0 and the position at 65536, bytes 65520 to
            // 65535 move to the front, offset becomes 65520 and up to 65520 new bytes follow.
            if (ra->offset >= 0 && ra->requested > static_cast<uint32_t>(kKeepBehind) &&
                m_position >= ra->offset + kKeepBehind && m_position <= ra->offset + ra->valid) {
                keep = kKeepBehind;
                memmove(ra->data, ra->data + (m_position - kKeepBehind - ra->offset), kKeepBehind);
            }
            ra->offset = m_position - keep;
            int64_t valid = int64_t(m_size) - ra->offset;
            if (valid > ra->requested)
                valid = ra->requested;
            SeekRaw(m_position);
            int32_t got = ReadRaw(ra->data + keep, static_cast<int32_t>(valid) - keep);
            if (got < 0)
                got = 0;
            ra->valid = keep + got;
            // Without progress the loop would not end, so the read stops short. The emptied window
            // makes the next read seek and refill.
            if (got == 0) {
                m_flags |= fioFLAG_READ_ERROR;
                ra->offset = -1;
                ra->valid = 0;
                break;
            }
        }
        // The refill's raw seek clears the flag; the short read still counts.
        if (pastEnd)
            m_flags |= fioFLAG_READ_ERROR;
    }
    if ((m_flags & fioFLAG_SWAP) && done > 0)
        SwapElements(out, done, elementSize);
    return done;
}

int32_t fioFILE::ReadLarge(void* destination, int32_t bytes, int32_t elementSize)
{
    if (bytes <= fioREAD_LARGE_PIECE)
        return Read(destination, bytes, elementSize);
    unsigned char* out = static_cast<unsigned char*>(destination);
    int32_t done = 0, total = 0;
    while (done < bytes) {
        // Each piece but the last is 524288 bytes, which elements of 2, 4 or 8 bytes divide
        // evenly, so swapping meets none of them split between pieces.
        int32_t piece = bytes - done < fioREAD_LARGE_PIECE ? bytes - done : fioREAD_LARGE_PIECE;
        total += Read(out + done, piece, elementSize);
        // Steps by the bytes asked for, while total counts those read: a short piece neither
        // stalls the loop nor shifts the later ones in the destination.
        done += piece;
        apKeepAliveDuringLoad(-1.0f);
    }
    return total;
}

int32_t fioFILE::WriteSwapped(const void* source, int32_t bytes, int32_t elementSize)
{
    if (bytes <= 0 || !source)
        return m_position;
    if (int64_t(m_position) + bytes > kMaxPosition) {
        m_flags |= fioFLAG_WRITE_ERROR;
        return m_position;
    }
    if ((m_flags & fioFLAG_SWAP) && elementSize > 1) {
        // Swaps a copy, since the caller's source must stay unchanged.
        unsigned char* scratch = tlsScratch.Get(bytes);
        memcpy(scratch, source, static_cast<size_t>(bytes));
        SwapElements(scratch, bytes, elementSize);
        WriteRaw(scratch, bytes);
    } else {
        WriteRaw(source, bytes);
    }
    m_position += bytes;
    // The size is only raised, so rewriting a header in the middle of the file leaves it alone.
    if (m_position > m_size)
        m_size = m_position;
    return m_position;
}

// --- chunked records ---------------------------------------------------------------

void fioFILE::BeginChunk(uint16_t id, fioCHUNK* chunk)
{
    chunk->id = id;
    chunk->start = m_position;
    if (!(m_flags & fioFLAG_SIZELESS_CHUNKS)) {
        if (m_chunkCount == m_chunkCapacity) {
            if (m_chunkCapacity > 0x7FFFFFFF - 500) {
                m_flags |= fioFLAG_WRITE_ERROR;
                return;
            }
            int32_t capacity = m_chunkCapacity + 500;
            m_chunks = static_cast<fioCHUNK_ENTRY*>(
                dsRealloc(m_chunks, sizeof(fioCHUNK_ENTRY) * static_cast<size_t>(capacity)));
            m_chunkCapacity = capacity;
        }
        m_chunks[m_chunkCount].start = chunk->start;
        m_chunks[m_chunkCount].end = -1;
        chunk->index = m_chunkCount++;
    }
    WriteSwapped(&id, 2, 2);
    if (!(m_flags & fioFLAG_SIZELESS_CHUNKS))
        WriteSwapped(&chunk->end, 4, 4);
}

void fioFILE::EndChunk(fioCHUNK* chunk)
{
    if (m_flags & fioFLAG_SIZELESS_CHUNKS)
        return;
    // The entry is found by its index, not by being the last, so inner chunks can begin and end
    // before the outer one does. Only the table learns the end here; the header in the file is not
    // touched.
    if (chunk->index >= 0 && chunk->index < m_chunkCount)
        m_chunks[chunk->index].end = m_position;
}

void fioFILE::WriteEndChunk()
{
    fioCHUNK marker;
    BeginChunk(fioCHUNK_END_ID, &marker);
    EndChunk(&marker);
}

uint16_t fioFILE::ReadChunkHeader(fioCHUNK* chunk)
{
    fioCHUNK local;
    if (!chunk)
        chunk = &local;
    chunk->start = m_position;
    // A whole header in memory: its id and end in one step.
    if (m_memory && !(m_flags & (fioFLAG_SWAP | fioFLAG_SIZELESS_CHUNKS)) && m_position >= 0 &&
        m_size - m_position >= 6) {
        std::memcpy(&chunk->id, m_memory + m_position, 2);
        std::memcpy(&chunk->end, m_memory + m_position + 2, 4);
        m_position += 6;
        return chunk->id;
    }
    // The id stays 0xFFFF when it cannot be read. That is not the end id, so a loop must test the
    // error flags too, as HasMoreChunksGeneral does.
    chunk->id = 0xFFFF;
    uint16_t id = 0xFFFF;
    if (Read(&id, 2, 2) == 2)
        chunk->id = id;
    if (!(m_flags & fioFLAG_SIZELESS_CHUNKS)) {
        int32_t end = -1;
        if (Read(&end, 4, 4) == 4)
            chunk->end = end;
    }
    return chunk->id;
}

bool fioFILE::HasMoreChunksGeneral(fioCHUNK* chunk)
{
    fioCHUNK local;
    if (!chunk)
        chunk = &local;
    ReadChunkHeader(chunk);
    return chunk->id != fioCHUNK_END_ID && !(m_flags & (fioFLAG_WRITE_ERROR | fioFLAG_READ_ERROR));
}

// Consumes the end marker when it is there. Otherwise it steps back over the header, from 46 to 44
// to 40 for one that began at 40.
bool fioFILE::IsAtEndChunk()
{
    fioCHUNK header;
    if (ReadChunkHeader(&header) == fioCHUNK_END_ID)
        return true;
    SetPosition(m_position - 2);
    if (!(m_flags & fioFLAG_SIZELESS_CHUNKS))
        SetPosition(m_position - 4);
    return false;
}

// Ends are absolute, so this works from anywhere in the body. Without sizes it does nothing, and
// the reader must consume the body itself.
void fioFILE::SkipChunk(const fioCHUNK* chunk)
{
    if (!(m_flags & fioFLAG_SIZELESS_CHUNKS))
        SetPosition(chunk->end);
}

void fioFILE::UnreadChunk(const fioCHUNK* chunk)
{
    if (chunk) {
        SetPosition(chunk->start);
        return;
    }
    // With no chunk to give the start, this is right only directly after the header was read.
    SetPosition(m_position - 2);
    if (!(m_flags & fioFLAG_SIZELESS_CHUNKS))
        SetPosition(m_position - 4);
}

int32_t fioFILE::GetChunkPayloadSize(const fioCHUNK* chunk) const
{
    if (m_flags & fioFLAG_SIZELESS_CHUNKS)
        return 0;
    if (chunk->end < 0)
        return -1;
    // The 6 bytes are the id and the end field: a chunk at 100 with end 116 has a body of 10
    // bytes.
    return chunk->end - chunk->start - 6;
}

int32_t fioFILE::GetChunkEnd(const fioCHUNK* chunk) const
{
    return (m_flags & fioFLAG_SIZELESS_CHUNKS) ? 0 : chunk->end;
}

bool fioFILE::Close()
{
    bool ok = !(m_flags & fioFLAG_WRITE_ERROR);
    // Runs while the flags still stand, so that fioFLAG_SWAP gives the ends the same byte order as
    // the rest. The end field lies 2 bytes into the header, after the id. A chunk that was never
    // ended gets -1.
    if ((m_flags & fioFLAG_WRITE) && (m_flags & fioFLAG_PATCH_CHUNKS) && !(m_flags & fioFLAG_SIZELESS_CHUNKS)) {
        for (int32_t i = 0; i < m_chunkCount; i++) {
            SetPosition(m_chunks[i].start + 2);
            WriteSwapped(&m_chunks[i].end, 4, 4);
        }
    }
    // Detaching a block seeks the medium to m_position, so the medium must still be usable here
    // and the position is cleared afterwards.
    SetReadAhead(0);
    m_flags = 0;
    m_position = 0;
    m_size = 0;
    FreeChunkTable();
    return ok;
}

// Answers the hook it replaces, so that a caller can put it back later.
fioOPEN_HOOK fioSetOpenHook(fioOPEN_HOOK hook) { return gOpenHook.exchange(hook); }

fioOPEN_HOOK fioGetOpenHook() { return gOpenHook.load(); }

void fioCloseFile(fioFILE* file)
{
    if (!file)
        return;
    // The answer of Close is not passed on; a caller who must know of an earlier write error has
    // to ask HasError beforehand.
    file->Close();
    delete file;
}
