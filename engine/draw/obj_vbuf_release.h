// The object side of the buffer manager's rebuild (vidVBUF_MNG::RebuildAll).
//
// When video memory is rebuilt every object tree gives its buffers back:
// the registered objects, then the tree of every scene instance, of every
// template and last the scene's root are released by the render driver
// (rendDRIVER::ReleaseTree) and lose their prepared bits
// (m3dOBJECT::ClearRenderFlagsTree), so they are prepared again on their
// next draw. The video layer does not know scenes; this installs the walk
// as its hook.
#pragma once

#include <cstddef>

class m3dOBJECT;
class objSCENE;
class rendDRIVER;

// The walk with `driver` releasing the trees (a null driver only clears
// the bits); null trees and a null scene are passed over.
void objReleaseSceneTrees(rendDRIVER* driver, objSCENE* scene, m3dOBJECT* const* registered, size_t count);
// Installs the walk as the buffer manager's hook with `driver`; null
// uninstalls it.
void objInstallSceneTreeRelease(rendDRIVER* driver);
