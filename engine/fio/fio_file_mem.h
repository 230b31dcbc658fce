// Memory files: a file object over a block of memory, growing on writes.
// Also holds whole files loaded at once and entries of packages.
//
// The buffer is owned (it belongs to the file and may grow: by the growth
// step, 100000 bytes at first, or by doubling with step -1) or borrowed
// from the caller (fixed). After Close a file that was written keeps its
// bytes and size until it is reopened or destroyed.
#pragma once

#include "engine/fio/fio_file.h"
#include "engine/os/os_file.h"

class fioFILE_MEM : public fioFILE {
public:
    fioFILE_MEM() = default;
    ~fioFILE_MEM() override;

    bool CanAccess(int32_t bytes) override;
    bool Close() override;
    void SetReadAhead(int32_t) override {}
    const char* GetName() override { return "memory buffer"; }
    void SeekRaw(int32_t position) override;
    int32_t ReadRaw(void* destination, int32_t bytes) override;
    void WriteRaw(const void* source, int32_t bytes) override;
    void Flush() override {}
    unsigned char* GetBuffer() { return m_memory; }
    unsigned char* GetCursor() { return m_memory ? m_memory + m_position : nullptr; }

    // Opens over `buffer` (borrowed) or, with null, over an owned buffer of
    // its own. With write in the mode the size starts at 0; with read only
    // the size is `size`; with neither, false.
    bool OpenBuffer(void* buffer, int32_t size, uint32_t mode);
    // Opens an owned buffer for writing with `reserve` bytes reserved (0
    // releases the old buffer). False unless mode has write.
    bool OpenWrite(int32_t reserve, uint32_t mode);
    // Sets the flags, makes the buffer owned, position 0.
    void Reopen(uint32_t mode);
    // The whole file into the buffer; the flags and position stay. A failed
    // open, growth or short read closes the file and answers false.
    bool LoadFile(const char* path);
    bool LoadFileW(const char16_t* path);
    // The whole content of another open file.
    bool LoadFrom(fioFILE* other);
    // Replaces the file with the first size bytes (osWriteWholeFile); false,
    // the old file whole, when a byte was not written.
    bool SaveFile(const char* path);
    bool SaveFileW(const char16_t* path);
    // Starts reading the whole file in the background. The read length is
    // rounded up to whole 2048-byte units (one is always added), the size is
    // the file's.
    bool LoadFileAsync(const char* path);
    // True once the read or save has completed (closes the file); a save's
    // file replaces the old one then, and false means it did not.
    bool PollAsync();
    bool CancelAsync();   // a save cancelled leaves the old file whole
    // Starts replacing the file with the first size bytes in the background.
    bool SaveFileAsync(const char* path);
    bool Reserve(int32_t bytes);
    bool SetSize(int32_t bytes);
    void FreeBuffer();
    int32_t GetCapacity() const { return m_capacity; }
    bool OwnsBuffer() const { return m_owned; }
    void SetGrowthStep(int32_t step) { m_growthStep = step; }

private:
    // Ensures room for `needed` bytes; only an owned buffer grows. Failure
    // sets fioFLAG_WRITE_ERROR.
    bool Grow(int64_t needed, bool withStep);
    void ReleaseOwned();
    bool LoadResolved(osFILE_HANDLE h);
    void CloseAsyncHandle();

    int32_t m_capacity = 0;
    bool m_owned = true;
    bool m_alignedBuffer = false;
    int32_t m_growthStep = 100000;
    osFILE_HANDLE m_asyncHandle = nullptr;
    osREPLACEMENT m_asyncReplacement = nullptr;   // a save: m_asyncHandle is its temporary
    osOVERLAPPED_REQUEST m_request = {};
};
