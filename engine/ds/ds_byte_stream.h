// Byte streams: what values read and write their file form through.
//
// The value types (ds_data.h) and the value stream (ds_value_stream.h) know
// only this interface; the file objects (fio/fio_file.h) implement it, so
// the data system never depends on the file system. A stream keeps its own
// position, byte order and sticky error state: elements over one byte are
// byte-reversed when the stream swaps, and a failed read or write stays
// visible in the stream's error state.
//
// A stream belongs to one thread at a time.
#pragma once

#include <cstdint>

template <class CH>
class dsTSTRING;
using dsSTRING = dsTSTRING<char>;

class dsBYTE_STREAM {
public:
    // Reads `bytes` bytes at the position and advances it, byte-reversing
    // each whole element of `elementSize` bytes when the stream swaps.
    // Answers the bytes read; fewer than asked means the data is not there.
    virtual int32_t ReadElements(void* destination, int32_t bytes, int32_t elementSize) = 0;
    // Writes `bytes` bytes in elements of `elementSize` (byte-reversed when
    // the stream swaps) and advances the position.
    virtual void WriteElements(const void* source, int32_t bytes, int32_t elementSize) = 0;
    // A length-prefixed string: a 4-byte length n (an element of 4), then n
    // bytes; the string ends at its first zero byte. A length that is
    // negative or beyond the bytes left fails with a read error and `out`
    // unchanged.
    virtual bool ReadLengthString(dsSTRING& out) = 0;
    // The 4-byte length, then the characters without terminator; a negative
    // length or null text writes an empty string.
    virtual void WriteLengthString(const char* text, int32_t length) = 0;
    // The bytes from the position to the end; readers check counts taken
    // from the stream against it before they allocate.
    virtual int32_t GetRemainingBytes() const = 0;
    // Whether a write has failed since the stream was opened (sticky).
    virtual bool HasWriteFailed() const = 0;

protected:
    dsBYTE_STREAM() = default;
    dsBYTE_STREAM(const dsBYTE_STREAM&) = default;
    dsBYTE_STREAM& operator=(const dsBYTE_STREAM&) = default;
    // Streams are deleted through their own classes.
    ~dsBYTE_STREAM() = default;
};
