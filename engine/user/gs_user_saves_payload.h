// The saves payload: the bytes a user's "saves.dat" holds inside its
// storage container (sys_user_storage.h), written and read by the saves
// manager (gs_user_saves_mng.h).
//
// Layout, every integer 32-bit little-endian, every CRC zlib's CRC-32:
//   0   CRC of bytes 4 to 23 (the rest of the header)
//   4   tag gsSAVES_TAG (-247)
//   8   length of the "savedata" block, 0 when absent
//   12  0 (reserved)
//   16  length of the "trophy_sys" block, 0 when absent
//   20  length of the "prj_info" block, always 0
//   24  the present blocks, "savedata" first, then "trophy_sys"
// A block is the CRC of its payload, then the payload; its length counts
// both. The "savedata" payload is the save-data section as parameter-script
// text, zero-terminated.
//
// The text is the user's own file: it is read as data only (no commands,
// macros or directives, ps_text_reader.h), never past its block, and every
// length is checked against the bytes present.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/fio/fio_file_mem.h"
#include "engine/ps/ps_section.h"

// The content mask: one bit per kind of content a payload can carry.
enum : int {
    gsSAVES_CONTENT_SAVEDATA = 1,
    gsSAVES_CONTENT_TROPHY_SYS = 2,
    gsSAVES_CONTENT_PRJ_INFO = 4,
    gsSAVES_CONTENT_ALL = 7,
};

inline constexpr int32_t gsSAVES_TAG = -247;
inline constexpr int32_t gsSAVES_HEADER_BYTES = 24;
// The "Version" of save data this build writes and accepts.
inline constexpr int gsSAVES_VERSION = 9;

// Writes a payload into `file` from its start and leaves the position at 0:
// with `savedata` not null its block (after setting its "Version" to
// gsSAVES_VERSION), then, with `writeTrophies` not null, a trophy block of
// what it writes at the file's position; a writer that answers false drops
// its block (length 0).
void gsWriteSavesPayload(fioFILE_MEM& file, psSECTION* savedata, bool (*writeTrophies)(fioFILE_MEM&, void*),
                         void* context);

// What a payload read gives.
struct gsSAVES_PAYLOAD {
    // The save data read (mask bit 1), an empty section when the payload
    // has no savedata block.
    psSECTION savedata;
    // Where the trophy block's payload starts in the bytes, and its size
    // (without the CRC); 0 and 0 without one.
    int32_t trophyStart = 0;
    int32_t trophySize = 0;
};

// Reads the payload [bytes, bytes + size) for the content `mask`. False,
// with the reason in `error`, for a payload shorter than its header, a
// header CRC or tag that does not match, a length outside the bytes, a
// block whose CRC does not match, savedata text without its terminating
// zero, text that is not plain data or a "Version" other than
// gsSAVES_VERSION. The trophy block is bounded and CRC-checked whenever
// `mask` asks for it.
bool gsReadSavesPayload(const uint8_t* bytes, int32_t size, int mask, gsSAVES_PAYLOAD& out, dsSTRING& error);
