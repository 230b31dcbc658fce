// The game camera list: the global ordered list of view cameras. Camera 0
// is the first local player's view, camera 1 the second's in split screen.
// Renderers, the player camera and the developer tools fetch cameras from
// it by index.
//
// The list owns its cameras. Each camera records the index it had when it
// was added; removing an earlier camera does not renumber the others.
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class m3dCAMERA;
struct m3dV;

namespace gs_camera_list {
// The list itself: read through the functions below.
extern constinit std::vector<std::unique_ptr<m3dCAMERA>> gCameras;
}   // namespace gs_camera_list

// Null when the index is outside 0..count-1. Inline: every player camera
// and every shot aimed from the camera asks it.
inline m3dCAMERA* gsGetCamera(int index)
{
    const auto& cameras = gs_camera_list::gCameras;
    return index >= 0 && static_cast<size_t>(index) < cameras.size() ? cameras[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}
inline int gsGetCameraCount() { return static_cast<int>(gs_camera_list::gCameras.size()); }
// Creates a camera with the defaults and appends it; answers its index.
int gsAddCamera();
// Destroys the camera at index and moves the later ones down; false when
// out of range.
bool gsRemoveCamera(int index);
// The camera's position in the list, -1 when absent.
int gsIndexOfCamera(const m3dCAMERA* camera);
// The position of the camera at index (its placement's position row);
// false, and `out` untouched, when the index is outside 0..count-1. Camera 0
// is the entity farm's reference point.
bool gsGetCameraPosition(int index, m3dV& out);
// Destroys every camera.
void gsClearCameras();
