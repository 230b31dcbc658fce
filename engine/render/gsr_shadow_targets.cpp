/*
 * Creates, configures and releases the shadow system's textures, with gsSM_TARGETS holding the
 * pointers between calls. Creation goes through MakeTarget and release through Drop, so a slot
 * that could not be made is null and has to be tested before use. gsSmCreateTargets comes first:
 * gsSmCreateCubeTargets needs the class's depth target and copies the sampling mode chosen there.
 * The test pair has its own create and release, independent of the rest.
 */
#include "engine/render/gsr_shadow_targets.h"

#include <cmath>
#include <cstdio>

#include "engine/m3d/m3d_rand.h"
#include "engine/video/d3d9/d3d_drv_8.h"
#include "engine/video/txm_formats.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_driver.h"

namespace {

// Manager flags of the targets.
constexpr uint32_t kDepthFlags = 0x4c0;
constexpr uint32_t kColourFlags = 0x2c0;
constexpr uint32_t kStaticDepthFlags = 0x804c0;
constexpr uint32_t kRandomFlags = 0x40000c0;
constexpr int32_t kRandomFormat = 0;   // A8R8G8B8
constexpr float kShadowTargetsPi = 3.14159265358979f;

// The fence the builder's GPU flush waits on.
constexpr int32_t kFlushFence = 5;

bool IsVendorClass(int32_t gpuClass) { return gpuClass >= 4 && gpuClass <= 7; }

// The named texture (found again when it exists) as a square target of the
// size; null (the texture given back) when it cannot be created. The
// targets are looked up by name each time, so a texture the manager
// dropped meanwhile is never reached through an old pointer.
txmTEXTURE* MakeTarget(const char* name, uint32_t flags, int32_t size, int32_t levels, int32_t format,
                       int32_t width = 0)
{
    txmMANAGER* textures = txmGetManager();
    txmTEXTURE* texture = textures ? textures->GetTexture(name, flags) : nullptr;
    // A width of zero means square; only the cube maps pass one. A failed Create gives the texture
    // back at once, so no half-made target reaches a slot.
    if (texture && !texture->Create(width > 0 ? width : size, size, levels, format, 1, 1)) {
        textures->DestroyTexture(texture);
        texture = nullptr;
    }
    return texture;
}

// Takes the pointer by reference and clears it even when the manager is already gone, so a second
// release does nothing.
void Drop(txmTEXTURE*& texture)
{
    if (texture)
        if (txmMANAGER* textures = txmGetManager())
            textures->DestroyTexture(texture);
    texture = nullptr;
}

int32_t ColourFormat(const vidDRIVER& driver) { return driver.GetCaps().gpuClass < 4 ? txmFORMAT_NO_COLOUR : 0; }

// Fills every level of the random texture, level 0 first, from one
// generator sequence. False when a level cannot be locked.
bool FillRandom(txmTEXTURE& texture)
{
    m3dRAND random{0};
    int32_t side = gsSM_RANDOM_SIZE;
    // The side halves per level: 256, 128, 64, 32, 16, 8, 4. The generator lives outside the loop,
    // so reordering levels, rows or texels would change the contents.
    for (int32_t level = 0; level < gsSM_RANDOM_LEVELS; ++level, side = std::max(side / 2, 1)) {
        int32_t pitch = 0;
        uint8_t* rows = texture.Lock(0, level, pitch);
        // A texel takes four bytes, so level 0 needs a pitch of at least 1024.
        if (!rows || pitch < side * 4)
            return false;
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x)
                gsSmNextRandomTexel(random, rows + size_t(y) * size_t(pitch) + size_t(x) * 4);
        }
        texture.Unlock(0);
    }
    return true;
}

}   // namespace

void gsSmRandomTexel(float angle, uint8_t out[4])
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // In A8R8G8B8 memory order these are blue -sin, green sin, then red and alpha cos. Angle 0
    // gives 127, 127, 255, 255, since 127.5 truncates. Sine and cosine stay within -1 to 1, so the
    // products stay within 0 to 255 and fit the casts.
    out[0] = uint8_t((0.5f - 0.5f * s) * 255.0f);
    out[1] = uint8_t((0.5f + 0.5f * s) * 255.0f);
    out[2] = uint8_t((0.5f + 0.5f * c) * 255.0f);
    out[3] = out[2];
}

void gsSmNextRandomTexel(m3dRAND& random, uint8_t out[4])
{
    gsSmRandomTexel(random.NextFloatRange(-kShadowTargetsPi, kShadowTargetsPi), out);
}

bool gsSmWantsColourTargets(const vidDRIVER& driver)
{
    return driver.GetCaps().gpuClass < 4 || driver.HasState(gsSM_CAP_COLOUR_TARGETS);
}

bool gsSmCreateTargets(vidDRIVER& driver, gsSM_TARGETS& targets)
{
    // Checked before any slot is written, so a false return leaves targets as it was.
    if (!driver.HasState(gsSM_CAP_SHADOW_MAPS) || !txmGetManager())
        return false;
    const bool colour = gsSmWantsColourTargets(driver);
    char name[64];
    for (int32_t c = 0; c < gsSM_SIZE_CLASSES; ++c) {
        const int32_t size = gsSmMapSize(c);
        std::snprintf(name, sizeof name, "__GS_REND_SM%d__", int(c));
        targets.depth[c] = MakeTarget(name, kDepthFlags, size, 1, txmFORMAT_DEPTH24);
        std::snprintf(name, sizeof name, "__GS_REND_SM%d_COLOR__", int(c));
        targets.colour[c] = colour ? MakeTarget(name, kColourFlags, size, 1, ColourFormat(driver)) : nullptr;
    }
    targets.staticDepth =
        MakeTarget("__GS_REND_SM_STATIC__", kStaticDepthFlags, gsSM_STATIC_SIZE, 1, txmFORMAT_DEPTH24);
    targets.staticColour =
        colour ? MakeTarget("__GS_REND_SM_STATIC_COLOR__", kColourFlags, gsSM_STATIC_SIZE, 1, ColourFormat(driver))
               : nullptr;
    // Has to be asked before MakeTarget, which registers the name; asked afterwards, a new texture
    // would be found and never filled.
    const bool fresh = !txmGetManager()->FindTexture("__GS_REND_SM_RANDOM__");
    targets.random =
        MakeTarget("__GS_REND_SM_RANDOM__", kRandomFlags, gsSM_RANDOM_SIZE, gsSM_RANDOM_LEVELS, kRandomFormat);
    // A texture that could not be filled completely is dropped rather than kept with levels
    // missing.
    if (targets.random && fresh && !FillRandom(*targets.random))
        Drop(targets.random);
    if (targets.random)
        targets.random->filterFlags = gsSM_SAMPLE_RANDOM;

    // Hardware depth filtering, unless a vendor adapter refuses the 24-bit
    // depth-stencil texture.
    targets.hardwareFilter = true;
    if (IsVendorClass(driver.GetCaps().gpuClass)) {
        // Only the Direct3D 9 driver can be asked; for another driver type the cast gives null and
        // filtering stays on.
        const auto* device = dynamic_cast<const d3dDRIVER*>(&driver);
        if (device && !device->CheckTextureFormat(D3DFMT_D24X8, D3DUSAGE_DEPTHSTENCIL))
            targets.hardwareFilter = false;
    }
    const uint32_t sampling = targets.hardwareFilter ? gsSM_SAMPLE_DEPTH_FILTERED : gsSM_SAMPLE_DEPTH_UNFILTERED;
    for (txmTEXTURE* depth : targets.depth) {
        if (depth)
            depth->filterFlags = sampling;
    }
    if (targets.staticDepth)
        targets.staticDepth->filterFlags = sampling;
    // True even when single targets failed; their slots are null.
    return true;
}

bool gsSmCreateCubeTargets(vidDRIVER& driver, gsSM_TARGETS& targets, int32_t sizeClass)
{
    if (sizeClass < 0 || sizeClass >= gsSM_SIZE_CLASSES || !targets.depth[sizeClass])
        return false;
    if (targets.cubeDepth[sizeClass])
        return true;
    const int32_t size = gsSmMapSize(sizeClass);
    char name[64];
    std::snprintf(name, sizeof name, "__GS_REND_SM%d_CUBE__", int(sizeClass));
    // The third argument is the height and the last the width: a class size of 512 would give a
    // map 1536 wide and 1024 high.
    targets.cubeDepth[sizeClass] =
        MakeTarget(name, kDepthFlags, gsSM_CUBE_ROWS * size, 1, txmFORMAT_DEPTH24, gsSM_CUBE_COLUMNS * size);
    if (!targets.cubeDepth[sizeClass])
        return false;
    targets.cubeDepth[sizeClass]->filterFlags = targets.depth[sizeClass]->filterFlags;
    // The companion follows the class's own: no colour target there, none here. Its failure does
    // not fail the call.
    if (targets.colour[sizeClass] && !targets.cubeColour[sizeClass]) {
        std::snprintf(name, sizeof name, "__GS_REND_SM%d_CUBE_COLOR__", int(sizeClass));
        targets.cubeColour[sizeClass] =
            MakeTarget(name, kColourFlags, gsSM_CUBE_ROWS * size, 1, ColourFormat(driver), gsSM_CUBE_COLUMNS * size);
    }
    return true;
}

void gsSmReleaseTargets(gsSM_TARGETS& targets)
{
    for (int32_t c = 0; c < gsSM_SIZE_CLASSES; ++c) {
        Drop(targets.depth[c]);
        Drop(targets.colour[c]);
        Drop(targets.cubeDepth[c]);
        Drop(targets.cubeColour[c]);
    }
    Drop(targets.staticDepth);
    Drop(targets.staticColour);
    Drop(targets.random);
}

bool gsSmCreateTestTargets(vidDRIVER& driver, gsSM_TARGETS& targets)
{
    targets.testDepth = MakeTarget("__GS_REND_SM_TEST__", kDepthFlags, gsSM_TEST_SIZE, 1, txmFORMAT_DEPTH24);
    // Goes by adapter class alone, not by gsSmWantsColourTargets, so a class 4 adapter with the
    // colour capability bit gets no companion here.
    targets.testColour = driver.GetCaps().gpuClass < 4 ? MakeTarget("__GS_REND_SM_TEST_COLOR__", kColourFlags,
                                                                    gsSM_TEST_SIZE, 1, txmFORMAT_NO_COLOUR)
                                                       : nullptr;
    return targets.testDepth != nullptr;
}

void gsSmReleaseTestTargets(gsSM_TARGETS& targets)
{
    Drop(targets.testDepth);
    Drop(targets.testColour);
}

void gsSmFlushGpu(vidDRIVER& driver)
{
    // The order matters: the wait is on the fence just issued, so the caller blocks until the
    // device has reached it.
    driver.IssueFence(kFlushFence);
    driver.WaitFence(kFlushFence);
}
