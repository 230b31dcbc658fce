/*
 * Wraps a payload in a checksummed, compressed container and unwraps it again. Packing goes from
 * the inside out: stream, length, then CRC. Unpacking checks in the opposite order, so nothing is
 * decompressed until the CRC and the length have passed. Every unpacking failure goes through
 * Damaged, which leaves the caller an open, empty payload.
 */
#include "engine/user/sys_user_storage.h"

#include <zlib.h>

#include <cstring>

#include "engine/fio/fio_file_mem.h"

namespace {

constexpr uint32_t kReadWrite = fioFLAG_READ | fioFLAG_WRITE;

// Assembling the value byte by byte gives the same result whatever the machine's byte order.
uint32_t ReadLittle32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteLittle32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

uint32_t Crc(const uint8_t* bytes, int32_t size) { return uint32_t(crc32(0L, bytes, uInt(size))); }

// The payload emptied, open for reading and writing.
int32_t Damaged(fioFILE_MEM& payload)
{
    payload.OpenWrite(0, kReadWrite);
    return sysUSER_STORAGE_DAMAGED;
}

}   // namespace

bool sysPackUserStorage(const void* payload, int32_t size, dsVECTOR<uint8_t>& out)
{
    out.Clear();
    if (size < 0 || size > sysUSER_STORAGE_MAX_PAYLOAD || (size > 0 && !payload))
        return false;
    uLongf streamSize = compressBound(uLong(size));
    out.Resize(sysUSER_STORAGE_HEADER_SIZE + int32_t(streamSize));
    uint8_t* bytes = out.Data();
    // An empty payload may come with a null pointer, so zlib is given a valid address to read zero
    // bytes from.
    const Bytef* source = size > 0 ? static_cast<const Bytef*>(payload) : reinterpret_cast<const Bytef*>("");
    if (compress(bytes + sysUSER_STORAGE_HEADER_SIZE, &streamSize, source, uLong(size)) != Z_OK) {
        out.Clear();
        return false;
    }
    // compressBound gave only an upper limit; compress has since put the real length in
    // streamSize, and the file is cut to it.
    const int32_t total = sysUSER_STORAGE_HEADER_SIZE + int32_t(streamSize);
    out.Resize(total);
    bytes = out.Data();
    // The length must be written before the CRC that covers it. A 16-byte payload stores
    // 0x7E3A91D5, as bytes D5 91 3A 7E.
    WriteLittle32(bytes + 4, uint32_t(size) ^ sysUSER_STORAGE_LENGTH_MASK);
    WriteLittle32(bytes, Crc(bytes + 4, total - 4));
    return true;
}

int32_t sysUnpackUserStorage(const void* data, int32_t size, fioFILE_MEM& payload)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The size test comes first, so the header is read only when all 8 bytes are there.
    if (size < sysUSER_STORAGE_HEADER_SIZE || !bytes || ReadLittle32(bytes) != Crc(bytes + 4, size - 4))
        return Damaged(payload);
    const uint32_t length = ReadLittle32(bytes + 4) ^ sysUSER_STORAGE_LENGTH_MASK;
    // Compared unsigned, so a value of 2^31 or more is rejected here and cannot turn negative in
    // the casts below.
    if (length > uint32_t(sysUSER_STORAGE_MAX_PAYLOAD))
        return Damaged(payload);
    // One byte more than the length: a stream that gives more than the
    // length stops at it and shows as too long.
    if (!payload.OpenWrite(int32_t(length) + 1, kReadWrite) || !payload.GetBuffer())
        return Damaged(payload);
    uLongf produced = uLongf(length) + 1;
    const int status = uncompress(payload.GetBuffer(), &produced, bytes + sysUSER_STORAGE_HEADER_SIZE,
                                  uLong(size - sysUSER_STORAGE_HEADER_SIZE));
    // For a length of 100 the buffer takes 101 bytes: a stream of 99 or 101 bytes succeeds but
    // differs in `produced`, and a longer one fails in zlib.
    if (status != Z_OK || produced != length)
        return Damaged(payload);
    payload.SetSize(int32_t(length));
    payload.SetPosition(0);
    return sysUSER_STORAGE_OK;
}
