/*
 * Packed files are inflated block by block on a producer thread and handed to a consumer through
 * two output buffers. Start checks the block table and launches Run, which alternates two input
 * buffers, decodes into the producer's buffer and publishes it; Fetch swaps that buffer with the
 * delivered one and lets the thread go on, and Restart sends it to another block. No lock guards
 * the shared fields: the filled and proceed events pass them from one side to the other, so each
 * side touches them only in its turn. The whole-file variant keeps the same thread and protocol
 * but takes its input from an image in memory.
 */
#include "engine/archive/fio_unpacker.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/fio/fio_file_inflate.h"
#include "engine/os/os_crash.h"
#include "engine/os/os_fatal.h"
#include "engine/os/os_file.h"
#include "engine/os/os_heap.h"
#include "engine/os/os_thread.h"
#include "platform/plt_window.h"

namespace {

// Input buffers are read with pread straight into them: page-aligned.
constexpr size_t kReadAlignment = 4096;
constexpr int kStopIndex = 0;   // in the producer's waits: stop first, so it wins
constexpr int kProceedIndex = 1;

// Counts the buffer reads of all unpackers in the process; the header reads in Start are not
// included. It orders no other data, so relaxed access is enough.
std::atomic<int64_t> gReadTotal{0};

// The result is signed, so a value with its top bit set comes out negative and fails the range
// checks in fioCheckPackedHeader.
int32_t Le32(const unsigned char* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Opens a regular file of less than 2 GB for reading; -1 otherwise.
int OpenPacked(const char* path, int64_t* size)
{
    char disk[osMAX_PATH];
    if (!path || !osResolvePath(path, disk, sizeof disk))
        return -1;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; this way the open returns and
    // the regular-file test below turns it away.
    int fd = open(disk, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > osMAX_FILE_SIZE) {
        close(fd);
        return -1;
    }
    *size = st.st_size;
    return fd;
}

// Reads up to `bytes` at offset; answers the bytes read, -1 on a failure
// (errno set). Fewer bytes only at the end of the file.
int64_t ReadAt(int fd, unsigned char* buffer, int64_t bytes, int64_t offset)
{
    // pread may return fewer bytes than asked, or be interrupted by a signal, so the loop goes on
    // until the request is filled, the file ends or a real error comes.
    int64_t got = 0;
    while (got < bytes) {
        ssize_t r = pread(fd, buffer + got, static_cast<size_t>(bytes - got), static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += r;
    }
    return got;
}

}   // namespace

int64_t fioGetPackedReadTotal() { return gReadTotal.load(std::memory_order_relaxed); }

void fioFatalIoError()
{
    if (!pltIsHeadless())
        pltErrorBox("Fatal IO error", "Error");
    osFatal("Fatal IO error");
}

// --- block decoder ------------------------------------------------------------

bool fioBLOCK_DECODER::InitBlockDecoder()
{
    if (m_active)
        return true;
    m_stream = static_cast<z_stream*>(dsCalloc(1, sizeof(z_stream)));
    if (!m_stream)
        return false;
    m_stream->zalloc = fioZlibAlloc;
    m_stream->zfree = fioZlibFree;
    // Negative window bits select raw deflate: zlib then expects no header and verifies no
    // checksum, which is why DecodeBlock steps over the framing bytes itself.
    if (inflateInit2(m_stream, -MAX_WBITS) != Z_OK) {
        dsFree(m_stream);
        m_stream = nullptr;
        return false;
    }
    m_active = true;
    return true;
}

// inflateEnd must run before the stream is freed, because it releases the internal state the
// stream points to. Clearing both members lets InitBlockDecoder be called again.
void fioBLOCK_DECODER::EndBlockDecoder()
{
    if (m_active)
        inflateEnd(m_stream);
    m_active = false;
    dsFree(m_stream);
    m_stream = nullptr;
}

// Decodes one self-contained block in a single call. False means bad arguments, damaged or
// truncated data, or output larger than the capacity; outSize then still tells how many bytes were
// written.
bool fioBLOCK_DECODER::DecodeBlock(const void* source, int32_t size, void* destination, int32_t capacity,
                                   int32_t* outSize)
{
    if (outSize)
        *outSize = 0;
    if (!m_active || !source || !destination || size < fioPACKED_MIN_BLOCK_BYTES || capacity < 0)
        return false;
    // Drops whatever the previous block left, even a failed one, so blocks can be decoded in any
    // order; Restart depends on that.
    inflateReset(m_stream);
    m_stream->next_in = const_cast<Bytef*>(static_cast<const Bytef*>(source) + 2);
    // The size test above keeps this count from going negative.
    m_stream->avail_in = static_cast<uInt>(size - fioPACKED_MIN_BLOCK_BYTES);
    m_stream->next_out = static_cast<Bytef*>(destination);
    m_stream->avail_out = static_cast<uInt>(capacity);
    int result = inflate(m_stream, Z_FINISH);
    int32_t produced = capacity - static_cast<int32_t>(m_stream->avail_out);
    if (outSize)
        *outSize = produced;
    if (result != Z_STREAM_END)
        return false;
    // A short block is padded with zeros: with a capacity of 100 and 60 bytes produced, the last
    // 40 are cleared and outSize is 60. Run advances by a full fioPACKED_BLOCK_SIZE whatever the
    // block gave, so the padding keeps old buffer contents out of the output.
    memset(static_cast<unsigned char*>(destination) + produced, 0, static_cast<size_t>(capacity - produced));
    return true;
}

// Answers the block count, or -1 for a table that cannot be used. Zero blocks is valid and means
// no data. `bytes` is how much of the header is in memory: a count of 3 needs 16, four for the
// count and twelve for the offsets.
int32_t fioCheckPackedHeader(const unsigned char* header, int64_t bytes, int64_t packedSize)
{
    if (!header || packedSize < fioPACKED_HEADER_SIZE || bytes < 4)
        return -1;
    int32_t n = Le32(header);
    if (n < 0 || n > fioPACKED_MAX_BLOCKS || bytes < 4 + 4 * int64_t(n))
        return -1;
    int64_t previous = 0;
    // The first block must start right after the header region, and each later offset must lie a
    // permitted block length after the one before it. Run relies on this: its carry buffer is just
    // fioPACKED_MAX_BLOCK_BYTES long.
    for (int32_t i = 0; i < n; i++) {
        int64_t offset = Le32(header + 4 + 4 * i);
        if (i == 0) {
            if (offset != fioPACKED_HEADER_SIZE)
                return -1;
        } else if (offset - previous < fioPACKED_MIN_BLOCK_BYTES || offset - previous > fioPACKED_MAX_BLOCK_BYTES) {
            return -1;
        }
        previous = offset;
    }
    // The last block has no following offset, so its length is measured to the end of the file.
    if (n > 0 &&
        (packedSize - previous < fioPACKED_MIN_BLOCK_BYTES || packedSize - previous > fioPACKED_MAX_BLOCK_BYTES))
        return -1;
    return n;
}

// --- streaming unpacker --------------------------------------------------------

fioASYNC_UNPACKER::fioASYNC_UNPACKER(uint32_t mode, fioFILE_PACKED* owner)
    : m_owner(owner),
      m_inputSize((mode & fioFLAG_PACKED_SMALL_BUFFERS) ? fioUNPACK_SMALL_INPUT_SIZE : fioUNPACK_INPUT_SIZE),
      m_outputSize(2 * m_inputSize + fioUNPACK_HISTORY)
{
    for (fioUNPACK_INPUT& b : m_inputs) {
        b.storage = static_cast<unsigned char*>(dsMallocAligned(static_cast<size_t>(m_inputSize), kReadAlignment));
        memset(b.storage, 0, 256);
        // `data` is what the decoder reads and may be pointed elsewhere, as the whole-file variant
        // does; `storage` keeps the allocation for the destructor to free.
        b.data = b.storage;
        b.done = osCreateEvent(false, false);
    }
    for (fioUNPACK_OUTPUT& b : m_outputs) {
        b.data = static_cast<unsigned char*>(dsMallocAligned(static_cast<size_t>(m_outputSize), kReadAlignment));
        memset(b.data, 0, 256);
    }
    m_proceed = osCreateEvent(false, false);
    m_filled = osCreateEvent(false, false);
    m_stop = osCreateEvent(false, false);
    m_started = osCreateEvent(false, false);
    m_finished = osCreateEvent(false, false);
}

fioASYNC_UNPACKER::~fioASYNC_UNPACKER()
{
    // The thread uses the descriptor, the buffers, the events and the offsets, so it has to be
    // gone before any of them is released.
    Shutdown();
    if (m_fd >= 0)
        close(m_fd);
    for (fioUNPACK_INPUT& b : m_inputs) {
        osCloseHandle(b.done);
        dsFreeAligned(b.storage);
    }
    for (fioUNPACK_OUTPUT& b : m_outputs)
        dsFreeAligned(b.data);
    osCloseHandle(m_proceed);
    osCloseHandle(m_filled);
    osCloseHandle(m_stop);
    osCloseHandle(m_started);
    osCloseHandle(m_finished);
    dsFree(m_offsets);
}

void fioASYNC_UNPACKER::Shutdown()
{
    if (!m_thread)
        return;
    osSetEvent(m_stop);
    JoinThread();
    // The producer may have ended by itself without waiting on the stop event. Left set, the event
    // would stop the next producer at its first wait.
    osResetEvent(m_stop);
}

// Waits without limit and asks nothing of the thread, so call it only when the producer has been
// told to stop or has published the end; one waiting for proceed would never finish.
void fioASYNC_UNPACKER::JoinThread()
{
    if (!m_thread)
        return;
    osWaitForObject(m_finished, osINFINITE);
    osWaitForObject(m_thread, osINFINITE);
    osCloseThread(m_thread);
    m_thread = nullptr;
    m_link = LINK::IDLE;
}

// Replaces the offsets that Run reads, so no producer may be running. A damaged table leaves a
// block count of zero: the streaming Start ignores the result and its thread publishes just the
// end, while the whole-file Start fails.
bool fioASYNC_UNPACKER::TakeBlockTable(const unsigned char* header, int64_t bytes)
{
    int32_t n = fioCheckPackedHeader(header, bytes, m_packedSize);
    m_damaged = n < 0;
    m_blockCount = n < 0 ? 0 : n;
    dsFree(m_offsets);
    m_offsets = nullptr;
    if (m_blockCount > 0) {
        m_offsets = static_cast<int32_t*>(dsMalloc(sizeof(int32_t) * static_cast<size_t>(m_blockCount)));
        for (int32_t i = 0; i < m_blockCount; i++)
            m_offsets[i] = Le32(header + 4 + 4 * i);
    }
    return !m_damaged;
}

bool fioASYNC_UNPACKER::Start(const char* path)
{
    int fd = OpenPacked(path, &m_packedSize);
    if (fd < 0)
        fioFatalIoError();
    // The file is read once, front to back, apart from restarts.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_fd = fd;
    m_nextReadOffset.store(0, std::memory_order_relaxed);
    // Of the header region only the count and the table are read; the rest
    // of it is never looked at.
    unsigned char count[4] = {};
    unsigned char* header = count;
    int64_t bytes = 0;
    // A file shorter than the header region is not read at all; `bytes` stays 0 and TakeBlockTable
    // marks it damaged. A count out of range leads there too, with just its four bytes read.
    if (m_packedSize >= fioPACKED_HEADER_SIZE) {
        bool ok = ReadAt(fd, count, 4, 0) == 4;
        const int32_t n = Le32(count);
        bytes = 4;
        if (ok && n > 0 && n <= fioPACKED_MAX_BLOCKS) {
            bytes = 4 + 4 * int64_t(n);
            header = static_cast<unsigned char*>(dsMalloc(static_cast<size_t>(bytes)));
            memcpy(header, count, 4);
            ok = ReadAt(fd, header + 4, bytes - 4, 4) == bytes - 4;
        }
        if (!ok) {
            osLogSystemError("pread", errno);
            fioFatalIoError();
        }
    }
    TakeBlockTable(header, bytes);
    if (header != count)
        dsFree(header);
    m_nextReadOffset.store(fioPACKED_HEADER_SIZE, std::memory_order_relaxed);
    // The thread takes its starting position from the read offset and the producer buffer, so both
    // are set before it starts.
    ClearBuffers();
    m_ready = StartThread();
    return m_ready;
}

// Only chooses the range for the next input buffer and hints the system; the read itself is made
// by EndRead. The virtual call lets the whole-file variant supply memory instead.
void fioASYNC_UNPACKER::BeginRead()
{
    fioUNPACK_INPUT* b = m_next;
    osResetEvent(b->done);
    int64_t offset = m_nextReadOffset.load(std::memory_order_relaxed);
    b->bytesRead = 0;
    b->endOfData = 0;
    b->pending = false;
    if (offset >= m_packedSize) {
        // Nothing left to read: complete at once.
        b->endOfData = 1;
        osSetEvent(b->done);
    } else {
        b->offset = offset;
        b->wanted = m_inputSize;
        b->pending = true;
        // The system reads the buffer in the background while the current
        // one inflates; EndRead then finds it in the page cache.
        posix_fadvise(m_fd, offset, m_inputSize, POSIX_FADV_WILLNEED);
    }
    // Advances by a full buffer even past the end of the file, where the next call finds nothing
    // left and marks its buffer complete.
    m_nextReadOffset.store(offset + m_inputSize, std::memory_order_relaxed);
}

// Makes the read that BeginRead planned, if one is pending, and then waits for the buffer to be
// complete. With nothing pending, the event was already set by BeginRead, Run or Restart.
void fioASYNC_UNPACKER::EndRead(bool check)
{
    fioUNPACK_INPUT* b = m_next;
    bool failed = false;
    if (b->pending) {
        b->pending = false;
        // The last buffer is usually short: with 300 bytes left and 1000 wanted, 300 are expected,
        // and only fewer than that count as a failure.
        int64_t expected = m_packedSize - b->offset;
        if (expected > b->wanted)
            expected = b->wanted;
        int64_t got = ReadAt(m_fd, b->data, expected, b->offset);
        m_readCount.fetch_add(1, std::memory_order_relaxed);
        gReadTotal.fetch_add(1, std::memory_order_relaxed);
        if (got < expected) {
            // A failed read, or a file cut short since it was opened.
            osLogSystemError("pread", got < 0 ? errno : EIO);
            failed = true;
            got = got < 0 ? 0 : got;
        }
        b->bytesRead = static_cast<int32_t>(got);
        osSetEvent(b->done);
    }
    osWaitForObject(b->done, osINFINITE);
    if (failed && check)
        fioFatalIoError();
}

// Only for times when no producer runs: before the thread is started, or after it has been joined.
void fioASYNC_UNPACKER::ClearBuffers()
{
    for (fioUNPACK_INPUT& b : m_inputs) {
        b.bytesRead = 0;
        b.endOfData = 0;
        b.pending = false;
        osResetEvent(b.done);
    }
    for (fioUNPACK_OUTPUT& b : m_outputs) {
        b.base = 0;
        b.index = 0;
        b.count = 0;
    }
}

bool fioASYNC_UNPACKER::StartThread()
{
    m_thread = osCreateThread(ThreadEntry, this, m_threadName, -1);
    if (!m_thread)
        return false;
    m_threadCount++;
    osWaitForObject(m_started, osINFINITE);
    // WAITING means that the producer owes a publish nobody has taken yet. PARKED means its
    // publish was dropped and it waits for proceed, ENDED that the end was published, IDLE that
    // there is no thread.
    m_link = LINK::WAITING;
    osSetEvent(m_proceed);
    return true;
}

void fioASYNC_UNPACKER::ThreadEntry(void* unpacker) { static_cast<fioASYNC_UNPACKER*>(unpacker)->Run(); }

// Consumer side. False means the end of the data, or that no publish is due; only in the WAITING
// state may it wait for m_filled, since otherwise nothing would set the event.
bool fioASYNC_UNPACKER::Fetch()
{
    if (m_link != LINK::WAITING)
        return false;
    osWaitForObject(m_filled, osINFINITE);
    if (m_producer->count == 0) {
        m_link = LINK::ENDED;
        return false;
    }
    // The producer left room for this much of the data before its own.
    int32_t keep = m_producer->index;
    // The copy takes the bytes just in front of the delivered buffer's index, so the clamp keeps
    // the source from starting before the buffer does.
    if (keep > m_delivered->index)
        keep = m_delivered->index;
    memcpy(m_producer->data, m_delivered->data + m_delivered->index - keep, static_cast<size_t>(keep));
    fioUNPACK_OUTPUT* filled = m_producer;
    m_producer = m_delivered;
    m_delivered = filled;
    int32_t total = m_delivered->index + m_delivered->count;
    // Reserves room at the front of the other buffer for earlier data, at most fioUNPACK_HISTORY
    // bytes; the producer writes behind it.
    m_producer->index = total < fioUNPACK_HISTORY ? total : fioUNPACK_HISTORY;
    m_producer->count = 0;
    // Comes last: from here on the producer owns m_producer and reads the index and count set
    // above.
    osSetEvent(m_proceed);
    return true;
}

// Consumer side. Output resumes at the start of the block holding the target, not at the target:
// one in the middle of the third block gives block 2 and a base of two block sizes.
void fioASYNC_UNPACKER::Restart(int32_t target)
{
    if (target < 0)
        target = 0;
    if (m_link == LINK::WAITING) {
        // The producer has published and waits for proceed (or, with the
        // end published, returns): its buffer is dropped.
        osWaitForObject(m_filled, osINFINITE);
        m_link = m_producer->count == 0 ? LINK::ENDED : LINK::PARKED;
    }
    m_restartCount++;
    const int32_t block = target / fioPACKED_BLOCK_SIZE;
    const int32_t base = block * fioPACKED_BLOCK_SIZE;
    m_delivered->base = base;
    m_delivered->index = 0;
    m_delivered->count = 0;
    if (block >= m_blockCount || !m_ready)
        return;   // past the data: Fetch answers the end; a parked producer stays parked
    // Rounds the block's offset down to a multiple of the input size. If that size were 1000 and
    // the block began at 2500, reading would start at 2000 and Run would skip the first 500 bytes.
    const int64_t alignedRead = int64_t(m_offsets[block]) / m_inputSize * m_inputSize;
    // The producer is blocked inside publish, so its fields can be changed here without a lock. It
    // may also have been parked by an earlier restart past the end.
    if (m_link == LINK::PARKED) {
        // Whatever the producer asked of its next input buffer is dropped;
        // its EndRead finds the buffer complete.
        m_next->pending = false;
        osSetEvent(m_next->done);
        for (fioUNPACK_INPUT& b : m_inputs) {
            b.bytesRead = 0;
            b.endOfData = 0;
        }
        m_producer->base = base;
        m_producer->index = 0;
        m_producer->count = 0;
        m_nextReadOffset.store(alignedRead, std::memory_order_relaxed);
        m_seekRequest = true;
        m_link = LINK::WAITING;
        osSetEvent(m_proceed);
        return;
    }
    // The producer has ended: a new one starts at the target.
    JoinThread();
    // This zeroes the bases as well, so both are set again after it.
    ClearBuffers();
    m_delivered->base = base;
    m_producer->base = base;
    m_nextReadOffset.store(alignedRead, std::memory_order_relaxed);
    m_seekRequest = true;
    // With no producer to publish, Fetch must see ENDED, or it would wait forever.
    if (!StartThread())
        m_link = LINK::ENDED;
}

// Producer thread. Each pass takes one input buffer, decodes the blocks that end in it and carries
// a cut-off one over to the next pass. A stop is noticed only in the waits, at the start and after
// each publish.
void fioASYNC_UNPACKER::Run()
{
    unsigned char* carryBuffer = static_cast<unsigned char*>(dsMalloc(fioPACKED_MAX_BLOCK_BYTES));
    fioBLOCK_DECODER decoder;
    bool ready = carryBuffer && decoder.InitBlockDecoder();
    osHANDLE waits[2];
    waits[kStopIndex] = m_stop;
    waits[kProceedIndex] = m_proceed;
    osSetEvent(m_started);
    bool stopped = osWaitForAny(2, waits, osINFINITE) != kProceedIndex;

    int64_t pos = m_nextReadOffset.load(std::memory_order_relaxed);   // packed offset of the current input
    int64_t outPos = m_producer->base;                                // unpacked offset of the producer's next byte
    int32_t carry = 0;
    // A failed set-up skips the loop and goes straight to publishing the end, so the consumer is
    // not left waiting.
    bool broken = !ready;

    enum class PUBLISHED { GO_ON, STOPPED, SEEK };
    auto publish = [&](int32_t produced) {
        m_producer->count = produced;
        // The base is the unpacked offset of the buffer's first byte, reserved front included:
        // with outPos at 5000 and an index of 1000 it is 4000.
        m_producer->base = static_cast<int32_t>(outPos) - m_producer->index;
        m_publishCount.fetch_add(1, std::memory_order_release);
        osSetEvent(m_filled);
        outPos += produced;
        if (osWaitForAny(2, waits, osINFINITE) != kProceedIndex)
            return PUBLISHED::STOPPED;
        return m_seekRequest ? PUBLISHED::SEEK : PUBLISHED::GO_ON;
    };

    if (!stopped && !broken)
        BeginRead();
    while (!stopped && !broken && pos < m_packedSize) {
        // The block number follows from the bytes published so far. That works because every pass
        // publishes all it decoded before the next one begins.
        int32_t index = static_cast<int32_t>(outPos / fioPACKED_BLOCK_SIZE);
        if (index >= m_blockCount && carry == 0)
            break;
        EndRead(true);
        fioUNPACK_INPUT* swap = m_current;
        m_current = m_next;
        m_next = swap;
        if (pos + m_inputSize < m_packedSize)
            BeginRead();
        else
            osSetEvent(m_next->done);

        int64_t available = m_packedSize - pos < m_inputSize ? m_packedSize - pos : m_inputSize;
        const int32_t limit = m_current->bytesRead < available ? m_current->bytesRead : static_cast<int32_t>(available);
        const unsigned char* in = m_current->data;
        int32_t used = 0;
        unsigned char* out = m_producer->data + m_producer->index;
        int32_t room = m_outputSize - m_producer->index;
        int32_t produced = 0;
        bool wholePass = true;   // false: the block loop is left for the next input buffer

        if (carry > 0) {
            // The block began in an earlier input buffer.
            int64_t rest = BlockEnd(index) - pos;
            if (rest > limit) {
                memcpy(carryBuffer + carry, in, static_cast<size_t>(limit));
                carry += limit;
                wholePass = false;
            } else {
                memcpy(carryBuffer + carry, in, static_cast<size_t>(rest));
                int32_t n;
                if (!decoder.DecodeBlock(carryBuffer, carry + static_cast<int32_t>(rest), out, &n)) {
                    broken = true;
                    wholePass = false;
                } else {
                    used += static_cast<int32_t>(rest);
                    out += fioPACKED_BLOCK_SIZE;
                    produced += fioPACKED_BLOCK_SIZE;
                    index++;
                }
                carry = 0;
            }
        }
        if (wholePass && m_seekRequest) {
            // After a restart the input starts at an aligned offset before
            // the block.
            m_seekRequest = false;
            used = static_cast<int32_t>(m_offsets[index] - pos);
        }
        PUBLISHED result = PUBLISHED::GO_ON;
        while (wholePass && index < m_blockCount) {
            // A block cut off by the end of the input is not decoded yet: with a limit of 1000,
            // 900 used and a size of 200, the first 100 bytes go to the carry buffer.
            int64_t size = BlockEnd(index) - m_offsets[index];
            if (used + size > limit) {
                carry = limit > used ? limit - used : 0;
                memcpy(carryBuffer, in + used, static_cast<size_t>(carry));
                break;
            }
            if (produced + fioPACKED_BLOCK_SIZE < room) {
                int32_t n;
                if (!decoder.DecodeBlock(in + used, static_cast<int32_t>(size), out, &n)) {
                    // Damage ends the data early. The blocks decoded before it are still published
                    // below, and the end follows unless a restart comes first.
                    broken = true;
                    break;
                }
                used += static_cast<int32_t>(size);
                out += fioPACKED_BLOCK_SIZE;
                produced += fioPACKED_BLOCK_SIZE;
                index++;
            } else {
                // The output buffer is full, so it is handed over and the same block is tried
                // again in the other one; `index` and `used` have not moved.
                result = publish(produced);
                produced = 0;
                if (result != PUBLISHED::GO_ON)
                    break;
                out = m_producer->data + m_producer->index;
                room = m_outputSize - m_producer->index;
            }
        }
        // Hands over a partly filled buffer too, so nothing decoded is left behind when the input
        // buffers swap.
        if (result == PUBLISHED::GO_ON && produced > 0)
            result = publish(produced);
        if (result == PUBLISHED::STOPPED) {
            stopped = true;
            break;
        }
        if (result == PUBLISHED::SEEK) {
            // A restart arrived while this buffer waited: continue at the
            // input that holds the target's block.
            EndRead(true);
            // Position and output offset come from what Restart stored before it set proceed. The
            // carried bytes belong to the old place and are dropped, and an earlier damaged block
            // no longer counts.
            outPos = m_producer->base;
            pos = m_nextReadOffset.load(std::memory_order_relaxed);
            carry = 0;
            broken = false;
            BeginRead();
            continue;
        }
        pos += available;
    }
    if (!stopped) {
        // The end of the data: an empty buffer makes the consumer's next
        // Fetch answer false.
        m_producer->count = 0;
        m_publishCount.fetch_add(1, std::memory_order_release);
        osSetEvent(m_filled);
    }
    // A read asked of the next buffer is dropped, not made.
    m_next->pending = false;
    decoder.EndBlockDecoder();
    dsFree(carryBuffer);
    // Set last, after the thread has finished with the shared members, because JoinThread waits
    // for it.
    osSetEvent(m_finished);
}

// --- whole-file unpacker ---------------------------------------------------------

fioSYNC_UNPACKER::fioSYNC_UNPACKER(uint32_t mode, fioFILE_PACKED* owner) : fioASYNC_UNPACKER(mode, owner)
{
    m_threadName = "sync_io_unpack";
}

fioSYNC_UNPACKER::~fioSYNC_UNPACKER()
{
    // The thread reads the image and calls this class's BeginRead: it ends
    // before either goes.
    Shutdown();
    dsFree(m_image);
}

// Reads the whole file into memory and closes it before the thread starts. Unlike the streaming
// Start, it reports a missing, short or damaged file by returning false.
bool fioSYNC_UNPACKER::Start(const char* path)
{
    int fd = OpenPacked(path, &m_packedSize);
    if (fd < 0)
        return false;
    dsFree(m_image);
    // An empty file still asks for one byte, so a null image can only mean a failed allocation.
    m_image = static_cast<unsigned char*>(dsMalloc(static_cast<size_t>(m_packedSize > 0 ? m_packedSize : 1)));
    int64_t got = m_image ? ReadAt(fd, m_image, m_packedSize, 0) : -1;
    close(fd);
    if (got < m_packedSize)
        return false;
    if (!TakeBlockTable(m_image, m_packedSize))
        return false;
    m_nextReadOffset.store(fioPACKED_HEADER_SIZE, std::memory_order_relaxed);
    ClearBuffers();
    m_ready = StartThread();
    return m_ready;
}

// Points the buffer into the image instead of copying; past the end it falls back to the buffer's
// own storage with zero bytes. Nothing is left pending, so EndRead makes no read.
void fioSYNC_UNPACKER::BeginRead()
{
    fioUNPACK_INPUT* b = m_next;
    int64_t offset = m_nextReadOffset.load(std::memory_order_relaxed);
    int64_t n = m_packedSize - offset;
    if (n > m_inputSize)
        n = m_inputSize;
    if (n < 0)
        n = 0;
    b->data = n > 0 ? m_image + offset : b->storage;
    b->endOfData = n == 0;
    b->pending = false;
    osSetEvent(b->done);
    b->bytesRead = static_cast<int32_t>(n);
    m_nextReadOffset.store(offset + n, std::memory_order_relaxed);
}
