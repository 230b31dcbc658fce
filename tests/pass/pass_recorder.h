// A render-state interface over a device of the recording null system that
// records what a pass's constants step sends: register writes (stage, first
// register, values), constant ranges, pixel blocks, alpha references,
// sampler resets, stereo textures and loads and texture binds (sampler, texture name,
// flags, word). Everything is also handed on to the Direct3D interface.
//
// Given a pass's ABI (CheckAbi), every register or sampler a call touches
// outside it is a fault (Fault: listed in `faults`). Shared by the pass
// tests (pass_recording_interface.h, where a fault fails the test) and
// passtool, which prints what a pass loads.
#pragma once

#include <string>
#include <vector>

#include "engine/pass/vid_pass_abi.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "engine/video/txm_texture.h"
#include "platform/d3d9/d3d9_null.h"

namespace tvxtest {

// A device of the recording null system.
struct PASS_NULL_DEVICE {
    PASS_NULL_DEVICE()
    {
        system = new d3d9NULL_SYSTEM();
        system->CreateWindowedDevice(&device);
    }
    ~PASS_NULL_DEVICE()
    {
        if (device)
            device->Release();
        system->Release();
    }
    d3d9NULL_SYSTEM* system = nullptr;
    d3d9DEVICE* device = nullptr;
};

class PASS_RECORDER : private PASS_NULL_DEVICE, public d3dDRIVER_INTERFACE {
public:
    struct WRITE {
        int32_t stage;   // vidDEFINE_VERTEX or vidDEFINE_PIXEL
        uint32_t first;
        std::vector<float> values;   // four a register
    };
    struct BIND {
        uint32_t sampler;
        std::string texture;   // "" for none
        uint32_t flags;
        int32_t word;
    };
    struct RANGE {
        uint32_t start;
        std::vector<uint32_t> counts;
    };

    PASS_RECORDER() : d3dDRIVER_INTERFACE(device, nullptr) {}

    // Holds every later call to the ABI (null: no check).
    void CheckAbi(const vidPASS_ABI* abi) { m_abi = abi; }

    void SetVSConstants(uint32_t start, const float* data, uint32_t count) override
    {
        Write(vidDEFINE_VERTEX, start, data, count);
        d3dDRIVER_INTERFACE::SetVSConstants(start, data, count);
    }
    void SetPSConstants(uint32_t start, const float* data, uint32_t count) override
    {
        Write(vidDEFINE_PIXEL, start, data, count);
        d3dDRIVER_INTERFACE::SetPSConstants(start, data, count);
    }
    void SetVSConstantRanges(uint32_t start, uint32_t rangeCount, const float* const* sources,
                             const uint32_t* counts) override
    {
        RANGE range{start, {}};
        for (uint32_t i = 0; i < rangeCount; ++i)
            range.counts.push_back(counts[i]);
        ranges.push_back(range);
        d3dDRIVER_INTERFACE::SetVSConstantRanges(start, rangeCount, sources, counts);
    }
    float* BeginPSBlock(uint32_t start, uint32_t count) override
    {
        blocks.push_back({start, count});
        CheckRegisters(vidDEFINE_PIXEL, start, count);
        return d3dDRIVER_INTERFACE::BeginPSBlock(start, count);
    }
    void SetAlphaReference(uint32_t ref) override
    {
        alphaReferences.push_back(ref);
        d3dDRIVER_INTERFACE::SetAlphaReference(ref);
    }
    void ResetSampler(uint32_t sampler) override
    {
        resets.push_back(sampler);
        CheckSampler(sampler);
        d3dDRIVER_INTERFACE::ResetSampler(sampler);
    }
    void BindStereoTexture(uint32_t sampler) override
    {
        stereoTextures.push_back(sampler);
        CheckSampler(sampler);
        d3dDRIVER_INTERFACE::BindStereoTexture(sampler);
    }
    void SetStereoConstants(uint32_t reg) override
    {
        stereoLoads.push_back(reg);
        CheckRegisters(vidDEFINE_PIXEL, reg, 1);
        d3dDRIVER_INTERFACE::SetStereoConstants(reg);
    }
    void SetTexture(txmTEXTURE* texture, uint32_t sampler, uint32_t flags, int32_t lodOverride) override
    {
        binds.push_back({sampler, texture ? texture->GetName().CStr() : "", flags, lodOverride});
        CheckSampler(sampler);
        d3dDRIVER_INTERFACE::SetTexture(texture, sampler, flags, lodOverride);
    }

    void Clear()
    {
        faults.clear();
        writes.clear();
        ranges.clear();
        blocks.clear();
        alphaReferences.clear();
        resets.clear();
        stereoTextures.clear();
        stereoLoads.clear();
        binds.clear();
    }

    std::vector<std::string> faults;
    std::vector<WRITE> writes;
    std::vector<RANGE> ranges;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;   // start, count
    std::vector<uint32_t> alphaReferences;
    std::vector<uint32_t> resets;
    std::vector<uint32_t> stereoTextures;   // samplers given the stereo texture
    std::vector<uint32_t> stereoLoads;
    std::vector<BIND> binds;

protected:
    // A call outside the ABI; the base lists it.
    virtual void Fault(const std::string& what) { faults.push_back(what); }

private:
    void Write(int32_t stage, uint32_t start, const float* data, uint32_t count)
    {
        writes.push_back({stage, start, std::vector<float>(data, data + 4 * size_t(count))});
        CheckRegisters(stage, start, count);
    }
    void CheckRegisters(int32_t stage, uint32_t start, uint32_t count)
    {
        if (m_abi && !m_abi->HasConstants(stage, int32_t(start), int32_t(count)))
            Fault(std::string(stage == vidDEFINE_VERTEX ? "vertex" : "pixel") + " registers " + std::to_string(start) +
                  "+" + std::to_string(count) + " lie outside the pass's ABI");
    }
    void CheckSampler(uint32_t sampler)
    {
        if (m_abi && !m_abi->HasSampler(sampler))
            Fault("sampler " + std::to_string(sampler) + " lies outside the pass's ABI");
    }

    const vidPASS_ABI* m_abi = nullptr;
};

}   // namespace tvxtest
