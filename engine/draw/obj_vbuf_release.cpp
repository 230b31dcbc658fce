/*
 * Connects the buffer manager's release hook to a walk over the trees of a scene. The hook's
 * signature carries no driver, so installing one keeps it in a file-level pointer that the hook
 * passes on to the walk. That pointer owns nothing: uninstall with null before the driver is
 * destroyed.
 */
#include "engine/draw/obj_vbuf_release.h"

#include "engine/draw/rend_driver.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/video/vid_vbuf_mng.h"

namespace {

rendDRIVER* gReleaseDriver = nullptr;

void ReleaseOne(rendDRIVER* driver, m3dOBJECT* root)
{
    if (!root)
        return;
    if (driver)
        driver->ReleaseTree(root);
    m3dOBJECT::ClearRenderFlagsTree(root);
}

void InstalledRelease(objSCENE* scene, m3dOBJECT* const* registered, size_t count)
{
    objReleaseSceneTrees(gReleaseDriver, scene, registered, count);
}

}   // namespace

void objReleaseSceneTrees(rendDRIVER* driver, objSCENE* scene, m3dOBJECT* const* registered, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ReleaseOne(driver, registered[i]);
    if (!scene)
        return;
    // The instance list is a ring: stop on coming back to the head.
    objINSTANCE* head = scene->NextInstance(nullptr);
    for (objINSTANCE* instance = head; instance;) {
        ReleaseOne(driver, instance->GetRootObject());
        instance = scene->NextInstance(instance);
        if (instance == head)
            break;
    }
    for (objTEMPLATE* tpl = scene->NextTemplate(nullptr); tpl; tpl = scene->NextTemplate(tpl))
        ReleaseOne(driver, tpl->root);
    ReleaseOne(driver, scene->staticRoot);
}

void objInstallSceneTreeRelease(rendDRIVER* driver)
{
    // Set before the hook, so a newly installed hook finds its driver. On uninstall the pointer is
    // already null while the hook still stands.
    gReleaseDriver = driver;
    vidSetReleaseSceneTrees(driver ? InstalledRelease : nullptr);
}
