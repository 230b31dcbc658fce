// Fuzz target for the bit-stream reader: any bytes, read by any sequence of
// reads chosen by the input, must never touch memory outside the buffer, and
// a failed read must leave the stream overflowed.
//
// Input layout: byte 0 = number k of operation bytes that follow; the bytes
// after them are the stream's contents, copied into a heap block of exactly
// that size so that the address sanitizer sees any access past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ds/ds_bit_array.h"
#include "engine/ds/ds_bit_stream.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    size_t opCount = data[0];
    if (opCount > size - 1) {
        opCount = size - 1;
    }
    const uint8_t* ops = data + 1;
    const size_t payloadSize = size - 1 - opCount;
    uint8_t* payload = static_cast<uint8_t*>(std::malloc(payloadSize ? payloadSize : 1));
    std::memcpy(payload, data + 1 + opCount, payloadSize);

    ds::BIT_STREAM r(payload, uint32_t(payloadSize));
    for (size_t i = 0; i < opCount; ++i) {
        const uint8_t op = ops[i];
        const uint32_t arg = op >> 3;   // 0..31
        const uint32_t before = r.GetBitPos();
        const bool wasOverflow = r.IsOverflow();
        bool ok = true;
        switch (op & 7) {
        case 0: {
            uint32_t v;
            ok = r.Read(v, arg + 1);
            tvxfuzz::Check(ok || v == 0);
            break;
        }
        case 1: {
            // Raw bits into a block sized exactly for them at an odd offset.
            const uint32_t n = arg * 11 + 1;
            const uint32_t offset = arg & 7;
            std::vector<uint8_t> dest((offset + n + 7) / 8, 0xA5);
            ok = r.ReadBits(dest.data(), n, offset);
            break;
        }
        case 2: {
            uint32_t v;
            ok = r.ReadRangedChecked(v, (1u << (arg % 32)) + arg);
            break;
        }
        case 3: {
            dsSTRING text;
            ok = r.ReadString16(text);
            tvxfuzz::Check(ok || text.Length() == 0);
            break;
        }
        case 4: {
            m3dV v;
            if (arg & 1) {
                m3dBOX box;
                box.min = {-1.0f, 0.0f, 5.0f};
                box.max = {1.0f, 0.0f, 10.0f};
                ok = r.ReadRangedVector(v, box);
            } else {
                ok = r.ReadV3(v);
            }
            break;
        }
        case 5:
            r.AlignRead();
            ok = !r.IsOverflow();
            break;
        case 6:
            if (arg & 1) {
                r.SetByteSwap(!r.GetByteSwap());
            } else {
                // Jump anywhere, inside or past the end.
                r.SetBitPos(uint32_t(arg) * uint32_t(payloadSize + 1) / 4);
            }
            break;
        case 7: {
            dsBIT_SPAN span;
            span.Init(int(arg));
            ok = span.ReadFrom(r, int(arg * 3));
            break;
        }
        }
        if (!ok && (op & 7) != 6) {
            tvxfuzz::Check(r.IsOverflow());
        }
        if (wasOverflow && (op & 7) != 6) {
            tvxfuzz::Check(r.GetBitPos() == before);   // an overflowed stream stays put
        }
        if (!r.IsOverflow() && (op & 7) != 6) {
            tvxfuzz::Check(uint64_t(r.GetBitPos()) <= uint64_t(payloadSize) * 8 || r.GetBitPos() == before);
        }
    }

    // The writer side: a foreign block of the payload's size never grows.
    ds::BIT_STREAM w(ds::BIT_STREAM::WRITE_TO, payload, uint32_t(payloadSize));
    for (size_t i = 0; i < opCount && !w.IsOverflow(); ++i) {
        w.Write(ops[i], (ops[i] & 31) + 1);
    }
    tvxfuzz::Check(w.GetByteSize() <= payloadSize);

    std::free(payload);
    return 0;
}
