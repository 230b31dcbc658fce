/*
 * Puts a disk file under the base file object: small writes gather in m_writeBuffer, while reads
 * and seeks first write those bytes out, so the operating system sees everything in call order.
 * m_rawPosition remembers the system's offset between reads and is forgotten after a write. Open
 * picks one of two routes: write alone works on a replacement's temporary, other modes on the file
 * itself. Close ends both routes, and the failure paths of Open go through it too, so a
 * half-opened file is undone in one place.
 */
#include "engine/fio/fio_file_disk.h"

#include <cstring>

#include "engine/os/os_heap.h"

fioFILE_DISK::~fioFILE_DISK()
{
    // Close comes first because it still writes pending bytes from the buffer freed next.
    Close();
    dsFree(m_writeBuffer);
    DropReadAhead();
}

bool fioFILE_DISK::FlushPending()
{
    // With nothing pending this succeeds even without a handle, so closing a closed file is no
    // write failure.
    if (m_pending == 0)
        return true;
    int32_t n = m_pending;
    // Cleared before the write, so bytes that fail are dropped and not tried again; the error flag
    // keeps the failure.
    m_pending = 0;
    m_rawPosition = -1;
    if (!m_handle || osWriteFile(m_handle, m_writeBuffer, n) != n) {
        m_flags |= fioFLAG_WRITE_ERROR;
        return false;
    }
    return true;
}

bool fioFILE_DISK::Open(const char* path, uint32_t mode, int32_t readAhead)
{
    // Asked before any member changes, so a refusal leaves a file that is already open untouched.
    if (fioOPEN_HOOK hook = fioGetOpenHook())
        if (hook(path, mode, readAhead) == 0)
            return false;
    if (m_handle || m_path[0])
        Close();
    if (!path || strlen(path) >= static_cast<size_t>(fioMAX_PATH)) {
        Close();
        return false;
    }
    strcpy(m_path, path);
    m_flags = mode;
    m_position = 0;
    m_size = 0;
    m_rawPosition = -1;
    FreeChunkTable();
    SetReadAhead(readAhead);

    uint32_t osMode;
    // The order of the tests decides mixed modes: write with append opens for appending, read with
    // append but no write opens for reading.
    if ((mode & (fioFLAG_READ | fioFLAG_WRITE)) == (fioFLAG_READ | fioFLAG_WRITE))
        osMode = osFILE_READ | osFILE_WRITE;
    else if (mode & fioFLAG_READ)
        osMode = osFILE_READ;
    else if (mode & fioFLAG_APPEND)
        osMode = osFILE_APPEND | osFILE_CREATE_FOLDERS;
    else if (mode & fioFLAG_WRITE)
        osMode = osFILE_WRITE | osFILE_CREATE_FOLDERS;
    else
        osMode = 0;
    if (!m_path[0]) {
        Close();
        return false;
    }
    if (osMode == (osFILE_WRITE | osFILE_CREATE_FOLDERS)) {
        m_replacement = osBeginReplace(m_path, osFILE_CREATE_FOLDERS);
        m_handle = osGetReplaceFile(m_replacement);
        if (!m_handle) {
            Close();
            return false;
        }
        return true;
    }
    // The old attributes are saved for Close, which also puts them back when the open below fails.
    if (osMode & (osFILE_WRITE | osFILE_APPEND)) {
        uint32_t attributes = osGetFileAttributes(m_path);
        if (attributes != osATTR_INVALID && (attributes & osATTR_READONLY)) {
            m_savedAttributes = attributes;
            osSetFileAttributes(m_path, attributes & ~osATTR_READONLY);
            m_readOnlyCleared = true;
        }
    }
    m_handle = osOpenFile(m_path, osMode);
    if (!m_handle) {
        Close();
        return false;
    }
    if (osMode & (osFILE_READ | osFILE_APPEND)) {
        int32_t size = osGetFileSize(m_handle);
        if (size < 0) {
            Close();
            return false;
        }
        m_size = size;
        if (osMode == (osFILE_APPEND | osFILE_CREATE_FOLDERS))
            m_position = size;   // appended bytes go after the old ones
    }
    return true;
}

bool fioFILE_DISK::Close()
{
    bool ok = fioFILE::Close();
    // The flush stands left of the && so that it runs even when the base's Close failed.
    ok = FlushPending() && ok;
    if (m_replacement) {
        // The errno of a failed write is kept for the caller's report.
        if (ok)
            ok = osCommitReplace(m_replacement);
        else
            osAbandonReplace(m_replacement);
        m_replacement = nullptr;
        // The handle belongs to the replacement, so it is cleared here to keep osCloseFile below
        // from closing it again.
        m_handle = nullptr;
    }
    if (m_handle) {
        osCloseFile(m_handle);
        m_handle = nullptr;
    }
    m_rawPosition = -1;
    if (m_readOnlyCleared) {
        // Needs m_path, which is therefore emptied only afterwards.
        osSetFileAttributes(m_path, m_savedAttributes);
        m_readOnlyCleared = false;
    }
    m_path[0] = 0;
    m_flags = 0;
    return ok;
}

void fioFILE_DISK::Discard()
{
    if (m_replacement) {
        osAbandonReplace(m_replacement);
        m_replacement = nullptr;
        m_handle = nullptr;
        // Without this, Close would try to flush the bytes with no handle and report a write
        // error.
        m_pending = 0;
        m_flags &= ~fioFLAG_PATCH_CHUNKS;   // nothing is left to patch
    }
    Close();
}

void fioFILE_DISK::SeekRaw(int32_t position)
{
    FlushPending();
    // A flush that wrote something has just set m_rawPosition to -1, so the shortcut is taken only
    // if nothing moved the offset since.
    if (m_handle && (m_rawPosition == position || osSeekFile(m_handle, 0, position) == position)) {
        m_rawPosition = position;
        m_flags &= ~fioFLAG_READ_ERROR;
    } else {
        m_rawPosition = -1;
        m_flags |= fioFLAG_WRITE_ERROR;
    }
}

int32_t fioFILE_DISK::ReadRaw(void* destination, int32_t bytes)
{
    FlushPending();
    if (bytes <= 0)
        return 0;
    int32_t got = m_handle ? osReadFile(m_handle, destination, bytes) : -1;
    if (got != bytes)
        m_flags |= fioFLAG_READ_ERROR;
    if (got < 0 || m_rawPosition < 0)
        m_rawPosition = -1;
    else
        m_rawPosition += got;
    return got < 0 ? 0 : got;
}

void fioFILE_DISK::WriteRaw(const void* source, int32_t bytes)
{
    if (bytes <= 0)
        return;
    if (!m_writeBuffer)
        m_writeBuffer = static_cast<unsigned char*>(dsMalloc(static_cast<size_t>(m_writeBufferSize)));
    const unsigned char* p = static_cast<const unsigned char*>(source);
    // Strictly less, so the buffer is never left full: with 4096 bytes and 4000 pending, 95 more
    // are just copied, 96 fill it and are written at once.
    if (bytes < m_writeBufferSize - m_pending) {
        memcpy(m_writeBuffer + m_pending, p, static_cast<size_t>(bytes));
        m_pending += bytes;
        return;
    }
    // Fill the buffer and write it out; large writes go straight through.
    int32_t fill = m_writeBufferSize - m_pending;
    memcpy(m_writeBuffer + m_pending, p, static_cast<size_t>(fill));
    m_pending += fill;
    p += fill;
    bytes -= fill;
    if (!FlushPending())
        return;
    // Example with a 4096-byte buffer and 1000 pending: of 10000 new bytes 3096 fill the buffer,
    // 4096 go straight to the file and 2808 stay pending.
    int32_t whole = bytes - bytes % m_writeBufferSize;
    if (whole > 0) {
        if (!m_handle || osWriteFile(m_handle, p, whole) != whole) {
            m_flags |= fioFLAG_WRITE_ERROR;
            return;
        }
        p += whole;
        bytes -= whole;
    }
    memcpy(m_writeBuffer, p, static_cast<size_t>(bytes));
    m_pending = bytes;
}

void fioFILE_DISK::Flush() { FlushPending(); }

void fioFILE_DISK::SetWriteBufferSize(int32_t bytes)
{
    if (bytes <= 0)
        return;
    // Pending bytes must leave first, as a smaller buffer could not hold them.
    FlushPending();
    m_writeBuffer = static_cast<unsigned char*>(dsRealloc(m_writeBuffer, static_cast<size_t>(bytes)));
    m_writeBufferSize = bytes;
}
