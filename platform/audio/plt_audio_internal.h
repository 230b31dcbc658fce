// The audio kit's inner pieces shared by its sources: byte windows over the
// file callbacks or memory, libsndfile decoders over them, voices and streams.
// Nothing outside platform/audio includes this header.
#pragma once

#include "platform/audio/plt_audio.h"

#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A window [base, base + size) of a file read through the callbacks (in
// blocks of the callbacks' alignment) or of bytes in memory.
struct pltAUDIO_BYTE_SOURCE {
    const uint8_t* data = nullptr;
    const pltAUDIO_FILE_CALLBACKS* files = nullptr;
    void* handle = nullptr;
    void* userData = nullptr;
    unsigned base = 0;
    unsigned size = 0;
    unsigned pos = 0;
    pltAUDIO_ARRAY<uint8_t> block{pltAUDIO_MEMORY_STREAM | pltAUDIO_MEMORY_DISCARD};
    unsigned blockStart = 0;
    unsigned blockLength = 0;
    pltAUDIO_RESULT lastResult = pltAUDIO_OK;
    // Copies up to count bytes from the window's position; answers the count.
    unsigned Read(void* out, unsigned count);
};

// A libsndfile decoder over a byte source.
struct pltAUDIO_DECODER {
    pltAUDIO_BYTE_SOURCE source;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    pltAUDIO_DECODER() = default;
    pltAUDIO_DECODER(const pltAUDIO_DECODER&) = delete;
    pltAUDIO_DECODER& operator=(const pltAUDIO_DECODER&) = delete;
    ~pltAUDIO_DECODER();
    // Opens the decoder over the source; false with libsndfile's reason.
    bool Open(std::string* reason);
};

// Reads a whole file through the callbacks; the callbacks' code on failure.
pltAUDIO_RESULT pltAudioReadWholeFile(const pltAUDIO_FILE_CALLBACKS& files, const std::string& name,
                                      std::vector<uint8_t>* out);
pltAUDIO_RESULT pltAudioReadWholeFile(const pltAUDIO_FILE_CALLBACKS& files, const std::string& name,
                                      pltAUDIO_ARRAY<uint8_t>* out);

// One DSP unit as a voice runs it: the unit and the voice's own state.
struct pltAUDIO_DSP_RUN {
    pltAUDIO_DSP* dsp = nullptr;
    float z[2][2] = {};      // biquad (or one-pole) history per channel
    float envelope = 0.0f;   // compressor: the level followed; normaliser: the peak
    bool primed = false;
};

// Runs the chain over interleaved frames (1 or 2 channels) at the rate.
void pltAudioDspProcess(std::vector<pltAUDIO_DSP_RUN>& chain, float* frames, unsigned count, unsigned channels,
                        unsigned rate);

// A streamed sample: decoded on the stream thread through the file callbacks,
// or read block by block from decoded frames in memory (pcm set: a sample
// whose category has DSP units, so that their changes reach it while it
// plays).
struct pltAUDIO_STREAM {
    const pltAUDIO_FILE_CALLBACKS* files = nullptr;
    std::string fileName;
    pltAUDIO_SAMPLE_INFO sample;
    unsigned outChannels = 1;   // 1 for a 3D voice, else 1 or 2
    std::atomic<bool> loop{false};
    // The frames of one pass through the sample as it decodes (set once
    // opened; a file may hold more than its table's count); 0 before.
    std::atomic<uint64_t> passFrames{0};
    bool opened = false;
    bool ended = false;
    pltAUDIO_RESULT error = pltAUDIO_OK;
    pltAUDIO_DECODER decoder;
    const float* pcm = nullptr;   // sample.frames × sample.channels
    unsigned pcmPos = 0;          // the next frame
    std::vector<pltAUDIO_DSP_RUN> dsps;
    // The block being decoded and the same in the output's layout, kept for
    // the next fill.
    pltAUDIO_ARRAY<float> decoded{pltAUDIO_MEMORY_STREAM | pltAUDIO_MEMORY_DISCARD};
    pltAUDIO_ARRAY<float> mixed{pltAUDIO_MEMORY_STREAM | pltAUDIO_MEMORY_DISCARD};
    ~pltAUDIO_STREAM();
    // Decodes up to frames frames into out (interleaved), looping while loop is
    // set; answers the frames written (0 at the end or on an error).
    unsigned Decode(float* out, unsigned frames);
};

// An OpenAL buffer holding a sample's frames in the output's layout,
// deleted with its last reference (every source it was attached to has let
// it go by then).
struct pltAUDIO_SAMPLE_BUFFER {
    pltAUDIO_SAMPLE_BUFFER() = default;
    pltAUDIO_SAMPLE_BUFFER(const pltAUDIO_SAMPLE_BUFFER&) = delete;
    pltAUDIO_SAMPLE_BUFFER& operator=(const pltAUDIO_SAMPLE_BUFFER&) = delete;
    ~pltAUDIO_SAMPLE_BUFFER();
    unsigned id = 0;
    unsigned frames = 0, rate = 0;
};

// One output voice: a source, its dry and reverb-send filters, and either a
// buffer of a sample held in memory or the queued buffers of a stream.
struct pltAUDIO_VOICE {
    unsigned source = 0;
    unsigned directFilter = 0;
    unsigned sendFilter = 0;
    std::shared_ptr<pltAUDIO_SAMPLE_BUFFER> memory;   // the sample a memory voice plays
    static constexpr int STREAM_BUFFERS = 4;
    static constexpr unsigned STREAM_BLOCK_FRAMES = 4096;
    unsigned streamBuffers[STREAM_BUFFERS] = {};
    std::unique_ptr<pltAUDIO_STREAM> stream;
    bool busy = false;
    // The distance settings last given to the source (set again only when
    // they change); is3D -1 when none were given.
    int is3D = -1;
    float minDistance = 0, maxDistance = 0;
    std::atomic<bool> playing{false};   // started and neither paused nor stopped
    std::atomic<bool> streamDone{false};
    std::atomic<bool> starved{false};
    // The playing position's parts. A memory voice: its sample's frames and
    // rate (the source's offset does the rest). A stream: the frames before
    // its queue (the start offset and every block unqueued) and the frames
    // queued, changed by the stream thread inside an odd count of
    // positionSeq so that a reader takes both with the source's offset.
    unsigned memoryFrames = 0, memoryRate = 0;
    unsigned blockFrames[STREAM_BUFFERS] = {};   // of each stream buffer while queued
    std::atomic<uint64_t> streamPlayedFrames{0};
    std::atomic<uint64_t> streamQueuedFrames{0};
    std::atomic<unsigned> positionSeq{0};
};

// An event project as its text gives it, checked: categories (paths below
// master), banks, groups with their parents, events with their group.
struct pltAUDIO_PROJECT_DESC {
    struct GROUP {
        std::string name;
        std::string parent;   // empty at the top
    };
    struct EVENT {
        std::string group;
        pltAUDIO_EVENT_DEF def;
    };
    std::vector<std::string> categories;
    std::vector<std::pair<std::string, bool>> banks;   // name, streamed
    std::vector<GROUP> groups;                         // parents before children
    std::vector<EVENT> events;
};

// Parses the text of FILENAME; false with one line naming the file, the line
// and the problem.
bool pltAudioParseProject(const std::string& fileName, const std::string& text, pltAUDIO_PROJECT_DESC* out,
                          std::string* error);

// Keeps the sound libraries' own messages off stderr (once a process);
// called before the first device opens.
void pltAudioQuietLibraries();
// Forgets the kept library message; the first one after this is kept.
void pltAudioClearLibraryError();
// The first library message since the last clear ("ALSA: TEXT"), or empty.
std::string pltAudioLibraryError();
