// Disk files: a file object over an operating-system file, with writes
// collected in a 4096-byte buffer and reads through the base's read-ahead.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/fio/fio_file.h"
#include "engine/fio/fnm_name.h"
#include "engine/os/os_file.h"

class fioFILE_DISK : public fioFILE {
public:
    fioFILE_DISK() { m_path[0] = 0; }
    fioFILE_DISK(const char* path, uint32_t mode) : fioFILE_DISK() { Open(path, mode, 0); }
    fioFILE_DISK(const dsSTRING& path, uint32_t mode) : fioFILE_DISK() { Open(path.CStr(), mode, 0); }
    ~fioFILE_DISK() override;

    // Opens path with the fioFLAG_* mode: read and write, read (existing
    // file), append (created with its folders when missing, positioned at
    // the end) or write (folders created). Write alone replaces the file
    // (os/os_file.h): the bytes go to a temporary beside it, which takes
    // the file's place at Close when every byte was written; until then, or
    // when a write fails, the old file stays whole. The open hook may refuse
    // first (the file then stays as it was). A path of fioMAX_PATH
    // characters or more is refused. A read-only file opened for reading
    // and writing or appending is made writable until it is closed (a
    // replaced one keeps its permissions). A file already open is closed
    // first.
    bool Open(const char* path, uint32_t mode, int32_t readAhead);
    // Closes; a file opened for writing alone replaces the old one now,
    // unless a write failed. False when anything failed (the old file is
    // then whole).
    bool Close() override;
    // Closes a file opened for writing alone without replacing the old
    // file, for a writer that gives up; like Close for other modes.
    void Discard();
    const char* GetName() override { return m_path; }
    void SeekRaw(int32_t position) override;
    int32_t ReadRaw(void* destination, int32_t bytes) override;
    void WriteRaw(const void* source, int32_t bytes) override;
    void Flush() override;
    // Reallocates the write buffer to n bytes (its pending bytes are written
    // out first).
    void SetWriteBufferSize(int32_t bytes);
    bool IsOpen() const { return m_handle != nullptr; }

private:
    bool FlushPending();

    char m_path[fioMAX_PATH];
    osFILE_HANDLE m_handle = nullptr;
    osREPLACEMENT m_replacement = nullptr;   // writing alone: the handle is its temporary
    // The operating system's offset in the file when known (-1: not known,
    // as after a write): a raw seek to it needs no system call, which saves
    // one call on every read-ahead refill of a file read front to back.
    int64_t m_rawPosition = -1;
    bool m_readOnlyCleared = false;
    uint32_t m_savedAttributes = 0;
    unsigned char* m_writeBuffer = nullptr;
    int32_t m_pending = 0;
    int32_t m_writeBufferSize = 4096;
};
