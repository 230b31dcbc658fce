// Packed files: a read-only file object whose bytes are the unpacked stream
// of one packed file (archive/fio_unpacker.h has the format).
//
// The unpacking runs on the thread of the file's unpacker; the file object
// is the consumer side and belongs to one thread at a time. While open its
// size is 0x7FFFFFFF (open-ended) and its position counts unpacked bytes;
// the package format inside tells readers where the data ends. Reading past
// the unpacked stream sets fioFLAG_READ_ERROR, which is also what IsEof
// answers.
//
// Seeks: a step back of up to 32 bytes is served from the delivered buffer
// (which covers fioFILE::UnreadChunk); a step forward of less than 262,144
// bytes is read and dropped, keeping the unpacker's read-ahead going; any
// other seek restarts the unpacker at the target's block. A seek clears
// fioFLAG_READ_ERROR, as a memory file's does.
#pragma once

#include <cstdint>

#include "engine/fio/fio_file.h"

class fioASYNC_UNPACKER;

constexpr int32_t fioPACKED_FILE_SIZE = 0x7FFFFFFF;
constexpr int32_t fioPACKED_SKIP_LIMIT = 0x40000;   // forward seeks below this read on

class fioFILE_PACKED : public fioFILE {
public:
    fioFILE_PACKED() = default;
    ~fioFILE_PACKED() override;

    // Opens the packed file at path. mode must hold fioFLAG_READ (else
    // false, nothing created); fioFLAG_PACKED_WHOLE_FILE selects the
    // whole-file unpacker, fioFLAG_PACKED_SMALL_BUFFERS small input buffers
    // (archive/fio_unpacker.h). The streaming unpacker ends the program on a file
    // it cannot read; the whole-file one answers false. A file open before is
    // closed first.
    virtual bool Open(const char* path, uint32_t mode);
    // Closes and destroys the unpacker (its thread ends). True.
    bool Close() override;
    bool IsEof() override { return (m_flags & fioFLAG_READ_ERROR) != 0; }
    void SetReadAhead(int32_t) override {}
    void SeekRaw(int32_t position) override;
    // Copies from the delivered buffer, fetching the next as each empties;
    // at the end of the data sets fioFLAG_READ_ERROR and leaves the rest of
    // the destination untouched. A null destination skips. Answers the bytes
    // given.
    int32_t ReadRaw(void* destination, int32_t bytes) override;
    void WriteRaw(const void*, int32_t) override {}
    void Flush() override {}

    // The packed bytes read so far (at most the packed size); 0xFFFFFFFF
    // without an unpacker. With GetPackedSize the loader's progress.
    uint32_t GetPackedBytesRead() const;
    // The packed file's size; -1 without an unpacker.
    int32_t GetPackedSize() const;
    fioASYNC_UNPACKER* GetUnpacker() const { return m_unpacker; }

private:
    void DestroyUnpacker();

    fioASYNC_UNPACKER* m_unpacker = nullptr;
};
