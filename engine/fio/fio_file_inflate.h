// Inflating files: a read-only file object over a zlib stream in memory.
//
// The file's size is the unpacked size; reads inflate as they go. Reading
// forward past bytes not yet read inflates and drops them (into a block on
// the stack for a gap of at most 64 KB on the main thread, else into a
// block of at most 64 KB from the engine heap, freed afterwards); a read
// before the bytes already inflated starts the stream again from its
// beginning. A file may show only the end of its stream (the last part of
// a package entry of several parts): its bytes start after `skip` bytes of
// the stream.
// The packed bytes are borrowed: they must outlive the file. Entries of
// packages and packed memory records are read through it.
#pragma once

#include <cstdint>

#include "engine/fio/fio_file.h"

struct fioINFLATE_STATE;

// zlib's allocation callbacks over the engine heap, for every inflater of
// the engine (zalloc and zfree of a z_stream).
void* fioZlibAlloc(void* opaque, unsigned items, unsigned size);
void fioZlibFree(void* opaque, void* block);

class fioFILE_INFLATE : public fioFILE {
public:
    fioFILE_INFLATE() = default;
    ~fioFILE_INFLATE() override;

    // Opens over packedSize bytes of a zlib stream (with its zlib header)
    // that inflates to skip + unpackedSize bytes, of which the file shows
    // the last unpackedSize (the first skip are inflated and dropped at
    // once). The file is read-only: the write and append bits of mode are
    // dropped and the read bit is added. False (the file closed) on a null
    // stream, a negative size or a stream that does not reach skip bytes.
    bool Open(const void* packed, int32_t packedSize, int32_t unpackedSize, uint32_t mode, int32_t skip = 0);
    bool Close() override;
    bool CanAccess(int32_t bytes) override;
    void SetReadAhead(int32_t) override {}
    const char* GetName() override { return "packed buffer"; }
    // Positioning is lazy: the next read starts at the file's position.
    // Clears fioFLAG_READ_ERROR, as a memory file's raw seek does.
    void SeekRaw(int32_t position) override;
    // Reads at the position. A read past the unpacked size copies nothing
    // and sets fioFLAG_READ_ERROR, as a memory file does; a stream that is
    // damaged or ends early sets it too and answers the bytes it gave.
    int32_t ReadRaw(void* destination, int32_t bytes) override;
    // Read-only: sets fioFLAG_WRITE_ERROR.
    void WriteRaw(const void* source, int32_t bytes) override;
    void Flush() override {}

    // Forward skips made through a heap block so far, in the process (a
    // count for tests and statistics).
    static int64_t GetHeapSkipCount();

private:
    bool Restart();
    // Inflates n bytes into destination; the bytes given.
    int32_t Inflate(unsigned char* destination, int32_t bytes);
    // Inflates and drops n bytes; the bytes dropped.
    int32_t Drop(int32_t bytes);
    void FreeState();

    fioINFLATE_STATE* m_state = nullptr;
    const unsigned char* m_packed = nullptr;
    int32_t m_packedSize = 0;
    int32_t m_streamPosition = 0;   // unpacked bytes produced so far
    int32_t m_skip = 0;             // stream bytes ahead of the file's first
    bool m_broken = false;          // the stream failed; reset by a restart
};
