// How the string packers write a text: through the current machine's
// string dictionary (mp_str_sync.h), one string path.
//
// A text is written in one of three forms: its index in the static
// dictionary (bit 1, bit 1, a 16-bit index), a dynamic id agreed with the
// client the stream is for (bit 1, bit 0, a 16-bit id), or in full (bit 0,
// a 16-bit length and the bytes, the length cut at 65,535). The 16-bit
// words follow the stream's byte-swap flag.
//
// A machine without a string dictionary (tools and tests that build none)
// writes every text in full and refuses the other two forms on reading.
//
// Main thread (the dictionary's state is the machine's).
#pragma once

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

class mpSTRID_DICTIONARIES {
public:
    static void PackString(ds::BIT_STREAM& stream, const dsSTRING& text);
    // The same for length bytes of text (a string id's text, with no copy).
    static void PackString(ds::BIT_STREAM& stream, const char* text, size_t length);
    // False (out empty) when the stream ends first or the form does not
    // resolve (an unknown static index or dynamic id, a dynamic id outside a
    // peer's message); a full-form text ends at its first zero byte.
    static bool UnpackString(ds::BIT_STREAM& stream, dsSTRING& out);
    // A text read as UnpackString reads it, interned (the empty text gives
    // the null id); false (out null) as UnpackString. The full form goes
    // through a buffer of the thread's and remembers the ids it interned
    // lately, so a text read again is matched by its bytes alone (one of up
    // to 16 bytes by the two words it arrives in).
    static bool UnpackStrId(ds::BIT_STREAM& stream, dsSTRID& out);
};
