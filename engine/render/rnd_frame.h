// rndFRAME: the frame record of the scene rendering pipeline as the scene
// light manager reads it: the number of active cameras and, per camera, its
// camera record and its light selection mode.
//
// The least of it (the pipeline completes it in place). Header only: the
// object library reads it without linking the renderer.
#pragma once

#include <cstdint>

class m3dCAMERA;

struct rndFRAME {
    static constexpr int kMaxCameras = 2;
    struct CAMERA {
        const m3dCAMERA* camera = nullptr;
        int32_t selectionMode = 0;   // non-zero: lights need light flag 2, else flag 1
    };
    int32_t cameraCount = 0;
    CAMERA cameras[kMaxCameras];
};
