// The submission tests' fixture: a render-state interface on the null
// device that counts what the submission asks of it, two shaders of each
// kind, services that answer with them, and the draw lists of one thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/draw/obj_submit.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/video/d3d9/d3d_driver_interface.h"
#include "platform/d3d9/d3d9_null.h"
#include "platform/d3d9/d3d9_shader_blob.h"

namespace submit_test {

// The interface with counts of what the submission asks of it.
class CountingInterface : public d3dDRIVER_INTERFACE {
public:
    using d3dDRIVER_INTERFACE::d3dDRIVER_INTERFACE;
    // The count goes up before the base class is called, so it tells what the submission asked
    // for, whether or not a device call follows. The device log tells the rest.
    bool SetVertexShader(d3d9VERTEX_SHADER* shader) override
    {
        ++vertexShaders;
        return d3dDRIVER_INTERFACE::SetVertexShader(shader);
    }
    bool SetPixelShader(d3d9PIXEL_SHADER* shader) override
    {
        ++pixelShaders;
        return d3dDRIVER_INTERFACE::SetPixelShader(shader);
    }
    // Only an upload that starts exactly at the alpha reference register is noted, by its first
    // float. A wider range that merely covers the register is passed on without a note.
    void SetPSConstants(uint32_t start, const float* data, uint32_t count) override
    {
        if (start == objALPHA_REF_REGISTER)
            alphaRefs.push_back(data[0]);
        d3dDRIVER_INTERFACE::SetPSConstants(start, data, count);
    }
    void ApplyMaterialState(const vidRENDER_STATE& state) override
    {
        ++materials;
        d3dDRIVER_INTERFACE::ApplyMaterialState(state);
    }
    void SetVertexFormat(const vidFVF_DESCR* format, uint32_t ignored, uint32_t instanceCount) override
    {
        ++formats;
        d3dDRIVER_INTERFACE::SetVertexFormat(format, ignored, instanceCount);
    }
    void SetStreams(const vidSTREAM_LIST& list) override
    {
        ++streams;
        d3dDRIVER_INTERFACE::SetStreams(list);
    }
    // A test clears ready to see a queue refused with -1 before anything is asked of the
    // interface.
    bool IsReady() override { return ready; }

    int vertexShaders = 0, pixelShaders = 0, materials = 0, formats = 0, streams = 0;
    std::vector<float> alphaRefs;
    bool ready = true;
};

// The services and kind handlers are plain functions without a fixture pointer, so what they
// return and count lives in globals. SetUp fills or zeroes them for each test.
inline d3d9VERTEX_SHADER* gVertexShaders[2] = {};
inline d3d9PIXEL_SHADER* gPixelShaders[2] = {};
inline int gKindStates = 0;
inline int gObjectConstants = 0;
inline std::vector<bool> gShadowFlags;
inline const vidRENDER_STATE kMaterial;

// Words other than 0 and 1 give null, so items must keep their shader words in that range to get a
// shader.
inline d3d9VERTEX_SHADER* LookupVertexShader(int32_t word)
{
    return word >= 0 && word < 2 ? gVertexShaders[word] : nullptr;
}
inline d3d9PIXEL_SHADER* LookupPixelShader(int32_t word, int32_t)
{
    return word >= 0 && word < 2 ? gPixelShaders[word] : nullptr;
}
// Every material number gets the same state object, so a material change between items shows in
// the interface's count and not in different state values.
inline const vidRENDER_STATE* LookupMaterial(uint16_t, uint8_t* group)
{
    *group = 0;
    return &kMaterial;
}
inline bool FillDraw(const vidDIP&, vidDRAW_RECORD& out)
{
    out.primitiveCount = 1;
    out.vertexCount = 3;
    return true;
}
inline bool HasPassOne(const vidDIP&, int32_t pass) { return pass == 1; }

// Builds the null device, the shaders, the counting interface and the services in that order, then
// empties the log so that tests see only the calls of their own submissions.
class Submit : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_system = new d3d9NULL_SYSTEM();
        ASSERT_EQ(m_system->CreateWindowedDevice(&m_device), D3D_OK);
        for (uint8_t i = 0; i < 2; ++i) {
            // The loop counter is one byte wide because its address is passed as a single byte of
            // blob data, which makes the two shaders of each kind differ.
            const std::vector<uint8_t> vs = d3d9BuildShaderBlob(0, {}, &i, 1);
            const std::vector<uint8_t> ps = d3d9BuildShaderBlob(1, {}, &i, 1);
            ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), &gVertexShaders[i]), D3D_OK);
            ASSERT_EQ(m_device->CreatePixelShader(ps.data(), ps.size(), &gPixelShaders[i]), D3D_OK);
        }
        m_driver = new CountingInterface(m_device, nullptr);
        m_driver->ResetCache();
        m_driver->Reset();
        objSUBMIT_SERVICES services;
        services.vertexShader = LookupVertexShader;
        services.pixelShader = LookupPixelShader;
        services.materialState = LookupMaterial;
        services.drawRecord = FillDraw;
        objSetSubmitServices(services);
        objRENDER_KIND_HANDLER handler;
        handler.setKindState = [](vidDRIVER_INTERFACE&, const vidDIP&) { ++gKindStates; };
        handler.objectConstants = [](vidDRIVER_INTERFACE&, const vidDIP&, bool shadow, float*, uint16_t*) {
            ++gObjectConstants;
            gShadowFlags.push_back(shadow);
        };
        // Kind 1 is the kind Item() gives its items, so each of them reaches these two counters.
        objSetRenderKindHandler(1, handler);
        gKindStates = gObjectConstants = 0;
        gShadowFlags.clear();
        objResetSubmitStats();
        ASSERT_TRUE(vidInitDrawLists(1));
        // One draw record for the items, in the arrays drawn after the swap.
        uint16_t index = 0;
        ASSERT_NE(objAppendDrawRecord(0, index), nullptr);
        vidSwapClearDrawLists();
        m_system->ClearLog();
    }
    void TearDown() override
    {
        vidFreeDrawLists();
        objSetSubmitServices({});
        objSetRenderKindHandler(1, {});
        // The interface was built on the device and works with these shaders, so it is deleted
        // before the references to them are released.
        delete m_driver;
        for (int i = 0; i < 2; ++i) {
            gVertexShaders[i]->Release();
            gPixelShaders[i]->Release();
        }
        m_device->Release();
        m_system->Release();
    }
    // An item of kind 1 with shader words 0, material 1, format 0.
    vidDIP Item() const
    {
        vidDIP item;
        // Only the address matters here: the fixture is not an m3dOBJECT, and the services above
        // do not read this member.
        item.object = this;
        item.kind = 1;
        item.stateA = 1;
        item.layout = 0;
        return item;
    }
    // The queue points into the caller's vector and copies nothing. The log and the interface's
    // counts are not cleared here, so two runs in one test add up.
    int32_t Run(std::vector<vidDIP>& items, uint8_t alphaTestMode = 0, int32_t pass = 0)
    {
        objQUEUE queue;
        queue.items = items.data();
        queue.count = int32_t(items.size());
        queue.state.pass = pass;
        queue.state.alphaTestMode = alphaTestMode;
        return objSubmitQueue(queue, *m_driver, m3dV{0, 0, 0}, queue.viewMatrix);
    }
    size_t Count(d3d9OP op) const { return m_system->CountCalls(op); }
    // A fresh interface on the device, its set-up calls out of the log.
    std::unique_ptr<CountingInterface> Fresh()
    {
        auto driver = std::make_unique<CountingInterface>(m_device, nullptr);
        driver->ResetCache();
        driver->Reset();
        driver->ResetState();
        // This also drops what an earlier interface logged, so take Calls() before asking for the
        // next fresh one. The returned interface must be gone before TearDown releases the device.
        m_system->ClearLog();
        return driver;
    }
    // The logged device calls without the ids of the objects called (query
    // objects are made afresh by each interface).
    struct CALL {
        d3d9OP op;
        int64_t args[6];
        bool operator==(const CALL& other) const { return op == other.op && std::equal(args, args + 6, other.args); }
    };
    // Returns a copy, which stays valid after the log is cleared and can be compared with a later
    // submission.
    std::vector<CALL> Calls() const
    {
        std::vector<CALL> calls;
        for (const d3d9CALL& c : m_system->Log()) {
            CALL call{c.op, {}};
            std::copy(c.args, c.args + 6, call.args);
            calls.push_back(call);
        }
        return calls;
    }

    d3d9NULL_SYSTEM* m_system = nullptr;
    d3d9DEVICE* m_device = nullptr;
    CountingInterface* m_driver = nullptr;
};

}   // namespace submit_test
