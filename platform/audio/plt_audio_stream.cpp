// Streamed samples: an entry of a streamed bank decoded block by block on the
// stream thread, reading the bank through the file callbacks.
#include <algorithm>

#include "platform/audio/plt_audio_internal.h"

// Produces a stream's frames on request, either copied from samples in memory or decoded from a
// bank file that is opened at the first request. Both ways wrap to the start while the loop flag
// is set, and otherwise mark the stream ended and hand back a short count. An end or an error
// sticks: later requests yield 0 frames. On destruction the decoder is closed before the file
// handle it reads through.
pltAUDIO_STREAM::~pltAUDIO_STREAM()
{
    if (decoder.file) {
        sf_close(decoder.file);
        decoder.file = nullptr;
    }
    if (decoder.source.handle && files)
        files->close(decoder.source.handle, decoder.source.userData);
}

unsigned pltAUDIO_STREAM::Decode(float* out, unsigned frames)
{
    if (ended || error != pltAUDIO_OK)
        return 0;
    if (pcm) {
        unsigned done = 0;
        const unsigned ch = sample.channels;
        while (done < frames) {
            if (pcmPos >= sample.frames) {
                // The test for 0 frames keeps a looping empty sample from spinning here forever.
                if (!loop.load() || sample.frames == 0) {
                    ended = true;
                    break;
                }
                pcmPos = 0;
            }
            // With 100 frames, position 90 and 30 wanted, a loop copies 10, wraps, then copies 20.
            const unsigned n = std::min(frames - done, sample.frames - pcmPos);
            std::copy(pcm + size_t(pcmPos) * ch, pcm + size_t(pcmPos + n) * ch, out + size_t(done) * ch);
            pcmPos += n;
            done += n;
        }
        return done;
    }
    if (!opened) {
        // Set before the attempt, so a failed open is not tried again.
        opened = true;
        unsigned size = 0;
        error = files->open(fileName.c_str(), &size, &decoder.source.handle, &decoder.source.userData);
        if (error != pltAUDIO_OK)
            return 0;
        // Summed in 64 bits, since offset plus size may exceed 32.
        if (uint64_t(sample.offset) + sample.size > size) {
            error = pltAUDIO_ERR_FILE_EOF;
            return 0;
        }
        decoder.source.files = files;
        decoder.source.base = sample.offset;
        decoder.source.size = sample.size;
        std::string reason;
        // The caller's buffer is sized by sample.channels, so a decoder with more channels would
        // write past its end.
        if (!decoder.Open(&reason) || unsigned(decoder.info.channels) != sample.channels) {
            error = pltAUDIO_ERR_BAD_DATA;
            return 0;
        }
        if (decoder.info.frames > 0)
            passFrames = uint64_t(decoder.info.frames);
    }
    unsigned done = 0;
    int restarts = 0;
    while (done < frames) {
        sf_count_t n = sf_readf_float(decoder.file, out + size_t(done) * sample.channels, frames - done);
        if (n > 0) {
            done += unsigned(n);
            restarts = 0;
            continue;
        }
        // At the end: start over while looping (no gap), else end. A sample
        // that yields nothing from its start ends too.
        if (!loop.load() || restarts++ > 0 || sf_seek(decoder.file, 0, SEEK_SET) != 0) {
            ended = true;
            break;
        }
    }
    return done;
}
