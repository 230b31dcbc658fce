#include "platform/d3d9/d3d9_device.h"

#include "platform/d3d9/d3d9_null.h"

namespace {

d3d9CREATE_SYSTEM_HOOK gCreateSystemHook = nullptr;

}   // namespace

uint32_t d3d9OBJECT::Release()
{
    uint32_t left = --m_refCount;
    if (left == 0) {
        OnFinalRelease();
        delete this;
    }
    return left;
}

uint32_t d3d9BASE_TEXTURE::SetLOD(uint32_t lod)
{
    const uint32_t old = m_lod;
    const uint32_t levels = GetLevelCount();
    m_lod = levels == 0 ? 0 : (lod < levels ? lod : levels - 1);
    return old;
}

d3d9SYSTEM* d3d9CreateSystem()
{
    if (gCreateSystemHook)
        return gCreateSystemHook();
    return new d3d9NULL_SYSTEM();
}

void d3d9SetCreateSystemHook(d3d9CREATE_SYSTEM_HOOK hook) { gCreateSystemHook = hook; }
