// Wave banks: the "NAME.sbnk" layout, its reading and checking through the
// file callbacks, the decoding of its entries by libsndfile over a virtual
// I/O window, and the packing of encoded files into a bank.
#include "platform/audio/plt_audio.h"
#include "platform/audio/plt_audio_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// Loading runs in two stages: ParseTable checks the header and entries against the file size,
// then, for a bank that is not streamed, DecodeEntry opens a decoder over each entry's byte window
// and turns it into float samples. libsndfile does its reading through the Vio functions, which
// keep their position in the byte source passed as the user pointer. Packing goes the other way,
// but opens each input with the same decoder, so codec, rate and frame count come from the data
// itself. Layout constants and the two U32 helpers are shared by both directions, so a change to
// one side of the format needs the same change on the other.
constexpr char kMagic[4] = {'S', 'B', 'N', 'K'};
constexpr unsigned kVersion = 1;
constexpr unsigned kHeaderSize = 16;
constexpr unsigned kEntrySize = 64;
// The name field includes its terminating zero, so a name has at most 39 bytes. The six 32-bit
// fields after it fill the entry: 40 + 6 * 4 = 64.
constexpr unsigned kNameSize = 40;
constexpr unsigned kMaxChannels = 8;
constexpr unsigned kMaxRate = 192000;
// A decoded sample is at most 2^26 frames (about 23 minutes at 48 kHz).
constexpr unsigned kMaxFrames = 1u << 26;

// The two overloads let ReadWholeFileInto serve both containers. A vector reports lack of memory
// by throwing, so this one has no failure to return.
bool ResizeBytes(std::vector<uint8_t>* bytes, size_t size)
{
    bytes->resize(size);
    return true;
}

// The read fills the bytes (or the array is cut back to what it read).
bool ResizeBytes(pltAUDIO_ARRAY<uint8_t>* bytes, size_t size) { return bytes->resize_for_overwrite(size); }

// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of p: the bytes 0x10 0x27 0x00 0x00 give 10000. PutU32 is its inverse.
unsigned GetU32(const uint8_t* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>* out, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

sf_count_t VioLength(void* user) { return static_cast<pltAUDIO_BYTE_SOURCE*>(user)->size; }

// Positions are relative to the entry's window, not to the bank file. A target outside 0..size is
// refused and leaves pos as it was; size itself is allowed, since a seek to the end is how a
// length can be probed.
sf_count_t VioSeek(sf_count_t offset, int whence, void* user)
{
    auto* src = static_cast<pltAUDIO_BYTE_SOURCE*>(user);
    sf_count_t base = whence == SEEK_CUR ? src->pos : whence == SEEK_END ? src->size : 0;
    sf_count_t to = base + offset;
    if (to < 0 || to > src->size)
        return -1;
    src->pos = unsigned(to);
    return to;
}

sf_count_t VioRead(void* out, sf_count_t count, void* user)
{
    auto* src = static_cast<pltAUDIO_BYTE_SOURCE*>(user);
    // The count is clipped to the window size first, so the 64-bit request fits the unsigned
    // parameter; Read then clips it again to what is left after pos.
    return src->Read(out, unsigned(std::min<sf_count_t>(count, src->size)));
}

// Byte sources are only read; the table still needs an entry for writing, and this one reports
// that nothing was written.
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t VioTell(void* user) { return static_cast<pltAUDIO_BYTE_SOURCE*>(user)->pos; }

// Holds no state of its own, so one table serves every decoder; what differs between them is the
// user pointer.
SF_VIRTUAL_IO gVio = {VioLength, VioSeek, VioRead, VioWrite, VioTell};

// Looks at the container and, for Ogg, also at the encoding inside it, since Ogg can carry other
// codecs than Vorbis. The -1 makes packing refuse the file, and in DecodeEntry it can't equal a
// codec that ParseTable let through.
int CodecOf(const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV: return pltAUDIO_CODEC_WAV;
    case SF_FORMAT_FLAC: return pltAUDIO_CODEC_FLAC;
    case SF_FORMAT_OGG: return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS ? pltAUDIO_CODEC_VORBIS : -1;
    default: return -1;
    }
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}   // namespace

// Serves bytes from pos onward, either straight from memory when data is set or through a
// one-block cache filled by the file callbacks. A return below count means the end of the window,
// a failure (kept in lastResult) or a callback that delivered too little.
unsigned pltAUDIO_BYTE_SOURCE::Read(void* out, unsigned count)
{
    if (pos >= size)
        return 0;
    count = std::min(count, size - pos);
    if (data) {
        std::memcpy(out, data + base + pos, count);
        pos += count;
        return count;
    }
    // Through the callbacks in aligned blocks: the block holding pos is read
    // whole (clipped to the window) and served from there.
    unsigned align = files->blockAlign > 0 ? unsigned(files->blockAlign) : 2048;
    unsigned done = 0;
    auto* dst = static_cast<uint8_t*>(out);
    while (done < count) {
        unsigned at = pos + done;
        // blockStart and at are both relative to the window, while the seek needs the absolute
        // file position; base is added for the seek and taken off again when the block is
        // recorded.
        if (at < blockStart || at >= blockStart + blockLength) {
            unsigned absolute = base + at;
            unsigned start = absolute / align * align;
            // Rounding down may land before the window, so the first block starts at base and is
            // shorter. With base 5000 and align 2048, position 0 rounds to 4096, is moved to 5000,
            // and want becomes 2048 - 904 = 1144, ending at the boundary 6144; later blocks are
            // then aligned.
            if (start < base)
                start = base;
            unsigned want = std::min(align - (start % align), base + size - start);
            if (!block.resize(align)) {
                lastResult = pltAUDIO_ERR_MEMORY;
                return done;
            }
            lastResult = files->seek(handle, start, userData);
            if (lastResult != pltAUDIO_OK)
                return done;
            unsigned got = 0;
            pltAUDIO_RESULT r = files->read(handle, block.data(), want, &got, userData);
            // An end-of-file result can still come with bytes, so it isn't treated as an error
            // here; got decides whether there is anything to use.
            if (r != pltAUDIO_OK && r != pltAUDIO_ERR_FILE_EOF) {
                lastResult = r;
                return done;
            }
            if (got == 0)
                return done;
            blockStart = start - base;
            // Clipped to want, so a callback reporting more than it was asked for can't extend the
            // block past the bytes requested.
            blockLength = std::min(got, want);
            // A short read may stop before the wanted position: with base 0, at 3000 and align
            // 2048, a read of 500 bytes covers only 2048 to 2547. Without this check the
            // subtraction below would wrap around.
            if (at < blockStart || at >= blockStart + blockLength)
                return done;
        }
        unsigned n = std::min(count - done, blockStart + blockLength - at);
        std::memcpy(dst + done, block.data() + (at - blockStart), n);
        done += n;
    }
    pos += done;
    return done;
}

pltAUDIO_DECODER::~pltAUDIO_DECODER()
{
    if (file)
        sf_close(file);
}

// The source must be filled in before the call. libsndfile keeps the address of source for as long
// as file is open, so the decoder must stay at the same place in memory until its destructor
// closes the file.
bool pltAUDIO_DECODER::Open(std::string* reason)
{
    info = SF_INFO{};
    file = sf_open_virtual(&gVio, SFM_READ, &info, &source);
    if (!file) {
        *reason = sf_strerror(nullptr);
        return false;
    }
    // Float reads are scaled to the range -1 to 1, whatever the bit depth of integer data.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return true;
}

namespace {

// Reads a whole file into a byte container (a vector or a kit array).
template <typename BYTES>
pltAUDIO_RESULT ReadWholeFileInto(const pltAUDIO_FILE_CALLBACKS& files, const std::string& name, BYTES* out)
{
    unsigned size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    pltAUDIO_RESULT r = files.open(name.c_str(), &size, &handle, &user);
    if (r != pltAUDIO_OK)
        return r;
    if (!ResizeBytes(out, size)) {
        files.close(handle, user);
        return pltAUDIO_ERR_MEMORY;
    }
    unsigned got = 0;
    // An empty file is a success without a read. Once open has succeeded, each path from here on
    // and the memory failure above closes the handle exactly once.
    r = size ? files.read(handle, out->data(), size, &got, user) : pltAUDIO_OK;
    files.close(handle, user);
    // A file that yields less than open announced isn't an error: the container is cut to the
    // bytes that arrived, and the caller judges the content. Other failures are passed on.
    if (r == pltAUDIO_ERR_FILE_EOF || (r == pltAUDIO_OK && got < size)) {
        ResizeBytes(out, got);
        return pltAUDIO_OK;
    }
    return r;
}

}   // namespace

pltAUDIO_RESULT pltAudioReadWholeFile(const pltAUDIO_FILE_CALLBACKS& files, const std::string& name,
                                      std::vector<uint8_t>* out)
{
    return ReadWholeFileInto(files, name, out);
}

pltAUDIO_RESULT pltAudioReadWholeFile(const pltAUDIO_FILE_CALLBACKS& files, const std::string& name,
                                      pltAUDIO_ARRAY<uint8_t>* out)
{
    return ReadWholeFileInto(files, name, out);
}

const char* pltAudioCodecName(int codec)
{
    switch (codec) {
    case pltAUDIO_CODEC_WAV: return "wav";
    case pltAUDIO_CODEC_FLAC: return "flac";
    case pltAUDIO_CODEC_VORBIS: return "vorbis";
    default: return "unknown";
    }
}

// A linear search returning the index used for samples and, in a loaded bank, for pcm. If a name
// occurs twice the first entry wins; -1 means not found.
int pltAUDIO_BANK::Find(const std::string& name) const
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i].name == name)
            return int(i);
    return -1;
}

namespace {

// Checks the header and table in bytes (the first fileSize bytes of the bank
// may be only the table for a streamed bank); fills out->samples.
bool ParseTable(const std::string& fileName, const uint8_t* bytes, size_t have, unsigned fileSize, pltAUDIO_BANK* out,
                std::string* error)
{
    std::string what = "bank " + fileName + ": ";
    if (have < kHeaderSize) {
        *error = what + "truncated header";
        return false;
    }
    if (std::memcmp(bytes, kMagic, 4) != 0) {
        *error = what + "not a wave bank";
        return false;
    }
    if (GetU32(bytes + 4) != kVersion) {
        *error = what + "unsupported version " + std::to_string(GetU32(bytes + 4));
        return false;
    }
    unsigned count = GetU32(bytes + 8);
    // Multiplied in 64 bits because count comes from the file: 67108864 entries of 64 bytes would
    // wrap to 0 in 32 bits and pass. Since have is at least the header size here, the subtraction
    // can't wrap.
    if (uint64_t(count) * kEntrySize > have - kHeaderSize) {
        *error = what + "the sample table of " + std::to_string(count) + " entries lies past the end of the file";
        return false;
    }
    // The first byte an entry's data may use; with three entries it is 16 + 3 * 64 = 208.
    unsigned dataStart = kHeaderSize + count * kEntrySize;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = bytes + kHeaderSize + size_t(i) * kEntrySize;
        const char* name = reinterpret_cast<const char*>(e);
        size_t length = strnlen(name, kNameSize);
        std::string entry = "entry " + std::to_string(i);
        // A length of 40 means that no zero was found in the field, so an unterminated name is
        // refused along with an empty one.
        if (length == 0 || length == kNameSize) {
            *error = what + entry + " has no name";
            return false;
        }
        pltAUDIO_SAMPLE_INFO s;
        s.name.assign(name, length);
        entry += " " + Quote(s.name);
        s.codec = int(GetU32(e + 40));
        s.offset = GetU32(e + 44);
        s.size = GetU32(e + 48);
        s.frames = GetU32(e + 52);
        s.channels = GetU32(e + 56);
        s.rate = GetU32(e + 60);
        if (s.codec < pltAUDIO_CODEC_WAV || s.codec > pltAUDIO_CODEC_VORBIS) {
            *error = what + entry + " has the unknown codec " + std::to_string(unsigned(s.codec));
            return false;
        }
        // Data may not overlap the header or table, and the sum is taken in 64 bits so that a
        // large offset plus size can't wrap back into range. The bound is fileSize rather than
        // have, because a streamed bank has only its table in memory.
        if (s.offset < dataStart || uint64_t(s.offset) + s.size > fileSize || s.size == 0) {
            *error = what + entry + " lies past the end of the file";
            return false;
        }
        // These limits also bound the later allocation: at most 2^26 frames of 8 channels, or 2^29
        // floats.
        if (s.channels == 0 || s.channels > kMaxChannels || s.rate == 0 || s.rate > kMaxRate || s.frames > kMaxFrames) {
            *error = what + entry + " has a bad format (" + std::to_string(s.channels) + " channels, " +
                     std::to_string(s.rate) + " Hz, " + std::to_string(s.frames) + " frames)";
            return false;
        }
        out->samples.push_back(std::move(s));
    }
    return true;
}

// Decodes one entry of a bank in memory, checking it against its table entry:
// BAD_DATA or MEMORY with *error on failure.
pltAUDIO_RESULT DecodeEntry(const std::string& fileName, unsigned index, const pltAUDIO_SAMPLE_INFO& s,
                            const uint8_t* bytes, pltAUDIO_ARRAY<float>* pcm, std::string* error)
{
    std::string what = "bank " + fileName + ": entry " + std::to_string(index) + " " + Quote(s.name);
    pltAUDIO_DECODER d;
    d.source.data = bytes;
    d.source.base = s.offset;
    d.source.size = s.size;
    std::string reason;
    if (!d.Open(&reason)) {
        *error = what + ": the decoder refuses it: " + reason;
        return pltAUDIO_ERR_BAD_DATA;
    }
    // The table is what the rest of the library sees, so the stream has to agree with it. The
    // channel count matters most here: the buffer below is sized from s.channels, while the
    // decoder writes d.info.channels floats per frame.
    if (CodecOf(d.info) != s.codec || unsigned(d.info.channels) != s.channels ||
        unsigned(d.info.samplerate) != s.rate) {
        *error = what + " does not match its table (" + pltAudioCodecName(CodecOf(d.info)) + ", " +
                 std::to_string(d.info.channels) + " channels, " + std::to_string(d.info.samplerate) + " Hz)";
        return pltAUDIO_ERR_BAD_DATA;
    }
    // Decoded a block at a time: the memory grows with what the data holds,
    // never with what the table claims.
    constexpr unsigned kBlock = 65536;
    pcm->clear();
    sf_count_t got = 0;
    while (got < sf_count_t(s.frames)) {
        // The last block is cut to the frames remaining: 100000 frames are read as 65536 and then
        // 34464. Frames beyond the table's count are not decoded.
        unsigned want = unsigned(std::min<sf_count_t>(kBlock, sf_count_t(s.frames) - got));
        // Written by the decoder; cut back below to the frames it gave.
        if (!pcm->resize_for_overwrite(size_t(got + want) * s.channels)) {
            *error = what + ": out of memory for its samples";
            pcm->clear();
            return pltAUDIO_ERR_MEMORY;
        }
        sf_count_t n = sf_readf_float(d.file, pcm->data() + size_t(got) * s.channels, want);
        // An end or a decoding error both stop the loop; the frame count afterwards tells whether
        // enough arrived.
        if (n <= 0)
            break;
        got += n;
    }
    pcm->resize(size_t(got) * s.channels);
    if (got < sf_count_t(s.frames)) {
        *error = what + " holds " + std::to_string(got) + " frames, fewer than the " + std::to_string(s.frames) +
                 " of its table";
        pcm->clear();
        return pltAUDIO_ERR_BAD_DATA;
    }
    return pltAUDIO_OK;
}

}   // namespace

pltAUDIO_RESULT pltAudioLoadBank(const pltAUDIO_FILE_CALLBACKS& files, const std::string& fileName, bool streamed,
                                 pltAUDIO_BANK* out, std::string* error)
{
    // Built up in a local and moved to *out only at the end, so a failed load leaves the caller's
    // bank untouched.
    pltAUDIO_BANK bank;
    bank.fileName = fileName;
    bank.streamed = streamed;
    pltAUDIO_ARRAY<uint8_t> bytes(pltAUDIO_MEMORY_FILE);
    unsigned fileSize = 0;
    if (!streamed) {
        pltAUDIO_RESULT r = pltAudioReadWholeFile(files, fileName, &bytes);
        if (r != pltAUDIO_OK) {
            *error = "bank " + fileName + ": " + pltAudioResultText(r);
            return r;
        }
        fileSize = unsigned(bytes.size());
    } else {
        // Only the header and the table are read now.
        void* handle = nullptr;
        void* user = nullptr;
        pltAUDIO_RESULT r = files.open(fileName.c_str(), &fileSize, &handle, &user);
        if (r != pltAUDIO_OK) {
            *error = "bank " + fileName + ": " + pltAudioResultText(r);
            return r;
        }
        unsigned got = 0;
        if (!bytes.resize(std::min(fileSize, kHeaderSize))) {
            files.close(handle, user);
            *error = "bank " + fileName + ": " + pltAudioResultText(pltAUDIO_ERR_MEMORY);
            return pltAUDIO_ERR_MEMORY;
        }
        files.read(handle, bytes.data(), unsigned(bytes.size()), &got, user);
        bytes.resize(got);
        if (got == kHeaderSize) {
            uint64_t table = uint64_t(GetU32(bytes.data() + 8)) * kEntrySize;
            // A full 16-byte header implies fileSize is at least 16, so the subtraction can't
            // wrap. If the claimed table doesn't fit, only the header stays in bytes and
            // ParseTable reports the error.
            if (table <= fileSize - kHeaderSize && bytes.resize(kHeaderSize + size_t(table))) {
                got = 0;
                // There is no seek: this read relies on the handle standing just after the header,
                // where the first read left it.
                files.read(handle, bytes.data() + kHeaderSize, unsigned(table), &got, user);
                bytes.resize(kHeaderSize + got);
            }
        }
        files.close(handle, user);
    }
    if (!ParseTable(fileName, bytes.data(), bytes.size(), fileSize, &bank, error))
        return pltAUDIO_ERR_BAD_DATA;
    if (!streamed) {
        // pcm runs parallel to samples, one array per entry. For a streamed bank it stays empty,
        // and the entries' audio isn't opened or compared with the table here.
        bank.pcm.resize(bank.samples.size());   // pltAUDIO_MEMORY_SAMPLE arrays
        for (size_t i = 0; i < bank.samples.size(); ++i) {
            const pltAUDIO_RESULT r =
                DecodeEntry(fileName, unsigned(i), bank.samples[i], bytes.data(), &bank.pcm[i], error);
            if (r != pltAUDIO_OK)
                return r;
        }
    }
    *out = std::move(bank);
    return pltAUDIO_OK;
}

namespace {

// The growing output file as libsndfile sees it while encoding. The vector belongs to the caller;
// pos is the file position and may lie past its end.
struct WRITE_SINK {
    std::vector<uint8_t>* out;
    sf_count_t pos = 0;
};

sf_count_t SinkLength(void* user) { return sf_count_t(static_cast<WRITE_SINK*>(user)->out->size()); }

sf_count_t SinkSeek(sf_count_t offset, int whence, void* user)
{
    auto* s = static_cast<WRITE_SINK*>(user);
    sf_count_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? sf_count_t(s->out->size()) : 0;
    if (base + offset < 0)
        return -1;
    // Unlike VioSeek, a position past the end is accepted; a later write fills the gap with zeros
    // through the resize.
    s->pos = base + offset;
    return s->pos;
}

sf_count_t SinkRead(void* out, sf_count_t count, void* user)
{
    auto* s = static_cast<WRITE_SINK*>(user);
    // The max keeps n from going negative when pos lies past the end; such a read returns 0.
    sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(s->out->size()) - s->pos));
    if (n > 0)
        std::memcpy(out, s->out->data() + s->pos, size_t(n));
    s->pos += n;
    return n;
}

sf_count_t SinkWrite(const void* in, sf_count_t count, void* user)
{
    auto* s = static_cast<WRITE_SINK*>(user);
    // Grows only when the write passes the end, so returning to patch a header overwrites in
    // place: with 1000 bytes held, 4 bytes written at position 4 leave the size at 1000.
    if (size_t(s->pos + count) > s->out->size())
        s->out->resize(size_t(s->pos + count));
    std::memcpy(s->out->data() + s->pos, in, size_t(count));
    s->pos += count;
    return count;
}

sf_count_t SinkTell(void* user) { return static_cast<WRITE_SINK*>(user)->pos; }

}   // namespace

// Takes count interleaved frames, each of channels floats. A codec other than FLAC or Vorbis is
// written as 16-bit WAV. After a false return out may hold a partial file.
bool pltAudioEncode(const float* frames, unsigned count, unsigned channels, unsigned rate, int codec,
                    std::vector<uint8_t>* out)
{
    out->clear();
    SF_VIRTUAL_IO io = {SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
    WRITE_SINK sink{out};
    SF_INFO info{};
    info.channels = int(channels);
    info.samplerate = int(rate);
    info.format = codec == pltAUDIO_CODEC_FLAC     ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                  : codec == pltAUDIO_CODEC_VORBIS ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                                                   : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (!f)
        return false;
    bool ok = sf_writef_float(f, frames, count) == sf_count_t(count);
    // Closing flushes the encoder and completes the header through the sink, so out is a finished
    // file only after this call, and sink must still be alive here.
    sf_close(f);
    return ok;
}

// Tests each input by decoding it in full, collects the entries in table, and appends table and
// data only once all inputs have passed. After a failure out therefore holds no more than the
// 16-byte header. The inputs are stored still encoded, byte for byte.
bool pltAudioPackBank(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, std::vector<uint8_t>* out,
                      std::string* error)
{
    out->clear();
    for (char c : kMagic)
        out->push_back(uint8_t(c));
    PutU32(out, kVersion);
    PutU32(out, unsigned(files.size()));
    // Fills the header up to 16 bytes; ParseTable doesn't look at this word.
    PutU32(out, 0);
    // Where the next input's data will start, counted from the beginning of the bank. Two files of
    // 1000 and 500 bytes get the offsets 144 and 1144, and the bank ends at 1644.
    uint64_t offset = kHeaderSize + uint64_t(files.size()) * kEntrySize;
    std::vector<uint8_t> table;
    for (const auto& [name, bytes] : files) {
        if (name.empty() || name.size() >= kNameSize) {
            *error = "the entry name " + Quote(name) + " is empty or longer than 39 bytes";
            return false;
        }
        pltAUDIO_DECODER d;
        d.source.data = bytes.data();
        d.source.size = unsigned(bytes.size());
        std::string reason;
        if (bytes.size() >= 0xffffffffu || !d.Open(&reason)) {
            *error = name + ": the decoder refuses it: " + reason;
            return false;
        }
        int codec = CodecOf(d.info);
        if (codec < 0) {
            *error = name + ": not a WAV, FLAC or Ogg Vorbis file";
            return false;
        }
        // The frame count is what decodes, not what the header claims.
        std::vector<float> scratch(size_t(4096) * unsigned(d.info.channels));
        uint64_t frames = 0;
        for (sf_count_t n; (n = sf_readf_float(d.file, scratch.data(), 4096)) > 0;)
            frames += uint64_t(n);
        // A file that opens but gives no sound is refused, never packed as
        // an empty sample: a cut Ogg stream (whose length the decoder cannot
        // find) or a WAV header without its data.
        if (sf_error(d.file) != SF_ERR_NO_ERROR) {
            *error = name + ": the decoder refuses it: " + sf_strerror(d.file);
            return false;
        }
        if (frames == 0) {
            *error = name + ": the decoder refuses it: " +
                     (d.info.frames == SF_COUNT_MAX ? "the stream ends early (no length can be read)"
                                                    : "it holds no sound data");
            return false;
        }
        // Tested before the values are narrowed to 32 bits below, so offset, size and frame count
        // are stored without loss.
        if (offset + bytes.size() > 0xffffffffu || frames > kMaxFrames) {
            *error = name + ": the bank would exceed 4 GB or the sample 2^26 frames";
            return false;
        }
        // Zero-filled, and the name is at most 39 bytes, so the terminator that ParseTable looks
        // for is present.
        char field[kNameSize] = {};
        std::memcpy(field, name.data(), name.size());
        table.insert(table.end(), field, field + kNameSize);
        // The order of these six words must match the byte positions 40 to 60 read by ParseTable.
        PutU32(&table, unsigned(codec));
        PutU32(&table, unsigned(offset));
        PutU32(&table, unsigned(bytes.size()));
        PutU32(&table, unsigned(frames));
        PutU32(&table, unsigned(d.info.channels));
        PutU32(&table, unsigned(d.info.samplerate));
        offset += bytes.size();
    }
    out->insert(out->end(), table.begin(), table.end());
    // Same order as the loop above and no padding between files, otherwise the offsets in the
    // table would point to the wrong bytes.
    for (const auto& file : files)
        out->insert(out->end(), file.second.begin(), file.second.end());
    return true;
}
