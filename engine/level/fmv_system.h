// Movie playback onto textures. A movie is decoded into three 8-bit planes
// (Y at full size, U and V at half width and half height), each held in a
// single-channel texture (engine format 3) that materials combine into
// colour.
//
// fmv::SYSTEM_IMPL owns a pool of plane-texture triples and the list of open
// movie buffers; a buffer (fmv::BUFFER, implemented by fmv::BUFFER_DECODER
// over the movie decoder of platform/movie) is one playing movie, shared by
// name between users through its use count. Each frame the main thread runs
// Advance (time, dead buffers removed) and UpdateAll (the due frame
// decoded), the render thread UploadAll (the decoded frame copied into the
// plane textures).
//
// One recursive lock, the movie lock, guards the system and its buffers;
// the current and spare triples and the new-frame flag are atomics, so a
// reader on another thread sees whole triples.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"
#include "engine/video/txm_texture.h"

#include "platform/movie/plt_movie.h"

namespace fmv {

// Buffer flags.
enum : uint32_t {
    FLAG_DECODING = 0x08,      // a decoder handle exists
    FLAG_PLAY_OPTION = 0x10,   // played looped
    FLAG_HIDDEN = 0x20,
    FLAG_DOUBLE = 0x40,         // double-buffered
    FLAG_NEW_PLANES = 0x80,     // planes requested from the pool
    FLAG_FRAME_WAITS = 0x100,   // a decoded frame waits for upload
    FLAG_UPLOADED = 0x200,      // a frame was uploaded
    FLAG_CLEARED = 0x400,       // planes cleared to black
};

// Engine texture format of the planes (one 8-bit channel).
inline constexpr int32_t PLANE_FORMAT = 3;

struct TRIPLE {
    txmTEXTURE* y = nullptr;
    txmTEXTURE* u = nullptr;
    txmTEXTURE* v = nullptr;
    bool IsComplete() const { return y && u && v; }
};

struct OPEN_PARAMS {
    bool doubleBuffered = false;
    int32_t count = -1;   // -1 means 1
    int32_t unique = 0;   // 0 allows sharing
    dsSTRING movieName;
    dsSTRING fileName;    // filled by OpenBuffer
    int32_t option = 0;   // decoder option word
};

struct FRAME {
    TRIPLE planes;
    int32_t width = 0;
    int32_t height = 0;
};

class SYSTEM_IMPL;

class BUFFER {
public:
    virtual ~BUFFER() = default;
    virtual void Play(bool option) = 0;
    // Pause reasons are bits (1 the script or the entity, 2 the system).
    virtual void SetPaused(bool paused, int32_t reason) = 0;
    virtual void SetHidden(bool hidden) = 0;
    virtual void Stop() = 0;
    virtual void GetFrame(FRAME& out) = 0;
    virtual void Update() = 0;
    virtual bool Open(const OPEN_PARAMS& params, SYSTEM_IMPL* system) = 0;
    virtual void Close(SYSTEM_IMPL* system) = 0;
    virtual void Advance(float seconds) = 0;
    virtual void Upload() = 0;

    // True when a new frame was in the textures (the flag swapped to 0).
    bool TakeNewFrame();

    uint32_t GetFlags() const { return m_flags; }
    const dsSTRING& GetMovieName() const { return m_movieName; }
    const dsSTRING& GetFileName() const { return m_fileName; }
    float GetElapsed() const { return m_elapsed; }
    int32_t useCount = 0;

protected:
    uint32_t m_flags = 0;
    dsSTRING m_movieName;
    int32_t m_option = 0;
    float m_elapsed = 0.0f;
    dsSTRING m_fileName;
    std::atomic<int32_t> m_newFrame{0};
};

// A buffer whose frames come from the movie decoder (pltMOVIE).
class BUFFER_DECODER final : public BUFFER {
public:
    ~BUFFER_DECODER() override;
    // Elapsed time 0, the movie from its start; 0x10 follows option
    // (looped), 0x08 while a decoder handle exists.
    void Play(bool option) override;
    void SetPaused(bool paused, int32_t reason) override;
    void SetHidden(bool hidden) override;
    // Closes the decoder handle: the movie has ended for its users.
    void Stop() override;
    void GetFrame(FRAME& out) override;
    // Decodes the frames due by the elapsed time (the last one waits for
    // upload); at the end a looped movie starts again, another one stops.
    void Update() override;
    // False when a handle exists or the decoder cannot open the file.
    bool Open(const OPEN_PARAMS& params, SYSTEM_IMPL* system) override;
    // The planes back to the system's pool, the handle and the file name
    // released.
    void Close(SYSTEM_IMPL* system) override;
    // Elapsed time + seconds while decoding and not paused.
    void Advance(float seconds) override;
    // The waiting frame into the planes, or black planes for a buffer that
    // does not decode.
    void Upload() override;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    uint32_t GetPauseReasons() const { return m_pauseReasons; }
    int32_t GetDecodedFrames() const { return m_decoded; }
    // The triple the planes are shown in (a reader's copy).
    TRIPLE GetCurrent() const;

private:
    void CopyFrame();
    void ClearToBlack();
    bool TakePlanes();
    void SwapTriples();

    SYSTEM_IMPL* m_system = nullptr;
    pltMOVIE* m_movie = nullptr;
    int32_t m_count = 1;
    int32_t m_width = 0, m_height = 0;
    int32_t m_chromaWidth = 0, m_chromaHeight = 0;
    // The decoded frame waiting for upload: the decoder's planes, which stay
    // valid under the movie lock until the next decode or the movie's end
    // (both clear FLAG_FRAME_WAITS first).
    pltMOVIE_FRAME m_waiting;
    std::atomic<txmTEXTURE*> m_current[3] = {nullptr, nullptr, nullptr};
    std::atomic<txmTEXTURE*> m_spare[3] = {nullptr, nullptr, nullptr};
    uint32_t m_pauseReasons = 0;
    int32_t m_decoded = 0;   // frames decoded since Play
};

// Makes a plane texture of the name and size, format 3, one level; null
// when it cannot. The system keeps one use of what it returns.
using TEXTURE_MAKER = txmTEXTURE* (*)(const char* name, int32_t width, int32_t height);

class SYSTEM {
public:
    virtual ~SYSTEM() = default;
    // The movie folder, a backslash, the name and ".bik", as a path (a
    // leading ".\" or "./" from the program's folder).
    virtual dsSTRING GetMovieFileName(const char* name) const = 0;
};

class SYSTEM_IMPL final : public SYSTEM {
public:
    // The system (the global one), its pool filled with one triple of
    // 1280 x 720 and two of 400 x 304; null when none can be made.
    static SYSTEM_IMPL* Create(const char* movieFolder, TEXTURE_MAKER maker = nullptr);
    static SYSTEM_IMPL* Get();
    // Closes and deletes every buffer, releases every plane texture.
    ~SYSTEM_IMPL() override;

    dsSTRING GetMovieFileName(const char* name) const override;

    // The open buffer of the movie name (sharing unless unique), or a new
    // buffer opened on its file; null (the list unchanged) when the decoder
    // cannot open it. The caller holds one use.
    BUFFER* OpenBuffer(const OPEN_PARAMS& params);
    // One use less; at 0 the buffer stops (it leaves the list at the next
    // open or advance).
    void ReleaseBuffer(BUFFER* buffer);
    // Three new textures (create), or the smallest pooled triple that holds
    // w x h, taken out of the pool; an empty triple when none fits.
    TRIPLE AcquirePlanes(int32_t width, int32_t height, bool create);
    void ReturnPlanes(const TRIPLE& planes);
    // Dead buffers removed, then every buffer's Advance.
    void Advance(float seconds);
    // Pause count + 1 or - 1 (not below 0); the pause that makes it 1 and
    // the resume that makes it 0 call every buffer's SetPaused(paused, 2).
    void SetPaused(bool paused);
    void UpdateAll();
    void UploadAll();

    int32_t GetPauseCount() const { return m_pauseCount; }
    int32_t GetBufferCount() const { return m_buffers.Count(); }
    int32_t GetPoolCount() const { return m_pool.Count(); }
    osCRITICAL_SECTION& GetLock() { return m_lock; }

private:
    SYSTEM_IMPL(const char* movieFolder, TEXTURE_MAKER maker);
    void RemoveDead();

    osCRITICAL_SECTION m_lock;
    dsSTRING m_movieFolder;
    TEXTURE_MAKER m_maker;
    dsVECTOR<TRIPLE> m_pool;
    dsVECTOR<BUFFER*> m_buffers;
    dsVECTOR<txmTEXTURE_REF> m_made;
    int32_t m_pauseCount = 0;
};

}   // namespace fmv
