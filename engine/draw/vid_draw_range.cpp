/*
 * Turns a draw key and pass bit into a submission. The hook function finds the open driver's
 * interface and the frame's views; the range draw then checks them, picks the view's camera and
 * passes on the whole merged array, leaving the matching against the key to objSubmitItemRun.
 */
#include "engine/draw/vid_draw_range.h"

#include <vector>

#include "engine/draw/obj_submit.h"
#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_push_inst.h"
#include "engine/video/vid_driver.h"
#include "engine/video/vid_driver_interface.h"

// Zero is tested first because __builtin_ctz is undefined for it.
int32_t vidPassOfBit(uint32_t pass) { return pass ? __builtin_ctz(pass) : 0; }

int32_t vidDrawRange(vidDRIVER_INTERFACE& driver, const rendVIEW_LIST& views, int list, const vidDRAW_KEY& key,
                     uint32_t pass)
{
    // The group is 16 bits wide, so this is 0 to 255 and needs no test below zero.
    const int32_t view = key.group >> 8;
    if (list < 0 || list >= vidDIP_LISTS || view >= views.count || !driver.IsReady())
        return 0;
    const std::vector<vidDIP>& items = vidGetDipList(list).merged;
    if (items.empty())
        return 0;
    const m3dCAMERA& camera = views.views[view].camera;
    objPASS_STATE state;
    state.pass = vidPassOfBit(pass);
    return objSubmitItemRun(driver, items.data(), int32_t(items.size()), key, state, camera.GetPosition(),
                            camera.GetView());
}

void vidDrawFrameRange(int list, const vidDRAW_KEY& key, uint32_t pass)
{
    vidDRIVER* video = vidGetDriver();
    vidDRIVER_INTERFACE* driver = video && video->IsOpen() ? video->GetInterface() : nullptr;
    const rendVIEW_LIST* views = vidGetFrameRender().views;
    if (driver && views)
        vidDrawRange(*driver, *views, list, key, pass);
}
