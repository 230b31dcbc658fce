/*
 * Cameras live in one owning vector, and an index is simply a position in it. Removal shifts the
 * later ones down, so a kept index may then name another camera.
 */
#include "engine/m3d/gs_camera_list.h"

#include <memory>
#include <vector>

#include "engine/m3d/m3d_camera.h"

namespace gs_camera_list {
constinit std::vector<std::unique_ptr<m3dCAMERA>> gCameras;
}   // namespace gs_camera_list

using gs_camera_list::gCameras;

bool gsGetCameraPosition(int index, m3dV& out)
{
    const m3dCAMERA* camera = gsGetCamera(index);
    if (!camera)
        return false;
    out = camera->GetPosition();
    return true;
}

int gsAddCamera()
{
    auto camera = std::make_unique<m3dCAMERA>();
    const int index = gsGetCameraCount();
    // Read before push_back, while the count still equals the new camera's slot.
    camera->listIndex = index;
    gCameras.push_back(std::move(camera));
    return index;
}

bool gsRemoveCamera(int index)
{
    if (index < 0 || index >= gsGetCameraCount())
        return false;
    // Erasing destroys the camera, so pointers from gsGetCamera to it dangle.
    gCameras.erase(gCameras.begin() + index);
    return true;
}

int gsIndexOfCamera(const m3dCAMERA* camera)
{
    for (int i = 0; i < gsGetCameraCount(); ++i)
        if (gCameras[static_cast<size_t>(i)].get() == camera)
            return i;
    return -1;
}

void gsClearCameras() { gCameras.clear(); }
