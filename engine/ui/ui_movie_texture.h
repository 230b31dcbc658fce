// Rendering a user-interface screen's movie into a texture: the viewport
// the movie is laid out in and the drawing of one screen by its handle.
// The scene renderer's GUI render targets call both with the texture bound
// as the render target.
//
// Render thread, under the video lock.
#pragma once

#include <cstdint>

// The size the next rendered movie is laid out for.
void uiMovieTextureSetViewport(int32_t width, int32_t height);
// Draws the movie of the screen of the handle into the bound target.
void uiMovieTextureRender(int32_t screen);
