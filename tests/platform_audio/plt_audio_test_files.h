// The audio kit's tests: files served from memory through the kit's file
// callbacks (reads counted by the thread that made them), test tones and
// banks packed from them.
#pragma once

#include "platform/audio/plt_audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Serves named byte vectors as files through four callbacks, which MemoryFiles gathers for the
// audio kit. MemOpen looks a name up in gFiles and hands out a heap-allocated OPEN_FILE, a cursor
// that MemRead and MemSeek move and MemClose frees. Sine makes tones, and Bank encodes and packs
// them into bytes that can be stored in gFiles.
constexpr float kTestPi = 3.14159265358979f;

// The test's file system: files in memory, served through the callbacks,
// with the reads counted by the thread that made them.
inline std::mutex gFilesLock;
inline std::map<std::string, std::vector<uint8_t>> gFiles;
// Set this before counting reads: a default id matches no running thread, so until then reads go
// to gOtherReads.
inline std::thread::id gMainThread;
inline std::atomic<int> gMainReads{0};
inline std::atomic<int> gOtherReads{0};

struct OPEN_FILE {
    // Points into the gFiles entry without owning it, so the entry must not be erased or changed
    // while the handle is open.
    const std::vector<uint8_t>* bytes;
    unsigned pos = 0;
};

inline pltAUDIO_RESULT MemOpen(const char* name, unsigned* size, void** handle, void**)
{
    std::lock_guard<std::mutex> lock(gFilesLock);
    auto it = gFiles.find(name);
    if (it == gFiles.end())
        return pltAUDIO_ERR_FILE_NOT_FOUND;
    *size = unsigned(it->second.size());
    *handle = new OPEN_FILE{&it->second};
    return pltAUDIO_OK;
}

inline pltAUDIO_RESULT MemClose(void* handle, void*)
{
    delete static_cast<OPEN_FILE*>(handle);
    return pltAUDIO_OK;
}

inline pltAUDIO_RESULT MemRead(void* handle, void* buffer, unsigned count, unsigned* got, void*)
{
    (std::this_thread::get_id() == gMainThread ? gMainReads : gOtherReads)++;
    auto* f = static_cast<OPEN_FILE*>(handle);
    // MemSeek refuses positions past the size, so this subtraction cannot wrap. With 10 bytes, pos
    // 8 and count 4, n is 2: two bytes are copied and the result is end of file.
    unsigned n = std::min<unsigned>(count, unsigned(f->bytes->size()) - f->pos);
    if (n > 0)
        std::memcpy(buffer, f->bytes->data() + f->pos, n);
    f->pos += n;
    *got = n;
    return n < count ? pltAUDIO_ERR_FILE_EOF : pltAUDIO_OK;
}

inline pltAUDIO_RESULT MemSeek(void* handle, unsigned position, void*)
{
    auto* f = static_cast<OPEN_FILE*>(handle);
    if (position > f->bytes->size())
        return pltAUDIO_ERR_FILE_EOF;
    f->pos = position;
    return pltAUDIO_OK;
}

inline std::vector<float> Sine(float hz, unsigned frames, float amplitude = 0.5f)
{
    std::vector<float> out(frames);
    for (unsigned i = 0; i < frames; ++i)
        out[i] = amplitude * std::sin(2 * kTestPi * hz * float(i) / 48000.0f);
    return out;
}

inline std::vector<uint8_t> Bank(const std::vector<std::pair<std::string, std::vector<float>>>& samples,
                                 int codec = pltAUDIO_CODEC_WAV)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& [name, pcm] : samples) {
        std::vector<uint8_t> encoded;
        // Samples are packed as mono at 48000 Hz, the rate Sine divides by; a failed encode is
        // reported but does not stop the packing.
        EXPECT_TRUE(pltAudioEncode(pcm.data(), unsigned(pcm.size()), 1, 48000, codec, &encoded));
        files.emplace_back(name, std::move(encoded));
    }
    std::vector<uint8_t> bank;
    std::string error;
    EXPECT_TRUE(pltAudioPackBank(files, &bank, &error)) << error;
    return bank;
}

inline pltAUDIO_FILE_CALLBACKS MemoryFiles()
{
    pltAUDIO_FILE_CALLBACKS files;
    files.open = MemOpen;
    files.close = MemClose;
    files.read = MemRead;
    files.seek = MemSeek;
    files.blockAlign = 2048;
    return files;
}
