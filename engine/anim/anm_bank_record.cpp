#include "engine/anim/anm_bank_record.h"

#include <cstring>
#include <utility>

#include "engine/anim/anm_animation.h"
#include "engine/fio/fio_bytes.h"
#include "engine/geom/obj_template_chunks.h"
#include "engine/obj/obj_track.h"

namespace {

// Box record version a bank reads the corners of.
constexpr int32_t kBankBoxVersion = 1;
// The least bytes of a marker entry: kind, value, string length.
constexpr int32_t kBankMarkerBytes = 9;

template <class T>
bool RecordReadValue(fioFILE& file, const fioCHUNK& chunk, T& out)
{
    return fioChunkRoom(file, chunk) >= 4 && file.Read(&out, 4, 4) == 4;
}

// The name: up to its terminator or the chunk's end, the first
// objTPL_MTL_NAME_MAX characters kept. With chunk sizes the chunk is left
// at its end afterwards, so the bytes that can be kept are read in one step;
// without them the name is read up to its terminator alone.
void RecordReadName(fioFILE& file, const fioCHUNK& chunk, dsSTRING& out, dsARENA* arena)
{
    char name[objTPL_MTL_NAME_MAX + 1];
    int32_t kept = 0;
    const int64_t room = fioChunkRoom(file, chunk);
    if (!file.HasSizelessChunks()) {
        const int32_t n = int32_t(room < objTPL_MTL_NAME_MAX ? room : objTPL_MTL_NAME_MAX);
        const int32_t read = n > 0 ? file.Read(name, n, 1) : 0;
        while (kept < read && name[kept] != 0)
            ++kept;
    } else {
        for (int64_t left = room; left > 0; --left) {
            uint8_t c = 0;
            if (file.Read(&c, 1, 1) != 1 || c == 0)
                break;
            if (kept < objTPL_MTL_NAME_MAX)
                name[kept++] = char(c);
        }
    }
    if (kept == 0) {
        out = dsSTRING();
        return;
    }
    std::memcpy(out.AllocBuffer(kept, arena), name, size_t(kept));
}

// Markers: a count the chunk can hold, then {kind 0..25, value, text}.
bool RecordReadMarkers(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE_MATERIAL& record, dsARENA* arena)
{
    int32_t count = 0;
    if (!RecordReadValue(file, chunk, count) || count < 0 ||
        int64_t(count) * kBankMarkerBytes > fioChunkRoom(file, chunk))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        int32_t value = 0;
        dsSTRING text;
        if (fioChunkRoom(file, chunk) < 1 || file.Read(&kind, 1, 1) != 1 || kind >= objANIM_MARKER_SLOTS ||
            !RecordReadValue(file, chunk, value) || !animReadBankString(file, chunk, text, arena))
            return false;
        record.SetMarker(kind, value, text);
    }
    return true;
}

// The box: its corners only for version 1; another version is passed over.
bool RecordReadBox(fioFILE& file, const fioCHUNK& chunk, objTEMPLATE_MATERIAL& record)
{
    int32_t version = 0;
    if (!RecordReadValue(file, chunk, version))
        return false;
    if (version != kBankBoxVersion)
        return true;
    float corners[6];
    if (fioChunkRoom(file, chunk) < 24 || file.Read(corners, 24, 4) != 24)
        return false;
    record.box.min = m3dV{corners[0], corners[1], corners[2]};
    record.box.max = m3dV{corners[3], corners[4], corners[5]};
    return true;
}

int RecordReadPart(fioFILE& file, const fioCHUNK& part, objTEMPLATE_MATERIAL& record, dsARENA* arena)
{
    switch (part.id) {
    case objCHUNK_MTL_NAME: RecordReadName(file, part, record.name, arena); return 1;
    case objCHUNK_MTL_START_FRAME: return RecordReadValue(file, part, record.startFrame) ? 1 : -1;
    case objCHUNK_MTL_END_FRAME: return RecordReadValue(file, part, record.endFrame) ? 1 : -1;
    case objCHUNK_MTL_VALUE_0: return RecordReadValue(file, part, record.values[0]) ? 1 : -1;
    case objCHUNK_MTL_VALUE_1: return RecordReadValue(file, part, record.values[1]) ? 1 : -1;
    case objCHUNK_MTL_VALUE_2: return RecordReadValue(file, part, record.values[2]) ? 1 : -1;
    case objCHUNK_MTL_SLOTS: return RecordReadMarkers(file, part, record, arena) ? 1 : -1;
    case objCHUNK_MTL_BOX: return RecordReadBox(file, part, record) ? 1 : -1;
    default: return -1;
    }
}

// --- a record held in memory -------------------------------------------------------

// The bytes of one sub-chunk's content, each read checked against its end.
struct PART_BYTES {
    const unsigned char* p;
    const unsigned char* end;

    int64_t Left() const { return end - p; }
    template <class T>
    bool Value(T& out)
    {
        static_assert(sizeof(T) == 4);
        if (Left() < 4)
            return false;
        std::memcpy(&out, p, 4);
        p += 4;
        return true;
    }
    // A 32-bit length and that many characters, cut at a zero byte; a text
    // equal to one `seen` holds shares its block.
    bool String(dsSTRING& out, dsARENA* arena, const animEVENT_TAGS_SEEN* seen)
    {
        int32_t length = 0;
        if (!Value(length) || length < 0 || length > Left())
            return false;
        const size_t kept = strnlen(reinterpret_cast<const char*>(p), size_t(length));
        const dsSTRING* known = seen && kept > 0 ? SeenText(*seen, p, kept) : nullptr;
        if (kept == 0)
            out = dsSTRING();
        else if (known)
            out = *known;
        else
            std::memcpy(out.AllocBuffer(int(kept), arena), p, kept);
        p += length;
        return true;
    }

    static const dsSTRING* SeenText(const animEVENT_TAGS_SEEN& seen, const unsigned char* chars, size_t length)
    {
        const int32_t i = seen.IndexOf(reinterpret_cast<const char*>(chars), length);
        return i >= 0 ? &seen.entries[i].text : nullptr;
    }
};

// RecordReadPart over bytes in memory: the same fields by the same rules.
bool ReadPartInMemory(uint16_t id, PART_BYTES in, objTEMPLATE_MATERIAL& record, dsARENA* arena,
                      const animEVENT_TAGS_SEEN* seen)
{
    switch (id) {
    case objCHUNK_MTL_NAME: {
        const int64_t n = in.Left() < objTPL_MTL_NAME_MAX ? in.Left() : objTPL_MTL_NAME_MAX;
        const size_t kept = strnlen(reinterpret_cast<const char*>(in.p), size_t(n));
        if (kept == 0)
            record.name = dsSTRING();
        else
            std::memcpy(record.name.AllocBuffer(int(kept), arena), in.p, kept);
        return true;
    }
    case objCHUNK_MTL_START_FRAME: return in.Value(record.startFrame);
    case objCHUNK_MTL_END_FRAME: return in.Value(record.endFrame);
    case objCHUNK_MTL_VALUE_0: return in.Value(record.values[0]);
    case objCHUNK_MTL_VALUE_1: return in.Value(record.values[1]);
    case objCHUNK_MTL_VALUE_2: return in.Value(record.values[2]);
    case objCHUNK_MTL_SLOTS: {
        int32_t count = 0;
        if (!in.Value(count) || count < 0 || int64_t(count) * kBankMarkerBytes > in.Left())
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t value = 0;
            dsSTRING text;
            if (in.Left() < 1 || in.p[0] >= objANIM_MARKER_SLOTS)
                return false;
            const uint8_t kind = *in.p++;
            if (!in.Value(value) || !in.String(text, arena, seen))
                return false;
            record.SetMarker(kind, value, std::move(text));
        }
        return true;
    }
    case objCHUNK_MTL_BOX: {
        int32_t version = 0;
        if (!in.Value(version))
            return false;
        if (version != kBankBoxVersion)
            return true;
        float corners[6];
        if (in.Left() < 24)
            return false;
        std::memcpy(corners, in.p, 24);
        record.box.min = m3dV{corners[0], corners[1], corners[2]};
        record.box.max = m3dV{corners[3], corners[4], corners[5]};
        return true;
    }
    default: return false;
    }
}

// The next `bytes` bytes of a file held in memory that has not failed,
// reads unswapped and has chunk sizes, when it holds them all: their
// address, the position unmoved. Null for any other file.
const unsigned char* BytesInMemory(const fioFILE& file, int32_t bytes)
{
    int32_t left = 0;
    const unsigned char* p = file.GetBytesInMemory(left);
    return p && bytes >= 0 && bytes <= left ? p : nullptr;
}

// The whole record read from the bytes of a file held in memory, every
// sub-chunk inside the record: true, the file at the record's end. False,
// the file unmoved, for any other file or record (the record may be
// partly filled), which the chunk loop reads again and judges.
// The five value chunks as the writer lays them out one after another (the
// frames, then the third, first and second values: each a header and its 4
// bytes), starting at q, absolute position at, within the record's end:
// taken in one step when every header says exactly that, true. Anything
// else is left to the part loop (false, nothing read).
constexpr int32_t kValueRunBytes = 50;

bool TakeValueRun(const unsigned char* q, int64_t at, int64_t end, objTEMPLATE_MATERIAL& record)
{
    constexpr int32_t kPart = kValueRunBytes / 5;
    if (end - at < kValueRunBytes)
        return false;
    const auto u16 = [q](int i) { return fioBytes16(q + i); };
    const auto u32 = [q](int i) { return fioBytes32(q + i); };
    const uint32_t a = uint32_t(at);
    const uint32_t differ = (u16(0) ^ objCHUNK_MTL_START_FRAME) | (u32(2) - a - 1 * kPart) |
                            (u16(10) ^ objCHUNK_MTL_END_FRAME) | (u32(12) - a - 2 * kPart) |
                            (u16(20) ^ objCHUNK_MTL_VALUE_2) | (u32(22) - a - 3 * kPart) |
                            (u16(30) ^ objCHUNK_MTL_VALUE_0) | (u32(32) - a - 4 * kPart) |
                            (u16(40) ^ objCHUNK_MTL_VALUE_1) | (u32(42) - a - 5 * kPart);
    if (differ != 0)
        return false;
    std::memcpy(&record.startFrame, q + 6, 4);
    std::memcpy(&record.endFrame, q + 16, 4);
    std::memcpy(&record.values[2], q + 26, 4);
    std::memcpy(&record.values[0], q + 36, 4);
    std::memcpy(&record.values[1], q + 46, 4);
    return true;
}

bool ReadObjectInMemory(fioFILE& file, objTEMPLATE_MATERIAL& record, dsARENA* arena, const animEVENT_TAGS_SEEN* seen)
{
    constexpr int32_t kHeader = 6;
    const int32_t start = file.GetPosition();
    const unsigned char* head = BytesInMemory(file, kHeader);
    if (!head)
        return false;
    uint16_t id = 0;
    int32_t end = 0;
    std::memcpy(&id, head, 2);
    std::memcpy(&end, head + 2, 4);
    if (id != animCHUNK_BANK_OBJECT || end < start + kHeader)
        return false;
    const unsigned char* base = BytesInMemory(file, end - start);
    if (!base)
        return false;
    for (int32_t at = start + kHeader;;) {
        if (end - at < kHeader)
            return false;
        uint16_t part = 0;
        int32_t partEnd = 0;
        std::memcpy(&part, base + (at - start), 2);
        std::memcpy(&partEnd, base + (at - start) + 2, 4);
        if (partEnd < at + kHeader || partEnd > end)
            return false;
        if (part == fioCHUNK_END_ID)
            break;
        if (part == objCHUNK_MTL_START_FRAME && TakeValueRun(base + (at - start), at, end, record)) {
            at += kValueRunBytes;
            continue;
        }
        const PART_BYTES bytes{base + (at - start) + kHeader, base + (partEnd - start)};
        if (!ReadPartInMemory(part, bytes, record, arena, seen))
            return false;
        at = partEnd;
    }
    file.AdvanceInMemory(end - start);
    return true;
}

// The record as new; its marker list keeps its room, so that a record read
// again and again (a bank's) allocates none.
void ResetRecord(objTEMPLATE_MATERIAL& record)
{
    record.name = dsSTRING();
    record.startFrame = 0.0f;
    record.endFrame = 0.0f;
    record.values[0] = record.values[1] = record.values[2] = 0;
    record.markers.Clear();
    record.box = m3dBOX{};
}

}   // namespace

bool animReadBankString(fioFILE& file, const fioCHUNK& chunk, dsSTRING& out, dsARENA* arena)
{
    // A file held in memory: the length and the characters taken from its
    // bytes in place (a bank's path names come by the hundred). Anything
    // this does not take whole is left to the reads below, which judge it.
    int32_t left = 0;
    if (const unsigned char* p = file.GetBytesInMemory(left)) {
        const int64_t room = fioChunkRoom(file, chunk);
        int32_t length = 0;
        if (room >= 4 && left >= 4) {
            std::memcpy(&length, p, 4);
            if (length >= 0 && length <= room - 4 && length <= left - 4) {
                const size_t kept = strnlen(reinterpret_cast<const char*>(p + 4), size_t(length));
                if (kept == 0)
                    out = dsSTRING();
                else
                    std::memcpy(out.AllocBuffer(int(kept), arena), p + 4, kept);
                file.AdvanceInMemory(4 + length);
                return true;
            }
        }
    }
    int32_t length = 0;
    if (!RecordReadValue(file, chunk, length) || length < 0 || length > fioChunkRoom(file, chunk))
        return false;
    if (length == 0) {
        out = dsSTRING();
        return true;
    }
    // Read straight into the string's block (the arena's when given); text
    // that holds a zero is cut there.
    dsSTRING text;
    char* chars = text.AllocBuffer(length, arena);
    if (file.Read(chars, length, 1) != length)
        return false;
    const size_t kept = std::strlen(chars);
    if (kept < size_t(length)) {
        dsSTRING cut;
        if (kept > 0)
            std::memcpy(cut.AllocBuffer(int(kept), arena), chars, kept);
        text = std::move(cut);
    }
    out = std::move(text);
    return true;
}

bool animReadBankObject(fioFILE& file, objTEMPLATE_MATERIAL& record, dsARENA* arena, const animEVENT_TAGS_SEEN* seen)
{
    if (file.HasError())
        return false;
    // A record held whole in memory is read where it lies; any other, or
    // one that does not read so, goes through the chunk loop, which judges
    // it.
    ResetRecord(record);
    if (ReadObjectInMemory(file, record, arena, seen)) {
        record.UpdateDerived();
        return true;
    }
    const int32_t start = file.GetPosition();
    fioCHUNK header;
    if (!fioReadListHeader(file, header))
        return false;
    file.SetPosition(start);
    if (header.id != animCHUNK_BANK_OBJECT)
        return false;
    ResetRecord(record);
    if (animReadBankRecord(file, animCHUNK_BANK_OBJECT,
                           [&](const fioCHUNK& part) { return RecordReadPart(file, part, record, arena); })) {
        record.UpdateDerived();
        return true;
    }
    // A bad record: step over it so that the bank can read on. Without
    // chunk sizes there is no end to step to.
    if (file.GetFlags() & fioFLAG_SIZELESS_CHUNKS)
        return false;
    file.SetFlags(file.GetFlags() & ~fioFLAG_READ_ERROR);
    file.SetPosition(header.end);
    return false;
}
