// The value stream: values written to and read back from a byte stream
// (ds_byte_stream.h; the file objects are such streams).
//
// Every integer of the stream is 32 bits, written as one 4-byte element
// (byte-reversed when the stream swaps). A value is written as
//   [type id]   GetTypeId of its type, -1 for an empty value (which ends
//               there); left out when the caller knows the type;
//   payload     by type:
//     ParamList   entry count, then per entry the key's text as a string
//                 record and the entry's value with its type id;
//     str_id      its text as a string record;
//     refVector   element count, then each element with its type id (a
//                 handle without a vector writes count 0);
//     others      the type's own Write (scalars, string); a type without a
//                 file form writes no payload.
// A string record is a 4-byte length followed by that many characters, no
// terminator.
//
// The reader takes a type id from the stream (or from its caller) and reads
// only the types of the stream type table (dsGetStreamType, filled by
// dsDataRuntimeInit, so nothing but char reads before it has run) plus char,
// whose one byte the writer emits too. For an id outside 0-31 (the empty
// value's -1 included) or without a stream type it reads nothing more: the
// value is unchanged and any payload stays in the file; an element or entry
// of a container with such an id is read as an empty value. A ParamList is
// read into a new list by key: a key seen twice keeps its first entry, which
// is assigned the later value keeping its own type.
//
// Input is not trusted: every count and length is checked against the bytes
// left in the file before anything is allocated, nesting is bounded, and a
// read that fails leaves the target value unchanged.
//
// The writer and reader behind this form also serve the typed-value file
// form (mp/mp_typed_value.h), which has the same payloads and differs only
// in how it names types: ds_data::VALUE_NAMING below carries that
// difference.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"

class dsBYTE_STREAM;

// Results of dsReadValue.
enum {
    dsREAD_VALUE_FAILED = -1,   // bytes missing or malformed; value unchanged
    dsREAD_VALUE_NOTHING = 0,   // an empty value or a type the stream does not carry
    dsREAD_VALUE_DONE = 1,      // the value was replaced by the one read
};

// Containers nest at most this deep in a stream: deeper data fails the read.
// The writer writes what lies deeper, and a vector met again inside itself,
// as empty values (and reports 0).
inline constexpr int dsVALUE_STREAM_MAX_NESTING = 64;

// Writes `value` to `file`, with its type id first when `withTypeId`.
// Returns 1 when the value's whole file form was written (an empty value
// with its id counts); 0 when nothing was written for it (an empty value
// without an id, a null file), when it or a value nested in it has no file
// form (its id is written, its payload is not), or when the file reports a
// write error.
int dsWriteValue(dsBYTE_STREAM* file, const dsDATA& value, bool withTypeId = true);

// Reads one value from `file` into `value`. `typeId` < 0 reads the id from
// the file first; otherwise the payload of that type follows directly.
// Returns one of the dsREAD_VALUE_ results; `value` changes only on DONE.
int dsReadValue(dsBYTE_STREAM* file, dsDATA& value, int typeId = -1);

namespace ds_data {

// String records: a 4-byte length (one element of 4), then the characters
// (elements of 1), no terminator. Write answers false when the file reports
// a write error or the length is negative.
bool WriteStringRecord(dsBYTE_STREAM* file, const char* text, int32_t length);
// Reads a string record into `out`: false (out unchanged) when the length is
// negative, larger than the bytes left in the file, or the bytes cannot be
// read. The text ends at its first zero byte, if it holds one.
bool ReadStringRecord(dsBYTE_STREAM* file, dsSTRING& out);

// --- the shared writer and reader -----------------------------------------------------
//
// A value file form is the layout above (ids and counts as 4-byte integers,
// the payload by type, containers holding their elements with ids) plus a
// naming: how a type is written as an id and how an id read back is
// resolved. The writer and reader keep the guards of this file's form for
// every naming: the nesting limit, vectors met again inside themselves, the
// byte checks before allocating, and a target replaced only on success.

// How a file form names a value's type.
struct VALUE_NAMING {
    // What a ParamList entry whose name an earlier entry already has does.
    enum class REPEATED_NAMES {
        KEEP_FIRST,   // merged into the first entry (dsVECTOR_PARAM_LIST::MergeEntry)
        APPEND,       // added as one more entry
    };
    // What a container does with an element whose id names no type (and
    // is not the empty id).
    enum class UNKNOWN_ELEMENT {
        READ_EMPTY,   // keeps it as an empty value and reads on
        FAIL,         // fails the container: its payload cannot be passed over
    };

    // The id written ahead of a value of `type`.
    int32_t (*idOf)(const dsDATA_TYPE& type);
    // The id of an empty value, which nothing follows. The writer also writes
    // it in place of a value it leaves out (too deep, or a vector inside
    // itself).
    int32_t emptyId;
    // The type an id read from the file names (never called for emptyId);
    // null when the form knows no type by that id.
    const dsDATA_TYPE* (*typeOf)(int32_t id);
    UNKNOWN_ELEMENT unknownElement;
    REPEATED_NAMES repeatedNames;
};

// The outcome of a read.
enum class VALUE_READ {
    DONE,      // the value was replaced by the one read
    EMPTY,     // the empty id: nothing follows it
    UNKNOWN,   // an id without a type: its payload, if any, is still in the file
    FAILED,    // a null file, or bytes missing or malformed
};

// Writes `value` in `naming`'s form, with its id first when `withTypeId`.
// True when its whole file form was written (an empty value with its id
// counts); false for a null file, a write error, an empty value without its
// id, or when the value or one nested in it has no file form or was left
// out (see emptyId).
bool WriteValue(dsBYTE_STREAM* file, const dsDATA& value, bool withTypeId, const VALUE_NAMING& naming);
// Reads an id and the value it names into `value`, which changes only on
// DONE.
VALUE_READ ReadValue(dsBYTE_STREAM* file, dsDATA& value, const VALUE_NAMING& naming);
// Reads the payload of a value of `type`, whose id the caller knows, into
// `value`: DONE, or FAILED with `value` unchanged.
VALUE_READ ReadValuePayload(dsBYTE_STREAM* file, dsDATA& value, const dsDATA_TYPE& type, const VALUE_NAMING& naming);

}   // namespace ds_data
