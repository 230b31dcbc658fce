/*
 * The request has an empty body, so a call returns without any effect.
 */
#include "engine/video/vid_hires_shot.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("vidRequestExtraHiresScreenshot",
             "renders the next frame in tiles into a picture larger than the screen and saves it; takes none yet");
void vidRequestExtraHiresScreenshot() {}
