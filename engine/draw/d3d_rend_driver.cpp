// d3dREND_DRIVER: the Direct3D render driver's own operations and its
// factory hook.
#include "engine/draw/d3d_rend_driver.h"

#include "engine/draw/obj_batch.h"

#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"

namespace {

vidREND_DRIVER* MakeD3dRenderDriver(vidDRIVER&) { return new d3dREND_DRIVER(); }

}   // namespace

bool d3dREND_DRIVER::CollectGpuTimers()
{
    if (d3dDRIVER* driver = d3dGetDeviceDriver())
        driver->CollectGpuTimers();
    return true;
}

bool d3dREND_DRIVER::AssignBatchOrder(objBATCH_RECORD& batch)
{
    const objSUBMIT_SERVICES& services = objGetSubmitServices();
    if (batch.count < 1 || !batch.items || batch.first < 0 || batch.order >= 0 || !services.renderOrder)
        return false;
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
    iface->SetVSConstants(0, &camera.m[0][0], 4);
    iface->SetVSConstants(9, vector, 1);
    iface->SetPSConstants(36, vector, 1);
}

void d3dInstallRenderDriverFactory()
{
    vidFRONT_HOOKS hooks = vidGetFrontHooks();
    hooks.createRenderDriver = MakeD3dRenderDriver;
    vidSetFrontHooks(hooks);
}
