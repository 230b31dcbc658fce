// The video driver.
//
// One driver object, created by the video layer's start-up (gsVideoInit,
// render/gs_video.h) and reached through vidGetDriver; null when there is no
// video. The shell tests its existence before video hot keys act, and the
// video layer refuses to apply settings without it.
//
// The least the shell needs: the object and its global. The video subsystem
// builds the driver in place (device, modes, textures, shaders).
//
// Main thread only.
#pragma once

class vidDRIVER {
public:
    vidDRIVER() = default;
    vidDRIVER(const vidDRIVER&) = delete;
    vidDRIVER& operator=(const vidDRIVER&) = delete;
    virtual ~vidDRIVER() = default;
};

// The driver; null when there is none.
vidDRIVER* vidGetDriver();
void vidSetDriver(vidDRIVER* driver);
