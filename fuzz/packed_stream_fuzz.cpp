// Fuzz target for the packed-stream readers: any input becomes a packed
// file, read through fioFILE_PACKED with either unpacker and either input
// buffer size, then sought and read again as the input says. Nothing may
// touch memory outside a buffer or hang, and every byte read must be what a
// plain inflate of its block gives.
//
// Input layout:
//   byte 0          bit 0 whole-file unpacker, bit 1 small input buffers,
//                   bit 2 the header is taken raw from the input
//   byte 1          k, the number of seek-and-read steps (at most 8), then
//                   k steps of 4 bytes: a 24-bit target (low 3 bytes) and a
//                   read length (byte 3, times 256)
//   raw header:     a byte m, then 4 x m bytes written at the file's start
//   otherwise:      a byte n (block count), then n 16-bit block sizes; the
//                   header holds n and offsets 262,144 on by those sizes
//   the rest        the bytes after the header region
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "engine/archive/fio_unpacker.h"
#include "engine/archive/obj_file_packed.h"
#include "fuzz/fuzz_check.h"

namespace {

void PutLe32(std::vector<unsigned char>& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t Le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Every block inflated on its own: the unpacked bytes (zeros in the slot of a
// block whose deflate data does not end within it) and which blocks did.
struct REFERENCE {
    std::vector<unsigned char> bytes;
    std::vector<bool> good;

    // The end of the good blocks that run from the one holding position on
    // (position itself when that block is damaged or past the data).
    int32_t GoodEnd(int32_t position) const
    {
        int32_t block = position / fioPACKED_BLOCK_SIZE;
        if (block >= int32_t(good.size()) || !good[size_t(block)])
            return position;
        while (block < int32_t(good.size()) && good[size_t(block)])
            block++;
        return block * fioPACKED_BLOCK_SIZE;
    }
    // Whether a block before the one holding position is damaged.
    bool DamagedBefore(int32_t position) const
    {
        for (int32_t i = 0; i < position / fioPACKED_BLOCK_SIZE && i < int32_t(good.size()); i++)
            if (!good[size_t(i)])
                return true;
        return false;
    }
};

REFERENCE Reference(const std::vector<unsigned char>& image, int32_t n)
{
    REFERENCE r;
    z_stream z{};
    if (n <= 0 || inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return r;
    r.bytes.assign(size_t(n) * fioPACKED_BLOCK_SIZE, 0);
    r.good.assign(size_t(n), false);
    for (int32_t i = 0; i < n; i++) {
        uint32_t start = Le32(image.data() + 4 + 4 * i);
        uint32_t end = i + 1 < n ? Le32(image.data() + 8 + 4 * i) : uint32_t(image.size());
        std::vector<unsigned char> slot(fioPACKED_BLOCK_SIZE, 0);
        inflateReset(&z);
        z.next_in = const_cast<Bytef*>(image.data() + start + 2);
        z.avail_in = end - start - 6;
        z.next_out = slot.data();
        z.avail_out = uInt(slot.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END)
            continue;
        r.good[size_t(i)] = true;
        std::memcpy(r.bytes.data() + size_t(i) * fioPACKED_BLOCK_SIZE, slot.data(), slot.size());
    }
    inflateEnd(&z);
    return r;
}

std::string gPath;

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    if (gPath.empty())
        gPath = "/tmp/tvx_packed_fuzz_" + std::to_string(getpid()) + ".pak";
    const uint8_t flags = data[0];
    size_t at = 1;
    const int steps = data[at++] % 9;
    const uint8_t* stepBytes = data + at;
    if (size < at + 4 * size_t(steps) + 1)
        return 0;
    at += 4 * size_t(steps);

    std::vector<unsigned char> image(fioPACKED_HEADER_SIZE, 0);
    if (flags & 4) {
        size_t m = data[at++];
        for (size_t i = 0; i < 4 * m && at < size; i++)
            image[i] = data[at++];
    } else {
        size_t n = data[at++];
        if (size < at + 2 * n)
            return 0;
        uint32_t offset = fioPACKED_HEADER_SIZE;
        PutLe32(image, 0, uint32_t(n));
        for (size_t i = 0; i < n; i++) {
            PutLe32(image, 4 + 4 * i, offset);
            offset += uint32_t(data[at] | data[at + 1] << 8);
            at += 2;
        }
    }
    image.insert(image.end(), data + at, data + size);
    FILE* f = std::fopen(gPath.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);

    const int32_t n = fioCheckPackedHeader(image.data(), int64_t(image.size()), int64_t(image.size()));
    const REFERENCE reference = Reference(image, n);
    // Read from the start, the stream ends at its first damaged block.
    const std::vector<unsigned char> expected(reference.bytes.begin(), reference.bytes.begin() + reference.GoodEnd(0));
    uint32_t mode = fioFLAG_READ;
    if (flags & 1)
        mode |= fioFLAG_PACKED_WHOLE_FILE;
    if (flags & 2)
        mode |= fioFLAG_PACKED_SMALL_BUFFERS;

    fioFILE_PACKED file;
    const bool opened = file.Open(gPath.c_str(), mode);
    tvxfuzz::Check(opened == (n >= 0 || !(flags & 1)));
    if (!opened)
        return 0;
    // Everything, then one byte more.
    std::vector<unsigned char> got(expected.size() + 1, 0xAA);
    tvxfuzz::Check(file.Read(got.data(), int32_t(got.size())) == int32_t(expected.size()));
    tvxfuzz::Check(expected.empty() || memcmp(got.data(), expected.data(), expected.size()) == 0);
    tvxfuzz::Check(got.back() == 0xAA);
    tvxfuzz::Check(file.IsEof());
    for (int s = 0; s < steps; s++) {
        const uint8_t* p = stepBytes + 4 * s;
        int32_t target = int32_t(p[0] | p[1] << 8 | p[2] << 16);
        int32_t length = int32_t(p[3]) * 256;
        file.SetPosition(target);
        std::vector<unsigned char> piece(size_t(length) + 1, 0xAA);
        int32_t read = file.Read(piece.data(), length);
        // A seek that restarts at the target's block reads on from there to
        // the next damaged block; one that reads on from before a damaged
        // block stops at it, ends the data and gives nothing.
        int32_t available = reference.GoodEnd(target) - target;
        int32_t want = length < available ? length : available;
        const bool stopped = read == 0 && file.IsEof() && reference.DamagedBefore(target);
        tvxfuzz::Check(read == want || stopped);
        tvxfuzz::Check(read == 0 || memcmp(piece.data(), reference.bytes.data() + target, size_t(read)) == 0);
        tvxfuzz::Check(piece[size_t(read)] == 0xAA);
        // A read that wanted more than there is ends the data; one inside it,
        // or one at the end of what a read from the start gives, does not.
        // (A seek past the end may read up to its target and end the data
        // itself.)
        if (length > available)
            tvxfuzz::Check(file.IsEof());
        else if (!stopped && (available > 0 || target == int32_t(expected.size())))
            tvxfuzz::Check(!file.IsEof());
    }
    return 0;
}
