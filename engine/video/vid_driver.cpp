#include "video/vid_driver.h"

namespace {
vidDRIVER* gDriver = nullptr;
} // namespace

vidDRIVER* vidGetDriver() { return gDriver; }
void vidSetDriver(vidDRIVER* driver) { gDriver = driver; }
