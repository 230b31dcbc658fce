/*
 * Opens a video, decodes it step by step and copies its planes into the renderer. The constructor
 * already decodes the first frame; Advance turns elapsed time into a number of decoding steps and
 * hands the newest frame to Write, which notes the renderer and how much of its planes the picture
 * covers. Display relies on those notes, so it draws nothing until an Advance with that same
 * renderer has written a frame. When opening fails there is no movie, and both calls do nothing.
 */
#include "platform/uikit/plt_ui_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/movie/plt_movie.h"

pltUI_VIDEO_PLAYER::pltUI_VIDEO_PLAYER(pltUI_FILE_OPENER& opener, const std::string& name, bool loop,
                                       double fallbackRate)
    : m_frame(std::make_unique<pltMOVIE_FRAME>()), m_loop(loop)
{
    pltUI_VIDEO_SOURCE source;
    if (opener.OpenVideo(name, source) != pltUI_OPEN_OK || (source.path.empty() && source.bytes.empty())) {
        std::fprintf(stderr, "movie kit: video %s: not found; it is not shown\n", name.c_str());
        return;
    }
    // Noted before the bytes are moved away, because the message below still needs it. Bytes win
    // when the source has both bytes and a path.
    const bool inMemory = !source.bytes.empty();
    m_movie.reset(inMemory ? pltMOVIE::OpenMemory(std::move(source.bytes)) : pltMOVIE::Open(source.path.c_str()));
    if (!m_movie) {
        std::fprintf(stderr, "movie kit: video %s: %s is no movie that can be decoded; it is not shown\n", name.c_str(),
                     inMemory ? "the file held in memory" : source.path.c_str());
        return;
    }
    const double rate = m_movie->GetFrameRate() > 0.0 ? m_movie->GetFrameRate() : fallbackRate;
    // Without a positive rate from the file or the caller, a frame lasts 0.04 seconds, which is 25
    // a second.
    m_frameTime = rate > 0.0 ? 1.0 / rate : 0.04;
    m_hasFrame = m_movie->DecodeNext(*m_frame);
}

// Defined here, where the movie and frame types are complete, as their unique pointers need to
// delete them.
pltUI_VIDEO_PLAYER::~pltUI_VIDEO_PLAYER() = default;

void pltUI_VIDEO_PLAYER::Advance(double dt, int catchUp, pltUI_RENDERER* renderer)
{
    if (!m_movie)
        return;
    if (std::isfinite(dt) && dt > 0.0)
        m_time += dt;
    // The cap keeps the conversion to int in range. With 0.04 a frame, 0.1 seconds gives 2 steps
    // and leaves 0.02 for the next call.
    int steps = int(std::min(m_time / m_frameTime, 1e6));
    const int limit = 1 + std::max(catchUp, 0);
    if (steps > limit) {
        steps = limit;
        m_time = 0.0;
    } else {
        m_time -= steps * m_frameTime;
    }
    bool decoded = false;
    for (int i = 0; i < steps && m_hasFrame; ++i) {
        if (m_movie->DecodeNext(*m_frame)) {
            decoded = true;
            continue;
        }
        // The end: the planes keep the last frame written, unless the video
        // starts again.
        m_hasFrame = m_loop && m_movie->Rewind() && m_movie->DecodeNext(*m_frame);
        decoded = m_hasFrame;
        if (!m_loop)
            break;
    }
    // A renderer that does not hold the frame yet gets it even when no step was due, which covers
    // the first call.
    if (renderer && m_hasFrame && (decoded || renderer != m_writtenTo))
        Write(*renderer);
}

bool pltUI_VIDEO_PLAYER::Write(pltUI_RENDERER& renderer)
{
    pltUI_VIDEO_PLANE planes[4];
    if (!renderer.MapVideo(planes))
        return false;
    // Plane 0 has the full picture size, planes 1 and 2 the chroma size. Rows are copied one by
    // one because the two pitches may differ.
    for (int p = 0; p < 3; ++p) {
        const pltUI_VIDEO_PLANE& plane = planes[p];
        const int width = p == 0 ? m_movie->GetWidth() : m_movie->GetChromaWidth();
        const int height = p == 0 ? m_movie->GetHeight() : m_movie->GetChromaHeight();
        const int columns = std::min(width, plane.width);
        const int rows = std::min(height, plane.height);
        if (!plane.pixels || columns <= 0 || rows <= 0)
            continue;
        for (int row = 0; row < rows; ++row)
            std::memcpy(plane.pixels + int64_t(row) * plane.pitch,
                        m_frame->planes[p] + int64_t(row) * m_frame->pitches[p], size_t(columns));
    }
    const pltUI_VIDEO_PLANE& y = planes[0];
    // The covered share of the plane: a video 960 wide in a plane of 1920 gives 0.5, and one wider
    // than the plane gives 1.
    m_s1 = y.width > 0 ? float(std::min(m_movie->GetWidth(), y.width)) / float(y.width) : 0.0f;
    m_t1 = y.height > 0 ? float(std::min(m_movie->GetHeight(), y.height)) / float(y.height) : 0.0f;
    renderer.UnmapVideo();
    m_writtenTo = &renderer;
    return true;
}

void pltUI_VIDEO_PLAYER::Display(pltUI_RENDERER& renderer, const pltUI_RECT& rect, float alpha) const
{
    if (m_writtenTo == &renderer && m_s1 > 0.0f && m_t1 > 0.0f)
        renderer.DrawVideo(rect, m_s1, m_t1, alpha);
}
