// File objects: the one abstract file every subsystem reads and writes
// through, whatever holds the bytes (a disk file, a block of memory).
//
// The base keeps the logical position and size (32-bit, as the engine's
// formats are), an optional read-ahead block for reads, optional byte
// swapping of the elements read and written, sticky error flags and the
// bookkeeping of chunked records.
//
// A chunked record is a sequence of chunks, each a header {id: 16 bits, end:
// absolute offset of the first byte after the chunk, signed 32 bits} and a
// body, closed by the end marker (id 1, no body, end = its own end). Files
// with fioFLAG_SIZELESS_CHUNKS carry the id alone. A reader loops on
// HasMoreChunks, dispatches on the id and passes over unknown chunks with
// SkipChunk.
//
// The typed records (strings, counts and arrays, packed integers, quantised
// floats, packed directions, shapes, splines) are built on Read and
// WriteSwapped with the element size of each value.
//
// A file object is the data system's byte stream (ds/ds_byte_stream.h):
// values read and write their file form through it.
//
// A file object belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/ds/ds_byte_stream.h"

template <class T>
class dsVECTOR;
struct m3dV;
struct m3dMATR;
struct m3dBOX;
struct m3dSPHERE;
struct m3dOBOX;
struct m3dPOLY2_SHAPE;
struct m3dQUANT;
class m3dSPL;

constexpr uint32_t fioFLAG_READ = 0x1;
constexpr uint32_t fioFLAG_WRITE = 0x2;
constexpr uint32_t fioFLAG_APPEND = 0x4;
constexpr uint32_t fioFLAG_PATCH_CHUNKS = 0x8;       // write every chunk's end into its header at close
constexpr uint32_t fioFLAG_SIZELESS_CHUNKS = 0x10;   // chunk headers carry the id only
constexpr uint32_t fioFLAG_SWAP = 0x20;              // every element read or written is byte-reversed
constexpr uint32_t fioFLAG_WRITE_ERROR = 0x40;       // sticky
constexpr uint32_t fioFLAG_READ_ERROR = 0x80;        // sticky; a successful raw seek clears it
constexpr uint32_t fioFLAG_ALIGNED = 0x100;          // memory files: buffer aligned to 8192 bytes

constexpr uint16_t fioCHUNK_END_ID = 1;
constexpr int32_t fioREAD_LARGE_PIECE = 0x80000;
constexpr int32_t fioDEFAULT_READ_AHEAD = 0x10000;

// The tag in front of each shape record.
constexpr int32_t fioSHAPE_BOX = 1;
constexpr int32_t fioSHAPE_POLYGON = 2;
constexpr int32_t fioSHAPE_SPHERE = 3;
constexpr int32_t fioSHAPE_ORIENTED_BOX = 4;

// A chunk header as the writer and reader fill it.
struct fioCHUNK {
    uint16_t id = 0;
    int32_t end = -1;     // absolute end offset
    int32_t start = -1;   // position of the header
    int32_t index = -1;   // entry in the file's chunk table (writing)
};

struct fioCHUNK_ENTRY {
    int32_t start;
    int32_t end;
};

struct fioREAD_AHEAD;

// Room for the keys of the splines a file reads: a reader of many splines
// whose keys can live as long as storage it owns (a bank's tracks) hands
// the file such a block (SetSplineKeyBlock), and ReadSpline reads each
// record's key buffer into it while it has room, the spline borrowing the
// keys stored as it keeps them (m3dSPL::TakeKeys), and makes the spline
// objects there too (m3dSplCreate with a place). next moves on by each
// buffer and object taken (rounded up to whole floats, objects aligned).
struct fioKEY_BLOCK {
    float* next = nullptr;
    float* end = nullptr;
};

class fioFILE : public dsBYTE_STREAM {
public:
    fioFILE() = default;
    virtual ~fioFILE();
    fioFILE(const fioFILE&) = delete;
    fioFILE& operator=(const fioFILE&) = delete;

    // --- the byte stream (ds/ds_byte_stream.h): Read, WriteSwapped,
    // ReadString, fioWriteString, GetBytesLeft and fioFLAG_WRITE_ERROR ---
    int32_t ReadElements(void* destination, int32_t bytes, int32_t elementSize) override
    {
        return Read(destination, bytes, elementSize);
    }
    void WriteElements(const void* source, int32_t bytes, int32_t elementSize) override
    {
        WriteSwapped(source, bytes, elementSize);
    }
    bool ReadLengthString(dsSTRING& out) override { return ReadString(out); }
    void WriteLengthString(const char* text, int32_t length) override;
    int32_t GetRemainingBytes() const override { return GetBytesLeft(); }
    bool HasWriteFailed() const override { return (m_flags & fioFLAG_WRITE_ERROR) != 0; }

    // Whether `bytes` more can be read or written at the position.
    virtual bool CanAccess(int32_t bytes);
    // Patches the chunk ends (when asked), drops the read-ahead block and
    // clears the state. False when a write error was flagged.
    virtual bool Close();
    virtual bool IsEof() { return m_position >= m_size; }
    // Attaches a read-ahead block of n bytes (n < 0: 64 KB) to a file open
    // for reading only; 0 detaches it.
    virtual void SetReadAhead(int32_t bytes);
    virtual const char* GetName() { return nullptr; }
    virtual void SeekRaw(int32_t position) = 0;
    // Reads n bytes at the medium's position; answers the bytes read (a
    // short read sets fioFLAG_READ_ERROR).
    virtual int32_t ReadRaw(void* destination, int32_t bytes) = 0;
    virtual void WriteRaw(const void* source, int32_t bytes) = 0;
    virtual void Flush() = 0;

    // Sets the flags, position and size 0, drops the chunk table and sets
    // the read-ahead. True.
    bool Reset(uint32_t flags, int32_t readAhead);
    // origin 0: relative to the position; 1: absolute; others do nothing.
    // A target outside [0, 2 GB) sets fioFLAG_READ_ERROR and leaves the
    // position.
    void Seek(int32_t offset, int origin);
    void SetPosition(int32_t position) { Seek(position, 1); }
    // Reads at the position and advances it; with fioFLAG_SWAP reverses the
    // bytes of each whole element. Answers the bytes read. With read-ahead a
    // read past the end reads what is there and sets fioFLAG_READ_ERROR;
    // without, the raw read decides and the position advances by `bytes`.
    int32_t Read(void* destination, int32_t bytes, int32_t elementSize = 1)
    {
        // The bytes of a file held in memory are copied here, without the
        // medium's virtual read: the small fields of chunked records come
        // this way by the thousand, and a size known where Read is called
        // becomes a plain move. Swapping, read-ahead and reads that do not
        // lie whole inside the file take the general path.
        if (m_memory && bytes > 0 && destination && !(m_flags & fioFLAG_SWAP) && m_position >= 0 &&
            bytes <= m_size - m_position) {
            __builtin_memcpy(destination, m_memory + m_position, static_cast<size_t>(bytes));
            m_position += bytes;
            return bytes;
        }
        return ReadGeneral(destination, bytes, elementSize);
    }
    // Read in pieces of 512 KB, calling apKeepAliveDuringLoad(-1) after each
    // piece when more than one is needed.
    int32_t ReadLarge(void* destination, int32_t bytes, int32_t elementSize = 1);
    // Writes (byte-swapped with fioFLAG_SWAP and elements over one byte),
    // advances the position and raises the size to it. A write that would
    // pass 2 GB sets fioFLAG_WRITE_ERROR and writes nothing. Answers the new
    // position.
    int32_t WriteSwapped(const void* source, int32_t bytes, int32_t elementSize = 1);
    int32_t Write(const void* source, int32_t bytes) { return WriteSwapped(source, bytes, 1); }

    // --- chunked records ---
    void BeginChunk(uint16_t id, fioCHUNK* chunk);
    void EndChunk(fioCHUNK* chunk);
    void WriteEndChunk();
    uint16_t ReadChunkHeader(fioCHUNK* chunk);
    bool HasMoreChunks(fioCHUNK* chunk)
    {
        if (chunk && ReadListHeaderInMemory(*chunk))
            return chunk->id != fioCHUNK_END_ID;
        return HasMoreChunksGeneral(chunk);
    }
    // The next chunk header of a file held in memory, when the file has not
    // failed, reads unswapped headers with sizes, holds the whole header
    // and the chunk's end lies between the header's end and the file's end:
    // read, true. Anything else reads nothing (false) and is left to the
    // general readers (ReadChunkHeader, fioReadListHeader). The headers of
    // chunked records come by the thousand: this takes them without a call.
    bool ReadListHeaderInMemory(fioCHUNK& chunk)
    {
        constexpr uint32_t kGeneral = fioFLAG_SWAP | fioFLAG_SIZELESS_CHUNKS | fioFLAG_READ_ERROR | fioFLAG_WRITE_ERROR;
        if (!m_memory || (m_flags & kGeneral) || m_position < 0 || m_size - m_position < 6)
            return false;
        int32_t end = 0;
        __builtin_memcpy(&end, m_memory + m_position + 2, 4);
        if (end < m_position + 6 || end > m_size)
            return false;
        __builtin_memcpy(&chunk.id, m_memory + m_position, 2);
        chunk.end = end;
        chunk.start = m_position;
        m_position += 6;
        return true;
    }
    // For a reader that checks a whole record where it lies: the bytes of a
    // file held in memory from the position on, and how many are left, when
    // the file has not failed and reads unswapped headers with sizes (chunk
    // ends are absolute: the first byte given is at GetPosition()); null
    // otherwise. The reader moves on with AdvanceInMemory.
    const unsigned char* GetBytesInMemory(int32_t& left) const
    {
        constexpr uint32_t kGeneral = fioFLAG_SWAP | fioFLAG_SIZELESS_CHUNKS | fioFLAG_READ_ERROR | fioFLAG_WRITE_ERROR;
        if (!m_memory || (m_flags & kGeneral) || m_readAhead || m_position < 0 || m_position > m_size)
            return nullptr;
        left = m_size - m_position;
        return m_memory + m_position;
    }
    // Moves on by bytes GetBytesInMemory gave (at most its `left`).
    void AdvanceInMemory(int32_t bytes) { m_position += bytes; }
    // The step to a chunk's end after its content was read, for a file held
    // in memory that has not failed, has chunk sizes and has not read past
    // the end, which lies inside the file: taken, true (a memory file's seek
    // does nothing else then). Anything else is left to the general step
    // (fioFinishListChunk), false.
    bool FinishChunkInMemory(const fioCHUNK& chunk)
    {
        constexpr uint32_t kGeneral = fioFLAG_SIZELESS_CHUNKS | fioFLAG_READ_ERROR | fioFLAG_WRITE_ERROR;
        if (!m_memory || (m_flags & kGeneral) || m_readAhead || m_position > chunk.end || chunk.end > m_size)
            return false;
        m_position = chunk.end;
        return true;
    }
    bool IsAtEndChunk();
    void SkipChunk(const fioCHUNK* chunk);
    void UnreadChunk(const fioCHUNK* chunk);
    int32_t GetChunkPayloadSize(const fioCHUNK* chunk) const;
    int32_t GetChunkEnd(const fioCHUNK* chunk) const;
    // Whether chunk headers carry the id alone (fioFLAG_SIZELESS_CHUNKS),
    // and so the bytes of one header: 2, else 6.
    bool HasSizelessChunks() const { return (m_flags & fioFLAG_SIZELESS_CHUNKS) != 0; }
    int32_t GetChunkHeaderBytes() const { return HasSizelessChunks() ? 2 : 6; }

    int32_t GetPosition() const { return m_position; }
    int32_t GetSize() const { return m_size; }
    // The bytes from the position to the end (0 past the end); readers check
    // counts taken from a file against it before they allocate.
    int32_t GetBytesLeft() const { return m_size > m_position ? m_size - m_position : 0; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    bool HasError() const { return (m_flags & (fioFLAG_READ_ERROR | fioFLAG_WRITE_ERROR)) != 0; }
    int32_t GetChunkCount() const { return m_chunkCount; }

    // --- typed records (fio_file_typed.cpp) ---
    // Counts and lengths are signed 32-bit elements of size 4, floats
    // elements of size 4, so byte-swapped files swap them and leave byte
    // strings alone. A reader that meets a count or length it cannot trust
    // (negative, larger than the caller's room or than the bytes left in the
    // file) sets fioFLAG_READ_ERROR, answers false (or -1) and leaves its
    // output as documented; it never allocates for such a count.

    // Reads bytes up to and including a zero byte, at most `size` of them
    // into the buffer. A longer string is cut (its last kept byte becomes the
    // terminator) and the rest of it is read and dropped up to its zero byte
    // or the end of the file. The buffer is always terminated. A string cut
    // by the end of the file sets fioFLAG_READ_ERROR. Answers the bytes
    // consumed from the file; 0 (nothing read) for a null buffer or size < 1.
    int32_t ReadCString(char* buffer, int32_t size);
    // The text and its terminator.
    void WriteCString(const char* text);
    // A length-prefixed string: a 4-byte length n, then n bytes. The string's
    // length is the count of characters before the first zero byte. A bad
    // length fails with the string unchanged.
    bool ReadString(dsSTRING& s);
    // A 4-byte length n, then n bytes of which min(n, size - 1) are kept and
    // terminated; the rest are skipped, so that exactly n bytes are consumed.
    // A bad length fails with the buffer emptied (when size >= 1).
    bool ReadLenString(char* buffer, int32_t size);
    // ReadCString into a 4096-byte buffer, returned as a copy on the engine
    // heap (the caller frees it with dsFree).
    char* ReadCStringDup();
    // Appends a zero-terminated string to s (room for 256 characters reserved
    // first, compacted after). An immediately zero byte leaves s unchanged.
    // False when the file ended before the terminator (fioFLAG_READ_ERROR).
    bool ReadToString(dsSTRING& s);
    // Clears s and appends the bytes before the stop character (consumed, not
    // stored) or the end of the file, then trims characters with codes 0 to
    // 32 from both ends. True when the stop character came; at the end of
    // the file, whether the trimmed string is non-empty.
    bool ReadUntil(dsSTRING& s, char stop);
    // printf-style text, written without terminator.
    void WriteF(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // A 4-byte count n, then n bytes. A count of 0 leaves the vector
    // unchanged; otherwise the vector becomes the n bytes.
    bool ReadByteVector(dsVECTOR<uint8_t>& v);
    void WriteByteVector(const dsVECTOR<uint8_t>& v);
    // A record {count, count items}: the 4-byte count, then count items of 8
    // (ReadArray8) or 12 bytes (ReadArray12) in elements of 4. The caller's
    // items have room for `capacity` of them; a count beyond it fails.
    bool ReadArray8(int32_t& count, void* items, int32_t capacity);
    void WriteArray8(int32_t count, const void* items);
    bool ReadArray12(int32_t& count, void* items, int32_t capacity);
    void WriteArray12(int32_t count, const void* items);
    // count transforms, each stored as its 4 rows of 3 floats (48 bytes); read
    // back with the fourth column 0, 0, 0, 1.
    bool ReadMatrices(m3dMATR* matrices, int32_t count);
    void WriteMatrices(const m3dMATR* matrices, int32_t count);
    // 16 raw bytes.
    bool ReadBlock16(void* bytes);
    void WriteBlock16(const void* bytes);

    // One byte or one 16-bit element, zero-extended. Readers answer false
    // (target unchanged) when the bytes are not there.
    bool ReadU8(int32_t& value);
    bool ReadU8(int16_t& value);
    bool ReadU16(int32_t& value);
    // The low byte / the low 16 bits of the value.
    void WriteU8(int32_t value);
    void WriteU16(int32_t value);
    void WriteU8Array(const uint8_t* bytes, int32_t count);
    void WriteU16Array(const uint16_t* values, int32_t count);

    // Packed signed integer, 1 to 5 bytes: the first byte selects the form
    // (0sxxxxxx, 10sxxxxx +1 byte, 110sxxxx +2, 1110sxxx +3, 11110s00 +4,
    // s the sign) and the magnitude follows big-endian; 0xF8 alone is
    // -2147483648. The writer takes the shortest form. 16-bit values are
    // widened before writing (int16_t sign-, uint16_t zero-extended) and cut
    // to 16 bits after reading. A first byte above 0xF8, or a 5-byte
    // magnitude beyond 2^31 - 1, is bad data.
    bool ReadPackedInt(int32_t& value);
    bool ReadPackedInt(int16_t& value);
    bool ReadPackedInt(uint16_t& value);
    void WritePackedInt(int32_t value);
    void WritePackedInt(int16_t value);
    void WritePackedInt(uint16_t value);

    // A float as one byte / one 16-bit element through a quantiser.
    bool ReadQuantized8(float& value, const m3dQUANT& table);
    void WriteQuantized8(float value, const m3dQUANT& table);
    bool ReadQuantized16(float& value, const m3dQUANT& table);
    void WriteQuantized16(float value, const m3dQUANT& table);
    // A float mapped linearly from [low, high] onto 0..255 / 0..65535.
    bool ReadRanged8(float& value, float low, float high);
    void WriteRanged8(float value, float low, float high);
    bool ReadRanged16(float& value, float low, float high);
    void WriteRanged16(float value, float low, float high);
    // Packed directions (m3d/m3d_quant.h): two 8-bit angles (2 bytes), two
    // 12-bit angles (3 bytes), two 8-bit angles and a 16-bit length element
    // (4 bytes), a six-byte vector of three 16-bit elements.
    bool ReadDir2(m3dV& v);
    void WriteDir2(const m3dV& v);
    bool ReadDir3(m3dV& v);
    void WriteDir3(const m3dV& v);
    bool ReadDir4(m3dV& v);
    void WriteDir4(const m3dV& v);
    bool ReadDir6(m3dV& v);
    void WriteDir6(const m3dV& v);

    // Shape records: a 4-byte tag (fioSHAPE_...), then the fields. A reader
    // given another tag answers false with the tag consumed; on any failure
    // the record is unchanged.
    //   box           min, max (3 floats each)
    //   polygon       count, count two-float points (at most 20), two 4-byte values
    //   sphere        centre, radius
    //   oriented box  corner, then each unit axis times its size; read back
    //                 with size = the vector's length and the axis normalised
    //                 (m3dV::NormalizeOrUp)
    bool ReadBox(m3dBOX& box);
    void WriteBox(const m3dBOX& box);
    bool ReadPolygon(m3dPOLY2_SHAPE& polygon);
    void WritePolygon(const m3dPOLY2_SHAPE& polygon);
    bool ReadSphere(m3dSPHERE& sphere);
    void WriteSphere(const m3dSPHERE& sphere);
    bool ReadOrientedBox(m3dOBOX& box);
    void WriteOrientedBox(const m3dOBOX& box);

    // A spline record: the 4-byte marker -1, then a chunk list (1-byte kind,
    // flags, value count and components; 4-byte key count and data size;
    // the key buffer as 4-byte elements, or field by field when packed). A
    // null spline writes the marker and an empty list.
    void WriteSpline(const m3dSPL* spline);
    // Reads either form: after the marker -1 the chunk list, otherwise the
    // older record whose first word was the kind: a 4-byte key count, then
    // the keys of (components + 1) floats. Answers a new spline (the caller
    // deletes it) or null: for a record without a known kind, sizes that do
    // not match the kind, counts beyond the file, or packed keys whose
    // header does not agree with the key count and data size (checked
    // before any key is decoded). Unpacked keys stored without times come
    // back with their implicit times stored; packed keys stay packed.
    m3dSPL* ReadSpline();
    // The block ReadSpline takes key buffers from (null: each spline's own).
    void SetSplineKeyBlock(fioKEY_BLOCK* block) { m_keyBlock = block; }

protected:
    // Read for what its inline part does not take.
    int32_t ReadGeneral(void* destination, int32_t bytes, int32_t elementSize);
    bool HasMoreChunksGeneral(fioCHUNK* chunk);
    // A whole spline record as WriteSpline lays it out (the marker; the
    // kind, flags, value count and components chunks, a byte each; the key
    // count and data size chunks, four bytes each; each chunk ending right
    // after its value; a keys chunk that holds the data size and no more;
    // the end marker) in a file held in memory that has not failed and
    // reads unswapped headers with sizes: read, out the spline
    // ReadSpline makes of it (null, read error set, when it refuses it),
    // true. Anything else reads nothing (false) and is left to the chunk
    // loop, which answers the same for such a record.
    bool ReadSplineAsWritten(m3dSPL*& out);
    // ReadSpline for any other record: the older record or the chunk loop.
    m3dSPL* ReadSplineGeneral();
    void FreeChunkTable();
    // Frees the read-ahead block without touching the medium (destructors).
    void DropReadAhead();

    int32_t m_position = 0;
    int32_t m_size = 0;
    int32_t m_chunkCount = 0;
    int32_t m_chunkCapacity = 0;
    fioCHUNK_ENTRY* m_chunks = nullptr;
    fioREAD_AHEAD* m_readAhead = nullptr;
    uint32_t m_flags = 0;
    // The file's bytes when the medium is a block of memory (fioFILE_MEM's
    // buffer, which it keeps here): m_size bytes from m_memory are the file.
    unsigned char* m_memory = nullptr;
    fioKEY_BLOCK* m_keyBlock = nullptr;
};

// Called before every disk open as hook(path, mode, read-ahead size); 0
// refuses the open.
typedef int (*fioOPEN_HOOK)(const char* path, uint32_t mode, int32_t readAhead);
fioOPEN_HOOK fioSetOpenHook(fioOPEN_HOOK hook);
fioOPEN_HOOK fioGetOpenHook();

// fioFILE::ReadString answering the string's length, or -1 when the stored
// length is bad (the string is then unchanged).
int32_t fioReadString(fioFILE* file, dsSTRING& s);
// A 4-byte length, then the characters without terminator.
void fioWriteString(fioFILE* file, const dsSTRING& s);
// The same for `length` characters of text (a negative length or null text
// writes an empty string).
void fioWriteString(fioFILE* file, const char* text, int32_t length);

// Closes and deletes the file; null is ignored.
void fioCloseFile(fioFILE* file);
