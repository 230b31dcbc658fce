// The movie decoder: a movie file decoded frame by frame into three 8-bit
// planes, YUV 4:2:0 (Y at the movie's size, U and V at half width and half
// height, rounded up). The file is recognised by its content, not by its
// name, on disk or held in memory. Frames of other pixel layouts are
// converted.
//
// One movie is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

// The planes of the last decoded frame: valid until the next DecodeNext,
// Rewind or the movie's end.
struct pltMOVIE_FRAME {
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};   // Y, U, V
    int32_t pitches[3] = {0, 0, 0};                           // bytes per row
};

class pltMOVIE {
public:
    // The movie of the file; null when the file is missing, unrecognised,
    // truncated before its first frame, has no video stream or one of no
    // size, and for every file when FFmpeg's libraries cannot be loaded
    // (the first call loads them; one line on stderr says which is
    // missing). The caller owns the movie.
    static pltMOVIE* Open(const char* path);
    // The movie of a whole file held in memory, kept by the movie; null
    // as Open gives.
    static pltMOVIE* OpenMemory(std::vector<uint8_t> bytes);
    ~pltMOVIE();
    pltMOVIE(const pltMOVIE&) = delete;
    pltMOVIE& operator=(const pltMOVIE&) = delete;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The chroma planes' size.
    int32_t GetChromaWidth() const { return (m_width + 1) / 2; }
    int32_t GetChromaHeight() const { return (m_height + 1) / 2; }
    // Frames per second; 0 when the file does not say.
    double GetFrameRate() const { return m_frameRate; }

    // Decodes the next frame; false at the end of the movie or when the
    // rest of the file cannot be decoded.
    bool DecodeNext(pltMOVIE_FRAME& out);
    // Back to the first frame; false when the file cannot seek.
    bool Rewind();

private:
    struct IMPL;
    explicit pltMOVIE(IMPL* impl);
    // The movie of an input the impl's format context was given; takes
    // the impl, null when it is no movie.
    static pltMOVIE* Start(IMPL* impl, const char* path);

    IMPL* m_impl;
    int32_t m_width = 0;
    int32_t m_height = 0;
    double m_frameRate = 0.0;
};
