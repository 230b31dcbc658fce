/*
 * Plays one movie: decodes its frames against a clock and copies the newest into plane textures
 * borrowed from the system's pool. Advance moves the clock, Update decodes up to the frame that is
 * due and leaves it waiting, and Upload copies the waiting frame or blanks the planes once
 * decoding has ended. The flag word carries the state between these steps, and the system's
 * recursive lock guards it. Planes are taken at the first upload rather than at opening, and Close
 * must hand them back before the buffer is deleted.
 */
#include <cstring>

#include "engine/level/fmv_system.h"
#include "engine/os/os_file.h"
#include "platform/movie/plt_movie.h"

namespace fmv {

namespace {
// Frames a late update decodes at most in one go (the rest are skipped in
// time, not decoded).
constexpr int32_t kMaxCatchUp = 8;
// Without a rate in the file.
constexpr double kDefaultRate = 25.0;

// Rows of width bytes from a plane of the given pitch into a locked texture.
void CopyRows(txmTEXTURE* texture, const uint8_t* source, int32_t sourcePitch, int32_t width, int32_t height)
{
    // Pooled textures can be larger than the movie, so the copy is clipped to the smaller size and
    // goes row by row, since the two pitches may differ. Texels outside the movie's area keep
    // their old content.
    int32_t pitch = 0;
    uint8_t* rows = texture->Lock(0, 0, pitch);
    if (!rows)
        return;
    const int32_t w = width < texture->GetWidth() ? width : texture->GetWidth();
    const int32_t h = height < texture->GetHeight() ? height : texture->GetHeight();
    if (pitch >= w)
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(rows + size_t(y) * size_t(pitch), source + size_t(y) * size_t(sourcePitch), size_t(w));
    texture->Unlock(0);
}

void FillRows(txmTEXTURE* texture, uint8_t value)
{
    int32_t pitch = 0;
    uint8_t* rows = texture->Lock(0, 0, pitch);
    if (!rows)
        return;
    const int32_t w = texture->GetWidth();
    if (pitch >= w)
        for (int32_t y = 0; y < texture->GetHeight(); ++y)
            std::memset(rows + size_t(y) * size_t(pitch), value, size_t(w));
    texture->Unlock(0);
}
}   // namespace

bool BUFFER::TakeNewFrame()
{
    // Swapping 1 for 0 in one atomic step reports a published frame to one caller only. Two frames
    // published before a call still give a single true.
    int32_t expected = 1;
    return m_newFrame.compare_exchange_strong(expected, 0);
}

// Frees the decoder alone. Planes still held here would not return to the pool, which is why the
// system calls Close before deleting a buffer.
BUFFER_DECODER::~BUFFER_DECODER() { delete m_movie; }

bool BUFFER_DECODER::Open(const OPEN_PARAMS& params, SYSTEM_IMPL* system)
{
    if (m_movie)
        return false;
    m_flags = 0;
    m_system = system;
    m_fileName = params.fileName;
    m_movieName = params.movieName;
    m_option = params.option;
    m_count = params.count == -1 ? 1 : params.count;
    if (params.doubleBuffered)
        m_flags |= FLAG_DOUBLE;
    // The decoder opens files by their path on disk.
    char diskPath[4096];
    if (!osResolvePath(m_fileName.CStr(), diskPath, sizeof(diskPath)))
        return false;
    m_movie = pltMOVIE::Open(diskPath);
    if (!m_movie)
        return false;
    m_width = m_movie->GetWidth();
    m_height = m_movie->GetHeight();
    m_chromaWidth = m_movie->GetChromaWidth();
    m_chromaHeight = m_movie->GetChromaHeight();
    // Setting the new-planes flag here allows one later attempt to take planes from the pool.
    m_flags |= FLAG_DECODING | FLAG_NEW_PLANES;
    return true;
}

void BUFFER_DECODER::Play(bool option)
{
    dsLOCK_GUARD guard(&m_system->GetLock());
    m_elapsed = 0.0f;
    m_decoded = 0;
    m_flags = option ? (m_flags | FLAG_PLAY_OPTION) : (m_flags & ~FLAG_PLAY_OPTION);
    // Rewinding drops the decoder's frame: nothing waits any more.
    m_waiting = pltMOVIE_FRAME();
    m_flags &= ~FLAG_FRAME_WAITS;
    // After Stop or the movie's end there is no decoder left, so Play resets the clock but does
    // not start decoding again.
    if (m_movie) {
        m_flags |= FLAG_DECODING;
        m_movie->Rewind();
    }
}

void BUFFER_DECODER::SetPaused(bool paused, int32_t reason)
{
    dsLOCK_GUARD guard(&m_system->GetLock());
    // Each reason is its own bit: with 1 and 2 both set the word is 3, and clearing 2 leaves 1, so
    // the movie stays paused until every reason is gone.
    m_pauseReasons = paused ? (m_pauseReasons | uint32_t(reason)) : (m_pauseReasons & ~uint32_t(reason));
}

void BUFFER_DECODER::SetHidden(bool hidden)
{
    dsLOCK_GUARD guard(&m_system->GetLock());
    m_flags = hidden ? (m_flags | FLAG_HIDDEN) : (m_flags & ~FLAG_HIDDEN);
}

void BUFFER_DECODER::Stop()
{
    dsLOCK_GUARD guard(&m_system->GetLock());
    delete m_movie;
    m_movie = nullptr;
    // The waiting frame points into the decoder's own planes, so it must not outlive the decoder.
    m_waiting = pltMOVIE_FRAME();
    m_flags &= ~(FLAG_DECODING | FLAG_FRAME_WAITS);
}

void BUFFER_DECODER::Advance(float seconds)
{
    dsLOCK_GUARD guard(&m_system->GetLock());
    if ((m_flags & FLAG_DECODING) && !m_pauseReasons && seconds > 0.0f)
        m_elapsed += seconds;
}

// Pausing stops the clock, not this method: a movie paused from the start still decodes its first
// frame, because one frame is due at time 0.
void BUFFER_DECODER::Update()
{
    dsLOCK_GUARD guard(&m_system->GetLock());
    if (!m_movie || !(m_flags & FLAG_DECODING))
        return;
    const double rate = m_movie->GetFrameRate() > 0.0 ? m_movie->GetFrameRate() : kDefaultRate;
    // The first frame shows at once, frame n at n / rate seconds.
    int64_t due = int64_t(double(m_elapsed) * rate) + 1;
    bool rewound = false;
    for (int32_t step = 0; step < kMaxCatchUp && m_decoded < due; ++step) {
        pltMOVIE_FRAME frame;
        if (!m_movie->DecodeNext(frame)) {
            // A looped movie goes on with its first frame (once: a movie
            // that cannot decode it again ends).
            if ((m_flags & FLAG_PLAY_OPTION) && m_decoded > 0 && !rewound && m_movie->Rewind()) {
                rewound = true;
                m_elapsed = 0.0f;
                m_decoded = 0;
                due = 1;
                continue;
            }
            // The end: the users see a buffer that no longer decodes.
            delete m_movie;
            m_movie = nullptr;
            m_waiting = pltMOVIE_FRAME();
            m_flags &= ~(FLAG_DECODING | FLAG_FRAME_WAITS);
            return;
        }
        // Each decoded frame replaces the one before, so after a catch-up of several frames just
        // the last is uploaded.
        m_waiting = frame;
        ++m_decoded;
        m_flags |= FLAG_FRAME_WAITS;
    }
    // Frames a late update could not decode in time are dropped from the
    // clock, so playback goes on from here.
    if (m_decoded < due)
        m_elapsed = float(double(m_decoded) / rate);
}

TRIPLE BUFFER_DECODER::GetCurrent() const
{
    return TRIPLE{m_current[0].load(), m_current[1].load(), m_current[2].load()};
}

// The size given is the movie's, not the textures'. A 320 x 240 movie in 400 x 304 planes fills
// only part of them, so the user has to scale texture coordinates.
void BUFFER_DECODER::GetFrame(FRAME& out)
{
    dsLOCK_GUARD guard(&m_system->GetLock());
    out.planes = GetCurrent();
    out.width = m_width;
    out.height = m_height;
}

bool BUFFER_DECODER::TakePlanes()
{
    if (!(m_flags & FLAG_NEW_PLANES))
        return false;
    // Cleared before the pool is asked, so a failed attempt is not repeated until the buffer is
    // opened again.
    m_flags &= ~FLAG_NEW_PLANES;
    const TRIPLE current = m_system->AcquirePlanes(m_width, m_height, false);
    TRIPLE spare;
    // The second triple is requested only once the first is complete, so a buffer that cannot show
    // anything does not drain the pool.
    if (current.IsComplete() && (m_flags & FLAG_DOUBLE))
        spare = m_system->AcquirePlanes(m_width, m_height, false);
    m_current[0] = current.y, m_current[1] = current.u, m_current[2] = current.v;
    m_spare[0] = spare.y, m_spare[1] = spare.u, m_spare[2] = spare.v;
    return true;
}

void BUFFER_DECODER::SwapTriples()
{
    for (int32_t i = 0; i < 3; ++i) {
        txmTEXTURE* current = m_current[i].load();
        txmTEXTURE* spare = m_spare[i].load();
        // Nobody else writes the triples: the exchanges only publish them.
        m_current[i].compare_exchange_strong(current, spare);
        m_spare[i].compare_exchange_strong(spare, current);
    }
}

void BUFFER_DECODER::CopyFrame()
{
    if (!GetCurrent().IsComplete())
        TakePlanes();
    const TRIPLE now = GetCurrent();
    const bool doubled = (m_flags & FLAG_DOUBLE) != 0;
    const bool spareComplete = m_spare[0].load() && m_spare[1].load() && m_spare[2].load();
    if (!now.IsComplete() || (doubled && !spareComplete)) {
        // The planes cannot be had: give back what there is.
        Close(m_system);
        return;
    }
    // The swap precedes the copy: the new frame goes into the former spare triple, and the
    // previous frame stays untouched in the other.
    if (doubled)
        SwapTriples();
    const TRIPLE target = GetCurrent();
    CopyRows(target.y, m_waiting.planes[0], m_waiting.pitches[0], m_width, m_height);
    CopyRows(target.u, m_waiting.planes[1], m_waiting.pitches[1], m_chromaWidth, m_chromaHeight);
    CopyRows(target.v, m_waiting.planes[2], m_waiting.pitches[2], m_chromaWidth, m_chromaHeight);
    if (doubled) {
        // Published after all three planes are written. Single-buffered movies never raise this
        // flag, so TakeNewFrame stays false for them.
        int32_t expected = 0;
        m_newFrame.compare_exchange_strong(expected, 1);
    }
}

void BUFFER_DECODER::ClearToBlack()
{
    if (!GetCurrent().IsComplete())
        TakePlanes();
    const TRIPLE now = GetCurrent();
    // Zero luma with both chroma planes at their midpoint, 128, gives black; zero chroma would
    // tint the picture. The fill covers the whole texture, not just the movie's area.
    if (now.y)
        FillRows(now.y, 0);
    if (now.u)
        FillRows(now.u, 128);
    if (now.v)
        FillRows(now.v, 128);
}

void BUFFER_DECODER::Upload()
{
    dsLOCK_GUARD guard(&m_system->GetLock());
    const uint32_t waiting = FLAG_DECODING | FLAG_FRAME_WAITS;
    // While decoding goes on without a waiting frame neither branch runs, and the textures keep
    // the last picture.
    if ((m_flags & waiting) == waiting && m_movie && m_waiting.planes[0]) {
        CopyFrame();
        m_flags &= ~(FLAG_FRAME_WAITS | FLAG_CLEARED);
        m_flags |= FLAG_UPLOADED;
    } else if (!(m_flags & (FLAG_DECODING | FLAG_CLEARED))) {
        ClearToBlack();
        m_flags |= FLAG_CLEARED;
    }
}

void BUFFER_DECODER::Close(SYSTEM_IMPL* system)
{
    SYSTEM_IMPL* owner = system ? system : m_system;
    if (!owner)
        return;
    dsLOCK_GUARD guard(&owner->GetLock());
    m_waiting = pltMOVIE_FRAME();
    // Exchanging with null empties the slots as they are read, so a second Close passes empty
    // triples, which ReturnPlanes ignores, and no triple enters the pool twice. The decoder is not
    // touched here; Stop or the destructor deletes it.
    owner->ReturnPlanes(
        TRIPLE{m_current[0].exchange(nullptr), m_current[1].exchange(nullptr), m_current[2].exchange(nullptr)});
    owner->ReturnPlanes(
        TRIPLE{m_spare[0].exchange(nullptr), m_spare[1].exchange(nullptr), m_spare[2].exchange(nullptr)});
    m_fileName = dsSTRING();
}

}   // namespace fmv
