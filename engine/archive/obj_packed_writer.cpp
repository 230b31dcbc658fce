/*
 * Writes a packed stream as a replacement for the target file, with the blocks first and the
 * header last. Begin leaves a gap for the header, AddBlock compresses its input and passes the
 * result to AddRawBlock, and AddRawBlock appends it and notes where it starts. End seeks back to
 * fill the gap with the count and offsets, then commits. A failed step sets m_failed, which stays
 * set until the next Begin and makes End drop the replacement.
 */
#include "engine/archive/obj_packed_writer.h"

#include <cstring>
#include <zlib.h>

#include "engine/archive/fio_unpacker.h"
#include "engine/os/os_heap.h"

namespace {

void PutLe32(unsigned char* p, int32_t v)
{
    // Lowest byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12. The
    // cast to unsigned keeps the shift free of sign bits.
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}

}   // namespace

fioPACKED_WRITER::~fioPACKED_WRITER()
{
    osAbandonReplace(m_replacement);   // a file never ended stays as it was
    dsFree(m_offsets);
}

bool fioPACKED_WRITER::Begin(const char* path)
{
    osAbandonReplace(m_replacement);
    m_replacement = osBeginReplace(path, 0);
    m_file = osGetReplaceFile(m_replacement);
    m_count = 0;
    m_offset = fioPACKED_HEADER_SIZE;
    m_failed = !m_file;
    // The table has room for the largest block count and is kept for later Begin calls, so
    // AddRawBlock never has to grow it.
    if (!m_offsets)
        m_offsets = static_cast<int32_t*>(dsMalloc(sizeof(int32_t) * fioPACKED_MAX_BLOCKS));
    if (m_failed)
        return false;
    // The header region is written whole at End; the blocks follow it.
    m_failed = osSeekFile(m_file, 0, fioPACKED_HEADER_SIZE) != fioPACKED_HEADER_SIZE;
    return !m_failed;
}

bool fioPACKED_WRITER::AddRawBlock(const void* bytes, int32_t size)
{
    // m_offset is 64-bit, so the sum cannot wrap before it is compared with the limit.
    if (!m_file || m_count >= fioPACKED_MAX_BLOCKS || size < 0 || m_offset + size > osMAX_FILE_SIZE) {
        m_failed = true;
        return false;
    }
    if (size > 0 && osWriteFile(m_file, bytes, size) != size) {
        m_failed = true;
        return false;
    }
    // The offset is stored only after the write succeeded and before m_offset moves on, so it is
    // the block's first byte. With a first block of 100 bytes, the second entry is the header size
    // plus 100.
    m_offsets[m_count++] = static_cast<int32_t>(m_offset);
    m_offset += size;
    return true;
}

int32_t fioPACKED_WRITER::AddBlock(const void* bytes, int32_t size, int level, int32_t padTo)
{
    if (size < 0 || size > fioPACKED_BLOCK_SIZE || padTo > fioPACKED_MAX_BLOCK_BYTES) {
        m_failed = true;
        return -1;
    }
    unsigned char* block = static_cast<unsigned char*>(dsMalloc(fioPACKED_MAX_BLOCK_BYTES));
    uLongf packed = fioPACKED_MAX_BLOCK_BYTES;
    int32_t result = -1;
    // packed goes in as the buffer's capacity and comes back as the stream's length; output that
    // does not fit makes compress2 fail, and the block is refused.
    if (compress2(block, &packed, static_cast<const Bytef*>(bytes), static_cast<uLong>(size), level) == Z_OK) {
        int32_t length = static_cast<int32_t>(packed);
        if (padTo > length) {
            // The trailer moves to the end; the filler before it lies after
            // the deflate data's end, where no reader looks.
            memmove(block + padTo - 4, block + length - 4, 4);
            // For a packed length of 100 and padTo 120, the trailer moves from bytes 96-99 to
            // 116-119 and the zeros cover 96-115.
            memset(block + length - 4, 0, static_cast<size_t>(padTo - length));
            length = padTo;
        }
        if ((padTo <= 0 || length == padTo) && length <= fioPACKED_MAX_BLOCK_BYTES && AddRawBlock(block, length))
            result = length;
    }
    dsFree(block);
    if (result < 0)
        m_failed = true;
    return result;
}

bool fioPACKED_WRITER::End()
{
    if (!m_file)
        return false;
    // Zeroed memory, so the table entries past m_count are written as 0.
    unsigned char* header = static_cast<unsigned char*>(dsCalloc(1, fioPACKED_HEADER_SIZE));
    PutLe32(header, m_count);
    for (int32_t i = 0; i < m_count; i++)
        PutLe32(header + 4 + 4 * i, m_offsets[i]);
    if (osSeekFile(m_file, 0, 0) != 0 || osWriteFile(m_file, header, fioPACKED_HEADER_SIZE) != fioPACKED_HEADER_SIZE)
        m_failed = true;
    dsFree(header);
    if (m_failed)
        osAbandonReplace(m_replacement);
    else
        m_failed = !osCommitReplace(m_replacement);
    // Both handles are cleared whatever the outcome, so a second End returns false and the
    // destructor has no settled replacement left to abandon.
    m_replacement = nullptr;
    m_file = nullptr;
    return !m_failed;
}

bool fioWritePackedStream(const char* path, const void* bytes, int64_t size, int level)
{
    fioPACKED_WRITER writer;
    if (!writer.Begin(path))
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    // 70,000 bytes become blocks of 32,768, 32,768 and 4,464. Size 0 skips the loop and leaves a
    // header with count 0.
    for (int64_t at = 0; at < size; at += fioPACKED_BLOCK_SIZE) {
        int64_t n = size - at < fioPACKED_BLOCK_SIZE ? size - at : fioPACKED_BLOCK_SIZE;
        // AddBlock has already set m_failed here, so End abandons the file and returns false.
        if (writer.AddBlock(p + at, static_cast<int32_t>(n), level) < 0)
            break;
    }
    return writer.End();
}
