/*
 * Keeps per-pass far flags in an object's render data, and looks up video buffers and shader pairs
 * for callers. objUpdatePassFarFlags does its comparisons only when objIsSliceFrame picks the
 * object, and the distance and hook it uses are process-wide values set beforehand.
 */
#include "engine/draw/obj_pass_switch.h"

#include <atomic>

#include "engine/draw/vid_ord.h"
#include "engine/obj/m3d_object.h"
#include "engine/video/vid_defrag_chunk.h"
#include "engine/video/vid_vbuf_mng.h"

namespace {

// Atomic, like the hook below, because job threads read them while another thread may store a new
// value.
std::atomic<float> gFarSwitchDistance{1000000.0f};
std::atomic<objPASS_SWITCH_HOOK> gPassSwitchHook{nullptr};

}   // namespace

void objSetFarSwitchDistance(float distance) { gFarSwitchDistance.store(distance); }
float objGetFarSwitchDistance() { return gFarSwitchDistance.load(); }

void objSetPassSwitchHook(objPASS_SWITCH_HOOK hook) { gPassSwitchHook.store(hook); }

bool objIsSliceFrame(const m3dOBJECT* object)
{
    const vidORD* ord = object ? vidORD::Of(object) : nullptr;
    if (!ord)
        return false;
    const uint32_t subObject = uint16_t(object->nodeIndex);
    // With index 7 and counter 3 the sum is 10, so this is a slice frame; the next comes at
    // counter 8.
    return (subObject + ord->sliceCounter) % 5 == 0;
}

void objUpdatePassFarFlags(m3dOBJECT* object, uint32_t passMaskLow, uint32_t passMaskHigh, const float* distances)
{
    vidORD* ord = object ? vidORD::Of(object) : nullptr;
    if (!ord || !distances)
        return;
    if (objIsSliceFrame(object)) {
        // Distance and hook are loaded once, so all passes of this update are judged by the same
        // values.
        const float farDistance = gFarSwitchDistance.load();
        const objPASS_SWITCH_HOOK hook = gPassSwitchHook.load();
        const uint64_t mask = uint64_t(passMaskHigh) << 32 | passMaskLow;
        for (int pass = 0; pass < objPASS_FAR_PASSES; ++pass) {
            if (!((mask >> pass) & 1))
                continue;
            // A distance exactly equal to the limit still counts as near.
            const uint8_t flag = distances[pass] > farDistance ? 1 : 0;
            if (flag == ord->passFar[pass])
                continue;
            // Stored before the hook runs, so a hook that calls objGetPassFarFlag sees the new
            // value.
            ord->passFar[pass] = flag;
            if (hook)
                hook(object, pass);
        }
    }
    // Advances outside the slice test; otherwise an object that is not in its slice frame would
    // never reach one.
    ord->sliceCounter++;
}

uint8_t objGetPassFarFlag(const m3dOBJECT* object, int pass)
{
    const vidORD* ord = object ? vidORD::Of(object) : nullptr;
    if (!ord || pass < 0 || pass >= objPASS_FAR_PASSES)
        return 0;
    return ord->passFar[pass];
}

vidBUFFER* objGetVideoBuffer(int32_t index)
{
    vidVBUF_MNG* manager = vidGetVbufManager();
    if (!manager || index < 0 || index >= manager->GetBufferCount())
        return nullptr;
    return manager->GetBuffer(index);
}

bool objResolveShaderPair(objSHADER_PAIR_REF& ref, vid_sdrCACHE* cache)
{
    // One word that differs from the marker is enough to count as resolved, since both are written
    // together below.
    if (ref.vertexShader != objSHADER_UNRESOLVED || ref.pixelShader != objSHADER_UNRESOLVED)
        return true;
    if (!cache)
        cache = vidGetShaderCache();
    if (!cache)
        return false;
    // The cache fills locals, so a failed lookup leaves both words unresolved and a later call
    // tries again.
    void* vertexShader = nullptr;
    void* pixelShader = nullptr;
    if (!cache->GetPair(ref.pair, &vertexShader, &pixelShader, &ref.entry))
        return false;
    ref.vertexShader = reinterpret_cast<intptr_t>(vertexShader);
    ref.pixelShader = reinterpret_cast<intptr_t>(pixelShader);
    return true;
}
