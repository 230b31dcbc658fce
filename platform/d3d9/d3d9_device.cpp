/*
 * Holds the parts of the device layer that do not depend on a backend: the end of an object's
 * life, the clamped level of detail, the choice of backend and the default states.
 * d3d9CreateSystem asks the test hook first, then the environment, then OpenGL, and falls back to
 * the null system. The hook and the recording flag are read while a system is being made, so
 * setting them later leaves existing systems as they are.
 */
#include "platform/d3d9/d3d9_device.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9_gl_system.h"
#include "platform/d3d9/d3d9_null.h"

namespace {

d3d9CREATE_SYSTEM_HOOK gCreateSystemHook = nullptr;
std::atomic<bool> gNullRecording{true};

}   // namespace

// The count is a plain integer, so threads sharing an object must take turns. OnFinalRelease runs
// before the delete because a virtual call made from the base destructor would no longer reach the
// derived class. The answer comes from a local copy, since m_refCount is gone after the delete.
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
    // With 5 levels, 3 stays 3 and 9 becomes 4. The test for zero levels keeps levels - 1 from
    // wrapping round to 0xFFFFFFFF.
    m_lod = levels == 0 ? 0 : (lod < levels ? lod : levels - 1);
    return old;
}

namespace {

d3d9SYSTEM* NullSystem()
{
    auto* system = new d3d9NULL_SYSTEM();
    // Read once, so both switches get the same value even if another thread changes the flag
    // meanwhile.
    const bool recording = gNullRecording;
    system->SetRecording(recording, recording);
    return system;
}

}   // namespace

d3d9SYSTEM* d3d9CreateSystem()
{
    if (gCreateSystemHook)
        return gCreateSystemHook();
    const char* choice = std::getenv("TVX_VIDEO");
    if (choice && std::strcmp(choice, "null") == 0)
        return NullSystem();
    std::string error;
    if (d3d9SYSTEM* system = d3d9CreateGlSystem(error))
        return system;
    std::fprintf(stderr, "video: %s; the null device draws instead\n", error.c_str());
    return NullSystem();
}

void d3d9SetNullSystemRecording(bool on) { gNullRecording = on; }

void d3d9SetCreateSystemHook(d3d9CREATE_SYSTEM_HOOK hook) { gCreateSystemHook = hook; }

void d3d9DefaultStates(uint32_t (&renderStates)[d3d9RENDER_STATE_COUNT],
                       uint32_t (&samplerStates)[d3d9SAMPLER_SLOT_COUNT][d3d9SAMPLER_STATE_COUNT])
{
    // Zero comes first and the table then overwrites its own entries, so a state missing from the
    // table starts at 0.
    std::fill(std::begin(renderStates), std::end(renderStates), 0u);
    // clang-format off
    static const uint32_t kDefaults[][2] = {
        {D3DRS_ZENABLE, 1}, {D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_SHADEMODE, 2}, {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_LASTPIXEL, 1}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP}, {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILMASK, 0xFFFFFFFFu}, {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
        {D3DRS_CLIPPING, 1}, {D3DRS_LIGHTING, 1}, {D3DRS_MULTISAMPLEANTIALIAS, 1},
        {D3DRS_COLORWRITEENABLE, 0xF}, {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP}, {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_COLORWRITEENABLE1, 0xF}, {D3DRS_COLORWRITEENABLE2, 0xF}, {D3DRS_COLORWRITEENABLE3, 0xF},
        {D3DRS_BLENDFACTOR, 0xFFFFFFFFu}, {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE}, {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
        {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
    };
    // clang-format on
    for (const auto& entry : kDefaults)
        renderStates[entry[0]] = entry[1];
    for (auto& sampler : samplerStates) {
        std::fill(std::begin(sampler), std::end(sampler), 0u);
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
}
