// d3dREND_DRIVER: the render driver of the Direct3D 9 device driver.
//
// Over the video render driver it collects the device driver's GPU timer
// queries at the end of each frame, gives draw batches the render order of
// their first item's material, and loads the camera's constants (vertex
// registers 0-3 from the camera matrix, vertex register 9 and pixel
// register 36 from the camera vector).
//
// The device driver makes it through its CreateRenderDriver, which reaches
// this library through the front hook d3dInstallRenderDriverFactory
// installs (engine_video does not link the object library).
#pragma once

#include <cstdint>

#include "engine/draw/vid_rend_driver.h"

class txmTEXTURE;

class d3dREND_DRIVER : public vidREND_DRIVER {
public:
    // The running device driver's GPU timers (d3dDRIVER::CollectGpuTimers);
    // true.
    bool CollectGpuTimers() override;
    // A batch of at least one item without a render order takes the one the
    // submission services' renderOrder gives its first item's material
    // (none without that service or when it answers -1).
    bool AssignBatchOrder(objBATCH_RECORD& batch) override;
    // Nothing while the device is not ready or the driver has no interface.
    void SetCameraConstants(const m3dMATR& camera, const float vector[4]) override;
};

// Where the render side starts: installs the factory of d3dREND_DRIVER as
// the video front end's createRenderDriver hook, d3dResultQuad as its
// drawResultQuad hook, the push hooks of the render data
// (vid_part_streams.h), the item submission's services
// (d3d_submit_services.h) and the draw lists' range drawing
// (vidDrawFrameRange, vid_draw_range.h).
void d3dInstallRenderDriverFactory();

// Copies the frame's final image (a colour target) into rows top ..
// top + rows of the running device driver's back buffer over its whole
// width, scaled with linear filtering. False, the back buffer untouched,
// when no device driver is open, the image has no device texture, the rows
// lie outside 0..height or the device refuses the copy (formats differ).
bool d3dResultQuad(txmTEXTURE* image, int32_t top, int32_t rows, int32_t width, int32_t height);
