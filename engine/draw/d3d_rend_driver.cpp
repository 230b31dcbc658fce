// d3dREND_DRIVER: the Direct3D render driver's own operations and its
// factory hook.
#include "engine/draw/d3d_rend_driver.h"

#include "engine/draw/d3d_submit_services.h"
#include "engine/draw/obj_batch.h"
#include "engine/draw/vid_draw_range.h"
#include "engine/draw/vid_part_streams.h"

#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"
#include "platform/d3d9/d3d9_device.h"

namespace {

// The running game's driver: nothing reads its immediate record, so its
// draws go to the device without copies.
vidREND_DRIVER* MakeD3dRenderDriver(vidDRIVER&)
{
    auto* driver = new d3dREND_DRIVER();
    driver->GetDynGeom().SetRecording(false);
    return driver;
}

// Adapts d3dResultQuad to the hook, which has no use for its success flag.
void DrawResultQuad(txmTEXTURE* image, int32_t top, int32_t rows, int32_t width, int32_t height)
{
    d3dResultQuad(image, top, rows, width, height);
}

}   // namespace

bool d3dREND_DRIVER::CollectGpuTimers()
{
    if (d3dDRIVER* driver = d3dGetDeviceDriver())
        driver->CollectGpuTimers();
    // Reports true even when there is no device driver to collect from.
    return true;
}

bool d3dREND_DRIVER::AssignBatchOrder(objBATCH_RECORD& batch)
{
    const objSUBMIT_SERVICES& services = objGetSubmitServices();
    // An order of 0 or more counts as already assigned, so a batch gets its order once and a
    // second call returns false.
    if (batch.count < 1 || !batch.items || batch.first < 0 || batch.order >= 0 || !services.renderOrder)
        return false;
    // The first item's state decides for the whole batch. A negative answer leaves the batch
    // unassigned.
    const int32_t order = services.renderOrder(batch.items[batch.first].stateA);
    if (order < 0)
        return false;
    batch.order = order;
    return true;
}

void d3dREND_DRIVER::SetCameraConstants(const m3dMATR& camera, const float vector[4])
{
    vidDRIVER* driver = vidGetDriver();
    vidDRIVER_INTERFACE* iface = driver ? driver->GetInterface() : nullptr;
    if (!iface || !vector || !IsDeviceReady())
        return;
    // Counts are in registers of four floats: the matrix fills vertex registers 0 to 3, and the
    // vector goes to vertex register 9 and pixel register 36.
    iface->SetVSConstants(0, &camera.m[0][0], 4);
    iface->SetVSConstants(9, vector, 1);
    iface->SetPSConstants(36, vector, 1);
}

void d3dInstallRenderDriverFactory()
{
    // The push jobs read the objects' render data this render side builds.
    vidInstallPushHooks();
    // The current hooks are read, changed and set back, so the other entries survive.
    vidFRONT_HOOKS hooks = vidGetFrontHooks();
    hooks.createRenderDriver = MakeD3dRenderDriver;
    hooks.drawResultQuad = DrawResultQuad;
    vidSetFrontHooks(hooks);
    d3dInstallSubmitServices();
    vidSetDrawRangeHook(vidDrawFrameRange);
}

bool d3dResultQuad(txmTEXTURE* image, int32_t top, int32_t rows, int32_t width, int32_t height)
{
    d3dDRIVER* driver = d3dGetDeviceDriver();
    d3d9DEVICE* device = driver && driver->IsOpen() ? driver->GetDevice() : nullptr;
    d3d9SURFACE* back = driver ? driver->GetBackBuffer() : nullptr;
    // The type check must precede the cast to d3d9TEXTURE below. The sum is taken in 64 bits
    // because a large top plus rows could overflow 32.
    if (!device || !back || !image || !image->deviceTexture || image->deviceTexture->GetType() != D3DRTYPE_TEXTURE ||
        width <= 0 || rows <= 0 || top < 0 || int64_t(top) + rows > height)
        return false;
    d3d9SURFACE* source = nullptr;
    if (d3d9Failed(static_cast<d3d9TEXTURE*>(image->deviceTexture)->GetSurfaceLevel(0, &source)))
        return false;
    const RECT rect{0, top, width, top + rows};
    const bool copied = d3d9Succeeded(device->StretchRect(source, nullptr, back, &rect, D3DTEXF_LINEAR));
    // GetSurfaceLevel added a reference, which is released whether or not the copy worked.
    source->Release();
    return copied;
}
