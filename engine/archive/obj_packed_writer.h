// Packed-stream writer: builds the files fioFILE_PACKED reads
// (archive/fio_unpacker.h has the format), for tools, tests and benchmarks.
//
// Blocks are added one by one and the header is written at End. Each block
// packs up to 32,768 bytes as a zlib stream; it may be padded to an exact
// packed size (filler between the deflate data and the trailer, which
// readers skip), so that callers can place block borders where they need
// them. Raw blocks go in as given (for damaged streams).
#pragma once

#include <cstdint>

#include "engine/os/os_file.h"

class fioPACKED_WRITER {
public:
    fioPACKED_WRITER() = default;
    ~fioPACKED_WRITER();
    fioPACKED_WRITER(const fioPACKED_WRITER&) = delete;
    fioPACKED_WRITER& operator=(const fioPACKED_WRITER&) = delete;

    // Starts replacing the file (os/os_file.h: the old one stays whole
    // until End succeeds) and leaves room for the header.
    bool Begin(const char* path);
    // Packs bytes (0 to 32,768 of them) at zlib level (0 stores, 9 packs
    // best) as the next block; padTo > 0 pads it to exactly padTo bytes. The
    // block's packed size, or -1 (too many blocks, a size outside 6 to
    // 65,536 bytes, padTo below the packed size, a failed write).
    int32_t AddBlock(const void* bytes, int32_t size, int level, int32_t padTo = 0);
    // Adds the bytes as a block without looking at them; false on a failed
    // write or with 65,535 blocks already.
    bool AddRawBlock(const void* bytes, int32_t size);
    // Writes the header (count and offsets) and puts the file in the old
    // one's place. False when anything failed since Begin: the old file is
    // then whole.
    bool End();
    int32_t GetBlockCount() const { return m_count; }
    int64_t GetSize() const { return m_offset; }

private:
    osREPLACEMENT m_replacement = nullptr;
    osFILE_HANDLE m_file = nullptr;   // the replacement's temporary
    int32_t* m_offsets = nullptr;
    int32_t m_count = 0;
    int64_t m_offset = 0;
    bool m_failed = false;
};

// Writes size bytes as a packed stream of ceil(size / 32,768) blocks at the
// zlib level. False when the file cannot be written.
bool fioWritePackedStream(const char* path, const void* bytes, int64_t size, int level);
