// Unpacking threads: the producer side of the packed streams that
// fioFILE_PACKED (archive/obj_file_packed.h) reads.
//
// A packed stream (all integers little-endian):
//
//   offset 0        block count N (signed 32 bits, 0 to 65,535)
//   offset 4        N absolute file offsets of the blocks, ascending
//   up to 262,144   unused rest of the header region
//   262,144 on      the blocks, back to back; block 0 starts at 262,144,
//                   the last one runs to the end of the file
//
// Each block is a zlib stream of one 32,768-byte piece of the unpacked
// data: a 2-byte header, raw deflate data and a 4-byte Adler-32 trailer
// that is never read. The unpacked stream is N x 32,768 bytes long; a short
// last piece leaves the rest of its slot zero. Blocks are 6 to 65,536 bytes.
//
// Every open packed file owns one unpacker, which runs one thread (Run) that
// reads the packed file, inflates its blocks and hands the unpacked bytes to
// the reading thread in large output buffers. The reader (the consumer) and
// the thread (the producer) meet only through automatic-reset events and
// two output buffers that they swap: each buffer the producer publishes
// (event "filled") is answered by exactly one Fetch or one Restart of the
// consumer (event "proceed"). No locks. Every delivered buffer keeps up to 32
// bytes of the data before it, so small steps back need no restart.
//
// fioASYNC_UNPACKER streams: it reads the packed file in input buffers of
// 131,072 bytes (32,768 with fioFLAG_PACKED_SMALL_BUFFERS), each read into a
// 4,096-byte aligned buffer with pread, and asks the system to read the next
// buffer ahead while the current one inflates (posix_fadvise). A packed file
// that cannot be opened or read is fatal: "Fatal IO error". fioSYNC_UNPACKER
// reads the whole packed file into memory at Start and serves the reads from
// there; it fails Start instead.
//
// The header is checked before any block is read: N within 0 to 65,535, the
// first offset 262,144, ascending offsets within the file, blocks of 6 to
// 65,536 bytes. A bad header fails the whole-file Start; the streaming
// variant then delivers no data. A block whose deflate data does not end
// within its 32,768-byte slot ends the stream after the blocks before it.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/os/os_event.h"

struct z_stream_s;
class fioFILE_PACKED;

constexpr int32_t fioPACKED_HEADER_SIZE = 0x40000;       // the header region; block 0 starts here
constexpr int32_t fioPACKED_BLOCK_SIZE = 0x8000;         // unpacked bytes of one block
constexpr int32_t fioPACKED_MAX_BLOCKS = 65535;          // what the header region holds
constexpr int32_t fioPACKED_MIN_BLOCK_BYTES = 6;         // zlib header and trailer
constexpr int32_t fioPACKED_MAX_BLOCK_BYTES = 0x10000;   // the carry buffer's size
constexpr int32_t fioUNPACK_HISTORY = 32;                // bytes kept before each delivered buffer's data
constexpr int32_t fioUNPACK_INPUT_SIZE = 0x20000;
constexpr int32_t fioUNPACK_SMALL_INPUT_SIZE = 0x8000;

// Mode bits of fioFILE_PACKED::Open.
constexpr uint32_t fioFLAG_PACKED_SMALL_BUFFERS = 0x400;   // 32,768-byte input buffers
constexpr uint32_t fioFLAG_PACKED_WHOLE_FILE = 0x1000;     // fioSYNC_UNPACKER

// Reads of packed files made by every streaming unpacker of the process so
// far.
int64_t fioGetPackedReadTotal();

// Ends the program for a packed stream that cannot be read: an error box
// "Fatal IO error" (caption "Error") when a display exists, then the fatal
// stop (os/os_fatal.h), which also writes the text to stderr.
[[noreturn]] void fioFatalIoError();

// Raw inflate of single blocks (window bits -15).
class fioBLOCK_DECODER {
public:
    fioBLOCK_DECODER() = default;
    ~fioBLOCK_DECODER() { EndBlockDecoder(); }
    fioBLOCK_DECODER(const fioBLOCK_DECODER&) = delete;
    fioBLOCK_DECODER& operator=(const fioBLOCK_DECODER&) = delete;

    bool InitBlockDecoder();   // false when zlib cannot start
    void EndBlockDecoder();
    // Inflates the block's deflate data (its size bytes without the first 2
    // and the last 4) into destination, which holds capacity bytes; outSize
    // receives the bytes produced. True when the deflate stream ended within
    // capacity: the rest of destination is then zeroed. False for damaged
    // data, a stream that needs more room or input, or a block under 6
    // bytes.
    bool DecodeBlock(const void* source, int32_t size, void* destination, int32_t capacity, int32_t* outSize);
    bool DecodeBlock(const void* source, int32_t size, void* destination, int32_t* outSize)
    {
        return DecodeBlock(source, size, destination, fioPACKED_BLOCK_SIZE, outSize);
    }

private:
    z_stream_s* m_stream = nullptr;
    bool m_active = false;
};

// Checks the header of a packed file of packedSize bytes: `bytes` of it at
// header, which must hold the count and the N offsets. Answers N, or -1 for
// a header that breaks the rules above (a file shorter than the 262,144-byte
// header region among them).
int32_t fioCheckPackedHeader(const unsigned char* header, int64_t bytes, int64_t packedSize);

// One input buffer: a piece of the packed file.
struct fioUNPACK_INPUT {
    int32_t bytesRead = 0;
    int32_t endOfData = 0;
    osHANDLE done = nullptr;   // completion event, automatic reset
    int64_t offset = 0;        // the pending request
    int32_t wanted = 0;
    bool pending = false;               // issued and not yet collected
    unsigned char* data = nullptr;      // the bytes: the buffer, or the whole-file image
    unsigned char* storage = nullptr;   // the buffer
};

// One output buffer: unpacked bytes.
struct fioUNPACK_OUTPUT {
    int32_t base = 0;    // unpacked offset of data[0]
    int32_t index = 0;   // read index
    int32_t count = 0;   // unread bytes after the read index
    unsigned char* data = nullptr;
};

class fioASYNC_UNPACKER {
public:
    // mode: the fioFLAG_PACKED_SMALL_BUFFERS bit is used. Allocates the
    // buffers and events; no thread yet.
    fioASYNC_UNPACKER(uint32_t mode, fioFILE_PACKED* owner);
    // Stops the thread (it leaves at its next wait, without further reads)
    // and waits until it has ended, then frees everything.
    virtual ~fioASYNC_UNPACKER();
    fioASYNC_UNPACKER(const fioASYNC_UNPACKER&) = delete;
    fioASYNC_UNPACKER& operator=(const fioASYNC_UNPACKER&) = delete;

    // Opens the packed file, reads its header and starts the thread
    // "async_io_unpack". A file that cannot be opened or read is fatal; a
    // bad header gives a stream without data. True.
    virtual bool Start(const char* path);
    // Starts filling the next input buffer at the next read offset.
    virtual void BeginRead();
    // Waits until the next input buffer is filled; with check, a failed read
    // is fatal.
    virtual void EndRead(bool check);
    // The thread's body: the decoding loop.
    virtual void Run();

    // Consumer side. Fetch is called when the delivered buffer holds no
    // unread bytes: waits for the producer's next buffer and makes it the
    // delivered one. False at the end of the data (and from then on).
    bool Fetch();
    // Drops what the producer holds and has it continue at the block that
    // holds the unpacked offset target; the delivered buffer is then empty
    // at that block's start. A target past the data ends it (Fetch false);
    // after the end of the data a new thread starts at the target.
    void Restart(int32_t target);

    fioUNPACK_OUTPUT& GetDelivered() { return *m_delivered; }
    int64_t GetNextReadOffset() const { return m_nextReadOffset.load(std::memory_order_relaxed); }
    int64_t GetPackedSize() const { return m_packedSize; }
    int32_t GetBlockCount() const { return m_blockCount; }
    int32_t GetInputSize() const { return m_inputSize; }
    int32_t GetOutputSize() const { return m_outputSize; }
    // Whether the header was refused (the stream then has no data).
    bool IsDamaged() const { return m_damaged; }
    // Reads of the packed file made by the thread, restarts that moved the
    // producer, and threads started: for tests and statistics.
    int32_t GetReadCount() const { return m_readCount.load(std::memory_order_relaxed); }
    int32_t GetPublishCount() const { return m_publishCount.load(std::memory_order_acquire); }
    int32_t GetRestartCount() const { return m_restartCount; }
    int32_t GetThreadCount() const { return m_threadCount; }

protected:
    // How the consumer stands with the producer.
    enum class LINK {
        IDLE,      // no thread
        WAITING,   // one published buffer is due
        PARKED,    // the producer waits for proceed; its buffer was dropped
        ENDED,     // the producer published the end and returns
    };

    // Takes N and the block offsets from a header region; false (no blocks)
    // for a bad one.
    bool TakeBlockTable(const unsigned char* header, int64_t bytes);
    // Clears both input buffers and both output buffers (base 0).
    void ClearBuffers();
    // Starts the thread at the next read offset and the producer buffer's
    // base, waits until it runs and lets it go. False when no thread starts.
    bool StartThread();
    // Waits for the thread's end and closes its handle.
    void JoinThread();
    // Stops the thread, if any, and waits for its end. Every destructor
    // calls it first, while everything the thread uses is still there.
    void Shutdown();
    // The block table's end of block i (the file's end for the last block).
    int64_t BlockEnd(int32_t i) const { return i + 1 < m_blockCount ? m_offsets[i + 1] : m_packedSize; }

    fioFILE_PACKED* m_owner;
    int32_t m_inputSize;
    int32_t m_outputSize;
    int64_t m_packedSize = 0;
    std::atomic<int64_t> m_nextReadOffset{0};
    bool m_seekRequest = false;
    bool m_damaged = false;
    bool m_ready = false;   // started: the block table is there
    int m_fd = -1;
    osHANDLE m_thread = nullptr;
    const char* m_threadName = "async_io_unpack";
    LINK m_link = LINK::IDLE;

    fioUNPACK_INPUT m_inputs[2];
    fioUNPACK_INPUT* m_current = &m_inputs[0];
    fioUNPACK_INPUT* m_next = &m_inputs[1];
    fioUNPACK_OUTPUT m_outputs[2];
    fioUNPACK_OUTPUT* m_delivered = &m_outputs[0];
    fioUNPACK_OUTPUT* m_producer = &m_outputs[1];

    osHANDLE m_proceed = nullptr;
    osHANDLE m_filled = nullptr;
    osHANDLE m_stop = nullptr;
    osHANDLE m_started = nullptr;
    osHANDLE m_finished = nullptr;

    int32_t* m_offsets = nullptr;   // room for fioPACKED_MAX_BLOCKS
    int32_t m_blockCount = 0;

    std::atomic<int32_t> m_readCount{0};
    std::atomic<int32_t> m_publishCount{0};   // buffers published, the end included
    int32_t m_restartCount = 0;
    int32_t m_threadCount = 0;

private:
    static void ThreadEntry(void* unpacker);
};

class fioSYNC_UNPACKER : public fioASYNC_UNPACKER {
public:
    fioSYNC_UNPACKER(uint32_t mode, fioFILE_PACKED* owner);
    ~fioSYNC_UNPACKER() override;

    // Reads the whole packed file into memory, checks its header and starts
    // the thread "sync_io_unpack". False (no thread) when the file cannot
    // be opened or read completely, or its header is bad.
    bool Start(const char* path) override;
    // Points the next input buffer at its bytes in the image (no copy); at
    // the end of the image it marks the buffer's end of data.
    void BeginRead() override;
    // Nothing to wait for.
    void EndRead(bool) override {}

private:
    unsigned char* m_image = nullptr;
};
