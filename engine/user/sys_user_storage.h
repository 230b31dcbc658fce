// The container of the user storage files ("user.dat", "saves.dat",
// "trophy.bin" in the save folder): the bytes around a payload the storage
// never interprets.
//
// Little-endian throughout:
//   0  4  CRC-32 (zlib's crc32 from 0) of every byte from offset 4 on
//   4  4  the payload's length, exclusive-or sysUSER_STORAGE_LENGTH_MASK
//   8  .. the payload as one zlib stream (zlib's compress, default level)
// and nothing else: the file is 8 bytes longer than the stream.
//
// A payload is at most sysUSER_STORAGE_MAX_PAYLOAD bytes: a longer one is
// not packed, and a file that names a longer length is damaged, so that a
// file's length never sizes more memory than that.
//
// Any thread; no state.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"

class fioFILE_MEM;

// The results of the storage (sys_user_storage_task.h uses them too).
enum : int32_t {
    sysUSER_STORAGE_OK = 0,
    sysUSER_STORAGE_CANCELLED = 1,
    sysUSER_STORAGE_DAMAGED = 2,
    sysUSER_STORAGE_UNREADABLE = 5,
    sysUSER_STORAGE_FAILED = -1,
};

constexpr uint32_t sysUSER_STORAGE_LENGTH_MASK = 0x7E3A91C5u;
constexpr int32_t sysUSER_STORAGE_HEADER_SIZE = 8;
constexpr int32_t sysUSER_STORAGE_MAX_PAYLOAD = 64 << 20;

// The file's bytes for the payload into `out`; false (out empty) for a
// negative or too long size, or when compression fails.
bool sysPackUserStorage(const void* payload, int32_t size, dsVECTOR<uint8_t>& out);
// Reads a file's bytes: on sysUSER_STORAGE_OK `payload` is open for reading
// and writing at position 0 and holds exactly the payload; on
// sysUSER_STORAGE_DAMAGED (shorter than the header, a CRC that does not
// match, a length above the maximum, a stream that does not decompress or
// does not give exactly that length) it is open and empty.
int32_t sysUnpackUserStorage(const void* bytes, int32_t size, fioFILE_MEM& payload);
