// The string dictionaries of the string-id synchronisation: how the string
// packers write a text.
//
// A text is written in one of three forms: its index in the static
// dictionary (bit 1, bit 1, a 16-bit index), a dynamic id agreed with the
// client the stream is for (bit 1, bit 0, a 16-bit id), or in full (bit 0,
// a 16-bit length and the bytes, the length cut at 65,535). The 16-bit
// words follow the stream's byte-swap flag.
//
// The least form so far: the static dictionary is empty and no dynamic id
// is ever agreed, so every text is written in full. A reader still answers
// the other two forms: an index gives "String not found in static
// dictionary %d", a dynamic id "Unknown pending client" (no client is
// known while no relay publishes one).
//
// Any thread; no state.
#pragma once

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_string.h"

class mpSTRID_DICTIONARIES {
public:
    static void PackString(ds::BIT_STREAM& stream, const dsSTRING& text);
    // The same for length bytes of text (a string id's text, with no copy).
    static void PackString(ds::BIT_STREAM& stream, const char* text, size_t length);
    // False (out empty) when the stream ends first; a full-form text ends
    // at its first zero byte.
    static bool UnpackString(ds::BIT_STREAM& stream, dsSTRING& out);
};
