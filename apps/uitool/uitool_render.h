// uitool's render verb: `render DIR FRAME OUT.bmp [-size W H] [-frames N]`,
// a movie frame drawn through the OpenGL device into a picture.
#pragma once

// argv from the frame's name on. Brings the video driver up as the game
// does (headless on EGL without a display), makes the movie frame FRAME
// from DIR's descriptions and movies (DIR's "NAME.pct" textures loaded,
// videos from DIR or DIR/video), plays N frames of it one frame time of its
// stage apart (the picture shows its frame N and what its videos show that
// much later), draws it once through the UI manager's RenderUI
// over a black target and writes the back buffer to OUT.bmp; prints
// "uitool: FRAME: B batches, D draw calls, G glyphs -> OUT.bmp". Exit code
// 0, 1 (no device that draws, no mode of W x H, no movie frame, the file
// not written, an error line) or 2 (a usage error).
int RunRender(const char* dir, int argc, char** argv);
