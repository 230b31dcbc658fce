/*
 * Holds two process-wide function pointers through which this layer calls render code linked above
 * it. Each call copies its pointer into a local first, so the null test and the call use one value
 * even if another thread stores in between.
 */
#include "engine/obj/obj_render_hooks.h"

#include <atomic>

#include "engine/ds/ds_ref.h"

namespace {

std::atomic<objTEXTURE_USAGE_RELEASE> gTextureUsageRelease{nullptr};
std::atomic<objMATERIAL_SET_HOOK> gMaterialSetHook{nullptr};

}   // namespace

rendORD::~rendORD()
{
    // The data goes first, since its pointer lives in the struct deleted next.
    if (buffer && --buffer->refCount <= 0) {
        delete[] buffer->data;
        delete buffer;
    }
    buffer = nullptr;
    if (object)
        object->Release();
    object = nullptr;
}

void objReleaseTextureUsage(vidTEX_USAGE_LIST* list)
{
    const objTEXTURE_USAGE_RELEASE release = gTextureUsageRelease.load();
    if (list && release)
        release(list);
}

void objSetTextureUsageRelease(objTEXTURE_USAGE_RELEASE release) { gTextureUsageRelease.store(release); }

void objApplyMaterialSet(objINSTANCE* instance, const dsSTRING& paramText)
{
    const objMATERIAL_SET_HOOK hook = gMaterialSetHook.load();
    if (hook)
        hook(instance, paramText);
}

void objSetMaterialSetHook(objMATERIAL_SET_HOOK hook) { gMaterialSetHook.store(hook); }
