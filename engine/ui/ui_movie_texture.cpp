/*
 * Gives the two movie texture calls empty bodies: the arguments are dropped, no state changes and
 * nothing is drawn.
 */
#include "engine/ui/ui_movie_texture.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("uiMovieTextureSetViewport", "lays the next movie out for a texture's size");
void uiMovieTextureSetViewport(int32_t width, int32_t height)
{
    (void)width;
    (void)height;
}

TVX_STAND_IN("uiMovieTextureRender", "draws a screen's movie into the bound render texture");
void uiMovieTextureRender(int32_t screen) { (void)screen; }
