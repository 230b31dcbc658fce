/*
 * Keeps one process-wide list of cameras and hands them out by position. The list owns its
 * cameras, so a pointer from gsGetCamera dies when that camera is removed or the list is cleared.
 * Indexes are positions, not lasting handles: removing camera 0 of three moves the other two to 0
 * and 1.
 */
#include "engine/phys/gs_camera_list.h"

#include <memory>
#include <vector>

#include "engine/m3d/m3d_camera.h"

namespace {

std::vector<std::unique_ptr<m3dCAMERA>>& Cameras()
{
    static std::vector<std::unique_ptr<m3dCAMERA>> cameras;
    return cameras;
}

}   // namespace

m3dCAMERA* gsGetCamera(int index)
{
    // Asked several times a frame by every player camera: one look at the list.
    const auto& cameras = Cameras();
    return index >= 0 && static_cast<size_t>(index) < cameras.size() ? cameras[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

bool gsGetCameraPosition(int index, m3dV& out)
{
    const m3dCAMERA* camera = gsGetCamera(index);
    if (!camera)
        return false;
    out = camera->GetPosition();
    return true;
}

int gsGetCameraCount() { return static_cast<int>(Cameras().size()); }

int gsAddCamera()
{
    auto camera = std::make_unique<m3dCAMERA>();
    // Read before the push, the count is the new camera's position: 2 when two exist.
    const int index = gsGetCameraCount();
    camera->listIndex = index;
    Cameras().push_back(std::move(camera));
    return index;
}

bool gsRemoveCamera(int index)
{
    if (index < 0 || index >= gsGetCameraCount())
        return false;
    Cameras().erase(Cameras().begin() + index);
    return true;
}

int gsIndexOfCamera(const m3dCAMERA* camera)
{
    for (int i = 0; i < gsGetCameraCount(); ++i)
        if (Cameras()[static_cast<size_t>(i)].get() == camera)
            return i;
    // A null argument ends here too, since gsAddCamera stores no null entry.
    return -1;
}

void gsClearCameras() { Cameras().clear(); }
