// The demo HUD's video: a short looping movie of a dark blue panel that a
// white square crosses, written with libavcodec (MPEG-4 in an AVI file,
// which the movie decoder recognises by its content whatever the file's
// name).
#pragma once

#include <cstdint>
#include <string>

// The video's size, length and colours, for the checks that look for it
// on the screen.
inline constexpr int32_t demoVIDEO_WIDTH = 160;
inline constexpr int32_t demoVIDEO_HEIGHT = 90;
inline constexpr int32_t demoVIDEO_FRAMES = 75;   // 3 s at 25 frames a second
inline constexpr int32_t demoVIDEO_RATE = 25;
// The square: 10 x 10 pixels, its top at row 40, its left at 2 x the frame
// number.
inline constexpr int32_t demoVIDEO_SQUARE = 10;
inline constexpr int32_t demoVIDEO_SQUARE_TOP = 40;

// Writes the video to path; false when the encoder or the file fails.
bool WriteDemoVideo(const std::string& path);
