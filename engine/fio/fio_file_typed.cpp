// Typed records on file objects: strings, counts and arrays, packed
// integers, quantised floats, packed directions and bounding shapes.
//
// Every operation goes through Read / WriteSwapped with the element size of
// the values it moves, so byte-swapped files come out right without any
// swapping here. Readers trust nothing they read: a count or length is
// checked against the caller's room and the bytes left in the file before
// anything is read or allocated for it.
#include "engine/fio/fio_file.h"

#include <bit>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_bytes.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_obox.h"
#include "engine/m3d/m3d_poly.h"
#include "engine/m3d/m3d_quant.h"
#include "engine/m3d/m3d_sphere.h"
#include "engine/m3d/m3d_spline.h"

namespace {

// One byte, or false at the end of the file (without touching the flags).
bool ReadByte(fioFILE* file, uint8_t& value)
{
    if (file->GetPosition() >= file->GetSize())
        return false;
    return file->Read(&value, 1, 1) == 1;
}

// Collects bytes and appends them to a string in runs, so that long texts do
// not grow the string one character at a time. Zero bytes are dropped.
class APPENDER {
public:
    explicit APPENDER(dsSTRING& s) : m_s(s) {}
    ~APPENDER() { Flush(); }
    void Add(uint8_t c)
    {
        if (c == 0)
            return;
        if (m_count == sizeof m_run)
            Flush();
        m_run[m_count++] = static_cast<char>(c);
    }
    void Flush()
    {
        if (m_count > 0)
            m_s.Insert(m_s.Length(), m_run, m_count);
        m_count = 0;
    }

private:
    dsSTRING& m_s;
    char m_run[256];
    int m_count = 0;
};

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}   // namespace

// --- strings ---------------------------------------------------------------------

int32_t fioFILE::ReadCString(char* buffer, int32_t size)
{
    if (!buffer || size < 1)
        return 0;
    int32_t consumed = 0, kept = 0;
    for (;;) {
        uint8_t c;
        if (!ReadByte(this, c)) {
            // The file ended inside the string: the record was cut.
            m_flags |= fioFLAG_READ_ERROR;
            break;
        }
        consumed++;
        if (c == 0)
            break;
        if (kept < size - 1)
            buffer[kept++] = static_cast<char>(c);
    }
    buffer[kept] = 0;
    return consumed;
}

void fioFILE::WriteCString(const char* text)
{
    if (!text)
        text = "";
    WriteSwapped(text, static_cast<int32_t>(strlen(text)) + 1, 1);
}

bool fioFILE::ReadString(dsSTRING& s)
{
    int32_t n = 0;
    if (Read(&n, 4, 4) != 4)
        return false;
    if (n < 0 || n > GetBytesLeft()) {
        m_flags |= fioFLAG_READ_ERROR;
        return false;
    }
    dsSTRING text;
    if (n > 0) {
        char* chars = text.GetBuffer(n);
        if (Read(chars, n, 1) != n)
            return false;
        text.ReleaseBuffer();   // the length ends at the first zero byte
    }
    s = std::move(text);
    return true;
}

int32_t fioReadString(fioFILE* file, dsSTRING& s)
{
    if (!file || !file->ReadString(s))
        return -1;
    return s.Length();
}

void fioWriteString(fioFILE* file, const char* text, int32_t length)
{
    if (!file)
        return;
    if (!text || length < 0)
        length = 0;
    file->WriteSwapped(&length, 4, 4);
    file->WriteSwapped(text, length, 1);
}

void fioFILE::WriteLengthString(const char* text, int32_t length) { fioWriteString(this, text, length); }

void fioWriteString(fioFILE* file, const dsSTRING& s) { fioWriteString(file, s.CStr(), s.Length()); }

bool fioFILE::ReadLenString(char* buffer, int32_t size)
{
    if (!buffer || size < 1)
        return false;
    buffer[0] = 0;
    int32_t n = 0;
    if (Read(&n, 4, 4) != 4)
        return false;
    if (n < 0 || n > GetBytesLeft()) {
        m_flags |= fioFLAG_READ_ERROR;
        return false;
    }
    const int32_t take = n < size - 1 ? n : size - 1;
    const int32_t got = Read(buffer, take, 1);
    buffer[got > 0 ? got : 0] = 0;
    if (n > take)
        Seek(n - take, 0);
    return got == take;
}

char* fioFILE::ReadCStringDup()
{
    char buffer[4096];
    ReadCString(buffer, sizeof buffer);
    return dsStrDup(buffer);
}

bool fioFILE::ReadToString(dsSTRING& s)
{
    uint8_t c;
    if (!ReadByte(this, c)) {
        m_flags |= fioFLAG_READ_ERROR;
        return false;
    }
    if (c == 0)
        return true;
    s.Reserve(256);
    bool terminated = false;
    {
        APPENDER out(s);
        out.Add(c);
        while (ReadByte(this, c)) {
            if (c == 0) {
                terminated = true;
                break;
            }
            out.Add(c);
        }
    }
    s.Compact();
    if (!terminated)
        m_flags |= fioFLAG_READ_ERROR;
    return terminated;
}

bool fioFILE::ReadUntil(dsSTRING& s, char stop)
{
    s.Clear();
    bool found = false;
    {
        APPENDER out(s);
        uint8_t c;
        while (ReadByte(this, c)) {
            if (c == static_cast<uint8_t>(stop)) {
                found = true;
                break;
            }
            out.Add(c);
        }
    }
    int last = s.Length() - 1;
    while (last >= 0 && IsBlank(s[last]))
        last--;
    if (last < 0) {
        s.Clear();
    } else {
        s.Erase(last + 1, -1);
        int first = 0;
        while (IsBlank(s[first]))
            first++;
        s.Erase(0, first);
    }
    return found || !s.IsEmpty();
}

void fioFILE::WriteF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    dsSTRING text = dsStrFormatV(format, args);
    va_end(args);
    WriteSwapped(text.CStr(), text.Length(), 1);
}

// --- counts and arrays -------------------------------------------------------------

bool fioFILE::ReadByteVector(dsVECTOR<uint8_t>& v)
{
    int32_t n = 0;
    if (Read(&n, 4, 4) != 4)
        return false;
    if (n < 0 || n > GetBytesLeft()) {
        m_flags |= fioFLAG_READ_ERROR;
        return false;
    }
    if (n == 0)
        return true;
    dsVECTOR<uint8_t> bytes;
    bytes.Resize(n);
    if (ReadLarge(bytes.Data(), n, 1) != n)
        return false;
    v = std::move(bytes);
    return true;
}

void fioFILE::WriteByteVector(const dsVECTOR<uint8_t>& v)
{
    const int32_t n = v.Count();
    WriteSwapped(&n, 4, 4);
    WriteSwapped(v.Data(), n, 1);
}

namespace {

// The counted array record shared by ReadArray8 and ReadArray12.
bool ReadCountedArray(fioFILE* file, int32_t& count, void* items, int32_t capacity, int32_t itemSize)
{
    int32_t n = 0;
    if (file->Read(&n, 4, 4) != 4)
        return false;
    if (n < 0 || n > capacity || int64_t(n) * itemSize > file->GetBytesLeft() || (n > 0 && !items)) {
        file->SetFlags(file->GetFlags() | fioFLAG_READ_ERROR);
        return false;
    }
    const int32_t bytes = n * itemSize;
    if (file->ReadLarge(items, bytes, 4) != bytes)
        return false;
    count = n;
    return true;
}

void WriteCountedArray(fioFILE* file, int32_t count, const void* items, int32_t itemSize)
{
    if (count < 0 || !items)
        count = 0;
    if (int64_t(count) * itemSize > 0x7FFFFFFF - 4) {
        file->SetFlags(file->GetFlags() | fioFLAG_WRITE_ERROR);
        return;
    }
    file->WriteSwapped(&count, 4, 4);
    file->WriteSwapped(items, count * itemSize, 4);
}

}   // namespace

bool fioFILE::ReadArray8(int32_t& count, void* items, int32_t capacity)
{
    return ReadCountedArray(this, count, items, capacity, 8);
}

void fioFILE::WriteArray8(int32_t count, const void* items) { WriteCountedArray(this, count, items, 8); }

bool fioFILE::ReadArray12(int32_t& count, void* items, int32_t capacity)
{
    return ReadCountedArray(this, count, items, capacity, 12);
}

void fioFILE::WriteArray12(int32_t count, const void* items) { WriteCountedArray(this, count, items, 12); }

bool fioFILE::ReadMatrices(m3dMATR* matrices, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        float rows[12];
        if (Read(rows, sizeof rows, 4) != int32_t(sizeof rows))
            return false;
        m3dMATR& m = matrices[i];
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 3; c++)
                m.m[r][c] = rows[r * 3 + c];
            m.m[r][3] = r == 3 ? 1.0f : 0.0f;
        }
    }
    return true;
}

void fioFILE::WriteMatrices(const m3dMATR* matrices, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        float rows[12];
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 3; c++)
                rows[r * 3 + c] = matrices[i].m[r][c];
        WriteSwapped(rows, sizeof rows, 4);
    }
}

bool fioFILE::ReadBlock16(void* bytes)
{
    uint8_t block[16];
    if (Read(block, 16, 1) != 16)
        return false;
    memcpy(bytes, block, 16);
    return true;
}

void fioFILE::WriteBlock16(const void* bytes) { WriteSwapped(bytes, 16, 1); }

// --- small integers ----------------------------------------------------------------

bool fioFILE::ReadU8(int32_t& value)
{
    uint8_t b;
    if (Read(&b, 1, 1) != 1)
        return false;
    value = b;
    return true;
}

bool fioFILE::ReadU8(int16_t& value)
{
    int32_t wide;
    if (!ReadU8(wide))
        return false;
    value = static_cast<int16_t>(wide);
    return true;
}

bool fioFILE::ReadU16(int32_t& value)
{
    uint16_t w;
    if (Read(&w, 2, 2) != 2)
        return false;
    value = w;
    return true;
}

void fioFILE::WriteU8(int32_t value)
{
    const uint8_t b = static_cast<uint8_t>(value);
    WriteSwapped(&b, 1, 1);
}

void fioFILE::WriteU16(int32_t value)
{
    const uint16_t w = static_cast<uint16_t>(value);
    WriteSwapped(&w, 2, 2);
}

void fioFILE::WriteU8Array(const uint8_t* bytes, int32_t count) { WriteSwapped(bytes, count, 1); }

void fioFILE::WriteU16Array(const uint16_t* values, int32_t count)
{
    if (count > 0 && count <= 0x3FFFFFFF)
        WriteSwapped(values, count * 2, 2);
}

// --- packed integers ---------------------------------------------------------------

bool fioFILE::ReadPackedInt(int32_t& value)
{
    uint8_t b[5];
    if (Read(b, 1, 1) != 1)
        return false;
    const uint8_t first = b[0];
    if (first < 0x80) {
        const int32_t magnitude = first & 0x3F;
        value = (first & 0x40) ? -magnitude : magnitude;
        return true;
    }
    if (first == 0xF8) {
        value = INT32_MIN;
        return true;
    }
    int32_t more;
    uint32_t magnitude;
    bool negative;
    if ((first & 0xC0) == 0x80) {
        more = 1;
        magnitude = first & 0x1F;
        negative = first & 0x20;
    } else if ((first & 0xE0) == 0xC0) {
        more = 2;
        magnitude = first & 0x0F;
        negative = first & 0x10;
    } else if ((first & 0xF0) == 0xE0) {
        more = 3;
        magnitude = first & 0x07;
        negative = first & 0x08;
    } else if ((first & 0xF8) == 0xF0) {
        more = 4;
        magnitude = 0;
        negative = first & 0x04;
    } else {
        m_flags |= fioFLAG_READ_ERROR;   // 0xF9..0xFF start no form
        return false;
    }
    if (Read(b + 1, more, 1) != more)
        return false;
    for (int32_t i = 1; i <= more; i++)
        magnitude = magnitude << 8 | b[i];
    if (magnitude > 0x7FFFFFFFu) {
        m_flags |= fioFLAG_READ_ERROR;
        return false;
    }
    value = negative ? -int32_t(magnitude) : int32_t(magnitude);
    return true;
}

bool fioFILE::ReadPackedInt(int16_t& value)
{
    int32_t wide;
    if (!ReadPackedInt(wide))
        return false;
    value = static_cast<int16_t>(wide);
    return true;
}

bool fioFILE::ReadPackedInt(uint16_t& value)
{
    int32_t wide;
    if (!ReadPackedInt(wide))
        return false;
    value = static_cast<uint16_t>(wide);
    return true;
}

void fioFILE::WritePackedInt(int32_t value)
{
    uint8_t b[5];
    int32_t n;
    if (value == INT32_MIN) {
        b[0] = 0xF8;
        n = 1;
    } else {
        const bool negative = value < 0;
        const uint32_t m = static_cast<uint32_t>(negative ? -value : value);
        if (m < 64) {
            b[0] = uint8_t(m | (negative ? 0x40 : 0));
            n = 1;
        } else if (m < 8192) {
            b[0] = uint8_t(0x80 | (negative ? 0x20 : 0) | m >> 8);
            n = 2;
        } else if (m <= 0xFFFFF) {
            b[0] = uint8_t(0xC0 | (negative ? 0x10 : 0) | m >> 16);
            n = 3;
        } else if (m <= 0x7FFFFFF) {
            b[0] = uint8_t(0xE0 | (negative ? 0x08 : 0) | m >> 24);
            n = 4;
        } else {
            b[0] = uint8_t(0xF0 | (negative ? 0x04 : 0));
            b[1] = uint8_t(m >> 24);
            n = 5;
        }
        // The low bytes of the magnitude, big-endian, after the first.
        for (int32_t i = n - 1, shift = 0; i >= 1 && shift < 24; i--, shift += 8)
            b[i] = uint8_t(m >> shift);
    }
    WriteSwapped(b, n, 1);
}

void fioFILE::WritePackedInt(int16_t value) { WritePackedInt(static_cast<int32_t>(value)); }

void fioFILE::WritePackedInt(uint16_t value) { WritePackedInt(static_cast<int32_t>(value)); }

// --- quantised floats --------------------------------------------------------------

bool fioFILE::ReadQuantized8(float& value, const m3dQUANT& table)
{
    uint8_t code;
    if (Read(&code, 1, 1) != 1)
        return false;
    value = table.Decode(code);
    return true;
}

void fioFILE::WriteQuantized8(float value, const m3dQUANT& table) { WriteU8(table.Encode(value)); }

bool fioFILE::ReadQuantized16(float& value, const m3dQUANT& table)
{
    uint16_t code;
    if (Read(&code, 2, 2) != 2)
        return false;
    value = table.Decode(code);
    return true;
}

void fioFILE::WriteQuantized16(float value, const m3dQUANT& table) { WriteU16(table.Encode(value)); }

bool fioFILE::ReadRanged8(float& value, float low, float high)
{
    uint8_t code;
    if (Read(&code, 1, 1) != 1)
        return false;
    value = m3dDequantize8(code, low, high);
    return true;
}

void fioFILE::WriteRanged8(float value, float low, float high)
{
    const uint8_t code = m3dQuantize8(value, low, high);
    WriteSwapped(&code, 1, 1);
}

bool fioFILE::ReadRanged16(float& value, float low, float high)
{
    uint16_t code;
    if (Read(&code, 2, 2) != 2)
        return false;
    value = m3dDequantize16(code, low, high);
    return true;
}

void fioFILE::WriteRanged16(float value, float low, float high)
{
    const uint16_t code = m3dQuantize16(value, low, high);
    WriteSwapped(&code, 2, 2);
}

// --- packed directions -------------------------------------------------------------

bool fioFILE::ReadDir2(m3dV& v)
{
    uint8_t b[2];
    if (Read(b, 2, 1) != 2)
        return false;
    m3dUnpackDir2(b[0], b[1], v);
    return true;
}

void fioFILE::WriteDir2(const m3dV& v)
{
    uint8_t b[2];
    m3dPackDir2(v, b[0], b[1]);
    WriteSwapped(b, 2, 1);
}

bool fioFILE::ReadDir3(m3dV& v)
{
    uint8_t b[3];
    if (Read(b, 3, 1) != 3)
        return false;
    m3dUnpackDir3(b, v);
    return true;
}

void fioFILE::WriteDir3(const m3dV& v)
{
    uint8_t b[3];
    m3dPackDir3(v, b);
    WriteSwapped(b, 3, 1);
}

bool fioFILE::ReadDir4(m3dV& v)
{
    uint8_t dir[2];
    uint16_t length;
    if (Read(dir, 2, 1) != 2 || Read(&length, 2, 2) != 2)
        return false;
    m3dUnpackDirLen(dir, length, v);
    return true;
}

void fioFILE::WriteDir4(const m3dV& v)
{
    uint8_t dir[2];
    uint16_t length;
    m3dPackDirLen(v, dir, length);
    WriteSwapped(dir, 2, 1);
    WriteSwapped(&length, 2, 2);
}

bool fioFILE::ReadDir6(m3dV& v)
{
    uint16_t w[3];
    if (Read(w, 6, 2) != 6)
        return false;
    m3dUnpackVec6(w, v);
    return true;
}

void fioFILE::WriteDir6(const m3dV& v)
{
    uint16_t w[3];
    m3dPackVec6(v, w);
    WriteSwapped(w, 6, 2);
}

// --- shapes ------------------------------------------------------------------------

namespace {

// Reads the tag; false (tag consumed) when it is not the expected one.
bool ReadShapeTag(fioFILE* file, int32_t expected)
{
    int32_t tag = 0;
    return file->Read(&tag, 4, 4) == 4 && tag == expected;
}

bool ReadFloats(fioFILE* file, float* out, int32_t count) { return file->Read(out, count * 4, 4) == count * 4; }

}   // namespace

bool fioFILE::ReadBox(m3dBOX& box)
{
    float f[6];
    if (!ReadShapeTag(this, fioSHAPE_BOX) || !ReadFloats(this, f, 6))
        return false;
    box.min = {f[0], f[1], f[2]};
    box.max = {f[3], f[4], f[5]};
    return true;
}

void fioFILE::WriteBox(const m3dBOX& box)
{
    const float f[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    WriteSwapped(&fioSHAPE_BOX, 4, 4);
    WriteSwapped(f, sizeof f, 4);
}

bool fioFILE::ReadPolygon(m3dPOLY2_SHAPE& polygon)
{
    if (!ReadShapeTag(this, fioSHAPE_POLYGON))
        return false;
    m3dPOLY2_SHAPE shape;
    if (!ReadArray8(shape.outline.count, shape.outline.points, m3dPOLY_MAX_POINTS))
        return false;
    if (Read(shape.extra, 8, 4) != 8)
        return false;
    polygon.outline.count = shape.outline.count;
    memcpy(polygon.outline.points, shape.outline.points, sizeof(m3dV2) * size_t(shape.outline.count));
    memcpy(polygon.extra, shape.extra, sizeof shape.extra);
    return true;
}

void fioFILE::WritePolygon(const m3dPOLY2_SHAPE& polygon)
{
    int32_t count = polygon.outline.count;
    if (count < 0)
        count = 0;
    if (count > m3dPOLY_MAX_POINTS)
        count = m3dPOLY_MAX_POINTS;
    WriteSwapped(&fioSHAPE_POLYGON, 4, 4);
    WriteArray8(count, polygon.outline.points);
    WriteSwapped(polygon.extra, 8, 4);
}

bool fioFILE::ReadSphere(m3dSPHERE& sphere)
{
    float f[4];
    if (!ReadShapeTag(this, fioSHAPE_SPHERE) || !ReadFloats(this, f, 4))
        return false;
    sphere.centre = {f[0], f[1], f[2]};
    sphere.radius = f[3];
    return true;
}

void fioFILE::WriteSphere(const m3dSPHERE& sphere)
{
    const float f[4] = {sphere.centre.x, sphere.centre.y, sphere.centre.z, sphere.radius};
    WriteSwapped(&fioSHAPE_SPHERE, 4, 4);
    WriteSwapped(f, sizeof f, 4);
}

bool fioFILE::ReadOrientedBox(m3dOBOX& box)
{
    m3dV v[4];
    if (!ReadShapeTag(this, fioSHAPE_ORIENTED_BOX) || !ReadFloats(this, &v[0].x, 12))
        return false;
    box.corner = v[0];
    for (int i = 0; i < 3; i++) {
        box.size[i] = v[i + 1].Length();
        box.axis[i] = v[i + 1].NormalizeOrUp();
    }
    return true;
}

void fioFILE::WriteOrientedBox(const m3dOBOX& box)
{
    const m3dV v[4] = {box.corner, box.axis[0] * box.size[0], box.axis[1] * box.size[1], box.axis[2] * box.size[2]};
    WriteSwapped(&fioSHAPE_ORIENTED_BOX, 4, 4);
    WriteSwapped(v, sizeof v, 4);
}

// --- splines -----------------------------------------------------------------------

namespace {

enum : uint16_t {
    kSplineKind = 240,
    kSplineFlags = 241,
    kSplineValueCount = 242,
    kSplineComponents = 243,
    kSplineKeyCount = 244,
    kSplineDataSize = 245,
    kSplineKeys = 246,
};

// The most floats of one key ({time, components}) of any kind.
constexpr int32_t kMaxKeyFloats = 16;

void WriteByteChunk(fioFILE* file, uint16_t id, int value)
{
    fioCHUNK chunk;
    const uint8_t b = static_cast<uint8_t>(value);
    file->BeginChunk(id, &chunk);
    file->WriteSwapped(&b, 1, 1);
    file->EndChunk(&chunk);
}

void WriteIntChunk(fioFILE* file, uint16_t id, int32_t value)
{
    fioCHUNK chunk;
    file->BeginChunk(id, &chunk);
    file->WriteSwapped(&value, 4, 4);
    file->EndChunk(&chunk);
}

// Room for a spline object in the file's key block when it has it (the
// block's owner keeps it as long as the keys), else null (the heap).
void* TakeSplineObjectRoom(fioKEY_BLOCK* block)
{
    if (!block || !block->next)
        return nullptr;
    constexpr uintptr_t align = alignof(void*);
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block->next) + align - 1) & ~(align - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(block->end);
    if (at > end || end - at < m3dSPL_OBJECT_BYTES)
        return nullptr;
    block->next = reinterpret_cast<float*>(at + m3dSPL_OBJECT_BYTES);
    return reinterpret_cast<void*>(at);
}

// Room for a key buffer of `bytes`: in the key block when it has that room
// (inBlock set; the spline will borrow it), else on the engine heap.
float* TakeKeyRoom(fioKEY_BLOCK* block, int32_t bytes, bool& inBlock)
{
    const int64_t floats = (int64_t(bytes) + 3) / 4;
    inBlock = block && block->next && floats <= block->end - block->next;
    if (!inBlock)
        return static_cast<float*>(dsMalloc(size_t(bytes)));
    float* const room = block->next;
    block->next += floats;
    return room;
}

// What the chunk list holds, before it is turned into a spline.
struct SPLINE_RECORD {
    SPLINE_RECORD() = default;
    SPLINE_RECORD(const SPLINE_RECORD&) = delete;
    SPLINE_RECORD& operator=(const SPLINE_RECORD&) = delete;
    ~SPLINE_RECORD()
    {
        if (keys && !keysInBlock)
            dsFree(keys);
    }

    // Room for the key buffer, dataSize bytes: in the file's key block when
    // it has that room (the spline will borrow it), else on the engine heap.
    uint8_t* TakeRoom(fioKEY_BLOCK* block)
    {
        keys = reinterpret_cast<uint8_t*>(TakeKeyRoom(block, dataSize, keysInBlock));
        keysSize = dataSize;
        return keys;
    }

    int32_t kind = -1;
    int32_t flags = 0;
    int32_t valueCount = -1;
    int32_t components = -1;
    int32_t keyCount = 0;
    int32_t dataSize = 0;
    uint8_t* keys = nullptr;   // the key buffer as stored, null until read
    int32_t keysSize = 0;      // its bytes (a later data size chunk does not change them)
    bool keysInBlock = false;
};

// Fills a fresh spline of the record's kind from the record; null when the
// record does not describe keys of that kind. swapped: the key buffer is in
// the other byte order (it is converted in place). Keys stored as the
// spline keeps them become its buffer (borrowed from the key block, or
// owned), without a copy. With a key block that has room, the spline
// object is made in it too. source: the key buffer where it lies in a file
// held in memory (r.keys null, r.dataSize bytes, native order), read from
// there, for packed keys and keys without times (ReadSplineAsWritten takes
// keys with times itself).
m3dSPL* BuildSpline(SPLINE_RECORD& r, bool swapped, fioKEY_BLOCK* block, const uint8_t* source = nullptr)
{
    if (source)
        r.keysSize = r.dataSize;
    const uint8_t* const bytes = source ? source : r.keys;
    if (r.kind < 0 || r.kind > 8)
        return nullptr;
    m3dSPL* spline = m3dSplCreate(r.kind, 0, TakeSplineObjectRoom(block));
    if (!spline)
        return nullptr;
    const int32_t components = spline->GetComponentCount();
    const bool shapeFits = r.valueCount == spline->GetValueCount() && r.components == components &&
                           components + 1 <= kMaxKeyFloats && r.keyCount >= 0 && r.keysSize == r.dataSize;
    if (shapeFits && (r.flags & m3dSPL::FLAG_PACKED)) {
        // Packed keys: the key count, the data size and the packed header
        // must agree before a key is decoded.
        bool ok = r.dataSize > 0;
        if (ok && swapped)
            ok = m3dSplPackedFromForeignOrder(components, r.keyCount, r.keys, r.dataSize);
        if (ok && spline->SetPackedKeys(r.flags, r.keyCount, bytes, r.dataSize))
            return spline;
        delete spline;
        return nullptr;
    }
    const bool noTimes = (r.flags & m3dSPL::FLAG_NO_TIMES) != 0;
    const int32_t stride = noTimes ? components : components + 1;
    if (!shapeFits || int64_t(r.keyCount) * stride * 4 != r.dataSize) {
        delete spline;
        return nullptr;
    }
    if (swapped)
        for (int32_t i = 0; i + 4 <= r.dataSize; i += 4) {
            std::swap(r.keys[i], r.keys[i + 3]);
            std::swap(r.keys[i + 1], r.keys[i + 2]);
        }
    if (!noTimes) {
        // Read from a file held in memory, such keys are taken by
        // ReadSplineAsWritten, not here.
        spline->TakeKeys(r.keyCount, reinterpret_cast<float*>(r.keys), r.keysInBlock);
        r.keys = nullptr;
        r.keysInBlock = false;
        return spline;
    }
    spline->SetKeyCount(r.keyCount);
    const float step = (r.flags & m3dSPL::FLAG_TIME_STEP_2) ? 2.0f : 1.0f;
    for (int32_t i = 0; i < r.keyCount; i++) {
        float key[kMaxKeyFloats];
        key[0] = float(i) * step;
        memcpy(key + 1, bytes + int64_t(i) * stride * 4, sizeof(float) * size_t(components));
        spline->SetKeyRaw(i, key);
    }
    return spline;
}

}   // namespace

void fioFILE::WriteSpline(const m3dSPL* spline)
{
    const int32_t marker = -1;
    WriteSwapped(&marker, 4, 4);
    if (spline) {
        const bool packed = (spline->GetFlags() & m3dSPL::FLAG_PACKED) != 0;
        WriteByteChunk(this, kSplineKind, spline->GetKind());
        WriteByteChunk(this, kSplineFlags, spline->GetFlags());
        WriteByteChunk(this, kSplineValueCount, spline->GetValueCount());
        WriteByteChunk(this, kSplineComponents, spline->GetComponentCount());
        WriteIntChunk(this, kSplineKeyCount, spline->GetKeyCount());
        WriteIntChunk(this, kSplineDataSize, spline->GetDataSize());
        if (spline->GetDataSize() > 0) {
            fioCHUNK chunk;
            BeginChunk(kSplineKeys, &chunk);
            if (packed && (m_flags & fioFLAG_SWAP)) {
                // Packed keys mix 8-, 16- and 32-bit fields: a copy is
                // converted field by field.
                m3dSPL* copy = spline->Clone();
                copy->SwapByteOrder();
                WriteSwapped(copy->GetData(), copy->GetDataSize(), 1);
                delete copy;
            } else {
                WriteSwapped(spline->GetData(), spline->GetDataSize(), packed ? 1 : 4);
            }
            EndChunk(&chunk);
        }
    }
    WriteEndChunk();
}

bool fioFILE::ReadSplineAsWritten(m3dSPL*& out)
{
    // The record as WriteSpline lays it out, at fixed offsets from its
    // marker: four byte chunks and two of four bytes (each a 6-byte header
    // and its value), the keys chunk's header, the keys, the end marker.
    constexpr uint32_t kGeneral = fioFLAG_SWAP | fioFLAG_SIZELESS_CHUNKS | fioFLAG_READ_ERROR | fioFLAG_WRITE_ERROR;
    constexpr int32_t kKeysAt = 4 + 4 * 7 + 2 * 10 + 6;
    constexpr int32_t kFraming = kKeysAt + 6;
    if (!m_memory || (m_flags & kGeneral) || m_readAhead || m_position < 0 || m_size - m_position < kFraming)
        return false;
    const unsigned char* p = m_memory + m_position;
    const auto u16 = [p](int at) { return fioBytes16(p + at); };
    const auto u32 = [p](int at) { return fioBytes32(p + at); };
    // Each chunk's end is absolute: taken relative to the record's start,
    // every header must say exactly where the writer put it. One test for
    // the whole head: a header read as the low 48 bits of a little-endian
    // 64-bit word (the id, then the end) is the id plus the end shifted by
    // 16, so each word less what the writer put there leaves those bits
    // zero exactly when the header is the writer's (the record lies below
    // 2^31 and its ends do not carry past them). The two bytes above are the
    // chunk's value or the next header, checked on their own.
    static_assert(std::endian::native == std::endian::little, "headers read as little-endian words");
    const uint32_t at = uint32_t(m_position);
    const uint64_t base = uint64_t(at) << 16;
    const auto header = [p, base](int i, uint32_t id, uint32_t end) {
        uint64_t v;
        memcpy(&v, p + i, 8);
        return v - base - (uint64_t(end) << 16 | id);
    };
    const uint64_t head = header(4, kSplineKind, 11) | header(11, kSplineFlags, 18) |
                          header(18, kSplineValueCount, 25) | header(25, kSplineComponents, 32) |
                          header(32, kSplineKeyCount, 42) | header(42, kSplineDataSize, 52);
    const uint32_t differ = (u32(0) ^ 0xFFFFFFFFu) | (u16(52) ^ kSplineKeys) | uint32_t((head << 16) != 0);
    const int32_t dataSize = int32_t(u32(48));
    if (differ != 0 || dataSize <= 0 || dataSize > m_size - m_position - kFraming ||
        u32(54) != at + uint32_t(kKeysAt + dataSize) || u16(kKeysAt + dataSize) != fioCHUNK_END_ID ||
        u32(kKeysAt + dataSize + 2) != at + uint32_t(kFraming + dataSize))
        return false;
    m_position += kFraming + dataSize;
    const int32_t keyCount = int32_t(u32(38));
    if ((p[17] & (m3dSPL::FLAG_PACKED | m3dSPL::FLAG_NO_TIMES)) == 0 && p[10] <= 8) {
        // Keys with their times, not packed (what a bank's tracks hold): a
        // spline of the kind whose shape the record names, its keys copied
        // once into the key block (or the heap) and taken as they are, with
        // flags 0 (other flags mean nothing with stored times). BuildSpline
        // checks such a record the same way and answers the same.
        m3dSPL* spline = m3dSplCreate(p[10], 0, TakeSplineObjectRoom(m_keyBlock));
        const int32_t components = spline->GetComponentCount();
        if (p[24] != spline->GetValueCount() || p[31] != components ||
            int64_t(keyCount) * (components + 1) * 4 != dataSize) {
            delete spline;
            out = nullptr;
            m_flags |= fioFLAG_READ_ERROR;
            return true;
        }
        const unsigned char* const keys = p + kKeysAt;
        float first = 0.0f, last = 0.0f;
        if (keyCount > 1) {
            memcpy(&first, keys, 4);
            memcpy(&last, keys + dataSize - 4 * (components + 1), 4);
        }
        bool inBlock = false;
        float* const room = TakeKeyRoom(m_keyBlock, dataSize, inBlock);
        memcpy(room, keys, size_t(dataSize));
        spline->TakeKeys(keyCount, room, inBlock, first, last);
        out = spline;
        return true;
    }
    SPLINE_RECORD r;
    r.kind = p[10];
    r.flags = p[17];
    r.valueCount = p[24];
    r.components = p[31];
    r.keyCount = keyCount;
    r.dataSize = dataSize;
    out = BuildSpline(r, false, m_keyBlock, p + kKeysAt);
    if (!out)
        m_flags |= fioFLAG_READ_ERROR;
    return true;
}

// Splines come by the thousand in a bank or a scene: a record as written
// is taken in one step, its fields and the spline's making in registers
// (the helpers of this file and the spline's constructor are built into
// it); the chunk loop is a call of its own.
[[gnu::flatten]] m3dSPL* fioFILE::ReadSpline()
{
    if (m3dSPL* spline = nullptr; ReadSplineAsWritten(spline))
        return spline;
    return ReadSplineGeneral();
}

[[gnu::noinline]] m3dSPL* fioFILE::ReadSplineGeneral()
{
    int32_t marker = 0;
    if (Read(&marker, 4, 4) != 4)
        return nullptr;

    if (marker != -1) {
        // The older record: the kind, a key count and the keys with times.
        SPLINE_RECORD r;
        r.kind = marker;
        m3dSPL* probe = m3dSplCreate(marker, 0);
        if (!probe || Read(&r.keyCount, 4, 4) != 4) {
            m_flags |= fioFLAG_READ_ERROR;
            delete probe;
            return nullptr;
        }
        r.valueCount = probe->GetValueCount();
        r.components = probe->GetComponentCount();
        delete probe;
        const int64_t bytes = int64_t(r.keyCount) * (r.components + 1) * 4;
        if (r.keyCount < 0 || bytes > GetBytesLeft()) {
            m_flags |= fioFLAG_READ_ERROR;
            return nullptr;
        }
        r.dataSize = int32_t(bytes);
        if (r.dataSize > 0 && ReadLarge(r.TakeRoom(m_keyBlock), r.dataSize, 4) != r.dataSize)
            return nullptr;
        m3dSPL* spline = BuildSpline(r, false, m_keyBlock);
        if (!spline)
            m_flags |= fioFLAG_READ_ERROR;
        return spline;
    }

    SPLINE_RECORD r;
    bool bad = false;
    fioCHUNK chunk;
    while (HasMoreChunks(&chunk)) {
        uint8_t b = 0;
        bool known = true;
        switch (chunk.id) {
        case kSplineKind:
            if (Read(&b, 1, 1) == 1 && r.kind < 0)
                r.kind = b;
            break;
        case kSplineFlags:
            if (Read(&b, 1, 1) == 1)
                r.flags = b;
            break;
        case kSplineValueCount:
            if (Read(&b, 1, 1) == 1)
                r.valueCount = b;
            break;
        case kSplineComponents:
            if (Read(&b, 1, 1) == 1)
                r.components = b;
            break;
        case kSplineKeyCount: Read(&r.keyCount, 4, 4); break;
        case kSplineDataSize: Read(&r.dataSize, 4, 4); break;
        case kSplineKeys:
            // Read as stored (converted when the spline is built), only for a
            // size that the file can hold, once; anything else is a bad
            // record.
            if (r.dataSize > 0 && r.dataSize <= GetBytesLeft() && !r.keys) {
                ReadLarge(r.TakeRoom(m_keyBlock), r.dataSize, 1);
            } else {
                bad = true;
            }
            break;
        default: known = false; break;
        }
        if (bad)
            break;
        if (known)
            continue;
        // A chunk passed over: its end must lie ahead, so that bad data cannot
        // send the reader back to a chunk it has read.
        if (!(m_flags & fioFLAG_SIZELESS_CHUNKS) && chunk.end < m_position) {
            bad = true;
            break;
        }
        SkipChunk(&chunk);
    }
    if (bad || (m_flags & (fioFLAG_READ_ERROR | fioFLAG_WRITE_ERROR)) || r.kind < 0) {
        if (bad)
            m_flags |= fioFLAG_READ_ERROR;
        return nullptr;
    }
    m3dSPL* spline = BuildSpline(r, (m_flags & fioFLAG_SWAP) != 0, m_keyBlock);
    if (!spline)
        m_flags |= fioFLAG_READ_ERROR;
    return spline;
}
