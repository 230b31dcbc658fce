/*
 * Presents a zlib stream held in memory as a read-only file, inflating straight into the reader's
 * buffer. The stream only runs forward: ReadRaw compares the wanted place with m_streamPosition,
 * drops output to move ahead, and restarts from the first byte to go back. m_streamPosition counts
 * all inflated bytes, including the m_skip leading ones that the file's own m_position leaves out.
 * The packed bytes are not copied, so they must stay valid until Close.
 */
#include "engine/fio/fio_file_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/os/os_heap.h"
#include "engine/os/os_thread.h"

struct fioINFLATE_STATE {
    z_stream stream;
    // True only after inflateInit succeeded, so inflateEnd is never called on a stream that was
    // not set up.
    bool started;
};

namespace {

constexpr int32_t kDropChunk = 4096;
// The largest gap dropped through the stack, and the largest heap block.
constexpr int32_t kSkipBlock = 0x10000;

// Shared by all files and threads; relaxed order is enough because no other data depends on the
// count.
std::atomic<int64_t> gHeapSkips{0};

}   // namespace

// The cast makes the product size_t wide before multiplying, where two unsigned values could wrap.
void* fioZlibAlloc(void*, unsigned items, unsigned size) { return dsMalloc(static_cast<size_t>(items) * size); }

void fioZlibFree(void*, void* block) { dsFree(block); }

fioFILE_INFLATE::~fioFILE_INFLATE() { FreeState(); }

void fioFILE_INFLATE::FreeState()
{
    if (!m_state)
        return;
    // Must precede freeing the state, which holds the pointers to zlib's own memory.
    if (m_state->started)
        inflateEnd(&m_state->stream);
    dsFree(m_state);
    m_state = nullptr;
}

int64_t fioFILE_INFLATE::GetHeapSkipCount() { return gHeapSkips.load(std::memory_order_relaxed); }

bool fioFILE_INFLATE::Open(const void* packed, int32_t packedSize, int32_t unpackedSize, uint32_t mode, int32_t skip)
{
    // Not the virtual Close: a derived file's own state (an archive file's
    // aligned copy) is what the stream may be about to read.
    fioFILE_INFLATE::Close();
    // The 64-bit sum guarantees that m_position + m_skip later fits an int32_t: a skip of
    // 2147483000 with a size of 1000 is refused.
    if (!packed || packedSize < 0 || unpackedSize < 0 || skip < 0 || int64_t(skip) + unpackedSize > INT32_MAX)
        return false;
    m_skip = skip;
    m_packed = static_cast<const unsigned char*>(packed);
    m_packedSize = packedSize;
    m_flags = (mode & ~(fioFLAG_WRITE | fioFLAG_APPEND)) | fioFLAG_READ;
    m_position = 0;
    m_size = unpackedSize;
    FreeChunkTable();
    // The skipped bytes are inflated right away, so a stream damaged or too short there fails the
    // open and not a later read.
    if (!Restart() || Drop(skip) != skip) {
        fioFILE_INFLATE::Close();
        return false;
    }
    return true;
}

bool fioFILE_INFLATE::Restart()
{
    if (!m_state) {
        m_state = static_cast<fioINFLATE_STATE*>(dsCalloc(1, sizeof(fioINFLATE_STATE)));
    } else if (m_state->started) {
        inflateEnd(&m_state->stream);
        m_state->started = false;
    }
    z_stream& z = m_state->stream;
    // Wipes what the last run left; the allocators and the input must then be set before
    // inflateInit, which uses them.
    z = z_stream{};
    z.zalloc = fioZlibAlloc;
    z.zfree = fioZlibFree;
    z.next_in = const_cast<Bytef*>(m_packed);
    z.avail_in = static_cast<uInt>(m_packedSize);
    m_streamPosition = 0;
    m_broken = inflateInit(&z) != Z_OK;
    m_state->started = !m_broken;
    return !m_broken;
}

// Inflates bytes only to throw them away and returns how many; fewer than asked means the stream
// broke or no block could be had. Up to 65536 bytes on the main thread go through a small stack
// block: 10000 take rounds of 4096, 4096 and 1808. Other threads and larger gaps use the heap.
int32_t fioFILE_INFLATE::Drop(int32_t bytes)
{
    if (bytes <= 0)
        return 0;
    int32_t done = 0;
    if (bytes <= kSkipBlock && osGetCurrentThreadId() == osGetMainThreadId()) {
        unsigned char block[kDropChunk];
        while (done < bytes && !m_broken) {
            const int32_t given = Inflate(block, std::min(kDropChunk, bytes - done));
            if (given == 0)
                break;
            done += given;
        }
        return done;
    }
    const int32_t blockSize = std::min(bytes, kSkipBlock);
    auto* block = static_cast<unsigned char*>(dsMalloc(size_t(blockSize)));
    if (!block)
        return 0;
    gHeapSkips.fetch_add(1, std::memory_order_relaxed);
    while (done < bytes && !m_broken) {
        const int32_t given = Inflate(block, std::min(blockSize, bytes - done));
        if (given == 0)
            break;
        done += given;
    }
    dsFree(block);
    return done;
}

int32_t fioFILE_INFLATE::Inflate(unsigned char* destination, int32_t bytes)
{
    int32_t done = 0;
    while (done < bytes && !m_broken) {
        int32_t want = bytes - done;
        unsigned char* out = destination + done;
        z_stream& z = m_state->stream;
        z.next_out = out;
        z.avail_out = static_cast<uInt>(want);
        int result = inflate(&z, Z_NO_FLUSH);
        int32_t given = want - static_cast<int32_t>(z.avail_out);
        done += given;
        m_streamPosition += given;
        // All input is present from the start, so a call that cannot make
        // progress (or a stream that ends before the size) will never do so.
        if (result == Z_STREAM_END) {
            // Ending exactly on the last byte asked for is fine; only a stream that ends early is
            // broken.
            if (done < bytes)
                m_broken = true;
        } else if (result != Z_OK || given == 0) {
            m_broken = true;
        }
    }
    return done;
}

// Moves nothing: ReadRaw works from m_position, so several seeks in a row cost no inflating.
void fioFILE_INFLATE::SeekRaw(int32_t) { m_flags &= ~fioFLAG_READ_ERROR; }

int32_t fioFILE_INFLATE::ReadRaw(void* destination, int32_t bytes)
{
    if (bytes <= 0)
        return 0;
    // A read past the end is refused whole, not shortened: 20 bytes at position 90 of 100 give 0
    // and the error flag.
    if (!m_state || int64_t(m_position) + bytes > m_size) {
        m_flags |= fioFLAG_READ_ERROR;
        return 0;
    }
    const int32_t at = m_position + m_skip;   // in the stream
    // Example: with m_skip 16 and position 100 the target is 116; a stream already at 500 restarts
    // and drops 116 bytes. A broken stream standing exactly at the target is not restarted, as it
    // would only break there again.
    if (at < m_streamPosition || (m_broken && at != m_streamPosition))
        if (!Restart()) {
            m_flags |= fioFLAG_READ_ERROR;
            return 0;
        }
    if (at > m_streamPosition) {
        const int32_t skip = at - m_streamPosition;
        if (Drop(skip) != skip) {
            m_flags |= fioFLAG_READ_ERROR;
            return 0;
        }
    }
    int32_t done = Inflate(static_cast<unsigned char*>(destination), bytes);
    if (done != bytes)
        m_flags |= fioFLAG_READ_ERROR;
    return done;
}

void fioFILE_INFLATE::WriteRaw(const void*, int32_t bytes)
{
    if (bytes > 0)
        m_flags |= fioFLAG_WRITE_ERROR;
}

bool fioFILE_INFLATE::CanAccess(int32_t bytes) { return bytes >= 0 && int64_t(m_position) + bytes <= m_size; }

bool fioFILE_INFLATE::Close()
{
    bool ok = fioFILE::Close();
    // Without a state ReadRaw fails on its first check, so a closed file cannot reach the old
    // packed bytes.
    FreeState();
    m_packed = nullptr;
    m_packedSize = 0;
    m_streamPosition = 0;
    m_skip = 0;
    m_broken = false;
    return ok;
}
