// File objects: the one abstract file every subsystem reads and writes
// through, whatever holds the bytes (a disk file, a block of memory).
//
// The base keeps the logical position and size (32-bit, as the engine's
// formats are), an optional read-ahead block for reads, optional byte
// swapping of the elements read and written, sticky error flags and the
// bookkeeping of chunked records.
//
// A chunked record is a sequence of chunks, each a header {id: 16 bits, end:
// absolute offset of the first byte after the chunk, signed 32 bits} and a
// body, closed by the end marker (id 1, no body, end = its own end). Files
// with fioFLAG_SIZELESS_CHUNKS carry the id alone. A reader loops on
// HasMoreChunks, dispatches on the id and passes over unknown chunks with
// SkipChunk.
//
// A file object belongs to one thread at a time.
#pragma once

#include <cstdint>

constexpr uint32_t fioFLAG_READ = 0x1;
constexpr uint32_t fioFLAG_WRITE = 0x2;
constexpr uint32_t fioFLAG_APPEND = 0x4;
constexpr uint32_t fioFLAG_PATCH_CHUNKS = 0x8;      // write every chunk's end into its header at close
constexpr uint32_t fioFLAG_SIZELESS_CHUNKS = 0x10;  // chunk headers carry the id only
constexpr uint32_t fioFLAG_SWAP = 0x20;             // every element read or written is byte-reversed
constexpr uint32_t fioFLAG_WRITE_ERROR = 0x40;      // sticky
constexpr uint32_t fioFLAG_READ_ERROR = 0x80;       // sticky; a successful raw seek clears it
constexpr uint32_t fioFLAG_ALIGNED = 0x100;         // memory files: buffer aligned to 8192 bytes

constexpr uint16_t fioCHUNK_END_ID = 1;
constexpr int32_t fioREAD_LARGE_PIECE = 0x80000;
constexpr int32_t fioDEFAULT_READ_AHEAD = 0x10000;

// A chunk header as the writer and reader fill it.
struct fioCHUNK {
    uint16_t id = 0;
    int32_t end = -1;     // absolute end offset
    int32_t start = -1;   // position of the header
    int32_t index = -1;   // entry in the file's chunk table (writing)
};

struct fioCHUNK_ENTRY {
    int32_t start;
    int32_t end;
};

struct fioREAD_AHEAD;

class fioFILE {
public:
    fioFILE() = default;
    virtual ~fioFILE();
    fioFILE(const fioFILE&) = delete;
    fioFILE& operator=(const fioFILE&) = delete;

    // Whether `bytes` more can be read or written at the position.
    virtual bool CanAccess(int32_t bytes);
    // Patches the chunk ends (when asked), drops the read-ahead block and
    // clears the state. False when a write error was flagged.
    virtual bool Close();
    virtual bool IsEof() { return m_position >= m_size; }
    // Attaches a read-ahead block of n bytes (n < 0: 64 KB) to a file open
    // for reading only; 0 detaches it.
    virtual void SetReadAhead(int32_t bytes);
    virtual const char* GetName() { return nullptr; }
    virtual void SeekRaw(int32_t position) = 0;
    // Reads n bytes at the medium's position; answers the bytes read (a
    // short read sets fioFLAG_READ_ERROR).
    virtual int32_t ReadRaw(void* destination, int32_t bytes) = 0;
    virtual void WriteRaw(const void* source, int32_t bytes) = 0;
    virtual void Flush() = 0;

    // Sets the flags, position and size 0, drops the chunk table and sets
    // the read-ahead. True.
    bool Reset(uint32_t flags, int32_t readAhead);
    // origin 0: relative to the position; 1: absolute; others do nothing.
    // A target outside [0, 2 GB) sets fioFLAG_READ_ERROR and leaves the
    // position.
    void Seek(int32_t offset, int origin);
    void SetPosition(int32_t position) { Seek(position, 1); }
    // Reads at the position and advances it; with fioFLAG_SWAP reverses the
    // bytes of each whole element. Answers the bytes read. With read-ahead a
    // read past the end reads what is there and sets fioFLAG_READ_ERROR;
    // without, the raw read decides and the position advances by `bytes`.
    int32_t Read(void* destination, int32_t bytes, int32_t elementSize = 1);
    // Read in pieces of 512 KB, calling apKeepAliveDuringLoad(-1) after each
    // piece when more than one is needed.
    int32_t ReadLarge(void* destination, int32_t bytes, int32_t elementSize = 1);
    // Writes (byte-swapped with fioFLAG_SWAP and elements over one byte),
    // advances the position and raises the size to it. A write that would
    // pass 2 GB sets fioFLAG_WRITE_ERROR and writes nothing. Answers the new
    // position.
    int32_t WriteSwapped(const void* source, int32_t bytes, int32_t elementSize = 1);
    int32_t Write(const void* source, int32_t bytes) { return WriteSwapped(source, bytes, 1); }

    // --- chunked records ---
    void BeginChunk(uint16_t id, fioCHUNK* chunk);
    void EndChunk(fioCHUNK* chunk);
    void WriteEndChunk();
    uint16_t ReadChunkHeader(fioCHUNK* chunk);
    bool HasMoreChunks(fioCHUNK* chunk);
    bool IsAtEndChunk();
    void SkipChunk(const fioCHUNK* chunk);
    void UnreadChunk(const fioCHUNK* chunk);
    int32_t GetChunkPayloadSize(const fioCHUNK* chunk) const;
    int32_t GetChunkEnd(const fioCHUNK* chunk) const;

    int32_t GetPosition() const { return m_position; }
    int32_t GetSize() const { return m_size; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    bool HasError() const { return (m_flags & (fioFLAG_READ_ERROR | fioFLAG_WRITE_ERROR)) != 0; }
    int32_t GetChunkCount() const { return m_chunkCount; }

protected:
    void FreeChunkTable();
    // Frees the read-ahead block without touching the medium (destructors).
    void DropReadAhead();

    int32_t m_position = 0;
    int32_t m_size = 0;
    int32_t m_chunkCount = 0;
    int32_t m_chunkCapacity = 0;
    fioCHUNK_ENTRY* m_chunks = nullptr;
    fioREAD_AHEAD* m_readAhead = nullptr;
    uint32_t m_flags = 0;
};

// Called before every disk open as hook(path, mode, read-ahead size); 0
// refuses the open.
typedef int (*fioOPEN_HOOK)(const char* path, uint32_t mode, int32_t readAhead);
fioOPEN_HOOK fioSetOpenHook(fioOPEN_HOOK hook);
fioOPEN_HOOK fioGetOpenHook();

// Closes and deletes the file; null is ignored.
void fioCloseFile(fioFILE* file);
