// A movie's video item playing: its file, found through the loader's file
// opener (a disk path it streams from, or the file held in memory),
// decoded frame by frame by the movie decoder (platform/movie) at the
// video's own frame rate into the renderer's video planes, which the item
// then draws. The renderer has one set of planes: one video plays at a
// time. A video larger than the planes shows their size of its top-left
// part.
//
// A video that cannot be found or decoded says so once on stderr
// ("movie kit: video NAME: ...") and draws nothing; the planes keep what
// they held (black until a video decodes into them).
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/plt_ui_movie.h"

class pltMOVIE;
struct pltMOVIE_FRAME;

class pltUI_VIDEO_PLAYER {
public:
    // Opens the video name through opener; fallbackRate frames a second
    // when the file gives none.
    pltUI_VIDEO_PLAYER(pltUI_FILE_OPENER& opener, const std::string& name, bool loop, double fallbackRate);
    ~pltUI_VIDEO_PLAYER();
    pltUI_VIDEO_PLAYER(const pltUI_VIDEO_PLAYER&) = delete;
    pltUI_VIDEO_PLAYER& operator=(const pltUI_VIDEO_PLAYER&) = delete;

    // A movie is open.
    bool IsOpen() const { return m_movie != nullptr; }
    // Moves on by dt seconds: decodes the frames due, at most 1 + catchUp
    // (a longer time is dropped), and writes the newest into the
    // renderer's planes; the first frame is written on the first call, and
    // again when the renderer changes. At the end a looping video starts
    // again, any other keeps its last frame.
    void Advance(double dt, int catchUp, pltUI_RENDERER* renderer);
    // Draws the frame written last into rect; nothing before one is.
    void Display(pltUI_RENDERER& renderer, const pltUI_RECT& rect, float alpha) const;

private:
    bool Write(pltUI_RENDERER& renderer);

    std::unique_ptr<pltMOVIE> m_movie;
    std::unique_ptr<pltMOVIE_FRAME> m_frame;   // the newest frame; valid while m_hasFrame
    bool m_hasFrame = false;
    bool m_loop = false;
    double m_frameTime = 0.04;
    double m_time = 0.0;
    pltUI_RENDERER* m_writtenTo = nullptr;   // the renderer holding the newest frame
    float m_s1 = 0.0f;                       // the part of the planes it covers
    float m_t1 = 0.0f;
};
