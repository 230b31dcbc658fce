#include "platform/d3d9/d3d9_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9_gl_system.h"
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
    const char* choice = std::getenv("TVX_VIDEO");
    if (choice && std::strcmp(choice, "null") == 0)
        return new d3d9NULL_SYSTEM();
    std::string error;
    if (d3d9SYSTEM* system = d3d9CreateGlSystem(error))
        return system;
    std::fprintf(stderr, "video: %s; the null device draws instead\n", error.c_str());
    return new d3d9NULL_SYSTEM();
}

void d3d9SetCreateSystemHook(d3d9CREATE_SYSTEM_HOOK hook) { gCreateSystemHook = hook; }
