// Records of an animation bank file: the common loop over a record's
// sub-chunks, and the bank object record (chunk 765), one per animated
// object set.
//
// The bank object record is the template file's material record: the same
// chunk and fields (objWriteTemplateMaterial, engine/geom/obj_template_chunks.h,
// writes it), read into the same objTEMPLATE_MATERIAL (which the animation
// code names objANIM_SEQUENCE). A bank reads it by its own, stricter rules,
// every length and count bounded by the bytes left in its chunk:
//   766  name, zero-terminated or up to the chunk's end (at most 63
//        characters kept)
//   767  first value (start frame)     768  second value (end frame)
//   755  third value                   756  fourth value
//   769  fifth value
//   788  int n, then n entries {byte kind 0..25, int value, string}: the
//        26 kind slots (the record's markers)
//   775  box: int version, then for version 1 3 floats minimum and 3
//        maximum (another version leaves the box unread)
//   1    end of the record
// and any other sub-chunk makes the record invalid.
//
// Framing is the file's: a 2-byte id, a 4-byte absolute end, the content;
// bank files carry chunk sizes.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"

struct animEVENT_TAGS_SEEN;
struct objTEMPLATE_MATERIAL;

// The bank object record's chunk id.
inline constexpr uint16_t animCHUNK_BANK_OBJECT = 765;

// A 32-bit length and that many characters, all within the chunk: false
// (out unchanged) when they do not fit it or the file ends. The string
// ends at its first zero byte. Its block comes from `arena` when one is
// given (a bank's names), else from the heap.
bool animReadBankString(fioFILE& file, const fioCHUNK& chunk, dsSTRING& out, dsARENA* arena = nullptr);

// Reads one record of a bank: the file is at the record's header. When the
// header is not `id`, the file steps back to it and the answer is false.
// Otherwise every sub-chunk header goes to handle(chunk), which answers 1
// when it read the content, 0 when it does not take the chunk (the chunk is
// skipped) and -1 for bad content; the loop ends at the end-of-list chunk
// and the file moves to the record's end. False (read error set) on bad
// content or framing.
template <class HANDLE>
bool animReadBankRecord(fioFILE& file, uint16_t id, HANDLE handle)
{
    const int32_t start = file.GetPosition();
    fioCHUNK record;
    if (!fioReadListHeader(file, record))
        return false;
    if (record.id != id) {
        file.SetPosition(start);
        return false;
    }
    return fioReadChunkList(file, handle) && fioFinishListChunk(file, record);
}

// Reads a bank object record into record (set back to a new record first,
// unless the file has failed): false when the first chunk is not 765 (the
// file steps back to it), when a sub-chunk is not one of the
// record's own, or when a sub-chunk is malformed (a kind outside 0..25,
// counts or strings the chunk cannot hold). A record that
// fails leaves the file at the record's end with the read error cleared
// when its framing held, so the bank can go on with its next record;
// record is then left as read so far and must not be used. The name and
// marker texts come from `arena` when one is given; a marker text equal to
// one of the texts `seen` holds shares its block (a bank's sequences repeat
// a few event texts). A record read into again keeps its marker list's room.
bool animReadBankObject(fioFILE& file, objTEMPLATE_MATERIAL& record, dsARENA* arena = nullptr,
                        const animEVENT_TAGS_SEEN* seen = nullptr);
