// Inflating files: a read-only file object over a zlib stream in memory.
//
// The file's size is the unpacked size; reads inflate as they go. Reading
// forward past bytes not yet read inflates and drops them; a read before
// the bytes already inflated starts the stream again from its beginning.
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
    // that inflates to unpackedSize bytes. The file is read-only: the write
    // and append bits of mode are dropped and the read bit is added. False
    // (the file closed) on a null stream or a negative size.
    bool Open(const void* packed, int32_t packedSize, int32_t unpackedSize, uint32_t mode);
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

private:
    bool Restart();
    // Inflates n bytes into destination (null: dropped); the bytes given.
    int32_t Inflate(unsigned char* destination, int32_t bytes);
    void FreeState();

    fioINFLATE_STATE* m_state = nullptr;
    const unsigned char* m_packed = nullptr;
    int32_t m_packedSize = 0;
    int32_t m_streamPosition = 0;   // unpacked bytes produced so far
    bool m_broken = false;          // the stream failed; reset by a restart
};
