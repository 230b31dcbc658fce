// The draw of a range of a draw list (vid_dip_list.h): the items of the
// list's merged array that match a draw key, submitted (obj_submit.h) for
// the key's view in the render pass its pass bit names. Installed as the
// lists' range hook (vidSetDrawRangeHook) where the render side starts,
// it draws through the running video driver for the views of the frame
// (vidGetFrameRender, vid_push_inst.h).
//
// Render thread, under the video lock (the scene pipeline holds it for
// the frame).
#pragma once

#include <cstdint>

#include "engine/draw/vid_dip_list.h"

class vidDRIVER_INTERFACE;
struct rendVIEW_LIST;

// The render pass of a pass bit: the number of its lowest set bit (1 is
// pass 0, 64 pass 6, 1024 pass 10); 0 for no bit.
int32_t vidPassOfBit(uint32_t pass);

// Submits the items of list `list` matching key for the view the key's
// group names (its high byte) with that view's camera: the number
// submitted. 0, with nothing sent, for a list out of range, a view the
// list of views does not hold, no matching item or an interface that is
// not ready.
int32_t vidDrawRange(vidDRIVER_INTERFACE& driver, const rendVIEW_LIST& views, int list, const vidDRAW_KEY& key,
                     uint32_t pass);

// The range hook: vidDrawRange through the running driver's interface
// (nothing while no device is open) for the frame's views (nothing
// without them).
void vidDrawFrameRange(int list, const vidDRAW_KEY& key, uint32_t pass);
