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

#include <array>
#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/mp/mp_str_sync.h"

class mpSTRID_DICTIONARIES {
public:
    static void PackString(ds::BIT_STREAM& stream, const dsSTRING& text);
    // The same for length bytes of text (a string id's text, with no copy).
    static void PackString(ds::BIT_STREAM& stream, const char* text, size_t length);
    // A string id's text as PackString writes it. Inline: with no string
    // dictionary alive and the stream's words unswapped, a text of up to 13
    // bytes the thread wrote lately goes out as the words (the full form's
    // marker, length and bytes) it remembers for the id; any other text is
    // written, and remembered, by the call. `id` must be of the process's
    // string-id table: the words are remembered by the text's address, and
    // the ids of a table of their own die with it.
    static void PackStrId(ds::BIT_STREAM& stream, dsSTRID id)
    {
        if (!stream.GetByteSwap()) {
            if (const STRID_WRITE_SLOT* words = RememberedWords(id); __builtin_expect(words != nullptr, 1)) {
                if (words->bits <= 64) {
                    stream.Write64(words->low, words->bits);
                } else {
                    stream.Write64(words->low, 64);
                    stream.Write64(words->high, words->bits - 64);
                }
                return;
            }
        }
        PackStrIdCall(stream, id);
    }
    // A string id's full form as the words it goes out in: bits 0..63 in
    // low, the rest in high (at most kRememberedBits in all); `text` is the
    // id's text (the process's ids live as long as the process, so a text's
    // words never change).
    struct STRID_WRITE_SLOT {
        const char* text;
        uint64_t low;
        uint64_t high;
        uint32_t bits;
    };
    // The marker, the 16-bit length and 13 bytes.
    static constexpr uint32_t kRememberedBits = 1 + 16 + 13 * 8;
    // The words PackStrId writes for id on an unswapped stream when the
    // thread remembers them and no string dictionary lives; else null.
    static const STRID_WRITE_SLOT* RememberedWords(dsSTRID id)
    {
        const char* text = id.GetStr();
        const STRID_WRITE_SLOT& slot = s_writeSlots[WriteSlotIndex(text)];
        return slot.text == text && !mpSTR_SYNC::GetCurrent() ? &slot : nullptr;
    }
    // Remembered words into a run with room for them.
    static void PutRememberedWords(ds::BIT_STREAM::WRITE_RUN& run, const STRID_WRITE_SLOT& words)
    {
        if (words.bits <= 64) {
            run.Put(words.low, words.bits);
        } else {
            run.Put(words.low, 64);
            run.Put(words.high, words.bits - 64);
        }
    }
    // False (out empty) when the stream ends first or the form does not
    // resolve (an unknown static index or dynamic id, a dynamic id outside a
    // peer's message); a full-form text ends at its first zero byte.
    static bool UnpackString(ds::BIT_STREAM& stream, dsSTRING& out);
    // A text read as UnpackString reads it, interned (the empty text gives
    // the null id); false (out null) as UnpackString. The full form goes
    // through a buffer of the thread's and remembers the ids it interned
    // lately, so a text read again is matched by its bytes alone. Inline:
    // with no string dictionary alive and the stream's words unswapped, a
    // text of up to 13 bytes the thread read lately is matched by the words
    // its full form arrives in (as PackStrId remembers them) and answered
    // with no call; every other case, and a stream with fewer than 16 bytes
    // left at the position, is read by the call.
    static bool UnpackStrId(ds::BIT_STREAM& stream, dsSTRID& out)
    {
        uint64_t low = 0;
        uint64_t high = 0;
        // PeekWords answers only on an unswapped stream.
        if (stream.PeekWords(low, high) && (low & 1) == 0) {
            // The length: the full form's 16 bits after its marker.
            const uint32_t length = uint32_t(low >> 1) & 0xFFFF;
            if (length - 1 < kRememberedTextBytes && !mpSTR_SYNC::GetCurrent()) {
                low &= kFullFormMasks[length].low;
                high &= kFullFormMasks[length].high;
                const STRID_READ_SLOT& slot = s_readSlots[ReadSlotIndex(low, high)];
                if (__builtin_expect(slot.low == low && slot.high == high, 1)) {
                    out = slot.id;
                    stream.SetBitPos(stream.GetBitPos() + 17 + length * 8);
                    return true;
                }
            }
        }
        return UnpackStrIdCall(stream, out);
    }

private:
    // The texts whose full form fits the two remembered words.
    static constexpr uint32_t kRememberedTextBytes = (kRememberedBits - 17) / 8;
    // The full form of a text of up to kRememberedTextBytes bytes as the
    // words it goes out in: the marker bit 0, the 16-bit length, then the
    // bytes from bit 17 on; bits 0..63 in low, the rest in high.
    static void FullFormWords(const char* text, uint32_t length, uint64_t& low, uint64_t& high);
    // The bits of a full form of each length up to kRememberedTextBytes in
    // the two words.
    struct FULL_FORM_MASK {
        uint64_t low;
        uint64_t high;
    };
    static constexpr std::array<FULL_FORM_MASK, kRememberedTextBytes + 1> kFullFormMasks = [] {
        std::array<FULL_FORM_MASK, kRememberedTextBytes + 1> masks{};
        for (uint32_t length = 0; length <= kRememberedTextBytes; ++length) {
            const uint32_t bits = 17 + length * 8;
            masks[length] = FULL_FORM_MASK{bits < 64 ? (uint64_t(1) << bits) - 1 : ~uint64_t(0),
                                           bits > 64 ? (uint64_t(1) << (bits - 64)) - 1 : 0};
        }
        return masks;
    }();
    static constexpr uint32_t kWriteSlotBits = 6;
    static uint32_t WriteSlotIndex(const char* text)
    {
        return uint32_t((uint64_t(reinterpret_cast<uintptr_t>(text)) * 0x9E3779B97F4A7C15ull) >> (64 - kWriteSlotBits));
    }
    static void PackStrIdCall(ds::BIT_STREAM& stream, dsSTRID id);
    static inline thread_local STRID_WRITE_SLOT s_writeSlots[1u << kWriteSlotBits] = {};
    // The ids the thread read lately as short full forms (texts of 1 to
    // kRememberedTextBytes bytes with no zero byte), by their words. The
    // words of an empty slot never match: a full form's length is not 0.
    struct STRID_READ_SLOT {
        uint64_t low;
        uint64_t high;
        dsSTRID id;
    };
    static constexpr uint32_t kReadSlotBits = 6;
    static uint32_t ReadSlotIndex(uint64_t low, uint64_t high)
    {
        // Both words spread over the whole word before the top bits pick.
        return uint32_t(((low * 0x9E3779B97F4A7C15ull) ^ (high * 0xC2B2AE3D27D4EB4Full)) >> (64 - kReadSlotBits));
    }
    static bool UnpackStrIdCall(ds::BIT_STREAM& stream, dsSTRID& out);
    static inline thread_local STRID_READ_SLOT s_readSlots[1u << kReadSlotBits] = {};
};
